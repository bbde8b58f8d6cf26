/*
 * Turns ready-made Russian texts into what the current window shows, asking L10n::current() on
 * each call, so no locale is remembered here and a language change takes effect on the next call.
 * Presence lines and story times have their English written out in the code, so an imported pack
 * does not alter those forms; service words, quotes and folder names go through l10n::tr and do
 * follow the pack. Recognition compares exact Russian wording, so a phrase changed where it is
 * produced must be changed here too. lastSeenLine builds its line from a timestamp and hands over
 * to localizePresence when there is none.
 */
#include "l10n/localizers.h"

#include "l10n/l10n.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace l10n {

namespace {

// Also true while a SourceLanguage hold is alive, because locale() then gives "ru"; under
// inSourceLanguage these functions therefore keep the Russian text.
bool isSourceLocale() { return L10n::current().locale() == QLatin1String("ru"); }

// The Russian word for "minute" after the count n: 1, 21, 101 "минуту"; 2–4, 22–24 "минуты";
// 0, 5–20, 25–30 and every count ending in 11–14 "минут".
QString ruMinutes(qint64 n) {
    // Both remainders are needed: 22 leaves 2 and 22 and takes "минуты", while 12 leaves 2 and 12,
    // fails the range test and falls through to "минут".
    const qint64 mod10 = n % 10;
    const qint64 mod100 = n % 100;
    if (mod10 == 1 && mod100 != 11) return QStringLiteral("минуту");
    if (mod10 >= 2 && mod10 <= 4 && (mod100 < 12 || mod100 > 14)) return QStringLiteral("минуты");
    return QStringLiteral("минут");
}

// Expresses the timestamp in the zone of `now`, because lastSeenLine compares calendar days and
// both must come from one zone. 22:30 UTC is already the next day at offset +3, so mixed zones
// would confuse today with yesterday.
QDateTime inZoneOf(qint64 unixSeconds, const QDateTime &now) {
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(unixSeconds, Qt::UTC);
    switch (now.timeSpec()) {
    case Qt::TimeZone: return utc.toTimeZone(now.timeZone());
    case Qt::UTC: return utc;
    case Qt::OffsetFromUTC: return utc.toOffsetFromUtc(now.offsetFromUtc());
    case Qt::LocalTime: break;
    }
    return utc.toLocalTime();
}

// Leading ASCII digits of `s` from `from`; the count of digits read.
qsizetype digitsAt(const QString &s, qsizetype from) {
    // Gives 0 when `from` is at or past the end, so callers may pass the length of a prefix that
    // fills the whole text.
    qsizetype i = from;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') ++i;
    return i - from;
}

}  // namespace

QString lastSeenLine(const QString &presence, qint64 lastSeenUnix, const QDateTime &now) {
    if (lastSeenUnix < 1) return localizePresence(presence);
    const bool ru = isSourceLocale();
    const QDateTime d = inZoneOf(lastSeenUnix, now);
    // Negative when the timestamp lies ahead of `now`. Such a value also ends as "just now": -90 /
    // 60 is -1, which is below 1.
    const qint64 seconds = d.secsTo(now);
    const qint64 minutes = seconds / 60;
    const QString hhmm = d.toString(QStringLiteral("HH:mm"));

    if (minutes < 1) return ru ? QStringLiteral("был(а) в сети только что") : QStringLiteral("last seen just now");
    // Tested before the calendar day, so someone seen at 23:50 and looked up at 00:10 was there 20
    // minutes ago, not yesterday. `minutes` is 1 to 59 here, since 3599 / 60 gives 59.
    if (seconds < 3600) {
        return ru ? QStringLiteral("был(а) в сети %1 %2 назад").arg(minutes).arg(ruMinutes(minutes))
                  : QStringLiteral("last seen %1 min ago").arg(minutes);
    }
    const QDate day = d.date();
    const QDate today = now.date();
    if (day == today)
        return (ru ? QStringLiteral("был(а) в сети сегодня в ") : QStringLiteral("last seen today at ")) + hhmm;
    // The previous calendar day, not "24 hours ago": a day around a daylight-saving change lasts
    // 23 or 25 hours.
    if (day == today.addDays(-1))
        return (ru ? QStringLiteral("был(а) в сети вчера в ") : QStringLiteral("last seen yesterday at ")) + hhmm;
    return (ru ? QStringLiteral("был(а) в сети ") : QStringLiteral("last seen ")) +
           d.toString(QStringLiteral("dd.MM.yyyy"));
}

QString localizePresence(const QString &input) {
    const QString text = input.trimmed();
    if (text.isEmpty() || isSourceLocale()) return text;
    static const QString kOnline = QStringLiteral("в сети");
    static const QString kRecently = QStringLiteral("был(а) в сети недавно");
    static const QString kJustNow = QStringLiteral("был(а) в сети только что");
    static const QString kToday = QStringLiteral("был(а) в сети сегодня в ");
    static const QString kYesterday = QStringLiteral("был(а) в сети вчера в ");
    static const QString kLastSeen = QStringLiteral("был(а) в сети ");

    // Whole phrases come first. kRecently and kJustNow also begin with kLastSeen, and the last
    // prefix test would translate only their beginning.
    if (text == kOnline) return QStringLiteral("online");
    if (text == kRecently) return QStringLiteral("last seen recently");
    if (text == kJustNow) return QStringLiteral("last seen just now");
    if (text.startsWith(kLastSeen)) {
        // Digits followed by a space are a minute count: "был(а) в сети 5 минут назад" gives "last
        // seen 5 min ago". In a date such as 03.02.2024 the two digits are followed by a dot, so
        // it passes on to the plain prefix below.
        const qsizetype n = digitsAt(text, kLastSeen.size());
        if (n > 0 && kLastSeen.size() + n < text.size() && text[kLastSeen.size() + n] == u' ')
            return QStringLiteral("last seen %1 min ago").arg(text.mid(kLastSeen.size(), n));
    }
    // The today and yesterday prefixes must be tried before kLastSeen, which both contain;
    // otherwise "сегодня в" would stay in Russian behind "last seen ".
    if (text.startsWith(kToday)) return QStringLiteral("last seen today at ") + text.mid(kToday.size());
    if (text.startsWith(kYesterday)) return QStringLiteral("last seen yesterday at ") + text.mid(kYesterday.size());
    if (text.startsWith(kLastSeen)) return QStringLiteral("last seen ") + text.mid(kLastSeen.size());
    return l10n::tr(text);
}

QString localizeChatPreview(const QString &input) {
    QString text = input;
    // Done before the source-locale return because the link is replaced in Russian as well. The
    // plain substring test spares ordinary previews the regular expression.
    if (text.contains(QLatin1String("://eq?"))) {
        // The link runs to the next whitespace. With Unicode properties on, \S also stops at
        // spaces outside ASCII, such as a no-break space, so the words after it survive.
        static const QRegularExpression kEqLink(QStringLiteral(R"((?:tolvar|hadrel)://eq\?\S*)"),
                                                QRegularExpression::UseUnicodePropertiesOption);
        text.replace(kEqLink, QStringLiteral("🎚 ") + l10n::tr("Настройки эквалайзера"));
    }
    if (text.isEmpty() || isSourceLocale()) return text;

    // Longer phrases first, so that a shorter word inside a translated phrase is not met again.
    static const QString kServiceWords[] = {
        QStringLiteral("Голосовое сообщение"),
        QStringLiteral("Видеосообщение"),
        QStringLiteral("Пропущенный звонок"),
        QStringLiteral("Отклонённый звонок"),
        QStringLiteral("Новый участник"),
        QStringLiteral("Обновлено фото"),
        QStringLiteral("Изменено название"),
        QStringLiteral("Голосовое"),
        QStringLiteral("Стикер"),
        QStringLiteral("Фото"),
        QStringLiteral("Файл"),
        QStringLiteral("Звонок"),
    };
    // "Голосовое" must follow "Голосовое сообщение": replaced first, it would break up the longer
    // phrase and leave its second word in Russian. The contains test keeps words that do not occur
    // from being looked up and recorded as seen keys.
    for (const QString &word : kServiceWords) {
        if (text.contains(word)) text.replace(word, l10n::tr(word));
    }
    static const QString kOwnPrefix = QStringLiteral("Ты: ");
    if (text.startsWith(kOwnPrefix)) text = l10n::tr("Ты") + QStringLiteral(": ") + text.mid(kOwnPrefix.size());
    return text;
}

QString localizeQuote(const QString &text) {
    if (text.isEmpty() || isSourceLocale()) return text;
    static const QString kStory = QStringLiteral("История");
    static const QString kStoryPrefix = QStringLiteral("История: ");
    if (text == kStory) return l10n::tr(kStory);
    if (text.startsWith(kStoryPrefix)) return l10n::tr(kStory) + QStringLiteral(": ") + text.mid(kStoryPrefix.size());

    static const QRegularExpression kAlbum(QStringLiteral(R"(^(📷|📎) (Фото|Файлы) \((\d+)\)$)"));
    const auto album = kAlbum.match(text);
    // Accepts only the pairs 📷 with "Фото" and 📎 with "Файлы": both comparisons must agree. "📷
    // Фото (3)" keeps its emoji and count around the translated word; "📷 Файлы (3)" is no album
    // and ends up unchanged.
    if (album.hasMatch() && (album.captured(1) == QStringLiteral("📷")) == (album.captured(2) == QStringLiteral("Фото")))
        return album.captured(1) + u' ' + l10n::tr(album.captured(2)) + QStringLiteral(" (") + album.captured(3) + u')';

    static const QString kPrefixes[] = {QStringLiteral("🎤 "), QStringLiteral("🎥 "), QStringLiteral("📞 "),
                                        QStringLiteral("📷 "), QStringLiteral("📊 "), QStringLiteral("📎 ")};
    static const QSet<QString> kWhole = {QStringLiteral("Голосовое сообщение"),
                                         QStringLiteral("Видеосообщение"),
                                         QStringLiteral("Пропущенный звонок"),
                                         QStringLiteral("Звонок"),
                                         QStringLiteral("Опрос"),
                                         QStringLiteral("Фото"),
                                         QStringLiteral("Стикер"),
                                         QStringLiteral("Новый участник"),
                                         QStringLiteral("Обновлено фото"),
                                         QStringLiteral("Изменено название"),
                                         QStringLiteral("Старое зашифрованное сообщение"),
                                         QStringLiteral("Настройки эквалайзера"),
                                         QStringLiteral("Закреплённое сообщение"),
                                         QStringLiteral("Сообщение удалено"),
                                         QStringLiteral("Медиа")};
    QString prefix;
    QString rest = text;
    for (const QString &p : kPrefixes) {
        if (text.startsWith(p)) {
            prefix = p;
            rest = text.mid(p.size());
            break;
        }
    }
    // The remainder must equal a service text entirely, so a message that merely contains "Фото"
    // is quoted as it was written. It is also not passed to tr, which would record it as a key.
    return kWhole.contains(rest) ? prefix + l10n::tr(rest) : text;
}

QString localizeStoryWhen(const QString &input) {
    const QString label = input.trimmed();
    if (label.isEmpty() || isSourceLocale()) return label;
    if (label == QStringLiteral("только что") || label == QStringLiteral("сейчас")) return QStringLiteral("just now");
    if (label == QStringLiteral("вчера")) return QStringLiteral("yesterday");
    if (label == QStringLiteral("сегодня")) return QStringLiteral("today");
    const qsizetype n = digitsAt(label, 0);
    // The unit is matched by its beginning, with or without a space before it: "5 мин" and "5
    // минут" both give "5 min", "3 ч" gives "3 h". Other units leave the label in Russian.
    if (n > 0) {
        qsizetype i = n;
        while (i < label.size() && label[i].isSpace()) ++i;
        const QStringView unit = QStringView(label).mid(i);
        if (unit.startsWith(QStringLiteral("мин"))) return label.left(n) + QStringLiteral(" min");
        if (unit.startsWith(u'ч')) return label.left(n) + QStringLiteral(" h");
    }
    return label;
}

QString folderLabel(const QString &name) {
    static const QSet<QString> kBuiltIn = {QStringLiteral("Новая папка"),
                                           QStringLiteral("Личные"),
                                           QStringLiteral("Непрочитанные"),
                                           QStringLiteral("Все чаты"),
                                           QStringLiteral("Только личные переписки"),
                                           QStringLiteral("Новые сообщения из всех чатов")};
    // No locale test is needed, since tr gives the key itself in the source language.
    return kBuiltIn.contains(name) ? l10n::tr(name) : name;
}

}  // namespace l10n
