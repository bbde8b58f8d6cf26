// The data section's figures: size and share texts, kinds by extension, buckets, and the ring's
// arcs as plain numbers.

#include "features/settings/storage_usage.h"

#include <QtGlobal>
#include <gtest/gtest.h>

#include <numbers>

namespace storage_usage_test {

namespace {

using namespace Qt::StringLiterals;

TEST(StorageUsage, SizeTexts) {
    const std::pair<qint64, QString> cases[] = {
        {0, u"0 Б"_s},          {1023, u"1023 Б"_s},        {1024, u"1 КБ"_s},          {1048575, u"1024 КБ"_s},
        {1048576, u"1.0 МБ"_s}, {1073741824, u"1.00 ГБ"_s}, {1610612736, u"1.50 ГБ"_s},
    };
    for (const auto &[bytes, text] : cases) EXPECT_EQ(formatStorageBytes(bytes), text) << bytes;
}

TEST(StorageUsage, ShareTexts) {
    struct Case {
        qint64 part, total;
        QString text;
    };
    const Case cases[] = {
        {1, 1000, u"<1%"_s},   {1, 100, u"1.0%"_s},     {95, 1000, u"9.5%"_s}, {100, 1000, u"10%"_s},
        {105, 1000, u"11%"_s},  // a half goes away from zero, not to the even neighbour
        {125, 1000, u"13%"_s}, {1000, 1000, u"100%"_s}, {5, 0, QString()},     {0, 1000, QString()},
    };
    for (const Case &c : cases) EXPECT_EQ(storagePercent(c.part, c.total), c.text) << c.part << "/" << c.total;
}

TEST(StorageUsage, KindsByTheLastExtensionInAnyCase) {
    const std::pair<const char *, StorageKind> cases[] = {
        {"IMG_1.JPG", StorageKind::photo},   {"a.heic", StorageKind::photo},  {"clip.MOV", StorageKind::video},
        {"x.webm", StorageKind::video},      {"doc.pdf", StorageKind::file},  {"voice.m4a", StorageKind::file},
        {"pack.tar.gz", StorageKind::other}, {"jpg", StorageKind::other},     {"photo.", StorageKind::other},
        {".png", StorageKind::photo},        {"a.jpegx", StorageKind::other}, {"", StorageKind::other},
    };
    for (const auto &[name, kind] : cases) EXPECT_EQ(storageKindForName(QString::fromUtf8(name)), kind) << name;
}

TEST(StorageUsage, BucketsInFixedOrderAndOnlyAboveZero) {
    EXPECT_EQ(storageBuckets({{u"a.jpg"_s, 10}, {u"b.PNG"_s, 5}}), (QList<StorageBucket>{{StorageKind::photo, 15}}));
    EXPECT_TRUE(storageBuckets({{u"a.jpg"_s, 0}, {u"b.mp4"_s, 0}}).isEmpty());
    EXPECT_EQ(storageTotal({{u"a.jpg"_s, 0}, {u"b.mp4"_s, 0}}), 0);
    const QList<CachedMediaFile> mixed{
        {u"z.bin"_s, 7}, {u"y.pdf"_s, 3}, {u"x.mov"_s, 2}, {u"w.jpg"_s, 1}, {u"v.mp4"_s, 4},
    };
    EXPECT_EQ(storageBuckets(mixed),
              (QList<StorageBucket>{
                  {StorageKind::photo, 1}, {StorageKind::video, 6}, {StorageKind::file, 3}, {StorageKind::other, 7}}));
    EXPECT_EQ(storageTotal(mixed), 17);
}

TEST(StorageUsage, RingArcs) {
    constexpr double pi = std::numbers::pi;
    constexpr double top = -pi / 2;
    constexpr double gap = 0.08;
    const auto near = [](const QList<StorageArc> &got, const QList<StorageArc> &want) {
        ASSERT_EQ(got.size(), want.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].segment, want[i].segment) << i;
            EXPECT_NEAR(got[i].start, want[i].start, 1e-9) << i;
            EXPECT_NEAR(got[i].sweep, want[i].sweep, 1e-9) << i;
        }
    };
    // One segment: a closed circle without a gap; half of it at half progress.
    near(storageRingArcs({1.0}, 1), {{0, top, 2 * pi}});
    near(storageRingArcs({1.0}, 0.5), {{0, top, pi}});
    // Two segments of 3/4 and 1/4: two gaps come off the circle.
    const double usable = 2 * pi - 2 * gap;
    near(storageRingArcs({0.75, 0.25}, 1), {{0, top, 0.75 * usable}, {1, top + 0.75 * usable + gap, 0.25 * usable}});
    near(storageRingArcs({0.75, 0.25}, 0.5), {{0, top, 0.5 * usable}});
    // At 0.8 the second segment has begun: its visible part is 0.05 of the usable circle.
    near(storageRingArcs({0.75, 0.25}, 0.8), {{0, top, 0.75 * usable}, {1, top + 0.75 * usable + gap, 0.05 * usable}});
    // Nothing at progress 0, nothing without segments, nothing for a segment too small to see.
    EXPECT_TRUE(storageRingArcs({1.0}, 0).isEmpty());
    EXPECT_TRUE(storageRingArcs({}, 1).isEmpty());
    EXPECT_EQ(storageRingArcs({1.0, 0.0}, 1).size(), 1);
}

}  // namespace

}  // namespace storage_usage_test
