// The short local stamp of the lists: two digits each, local time, nothing for "no time".

#include "util/time_stamp.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>

#include <ctime>

namespace time_stamp_test {

namespace {

TEST(TimeStampTest, FormatsInTheZoneAndGivesNothingBelowOne) {
    const QTimeZone tokyo("Asia/Tokyo");
    ASSERT_TRUE(tokyo.isValid());
    struct Case {
        qint64 ms;
        const char *expected;
    };
    // One millisecond is the smallest time that gets a stamp, and it reads 09:00 because Tokyo is
    // nine hours ahead of UTC. Zero and negative values give an empty string. Seconds are cut off,
    // not rounded: 04:05:59 stays 04:05.
    const Case cases[] = {
        {1, "01.01 09:00"},
        {0, ""},
        {-5, ""},
        {QDateTime(QDate(2026, 3, 7), QTime(4, 5, 59), tokyo).toMSecsSinceEpoch(), "07.03 04:05"},
        {QDateTime(QDate(2026, 12, 31), QTime(23, 59), tokyo).toMSecsSinceEpoch(), "31.12 23:59"},
    };
    for (const Case &c : cases) EXPECT_EQ(time_stamp::shortStamp(c.ms, tokyo), QString(c.expected)) << c.ms;
}

TEST(TimeStampTest, FollowsTheSystemZone) {
    const QByteArray before = qgetenv("TZ");
    qputenv("TZ", "Asia/Tokyo");
    // The C library keeps the zone it has read, so it must be told to read TZ again after each
    // change.
    tzset();
    const QString epoch = time_stamp::shortStamp(1);
    const QString none = time_stamp::shortStamp(0);
    // The zone is put back before any expectation runs, so the stamps are taken first and compared
    // afterwards.
    if (before.isEmpty()) qunsetenv("TZ");
    else qputenv("TZ", before);
    tzset();
    EXPECT_EQ(epoch, QStringLiteral("01.01 09:00"));
    EXPECT_EQ(none, QString());
}

}  // namespace

}  // namespace time_stamp_test
