/*
 * Builds and recognises the app's chat links and rewrites message texts that hold them. The link
 * host goes into the host list, the list into one regular expression, and both the slug lookup and
 * the text export read their matches from it. Host, list and expression are function-local statics
 * built on first use, so callers need no set-up order.
 */
#include "util/tolvar_links.h"

#include "util/web_hosts.h"

namespace {

QString linkHostFromSettings() {
    const QString server = QString::fromUtf8(webhosts::kServiceHost).trimmed();
    return server.isEmpty() ? QString::fromUtf8(webhosts::kPrimaryDomain) : server;
}

QStringList webHostsFromSettings() {
    const QString primary = QString::fromUtf8(webhosts::kPrimaryDomain);
    const QString second = QString::fromUtf8(webhosts::kSecondDomain);
    const QString www = QStringLiteral("www.");
    const QStringList ordered{primary,
                              www + primary,
                              second,
                              www + second,
                              QStringLiteral("app.") + QString::fromUtf8(webhosts::kAppDomain),
                              tolvarLinkHost()};
    QStringList hosts;
    for (const QString &host : ordered) {
        // The first of equal names keeps its place, so a link host equal to the primary domain is
        // listed once.
        if (!host.isEmpty() && !hosts.contains(host)) hosts.append(host);
    }
    return hosts;
}

QRegularExpression buildLinkRe() {
    QStringList escaped;
    // Escaping keeps a host's dots literal; otherwise each would match any character.
    for (const QString &host : tolvarWebHosts()) escaped.append(QRegularExpression::escape(host));
    // The web branch captures the slug in group 1, the join branch in group 2. No end anchor
    // follows, so of a run of 70 slug characters the first 64 are taken.
    const QString pattern = QStringLiteral("(?:https?://)?(?:") + escaped.join(QLatin1Char('|')) +
                            QStringLiteral(")/([A-Za-z0-9_]{3,64})|tolvar://join/([A-Za-z0-9_]{3,64})");
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

// The name both web domains share ("name" of "name.tld"), followed by its dot.
QString sharedNamePrefix() {
    // A domain with no dot after its first character gets one appended whole, so the prefix is
    // never empty.
    const QString primary = QString::fromUtf8(webhosts::kPrimaryDomain);
    const int dot = int(primary.indexOf(QLatin1Char('.')));
    return dot > 0 ? primary.left(dot + 1) : primary + QLatin1Char('.');
}

}  // namespace

const QString &tolvarLinkHost() {
    static const QString host = linkHostFromSettings();
    return host;
}

const QStringList &tolvarWebHosts() {
    static const QStringList hosts = webHostsFromSettings();
    return hosts;
}

const QRegularExpression &tolvarLinkRe() {
    static const QRegularExpression re = buildLinkRe();
    return re;
}

QString tolvarSlugOf(const QRegularExpressionMatch &match) {
    // The group of the branch that did not take part is empty, which tells the two link forms
    // apart.
    const QString first = match.captured(1);
    return first.isEmpty() ? match.captured(2) : first;
}

std::optional<QString> tolvarSlugIn(const QString &text) {
    const auto match = tolvarLinkRe().match(text);
    if (!match.hasMatch()) return std::nullopt;
    return tolvarSlugOf(match);
}

QString tolvarLink(const QString &slug) { return QStringLiteral("https://") + tolvarLinkShort(slug); }

QString tolvarLinkShort(const QString &slug) { return tolvarLinkHost() + QLatin1Char('/') + slug; }

bool mightContainTolvarLink(const QString &text) {
    static const QString appDomain = QString::fromUtf8(webhosts::kAppDomain);
    static const QString namePrefix = sharedNamePrefix();
    static const QLatin1String scheme("tolvar://");
    // A text holds a needle only if it holds each of the needle's characters: one scan for a
    // rare one (a host's dot) rules out most texts before the substring searches.
    const auto mayHold = [&text](QStringView needle) {
        // An empty needle is contained in every text, and back() must not be called on it.
        if (needle.isEmpty()) return true;
        return text.contains(needle.contains(QLatin1Char('.')) ? QLatin1Char('.') : needle.back());
    };
    // The slash stands for the scheme, which contains one. Without it and without either other
    // rare character, none of the three searches below can succeed.
    if (!text.contains(QLatin1Char('/')) && !mayHold(appDomain) && !mayHold(namePrefix)) return false;
    return text.contains(scheme) || text.contains(appDomain) || text.contains(namePrefix);
}

QString stripMentionLinks(const QString &text) {
    if (text.isEmpty()) return text;
    static const QRegularExpression mention(QStringLiteral(R"(\[@([^\]]+)\]\([^)]+\))"));
    QString out;
    out.reserve(text.size());
    qsizetype at = 0;
    for (auto it = mention.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // `at` is the end of the last match handled. In "Hi [@Ann](u1)!" the match spans 3 to 13:
        // "Hi " is copied, then "@Ann", and the tail from 13 adds "!".
        out += QStringView(text).mid(at, m.capturedStart() - at);
        out += QLatin1Char('@') + m.captured(1);
        at = m.capturedEnd();
    }
    out += QStringView(text).mid(at);
    // The second pass searches the result of the first, so a chat link used as a mention's target
    // is already gone.
    if (!mightContainTolvarLink(out)) return out;
    QString result;
    result.reserve(out.size());
    at = 0;
    for (auto it = tolvarLinkRe().globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString slug = tolvarSlugOf(m);
        // `at` stays where it was, so the skipped match is copied along with the next piece.
        if (slug.isEmpty()) continue;  // kept as it stands
        result += QStringView(out).mid(at, m.capturedStart() - at);
        result += QLatin1Char('@') + slug;
        at = m.capturedEnd();
    }
    result += QStringView(out).mid(at);
    return result;
}
