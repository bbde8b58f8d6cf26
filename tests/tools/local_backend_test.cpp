// The local backend's demo service: the client's account controller signs in with the demo
// account and restores the session, the signed-in session lists the demo chats, and the account
// keeps its settings document.

#include "demo_backend.h"
#include "fakes/test_certificate.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "services/auth_token_store.h"
#include "services/rpc_bridge.h"
#include "services/secret_store.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "support/task_outcome.h"
#include "support/ui_test.h"

#include "chat.grpc.pb.h"

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

namespace {

using ChatAsync = tolvar::ChatService::StubInterface::async_interface;

QCoro::Task<> noSleep(std::chrono::milliseconds) { co_return; }

struct Demo {
    fakes::FakeBackend backend;
    local_backend::DemoBackend demo{backend, {"demo@hadrel.local", "correct horse"}};
    platform::PreferencesStore prefs{QString()};
    platform::MemorySecureStore secure;
    AppState app{AppStateEnv{.preferences = &prefs, .secureStore = &secure}};

    std::unique_ptr<AuthController> controller() {
        AuthControllerEnv env;
        env.channel = backend.channel();
        env.tokenStore = AuthTokenStore(SecretStore(secure, prefs, QStringLiteral("tolvar_token"), noSleep));
        env.preferences = &prefs;
        return std::make_unique<AuthController>(app, std::move(env));
    }
};

TEST(LocalBackendTest, TheDemoAccountSignsInRestoresAndListsChats) {
    Demo d;
    auto auth = d.controller();
    QCoro::waitFor(auth->login("demo@hadrel.local", "wrong"));
    EXPECT_EQ(auth->status, AuthStatus::unknown);
    EXPECT_EQ(auth->error, "Неверная почта или пароль");

    QCoro::waitFor(auth->login("demo@hadrel.local", "correct horse"));
    ASSERT_EQ(auth->status, AuthStatus::signedIn);
    ASSERT_TRUE(auth->token);
    EXPECT_EQ(auth->user->email, "demo@hadrel.local");

    // A new window restores the stored session.
    auth.reset();
    auto restored = d.controller();
    QCoro::waitFor(restored->restore());
    ASSERT_EQ(restored->status, AuthStatus::signedIn);

    const QString token = *restored->token;
    ChatServiceClient chats(
        d.backend.channel(), RpcCallOptions(),
        {std::make_shared<AuthInterceptor>([token] { return std::optional<QString>(token); }, InstallIdProvider())});
    const tolvar::ChatList list =
        QCoro::waitFor(chats.unary(&ChatAsync::GetChats, "GetChats", tolvar::GetChatsRequest()));
    EXPECT_GE(list.chats_size(), 3);
    tolvar::HistoryRequest history;
    history.set_chat_id(list.chats(0).id());
    const tolvar::MessageList messages = QCoro::waitFor(chats.unary(&ChatAsync::GetHistory, "GetHistory", history));
    EXPECT_GT(messages.messages_size(), 0);

    // After sign-out the token no longer opens anything (the Logout call runs alongside).
    QCoro::waitFor(restored->logout());
    bool refused = false;
    for (int attempt = 0; attempt < 50 && !refused; ++attempt) {
        const auto outcome =
            testing_support::run(chats.unary(&ChatAsync::GetChats, "GetChats", tolvar::GetChatsRequest()));
        refused = testing_support::threw<RpcError>(outcome);
        if (!refused) testing_support::pump(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(refused);
}

TEST(LocalBackendTest, TheAccountKeepsItsLastSettingsDocument) {
    Demo d;
    auto auth = d.controller();
    QCoro::waitFor(auth->login("demo@hadrel.local", "correct horse"));
    ASSERT_EQ(auth->status, AuthStatus::signedIn);
    EXPECT_EQ(QCoro::waitFor(auth->getSettings()), QStringLiteral("{}"));
    QCoro::waitFor(auth->pushSettings(QStringLiteral(R"({"reduceMotion":true})")));
    QCoro::waitFor(auth->pushSettings(QStringLiteral(R"({"reduceMotion":false})")));

    auth.reset();
    auto restored = d.controller();
    QCoro::waitFor(restored->restore());
    EXPECT_EQ(QCoro::waitFor(restored->getSettings()), QStringLiteral(R"({"reduceMotion":false})"));
}

TEST(LocalBackendTest, ASentMessageIsEchoedServedAfterTheHistoryAndReadByThePeer) {
    Demo d;
    auto auth = d.controller();
    QCoro::waitFor(auth->login("demo@hadrel.local", "correct horse"));
    ASSERT_EQ(auth->status, AuthStatus::signedIn);
    const QString token = *auth->token;
    ChatServiceClient chats(
        d.backend.channel(), RpcCallOptions(),
        {std::make_shared<AuthInterceptor>([token] { return std::optional<QString>(token); }, InstallIdProvider())});
    const std::string chatId = "dm_u_mira";
    tolvar::HistoryRequest newest;
    newest.set_chat_id(chatId);
    newest.set_limit(50);
    const tolvar::MessageList before = QCoro::waitFor(chats.unary(&ChatAsync::GetHistory, "GetHistory", newest));
    ASSERT_GT(before.messages_size(), 0);
    const qint64 lastSeq = before.messages(before.messages_size() - 1).seq();

    tolvar::SendRequest send;
    send.set_chat_id(chatId);
    send.set_text("hello there");
    send.set_client_msg_id("k1");
    const tolvar::Message sent = QCoro::waitFor(chats.unary(&ChatAsync::SendMessage, "SendMessage", send));
    EXPECT_EQ(sent.seq(), lastSeq + 1);
    EXPECT_EQ(QCoro::waitFor(chats.unary(&ChatAsync::SendMessage, "SendMessage", send)).id(), sent.id())
        << "a repeated client message id is stored once";

    const tolvar::MessageList after = QCoro::waitFor(chats.unary(&ChatAsync::GetHistory, "GetHistory", newest));
    ASSERT_GT(after.messages_size(), 0);
    EXPECT_EQ(after.messages(after.messages_size() - 1).text(), "hello there");

    std::vector<std::string> echoes = d.demo.takeEchoes();
    ASSERT_EQ(echoes.size(), 1u) << "the message's echo, the read not yet";
    tolvar::Envelope read;
    for (int attempt = 0; attempt < 100 && read.type() != "read"; ++attempt) {
        testing_support::pump(std::chrono::milliseconds(50));
        for (const std::string &bytes : d.demo.takeEchoes()) read.ParseFromString(bytes);
    }
    EXPECT_EQ(read.type(), "read");
    EXPECT_EQ(read.chat_id(), chatId);
    EXPECT_EQ(read.read_seq(), sent.seq());

    // A chat list loaded after the read carries it, with the sent message as the preview, so a
    // reload keeps the double check.
    const auto listed = [&] {
        const tolvar::ChatList list =
            QCoro::waitFor(chats.unary(&ChatAsync::GetChats, "GetChats", tolvar::GetChatsRequest()));
        for (const tolvar::Chat &chat : list.chats())
            if (chat.id() == chatId) return chat;
        return tolvar::Chat();
    };
    tolvar::Chat chat = listed();
    EXPECT_EQ(chat.peer_read_seq(), sent.seq());
    EXPECT_EQ(chat.prev(), "hello there");
    EXPECT_EQ(chat.time_unix(), sent.time_unix());
    EXPECT_EQ(chat.unread(), 0);

    // A message from the peer is unread until the account reads up to it.
    d.demo.receive("u_mira", "ping", std::chrono::milliseconds(0));
    chat = listed();
    EXPECT_EQ(chat.prev(), "ping");
    EXPECT_EQ(chat.unread(), 1);
    EXPECT_EQ(chat.peer_read_seq(), sent.seq()) << "the peer's own mark stays";
    tolvar::MarkReadRequest mark;
    mark.set_chat_id(chatId);
    mark.set_up_to_seq(sent.seq() + 1);
    QCoro::waitFor(chats.unary(&ChatAsync::MarkRead, "MarkRead", mark));
    EXPECT_EQ(listed().unread(), 0);
}

TEST(LocalBackendTest, DemoHistoryCarriesTheDayOfEachMessage) {
    // The pane's day separators read a message's day from its epoch seconds (or its date), the
    // meta its time text: all three must name the same local moment, and a chat written
    // yesterday must be dated yesterday rather than fall under today.
    Demo d;
    auto auth = d.controller();
    QCoro::waitFor(auth->login("demo@hadrel.local", "correct horse"));
    ASSERT_EQ(auth->status, AuthStatus::signedIn);
    const QString token = *auth->token;
    ChatServiceClient chats(
        d.backend.channel(), RpcCallOptions(),
        {std::make_shared<AuthInterceptor>([token] { return std::optional<QString>(token); }, InstallIdProvider())});
    const QDate today = QDate::currentDate();
    const struct {
        const char *chat;
        QDate newestDay;
    } cases[] = {{"dm_u_mira", today}, {"dm_u_oleg", today.addDays(-1)}, {"g_team", today}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chat);
        tolvar::HistoryRequest history;
        history.set_chat_id(c.chat);
        const tolvar::MessageList list = QCoro::waitFor(chats.unary(&ChatAsync::GetHistory, "GetHistory", history));
        ASSERT_GT(list.messages_size(), 0);
        for (const tolvar::Message &m : list.messages()) {
            ASSERT_GE(m.time_unix(), 1) << m.id();
            const QDateTime at = QDateTime::fromSecsSinceEpoch(m.time_unix());
            EXPECT_EQ(QString::fromStdString(m.date()), at.date().toString(QStringLiteral("yyyy-MM-dd"))) << m.id();
            EXPECT_EQ(QString::fromStdString(m.time()), at.time().toString(QStringLiteral("HH:mm"))) << m.id();
        }
        const tolvar::Message &newest = list.messages(list.messages_size() - 1);
        EXPECT_EQ(QDateTime::fromSecsSinceEpoch(newest.time_unix()).date(), c.newestDay);
    }
    // The group's older page was written the day before its newest messages.
    tolvar::HistoryRequest oldest;
    oldest.set_chat_id("g_team");
    const tolvar::MessageList team = QCoro::waitFor(chats.unary(&ChatAsync::GetHistory, "GetHistory", oldest));
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(team.messages(0).time_unix()).date(), today.addDays(-1));
}

TEST(LocalBackendTest, EachChatRowCarriesItsNewestMessagesLineAndMoment) {
    // The list orders chats by the row's moment and shows the row's line before any history is
    // loaded: both must be those of the newest message, or opening a chat would reorder the list
    // and change its line.
    Demo d;
    auto auth = d.controller();
    QCoro::waitFor(auth->login("demo@hadrel.local", "correct horse"));
    ASSERT_EQ(auth->status, AuthStatus::signedIn);
    const QString token = *auth->token;
    ChatServiceClient chats(
        d.backend.channel(), RpcCallOptions(),
        {std::make_shared<AuthInterceptor>([token] { return std::optional<QString>(token); }, InstallIdProvider())});
    const tolvar::ChatList list =
        QCoro::waitFor(chats.unary(&ChatAsync::GetChats, "GetChats", tolvar::GetChatsRequest()));
    const std::map<std::string, std::string> lines{{"dm_u_mira", "📷 Фото"}, {"dm_u_oleg", "Спасибо!"}};
    for (const tolvar::Chat &chat : list.chats()) {
        SCOPED_TRACE(chat.id());
        tolvar::HistoryRequest history;
        history.set_chat_id(chat.id());
        const tolvar::MessageList page = QCoro::waitFor(chats.unary(&ChatAsync::GetHistory, "GetHistory", history));
        ASSERT_GT(page.messages_size(), 0);
        const tolvar::Message &newest = page.messages(page.messages_size() - 1);
        EXPECT_EQ(chat.time_unix(), newest.time_unix());
        if (const auto line = lines.find(chat.id()); line != lines.end()) {
            EXPECT_EQ(chat.prev(), line->second);
        }
    }
}

TEST(LocalBackendTest, APersonHasOnePictureInEveryRecord) {
    // The chat row, the user record (message authors, profiles) and the member list (mentions)
    // all name the same photo for one person.
    Demo d;
    auto auth = d.controller();
    QCoro::waitFor(auth->login("demo@hadrel.local", "correct horse"));
    ASSERT_EQ(auth->status, AuthStatus::signedIn);
    const QString token = *auth->token;
    ChatServiceClient chats(
        d.backend.channel(), RpcCallOptions(),
        {std::make_shared<AuthInterceptor>([token] { return std::optional<QString>(token); }, InstallIdProvider())});
    const tolvar::ChatList list =
        QCoro::waitFor(chats.unary(&ChatAsync::GetChats, "GetChats", tolvar::GetChatsRequest()));
    tolvar::GetChatMembersRequest membersOf;
    membersOf.set_chat_id("g_team");
    const tolvar::ChatMembersResponse members =
        QCoro::waitFor(chats.unary(&ChatAsync::GetChatMembers, "GetChatMembers", membersOf));
    int checked = 0;
    for (const tolvar::Chat &chat : list.chats()) {
        if (chat.peer_id().empty()) continue;
        SCOPED_TRACE(chat.peer_id());
        ASSERT_FALSE(chat.avatar_url().empty());
        tolvar::GetUserRequest request;
        request.set_user_id(chat.peer_id());
        const tolvar::UserResult user = QCoro::waitFor(chats.unary(&ChatAsync::GetUser, "GetUser", request));
        EXPECT_EQ(user.avatar_url(), chat.avatar_url());
        for (const tolvar::ChatMember &member : members.members()) {
            if (member.id() != chat.peer_id()) continue;
            EXPECT_EQ(member.avatar_url(), chat.avatar_url());
        }
        ++checked;
    }
    EXPECT_GE(checked, 2);
}

#ifndef NDEBUG
// The process's channel is made once, on first use, from the environment of that moment, and a
// window state asks for it lazily, so another test of this program may have made it already.
// The check therefore runs in a fresh process of this program that has the override from its start.
TEST(LocalBackendTest, ADevelopmentBuildReachesTheLocalBackendThroughTheEnvironment) {
    if (qEnvironmentVariableIsSet("HADREL_DEV_BACKEND")) {
        // The fresh process. No channel given: the controller takes the process's channel.
        platform::PreferencesStore prefs{QString()};
        platform::MemorySecureStore secure;
        AppState app{AppStateEnv{.preferences = &prefs, .secureStore = &secure}};
        AuthControllerEnv env;
        env.tokenStore = AuthTokenStore(SecretStore(secure, prefs, QStringLiteral("tolvar_token"), noSleep));
        env.preferences = &prefs;
        AuthController auth(app, std::move(env));
        QCoro::waitFor(auth.login("demo@hadrel.local", "correct horse"));
        EXPECT_EQ(auth.status, AuthStatus::signedIn);
        EXPECT_FALSE(auth.error);
        app.dispose();
        return;
    }
    Demo d;
    QTemporaryDir dir;
    const QString caPath = dir.filePath(QStringLiteral("ca.pem"));
    QFile ca(caPath);
    ASSERT_TRUE(ca.open(QIODevice::WriteOnly));
    ca.write(QByteArray::fromStdString(fakes::sharedTestCertificate().certificatePem));
    ca.close();

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HADREL_DEV_BACKEND"), QString::fromStdString(d.backend.address()));
    environment.insert(QStringLiteral("HADREL_DEV_BACKEND_CA"), caPath);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))});
    ASSERT_TRUE(child.waitForStarted(10000));
    // The backend keeps serving on this thread while the child signs in.
    const bool ended = testing_support::waitUntil([&child] { return child.state() == QProcess::NotRunning; },
                                                  std::chrono::seconds(60));
    if (!ended) child.kill();
    child.waitForFinished(10000);
    const QByteArray output = child.readAll();
    EXPECT_TRUE(ended);
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();
}
#endif

}  // namespace
