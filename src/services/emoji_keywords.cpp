/*
 * Keeps one keyword text per emoji for the whole process. ensureLoaded reads the asset, has a
 * worker decode it and stores the result, from which keywordsFor then answers. The index, the
 * loading flag and the generation counter are function-local statics without a lock, so only the
 * finished result crosses back from the worker.
 */
#include "services/emoji_keywords.h"

#include "util/assets.h"
#include "util/log.h"

#include <QCoro/QCoroFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

namespace {

constexpr auto kKeywordsAsset = "assets/emoji/keywords.json";

// The worker's answer: the index, or none when the text was not a JSON object of texts.
std::optional<QHash<QString, QString>> decodeOrNone(QByteArray text) {
    // A malformed asset comes back as a value, so ensureLoaded goes on to clear its loading flag
    // instead of being left by an exception.
    try {
        return EmojiKeywords::_decodeIndex(std::move(text));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<QHash<QString, QString>> &EmojiKeywords::_index() {
    static std::optional<QHash<QString, QString>> index;
    return index;
}

int &EmojiKeywords::_generation() {
    static int generation = 0;
    return generation;
}

bool &EmojiKeywords::_loading() {
    static bool loading = false;
    return loading;
}

QString EmojiKeywords::_norm(const QString &glyph) {
    QString out = glyph;
    // U+2764 U+FE0F becomes plain U+2764, so both spellings of a heart find one entry.
    out.remove(QChar(0xFE0F));
    out.remove(QChar(0xFE0E));
    return out;
}

QHash<QString, QString> EmojiKeywords::_decodeIndex(QByteArray text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw std::runtime_error("keyword index is not a JSON object");
    const QJsonObject object = doc.object();
    QHash<QString, QString> index;
    index.reserve(object.size());
    for (auto it = object.begin(); it != object.end(); ++it) {
        // One value of another type rejects the whole index; no partial one is kept.
        if (!it.value().isString()) throw std::runtime_error("keyword index value is not a text");
        index.insert(it.key(), it.value().toString());
    }
    return index;
}

QCoro::Task<> EmojiKeywords::ensureLoaded() {
    if (_index() || _loading()) co_return;
    // Set before the co_await, where control returns to the event loop and a second call could
    // otherwise start another load.
    _loading() = true;
    std::optional<QHash<QString, QString>> decoded;
    if (const std::optional<QByteArray> bytes = Assets::bytes(QString::fromLatin1(kKeywordsAsset)))
        decoded = co_await QtConcurrent::run(decodeOrNone, *bytes);
    if (!decoded) qCWarning(lcStore) << "[EmojiKeywords] keyword index unavailable; names only";
    // A failure stores an empty index too, and its presence is what stops later calls at the check
    // above.
    _index() = decoded ? std::move(*decoded) : QHash<QString, QString>();
    ++_generation();
    _loading() = false;
}

QString EmojiKeywords::keywordsFor(const QString &glyph) {
    const auto &index = _index();
    if (!index) return {};
    return index->value(_norm(glyph));
}

void EmojiKeywords::resetForTests(std::optional<QHash<QString, QString>> index) {
    _index() = std::move(index);
    ++_generation();
    _loading() = false;
}
