/*
 * Shapes and checks what the user types as an e-mail address or a tag. Both checks normalise
 * first, so they judge the canonical form and not the raw text. Nothing is kept between calls
 * except the compiled patterns, each built on first use.
 */
#include "features/auth/auth_validation.h"

#include <QRegularExpression>

#ifndef HADREL_MAIL_PROVIDER_DOMAIN
#define HADREL_MAIL_PROVIDER_DOMAIN "gmail.com"
#endif
#ifndef HADREL_MAIL_PROVIDER_ALIAS
#define HADREL_MAIL_PROVIDER_ALIAS "googlemail.com"
#endif

namespace {

const QRegularExpression &blanks() {
    static const QRegularExpression re(QStringLiteral("[\\s\\x{200b}\\x{200c}\\x{200d}\\x{feff},]+"));
    return re;
}

const QRegularExpression &emailRe() {
    static const QRegularExpression re(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
    return re;
}

const QRegularExpression &outerDots() {
    static const QRegularExpression re(QStringLiteral("^\\.+|\\.+$"));
    return re;
}

const QRegularExpression &tagRe() {
    static const QRegularExpression re(QStringLiteral("^[a-z0-9_]+$"));
    return re;
}

}  // namespace

QString specialMailDomain() { return QStringLiteral(HADREL_MAIL_PROVIDER_DOMAIN); }
QString specialMailAlias() { return QStringLiteral(HADREL_MAIL_PROVIDER_ALIAS); }

QString normalizeEmail(const QString &text) {
    QString s = text.trimmed().toLower();
    s.replace(QChar(0xFF20), QLatin1Char('@'));
    s.remove(blanks());
    const qsizetype at = s.lastIndexOf(QLatin1Char('@'));
    // Without text on both sides of the last at sign there is no domain to work on, and the
    // half-typed text goes back as cleaned so far.
    if (at <= 0 || at == s.size() - 1) return s;
    QString local = s.left(at);
    QString domain = s.mid(at + 1);
    domain.remove(outerDots());
    if (domain == specialMailAlias()) domain = specialMailDomain();
    if (domain == specialMailDomain()) {
        const qsizetype plus = local.indexOf(QLatin1Char('+'));
        if (plus >= 0) local.truncate(plus);
        local.remove(QLatin1Char('.'));
        if (local.isEmpty()) return s;
    }
    return local + QLatin1Char('@') + domain;
}

bool isEmailValid(const QString &text) { return emailRe().match(normalizeEmail(text)).hasMatch(); }

QString normalizeTag(const QString &text) {
    QString s = text.trimmed().toLower();
    if (s.startsWith(QLatin1Char('@'))) s = s.mid(1).trimmed();
    return s;
}

bool isValidTag(const QString &text) {
    const QString tag = normalizeTag(text);
    if (tag.isEmpty()) return true;
    if (tag.size() < 3 || tag.size() > 32) return false;
    return tagRe().match(tag).hasMatch();
}
