// The window's gift pictures over a counting source: motifs once per name and size (a failure
// stays none), one fetch for concurrent requests of a key, and the warm-up's reach.

#include "features/gifts/gift_test_assets.h"

#include "models/gifts.h"
#include "services/media_image.h"
#include "support/task_outcome.h"
#include "support/ui_test.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace gift_assets_cache_test {

namespace {

// QCoro::waitFor spins a local event loop until the task ends, which lets a test read the motif as
// a plain image. A name put on hold in the source has to be released before such a wait, so the
// concurrency test starts its tasks first and waits for them after the release.
QImage motifNow(GiftAssets &assets, const QString &name, int px) { return QCoro::waitFor(assets.motif(name, px)); }

}  // namespace

TEST(GiftAssetsCache, MotifsRasteriseOncePerSizeAndAFailureStaysNone) {
    CountingAssetSource source;
    source.put(QStringLiteral("patterns/star.svg"), CountingAssetSource::svg(Qt::red, 20, 10));
    source.put(QStringLiteral("patterns/broken.svg"), QByteArray("<svg this is not"));
    GiftAssets assets(source);

    // The drawing is 20 by 10, so asking for 40 doubles both sides to 40 by 20, and the pixel read
    // at (20, 10) is the middle of the result, away from edges that smoothing could blend.
    const QImage star = motifNow(assets, QStringLiteral("patterns/star.svg"), 40);
    EXPECT_EQ(star.size(), QSize(40, 20));  // the longer side at the pixel size
    EXPECT_EQ(QColor(star.pixel(20, 10)), QColor(Qt::red));
    motifNow(assets, QStringLiteral("patterns/star.svg"), 40);
    EXPECT_EQ(source.fetchesOf(QStringLiteral("patterns/star.svg")), 1);

    EXPECT_TRUE(motifNow(assets, QStringLiteral("patterns/broken.svg"), 40).isNull());
    EXPECT_TRUE(motifNow(assets, QStringLiteral("patterns/broken.svg"), 40).isNull());
    // Two requests gave a null image from one fetch: the failure itself is kept under its name and
    // size. That is why the cache lookup below returns a value that holds a null image, which is
    // different from no value at all.
    EXPECT_EQ(source.fetchesOf(QStringLiteral("patterns/broken.svg")), 1);
    ASSERT_TRUE(assets.cachedMotif(QStringLiteral("patterns/broken.svg"), 40).has_value());
    // Another size is tried anew.
    EXPECT_TRUE(motifNow(assets, QStringLiteral("patterns/broken.svg"), 60).isNull());
    EXPECT_EQ(source.fetchesOf(QStringLiteral("patterns/broken.svg")), 2);
    // A name without an address fetches nothing.
    EXPECT_TRUE(motifNow(assets, QStringLiteral("../x.svg"), 40).isNull());
    EXPECT_TRUE(motifNow(assets, QString(), 40).isNull());
    // The total is one fetch for the star plus two for the broken file, at 40 and at 60. A refused
    // name or an empty one that reached the source would raise it.
    EXPECT_EQ(source.fetches(), 3);
}

TEST(GiftAssetsCache, ConcurrentRequestsOfOneKeyFetchOnce) {
    CountingAssetSource source;
    const QString cover = QStringLiteral("covers/ravens.webp");
    source.put(cover, CountingAssetSource::png({100, 50}, Qt::blue));
    source.put(QStringLiteral("patterns/a.svg"), CountingAssetSource::svg(Qt::green));
    // Both keys are held so that the second request of each arrives while the first is still open.
    // Without the hold the first could finish early and the second would be a plain cache hit,
    // which says nothing about joining a running fetch.
    source.hold(cover);
    source.hold(QStringLiteral("patterns/a.svg"));
    GiftAssets assets(source);
    const giftassets::GiftProvider provider = giftassets::_giftProvider(giftAsset(cover), 96);
    // QCoro tasks start when they are called, so all four requests are under way before the first
    // release. They are moved into waitFor later because a task cannot be copied.
    auto first = testing_support::capture(assets.image(provider));
    auto second = testing_support::capture(assets.image(provider));
    auto motifA = assets.motif(QStringLiteral("patterns/a.svg"), 30);
    auto motifB = assets.motif(QStringLiteral("patterns/a.svg"), 30);
    source.release(cover);
    source.release(QStringLiteral("patterns/a.svg"));
    const auto a = QCoro::waitFor(std::move(first));
    const auto b = QCoro::waitFor(std::move(second));
    // The outer check says that the task returned a value, the inner one that the value points to
    // a decoded picture. Both are needed before the dereferences below.
    ASSERT_TRUE(a.value && *a.value && b.value && *b.value);
    // Comparing the pointers, not the pixels, shows that both callers share one decoded object.
    EXPECT_EQ(a.value->get(), b.value->get());
    EXPECT_EQ((*a.value)->first().width(), 96);  // decoded at the width, height in proportion
    EXPECT_EQ((*a.value)->first().height(), 48);
    EXPECT_FALSE(QCoro::waitFor(std::move(motifA)).isNull());
    EXPECT_FALSE(QCoro::waitFor(std::move(motifB)).isNull());
    EXPECT_EQ(source.fetchesOf(cover), 1);
    EXPECT_EQ(source.fetchesOf(QStringLiteral("patterns/a.svg")), 1);
    // Another width of the same address is another decode.
    QCoro::waitFor(testing_support::capture(assets.image(giftassets::_giftProvider(giftAsset(cover), 256))));
    EXPECT_EQ(source.fetchesOf(cover), 2);
    // The width belongs to the key, so the decode at 256 adds an entry and leaves the one at 96 in
    // place.
    EXPECT_NE(assets.cached(provider), nullptr);
}

TEST(GiftAssetsCache, WarmUpTakesTheFirst24CopiesAndEachModelOnce) {
    CountingAssetSource source;
    GiftsHome home;
    home.collections.append(
        GiftCollection{.id = QStringLiteral("ravens"), .cover = QStringLiteral("covers/ravens.webp")});
    home.collections.append(GiftCollection{.id = QStringLiteral("plain")});  // no cover
    source.put(QStringLiteral("covers/ravens.webp"), CountingAssetSource::png({960, 480}, Qt::darkBlue));
    source.put(QStringLiteral("feather.webp"), CountingAssetSource::png({96, 96}, Qt::white));
    QList<GiftItem> mine;
    // Thirty copies exceed the limit of 24, so indexes 24 to 29 must leave no trace in the
    // source's counts.
    for (int i = 0; i < 30; ++i) {
        GiftItem copy;
        copy.id = QString::number(i);
        // Copies 0 and 1 share a model; every copy has a pattern of its own.
        copy.model.asset = QStringLiteral("models/raven_%1.webp").arg(i == 1 ? 0 : i);
        copy.pattern.asset = QStringLiteral("patterns/p%1.svg").arg(i);
        // The pictures are stored under the still variant's name, with .p before the extension,
        // while the copies carry the plain name. The warm-up therefore has to derive the variant
        // itself to find them.
        source.put(QStringLiteral("models/raven_%1.p.webp").arg(i), CountingAssetSource::png({320, 320}, Qt::black));
        source.put(copy.pattern.asset, CountingAssetSource::svg(Qt::yellow));
        mine.append(copy);
    }
    GiftAssets assets(source);
    QCoro::waitFor(giftassets::warmGiftAssets(&assets, home, mine, 2.0));

    EXPECT_EQ(source.fetchesOf(QStringLiteral("feather.webp")), 1);
    EXPECT_EQ(source.fetchesOf(QStringLiteral("covers/ravens.webp")), 2);  // at 960 and at 256
    EXPECT_EQ(source.fetchesOf(QStringLiteral("models/raven_0.p.webp")), 1);
    // Index 23 is the 24th copy and index 24 the 25th, so these checks sit on both sides of the
    // limit, for models here and for patterns below.
    EXPECT_EQ(source.fetchesOf(QStringLiteral("models/raven_23.p.webp")), 1);
    EXPECT_EQ(source.fetchesOf(QStringLiteral("models/raven_24.p.webp")), 0);
    EXPECT_EQ(source.fetchesOf(QStringLiteral("patterns/p23.svg")), 1);
    EXPECT_EQ(source.fetchesOf(QStringLiteral("patterns/p24.svg")), 0);
    // 1 icon + 2 covers + 23 distinct models + 24 motifs.
    EXPECT_EQ(source.fetches(), 1 + 2 + 23 + 24);
    EXPECT_TRUE(assets.cachedMotif(QStringLiteral("patterns/p0.svg"), 140).has_value());  // 70 × 2
    EXPECT_NE(assets.cached(giftassets::_giftProvider(giftAsset(QStringLiteral("feather.webp")), 96)), nullptr);
}

// The base is 70 with fill and 44 without, multiplied by scale and dpr. The product is held within
// bounds: 44 × 0.3 = 13.2 becomes 24 and 70 × 3 = 210 becomes 160, while 44 × 2 = 88 passes
// unchanged.
TEST(GiftAssetsCache, MotifPixelSizes) {
    struct Case {
        bool fill;
        double scale, dpr;
        int px;
    } const cases[] = {{true, 1, 1, 70}, {false, 1, 1, 44}, {false, 0.3, 1, 24}, {true, 1, 3, 160}, {false, 1, 2, 88}};
    for (const Case &c : cases) EXPECT_EQ(giftassets::_motifPx(c.fill, c.scale, c.dpr), c.px) << c.scale << c.dpr;
}

}  // namespace gift_assets_cache_test
