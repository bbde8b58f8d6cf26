// The phone home's pure rules: the quick filters a folder offers and what each keeps, the list's
// items, the chat row's lines and marks in both themes, and the bottom padding.

#include "features/chat/sidebar/row_text_cache.h"
#include "features/mobile/mobile_chat_row.h"
#include "features/mobile/mobile_home.h"
#include "features/mobile/mobile_home_metrics.h"
#include "features/mobile/mobile_home_rules.h"
#include "theme/theme_tokens.h"

#include <gtest/gtest.h>

namespace mobile_home_rules_test {

using home_rules::HomeItem;

// Builds a plain chat for the tables below. The name repeats the id, so a case can tell a name the
// code replaces from one it leaves alone; the defaults give a direct, read, unpinned chat.
Chat chat(const char *id, bool group = false, const char *kind = "", qint64 unread = 0, bool pin = false) {
    Chat c;
    c.id = QString::fromLatin1(id);
    c.name = c.id;
    c.group = group;
    c.kind = QString::fromLatin1(kind);
    c.unread = unread;
    c.pin = pin;
    return c;
}

// Builds a folder from its id and types alone. The list is taken by value and moved in, so the
// cases can pass brace lists straight from the table.
Folder folder(const char *id, QStringList types) {
    Folder f;
    f.id = QString::fromLatin1(id);
    f.types = std::move(types);
    return f;
}

// Reduces chats to their ids in list order, so that one comparison checks both which chats were
// kept and how they are ordered.
QStringList ids(const QList<Chat> &chats) {
    QStringList out;
    for (const Chat &c : chats) out << c.id;
    return out;
}

// Does for the home's items what ids() does for chats: a missing, extra or misplaced item shows up
// in a single comparison of keys.
QStringList keys(const QList<HomeItem> &items) {
    QStringList out;
    for (const HomeItem &i : items) out << i.key;
    return out;
}

// Runs each row's folders through quickCoverOf() and passes the result to quickChips() with the
// unread flag and the selected key. A custom folder that covers a chat type makes the quick chip
// of that type redundant, so the chip goes.
TEST(HomeRules, ChipsFollowTheCustomFoldersAndTheUnread) {
    struct Row {
        const char *name;
        QList<Folder> folders;
        bool unread;
        const char *selected;
        QStringList chips;
    };
    // The full set in its display order, shared by the rows in which no chip is hidden.
    const QStringList all{"all", "unread", "dm", "groups", "channels"};
    // The folder with id "all" hides nothing although it lists groups and channels, while "f1"
    // with groups drops that chip. "nonContacts" alone is enough to drop "dm"; with channels
    // covered too and nothing unread, "all" and "groups" are left. Adding "unreadOnly" to a folder
    // cancels its cover, since such a folder does not show every chat of its types.
    const Row rows[] = {
        {"built-in only, unread", {folder("all", {"groups", "channels"})}, true, "all", all},
        {"nothing unread hides the chip", {}, false, "all", {"all", "dm", "groups", "channels"}},
        {"selected keeps it", {}, false, "unread", all},
        {"groups folder", {folder("f1", {"groups"})}, true, "all", {"all", "unread", "dm", "channels"}},
        {"contacts and channels",
         {folder("f1", {"nonContacts"}), folder("f2", {"channels"})},
         false,
         "all",
         {"all", "groups"}},
        {"unreadOnly folders hide none",
         {folder("f1", {"groups", "contacts", "channels", "unreadOnly"})},
         true,
         "all",
         all},
    };
    for (const Row &row : rows)
        EXPECT_EQ(home_rules::quickChips(home_rules::quickCoverOf(row.folders), row.unread,
                                         QString::fromLatin1(row.selected)),
                  row.chips)
            << row.name;
}

// Feeds one mixed list through applyQuick() with each key and compares ids, so a filter that
// reorders the chats fails as surely as one that keeps the wrong ones.
TEST(HomeRules, EachFilterKeepsItsChatsInOrder) {
    // The odd ones matter most: "fc" has both the group flag and the channel kind, and "g2" has
    // the group flag with no kind. Unread counts sit on a direct chat, a channel and a group, so
    // the unread filter has to cut across the types.
    const QList<Chat> chats = {chat("d1", false, "", 2),
                               chat("g1", true, "group"),
                               chat("c1", false, "channel", 1),
                               chat("fc", true, "channel"),
                               chat("d2"),
                               chat("g2", true, "", 4)};
    struct Row {
        const char *key;
        QStringList ids;
    };
    // A key that is no quick filter, such as "folder-x", passes the whole list through unchanged.
    const Row rows[] = {
        {"all", {"d1", "g1", "c1", "fc", "d2", "g2"}},
        {"unread", {"d1", "c1", "g2"}},
        {"dm", {"d1", "d2"}},
        // A channel with the group flag is a channel, and nothing else but "all".
        {"groups", {"g1", "g2"}},
        {"channels", {"c1", "fc"}},
        {"folder-x", {"d1", "g1", "c1", "fc", "d2", "g2"}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(ids(home_rules::applyQuick(chats, QString::fromLatin1(row.key))), row.ids) << row.key;
}

// Checks homeItems() in two passes: a table that compares the order of keys for each state of the
// list, then single items for the fields that keys do not show, such as corners, counts and texts.
TEST(HomeRules, ItemsOfTheList) {
    using K = HomeItem::Kind;
    Guild g;
    g.id = QStringLiteral("s1");
    g.name = QStringLiteral("Сервер");
    struct Row {
        const char *name;
        home_rules::HomeInput in;
        QStringList keys;
    };
    // Pinned and unpinned chats alternate here, so the expected order p1, p2, a, b shows that
    // pinned ones move ahead while each group keeps its own order.
    const QList<Chat> mixed = {chat("p1", false, "", 0, true), chat("a"), chat("p2", true, "", 0, true), chat("b")};
    // The skeleton stands in only when nothing is loaded and there are no rows; rows already at
    // hand win over it. An empty main list shows its text without an archive entry even when
    // archived chats exist. The archive view drops the folders and stories items, and one archived
    // server is enough to keep its empty text away. A folded archive changes the entry's key, not
    // its place.
    const Row rows[] = {
        {"not loaded, empty: the placeholder",
         {.chatsLoaded = false, .archivedChats = 3},
         {"folders", "stories", "skeleton"}},
        {"not loaded with rows: the rows",
         {.chatsLoaded = false, .chats = {chat("a")}},
         {"folders", "stories", "sw_a"}},
        {"empty filtered list: the text and no archive entry",
         {.chatsLoaded = true, .archivedChats = 2, .archivedServers = {g}},
         {"folders", "stories", "empty"}},
        {"empty archive", {.archivedView = true, .chatsLoaded = true}, {"empty"}},
        {"archive with a server only", {.archivedView = true, .chatsLoaded = true, .archivedServers = {g}}, {"srv_s1"}},
        {"pinned card first, then the chat card",
         {.chatsLoaded = true, .archiveCollapsed = true, .chats = mixed, .archivedChats = 1, .archivedServers = {g}},
         {"folders", "stories", "archive-folded", "sw_p1", "sw_p2", "sw_a", "sw_b"}},
        {"loading more: the spinner",
         {.chatsLoaded = true, .loadingMore = true, .chats = {chat("a")}},
         {"folders", "stories", "sw_a", "spinner"}},
    };
    for (const Row &row : rows) EXPECT_EQ(keys(home_rules::homeItems(row.in)), row.keys) << row.name;

    // The cards' corners: the pinned card's first and last, the chat card's last only while
    // nothing more loads; the archive entry counts chats and servers.
    const QList<HomeItem> items =
        home_rules::homeItems({.chatsLoaded = true, .chats = mixed, .archivedChats = 1, .archivedServers = {g}});
    // Stops the test before the indexing below could run past a shorter list. The seven are
    // folders, stories, the archive entry and four chats.
    ASSERT_EQ(items.size(), 7);
    EXPECT_EQ(items[2].kind, K::archiveEntry);
    EXPECT_EQ(items[2].key, QStringLiteral("archive-row"));
    // One archived chat plus one archived server.
    EXPECT_EQ(items[2].count, 2);
    // Items 3 and 4 are p1 and p2, the pinned card; 5 and 6 are a and b, the chat card. Each card
    // rounds its own ends, so "first" is set again at item 5.
    EXPECT_TRUE(items[3].first && !items[3].last && items[3].pinned);
    EXPECT_TRUE(!items[4].first && items[4].last && items[4].pinned);
    EXPECT_TRUE(items[5].first && !items[5].last && !items[5].pinned);
    EXPECT_TRUE(items[6].last);
    const QList<HomeItem> loading = home_rules::homeItems({.chatsLoaded = true, .loadingMore = true, .chats = mixed});
    // The spinner is the last item, so size - 2 is chat "b". It is not marked last because the
    // card goes on below it.
    EXPECT_FALSE(loading[loading.size() - 2].last);
    EXPECT_EQ(home_rules::homeItems({.archivedView = false, .chatsLoaded = true}).last().text,
              QStringLiteral("Нет чатов в этой папке"));
    EXPECT_EQ(home_rules::homeItems({.archivedView = true, .chatsLoaded = true}).last().text,
              QStringLiteral("Нет архивных чатов"));
}

// The third argument adds room for the voice plate: 170 grows by 68 to 238. With the second one
// set the result is 114 whether or not the plate is there.
TEST(HomeRules, BottomPadKeepsTheVoicePlateClear) {
    EXPECT_EQ(homeBottomPad(20, false, false), 170);
    EXPECT_EQ(homeBottomPad(20, true, false), 114);
    EXPECT_EQ(homeBottomPad(20, false, true), 238);
    EXPECT_EQ(homeBottomPad(20, true, true), 114);  // the search keeps its own
}

// Each case changes one fresh input and inspects the layout made from it, without painting. The
// colour rules are checked apart at the end, as they depend on the theme and not on the chat.
TEST(MobileChatRowRules, LinesAndMarksInBothThemes) {
    struct Row {
        const char *name;
        std::function<void(MobileChatRow::Input &)> arrange;
        std::function<void(const MobileChatRow::Layout &)> check;
    };
    const Row rows[] = {
        {"draft line", [](MobileChatRow::Input &in) { in.facts.draftPreview = QStringLiteral("до\nвстречи"); },
         [](const MobileChatRow::Layout &d) {
             // The draft's line break becomes a space, because the preview is a single line.
             EXPECT_EQ(d.face.previewKind, ChatRowFace::Preview::draft);
             EXPECT_EQ(d.preview, QStringLiteral("до встречи"));
         }},
        {"typing over the draft",
         [](MobileChatRow::Input &in) {
             in.facts.draftPreview = QStringLiteral("черновик");
             in.facts.typing = QStringLiteral("Мира печатает...");
         },
         [](const MobileChatRow::Layout &d) {
             // Both facts are set at once, so this checks the order of precedence and not just
             // that typing is shown.
             EXPECT_EQ(d.face.previewKind, ChatRowFace::Preview::typing);
             EXPECT_EQ(d.preview, QStringLiteral("Мира печатает..."));
         }},
        {"no typing line in saved messages",
         [](MobileChatRow::Input &in) {
             in.facts.saved = true;
             in.facts.typing = QStringLiteral("печатает...");
         },
         [](const MobileChatRow::Layout &d) {
             // The typing text is ignored here, and the preview falls back to the chat's last
             // message. The title is replaced as well: the chat's own name is "c1".
             EXPECT_EQ(d.face.previewKind, ChatRowFace::Preview::plain);
             EXPECT_TRUE(d.face.bookmark);
             EXPECT_EQ(d.name, QStringLiteral("Избранное"));
         }},
        {"pin mark outside the pinned card", [](MobileChatRow::Input &in) { in.chat.pin = true; },
         [](const MobileChatRow::Layout &d) { EXPECT_FALSE(d.pinRect.isEmpty()); }},
        {"no pin mark inside it",
         [](MobileChatRow::Input &in) {
             in.chat.pin = true;
             in.showPin = false;
         },
         [](const MobileChatRow::Layout &d) { EXPECT_TRUE(d.pinRect.isEmpty()); }},
        {"the badge over the pin mark",
         [](MobileChatRow::Input &in) {
             in.chat.pin = true;
             in.chat.unread = 4;
         },
         [](const MobileChatRow::Layout &d) {
             // The unread badge and the pin mark do not show together; with 4 unread messages the
             // badge wins, though showPin is left as it was.
             EXPECT_TRUE(d.pinRect.isEmpty());
             EXPECT_FALSE(d.badgeRect.isEmpty());
             EXPECT_EQ(d.face.unread, QStringLiteral("4"));
         }},
        {"one check", [](MobileChatRow::Input &in) { in.facts.checks = 1; },
         [](const MobileChatRow::Layout &d) {
             EXPECT_EQ(d.face.checks, 1);
             EXPECT_FALSE(d.checkRect.isEmpty());
         }},
        {"two checks", [](MobileChatRow::Input &in) { in.facts.checks = 2; },
         [](const MobileChatRow::Layout &d) { EXPECT_EQ(d.face.checks, 2); }},
        {"online dot", [](MobileChatRow::Input &in) { in.chat.online = true; },
         [](const MobileChatRow::Layout &d) {
             // The dot's corner meets the corner of the avatar's bounding square, so it has to
             // move with the avatar if that changes size.
             EXPECT_EQ(d.dot.size(), QSizeF(12, 12));
             EXPECT_EQ(d.dot.bottomRight(), d.avatar.bottomRight());
         }},
        {"muted bell", [](MobileChatRow::Input &in) { in.chat.mute = true; },
         [](const MobileChatRow::Layout &d) { EXPECT_FALSE(d.bellRect.isEmpty()); }},
        {"variant 2", [](MobileChatRow::Input &in) { in.variant = 2; },
         [](const MobileChatRow::Layout &d) {
             EXPECT_EQ(d.avatar.width(), 58);
             EXPECT_EQ(d.variant.initials, 20);
             EXPECT_EQ(d.avatar.top(), 12);
         }},
        {"any other variant counts as 1", [](MobileChatRow::Input &in) { in.variant = 7; },
         [](const MobileChatRow::Layout &d) { EXPECT_EQ(d.avatar.width(), 50); }},
    };
    // One cache serves all the cases although each uses the id "c1", so a text cached for one case
    // must not turn up in the next.
    RowTextCache texts;
    for (const Row &row : rows) {
        MobileChatRow::Input in;
        in.chat = chat("c1");
        in.chat.prev = QStringLiteral("привет");
        // Runs after the defaults above, so a case can override the id, the last message or any
        // other field.
        row.arrange(in);
        // The check lambdas know nothing of the case's name; the trace adds it to whatever fails
        // inside them.
        SCOPED_TRACE(row.name);
        row.check(*MobileChatRow::layout(in, 396, texts));
    }

    // Colours: fixed white alphas in the dark theme, the theme's own in the light one; the muted
    // badge's colours per theme.
    const QColor accent(0x7C, 0x5C, 0xFF);
    // Both themes share one accent, so a difference between the colours below comes from the theme
    // alone.
    const ThemeTokens dark(accent, AppTheme::dark, 1, QString(), 1.0),
        light(accent, AppTheme::light, 1, QString(), 1.0);
    EXPECT_EQ(MobileChatRow::dim(dark), mobile_home::kDimDark);
    EXPECT_EQ(MobileChatRow::faint(dark), mobile_home::kFaintDark);
    EXPECT_EQ(MobileChatRow::line(dark), mobile_home::kLineDark);
    EXPECT_EQ(MobileChatRow::dim(light), light.dim);
    EXPECT_EQ(MobileChatRow::line(light), light.border);
    // An unmuted badge is white on the accent. A muted one takes fixed colours in the dark theme
    // but the theme's own hover and dim in the light one.
    EXPECT_EQ(MobileChatRow::badgeColors(dark, false), std::make_pair(dark.accent, mobile_home::kWhite));
    EXPECT_EQ(MobileChatRow::badgeColors(dark, true),
              std::make_pair(mobile_home::kMutedBadgeDark, mobile_home::kMutedBadgeTextDark));
    EXPECT_EQ(MobileChatRow::badgeColors(light, true), std::make_pair(light.hover, light.dim));
}

}  // namespace mobile_home_rules_test
