// Chat-list preview lines, one-line message previews, quotes and replies, and link previews.

#include "message_flow_fixture.h"

#include "l10n/l10n.h"
#include "state/guild_state.h"
#include "state/value_notifier.h"
#include "support/chat_ids.h"
#include "support/ui_test.h"

#include "chat.pb.h"

namespace timeline_previews_test {

using namespace flow_testing;

namespace {

using testing_support::kChat;

// Makes a message without an id, the shape of one that exists only on this side. Lookups then have
// to address it by its place in the timeline, as "idx:1" for the second entry.
Message textOf(const QString &text, bool out = false, const QString &sender = QStringLiteral("Bob")) {
    Message m = incoming(QString(), 0, text);
    m.id.reset();
    m.out = out;
    m.sender = sender;
    return m;
}

MediaFile file(bool image) { return MediaFile{.isImage = image, .url = QStringLiteral("/media/f")}; }

/// An English instance current for a block.
struct InEnglish {
    // The scope makes this instance the current one until the block ends. Code that translates
    // through the current instance then sees the two entries below. The keys are the Russian
    // source texts themselves.
    InEnglish()
        : scope(english) {
        english.setEnglish(std::make_shared<const l10n::Catalogue>(l10n::Catalogue{
            {QStringLiteral("Вы"), QStringLiteral("You")},
            {QStringLiteral("Голосовое сообщение"), QStringLiteral("Voice message")},
        }));
        english.setLocale(QStringLiteral("en"));
    }
    // Must stay declared before scope. Members are built in declaration order and destroyed in
    // reverse, so the instance exists before the scope refers to it and is still there when the
    // scope ends.
    l10n::L10n english;
    l10n::L10n::Scope scope;
};

}  // namespace

class PreviewTest : public MessageFlowTest {};

TEST_F(PreviewTest, ListLinePrefixes) {
    struct Case {
        const char *name;
        Chat chat;
        QString text;
        bool mine;
        QString sender;
        QString line;
    };
    // A prefix appears only where the reader could wonder who wrote. A group names the sender, or
    // "Ты" for the user's own line. A direct chat marks only own lines, and a channel marks none.
    // Either the group flag or the kind "group" makes a chat a group. An empty sender leaves the
    // bare text instead of ": hi". A call record stays bare even when it is the user's own.
    const std::vector<Case> cases = {
        {"group, incoming", row(kChat, "Team", true), "hi", false, "Bob", "Bob: hi"},
        {"group by kind", row(kChat, "Team", false, "group"), "hi", false, "Bob", "Bob: hi"},
        {"group, own", row(kChat, "Team", true), "hi", true, "Bob", "Ты: hi"},
        {"group, no sender", row(kChat, "Team", true), "hi", false, "", "hi"},
        {"channel, own", row(kChat, "News", true, "channel"), "hi", true, "", "hi"},
        {"direct, peer", row(kChat, "Bob"), "hi", false, "Bob", "hi"},
        {"direct, own", row(kChat, "Bob"), "hi", true, "", "Ты: hi"},
        {"call record, own", row(kChat, "Bob"), "📞 Звонок", true, "", "📞 Звонок"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppState::_listLine(c.chat, c.text, c.mine, c.sender), c.line);
    }
}

TEST_F(PreviewTest, BumpMovesToTheTopAndRecomputeReadsTheTimeline) {
    // The chat under test starts second, so the first bump has a visible move to make.
    state->chats = {row("c0", "First"), row(kChat, "Team", true)};
    // A time of 0 stands for the current one, which the fixture pins as nowSecs. The shorter call
    // further down leaves the last arguments out and is taken as the user's own message, hence
    // "Ты: again".
    state->_bumpPreview(kChat, "new", 0, false, "Bob");
    EXPECT_EQ(state->chats[0].id, kChat);
    EXPECT_EQ(state->chats[0].prev, "Bob: new");
    EXPECT_EQ(state->chats[0].timeUnix, nowSecs);
    const qint64 version = state->chatsVersion;
    state->_bumpPreview(kChat, "again");  // already first: order kept, version still bumped
    EXPECT_EQ(state->chats[0].id, kChat);
    EXPECT_EQ(state->chats[0].prev, "Ты: again");
    EXPECT_EQ(state->chatsVersion, version + 1);
    // Bumping changes the rows and the version but emits no notification, so a caller that wants
    // the list redrawn has to notify by itself.
    EXPECT_EQ(notifications, 0);

    Message sent = textOf("sent", true);
    sent.timeUnix = 1'700'000'000;
    sent.expiresUnix = 1'800'000'000;
    Message failing = textOf("uploading", true);
    failing.status = QStringLiteral("uploading");
    // The recompute walks past the last entry because it is still uploading, and takes "sent" with
    // its time and expiry. "older" shows that it stops at the newest usable message.
    state->msgs[kChat] = {textOf("older"), sent, failing};
    state->_recomputePreview(kChat);
    EXPECT_EQ(state->chats[0].prev, "Ты: sent");
    EXPECT_EQ(state->chats[0].timeUnix, 1'700'000'000);
    EXPECT_EQ(state->chats[0].time, QDateTime::fromSecsSinceEpoch(1'700'000'000).toString("HH:mm"));
    EXPECT_EQ(state->chats[0].previewExpiresUnix, 1'800'000'000);

    // With only an unfinished upload left there is nothing to preview. The line and the expiry are
    // cleared, while the row keeps its last time and so has something to be ordered by.
    state->msgs[kChat] = {failing};
    state->_recomputePreview(kChat);
    EXPECT_EQ(state->chats[0].prev, "");
    EXPECT_EQ(state->chats[0].timeUnix, 1'700'000'000);  // time kept
    EXPECT_EQ(state->chats[0].previewExpiresUnix, 0);

    state->_bumpPreview("unknown", "x");  // no row, no channel: nothing
    EXPECT_EQ(state->chats.size(), 2);
}

TEST_F(PreviewTest, ShownLine) {
    struct Case {
        const char *name;
        QString stored;
        QList<Message> timeline;
        QString shown;
    };
    // The leading control character and tag mark a text that is still encrypted. The hex escape
    // ends at T because T is not a hex digit; a tag starting with A to F would be swallowed into
    // the escape.
    const QString envelope = QStringLiteral("\x01TLVE1:e30=");
    Message call = textOf(QString(), true);
    // Leaves the call as the only content. The optional is emptied, so there is not even a blank
    // text that could be looked at before the call.
    call.text.reset();
    call.call = CallLog{.result = "missed"};
    // The stored line wins whenever it is readable, even over a newer message. A lock line, the
    // old-envelope label or an empty line is replaced by a preview of the last loaded message,
    // provided that message can be read; otherwise the stored line stays. A line derived this way
    // marks own messages with "Ты" but does not name other senders, although the chat is a group.
    const std::vector<Case> cases = {
        {"plain stored line", "Bob: hi", {textOf("newer")}, "Bob: hi"},
        {"lock line, decrypted incoming", "🔒 Зашифровано", {textOf("opened")}, "opened"},
        {"lock line, decrypted own", "🔒", {textOf("mine", true)}, "Ты: mine"},
        {"old-envelope label", "Старое зашифрованное сообщение", {textOf("opened")}, "opened"},
        {"lock line, still an envelope", "🔒", {textOf(envelope)}, "🔒"},
        {"lock line, no timeline", "🔒", {}, "🔒"},
        {"empty line, last message own call", "", {call}, "📞 Пропущенный звонок"},
        {"empty line, no sender prefix", "", {textOf("from Bob")}, "from Bob"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Chat chat = row(kChat, "Team", true);
        chat.prev = c.stored;
        // The entry is removed rather than set to an empty list, so the case covers a chat that
        // has no timeline at all.
        if (c.timeline.isEmpty()) state->msgs.remove(kChat);
        else state->msgs[kChat] = c.timeline;
        EXPECT_EQ(state->chatPreviewLine(chat), c.shown);
    }
}

TEST_F(PreviewTest, MessagePreviewRules) {
    struct Case {
        const char *name;
        // Changes a default message, so each case sets only the fields it is about and the rest
        // stay empty.
        std::function<void(Message &)> make;
        QString preview;
    };
    // The cases fix an order of precedence: text beats a voice note, and a system event of an
    // unknown kind does not end the search but lets the photo behind it speak. Attached media
    // count as photos only if all are images; two images and one file give "Файлы (3)". The number
    // is left out for a single image. A poll question that is still locked is replaced by the
    // general word.
    const std::vector<Case> cases = {
        {"text wins over a voice note",
         [](Message &m) {
             m.text = "words";
             m.voice = VoiceData{};
         },
         "words"},
        {"envelope", [](Message &m) { m.text = QStringLiteral("\x01TLVE1:x"); }, "Старое зашифрованное сообщение"},
        {"voice note", [](Message &m) { m.voice = VoiceData{}; }, "🎤 Голосовое сообщение"},
        {"round video", [](Message &m) { m.circle = CircleVideo{}; }, "🎥 Видеосообщение"},
        {"join", [](Message &m) { m.system = SystemEvent{.kind = "join"}; }, "Новый участник"},
        {"gift", [](Message &m) { m.system = SystemEvent{.kind = "gift", .detail = "Rose"}; }, "🎁 Подарок «Rose»"},
        {"counter trade", [](Message &m) { m.system = SystemEvent{.kind = "trade", .detail = "counter"}; },
         "Встречное предложение обмена"},
        {"trade", [](Message &m) { m.system = SystemEvent{.kind = "trade"}; }, "Предложение обмена"},
        {"trade done", [](Message &m) { m.system = SystemEvent{.kind = "trade_done"}; }, "Обмен состоялся"},
        {"unknown event falls through to a photo",
         [](Message &m) {
             m.system = SystemEvent{.kind = "pinned"};
             m.photo = true;
         },
         "Фото"},
        {"call", [](Message &m) { m.call = CallLog{.result = "ended"}; }, "📞 Звонок"},
        {"poll", [](Message &m) { m.poll = PollData{.question = "Lunch?"}; }, "📊 Lunch?"},
        {"locked poll", [](Message &m) { m.poll = PollData{.question = "🔒 ..."}; }, "📊 Опрос"},
        {"built-in sticker", [](Message &m) { m.sticker = QStringLiteral("tlv_cat"); }, "Стикер"},
        {"GIF", [](Message &m) { m.gif = GifData{}; }, "GIF"},
        {"attachment card", [](Message &m) { m.attach = AttachData{.title = "Report.pdf"}; }, "Report.pdf"},
        {"three images",
         [](Message &m) {
             m.media = {file(true), file(true), file(true)};
         },
         "📷 Фото (3)"},
        {"one image", [](Message &m) { m.media = {file(true)}; }, "📷 Фото"},
        {"two images and a file",
         [](Message &m) {
             m.media = {file(true), file(true), file(false)};
         },
         "📎 Файлы (3)"},
        {"nothing", [](Message &) {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Message m;
        c.make(m);
        EXPECT_EQ(AppState::_msgPreview(m), c.preview);
    }
}

TEST_F(PreviewTest, InitialsAndLookups) {
    // Takes the first letters of the first two words in upper case. Runs of spaces yield no empty
    // words, and the third name is ignored.
    EXPECT_EQ(AppState::_initials("  anna  maria   lopez "), "AM");
    EXPECT_EQ(AppState::_initials("bob"), "B");
    // A name without a single letter still needs something to draw, so blank and empty names both
    // give "U".
    EXPECT_EQ(AppState::_initials("   "), "U");
    EXPECT_EQ(AppState::_initials(""), "U");

    state->openChat.activeChatId = kChat;
    Message local = textOf("local");
    // This id has the form of a position. It sits at index 2 of three messages, so "idx:3" can be
    // found only by comparing ids, not by counting.
    Message odd = incoming("idx:3", 2, "odd id");
    state->msgs[kChat] = {incoming("m1", 1, "first"), local, odd};
    EXPECT_EQ(state->messageById("m1")->text, QStringLiteral("first"));
    EXPECT_EQ(state->messageById("idx:1")->text, QStringLiteral("local"));
    EXPECT_EQ(state->messageById("idx:3")->text, QStringLiteral("odd id"));  // out of range, but an id
    // Once that message is gone, "idx:3" is neither an id nor a valid position, and the lookup has
    // to come back empty instead of reading past the end.
    state->msgs[kChat].removeLast();
    EXPECT_EQ(state->messageById("idx:3"), std::nullopt);
    EXPECT_EQ(state->messageById("idx:-1"), std::nullopt);
    EXPECT_EQ(state->messageById(""), std::nullopt);
}

TEST_F(PreviewTest, RepliesAndQuotes) {
    state->chats = {row(kChat, "Team", true)};
    state->openChat.activeChatId = kChat;
    Message voice = incoming("m1", 1, QString());
    voice.text.reset();
    voice.voice = VoiceData{};
    Message mine = textOf("my own words", true);
    state->msgs[kChat] = {voice, mine};

    {
        // English is current only while the reply is made. Its catalogue has a translation for the
        // voice note, so a quote stored in the current language would show up in the check below.
        InEnglish english;
        state->replyToMessage(0);
    }
    const ReplyQuote toVoice = state->openChat.replyQuotes.value(kChat);
    EXPECT_EQ(toVoice.name, "Bob");
    EXPECT_EQ(toVoice.text, "🎤 Голосовое сообщение");  // stored in the source language
    EXPECT_EQ(toVoice.msgId, "m1");
    EXPECT_EQ(state->composerFocusRequests().value(), 1);

    // The fragment is trimmed first and then has to occur in the message: "own" is part of "my own
    // words". The quote replaces the pending one to the voice note.
    state->replyWithQuote(1, "  own  ");
    const ReplyQuote fragment = state->openChat.replyQuotes.value(kChat);
    EXPECT_EQ(fragment.name, "Demo User");
    EXPECT_EQ(fragment.text, "own");
    EXPECT_EQ(fragment.msgId, "idx:1");  // a local message is named by its index
    EXPECT_EQ(state->replyBarName(), "Вы");
    {
        InEnglish english;
        EXPECT_EQ(state->replyBarName(), "You");
    }
    state->replyWithQuote(1, "not in the text");  // refused: nothing changes
    EXPECT_EQ(state->openChat.replyQuotes.value(kChat).text, "own");
    EXPECT_EQ(*state->_effectiveSendReply(), fragment);

    // A quote of a message the user hid reads as deleted; the stored quote keeps its text.
    Message reply = incoming("m3", 3, "answer");
    reply.reply = ReplyQuote{.name = "Bob", .text = "secret", .msgId = "m1"};
    // The key joins chat and message id, so hiding a message in one chat does not touch one with
    // the same id in another.
    state->chatList.hiddenMsgKeys.insert(AppState::_hiddenMsgKey(kChat, "m1"));
    // Only the returned copy says that the message was deleted. Hiding is the user's own view, so
    // the stored reply must survive unchanged.
    EXPECT_EQ(state->displayReply(reply)->text, "Сообщение удалено");
    EXPECT_EQ(reply.reply->text, "secret");

    // Names drawn in quotes.
    EXPECT_EQ(state->replyQuoteNameFor(ReplyQuote{.name = "x", .text = "", .msgId = "idx:1"}, reply), "Вы");
    // The quoted message cannot be found, so the stored name decides. "Вы" inside a reply from Bob
    // was written from Bob's side and means Bob; shown as it stands it would point at the reader.
    EXPECT_EQ(state->replyQuoteNameFor(ReplyQuote{.name = "Вы", .text = "", .msgId = "gone"}, reply), "Bob");
    // The opposite case: the signed-in user's own name in somebody's quote is drawn as "Вы".
    EXPECT_EQ(state->replyQuoteNameFor(ReplyQuote{.name = "Demo User", .text = "", .msgId = "gone"}, reply), "Вы");

    // The thread root is the reply of a send when nothing is pending.
    state->openChat.replyQuotes.clear();
    // In an open thread a send without a chosen quote still has to be attached to the thread, so
    // the root serves as the reply.
    state->admin.threadRootId = "m1";
    const auto threadReply = state->_effectiveSendReply();
    ASSERT_TRUE(threadReply);
    EXPECT_EQ(threadReply->msgId, "m1");
    // A root that is not loaded still gives a usable reply: its id, the chat's name in place of
    // the sender, and no text.
    state->admin.threadRootId = "missing-root";
    EXPECT_EQ(*state->_effectiveSendReply(), (ReplyQuote{.name = "Team", .text = "", .msgId = "missing-root"}));

    // Redaction marks every quote of the message once.
    state->msgs[kChat].append(reply);
    const qint64 version = state->msgsVersion;
    // Unlike displayReply, this rewrites the quote kept in the timeline. The second call finds it
    // already redacted and must not raise the version again, as that would announce a change that
    // did not happen.
    state->_redactQuotesOf(kChat, "m1");
    state->_redactQuotesOf(kChat, "m1");
    EXPECT_EQ(state->msgs[kChat].last().reply->text, "Сообщение удалено");
    EXPECT_EQ(state->msgsVersion, version + 1);
}

TEST_F(PreviewTest, FirstPreviewUrl) {
    struct Case {
        std::optional<QString> text;
        std::optional<QString> url;
    };
    // Punctuation that closes the sentence is not part of the address, so ")." and "?!" are cut
    // off. The scheme matches in any letter case and the address keeps its spelling. Only the
    // first of two addresses counts.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral("no links"), std::nullopt},
        {QStringLiteral("see (https://example.org/a)."), QStringLiteral("https://example.org/a")},
        {QStringLiteral("HTTP://Example.org/x?!"), QStringLiteral("HTTP://Example.org/x")},
        {QStringLiteral("two http://a.io/1 http://b.io/2"), QStringLiteral("http://a.io/1")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.value_or("<none>").toStdString());
        EXPECT_EQ(AppState::firstPreviewUrl(c.text), c.url);
    }
}

TEST_F(PreviewTest, OneUnfurlPerAddress) {
    tolvar::LinkPreview answer;
    answer.set_url("https://example.org/a");
    answer.set_title("Example");
    backend.reply(chatPath("UnfurlLink"), answer);
    const QString url = QStringLiteral("https://example.org/a");
    // The first lookup has nothing to return yet; it starts the request and gives back an empty
    // result at once. Callers are expected to ask again after the answer has landed in
    // linkPreviews.
    EXPECT_EQ(state->linkPreviewFor(url), std::nullopt);
    EXPECT_EQ(state->linkPreviewFor(url), std::nullopt);  // in flight: no second request
    ASSERT_TRUE(testing_support::waitUntil([&] { return state->previews.linkPreviews.contains(url); }));
    EXPECT_EQ(backend.calls(chatPath("UnfurlLink")).size(), 1u);
    EXPECT_TRUE(state->linkPreviewFor(url));
    // The in-flight mark has to go with the answer, since it is what held back the second request
    // above.
    EXPECT_TRUE(state->previews._linkPreviewsLoading.isEmpty());

    backend.fail(chatPath("UnfurlLink"), grpc::StatusCode::UNAVAILABLE, "down");
    const QString broken = QStringLiteral("https://broken.example/");
    // Called only to start the request; its result is necessarily empty at this point.
    state->linkPreviewFor(broken);
    // Known to have none.
    ASSERT_TRUE(testing_support::waitUntil([&] { return state->previews.linkPreviews.contains(broken); }));
    EXPECT_EQ(state->linkPreviewFor(broken), std::nullopt);
    // Two calls in all, one for each address. A failure is stored as an entry without a preview,
    // so asking again for the broken address does not reach the server.
    EXPECT_EQ(backend.calls(chatPath("UnfurlLink")).size(), 2u);
}

}  // namespace timeline_previews_test
