// What the signed-in user (u1) may do in a chat, as one table over the kind of chat, its
// administration state, the bits, a restriction before and after its time, the main window or a
// sub-window and a role being fetched; then the ways a file counts as a GIF.

#include "open_chat_fixture.h"

#include "state/topics_state.h"

namespace permissions_test {

using namespace open_chat_testing;

namespace {

// Adds nothing to the fixture. It gives this suite its own name, while `state`, `row`, `incoming`
// and the other helpers come from the headers and the namespace above.
class PermissionsTest : public OpenChatTest {};

// The two trailing defaults mean "no restriction" (0) and "no override" (nullopt). An absent
// override differs from an override of 0, which is why `effective` is optional. The restriction
// time is in milliseconds, like the times the table passes.
ChatAdminState adminState(const QString &role, qint64 rights, qint64 defaults, qint64 restrictedUntil = 0,
                          std::optional<qint64> effective = std::nullopt) {
    ChatAdminState s;
    s.myRole = role;
    s.myRights = rights;
    s.defaultPerms = defaults;
    s.myRestrictedUntil = restrictedUntil;
    s.myEffectivePerms = effective;
    return s;
}

// Takes the chat by value, so the shared `group` and `channel` rows of the table stay without an
// owner.
Chat owned(Chat chat) {
    chat.ownerId = QStringLiteral("u1");
    return chat;
}

// A guild channel carries its bits in the chat row itself, so its table rows pass no admin state.
// The id is built from the kind, which keeps the news and text channels under separate keys.
Chat guildChannel(const QString &kind, qint64 perms) {
    Chat chat = row("gch_" + kind, "channel", false, kind);
    chat.guildId = QStringLiteral("g1");
    chat.myPerms = perms;
    return chat;
}

// Leaving out `mime` keeps the field unset, so a check on such a file has just the name to go by.
MediaFile named(const QString &name, std::optional<QString> mime = std::nullopt) {
    MediaFile f;
    f.name = name;
    f.mime = std::move(mime);
    return f;
}

// Each table row sets up one situation, asks eleven questions in a fixed order and compares the
// answers as a string of ones and zeros. A failure then shows the whole row at once, and the
// position of the differing digit names the question.
TEST_F(PermissionsTest, WhatTheUserMayDoFollowsKindStateBitsAndWindow) {
    // Seconds become milliseconds here, so 3'600'000 is one hour either side of the moment the
    // restriction is compared with.
    const qint64 now = nowSecs * 1000;
    const qint64 later = now + 3'600'000;
    const qint64 earlier = now - 3'600'000;
    const Chat group = row("g", "Group", true);
    const Chat channel = row("ch", "Channel", false, "channel");
    struct Case {
        const char *label;
        Chat chat;
        // No value means that nothing is stored for the chat. That is a different case from a
        // stored state whose bits are 0.
        std::optional<ChatAdminState> state;
        bool subWindow = false;
        bool roleFetching = false;
        // post, post with the channel role required, media, stickers, GIF, attachments with a
        // GIF, pin, delete others' messages, manage, invite links, add members
        const char *expect = "";
    };
    // Read the digits by position. "11100000000" for bits 1 | 2 allows both post questions and
    // media, but refuses stickers, GIFs and the list with a GIF. In the row with override bits,
    // defaults of 0 and a running restriction would both refuse, yet the override 1 | 2 | 4 still
    // yields "11111100000".
    const Case cases[] = {
        {"direct chat", row("dm_u1_u2", "Bob"), {}, false, false, "11111110000"},
        {"kind group without the flag counts as direct",
         row("kg", "K", false, "group"),
         {},
         false,
         false,
         "11111110000"},
        {"group, no state", group, {}, false, false, "11111100000"},
        {"group, no state, owner by record", owned(group), {}, false, false, "11111111110"},
        {"channel, no state, main window", channel, {}, false, false, "10000000000"},
        {"channel, no state, sub-window", channel, {}, true, false, "00000000000"},
        {"channel, no state, owner by record", owned(channel), {}, false, false, "10111111110"},
        {"channel owner, role still fetched in a sub-window", channel, adminState("owner", 0, 0), true, true,
         "00000011110"},
        {"group member restricted until later", group, adminState("member", 0, 1 | 2 | 4 | 32, later), false, false,
         "00000000000"},
        {"group member after the restriction", group, adminState("member", 0, 1 | 2 | 4 | 32, earlier), false, false,
         "11111100000"},
        {"group member, send, add and pin only", group, adminState("member", 0, 1 | 32 | 64), false, false,
         "11000010001"},
        {"group member with media but no stickers", group, adminState("member", 0, 1 | 2), false, false, "11100000000"},
        {"group member restricted with override bits", group, adminState("member", 0, 0, later, 1 | 2 | 4), false,
         false, "11111100000"},
        {"group admin without the invite right", group, adminState("admin", 0, 1 | 32), false, false, "11111100100"},
        {"group admin with pin, delete and invite", group, adminState("admin", 8 | 2 | 16, 0), false, false,
         "11111111111"},
        {"channel admin without the post right", channel, adminState("admin", 16, 0), false, false, "00000000110"},
        {"channel admin with post and delete", channel, adminState("admin", 64 | 2, 0), false, false, "11111101100"},
        {"channel subscriber with override bits", channel, adminState("member", 0, 0, 0, 1 | 4), false, false,
         "11011000000"},
        {"news channel, send only", guildChannel("guild_news", 256), {}, false, false, "00000000000"},
        {"news channel, manage messages", guildChannel("guild_news", 8192), {}, false, false, "11010010000"},
        {"text channel, send and attach", guildChannel("guild_text", 256 | 1024), {}, false, false, "11111100000"},
        {"guild administrator", guildChannel("guild_text", 8388608), {}, false, false, "11111110000"},
    };
    // One plain picture and one GIF, so the sixth digit needs media and GIFs together. The
    // subscriber with 1 | 4 may send a GIF but no media and gets 0 there, and so does the member
    // with 1 | 2, who has media but no GIFs.
    const QList<MediaFile> withGif{named("photo.jpg"), named("funny.gif")};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Rows reuse the ids "g" and "ch", so a state or a pending fetch left by the previous row
        // would answer for the next one.
        state->admin.adminStates.clear();
        state->admin.roleFetching.clear();
        // Inserted just when the row has a state, because a default-made entry would turn "no
        // state" into a stored role with no bits.
        if (c.state) state->admin.adminStates.insert(c.chat.id, *c.state);
        if (c.roleFetching) state->admin.roleFetching.insert(c.chat.id);
        state->subWindow = c.subWindow;
        // A message from somebody else, so the eighth digit tests the right over other people's
        // messages and not the permission for one's own.
        Message theirs = incoming("x", 1, "theirs");
        // A braced list is evaluated from left to right, so the digits are appended in the order
        // named at `expect`. A new question has to take the same place in both, and in each
        // expected string.
        QString got;
        for (const bool answer :
             {state->canIPost(c.chat), state->canIPost(c.chat, true), state->canISendMedia(c.chat),
              state->canISendStickers(c.chat), state->canISendGif(c.chat), state->canISendAttachments(c.chat, withGif),
              state->canIPin(c.chat), state->canIDelete(theirs, c.chat), state->canIManage(c.chat),
              state->canIManageInviteLinks(c.chat), state->canIInvite(c.chat)})
            got += answer ? QLatin1Char('1') : QLatin1Char('0');
        EXPECT_EQ(got, QString::fromLatin1(c.expect));
    }
    // The flag changes answers: a channel without state can be posted to from the main window but
    // not from a sub-window. It goes back to its main-window value so that the checks below do not
    // depend on the last row.
    state->subWindow = false;

    // Own messages may always be deleted; a chat never fetched has no role.
    Message mine = flow_testing::localSend("k", "mine");
    // The stateless channel refuses to delete `theirs` in the table, so the yes here comes from
    // the message being the user's own.
    EXPECT_TRUE(state->canIDelete(mine, channel));
    // The missing role is the word "none", not an empty string, so callers can compare it like the
    // other role names.
    EXPECT_EQ(state->myRole(row("never", "Never", true)), "none");

    // A closed topic of the open chat takes no messages.
    state->chats = {group};
    openQuietly("g");
    state->topics().activeTopic = TopicInfo{.id = QStringLiteral("t1"), .closed = true};
    // The topic is tied to the open chat by this id. In the table a group without admin state
    // accepts posts, so the refusal below comes from the closed topic.
    state->topics().activeTopicChatId = state->active();
    EXPECT_FALSE(state->canIPost(group));
}

// Each of the first four cases gives one sign of a GIF and leaves the others absent or
// contradicting, so one sign is enough.
TEST_F(PermissionsTest, AFileIsAGifByExtensionTypeAddressOrContent) {
    MediaFile byUrl;
    // The upper-case extension and the query after it check that case does not matter and that
    // "?v=2" is not taken as part of the ending.
    byUrl.url = QStringLiteral("https://hadrel.chat/media/clip.GIF?v=2");
    MediaFile byBytes;
    // The length is given because the data holds zero bytes. Built from the literal alone, the
    // array would stop at the first of them, after 7 bytes instead of 10.
    byBytes.bytes = QByteArray("GIF89a\x01\x00\x01\x00", 10);
    MediaFile tooShort;
    // The signature by itself is 6 bytes, so a match on the opening letters is not enough without
    // the rest of the header.
    tooShort.bytes = QByteArray("GIF89a");
    struct Case {
        const char *label;
        MediaFile file;
        bool gif;
    };
    // The second type has a leading space, mixed case and a parameter, so it matches only after
    // trimming, lowering the case and cutting at the semicolon. Its name ends in .bin to keep the
    // extension out of the result.
    const Case cases[] = {
        {"name ending .gif whatever its type", named("a.gif", QStringLiteral("image/png")), true},
        {"type in another case with a parameter", named("a.bin", QStringLiteral(" Image/GIF; q=1")), true},
        {"address path", byUrl, true},
        {"content", byBytes, true},
        {"content shorter than ten bytes", tooShort, false},
        {"a picture", named("a.png", QStringLiteral("image/png")), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(AppState::_isGifFile(c.file), c.gif);
    }

    // Where stickers are refused but media allowed, a GIF holds back the whole list.
    const Chat group = row("g", "Group", true);
    // The same bits as the table's member with media but no stickers, now stored under the id "g"
    // that the local chat uses.
    state->admin.adminStates.insert("g", adminState("member", 0, 1 | 2));
    EXPECT_FALSE(state->canISendAttachments(group, {named("a.jpg"), named("b.gif")}));
    // The same list without the GIF passes, which shows that the GIF caused the refusal and not
    // the media permission.
    EXPECT_TRUE(state->canISendAttachments(group, {named("a.jpg")}));
    // The argument says whether sending is allowed and the result whether the caller must stop, so
    // the two are opposites. A refusal also puts the text checked below into the composer's toast.
    EXPECT_TRUE(state->_rejectContent(false));
    EXPECT_EQ(state->composer.toast, QStringLiteral("Невозможно отправить сообщение"));
    EXPECT_FALSE(state->_rejectContent(true));
}

}  // namespace

}  // namespace permissions_test
