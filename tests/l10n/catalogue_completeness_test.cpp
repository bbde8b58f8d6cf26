// Every l10n::tr("…") and l10n::trIn("…", "…") literal in the sources must have an entry in the
// English catalogue, so that a change adding a Russian text cannot forget its English one.

#include "support/ui_test.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace catalogue_completeness_test {

namespace {

struct Found {
    QString key;
    QString where;  // file:line
};

// The source with comments blanked out (newlines kept, so line numbers stay right); string and
// character literals are left as they are.
QString withoutComments(const QString &src) {
    QString out = src;
    enum { Code, Line, Block, String, Char } state = Code;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        const QChar next = i + 1 < out.size() ? out[i + 1] : QChar();
        switch (state) {
        case Code:
            if (c == u'/' && next == u'/') state = Line, out[i] = u' ';
            else if (c == u'/' && next == u'*') state = Block, out[i] = u' ', out[++i] = u' ';
            else if (c == u'"') state = String;
            else if (c == u'\'') state = Char;
            break;
        case Line:
            if (c == u'\n') state = Code;
            else out[i] = u' ';
            break;
        case Block:
            if (c == u'*' && next == u'/') state = Code, out[i] = u' ', out[++i] = u' ';
            else if (c != u'\n') out[i] = u' ';
            break;
        case String:
        case Char:
            if (c == u'\\') ++i;
            else if ((state == String && c == u'"') || (state == Char && c == u'\'')) state = Code;
            break;
        }
    }
    return out;
}

void skipSpace(const QString &s, qsizetype &i) {
    while (i < s.size() && s[i].isSpace()) ++i;
}

// Reads one or more adjacent string literals at `i` ("a" "b" is "ab"); false when there is none.
bool readLiteral(const QString &s, qsizetype &i, QString &out) {
    skipSpace(s, i);
    if (i >= s.size() || s[i] != u'"') return false;
    out.clear();
    while (i < s.size() && s[i] == u'"') {
        for (++i; i < s.size() && s[i] != u'"'; ++i) {
            if (s[i] == u'\\' && i + 1 < s.size()) {
                const QChar e = s[++i];
                out += e == u'n' ? QChar(u'\n') : e == u't' ? QChar(u'\t') : e;
            } else {
                out += s[i];
            }
        }
        ++i;
        skipSpace(s, i);
    }
    return true;
}

QList<Found> scanSources(const QString &root) {
    QList<Found> found;
    QDirIterator it(root + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QString code = withoutComments(QString::fromUtf8(f.readAll()));
        const QString relative = path.mid(root.size() + 1);
        for (const QString &call : {QStringLiteral("l10n::tr("), QStringLiteral("l10n::trIn(")}) {
            const bool qualified = call.endsWith(QLatin1String("trIn("));
            for (qsizetype at = code.indexOf(call); at >= 0; at = code.indexOf(call, at + 1)) {
                qsizetype i = at + call.size();
                QString text;
                if (!readLiteral(code, i, text)) continue;  // not a literal: checked where it is data
                const QString where = relative + u':' + QString::number(code.left(at).count(u'\n') + 1);
                found.append({text, where});
                QString context;
                if (qualified && i < code.size() && code[i] == u',' && readLiteral(code, ++i, context))
                    found.append({text + u'@' + context, where});
            }
        }
    }
    return found;
}

TEST(EnglishCatalogue, HasAnEntryForEveryTranslatedLiteral) {
    const QString root = testing_support::sourcePath(QString());
    QFile file(root + QStringLiteral("/assets/l10n/en.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "assets/l10n/en.json is missing";
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    ASSERT_TRUE(doc.isObject()) << "assets/l10n/en.json is not a JSON object: " << error.errorString().toStdString();
    const QJsonObject catalogue = doc.object();
    for (auto it = catalogue.constBegin(); it != catalogue.constEnd(); ++it) {
        EXPECT_TRUE(it.value().isString() && !it.value().toString().isEmpty())
            << "assets/l10n/en.json: \"" << it.key().toStdString() << "\" has no English text";
    }

    const QList<Found> found = scanSources(root);
    // The localisers' own literals are always there; finding none means the scan is broken.
    ASSERT_FALSE(found.isEmpty()) << "no l10n::tr literal found under src/";
    for (const Found &f : found) {
        EXPECT_TRUE(catalogue.contains(f.key))
            << f.where.toStdString() << ": \"" << f.key.toStdString() << "\" has no entry in assets/l10n/en.json";
    }
}

}  // namespace

}  // namespace catalogue_completeness_test
