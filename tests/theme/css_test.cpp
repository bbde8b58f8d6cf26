/*
 * Pins down how Css::color and Css::linear read text, and how LinearGradient::toQt turns the
 * result into a Qt gradient. Two tables pair an input with the value expected, malformed input
 * included, since bad text is answered with a fallback value and not with an error. Another test
 * feeds in cut-off samples and looks only for a usable result. The last one follows a gradient
 * with unordered stops from its text to the QLinearGradient.
 */
#include "theme/css.h"

#include <QLinearGradient>
#include <QRectF>
#include <gtest/gtest.h>

namespace css_test {

namespace {

// Two fallbacks are kept apart: a bad "#" form, or an rgb/hsl text with nothing readable in it,
// gives opaque black, while text of no known form gives transparent. Colour names are not looked
// up, so "red" is transparent too.
TEST(Css, ColorGrammar) {
    struct Case {
        const char *text;
        QColor expected;
    };
    const QColor transparent(0, 0, 0, 0);
    const QColor black(0, 0, 0);
    // Colour parts keep their low 8 bits, so 300 becomes 300 - 256 = 44 and -1 becomes 255,
    // whereas alpha is limited: 0.5 gives 127.5, rounded to 128, and 7 gives 255. Hues wrap around
    // the circle (-120 is 240, blue; 480 is 120, green), and a saturation of 150% counts as 100%.
    // An unreadable hsl alpha means opaque, not 0.
    const Case cases[] = {
        // "#" forms
        {"#7C5CFF", QColor(0x7C, 0x5C, 0xFF)},
        {"#abc", QColor(0xAA, 0xBB, 0xCC)},
        {"#abcd", QColor(0xAA, 0xBB, 0xCC, 0xDD)},
        {"#7c5cff80", QColor(0x7C, 0x5C, 0xFF, 0x80)},
        {"  #fff \n", QColor(255, 255, 255)},
        {"#12345", black},
        {"#", black},
        {"#ggg", black},
        {"#-12345", black},
        // rgb / rgba: rounded, reduced to 8 bits, not clamped
        {"rgb(10,20,30)", QColor(10, 20, 30)},
        {"  rgb( 10 , 20 , 30 )  ", QColor(10, 20, 30)},
        {"rgba(10, 20, 30, 0.5)", QColor(10, 20, 30, 128)},
        {"rgb(256, 300, -1)", QColor(0, 44, 255)},
        {"rgb(10.6, 0.4, 1e2)", QColor(11, 0, 100)},
        {"rgba(1, 2, 3, 0.25, 9)", QColor(1, 2, 3, 64)},
        {"rgba(1, 2, 3, 7)", QColor(1, 2, 3, 255)},  // an alpha past 1 is opaque
        {"rgb(a, b, c)", black},                     // unreadable parts read as 0
        {"rgb(1, 2", QColor(1, 2, 0)},               // missing ")" and component
        {"rgb", black},
        {"rgb(1e999, NaN, inf)", black},
        // hsl / hsla
        {"hsl(-120deg, 100%, 50%)", QColor(0, 0, 255)},
        {"hsl(0, 150%, 50%)", QColor(255, 0, 0)},
        {"hsla(120, 100%, 25%, 0.5)", QColor(0, 128, 0, 128)},
        {"hsl(480deg, 100%, 50%)", QColor(0, 255, 0)},
        {"hsl(0, 0%, 100%)", QColor(255, 255, 255)},
        {"hsl(x, y, z)", black},
        {"hsl(120, 100%, 50%, nope)", QColor(0, 255, 0)},
        {"hsla(120, 100%, 50%, -2)", QColor(0, 255, 0, 0)},
        // anything else
        {"red", transparent},
        {"", transparent},
        {"   ", transparent},
        {"transparent", transparent},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Css::color(QString::fromUtf8(c.text)), c.expected);
    }
}

// The tolerance covers the rounding of sine and cosine and of the eight-digit constant in the
// diagonal rows. A failure is reported at these lines, so the caller's SCOPED_TRACE is what tells
// the row.
void expectPoint(const QPointF &actual, double x, double y) {
    EXPECT_NEAR(actual.x(), x, 1e-4);
    EXPECT_NEAR(actual.y(), y, 1e-4);
}

TEST(Css, LinearAnglesAndStops) {
    struct Case {
        const char *text;
        // Start and end in a box whose centre is (0, 0) and whose edges lie at -1 and 1, y growing
        // downwards: 0deg runs from (0, 1) at the bottom to (0, -1) at the top.
        double bx, by, ex, ey;
        QList<QColor> colors;
        // Without a position of its own, the first stop is at 0 and the last at 1; a lone stop is
        // at 0.
        QList<double> stops;
    };
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    const QColor blue(0, 0, 255);
    const QColor transparent(0, 0, 0, 0);
    // The sine and cosine of 45 degrees. The end point for an angle a is (sin a, -cos a) and the
    // start is its negative, so diagonals end on the unit circle and not in the corners.
    const double d = 0.70710678;
    const Case cases[] = {
        {"linear-gradient(90deg, #000, #fff)", -1, 0, 1, 0, {black, white}, {0, 1}},
        {"linear-gradient(180deg,#000,#fff)", 0, -1, 0, 1, {black, white}, {0, 1}},
        {"linear-gradient(0deg, #000, #fff)", 0, 1, 0, -1, {black, white}, {0, 1}},
        {"linear-gradient(135deg,#7C5CFF,#5B3BE8)",
         -d,
         -d,
         d,
         d,
         {QColor(0x7C, 0x5C, 0xFF), QColor(0x5B, 0x3B, 0xE8)},
         {0, 1}},
        // No angle: 135, and the middle stop keeps its position.
        {"linear-gradient(#000, #fff 30%, #00f)", -d, -d, d, d, {black, white, blue}, {0, 0.3, 1}},
        // A comma inside rgba(...) does not split the stop.
        {"linear-gradient(90deg, rgba(0, 0, 0, 0.5) 10%, #fff 90.5%)",
         -1,
         0,
         1,
         0,
         {QColor(0, 0, 0, 128), white},
         {0.1, 0.905}},
        // Given positions stay as given: no sorting, no clamping.
        {"linear-gradient(90deg, #000 80%, #fff 20%, #00f 150%)", -1, 0, 1, 0, {black, white, blue}, {0.8, 0.2, 1.5}},
        // A space before "%" makes it part of the colour, which is then a bad "#" form.
        {"linear-gradient(90deg, #fff 30 %, #fff)", -1, 0, 1, 0, {black, white}, {0, 1}},
        {"linear-gradient(90deg, #fff 30.%, #fff)", -1, 0, 1, 0, {black, white}, {0, 1}},
        {"linear-gradient(90deg, #fff30%, #fff)", -1, 0, 1, 0, {black, white}, {0, 1}},
        // An unreadable angle is 135; an angle-looking piece after the first is a colour.
        {"linear-gradient(xdeg, #000, #fff)", -d, -d, d, d, {black, white}, {0, 1}},
        {"linear-gradient(#000, 90deg)", -d, -d, d, d, {black, transparent}, {0, 1}},
        {"linear-gradient(90deg, #00f)", -1, 0, 1, 0, {blue}, {0}},
        // No colour stop: one transparent colour and no stops.
        {"linear-gradient(45deg)", -d, d, d, -d, {transparent}, {}},
        {"linear-gradient", -d, -d, d, d, {transparent}, {}},
        {"linear-gradient(90deg, #000, #fff", -1, 0, 1, 0, {black, white}, {0, 1}},
        // Not a gradient: a flat gradient of the colour with the default direction.
        {"red", -1, 0, 1, 0, {transparent, transparent}, {}},
        {" #00f ", -1, 0, 1, 0, {blue, blue}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const LinearGradient g = Css::linear(QString::fromUtf8(c.text));
        expectPoint(g.begin, c.bx, c.by);
        expectPoint(g.end, c.ex, c.ey);
        EXPECT_EQ(QList<QColor>(g.colors.begin(), g.colors.end()), c.colors);
        // The loop below indexes both lists by one count, so a mismatch must end the test here.
        // Rows without stops compare 0 with 0 and skip the loop.
        ASSERT_EQ(g.stops.size(), c.stops.size());
        for (qsizetype k = 0; k < c.stops.size(); ++k) EXPECT_NEAR(g.stops[k], c.stops[k], 1e-9);
    }
}

TEST(Css, NeverFailsOnTruncatedOrMangledText) {
    const QString samples[] = {
        QStringLiteral("linear-gradient(135deg, rgba(12, 34, 56, 0.5) 10%, hsl(240deg, 80%, 60%) 50%, #7c5cff80 100%)"),
        QStringLiteral("hsla(-400deg, 1e3%, -5%, 2)"),
        QStringLiteral("linear-gradient((((,,,))) , ) ) ( 12%"),
        QStringLiteral("rgb(((1,2,3)))"),
        QString(300, QChar(u'9')),
        QStringLiteral("rgb(") + QString(200, QChar(u'1')) + QStringLiteral(")"),
        QStringLiteral("#\u0663\u0664\u0665"),  // non-ASCII digits
        QStringLiteral("linear-gradient(90deg, #fff \u0663%)"),
        QStringLiteral("rgb(\xF0\x9F\x98\x80, 1, 2)"),
    };
    for (const QString &s : samples) {
        // Cuts at each length from nothing to the whole sample, so the 300-digit text alone gives
        // 301 inputs.
        for (qsizetype n = 0; n <= s.size(); ++n) {
            const QStringView prefix = QStringView(s).left(n);
            (void)Css::color(prefix);
            const LinearGradient g = Css::linear(prefix);
            // Holds for the empty prefix too: text that is no gradient still yields colours,
            // though its stop list may be empty.
            EXPECT_FALSE(g.colors.isEmpty());
            (void)g.toQt(QRectF(0, 0, 100, 40));
        }
    }
}

TEST(Css, ToQtMapsAlignmentsOntoTheBoxAndKeepsStopsInOrder) {
    const LinearGradient g = Css::linear(u"linear-gradient(90deg, #000 80%, #fff 20%, #00f 150%)");
    // -1..1 is mapped onto the box: x runs from 10 to 10 + 200 = 210, and y = 0 is the middle, 20
    // + 100 / 2 = 70.
    const QLinearGradient q = g.toQt(QRectF(10, 20, 200, 100));
    EXPECT_EQ(q.start(), QPointF(10, 70));
    EXPECT_EQ(q.finalStop(), QPointF(210, 70));
    const QGradientStops stops = q.stops();
    ASSERT_EQ(stops.size(), 3);
    // Qt takes positions in 0..1, and a second colour set at the same position replaces the first.
    // So 0.2, coming after 0.8, is raised to just above 0.8, and 1.5 is lowered to 1.
    EXPECT_DOUBLE_EQ(stops[0].first, 0.8);
    EXPECT_GT(stops[1].first, 0.8);  // a hard edge, not a replaced stop
    EXPECT_NEAR(stops[1].first, 0.8, 1e-5);
    EXPECT_DOUBLE_EQ(stops[2].first, 1.0);
}

}  // namespace

}  // namespace css_test
