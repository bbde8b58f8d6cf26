/*
 * Checks the scanner that finds link items in plain text and the rule that trims the end of an
 * address. findLinkItems yields a kind, a range and a value for each item; the table test turns
 * both the result and the expectation into one string, so a single comparison covers order, kind,
 * range and value. trimUrl is tested by itself and returns how many characters of a match to keep.
 */
#include "features/chat/richtext/link_items.h"

#include <gtest/gtest.h>

namespace link_items_test {

namespace {

using K = LinkItemKind;

// The enum's number indexes the array, so the labels must follow the order of LinkItemKind, and a
// value above 3 would read past the end.
std::string describe(const QList<LinkItem> &items) {
    static const char *kinds[] = {"own", "web", "mention", "tag"};
    std::string out;
    for (const LinkItem &i : items) {
        out += std::string("[") + kinds[int(i.kind)] + " " + std::to_string(i.start) + "-" + std::to_string(i.end) +
               " " + i.value.toStdString() + "]";
    }
    return out;
}

LinkItem item(K kind, int start, int end, const QString &value) { return {start, end, kind, value}; }

TEST(LinkItems, FindsItemsByTheTable) {
    const struct {
        const char *name;
        QString text;
        bool hashtags;
        QList<LinkItem> expected;
    } cases[] = {
        {"no trigger", "just words\\ here", true, {}},
        {"full stop and quote dropped",
         "see example.com. \"https://x.ru/a\"",
         false,
         {item(K::webAddress, 4, 15, "example.com"), item(K::webAddress, 18, 32, "https://x.ru/a")}},
        {"parenthesis of the address kept",
         "(https://w.org/Foo_(bar))",
         false,
         {item(K::webAddress, 1, 24, "https://w.org/Foo_(bar)")}},
        {"e-mail is neither mention nor address", "ivan@mail.ru", false, {}},
        {"mention inside an address",
         "https://x.com/@user",
         false,
         {item(K::webAddress, 0, 19, "https://x.com/@user")}},
        {"own link before address", "https://hadrel.chat/mychat", false, {item(K::ownLink, 0, 26, "mychat")}},
        {"own link in capitals is not searched", "HADREL.CHAT/abc", false, {}},
        {"everyone is a mention item", "@everyone", false, {item(K::mention, 0, 9, "everyone")}},
        {"hashtag after a word character", "a#tag #ok", true, {item(K::hashtag, 6, 9, "#ok")}},
        {"hashtags off", "#tag", false, {}},
        {"cyrillic mention",
         QString::fromUtf8("привет @Иван!"),
         false,
         {item(K::mention, 7, 12, QString::fromUtf8("Иван"))}},
        {"mention capped at 32",
         "@" + QString(40, QLatin1Char('a')),
         false,
         {item(K::mention, 0, 33, QString(32, QLatin1Char('a')))}},
        {"known top-level names only",
         QString::fromUtf8("www.example a.b.c site.рф x.comx y.com-z"),
         false,
         {item(K::webAddress, 0, 11, "www.example"), item(K::webAddress, 18, 25, QString::fromUtf8("site.рф"))}},
        {"path after a bare domain", "go.dev/doc?x=1#y, ok", false, {item(K::webAddress, 0, 16, "go.dev/doc?x=1#y")}},
        {"not after a slash or dot", "/a.com .b.com", false, {}},
    };
    // Ranges count QString positions with the end excluded: in "see example.com." the address is 4
    // to 15, leaving out the full stop at 15. A mention's value drops the @, so the cap of 32
    // gives a range ending at 33.
    for (const auto &c : cases) {
        EXPECT_EQ(describe(findLinkItems(c.text, c.hashtags)), describe(c.expected)) << c.name;
    }
}

TEST(LinkItems, TrimsTrailingPunctuationAndUnmatchedParentheses) {
    const struct {
        const char *match;
        int kept;
    } cases[] = {
        {"a.com/x).", 7}, {"a.com/(x))", 9},      {"a.com/x\xC2\xBB", 7},
        {"a.com/(x)", 9}, {"a.com/x,;:!?'\"", 7}, {"...", 0},
    };
    // In "a.com/x)." the full stop goes first and then the unmatched parenthesis, which leaves 7.
    // A match made only of punctuation keeps 0.
    for (const auto &c : cases) EXPECT_EQ(trimUrl(QString::fromUtf8(c.match)), c.kept) << c.match;
}

}  // namespace

}  // namespace link_items_test
