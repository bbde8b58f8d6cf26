/*
 * Reads and writes the recent glyphs as one compact JSON array under a single preference key, and
 * joins the stored list with glyphs picked before it arrived. Neither coroutine awaits anything.
 */
#include "state/recent_emoji_store.h"

#include "platform/preferences/preferences_store.h"
#include "util/log.h"

#include <QJsonArray>
#include <QJsonDocument>

QCoro::Task<QStringList> RecentEmojiStore::load(platform::PreferencesStore &prefs) {
    QStringList out;
    const std::optional<QString> text = prefs.getString(QString::fromLatin1(recent_keys::kRecentEmoji));
    if (!text || text->isEmpty()) co_return out;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (!doc.isArray()) co_return out;
    for (const QJsonValue &v : doc.array())
        if (v.isString()) out.append(v.toString());
    co_return out;
}

QCoro::Task<> RecentEmojiStore::save(platform::PreferencesStore &prefs, QStringList glyphs) {
    const QString text =
        QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(glyphs)).toJson(QJsonDocument::Compact));
    if (!prefs.setString(QString::fromLatin1(recent_keys::kRecentEmoji), text))
        qCWarning(lcStore) << "[RecentEmojiStore] write refused";
    co_return;
}

// The picked glyphs come first, so the cut drops the tail of `stored`: 3 picked and 24 stored with
// one in common make 26, and the last two go.
QStringList RecentEmojiStore::merge(const QStringList &picked, const QStringList &stored) {
    QStringList out = picked;
    for (const QString &glyph : stored)
        if (!out.contains(glyph)) out.append(glyph);
    if (out.size() > RecentEmojiStore::kMax) out.resize(RecentEmojiStore::kMax);
    return out;
}
