// The sidebar's pure rules: what a chat row shows, what the search results list, and where a
// dropped pinned chat lands in the whole pin order.

#include "features/chat/sidebar/chat_row_face.h"
#include "features/chat/sidebar/search_results_view.h"
#include "features/chat/sidebar/sidebar_rows.h"

#include <gtest/gtest.h>

namespace sidebar_rules_test {

namespace {

// The stored line and time are fixed, so a test can tell them from the fresh line and drafts
// passed in the facts.
Chat chat(const QString &id, const QString &name) {
    Chat c;
    c.id = id;
    c.name = name;
    c.prev = "stored line";
    c.time = "09:41";
    return c;
}

TEST(ChatRowFace, PreviewPrefersTypingThenFixedThenOpenDraftThenStoredDraft) {
    const Chat c = chat("c1", "Anna");
    // Most rows fill two or more sources at once, so the result shows which one wins. Line breaks
    // are treated in two ways: the composer's "two\nlines" is joined with a space, while a preview
    // line keeps only what stands before the break. A draft of 5,000 characters comes out as 300.
    const struct {
        const char *name;
        ChatRowFacts facts;
        ChatRowFace::Preview kind;
        QString text;
    } cases[] = {
        {"typing wins",
         {.open = true, .typing = QString("Anna печатает"), .openDraft = "x"},
         ChatRowFace::Preview::typing,
         "Anna печатает"},
        {"saved chats show no typing",
         {.saved = true, .typing = QString("Me"), .previewLine = "line"},
         ChatRowFace::Preview::plain,
         "line"},
        {"a fixed state shows the stored line",
         {.fixedActive = true, .openDraft = "d", .previewLine = "fresh"},
         ChatRowFace::Preview::plain,
         "stored line"},
        {"the open chat shows its composer",
         {.open = true, .openDraft = "two\nlines", .draftPreview = "old"},
         ChatRowFace::Preview::draft,
         "two lines"},
        {"the open chat without text",
         {.open = true, .draftPreview = "old", .previewLine = "fresh"},
         ChatRowFace::Preview::plain,
         "fresh"},
        {"another chat shows its stored draft",
         {.draftPreview = "later", .previewLine = "fresh"},
         ChatRowFace::Preview::draft,
         "later"},
        {"a line of many lines shows its first", {.previewLine = "one\ntwo"}, ChatRowFace::Preview::plain, "one"},
        {"a long draft is cut before shaping",
         {.draftPreview = QString(5000, 'd')},
         ChatRowFace::Preview::draft,
         QString(300, 'd')},
    };
    for (const auto &k : cases) {
        const ChatRowFace face = chatRowFace(c, k.facts, 200);
        EXPECT_EQ(face.previewKind, k.kind) << k.name;
        EXPECT_EQ(face.preview, k.text) << k.name;
    }
}

TEST(ChatRowFace, IconsTimeAndCountersFollowTheRules) {
    // All the marks are switched on, so a mark missing from a face is missing because of the width
    // or the facts.
    Chat c = chat("c1", "Anna");
    c.pin = true;
    c.mute = true;
    c.unread = 1234;
    c.mentionCount = 1;
    // Both limits are exclusive: the pin needs more than 72, the time and the checks more than 96.
    // At 96 a message with two checks still shows none, and at 200 the count is passed on as
    // given.
    const struct {
        double width;
        int checks;
        bool pin, time;
        int shownChecks;
    } cases[] = {{72, 2, false, false, 0}, {72.5, 1, true, false, 0}, {96, 2, true, false, 0},
                 {96.5, 0, true, true, 0}, {200, 1, true, true, 1},   {200, 2, true, true, 2}};
    for (const auto &k : cases) {
        const ChatRowFace face = chatRowFace(c, {.checks = k.checks}, k.width);
        EXPECT_EQ(face.showPin, k.pin) << k.width;
        EXPECT_EQ(face.showTime, k.time) << k.width;
        EXPECT_EQ(face.checks, k.shownChecks) << k.width;
        EXPECT_EQ(face.unread, "1234") << "no cap";
        EXPECT_TRUE(face.mutedPill);
        EXPECT_TRUE(face.showMute);
        EXPECT_TRUE(face.mention);
    }
    EXPECT_EQ(chatRowFace(c, {}, 200).time, "09:41");

    // The same online chat is built twice, and only the saved one loses its dot.
    c.online = true;
    const ChatRowFace saved = chatRowFace(c, {.saved = true}, 200);
    EXPECT_EQ(saved.title, "Избранное");
    EXPECT_TRUE(saved.bookmark);
    EXPECT_FALSE(saved.onlineDot);
    EXPECT_TRUE(chatRowFace(c, {}, 200).onlineDot);
    // For a row of 332 - 16 = 316, the text gets 316 - 16 - 40 - 10 = 250.
    EXPECT_EQ(chatRowTextWidth(332 - 16), 332 - 16 - 16 - 40 - 10);
}

// Headers are written as "#" and their title, other rows as their key, so one list comparison
// checks the grouping and the order together.
QStringList keys(const SearchResultsView &view) {
    QStringList out;
    for (const SearchResultRow &row : view.rows())
        out << (row.kind == SearchResultRow::Kind::header ? "#" + row.title : row.key);
    return out;
}

QStringList labels(const SearchResultsView &view) {
    QStringList out;
    for (const SearchTab &tab : view.tabs()) out << tab.label;
    return out;
}

TEST(SearchResultsView, TabsHeadersAndFallback) {
    SearchResultsView view;
    view.setInput({.query = "an"});
    EXPECT_TRUE(view.empty());
    EXPECT_TRUE(view.rows().isEmpty());

    view.setInput({.query = "an",
                   .people = {UserResult{
                       .id = "u1", .name = "Anna", .username = "anna", .usernames = {"@Anna", "anya", "ANYA", ""}}}});
    // A tab appears only for a category that has results, next to the one for all. The tab and the
    // header of the people found have different names.
    EXPECT_EQ(labels(view), QStringList({"Все", "Люди"}));
    EXPECT_EQ(keys(view), QStringList({"#Глобальный поиск", "user:u1"}));
    // Names are compared without the "@" and without case: "@Anna" repeats the main name and
    // "ANYA" repeats "anya", so two are left.
    EXPECT_EQ(view.rows()[1].subtitle, "@anna · @anya");

    Chat news = chat("n1", "Daily");
    // This chat has no group flag, so its subtitle "Канал" below comes from the kind alone.
    news.kind = "guild_news";
    Chat group = chat("g1", "Club");
    group.group = true;
    // A message without an id still gets a row. Its key ends after the chat's part, as in
    // "msg:zz:".
    Message noId;
    noId.text = "a long text about anything";
    Message withId = noId;
    withId.id = "m7";
    // With no timestamp to format, the row shows the stored time label.
    withId.timeUnix = 0;
    withId.time = "вчера";
    // Neither "Daily" nor "Club" contains the query, and both are listed: the view shows the
    // results it is given and doesn't filter them again. Only g1 is in chatsById, which makes "zz"
    // an unknown chat.
    SearchResultsInput input{.query = " AN ",
                             .chats = {news, group},
                             .groups = {GroupResult{.id = "p1", .name = "Pub", .username = "pub", .channel = true}},
                             .messages = {{"zz", noId}, {"g1", withId}},
                             .chatsById = {{"g1", group}}};
    view.setInput(input);
    EXPECT_EQ(labels(view), QStringList({"Все", "Чаты", "Группы и каналы", "Сообщения"}));
    EXPECT_EQ(keys(view), QStringList({"#Чаты", "chat:n1", "chat:g1", "#Группы и каналы", "group:p1", "#Сообщения",
                                       "msg:zz:", "msg:g1:m7"}));
    EXPECT_EQ(view.rows()[1].subtitle, "Канал");
    EXPECT_EQ(view.rows()[2].subtitle, "Группа");
    EXPECT_EQ(view.rows()[4].subtitle, "Канал · @pub");
    const SearchResultRow &unknown = view.rows()[6];
    EXPECT_EQ(unknown.title, "zz") << "an unknown chat shows its id";
    EXPECT_TRUE(unknown.avatarUrl.isEmpty());
    EXPECT_EQ(view.rows()[7].time, "вчера");
    // Starts with a value the handler has to overwrite, so the check below can't pass unless the
    // handler ran.
    QString openedChat, openedMessage = "unset";
    view.tap(unknown, {.onMessage = [&](const QString &c, const QString &m) { openedChat = c, openedMessage = m; }});
    EXPECT_EQ(openedChat, "zz");
    EXPECT_EQ(openedMessage, "");

    view.select(SearchCat::messages);
    EXPECT_EQ(keys(view), QStringList({"msg:zz:", "msg:g1:m7"})) << "no header under one category";
    // Messages is still the selected category when its results vanish, and the new input has to
    // move the selection.
    input.messages.clear();
    view.setInput(input);
    EXPECT_EQ(view.selected(), SearchCat::all) << "the vanished category falls back to all";
    EXPECT_EQ(keys(view).first(), "#Чаты");
}

TEST(PinnedDrop, ADropAmongShownChatsMapsToTheWholePinOrder) {
    // All pinned chats a..e (the dragged one left out); a folder shows only b and d.
    const QStringList all = {"a", "b", "c", "d", "e"};
    // The drop counts places among the shown chats, the expected value places in the whole list.
    // With b and d shown, a drop at 1 lands in front of d, at index 3, and a drop at 2 right
    // behind it, at 4, in front of the hidden e. A drop of 9 is held to the list's length of 5,
    // and with nothing shown the chat also goes to the end.
    const struct {
        QStringList shown;
        qsizetype drop;
        qsizetype expected;
    } cases[] = {
        {{"b", "d"}, 0, 1},  // in front of b
        {{"b", "d"}, 1, 3},  // in front of d
        {{"b", "d"}, 2, 4},  // behind d, the last one shown
        {all, 2, 2},         // everything shown: the index itself
        {all, 9, 5},         // clamped
        {{}, 0, 5},
    };
    for (const auto &c : cases) EXPECT_EQ(mappedPinIndex(all, c.shown, c.drop), c.expected) << c.drop;
}

}  // namespace

}  // namespace sidebar_rules_test
