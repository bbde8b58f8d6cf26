/*
 * Checks that a style made from a colour alone gets size 13.5, weight 400 and no spacing or line
 * height, and that font() carries a fuller style over into a QFont.
 */
#include "util/text_style.h"

#include <gtest/gtest.h>

namespace text_style_test {

namespace {

TEST(TextStyle, DefaultsAndFont) {
    const TextStyle plain = ts(QColor(1, 2, 3));
    EXPECT_EQ(plain.color, QColor(1, 2, 3));
    EXPECT_DOUBLE_EQ(plain.size, 13.5);
    EXPECT_EQ(plain.weight, 400);
    EXPECT_FALSE(plain.letterSpacing || plain.height);

    const QFont font = ts(Qt::white, {.size = 16, .weight = 600, .letterSpacing = 0.5}).font();
    EXPECT_EQ(font.families().value(0), "Inter");
    // The order matters: Qt tries families from first to last, so fallbacks serve only glyphs that
    // Inter lacks.
    EXPECT_EQ(font.families().mid(1), kFontFallback);
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 12.0);  // 16 logical pixels at 96 per inch
    EXPECT_EQ(font.weight(), QFont::DemiBold);
    EXPECT_DOUBLE_EQ(font.letterSpacing(), 0.5);
    EXPECT_FALSE(font.underline() || font.strikeOut() || font.italic());
    EXPECT_TRUE(kFontFallback.contains(QStringLiteral("Noto Color Emoji")));
}

}  // namespace

}  // namespace text_style_test
