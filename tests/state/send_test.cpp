// The composer's send, rich sends and drafts, the header subtitle and typing against the fake
// backend.

#include "outbox_fixture.h"

#include "features/stickers/sticker_bot.h"
#include "l10n/l10n.h"
#include "state/completion.h"
#include "state/guild_state.h"
#include "state/typing_state.h"
#include "support/chat_ids.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <memory>
#include <thread>
#include <atomic>

namespace send_test {

using namespace outbox_testing;
using startup_testing::run;

namespace {

using testing_support::kDm;
using testing_support::kGroup;

Chat groupRow() { return flow_testing::row(kGroup, "Group", true, QStringLiteral("group")); }

// Awaiting inside the try lets an exception thrown by the send be caught here. True means a
// runtime_error with exactly this text; a send that goes through gives false, and an exception of
// another type passes on to the caller.
QCoro::Task<bool> timedSendRefused(AppState *state) {
    try {
        co_await state->sendTimedDraft(QStringLiteral("g1"), QStringLiteral("later"), QStringLiteral("k"), 30,
                                       std::nullopt);
    } catch (const std::runtime_error &e) {
        co_return QString::fromUtf8(e.what()) == QStringLiteral("draft unavailable");
    }
    co_return false;
}

/// A rich send that fails once `gate` completes.
QCoro::Task<std::optional<Message>> failingAt(QPointer<Completion> gate) {
    // The guarded pointer becomes null if the Completion is deleted, so the coroutine never holds
    // a dangling address. The empty result after the wait is what counts as a failed send.
    co_await Completion::wait(gate);
    co_return std::nullopt;
}

// Starts from an incoming message, so the direction and the sender must both be turned to the
// user. Having an id is what sets it apart from a local send that the server has not confirmed.
Message confirmed(const QString &id, const QString &text) {
    Message m = flow_testing::incoming(id, 1, text);
    m.out = true;
    m.senderId = QStringLiteral("u1");
    return m;
}

}  // namespace

class SendTest : public OutboxTest {
protected:
    // Replaces the whole list with one row, so chats.first() is the open chat in the tests that
    // use this.
    void open(const QString &chatId, const Chat &row) {
        state->chats = {row};
        state->active(chatId);
    }
    // Sends and edits start without waiting: wait for the requests a case expects.
    int requestCount(const char *method, int expected = 0) {
        return static_cast<int>(requests(method, static_cast<size_t>(expected)).size());
    }
};

TEST_F(SendTest, ComposerSend) {
    // One send() call with its starting point and everything it may change. An empty line means
    // that the chat row must keep the line it had before the send.
    struct Case {
        const char *name;
        std::function<void(AppState &)> arrange;
        QStringList timeline;  // of the open chat afterwards
        int editRequests = 0;
        bool editOpen = false;
        QString composer;
        int queued = 0;
        QString line = {};  // the chat row's line afterwards, when the case changes it
    };
    const std::vector<Case> cases = {
        {"blank composer: nothing, not even a toast",
         [](AppState &s) { s.draft(QStringLiteral("   ")); },
         {},
         0,
         false,
         "   ",
         0},
        {"same text edit ends the edit without a call",
         [](AppState &s) {
             // The draft equals the old text once its outer spaces are trimmed, so there is
             // nothing to save: the edit closes, the composer empties and no request leaves.
             s.msgs[kGroup] = {confirmed("m1", "hello")};
             s.openChat.editing = Editing{kGroup, QStringLiteral("m1"), 0};
             s.draft(QStringLiteral(" hello "));
         },
         {"hello"},
         0,
         false,
         "",
         0},
        {"empty edit leaves the edit open",
         [](AppState &s) {
             // Only whitespace is left after the edit, which neither deletes the message nor ends
             // the edit. The space stays in the composer.
             s.msgs[kGroup] = {confirmed("m1", "hello")};
             s.openChat.editing = Editing{kGroup, QStringLiteral("m1"), 0};
             s.draft(QStringLiteral(" "));
         },
         {"hello"},
         0,
         true,
         " ",
         0},
        {"unconfirmed edit changes the local text only",
         [](AppState &s) {
             // The message has no server id yet, so the edit carries no id and only index 0 points
             // to it. There is nothing on the server to edit, hence zero requests, but the
             // timeline and the row's line take the new text.
             s.msgs[kGroup] = {flow_testing::localSend("k1", "draft")};
             s.openChat.editing = Editing{kGroup, std::nullopt, 0};
             s.draft(QStringLiteral("better"));
         },
         {"better"},
         0,
         false,
         "",
         0,
         "Ты: better"},
        {"confirmed edit sends EditMessage",
         [](AppState &s) {
             // The same start as the unchanged edit, but the text differs, so one request is
             // expected. In this group chat the new text is in the timeline as soon as send()
             // returns, unlike in the direct chat of the protected edit test.
             s.msgs[kGroup] = {confirmed("m1", "hello")};
             s.openChat.editing = Editing{kGroup, QStringLiteral("m1"), 0};
             s.draft(QStringLiteral("hello!"));
         },
         {"hello!"},
         1,
         false,
         "",
         0,
         "Ты: hello!"},
        {"a new text is shown and queued",
         [](AppState &s) { s.draft(QStringLiteral("  hi  ")); },
         {"hi"},
         0,
         false,
         "",
         1,
         "Ты: hi"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The state is remade before the chat is opened, so an open edit, a draft or a queued
        // entry of one case cannot reach the next.
        remakeState();
        wireLiveMessages();
        backend.clearCalls();
        backend.reply(chatPath("EditMessage"), tolvar::Empty());
        state->service = nullptr;  // queued entries stay, so the queue can be read
        open(kGroup, groupRow());
        // The service must be back before send(), or the confirmed edit could not make its
        // request.
        state->service = service.get();
        // The answer is held for two seconds, far longer than the checks need, so the new text is
        // still in the outbox when its size is read.
        serveSends({}, std::chrono::milliseconds(2000));
        c.arrange(*state);
        // Taken after arrange and before send(), so the comparison covers only what the send does
        // to the line.
        const QString lineBefore = state->chats.first().prev;
        state->send();
        EXPECT_EQ(texts(kGroup), c.timeline);
        EXPECT_EQ(state->chats.first().prev, c.line.isEmpty() ? lineBefore : c.line);
        EXPECT_EQ(requestCount("EditMessage", c.editRequests), c.editRequests);
        EXPECT_EQ(state->openChat.editing.has_value(), c.editOpen);
        EXPECT_EQ(state->openChat.draftText, c.composer);
        EXPECT_EQ(state->outboxState.outbox.size(), c.queued);
        EXPECT_FALSE(toast());
    }
}

TEST_F(SendTest, RefusalsShowTheirToast) {
    struct Case {
        const char *name;
        Chat row;
        qint64 writeUntilMs;
        const char *toast;
    };
    // writeUntil is in milliseconds while nowSecs is in seconds, hence the factor 1000; the lock
    // ends one minute ahead. The channel case uses 0, which means no lock, so its refusal comes
    // from missing rights alone.
    const std::vector<Case> cases = {
        {"write lock", groupRow(), nowSecs * 1000 + 60'000, "Писать пока нельзя"},
        {"channel without rights", flow_testing::row(kGroup, "News", true, QStringLiteral("channel")), 0,
         "Только администраторы могут публиковать"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        state->composer.toast.reset();
        state->auth().user->writeUntil = c.writeUntilMs;
        open(kGroup, c.row);
        // A default ChatAdminState grants no right to publish, which is what the channel case
        // needs.
        if (c.row.kind == QLatin1String("channel")) state->admin.adminStates.insert(kGroup, ChatAdminState{});
        state->subWindow = true;
        state->draft(QStringLiteral("text"));
        state->send();
        state->subWindow = false;
        EXPECT_EQ(toast(), l10n::tr(c.toast));
        // A refusal must come before the message is shown: a bubble left in the timeline would
        // look sent.
        EXPECT_TRUE(texts(kGroup).isEmpty());
    }
}

TEST_F(SendTest, ProtectedEditShowsOnlyAfterTheServerAndSavesOncePerEdit) {
    using namespace std::chrono_literals;
    // The held answer opens a window of 200 ms in which the old text must still be on screen.
    backend.reply(chatPath("EditMessage"), tolvar::Empty(), 200ms);
    open(kDm, flow_testing::row(kDm, "Bob"));
    state->msgs[kDm] = {confirmed("m1", "old")};
    state->openChat.editing = Editing{kDm, QStringLiteral("m1"), 0};
    state->draft(QStringLiteral("new"));
    state->send();
    // A second press while the first save is unanswered must not start another; the single request
    // counted at the end proves it.
    state->send();
    EXPECT_EQ(texts(kDm), QStringList({"old"})) << "not shown before the server took it";
    EXPECT_TRUE(state->openChat.editing);
    // The edit closes only when the answer arrives, so its end is the signal that the saved text
    // can be checked.
    ASSERT_TRUE(spinUntil([&] { return !state->openChat.editing; }));
    EXPECT_EQ(texts(kDm), QStringList({"new"}));
    EXPECT_EQ(state->chats.first().prev, "Ты: new") << "the row's line follows the saved edit";
    EXPECT_TRUE(state->msgs[kDm].first().serverTextIsPlain);
    // Nothing may stay marked as being saved once the edit has ended.
    EXPECT_TRUE(state->language._savingEdits.isEmpty());
    EXPECT_EQ(requestCount("EditMessage", 1), 1);
}

TEST_F(SendTest, BotChatHandsTheMessageToTheBot) {
    QStringList seen;
    // Records the text the bot is handed, with an empty string for a message that has none. The
    // timeline check below shows that the message is also kept in the chat as usual.
    state->stickerBotHook = [&seen](const QString &, const Message &m) { seen << m.text.value_or(QString()); };
    Chat bot = flow_testing::row(QStringLiteral("bot1"), "Stickers");
    bot.bot = true;
    open(bot.id, bot);
    serveSends();
    state->draft(QStringLiteral("cat"));
    state->send();
    EXPECT_EQ(seen, QStringList({"cat"}));
    EXPECT_EQ(texts(bot.id), QStringList({"cat"}));
}

TEST_F(SendTest, TheStickerBotAnswersInOrderAndTheMessageStillGoesOut) {
    // The hook as every window installs it.
    state->stickerBotHook = [this](const QString &chatId, const Message &m) {
        StickerBot::onUserMessage(*state, chatId, m);
    };
    Chat bot = flow_testing::row(QStringLiteral("bot1"), "Stickers");
    bot.bot = true;
    open(bot.id, bot);
    serveSends();
    const QString svg = QStringLiteral("<svg viewBox='0 0 2 2'><rect width='2' height='2'/></svg>");
    state->draft(svg);
    state->send();
    QStringList shown;
    // Reduces each message to who wrote it and what it holds, with a sticker taking precedence
    // over text. It is read straight after send() without waiting, so the bot's three answers must
    // already be there, after the user's message.
    for (const Message &m : state->msgs[bot.id])
        shown << (m.out ? QStringLiteral("me:") : QStringLiteral("bot:")) +
                     (m.customSticker ? QStringLiteral("sticker") : m.text.value_or(QString()));
    EXPECT_EQ(shown, QStringList({QStringLiteral("me:") + svg, QStringLiteral("bot:") + StickerBot::_successText(1),
                                  QStringLiteral("bot:sticker"),
                                  QStringLiteral("bot:") + StickerBot::_closingText(QStringLiteral("Hadrel Chat"))}));
    // The bot's answers do not replace the normal send: the same text must also reach the server
    // and come back with an id.
    ASSERT_TRUE(spinUntil([&] { return sentTexts().size() == 1; }));
    EXPECT_EQ(sentTexts(), QStringList{svg});
    ASSERT_TRUE(spinUntil([&] { return state->msgs[bot.id].first().id.has_value(); }))
        << "the user's own message is confirmed by the server";
}

TEST_F(SendTest, TimedTextKeepsAComposerThatMovedOn) {
    using namespace std::chrono_literals;
    tolvar::Message copy = storedText("e1", 1, "later", nowSecs);
    // The answer is held until the composer has moved on, so the two cannot swap places.
    auto released = std::make_shared<std::atomic<bool>>(false);
    // The handler sleeps while the test goes on spinning, so the two run on different threads.
    // That is why the flag is atomic and shared, and the answer is captured by value. The wait
    // ends after at most 2000 steps of 10 ms, about 20 seconds.
    backend.on(chatPath("SendExpiring"), [copy, released](const fakes::FakeCall &) {
        // Bounded only so that a broken case fails instead of hanging.
        for (int i = 0; i < 2000 && !*released; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return fakes::FakeReply::of(copy);
    });
    open(kGroup, groupRow());
    // The composer must hold the same text that is passed to sendTimedDraft, otherwise the send is
    // refused, as the last check shows.
    state->draft(QStringLiteral("later"));
    QCoro::Task<> sending = state->sendTimedDraft(kGroup, QStringLiteral("later"), newClientMsgId(), 30, std::nullopt);
    // Waiting for the request to reach the backend makes sure that the draft below changes in the
    // middle of the send and not before it.
    ASSERT_TRUE(spinUntil([&] { return !backend.calls(chatPath("SendExpiring")).empty(); }));
    state->draft(QStringLiteral("something else"));
    *released = true;
    run(std::move(sending));
    EXPECT_EQ(backend.calls(chatPath("SendExpiring")).size(), 1u);
    // The late answer must not clear or restore the composer, since the user has typed something
    // else by now.
    EXPECT_EQ(state->openChat.draftText, QStringLiteral("something else"));
    EXPECT_TRUE(texts(kGroup).isEmpty()) << "the server's copy comes live";

    // A composer that no longer holds the text refuses at once.
    EXPECT_TRUE(QCoro::waitFor(timedSendRefused(state.get())));
}

TEST_F(SendTest, RichSends) {
    // A voice note whose upload fails: no bubble, the reply comes back, a toast.
    open(kGroup, groupRow());
    const ReplyQuote quote{.name = "Bob", .text = "q", .msgId = "m5"};
    state->replyTo(quote);
    uploads->file.reset();
    QTemporaryDir dir;
    const QString notePath = dir.filePath(QStringLiteral("voice.m4a"));
    {
        // The inner block closes the file before the recording is sent, so its bytes are on disk
        // when the upload reads them.
        QFile note(notePath);
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write("m4a");
    }
    VoiceData voice;
    voice.path = notePath;
    run(state->_sendRecording(voice));
    EXPECT_TRUE(texts(kGroup).isEmpty());
    // Fatal on failure, because the next line dereferences the reply.
    ASSERT_TRUE(state->replyTo());
    EXPECT_EQ(state->replyTo()->msgId, QStringLiteral("m5"));
    EXPECT_EQ(toast(), l10n::tr("Не удалось отправить"));
    // The upload was really tried, with the right path and content, so the missing bubble comes
    // from its failure and not from an early exit.
    EXPECT_EQ(standIns("uploadFile:"), QStringList({"uploadFile:" + notePath + "|m4a"}));
    EXPECT_FALSE(QFileInfo::exists(notePath)) << "a note that was not sent leaves no file behind";

    // An answer the live stream already delivered adds nothing, and the sound still plays.
    state->msgs[kGroup] = {confirmed("s1", "")};
    state->standInCalls.clear();
    // The failed voice note left its toast, which would break the last check of this test.
    state->composer.toast.reset();
    AppState::RichSender sender = [](TolvarService &, std::function<bool()>) -> QCoro::Task<std::optional<Message>> {
        Message m;
        m.id = QStringLiteral("s1");
        m.out = true;
        m.senderId = QStringLiteral("u1");
        co_return m;
    };
    run(state->_publishRichMessage(kGroup, Message(), sender));
    EXPECT_EQ(state->msgs[kGroup].size(), 1);
    EXPECT_EQ(standIns("Sfx.send"), QStringList({"Sfx.send"}));
    EXPECT_FALSE(toast());
}

TEST_F(SendTest, AFailedRichSendBringsItsReplyBackOnlyWhenNoneWasPickedMeanwhile) {
    open(kGroup, groupRow());
    const ReplyQuote sent{.name = "Bob", .text = "q", .msgId = "m5"};
    const ReplyQuote picked{.name = "Ann", .text = "other", .msgId = "m7"};
    for (const std::optional<ReplyQuote> &meanwhile : {std::optional<ReplyQuote>(), std::optional(picked)}) {
        SCOPED_TRACE(meanwhile ? "picked another" : "picked none");
        // The pass before leaves a reply in the composer, so it is cleared to start both passes
        // alike.
        state->replyTo(std::nullopt);
        Message m;
        m.out = true;
        m.reply = sent;
        Completion gate;
        QPointer<Completion> held(&gate);
        // The lambda is not a coroutine itself; it hands the pointer to failingAt as a parameter,
        // which is copied into the coroutine's frame. A coroutine lambda would read its captures
        // from the lambda object, which could be gone by the time it resumes.
        AppState::RichSender sender = [held](TolvarService &, std::function<bool()>) { return failingAt(held); };
        QCoro::Task<> sending = state->_publishRichMessage(kGroup, m, sender);
        // The send is waiting at the gate here, so this is a reply picked while the message is
        // still on its way.
        if (meanwhile) state->replyTo(*meanwhile);
        gate.complete();
        run(std::move(sending));
        ASSERT_TRUE(state->replyTo());
        // With none picked, m5 comes back; with m7 picked, m7 stays and the old quote must not
        // overwrite it.
        EXPECT_EQ(state->replyTo()->msgId, meanwhile ? picked.msgId : sent.msgId);
    }
}

TEST_F(SendTest, SetDraftStoresAndMovesOnlyOnTheFirstLetter) {
    // The group starts as the second row, so its move to the top can be seen.
    state->chats = {flow_testing::row("a", "A"), groupRow()};
    state->active(kGroup);
    struct Step {
        const char *text;
        bool editing;
        QString stored;    // the chat's stored draft afterwards
        QString firstRow;  // the chat list's first row afterwards
        int notifies;
    };
    // The steps share one state and build on each other. The first letter stores the draft, moves
    // the chat up and notifies once; the second only updates the stored draft. In the third an
    // edit is open, so "hi!" reaches the composer while the stored draft stays "hi".
    const std::vector<Step> steps = {
        {"h", false, "h", kGroup, 1},
        {"hi", false, "hi", kGroup, 0},
        {"hi!", true, "hi", kGroup, 0},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.text);
        if (s.editing) state->openChat.editing = Editing{kGroup, QStringLiteral("m1"), 0};
        notifications = 0;
        state->setDraft(QString::fromUtf8(s.text));
        EXPECT_EQ(state->openChat.drafts.value(kGroup), s.stored);
        EXPECT_EQ(state->chats.first().id, s.firstRow);
        EXPECT_EQ(notifications, s.notifies);
        EXPECT_EQ(state->openChat.draftText, QString::fromUtf8(s.text));
    }
}

TEST_F(SendTest, SubtitleCountsInTheInterfaceLanguage) {
    struct Case {
        qint64 count;
        const char *ru;
        const char *en;
    };
    // Russian picks one of three forms by the last digits: 1, 21 and 101 take the first, 2 to 4
    // and 22 the second, the others the third. 11, 12, 14 and 111 are there because the teens take
    // the third form despite their last digit. English needs its own rule: 21 takes the first
    // Russian form but must read "21 members".
    const std::vector<Case> cases = {
        {1, "1 участник", "1 member"},          {21, "21 участник", "21 members"},
        {101, "101 участник", "101 members"},   {2, "2 участника", "2 members"},
        {3, "3 участника", "3 members"},        {4, "4 участника", "4 members"},
        {22, "22 участника", "22 members"},     {0, "0 участников", "0 members"},
        {5, "5 участников", "5 members"},       {11, "11 участников", "11 members"},
        {12, "12 участников", "12 members"},    {14, "14 участников", "14 members"},
        {111, "111 участников", "111 members"},
    };
    l10n::L10n &lang = l10n::L10n::current();
    // The catalogue is keyed by the Russian words, so two Russian forms lead to the same English
    // plural.
    lang.setEnglish(std::make_shared<const l10n::Catalogue>(l10n::Catalogue{
        {"участник", "member"}, {"участника", "members"}, {"участников", "members"}, {"в сети", "online"}}));
    for (const Case &c : cases) {
        Chat chat = groupRow();
        chat.memberCount = c.count;
        lang.setLocale("ru");
        EXPECT_EQ(state->chatHeaderSubtitle(chat).first, QString::fromUtf8(c.ru));
        lang.setLocale("en");
        EXPECT_EQ(state->chatHeaderSubtitle(chat).first, QString::fromUtf8(c.en)) << c.count;
    }
    // The language object is shared beyond this test, and the loop leaves it on English, while the
    // checks below expect Russian text.
    lang.setLocale("ru");

    Chat chat = groupRow();
    chat.memberCount = 5;
    chat.onlineCount = 2;
    EXPECT_EQ(state->chatHeaderSubtitle(chat).first, QStringLiteral("5 участников, 2 в сети"));
    // With no member count the number is taken from the timeline: three messages, two of them
    // given other senders, read as three members. With no one online that part of the line is left
    // out.
    chat.memberCount = 0;
    chat.onlineCount = 0;
    state->msgs[kGroup] = {flow_testing::incoming("a", 1, "x"), flow_testing::incoming("b", 2, "y"),
                           flow_testing::incoming("c", 3, "z")};
    state->msgs[kGroup][1].senderId = QStringLiteral("u3");
    state->msgs[kGroup][2].senderId = QStringLiteral("u4");
    EXPECT_EQ(state->chatHeaderSubtitle(chat).first, QStringLiteral("3 участника"));

    // A channel counts subscribers, never who is online.
    Chat channel = groupRow();
    channel.kind = QStringLiteral("channel");
    channel.onlineCount = 2;
    // Though onlineCount is 2, the line holds only the subscribers. The false beside it says that
    // this is not a typing line.
    for (const auto &[count, line] : {std::pair{21, "21 подписчик"}, {3, "3 подписчика"}, {5, "5 подписчиков"}}) {
        channel.memberCount = count;
        EXPECT_EQ(state->chatHeaderSubtitle(channel), std::make_pair(QString::fromUtf8(line), false));
    }

    Chat dm = flow_testing::row(kDm, "Bob");
    dm.peerId = QStringLiteral("u2");
    dm.online = true;
    EXPECT_EQ(state->chatHeaderSubtitle(dm), std::make_pair(QStringLiteral("в сети"), false));
    UserResult banned;
    banned.id = QStringLiteral("u2");
    banned.banned = true;
    // The row still says online, but the peer found by the id u2 is banned, and that takes
    // precedence.
    state->paging.users.insert("u2", banned);
    EXPECT_EQ(state->chatHeaderSubtitle(dm).first, QStringLiteral("Аккаунт заблокирован"));

    // Typing outranks both other lines: the peer is still marked online and banned, yet the typing
    // label is shown, with true as the second value.
    state->typing().record(kDm, QStringLiteral("Bob"), QString());
    const auto typingLine = state->chatHeaderSubtitle(dm);
    EXPECT_TRUE(typingLine.second);
    EXPECT_EQ(typingLine.first, *state->typing().label(kDm));
}

TEST_F(SendTest, TypingIsThrottledAndChatActionsReplaceEachOther) {
    backend.reply(chatPath("SendTyping"), tolvar::Empty());
    open(kGroup, groupRow());
    const auto typingActions = [this](size_t expected = 0) {
        QStringList out;
        for (const auto &call : requests("SendTyping", expected))
            out << QString::fromStdString(call.requestAs<tolvar::TypingRequest>().action());
        return out;
    };
    // Five letters within one second.
    for (int i = 0; i < 5; ++i) state->setDraft(QStringLiteral("hello").left(i + 1));
    EXPECT_EQ(typingActions(1), QStringList({""}));
    // Two seconds on the test clock are enough for the next letter to send again.
    nowSecs += 2;
    state->setDraft(QStringLiteral("hello!"));
    EXPECT_EQ(typingActions(2), QStringList({"", ""}));
    backend.clearCalls();

    state->startChatAction(QStringLiteral("record_voice"));
    // Starting a second action replaces the first: both are announced once, but only the photo
    // upload is repeated afterwards.
    state->startChatAction(QStringLiteral("upload_photo"));
    ASSERT_TRUE(state->composer._chatActionTimer);
    // Shortened so that the repeats come within milliseconds. Qt restarts a running timer when its
    // interval changes.
    state->composer._chatActionTimer->setInterval(30);
    // Each repeat sends one call; counting them tells how many calls must arrive in all, so the
    // count after the stop is not read while a repeat is still on its way.
    int repeats = 0;
    QObject::connect(state->composer._chatActionTimer, &QTimer::timeout, [&repeats] { ++repeats; });
    spinUntil([&repeats] { return repeats >= 2; }, 5000);
    state->stopChatAction();
    ASSERT_GE(repeats, 2);
    // Two calls from the two starts plus one for each repeat: with two repeats, four requests are
    // awaited.
    const QStringList sent = typingActions(size_t(2 + repeats));
    ASSERT_EQ(sent.size(), 2 + repeats);
    // The first two calls leave together and may reach the server in either order.
    QStringList firstTwo = sent.mid(0, 2);
    firstTwo.sort();
    EXPECT_EQ(firstTwo, QStringList({"record_voice", "upload_photo"}));
    for (const QString &action : sent.mid(2)) EXPECT_EQ(action, QStringLiteral("upload_photo"));
    // The timer is dropped on stop, so it must not be used after this point.
    EXPECT_FALSE(state->composer._chatActionTimer);
    // The condition is never true, so this just runs the event loop for 80 ms, more than two
    // intervals of 30 ms, in which a timer left running would fire.
    spinUntil([] { return false; }, 80);
    EXPECT_EQ(typingActions().size(), 2 + repeats) << "nothing repeats after the stop";
}

}  // namespace send_test
