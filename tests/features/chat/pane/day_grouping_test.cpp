// Day grouping: rows with separators and group flags, dateless messages, the unread opening
// index, separator lookup, and the day texts over a year end and a clock change.

#include "features/chat/pane/day_grouping.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

namespace day_grouping_test {

namespace {

// Builds a message whose day can come only from its date text, as timeUnix is left untouched. The
// sender is set for incoming messages alone, so a sender passed together with out = true is
// dropped.
Message at(const QString &day, bool out = false, const QString &sender = "Ann", const QString &id = {}) {
    Message m;
    m.date = day;
    m.out = out;
    if (!out) m.sender = sender;
    if (!id.isEmpty()) m.id = id;
    return m;
}

// Also checks the kind of row: std::get throws if a separator stands where a message is expected.
MessageRowEntry entry(const ChatListRow &row) { return std::get<MessageRowEntry>(row); }

// Sets the process's zone for one test and puts the old one back.
struct ZoneGuard {
    // The old value is taken in the initializer list, before the body overwrites TZ. tzset makes
    // the C library read the variable again; without it local times could still follow the former
    // zone.
    explicit ZoneGuard(const char *tz)
        : old(qgetenv("TZ")) {
        qputenv("TZ", tz);
        tzset();
    }
    ~ZoneGuard() {
        // qgetenv gives an empty array for a variable that is not set, so an empty value here
        // means TZ is removed rather than set to nothing.
        if (old.isEmpty()) qunsetenv("TZ");
        else qputenv("TZ", old);
        tzset();
    }
    QByteArray old;
};

}  // namespace

TEST(DayRows, GroupsAndSeparators) {
    EXPECT_TRUE(buildDayRows({}, "2024-03-05").empty());

    const ChatListRows rows = buildDayRows({at("2024-03-05"), at("2024-03-05"), at("2024-03-05")}, "2024-03-09");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(std::get<DaySeparatorRow>(rows[0]).day, "2024-03-05");
    // The fields are the message's index in the list, then whether it opens its group, then
    // whether it closes it. The index counts messages, not rows, so row 1 holds message 0.
    EXPECT_EQ(entry(rows[1]), (MessageRowEntry{0, true, false}));
    EXPECT_EQ(entry(rows[2]), (MessageRowEntry{1, false, false}));
    EXPECT_EQ(entry(rows[3]), (MessageRowEntry{2, false, true}));

    // Direction, sender and day each split a group; a day also adds a separator.
    const ChatListRows split =
        buildDayRows({at("2024-03-05", false, "Ann"), at("2024-03-05", true, "Ann"), at("2024-03-05", false, "Bob"),
                      at("2024-03-05", false, "Bob"), at("2024-03-06", false, "Bob")},
                     "2024-03-09");
    // Five messages and two separators. Message 4 has the same sender and side as message 3, so it
    // is the new day alone that closes one group and opens the next.
    ASSERT_EQ(split.size(), 7u);
    EXPECT_EQ(entry(split[1]), (MessageRowEntry{0, true, true}));
    EXPECT_EQ(entry(split[2]), (MessageRowEntry{1, true, true}));
    EXPECT_EQ(entry(split[3]), (MessageRowEntry{2, true, false}));
    EXPECT_EQ(entry(split[4]), (MessageRowEntry{3, false, true}));
    EXPECT_EQ(std::get<DaySeparatorRow>(split[5]).day, "2024-03-06");
    EXPECT_EQ(entry(split[6]), (MessageRowEntry{4, true, true}));
}

TEST(DayRows, DatelessMessagesTakeADay) {
    // A leading dateless message takes the first day known after it, a later one the day before it
    // in the list: the third entry becomes 5 March, not 7 March. With no dated message at all, the
    // day passed as today is used.
    EXPECT_EQ(effectiveDates({at(""), at("2024-03-05"), at(""), at("2024-03-07")}, "2024-03-09"),
              QStringList({"2024-03-05", "2024-03-05", "2024-03-05", "2024-03-07"}));
    EXPECT_EQ(effectiveDates({at(""), at("")}, "2024-03-09"), QStringList({"2024-03-09", "2024-03-09"}));
}

// The rows as the rule reads: each message's effective day, a separator where it changes, and
// groups of one direction, sender and day.
ChatListRows literalDayRows(const QList<Message> &messages, const QString &today) {
    // This is the plain reference for buildDayRows and DayRowIndex. It works out the days first
    // and then decides every flag by looking at both neighbours, keeping no state between
    // messages.
    const QStringList d = effectiveDates(messages, today);
    ChatListRows rows;
    const qsizetype n = messages.size();
    auto same = [&](qsizetype a, qsizetype b) {
        return messages[a].out == messages[b].out && messages[a].sender == messages[b].sender && d[a] == d[b];
    };
    for (qsizetype i = 0; i < n; ++i) {
        // Only the previous message's day is compared, so a day that comes back gets a second
        // separator: days 5, 7, 5 give three separators, not two.
        if (i == 0 || d[i] != d[i - 1]) rows.emplace_back(DaySeparatorRow{d[i]});
        // The tests for the first and last message must come before the calls to same(), which
        // would otherwise read outside the list.
        rows.emplace_back(MessageRowEntry{qint32(i), i == 0 || !same(i - 1, i), i == n - 1 || !same(i, i + 1)});
    }
    return rows;
}

TEST(DayRows, TimesDateTextsAndDatelessMessagesMixed) {
    const qint64 noon = QDateTime(QDate(2024, 3, 5), QTime(12, 0)).toSecsSinceEpoch();
    // Leaves the date text empty, so the day has to come from timeUnix, in seconds. Offsets are
    // minutes from local noon on 5 March: 700 is 23:40 that evening, and 720 is midnight, already
    // 6 March.
    auto timed = [&](qint64 minutes, bool out = false, const QString &sender = "Ann") {
        Message m = at("", out, sender);
        m.timeUnix = noon + minutes * 60;
        return m;
    };
    const struct {
        const char *name;
        QList<Message> messages;
    } cases[] = {
        {"dateless first, then times over three days",
         {at(""), timed(0), timed(1), at(""), timed(700), timed(701, true), timed(2000)}},
        {"a time back on an earlier day", {timed(0), timed(700), timed(10), timed(11), timed(720)}},
        {"date texts between times", {timed(0), at("2024-03-05"), at("2024-03-07"), timed(1), timed(2), at("")}},
        {"nothing dated", {at(""), at("", true), at("")}},
        {"senders and sides split groups",
         {timed(0), timed(1, false, "Bob"), timed(2, true), timed(3, true), timed(4), timed(5)}},
        {"one message", {timed(0)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ChatListRows literal = literalDayRows(c.messages, "2024-03-09");
        EXPECT_EQ(buildDayRows(c.messages, "2024-03-09"), literal);

        // The compact index answers its lookups as the rows say.
        DayRowIndex index;
        index.build(c.messages, "2024-03-09");
        // Day of the last separator passed so far, empty until the first one. It is the expected
        // answer for dayAbove as the loop walks down the rows.
        std::optional<QString> above;
        for (int row = 0; row < int(literal.size()); ++row) {
            const auto *sep = std::get_if<DaySeparatorRow>(&literal[size_t(row)]);
            EXPECT_EQ(index.isSeparator(row), sep != nullptr) << row;
            // The flag says whether a separator counts as its own day. With false a separator row
            // must give the day before it, or nothing at the top, so this check has to run before
            // above is updated. On a message row the flag must make no difference.
            EXPECT_EQ(index.dayAbove(row, false), sep ? above : std::optional<QString>(*index.dayAbove(row, true)));
            if (sep) above = sep->day;
            EXPECT_EQ(index.dayAbove(row, true), above) << row;
            if (!sep) {
                EXPECT_EQ(index.rowOfMessage(std::get<MessageRowEntry>(literal[size_t(row)]).index), row);
            }
        }
        // Some cases have no 6 March, so this also compares the fallback to another day and the
        // empty result.
        EXPECT_EQ(index.separatorRow("2024-03-06"), separatorRowIndex(literal, "2024-03-06"));
        // The calendar's days read from the rows are the days a walk over the messages finds.
        std::vector<std::pair<QString, qint64>> walked, read;
        // Pairs are compared as vectors, so the order of the days must agree as well as the
        // counts.
        for (const auto &[day, info] : calendarDays(c.messages, "2024-03-09")) walked.emplace_back(day, info.count);
        for (const auto &[day, info] : calendarDays(index)) read.emplace_back(day, info.count);
        EXPECT_EQ(read, walked);

        // Messages appended to rows built over the first ones make the rows of the whole.
        for (qsizetype before = 1; before < c.messages.size(); ++before) {
            DayRowIndex grown;
            grown.build(c.messages.mid(0, before), "2024-03-09");
            // A false result from extend means the rows could not be grown in place and must be
            // built anew; both ways must end in the same rows. Appending can change an old row
            // too: in the case with senders and sides, message 2 closes its group until message 3
            // joins it.
            if (!grown.extend(c.messages, before)) grown.build(c.messages, "2024-03-09");
            EXPECT_EQ(grown.rows(c.messages), literal) << "after " << before;
        }
    }

    // A month of messages, many a day.
    QList<Message> month;
    // One message every 15 minutes makes 96 a day for about 31 days. Each fourth is outgoing, so
    // groups of one and three alternate.
    for (int i = 0; i < 3000; ++i) month << timed(i * 15, i % 4 == 0);
    EXPECT_EQ(buildDayRows(month, "2024-04-09"), literalDayRows(month, "2024-04-09"));
}

TEST(DayRows, ConvertsTimesOncePerDay) {
    QList<Message> day;
    const qint64 noon = QDateTime(QDate(2024, 3, 5), QTime(12, 0)).toSecsSinceEpoch();
    for (int i = 0; i < 800; ++i) {
        Message m;
        m.timeUnix = noon + i * 60;  // 800 minutes from noon: two local days
        day << m;
    }
    DayKeyCache cache;
    for (const Message &m : day) cache.dayOf(m);
    // 800 lookups may cost one conversion for each of the two days. The count is read before the
    // lookups below, which jump back to the first day and so are not part of it.
    EXPECT_EQ(cache.conversions(), 2);
    EXPECT_EQ(cache.dayOf(day.first()), "2024-03-05");
    EXPECT_EQ(cache.dayOf(day.last()), "2024-03-06");
}

TEST(DayRows, StepsIntoTheNextDayAsAFullConversionWould) {
    // Half-hour steps over the days of a clock change, a month on each side; Santiago skips a
    // midnight, and the last zone is a rule written out in TZ rather than a zone file.
    for (const auto &[zone, from] :
         {std::pair{"Europe/Berlin", QDate(2024, 3, 1)}, std::pair{"Europe/Berlin", QDate(2024, 10, 1)},
          std::pair{"America/Santiago", QDate(2024, 8, 10)},
          std::pair{"CET-1CEST,M3.5.0,M10.5.0/3", QDate(2024, 3, 1)}}) {
        // Must stand before the start time is computed, since QDateTime reads the date and time in
        // the zone set here.
        ZoneGuard guard(zone);
        SCOPED_TRACE(zone);
        const qint64 start = QDateTime(from, QTime(0, 30)).toSecsSinceEpoch();
        DayKeyCache stepping;
        for (qint64 t = start; t < start + 60 * 24 * 3600; t += 1800) {
            // A new cache has no earlier day to step from, so its answer serves as the full
            // conversion that the long-lived cache is held against.
            DayKeyCache fresh;
            ASSERT_EQ(stepping.dayOf(t), fresh.dayOf(t))
                << QDateTime::fromSecsSinceEpoch(t).toString(Qt::ISODate).toStdString();
        }
        // Sixty spans of 24 hours from 00:30 touch at most 61 local dates, so this allows one
        // conversion per date.
        EXPECT_LE(stepping.conversions(), 61);
    }
}

TEST(DayRows, LookupsOverRows) {
    const ChatListRows rows = buildDayRows({at("2024-03-01"), at("2024-03-05")}, "2024-03-09");
    // The rows are separator, message, separator, message, so the separator of 5 March is row 2. A
    // day past the last separator has nothing to lead to and gives no row.
    EXPECT_EQ(separatorRowIndex(rows, "2024-03-03"), 2) << "a day between leads to the later one";
    EXPECT_EQ(separatorRowIndex(rows, "2024-03-01"), 0);
    EXPECT_EQ(separatorRowIndex(rows, "2024-03-06"), std::nullopt);

    // Rows (separator, in, out, in): list indexes 2 = the first incoming message.
    const QList<Message> m = {at("2024-03-05", false, "Ann", "a"), at("2024-03-05", true, "", "b"),
                              at("2024-03-05", false, "Ann", "c")};
    const ChatListRows r = buildDayRows(m, "2024-03-09");
    // List indexes count from the newest row, which is 0. Two unread are counted back over
    // incoming messages only: "c", then "a", whose row 1 of 4 is list index 2. One unread stops at
    // "c", index 0, and none unread also gives 0.
    EXPECT_EQ(unreadOpenIndex(m, r, 2), 2);
    EXPECT_EQ(unreadOpenIndex(m, r, 5), 2) << "more unread than incoming: the oldest incoming";
    EXPECT_EQ(unreadOpenIndex(m, r, 1), 0);
    EXPECT_EQ(unreadOpenIndex(m, r, 0), 0);

    // Only "c" counts here, as "b" is outgoing. An id that is last, unknown or empty gives 0.
    EXPECT_EQ(incomingAfterId(m, "a"), 1);
    EXPECT_EQ(incomingAfterId(m, "c"), 0);
    EXPECT_EQ(incomingAfterId(m, "zz"), 0);
    EXPECT_EQ(incomingAfterId(m, ""), 0);
}

TEST(DayLabels, Table) {
    struct Case {
        const char *day, *today, *label;
    } cases[] = {
        {"2024-03-05", "2024-03-05", "Сегодня"},
        {"2024-03-04", "2024-03-05", "Вчера"},
        {"2024-12-31", "2025-01-01", "Вчера"},  // over a year end
        {"2024-03-30", "2024-03-31", "Вчера"},  // the day of the spring clock change in Europe
        {"2024-03-31", "2024-04-01", "Вчера"},
        {"2024-03-03", "2024-03-05", "3 марта"},
        {"2023-12-30", "2024-01-02", "30 декабря 2023 г."},
        {"2025-01-09", "2024-12-30", "9 января 2025 г."},
    };
    // The year is shown when it differs from today's, however near the day is: 30 December 2023
    // carries it on 2 January 2024. The last case shows that a day ahead of today is labelled the
    // same way.
    for (const Case &c : cases) EXPECT_EQ(dayLabel(c.day, c.today), QString::fromUtf8(c.label)) << c.day;
}

TEST(DayLabels, SentWhen) {
    Message m;
    m.time = "09:30";
    // Without a date the label is the bare time; with one, the day's word goes in front in lower
    // case, unlike in dayLabel.
    EXPECT_EQ(sentWhenLabel(m, "2024-03-05"), "09:30");
    m.date = "2024-03-04";
    EXPECT_EQ(sentWhenLabel(m, "2024-03-05"), "вчера в 09:30");
}

TEST(DayLabels, DaysAcrossAClockChange) {
    ZoneGuard zone("Europe/Berlin");
    // 2024-03-31 is 23 hours long in Berlin; both edges of it map to it.
    const qint64 start = QDateTime(QDate(2024, 3, 31), QTime(0, 0)).toSecsSinceEpoch();
    const qint64 end = QDateTime(QDate(2024, 4, 1), QTime(0, 0)).toSecsSinceEpoch();
    // Also proves that the zone took effect, since a day without the change would be 24 hours long
    // and the checks below would show nothing.
    ASSERT_EQ(end - start, 23 * 3600);
    DayKeyCache cache;
    EXPECT_EQ(cache.dayOf(start), "2024-03-31");
    EXPECT_EQ(cache.dayOf(end - 1), "2024-03-31");
    EXPECT_EQ(cache.dayOf(end), "2024-04-01");
    // Three lookups, two conversions: the second is answered from the first day's span. That span
    // must end after 23 hours, or the first second of 1 April would still be given to 31 March.
    EXPECT_EQ(cache.conversions(), 2);
}

TEST(CalendarDays, CountsDaysAndTakesTheFirstDrawablePicture) {
    // A missing url stands for a file that has no picture or video to load; the poster is the
    // still image of a video.
    const auto file = [](const QString &kind, std::optional<QString> url, std::optional<QString> poster = {}) {
        MediaFile f;
        f.kind = kind;
        f.url = std::move(url);
        f.poster = std::move(poster);
        f.name = kind == "photo" ? "p.jpg" : "v.mp4";
        return f;
    };
    Message dateless;  // leads: belongs to the first known day
    Message videoNoPoster = at("2024-03-05");
    videoNoPoster.media = {file("video", "/v.mp4")};
    Message photo = at("2024-03-05");
    photo.media = {file("photo", "/a.jpg")};
    Message later = at("2024-03-05");
    later.media = {file("photo", "/b.jpg")};
    Message poster = at("2024-03-07");
    poster.media = {file("photo", std::nullopt), file("video", "/v.mp4", "/poster.jpg")};
    const CalendarDays days =
        calendarDays({dateless, videoNoPoster, photo, later, poster, at("2024-03-06")}, "2024-03-09");
    // Days stand in the order the messages first reach them, not sorted: 5, 7, then 6 March. The
    // count of 4 for the first day includes the dateless message.
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0].first, "2024-03-05");
    EXPECT_EQ(days[0].second.count, 4);
    ASSERT_TRUE(days[0].second.thumbnail);
    EXPECT_EQ(days[0].second.thumbnail->url, "/a.jpg") << "a video without a poster is passed over";
    EXPECT_EQ(days[1].first, "2024-03-07");
    ASSERT_TRUE(days[1].second.thumbnail);
    EXPECT_EQ(days[1].second.thumbnail->poster, "/poster.jpg") << "a photo with nothing to draw is passed over";
    // The message of 6 March has no media, so its day is listed without a picture.
    EXPECT_FALSE(days[2].second.thumbnail);
    // Read day by day over the list's rows, the pictures are the same.
    const QList<Message> list{dateless, videoNoPoster, photo, later, poster, at("2024-03-06")};
    DayRowIndex rows;
    rows.build(list, "2024-03-09");
    for (const auto &[day, info] : days) EXPECT_EQ(dayThumbnail(rows, list, day), info.thumbnail) << day.toStdString();
    EXPECT_EQ(calendarDays({dateless}, "2024-03-09")[0].first, "2024-03-09") << "no day at all: today";
}

TEST(CalendarDays, RangesMonthsAndGrids) {
    // The ends may come in either order; the result is ascending and includes both. An end that is
    // not a date gives an empty list.
    EXPECT_EQ(expandDayRange("2024-03-07", "2024-03-05"), QStringList({"2024-03-05", "2024-03-06", "2024-03-07"}));
    EXPECT_EQ(expandDayRange("2024-03-05", "2024-03-05"), QStringList({"2024-03-05"}));
    EXPECT_EQ(expandDayRange("2024-02-28", "2024-03-01"), QStringList({"2024-02-28", "2024-02-29", "2024-03-01"}));
    EXPECT_TRUE(expandDayRange("x", "2024-03-01").isEmpty());
    {
        // Across the spring and autumn changes each date comes once, none skipped.
        ZoneGuard zone("Europe/Berlin");
        for (const auto &[a, b] : {std::pair{"2024-03-29", "2024-04-02"}, std::pair{"2024-10-25", "2024-10-29"}}) {
            const QStringList days = expandDayRange(a, b);
            // Stops here on a wrong size; the loop then checks that each date follows the one
            // before, using QDate arithmetic, which no clock change affects.
            ASSERT_EQ(days.size(), 5) << a;
            for (int i = 1; i < days.size(); ++i)
                EXPECT_EQ(QDate::fromString(days[i - 1], Qt::ISODate).addDays(1),
                          QDate::fromString(days[i], Qt::ISODate));
        }
    }
    // Months count from 1, and the name stands in the nominative, "Март", where dayLabel writes
    // "марта" after a day number.
    EXPECT_EQ(monthLabel(2025, 3), "Март 2025 г.");
    EXPECT_EQ(monthLabel(2025, 12), "Декабрь 2025 г.");
}

}  // namespace day_grouping_test
