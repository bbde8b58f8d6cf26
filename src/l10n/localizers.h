#pragma once
// Localising functions for texts that reach the client already formatted in Russian (presence
// lines, chat-list previews, reply quotes, story time labels, built-in folder names). Each reads
// the current L10n: in locale "ru" it returns its input as it is, in every other locale it gives
// the English form (or, where noted, the current locale's tr).

#include <QDateTime>
#include <QString>

namespace l10n {

/// The presence line of a user. A `lastSeenUnix` below 1 means "unknown": the result is then
/// localizePresence(presence). Otherwise a line in minutes (under an hour), "today at HH:mm",
/// "yesterday at HH:mm" (the previous calendar day, also across a daylight-saving change) or the
/// date, in `now`'s time zone. Russian minutes follow Russian plural rules.
QString lastSeenLine(const QString &presence, qint64 lastSeenUnix, const QDateTime &now = QDateTime::currentDateTime());

/// A Russian presence text from the server ("в сети", "был(а) в сети …") in English; any other
/// text goes through tr. Trimmed.
QString localizePresence(const QString &text);

/// The one-line preview of a chat: shared equaliser links become "🎚 " + the translated
/// "Настройки эквалайзера" in every locale; outside "ru" the service words and the own-message
/// prefix "Ты: " are translated.
QString localizeChatPreview(const QString &text);

/// The preview line of a quoted message: service texts (optionally after one of the emoji
/// 🎤 🎥 📞 📷 📊 📎 and a space) are translated when they make up the whole text.
QString localizeQuote(const QString &text);

/// The time label of a story ("только что", "5 мин", "3 ч", "вчера", …) in English. Trimmed.
QString localizeStoryWhen(const QString &label);

/// A built-in folder name translated; names the user typed are returned unchanged.
QString folderLabel(const QString &name);

}  // namespace l10n
