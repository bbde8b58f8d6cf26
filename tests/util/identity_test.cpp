/*
 * Pins what a user's name and handle turn into for display. The displayFor tests cover the palette
 * entry and the initials, which are derived from the same name in different ways: the palette
 * depends on its exact bytes, the initials on its words. The handle tests cover the bare and "@"
 * forms, and the comparisons and lists that treat different spellings as one handle.
 */
#include "util/identity.h"

#include "theme/css.h"

#include <gtest/gtest.h>

namespace identity_test {

namespace {

TEST(Identity, EmptyNameUsesTheFirstPaletteEntry) {
    const Identity id = displayFor(QString());
    EXPECT_EQ(id.gradient, "linear-gradient(135deg,#7C5CFF,#5B3BE8)");
    EXPECT_EQ(id.initials, "?");
    EXPECT_EQ(id.nameColor, "#b7a5ff");
    // The gradient text is one Css reads.
    const LinearGradient g = Css::linear(id.gradient);
    // Stops here on a wrong count, as colors[1] below needs two entries.
    ASSERT_EQ(g.colors.size(), 2);
    EXPECT_EQ(g.colors[1], QColor(0x5B, 0x3B, 0xE8));
}

// The three sums fit a remainder by 7: 97 = 13 * 7 + 6, 129 = 18 * 7 + 3 and 352 = 50 * 7 + 2.
TEST(Identity, PaletteFollowsTheUtf8ByteSumOfTheNameAsGiven) {
    // "a" sums to 97 (entry 6); " a" to 129 (entry 3); "я" is D1 8F, 352 (entry 2).
    EXPECT_EQ(displayFor(QStringLiteral("a")).gradient, "linear-gradient(135deg,#34D399,#0EA5A0)");
    EXPECT_EQ(displayFor(QStringLiteral(" a")).gradient, "linear-gradient(135deg,#FF8A5C,#FF5C7A)");
    EXPECT_EQ(displayFor(QStringLiteral("я")).gradient, "linear-gradient(135deg,#5C8CFF,#7C5CFF)");
    EXPECT_EQ(displayFor(QStringLiteral("a")).nameColor, "#8fe7c7");
    // The leading space moves the name to another palette entry but leaves the initials alone.
    EXPECT_EQ(displayFor(QStringLiteral("a")).initials, displayFor(QStringLiteral(" a")).initials);
}

TEST(Identity, Initials) {
    struct Case {
        const char *name;
        const char *initials;
    };
    // A single word gives its first two code points, several words the first of the first and last
    // word, so "мария" adds nothing. A hyphen doesn't split a word.
    const Case cases[] = {
        {"a", "A"},
        {"anna", "AN"},
        {"  анна   мария\tпетрова ", "АП"},
        {"Jean-Luc Picard", "JP"},
        {"   ", "?"},
        {"😀", "😀"},
        {"😀😃x", "😀😃"},          // two code points, each a surrogate pair
        {"👍🏽 ok", "👍O"},  // skin-tone modifier is its own code point
        {"🇷🇺 Россия", "🇷Р"},    // first code point of a flag
        {"𝒜bc", "𝒜B"},
        {"x😀", "X😀"},
        {"ßig", "SSI"},  // upper-casing may lengthen a letter
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(displayFor(QString::fromUtf8(c.name)).initials, QString::fromUtf8(c.initials));
    }
}

TEST(Identity, HandleNormalisation) {
    struct Case {
        const char *handle;
        const char *bare;
        const char *at;
    };
    // Spaces and at signs, also the full-width one, are stripped from the front in any mix. An at
    // sign further in stays, and when nothing is left the "@" form is empty too, not a lone "@".
    const Case cases[] = {
        {"alice", "alice", "@alice"},
        {"@Alice", "Alice", "@Alice"},
        {"＠ @@bob ", "bob", "@bob"},
        {" @ @ ", "", ""},
        {"", "", ""},
        {"carol@home", "carol@home", "@carol@home"},
        {"＠＠dave", "dave", "@dave"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.handle);
        EXPECT_EQ(bareHandle(QString::fromUtf8(c.handle)), QString::fromUtf8(c.bare));
        EXPECT_EQ(atHandle(QString::fromUtf8(c.handle)), QString::fromUtf8(c.at));
    }

    // The first spelling of each handle wins and the order is kept: "@alice" and "ALICE" fall to
    // "Alice", "bob" to "Bob", and the two entries with no name are dropped.
    const QStringList handles{"Alice", "@alice", "", "@", "＠Bob", "ALICE", "bob", "Carol"};
    EXPECT_EQ(uniqueHandles(handles), (QStringList{"Alice", "Bob", "Carol"}));
    EXPECT_EQ(extraHandlesCaption(handles), "@Alice, @Bob, @Carol");
    EXPECT_EQ(extraHandlesCaption({"", " @ "}), "");

    EXPECT_TRUE(sameHandle(QStringLiteral("@Alice"), QStringLiteral("＠alice ")));
    EXPECT_TRUE(sameHandle(QStringLiteral("ÄRGER"), QStringLiteral("@ärger")));
    EXPECT_FALSE(sameHandle(QStringLiteral("alice"), QStringLiteral("alice2")));
}

}  // namespace

}  // namespace identity_test
