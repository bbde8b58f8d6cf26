#pragma once
// EmojiKeywords: the process-wide emoji keyword index of the emoji search, read once from
// assets/emoji/keywords.json (glyph without variation selectors -> lower-case keywords) and
// decoded on a worker. UI thread only.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <optional>

class EmojiKeywords {
public:
    /// Loads the index once per process. Returns at once when it is loaded or a load runs (a
    /// second caller does not wait). Any failure leaves an empty index, never retried.
    static QCoro::Task<> ensureLoaded();
    static bool isLoaded() { return _index().has_value(); }
    /// Raised whenever the index is set; what was derived from it is stale when this moved.
    static int generation() { return _generation(); }
    /// The keywords of `glyph`; empty while the index is absent or when it has none.
    static QString keywordsFor(const QString &glyph);
    /// The lookup key of a glyph: the glyph without U+FE0F and U+FE0E.
    static QString _norm(const QString &glyph);
    /// The index of an asset text; throws std::runtime_error when it is not a JSON object of texts.
    static QHash<QString, QString> _decodeIndex(QByteArray text);
    /// Forgets the index (tests only).
    static void resetForTests(std::optional<QHash<QString, QString>> index = std::nullopt);

private:
    static std::optional<QHash<QString, QString>> &_index();
    static bool &_loading();
    static int &_generation();
};
