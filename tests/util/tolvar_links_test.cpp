#include "util/tolvar_links.h"

#include <gtest/gtest.h>

namespace tolvar_links_test {

namespace {

TEST(TolvarLinks, HostsAreListedInOrderWithoutDuplicates) {
    EXPECT_EQ(tolvarWebHosts(),
              (QStringList{"hadrel.chat", "www.hadrel.chat", "hadrel.me", "www.hadrel.me", "app.hadrelapp.com"}));
    EXPECT_EQ(tolvarLinkHost(), "hadrel.chat");
}

TEST(TolvarLinks, FindsTheSlugOfTheFirstOwnLink) {
    // A slug has at most 64 characters: with one more letter behind it, the match still succeeds
    // but stops after the 64th.
    const QString slug64(64, QLatin1Char('a'));
    // "ab" is too short, while three characters are enough. Scheme and host match in any case, but
    // the slug keeps its own. The dot in a host is literal, so "hadrelXchat" fails. Nothing is
    // required before the host, so "xhadrel.chat/abcd" still yields "abcd".
    const struct {
        QString text;
        std::optional<QString> slug;
    } cases[] = {
        {"hadrel.chat/ab", std::nullopt},
        {"see hadrel.chat/abc now", QString("abc")},
        {"https://hadrel.chat/" + slug64 + "b", slug64},
        {"HTTPS://WWW.HADREL.ME/MyChat", QString("MyChat")},
        {"http://app.hadrelapp.com/room_1", QString("room_1")},
        {"tolvar://join/abc_1", QString("abc_1")},
        {"TOLVAR://JOIN/Abc", QString("Abc")},
        {"https://hadrel.me/first/second?x=1", QString("first")},
        {"hadrelXchat/abc", std::nullopt},
        {"tolvar://user/abc", std::nullopt},
        {"xhadrel.chat/abcd", QString("abcd")},
    };
    for (const auto &c : cases) EXPECT_EQ(tolvarSlugIn(c.text), c.slug) << c.text.toStdString();
    const auto m = tolvarLinkRe().match("tolvar://join/xyz");
    // The slug of a join link sits in the second group and the first stays empty, so code that
    // reads the match must look at both.
    EXPECT_TRUE(m.captured(1).isEmpty());
    EXPECT_EQ(m.captured(2), "xyz");
}

TEST(TolvarLinks, WritesPublicLinksAndGatesTheSearch) {
    EXPECT_EQ(tolvarLink("club"), "https://hadrel.chat/club");
    EXPECT_EQ(tolvarLinkShort("club"), "hadrel.chat/club");
    // This test may say yes to text without a usable link, since it is only a gate before the
    // expression.
    EXPECT_TRUE(mightContainTolvarLink("go to hadrel.me/abc"));
    EXPECT_TRUE(mightContainTolvarLink("tolvar://join/abc"));
    EXPECT_TRUE(mightContainTolvarLink("app.hadrelapp.com/abc"));
    EXPECT_TRUE(mightContainTolvarLink("see hadrel.me"));  // no slash: found by the name
    EXPECT_FALSE(mightContainTolvarLink("plain words"));
    // A host written only in capitals passes the expression but not the quick test.
    EXPECT_FALSE(mightContainTolvarLink("HADREL.CHAT/abc"));
    EXPECT_TRUE(tolvarLinkRe().match("HADREL.CHAT/abc").hasMatch());
}

}  // namespace

}  // namespace tolvar_links_test
