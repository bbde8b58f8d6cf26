// The gift screens' pure pieces: asset addresses, variants and disk keys, decode widths, the
// feather and rarity formats, hex colours, tiers, ledger titles, counts and dates.

#include "features/gifts/gift_kit.h"
#include "features/gifts/gift_texts.h"
#include "l10n/l10n.h"
#include "models/gifts.h"
#include "services/gift_assets.h"
#include "services/grpc_channel.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <cmath>
#include <limits>
#include <memory>

namespace gift_kit_test {

using namespace Qt::Literals::StringLiterals;

namespace {

// Slashes stay as separators and other reserved characters are percent-encoded as UTF-8 bytes, so
// ü becomes %C3%BC. A dot or double dot is refused as a whole segment, which is why "..x/y.."
// passes and "a/.." does not. A leading slash, a backslash, a line break and an empty name give no
// address either.
TEST(GiftAssets, NamesBecomeEncodedAddressesOrNone) {
    const QString base = serverHttpBase() + u"/gift-assets/"_s;
    const struct {
        QString name;
        std::optional<QString> path;  // after the folder; none: no address
    } cases[] = {
        {u"models/raven.webp"_s, u"models/raven.webp"_s},
        {u"a?b#c d"_s, u"a%3Fb%23c%20d"_s},
        {u"ü.webp"_s, u"%C3%BC.webp"_s},
        {u"..x/y.."_s, u"..x/y.."_s},
        {u"../x"_s, std::nullopt},
        {u"a/./b"_s, std::nullopt},
        {u"a/.."_s, std::nullopt},
        {u"/etc/passwd"_s, std::nullopt},
        {u"a\\b"_s, std::nullopt},
        {u"a\nb"_s, std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto &c : cases) {
        const std::optional<QString> url = giftAssetUrl(c.name);
        // This has to stop the test on a mismatch: the comparison below dereferences the expected
        // path whenever an address came back.
        ASSERT_EQ(url.has_value(), c.path.has_value()) << c.name.toStdString();
        if (url) {
            EXPECT_EQ(*url, base + *c.path);
        }
        // The versioned form must agree with the plain one in both directions: the same address
        // with the version query added, or none where there is none.
        const std::optional<QString> versioned = giftAsset(c.name);
        EXPECT_EQ(versioned, url ? std::optional<QString>(*url + u"?v=3"_s) : std::nullopt);
    }
}

// The limits are inclusive: up to 210 gives the .s file, up to 340 the .m file, and anything
// larger the full one, which a NaN size gets too. A still picture takes .p whatever its size, and
// a name that does not end in .webp comes back unchanged.
TEST(GiftAssets, AnimatedVariantsFollowTheDrawnSize) {
    const struct {
        QString name;
        double px;
        bool still;
        QString variant;
    } cases[] = {
        {u"m/raven.webp"_s, 210, false, u"m/raven.s.webp"_s},
        {u"m/raven.webp"_s, 210.5, false, u"m/raven.m.webp"_s},
        {u"m/raven.webp"_s, 340, false, u"m/raven.m.webp"_s},
        {u"m/raven.webp"_s, 341, false, u"m/raven.webp"_s},
        {u"m/raven.webp"_s, std::nan(""), false, u"m/raven.webp"_s},
        {u"m/raven.webp"_s, 50, true, u"m/raven.p.webp"_s},
        {u"m/raven.webp"_s, 900, true, u"m/raven.p.webp"_s},
        {u"m/raven.png"_s, 50, false, u"m/raven.png"_s},
        {u"m/raven.png"_s, 50, true, u"m/raven.png"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(giftAnimAsset(c.name, c.px, c.still), c.variant) << c.name.toStdString() << " " << c.px;
}

TEST(GiftAssets, DiskKeysAndDecodeWidths) {
    EXPECT_EQ(GiftAssetImage{*giftAsset(u"models/raven.s.webp"_s)}.diskKey(), u"gift_models_raven.s.webp_v3"_s);
    EXPECT_EQ(GiftAssetImage{u"https://h/x/y.webp?v=3"_s}.diskKey(), u"gift_https:__h_x_y.webp_v3"_s);
    // Two hundred letters make the readable key too long, so the hash takes its place: 5
    // characters of prefix and 64 hex digits, 69 in all.
    const QString longUrl = *giftAsset(QString(200, u'a'));
    const QString hashed = GiftAssetImage{longUrl}.diskKey();
    EXPECT_TRUE(hashed.startsWith(u"gift_"_s));
    EXPECT_EQ(hashed.size(), 5 + 64) << "a key the store takes: the address's SHA-256";
    // The hash covers the whole address, so two long addresses that differ in the last letter
    // still get separate files.
    EXPECT_NE(hashed, GiftAssetImage{longUrl + u"b"_s}.diskKey());
    EXPECT_EQ(GiftAssetImage{longUrl}, GiftAssetImage{longUrl});
    // Equal images must hash alike for QHash to find them, and here both equality and hash come
    // down to the address.
    EXPECT_EQ(qHash(GiftAssetImage{longUrl}), qHash(longUrl));

    // A width is rounded up to the next step, so 48 decodes at 96 and 97 at 256, and a width equal
    // to a step stays there. Above 960 there is no step and the result is empty.
    EXPECT_EQ(giftassets::_decodeBucket(48), 96);
    EXPECT_EQ(giftassets::_decodeBucket(96), 96);
    EXPECT_EQ(giftassets::_decodeBucket(97), 256);
    EXPECT_EQ(giftassets::_decodeBucket(960), 960);
    EXPECT_EQ(giftassets::_decodeBucket(961), std::nullopt);
}

TEST(GiftKit, FeatherAndRarityFormats) {
    // The thousands are parted by the narrow no-break space U+202F and a negative amount starts
    // with the minus sign U+2212, not the ASCII hyphen. Both look almost the same as their plain
    // counterparts in a failure message.
    const QString nnbsp(QChar(0x202F));
    const QString minus(QChar(0x2212));
    const struct {
        qint64 amount;
        QString text;
    } feathers[] = {
        {0, u"0"_s},
        {999, u"999"_s},
        {1000, u"1"_s + nnbsp + u"000"_s},
        {1234567, u"1"_s + nnbsp + u"234"_s + nnbsp + u"567"_s},
        {-1, minus + u"1"_s},
        {-1500, minus + u"1"_s + nnbsp + u"500"_s},
        {std::numeric_limits<qint64>::min(), minus + u"9 223 372 036 854 775 808"_s.replace(u' ', QChar(0x202F))},
    };
    // The smallest qint64 is the hard case: its positive counterpart does not fit the type, so
    // negating it in place would overflow. The expected text ends in 808, one more than the
    // largest positive value.
    for (const auto &c : feathers) EXPECT_EQ(fmtFeathers(c.amount), c.text) << c.amount;
    const struct {
        int permille;
        const char *text;
    } rarities[] = {{0, "0%"}, {1, "0,1%"}, {5, "0,5%"}, {15, "1,5%"}, {20, "2%"}, {125, "12,5%"}};
    // Permille divided by ten gives percent with a decimal comma, and a zero decimal is dropped:
    // 15 reads 1,5% but 20 reads 2%.
    for (const auto &c : rarities) EXPECT_EQ(fmtPermille(c.permille), QString::fromUtf8(c.text)) << c.permille;
}

// The digits are read as one number. Six digits gain full alpha, so 7c3aed becomes 0xFF7C3AED, and
// eight carry their own alpha in front. Three are not expanded as in CSS: #abc stays 0x00000ABC,
// which is fully transparent. A sign is refused, although number parsers commonly accept one.
TEST(GiftKit, HexColoursReadOneToEightDigits) {
    const QColor fallback = QColor::fromRgba(0xFF123456);
    const QColor neutral = QColor::fromRgba(0xFF22212B);
    const struct {
        const char *text;
        std::optional<QRgb> argb;  // none: the fallback
    } cases[] = {
        {"#abc", 0x00000ABC}, {"7c3aed", 0xFF7C3AED},      {"#80FF0000", 0x80FF0000},
        {"zz", std::nullopt}, {"123456789", std::nullopt}, {"-ff", std::nullopt},
        {"", std::nullopt},   {"#", std::nullopt},         {"+ff", std::nullopt},
    };
    for (const auto &c : cases) {
        // Two different fallbacks are tried for each text, which proves that a refused text gives
        // back the caller's colour and not a fixed one.
        for (const QColor &given : {fallback, neutral}) {
            const QColor colour = giftHex(QString::fromUtf8(c.text), given);
            EXPECT_EQ(colour.rgba(), c.argb.value_or(given.rgba())) << c.text;
        }
    }
}

TEST(GiftKit, BackdropsTakeFourColoursElseTheDefault) {
    const QColor neutral = QColor::fromRgba(0xFF22212B);
    // Takes the colours out of the stops in their order and leaves the positions aside; those are
    // checked separately further down.
    const auto colours = [](const GiftBackdrop &b) {
        QList<QRgb> out;
        for (const auto &[at, colour] : b.stops) out.append(colour.rgba());
        return out;
    };
    const QList<QRgb> fallback{0xFF3730A3, 0xFF1E1B4B, 0xFF12102E, 0xFF0A0920};
    // The third entry is unreadable on purpose: it alone becomes the neutral colour, and the other
    // three keep their places.
    GiftAttr four{.colors = {u"#112233"_s, u"445566"_s, u"zz"_s, u"#80FF0000"_s}};
    EXPECT_EQ(colours(giftBackdrop(&four, 20, neutral)),
              (QList<QRgb>{0xFF112233, 0xFF445566, neutral.rgba(), 0x80FF0000}));
    GiftAttr three{.colors = {u"#112233"_s, u"445566"_s, u"778899"_s}};
    EXPECT_EQ(colours(giftBackdrop(&three, 20, neutral)), fallback);
    // One colour too many counts like one too few: the whole default set is used, and the list is
    // not cut to four.
    GiftAttr five = four;
    five.colors.append(u"#000000"_s);
    EXPECT_EQ(colours(giftBackdrop(&five, 20, neutral)), fallback);
    EXPECT_EQ(colours(giftBackdrop(nullptr, 20, neutral)), fallback);
    const GiftBackdrop b = giftBackdrop(&four, 20, neutral);
    EXPECT_EQ(b.stops.value(1).first, 0.34);
    EXPECT_EQ(b.stops.value(2).first, 0.62);
    // For a rectangle of 200 by 100 the centre lies at x 100 and y 50 − 8 = 42, and the radius is
    // 85.
    const QRadialGradient g = b.gradient(QRectF(0, 0, 200, 100));
    EXPECT_EQ(g.center(), QPointF(100, 50 - 0.16 * 50)) << "slightly above the middle";
    EXPECT_DOUBLE_EQ(g.radius(), 0.85 * 100);
}

TEST(GiftKit, TiersLedgerTitlesAndNames) {
    EXPECT_EQ(GiftTier::of(u"leg"_s).main.rgba(), 0xFFFBBF24u);
    EXPECT_EQ(GiftTier::of(u"rare"_s).dim.rgba(), 0x9960A5FAu);
    EXPECT_EQ(GiftTier::of(u"rare"_s).singular, u"Редкий"_s);
    // Keys are matched exactly, so another case, a longer word or no key at all ends at the common
    // tier, and a lookup has no failure to handle.
    for (const QString &key : {QString(), u"LEG"_s, u"legendary"_s}) {
        EXPECT_EQ(GiftTier::of(key).singular, u"Обычный"_s) << key.toStdString();
        EXPECT_EQ(GiftTier::of(key).soft.rgba(), 0x269D9DACu);
    }

    // The keys of the catalogue are the Russian source texts. The tier checks above run before
    // this instance is put in scope, so they read the untranslated names.
    l10n::L10n english;
    english.setEnglish(std::make_shared<const l10n::Catalogue>(l10n::Catalogue{
        {u"перьев"_s, u"feathers"_s}, {u"Приветственный бонус"_s, u"Welcome bonus"_s}, {u"Вороны"_s, u"Ravens"_s}}));
    english.setLocale("en");
    // From here to the end of the test this instance answers the lookups. The scope is declared
    // after it and is therefore destroyed first, while the instance still exists.
    l10n::L10n::Scope scope(english);
    // The title is translated in parts around the middle dot. In the first part the number and the
    // name after it stay and only the counted word changes.
    EXPECT_EQ(giftLedgerTitle(u"250 перьев Hadrel · Приветственный бонус"_s), u"250 feathers Hadrel · Welcome bonus"_s);
    EXPECT_EQ(giftLedgerTitle(u"1500 перьев"_s), u"1500 feathers"_s);
    // The bare name has an entry, as the next line shows, yet with a number behind it the text is
    // looked up as a whole and finds none.
    EXPECT_EQ(giftLedgerTitle(u"Вороны #44"_s), u"Вороны #44"_s) << "a part without an entry stays";
    EXPECT_EQ(giftName(u"Вороны"_s), u"Ravens"_s);
    EXPECT_EQ(giftName(QString()), QString());
    EXPECT_EQ(GiftTier::of(u"leg"_s).singular, u"Легендарный"_s) << "no English entry: the source text";
}

TEST(GiftTexts, CountsDatesAndCollections) {
    // Russian picks the form by the last digit, except that 11 to 14 take the form of many. The
    // exception looks at the last two digits, so 111 and 112 follow it while 101 and 122 do not.
    const struct {
        qint64 n;
        const char *word;
    } counts[] = {{0, "подарков"},   {1, "подарок"},    {2, "подарка"},  {5, "подарков"}, {11, "подарков"},
                  {12, "подарков"},  {14, "подарков"},  {21, "подарок"}, {22, "подарка"}, {101, "подарок"},
                  {111, "подарков"}, {112, "подарков"}, {122, "подарка"}};
    for (const auto &c : counts)
        EXPECT_EQ(giftsCountLabel(c.n), QString::number(c.n) + u' ' + QString::fromUtf8(c.word)) << c.n;

    const QTimeZone zone(3 * 3600);  // a fixed offset: the device's local time in the test
    // Midnight at three hours east is still 21:00 on 31 December in UTC, so a date built without
    // the zone would show the wrong day, month and year.
    const qint64 midnight = QDateTime(QDate(2026, 1, 1), QTime(0, 0), zone).toSecsSinceEpoch();
    EXPECT_EQ(giftDate(midnight, zone), u"1 января, 00:00"_s);
    // Hours and minutes are padded to two digits, the day is not, and the year is left out.
    EXPECT_EQ(giftDate(QDateTime(QDate(2025, 3, 5), QTime(9, 7), zone).toSecsSinceEpoch(), zone), u"5 марта, 09:07"_s);

    EXPECT_EQ(collectionTagline(u"ravens"_s), u"Первая коллекция Hadrel"_s);
    // The collection id is matched with its case, so the capitalised form gets the general line,
    // as an unknown id does for the longer text below.
    EXPECT_EQ(collectionTagline(u"Ravens"_s), u"20 моделей · тираж 100"_s);
    EXPECT_TRUE(collectionAbout(u"ravens"_s).startsWith(u"20 воронов"_s));
    EXPECT_TRUE(collectionAbout(u"cigars"_s).startsWith(u"20 моделей в тираже"_s));
}

}  // namespace

}  // namespace gift_kit_test
