/*
 * Checks the functions that turn Russian service texts and last-seen times into lines for the
 * current locale. The fixture loads the shipped English catalogue into its own instance and makes
 * it current, so the English expectations depend on that file. Tests select a locale with use()
 * and then call a localiser, mostly running the same input under "ru" and "en". Times are passed
 * in with an explicit "now" and zone, which keeps day boundaries independent of the clock.
 */
#include "l10n/localizers.h"

#include "l10n/l10n.h"

#include <QCoro/QCoroTask>
#include <QRegularExpression>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace localizers_test {

using l10n::L10n;

namespace {

// A window on the shipped English catalogue.
class Localizers : public ::testing::Test {
protected:
    Localizers()
        : scope(l) {
        // Waits until loading is done, so each test starts with the catalogue in place.
        QCoro::waitFor(l.loadBundled());
    }
    void use(const char *locale) { l.setLocale(QString::fromUtf8(locale)); }

    // Declared before scope so that it outlives it.
    L10n l;
    L10n::Scope scope;
};

const QTimeZone kUtc = QTimeZone::utc();

// A wall-clock time in `zone`.
QDateTime at(const char *iso, const QTimeZone &zone = kUtc) {
    // Only the date and time fields of the parsed value are used; the next line places them in
    // `zone`, so the text should carry no offset of its own.
    const QDateTime local = QDateTime::fromString(QString::fromUtf8(iso), Qt::ISODate);
    return QDateTime(local.date(), local.time(), zone);
}

TEST_F(Localizers, LastSeenMinutesUsePluralRules) {
    struct Case {
        int minutes;
        const char *ru;
    };
    // 1 and 21 take "минуту", 2 and 22 take "минуты", 5 and 25 take "минут". 11 and 12 also take
    // "минут", so the last digit alone is not enough to choose the form.
    const Case cases[] = {
        {1, "был(а) в сети 1 минуту назад"},   {2, "был(а) в сети 2 минуты назад"},
        {5, "был(а) в сети 5 минут назад"},    {11, "был(а) в сети 11 минут назад"},
        {12, "был(а) в сети 12 минут назад"},  {21, "был(а) в сети 21 минуту назад"},
        {22, "был(а) в сети 22 минуты назад"}, {25, "был(а) в сети 25 минут назад"},
    };
    const QDateTime now = at("2024-05-10T12:00:00");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.minutes);
        // The extra 30 seconds put the time in the middle of a minute: for 5 minutes the gap is
        // 330 seconds and the line must still say 5, so minutes are rounded down.
        const qint64 seen = now.toSecsSinceEpoch() - c.minutes * 60 - 30;
        use("ru");
        EXPECT_EQ(l10n::lastSeenLine({}, seen, now), QString::fromUtf8(c.ru));
        use("en");
        EXPECT_EQ(l10n::lastSeenLine({}, seen, now), QStringLiteral("last seen %1 min ago").arg(c.minutes));
    }
}

TEST_F(Localizers, LastSeenDayLines) {
    struct Case {
        const char *now;
        const char *seen;
        const char *zone;
        const char *ru;
        const char *en;
    };
    // The first row lies 40 seconds after "now", as with clocks that disagree, and still reads as
    // just now; so does a gap of 30 seconds. From an hour on, the calendar day decides: today,
    // yesterday, or else the date.
    const Case cases[] = {
        {"2024-05-10T12:00:00", "2024-05-10T12:00:40", "UTC", "был(а) в сети только что", "last seen just now"},
        {"2024-05-10T12:00:00", "2024-05-10T11:59:30", "UTC", "был(а) в сети только что", "last seen just now"},
        {"2024-05-10T12:00:00", "2024-05-10T08:05:00", "UTC", "был(а) в сети сегодня в 08:05",
         "last seen today at 08:05"},
        {"2024-05-10T12:00:00", "2024-05-09T23:59:00", "UTC", "был(а) в сети вчера в 23:59",
         "last seen yesterday at 23:59"},
        {"2024-05-10T12:00:00", "2024-03-05T10:00:00", "UTC", "был(а) в сети 05.03.2024", "last seen 05.03.2024"},
        // 20 minutes ago on the previous day: still minutes; 61 minutes ago: yesterday.
        {"2024-05-10T00:10:00", "2024-05-09T23:50:00", "UTC", "был(а) в сети 20 минут назад", "last seen 20 min ago"},
        {"2024-05-10T00:10:00", "2024-05-09T23:09:00", "UTC", "был(а) в сети вчера в 23:09",
         "last seen yesterday at 23:09"},
        // After the 23-hour day of the spring change, 00:45 of that day is less than 24 hours ago
        // yet on the previous calendar day.
        {"2024-04-01T00:30:00", "2024-03-31T00:45:00", "Europe/Berlin", "был(а) в сети вчера в 00:45",
         "last seen yesterday at 00:45"},
        // On the 25-hour day of the autumn change, 24 hours ago is still the same day.
        {"2024-10-27T23:30:00", "2024-10-26T23:00:00", "Europe/Berlin", "был(а) в сети вчера в 23:00",
         "last seen yesterday at 23:00"},
        {"2024-10-27T23:30:00", "2024-10-25T23:00:00", "Europe/Berlin", "был(а) в сети 25.10.2024",
         "last seen 25.10.2024"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.now) + " / " + c.seen);
        const QTimeZone zone(c.zone);
        // Guards against a system without data for the named zone, where the rows below would fail
        // for a misleading reason.
        ASSERT_TRUE(zone.isValid());
        const QDateTime now = at(c.now, zone);
        // Going through epoch seconds applies the offset of each date. In the spring row 00:45 is
        // 23:45 UTC and 00:30 the next day is 22:30 UTC, a gap of 22 hours 45 minutes, yet the
        // line has to say yesterday.
        const qint64 seen = at(c.seen, zone).toSecsSinceEpoch();
        use("ru");
        EXPECT_EQ(l10n::lastSeenLine({}, seen, now), QString::fromUtf8(c.ru));
        use("en");
        EXPECT_EQ(l10n::lastSeenLine({}, seen, now), QString::fromUtf8(c.en));
    }
}

TEST_F(Localizers, PresenceTexts) {
    struct Case {
        const char *text;
        const char *en;
    };
    // The known beginning is translated and the time, date or number after it is kept. "был(а) в
    // сети 5" fits no full form, yet still gets its prefix translated. "печатает…" comes back
    // unchanged.
    const Case cases[] = {
        {"в сети", "online"},
        {"  был(а) в сети недавно ", "last seen recently"},
        {"был(а) в сети только что", "last seen just now"},
        {"был(а) в сети 5 минут назад", "last seen 5 min ago"},
        {"был(а) в сети сегодня в 10:15", "last seen today at 10:15"},
        {"был(а) в сети вчера в 22:01", "last seen yesterday at 22:01"},
        {"был(а) в сети 01.02.2023", "last seen 01.02.2023"},
        {"был(а) в сети 5", "last seen 5"},
        {"Фото", "Photo"},  // anything else goes through tr
        {"печатает…", "печатает…"},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        use("en");
        EXPECT_EQ(l10n::localizePresence(QString::fromUtf8(c.text)), QString::fromUtf8(c.en));
        use("ru");
        // Russian keeps the wording but loses outer spaces, as the second row shows.
        EXPECT_EQ(l10n::localizePresence(QString::fromUtf8(c.text)), QString::fromUtf8(c.text).trimmed());
    }
    // Unknown last-seen time: the presence text.
    use("ru");
    // A time of 0 stands for unknown, so the first argument is used; with a known time the other
    // tests leave it empty.
    EXPECT_EQ(l10n::lastSeenLine(QStringLiteral("в сети"), 0), "в сети");
    use("en");
    EXPECT_EQ(l10n::lastSeenLine(QStringLiteral("в сети"), 0), "online");
    // An unknown locale looks texts up as "ru" but localises to English.
    use("de");
    EXPECT_EQ(l10n::localizePresence(QStringLiteral("в сети")), "online");
    EXPECT_EQ(l10n::tr("Фото"), "Фото");
}

TEST_F(Localizers, ChatPreview) {
    struct Case {
        const char *locale;
        const char *text;
        const char *expected;
    };
    // A link runs to the next space, so the commas in "b=1,2,3" belong to it and the whole of it
    // becomes one label. Service words are replaced inside a longer line, and "Голосовое
    // сообщение" has to be matched before the shorter "Голосовое". "Ты:" counts as a prefix only
    // when a space follows.
    const Case cases[] = {
        {"ru", "Смотри tolvar://eq?b=1,2,3 и hadrel://eq?x",
         "Смотри 🎚 Настройки эквалайзера и 🎚 Настройки "
         "эквалайзера"},
        {"en", "tolvar://eq?b=1 ok", "🎚 Equalizer settings ok"},
        {"ru", "Голосовое сообщение", "Голосовое сообщение"},
        {"en", "Голосовое сообщение", "Voice message"},
        {"en", "Ты: Голосовое", "You: Voice"},
        {"en", "Фото, Файл и Звонок", "Photo, File и Call"},
        {"en", "Ты:без пробела", "Ты:без пробела"},
        {"de", "Ты: Стикер", "Ты: Стикер"},  // tr shows source texts in an unknown locale
        {"en", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.text);
        use(c.locale);
        EXPECT_EQ(l10n::localizeChatPreview(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected));
    }
}

TEST_F(Localizers, Quotes) {
    struct Case {
        const char *text;
        const char *en;
    };
    // Icon and word must belong together: "📷 Файлы (3)" stays as it is, since that word goes with
    // 📎. Counts and the text after "История: " are carried over. Extra words after a service text
    // make it ordinary text, which must not be half translated.
    const Case cases[] = {
        {"История", "Story"},
        {"История: привет", "Story: привет"},
        {"📷 Фото (3)", "📷 Photo (3)"},
        {"📎 Файлы (12)", "📎 Files (12)"},
        {"📷 Файлы (3)", "📷 Файлы (3)"},
        {"🎤 Голосовое сообщение", "🎤 Voice message"},
        {"🎤 Голосовое сообщение и ещё", "🎤 Голосовое сообщение и ещё"},
        {"Сообщение удалено", "Message deleted"},
        {"📊 Опрос", "📊 Poll"},
        {"🙂 Опрос", "🙂 Опрос"},
        {"Привет", "Привет"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        use("en");
        EXPECT_EQ(l10n::localizeQuote(QString::fromUtf8(c.text)), QString::fromUtf8(c.en));
        use("ru");
        // In Russian the input has to come back exactly, with no trimming or rewriting.
        EXPECT_EQ(l10n::localizeQuote(QString::fromUtf8(c.text)), QString::fromUtf8(c.text));
    }
}

TEST_F(Localizers, StoryWhenAndFolders) {
    // A number is recognised with or without a space before its unit, and a trailing "назад" is
    // dropped: "12мин назад" gives "12 min". A label of no known form, such as "в 10:00", is left
    // alone.
    const std::pair<const char *, const char *> when[] = {
        {"только что", "just now"}, {" сейчас ", "just now"},  {"вчера", "yesterday"}, {"сегодня", "today"},
        {"5 мин", "5 min"},         {"12мин назад", "12 min"}, {"3 ч", "3 h"},         {"2 часа", "2 h"},
        {"в 10:00", "в 10:00"},
    };
    use("en");
    for (const auto &[label, en] : when)
        EXPECT_EQ(l10n::localizeStoryWhen(QString::fromUtf8(label)), QString::fromUtf8(en)) << label;
    EXPECT_EQ(l10n::folderLabel(QStringLiteral("Непрочитанные")), "Unread");
    // The catalogue does have "Фото", so this shows that folderLabel translates a limited set of
    // names instead of passing everything to tr.
    EXPECT_EQ(l10n::folderLabel(QStringLiteral("Фото")), "Фото");  // typed by the user
    use("ru");
    EXPECT_EQ(l10n::localizeStoryWhen(QStringLiteral(" 5 мин ")), "5 мин");
    EXPECT_EQ(l10n::folderLabel(QStringLiteral("Непрочитанные")), "Непрочитанные");
}

// Service texts reach the localisers as data, not as tr("…") literals in the code, so the
// catalogue scan cannot see them: check here that the shipped catalogue covers every one.
TEST_F(Localizers, ShippedCatalogueCoversEveryServiceText) {
    use("en");
    // Covers the Cyrillic block U+0400 to U+04FF; one such letter left in the English output marks
    // the text as untranslated.
    static const QRegularExpression kCyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    const char *texts[] = {
        "Голосовое сообщение",
        "Видеосообщение",
        "Пропущенный звонок",
        "Отклонённый звонок",
        "Новый участник",
        "Обновлено фото",
        "Изменено название",
        "Голосовое",
        "Стикер",
        "Фото",
        "Файл",
        "Звонок",
        "Опрос",
        "Старое зашифрованное сообщение",
        "Настройки эквалайзера",
        "Закреплённое сообщение",
        "Сообщение удалено",
        "Медиа",
        "История",
        "📷 Фото (2)",
        "📎 Файлы (2)",
        "Ты: ",
        "Новая папка",
        "Личные",
        "Непрочитанные",
        "Все чаты",
        "Только личные переписки",
        "Новые сообщения из всех чатов",
    };
    for (const char *t : texts) {
        const QString text = QString::fromUtf8(t);
        // Each localiser knows its own set of texts and returns others unchanged, so it is enough
        // that one of the three leaves no Cyrillic. Folder names, for example, are the business of
        // folderLabel.
        const bool translated = !l10n::localizeQuote(text).contains(kCyrillic) ||
                                !l10n::localizeChatPreview(text).contains(kCyrillic) ||
                                !l10n::folderLabel(text).contains(kCyrillic);
        EXPECT_TRUE(translated) << t;
    }
    // This text needs its context to pick the right English word, so it is checked by its
    // qualified key.
    EXPECT_EQ(l10n::trIn(QStringLiteral("Все"), QStringLiteral("кто")), "Everybody");
}

}  // namespace

}  // namespace localizers_test
