// The mini chat's state against the fake backend over TLS: the direct send path (one send per
// chat, the client id kept while the content repeats, rights, refusals, the echo, an account
// switch), what it lists and labels, the mini window's place, closing the sub-windows, and a
// channel post sent from a chat sub-window.

#include "open_chat_fixture.h"

#include "outbox_fixture.h"
#include "platform/multi_window/multi_window.h"
#include "state/full_chat_controller.h"
#include "state/mini_chat_controller.h"
#include "state/mini_chat_link.h"

#include <QPointer>

#include <mutex>

namespace mini_chat_test {

using namespace open_chat_testing;
using namespace std::chrono_literals;

namespace {

class MiniChatTest : public OpenChatTest {
protected:
    MiniChatTest() {
        state->chats = {row("g", "Group", true), row("ch", "Channel", false, "channel"), row("dm", "Bob")};
        state->chats[1].signMessages = true;  // posts go as SendMessage, with the signature
        ChatAdminState owner;
        owner.myRole = QStringLiteral("owner");
        state->admin.adminStates.insert(QStringLiteral("ch"), owner);
    }

    /// Answers SendMessage with a stored message of id "s<n>" (not marked out), after `delay`;
    /// `refuse` makes it fail with `code` instead.
    void serveSends(std::chrono::milliseconds delay = 0ms) {
        backend.on(chatPath("SendMessage"), [this, delay](const fakes::FakeCall &call) {
            const auto request = call.requestAs<tolvar::SendRequest>();
            std::lock_guard lock(mutex);
            if (refuse) return fakes::FakeReply::failure(grpc::StatusCode::INVALID_ARGUMENT, "refused", delay);
            ++stored;
            auto m = outbox_testing::storedText("s" + std::to_string(stored), stored, request.text(), nowSecs);
            m.set_out(false);
            return fakes::FakeReply::of(m, delay);
        });
    }
    std::vector<tolvar::SendRequest> sends() {
        std::vector<tolvar::SendRequest> out;
        for (const auto &call : requests("SendMessage")) out.push_back(call.requestAs<tolvar::SendRequest>());
        return out;
    }

    std::mutex mutex;
    bool refuse = false;
    int stored = 0;
};

TEST_F(MiniChatTest, OneSendPerChatKeepsItsClientIdWhileTheContentRepeats) {
    serveSends(150ms);
    auto first = state->miniSendText("g", "  hello ");
    EXPECT_TRUE(state->isMiniSending("g"));
    toastLog.clear();
    EXPECT_FALSE(value(state->miniSendText("g", "again"))) << "a second send while one is in flight";
    EXPECT_TRUE(toastLog.texts().isEmpty()) << "refused silently";
    EXPECT_TRUE(value(std::move(first)));
    EXPECT_FALSE(state->isMiniSending("g"));
    ASSERT_EQ(sends().size(), 1u);
    EXPECT_EQ(sends()[0].text(), "hello");
    EXPECT_EQ(texts("g"), QStringList({"hello"})) << "shown once the server answered";
    EXPECT_TRUE(state->msgs["g"].last().out) << "the answer is the user's own";
    EXPECT_TRUE(state->composer._miniSends.isEmpty());
    backend.clearCalls();

    // A refusal keeps the client id for the same content; an edited text gets a new one.
    refuse = true;
    EXPECT_FALSE(value(state->miniSendText("ch", "post")));
    EXPECT_TRUE(toastLog.contains("Не удалось отправить"));
    EXPECT_FALSE(value(state->miniSendText("ch", "post ")));
    EXPECT_FALSE(value(state->miniSendText("ch", "post, edited")));
    const auto tried = sends();
    ASSERT_EQ(tried.size(), 3u);
    EXPECT_EQ(tried[0].client_msg_id(), tried[1].client_msg_id()) << "the same trimmed text is the same content";
    EXPECT_NE(tried[1].client_msg_id(), tried[2].client_msg_id());
    EXPECT_EQ(tried[0].client_msg_id().size(), 32u);
    EXPECT_TRUE(settle([this] { return backend.calls(chatPath("GetChatAdminState")).size() >= 3; }))
        << "every refusal in a channel reloads the rights there";
    EXPECT_TRUE(texts("ch").isEmpty()) << "nothing pending is shown";
}

TEST_F(MiniChatTest, RightsEmptyTextsTheEchoAndAnAccountSwitch) {
    serveSends();
    struct Case {
        const char *chat;
        const char *text;
        bool toast;
    };
    // No send reaches the server for any of these.
    const Case refused[] = {{"g", "   ", false}, {"nowhere", "hi", true}, {"ch_reader", "hi", true}};
    state->chats.append(row("ch_reader", "Reader", false, "channel"));
    for (const Case &c : refused) {
        toastLog.clear();
        EXPECT_FALSE(value(state->miniSendText(c.chat, c.text))) << c.chat;
        EXPECT_EQ(toastLog.contains("Невозможно отправить сообщение"), c.toast) << c.chat;
    }
    EXPECT_TRUE(sends().empty());

    // The live stream brought the message first: it is only marked as own, not doubled.
    Message echo = incoming("s1", 1, "hi");
    echo.out = false;
    state->msgs["g"] = {echo};
    EXPECT_TRUE(value(state->miniSendText("g", "hi")));
    ASSERT_EQ(texts("g"), QStringList({"hi"}));
    EXPECT_TRUE(state->msgs["g"].first().out);

    // Signed out while the send is on its way: nothing is appended.
    serveSends(200ms);
    auto late = state->miniSendText("dm", "late");
    run(state->clearSession());
    EXPECT_FALSE(value(std::move(late)));
    EXPECT_TRUE(state->msgs.value("dm").isEmpty());
    EXPECT_FALSE(state->isMiniSending("dm"));
}

TEST_F(MiniChatTest, ListsConfirmedMessagesAndLabelsGroupSenders) {
    Message local = flow_testing::localSend("k1", "unconfirmed");
    Message failed = incoming("m3", 3, "upload");
    failed.status = QStringLiteral("failed");
    Message mine = incoming("m4", 4, "mine");
    mine.out = true;
    state->msgs["g"] = {incoming("m1", 1, "one"), local, failed, mine};
    QStringList shown;
    for (const Message &m : state->miniMessages("g")) shown << m.text.value_or(QString());
    EXPECT_EQ(shown, QStringList({"one", "mine"}));

    Message theirs = incoming("x", 1, "t");
    theirs.sender = QStringLiteral("  Mira ");
    Message system = theirs;
    system.system = SystemEvent{};
    Message own = theirs;
    own.out = true;
    const struct {
        const char *label;
        std::optional<Chat> chat;
        Message m;
        QString expect;
    } cases[] = {
        {"group, incoming", row("g", "G", true), theirs, "Mira"},
        {"group, own", row("g", "G", true), own, ""},
        {"group, system", row("g", "G", true), system, ""},
        {"channel", row("c", "C", true, "channel"), theirs, ""},
        {"direct", row("d", "D"), theirs, ""},
        {"no chat", std::nullopt, theirs, ""},
    };
    for (const auto &c : cases) EXPECT_EQ(AppState::miniSender(c.chat, c.m), c.expect) << c.label;
}

TEST_F(MiniChatTest, OpenCloseDraftsAndPlace) {
    backend.reply(chatPath("GetHistory"), wireList({}));
    state->openMini("g");
    EXPECT_EQ(state->miniChat()->id, "g");
    state->miniSetDraft("for g");
    state->openMini("dm");
    EXPECT_EQ(state->miniDraft(), "");
    state->miniSetDraft("for dm");
    state->openMini("g");
    EXPECT_EQ(state->miniDraft(), "for g") << "each chat keeps its own text";

    // Dragged out of the window, the panel keeps a 60 x 44 part of its header inside.
    const QSizeF area(1000, 700);
    EXPECT_EQ(AppState::clampMiniPos({-900, -50}, area), QPointF(60 - 340, 0));
    EXPECT_EQ(AppState::clampMiniPos({5000, 5000}, area), QPointF(940, 656));
    EXPECT_EQ(AppState::clampMiniPos({470, 120}, area), QPointF(470, 120));

    // Closing releases the mini sub-window's handle and closes the full chat sub-window.
    state->fullController().windowId = 4242;
    state->miniController().windowId = 4343;
    state->closeMini();
    EXPECT_FALSE(state->composer.miniChatId);
    EXPECT_FALSE(state->fullController().windowId) << "cleared before the call";
    ASSERT_TRUE(settle([this] { return state->fullController().closeChain().isDone(); }));
    EXPECT_FALSE(state->miniController().windowId);
}

TEST_F(MiniChatTest, WhatTheMiniChatShowsIsReadAsInTheMainPane) {
    backend.reply(chatPath("GetHistory"), wireList({wireMessage("d1", 1), wireMessage("d2", 2)}));
    const auto readsOf = [this](const char *chatId, size_t expected) {
        std::vector<int> counts;
        for (const auto &call : requests("MarkRead", expected)) {
            const auto r = call.requestAs<tolvar::MarkReadRequest>();
            if (r.chat_id() == chatId) counts.push_back(r.count());
        }
        return counts;
    };
    // The history is here: opening reads it at once.
    state->chats[0].unread = 2;
    state->msgs["g"] = {incoming("m1", 1, "a"), incoming("m2", 2, "b")};
    state->sync.historyLoaded.insert("g");
    state->openMini("g");
    EXPECT_EQ(state->chats[0].unread, 0);
    EXPECT_EQ(readsOf("g", 1), std::vector<int>({2}));
    // The history still loading: read when it lands.
    state->chats[2].unread = 2;
    state->openMini("dm");
    EXPECT_TRUE(settle([this] { return state->chats[2].unread == 0; }));
    EXPECT_EQ(readsOf("dm", 2), std::vector<int>({2}));
    // The window behind others reads nothing.
    backend.clearCalls();
    state->closeMini();
    state->sync.appForeground = false;
    state->chats[0].unread = 1;
    state->openMini("g");
    EXPECT_EQ(state->chats[0].unread, 1);
    EXPECT_TRUE(requests("MarkRead").empty());
}

QCoro::Task<QVariant> recordPush(QString method, QVariant arguments, QStringList *log) {
    log->append(method + QLatin1Char('=') + arguments.toString());
    co_return QVariant();
}

// The main window's answer, or the failure's text.
QCoro::Task<QVariant> askMain(QString method, QVariantMap arguments) {
    const QString channel = QStringLiteral("tolvar_mini");
    const QVariant args = arguments;
    try {
        const QVariant answer = co_await platform::MultiWindow::invokeChannelMethod(channel, method, args);
        co_return answer;
    } catch (const std::exception &e) {
        co_return QVariant(QString::fromUtf8(e.what()));
    }
}

TEST_F(MiniChatTest, TheMainWindowAnswersItsMiniWindowOnlyForItsChatAndPushesChanges) {
    serveSends();
    QStringList pushes;
    QObject miniWindow;
    platform::MultiWindow::setChannelHandler(QStringLiteral("tolvar_mini_push"), &miniWindow,
                                             [&pushes](QString m, QVariant a) { return recordPush(m, a, &pushes); });
    auto *link = new MiniChatLink(*state, QStringLiteral("ch"), state.get());
    state->miniController().link = link;
    ASSERT_TRUE(link->answering());
    const QJsonObject args = MiniChatLink::startArguments(*state, QStringLiteral("ch"));
    EXPECT_EQ(args.value("w").toString(), "mini");
    EXPECT_EQ(args.value("name").toString(), "Channel");
    EXPECT_TRUE(args.value("canPost").toBool());

    // Another chat named by whatever window calls: refused, nothing sent.
    const QVariantMap other{{"chatId", "g"}, {"text", "sneaky"}};
    EXPECT_EQ(QCoro::waitFor(askMain("send", other)), QVariant(false));
    EXPECT_TRUE(sends().empty());
    const QVariantMap own{{"chatId", "ch"}, {"text", "from the small window"}};
    EXPECT_EQ(QCoro::waitFor(askMain("send", own)), QVariant(true));
    ASSERT_TRUE(settle([&] { return !pushes.isEmpty(); }));
    EXPECT_EQ(pushes.size(), 1) << "the changes of one turn make one push";
    EXPECT_TRUE(pushes.first().startsWith("messages=[{")) << pushes.first().toStdString();

    // The right to post goes: "permission" false.
    ChatAdminState reader;
    reader.myRole = QStringLiteral("member");
    state->admin.adminStates.insert(QStringLiteral("ch"), reader);
    state->notify();
    ASSERT_TRUE(settle([&] { return pushes.size() == 2; }));
    EXPECT_EQ(pushes.last(), "permission=false");

    // "close" drops the handle and the link.
    QPointer<MiniChatLink> guard(link);
    QCoro::waitFor(askMain("close", {}));
    ASSERT_TRUE(settle([&] { return !guard; }));
    EXPECT_FALSE(platform::MultiWindow::hasChannelHandler(QStringLiteral("tolvar_mini")));
}

TEST_F(MiniChatTest, AChannelPostFromASubWindowKeepsWhatWasTypedDuringTheSend) {
    serveSends(150ms);
    state->subWindow = true;
    openQuietly("ch");
    state->draft("first post");
    auto send = state->_sendDetachedChannelDraft();
    state->setDraft("typed meanwhile");
    run(std::move(send));
    EXPECT_EQ(state->openChat.draftText, "typed meanwhile");
    ASSERT_EQ(sends().size(), 1u);
    EXPECT_EQ(sends()[0].text(), "first post");

    // Unchanged during the send: the composer is emptied.
    backend.clearCalls();
    state->draft("second post");
    run(state->_sendDetachedChannelDraft());
    EXPECT_EQ(state->openChat.draftText, "");
    EXPECT_EQ(texts("ch"), QStringList({"first post", "second post"}));
}

}  // namespace

namespace {

TEST(FullChatControllerClose, ClosesRunInOrderAndAFailureBreaksNone) {
    FullChatController controller;
    QStringList order;
    QObject window;
    platform::MultiWindow::setWindowMethodHandler(9101, &window, [&order](const QString &m) { order << "w1:" + m; });
    controller.windowId = 9101;
    QPointer<Completion> first = &controller.close();
    controller.windowId = 9102;  // no window answers it: this close fails
    QPointer<Completion> second = &controller.close();
    QPointer<Completion> third = &controller.close();  // no handle left by then: calls nothing
    for (auto [c, name] : {std::pair{first, "first"}, std::pair{second, "second"}, std::pair{third, "third"}})
        QObject::connect(c.data(), &Completion::completed, &window,
                         [&order, name = QString::fromLatin1(name)] { order << name; });
    QCoro::waitFor(Completion::wait(&controller.closeChain()));
    EXPECT_EQ(order, QStringList({"w1:window_close", "first", "second", "third"}));
    EXPECT_FALSE(controller.windowId);
}

}  // namespace

}  // namespace mini_chat_test
