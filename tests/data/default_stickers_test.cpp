/*
 * Checks the built-in stickers from emoji lookup through loading to rendering. The loader is
 * reached through static calls and keeps its result between them, so the fixture resets it around
 * each test. The tests compare the count of asset reads to tell a kept result from a fresh load.
 */
#include "data/default_stickers.h"
#include "util/assets.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <rlottie.h>
#include <gtest/gtest.h>

namespace default_stickers_test {

namespace {

// Runs an event loop until the coroutine finishes, so the tests can stay synchronous.
QList<BuiltinSticker> load() { return QCoro::waitFor(DefaultStickers::ensureLoaded()); }

class DefaultStickersTest : public ::testing::Test {
protected:
    void SetUp() override { DefaultStickers::resetForTests(); }
    void TearDown() override {
        DefaultStickers::resetForTests();
        // Runs even after a failed assertion, so a redirected data directory does not carry over
        // to the next test.
        qunsetenv("HADREL_DATA_DIR");
    }
};

TEST_F(DefaultStickersTest, EmojiNeedsNoLoading) {
    EXPECT_EQ(DefaultStickers::emojiFor(QStringLiteral("tlv_joy")), QStringLiteral("😂"));
    // A joined sequence of four code points, six UTF-16 units in the QString; a lookup that kept
    // only the first symbol would fail here.
    EXPECT_EQ(DefaultStickers::emojiFor(QStringLiteral("tlv_in_clouds")),
              QString::fromUcs4(std::u32string{0x1F636, 0x200D, 0x1F32B, 0xFE0F}.c_str()));
    EXPECT_EQ(DefaultStickers::emojiFor(QStringLiteral("tlv_dance")), QString());
    EXPECT_EQ(DefaultStickers::emojiFor(QStringLiteral("u123")), QString());
    // No reads so far shows that the emoji came without loading, while byId finds nothing until a
    // load has run.
    EXPECT_EQ(DefaultStickers::assetReads(), 0);
    EXPECT_FALSE(DefaultStickers::byId(QStringLiteral("tlv_joy")));
}

TEST_F(DefaultStickersTest, LoadsEveryStickerOnceInTableOrder) {
    const auto first = load();
    ASSERT_EQ(first.size(), 36);
    EXPECT_EQ(DefaultStickers::assetReads(), 36);
    for (qsizetype i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first.at(i).id, QString::fromLatin1(DefaultStickers::table().at(i).id));
        EXPECT_EQ(first.at(i).format, QStringLiteral("lottie"));
        EXPECT_EQ(first.at(i).pack, QStringLiteral("tolvar"));
        EXPECT_TRUE(first.at(i).packName.isEmpty());
        EXPECT_TRUE(first.at(i).data.startsWith(QLatin1Char('{')));
    }
    const auto second = load();
    EXPECT_EQ(second, first);
    EXPECT_EQ(DefaultStickers::assetReads(), 36);  // read once
    EXPECT_EQ(DefaultStickers::byId(QStringLiteral("tlv_zipper"))->emoji, QStringLiteral("🤐"));
}

TEST_F(DefaultStickersTest, AMissingAssetIsSkipped) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    // Resolved before HADREL_DATA_DIR is redirected below, so the copies come from the ordinary
    // asset directory.
    const QDir from(QDir(Assets::dataDir()).filePath(QStringLiteral("assets/stickers")));
    const QDir to(data.filePath(QStringLiteral("assets/stickers")));
    QDir().mkpath(to.path());
    for (const QString &name : from.entryList({QStringLiteral("*.json")})) {
        if (name != QLatin1String("wink.json")) QFile::copy(from.filePath(name), to.filePath(name));
    }
    qputenv("HADREL_DATA_DIR", data.path().toLocal8Bit());

    const auto list = load();
    EXPECT_EQ(list.size(), 35);
    EXPECT_FALSE(DefaultStickers::byId(QStringLiteral("tlv_wink")));
    // The list closes up around the skipped row: index 31 is followed directly by the next loaded
    // sticker at 32.
    EXPECT_EQ(list.at(31).id, QStringLiteral("tlv_upside_down"));
    EXPECT_EQ(list.at(32).id, QStringLiteral("tlv_wink_tongue"));
    // The count includes the failed attempt: 35 reads that succeed and one that does not make 36,
    // and this second load adds none.
    load();
    EXPECT_EQ(DefaultStickers::assetReads(), 36);  // a failed row is not retried
}

TEST(SeedStickerPacks, HoldsTheBuiltInPack) {
    const auto packs = seedStickerPacks();
    ASSERT_EQ(packs.size(), 1);
    EXPECT_EQ(packs.first(),
              (BuiltinStickerPack{QStringLiteral("tolvar"), QStringLiteral("Hadrel Chat"), std::nullopt}));
}

// Every built-in sticker must play in the sticker renderer and draw something.
TEST(BuiltinStickerAssets, RenderWithRlottie) {
    for (const auto &row : DefaultStickers::table()) {
        const auto text = Assets::text(QString::fromLatin1(row.asset));
        ASSERT_TRUE(text) << row.asset;
        // The id is rlottie's cache key, so it must differ per sticker or an earlier animation
        // could be returned.
        auto animation = rlottie::Animation::loadFromData(text->toStdString(), row.id);
        ASSERT_TRUE(animation) << row.asset;
        EXPECT_GT(animation->totalFrame(), 1u) << row.asset;
        QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, which would spoil the count of opaque ones.
        image.fill(Qt::transparent);
        rlottie::Surface surface(reinterpret_cast<uint32_t *>(image.bits()), 96, 96, size_t(image.bytesPerLine()));
        animation->renderSync(animation->totalFrame() / 3, surface);
        int opaque = 0;
        // Every second pixel both ways gives 48 x 48 = 2304 samples, so more than 300 means
        // roughly 13 percent of the frame.
        for (int y = 0; y < 96; y += 2) {
            for (int x = 0; x < 96; x += 2) opaque += qAlpha(image.pixel(x, y)) > 200;
        }
        EXPECT_GT(opaque, 300) << row.asset;  // a good part of the frame is drawn
    }
}

}  // namespace

}  // namespace default_stickers_test
