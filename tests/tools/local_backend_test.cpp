// The local backend's demo service: the client's account controller signs in with the demo
// account and restores the session, the signed-in session lists the demo chats, each account keeps
// its own list, settings and drafts, and search answers as the service does.

#include "demo_backend.h"
#include "demo_clip_files.h"
#include "demo_documents.h"
#include "demo_media.h"
#include "demo_topics.h"
#include "demo_many_chats.h"
#include "fakes/test_certificate.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "services/auth_token_store.h"
#include "services/playback/eq_share.h"
#include "services/rpc_bridge.h"
#include "services/secret_store.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "support/no_sleep.h"
#include "support/task_outcome.h"
#include "support/ui_test.h"

#include "auth.grpc.pb.h"
#include "chat.grpc.pb.h"

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <map>
#include <set>

namespace local_backend_test {

namespace {

using ChatAsync = tolvar::ChatService::StubInterface::async_interface;
using AuthAsync = tolvar::AuthService::StubInterface::async_interface;

using testing_support::noSleep;

// Calls the demo service the way the client does, through its stubs and account controller, and
// checks the replies together with the live envelopes the calls leave behind. A test makes a Demo,
// gets a session from demoToken() or newAccountToken(), and calls through chatsAs(), which sends
// that token along. Live events are not delivered here: they gather in the backend until the test
// takes them out, and what one take returns the next does not. All state sits in the Demo, so a
// second Demo is a separate backend, and a restart is played by a file carried from one to the
// other.
struct Demo {
    // `start`: the moment the backend started; 0 for now.
    explicit Demo(std::time_t start = 0)
        : demo(backend, {"demo@hadrel.local", "correct horse"}, start) {}

    fakes::FakeBackend backend;
    local_backend::DemoBackend demo;
    platform::PreferencesStore prefs{QString()};
    platform::MemorySecureStore secure;
    AppState app{AppStateEnv{.preferences = &prefs, .secureStore = &secure}};

    // Controllers made from one Demo share its keychain and preferences, so a session stored by
    // one is found by restore() in the next.
    std::unique_ptr<AuthController> controller() {
        AuthControllerEnv env;
        env.channel = backend.channel();
        env.tokenStore = AuthTokenStore(SecretStore(secure, prefs, QStringLiteral("tolvar_token"), noSleep));
        env.preferences = &prefs;
        return std::make_unique<AuthController>(app, std::move(env));
    }

    // The chat service as the session of `token` calls it.
    std::unique_ptr<ChatServiceClient> chatsAs(const QString &token) {
        // The token is copied into the interceptor, so the client goes on sending it after a
        // sign-out. A token that names no session makes a client just the same; the refusal comes
        // with the first call.
        return std::make_unique<ChatServiceClient>(
            backend.channel(), RpcCallOptions(),
            RpcInterceptorList{std::make_shared<AuthInterceptor>([token] { return std::optional<QString>(token); },
                                                                 InstallIdProvider())});
    }

    // A session of the demo account, through the client's own sign-in.
    QString demoToken() {
        // The controller is dropped on return without a logout, so the session stays open for the
        // calls made with its token.
        auto auth = controller();
        QCoro::waitFor(auth->login("demo@hadrel.local", "correct horse"));
        return auth->token.value_or(QString());
    }

    // A session of an account registered through the card's road: registration, then the e-mail
    // code (the pending token carries it after "|").
    QString newAccountToken(const std::string &email) {
        AuthServiceClient auth(backend.channel(), RpcCallOptions(), {});
        tolvar::RegisterRequest registration;
        registration.set_name("Новичок");
        registration.set_email(email);
        registration.set_password("long enough");
        registration.set_accepted_terms(true);
        // The registration alone gives no session, just a pending token; the session comes with
        // the VerifyEmail call below.
        const tolvar::AuthResponse pending = QCoro::waitFor(auth.unary(&AuthAsync::Register, "Register", registration));
        const std::string carried = pending.pending_token();
        tolvar::VerifyEmailRequest verify;
        // Splits at the first "|": "abc|123456" gives the token "abc" and the code "123456". The
        // backend puts the code there because no mail is read in the test.
        verify.set_pending_token(carried.substr(0, carried.find('|')));
        verify.set_code(carried.substr(carried.find('|') + 1));
        const tolvar::AuthResponse session = QCoro::waitFor(auth.unary(&AuthAsync::VerifyEmail, "VerifyEmail", verify));
        return QString::fromStdString(session.token());
    }
};

// Asks for the list anew on each call, so it shows what a reloaded client would see. For a chat
// that is not listed it returns a default row with an empty id; its draft, line and counts are
// empty too, so test the id to learn whether the chat is there.
tolvar::Chat rowOf(ChatServiceClient &chats, const std::string &chatId) {
    const tolvar::ChatList list =
        QCoro::waitFor(chats.unary(&ChatAsync::GetChats, "GetChats", tolvar::GetChatsRequest()));
    for (const tolvar::Chat &chat : list.chats())
        if (chat.id() == chatId) return chat;
    return tolvar::Chat();
}

// The status a call ends with: OK, or the code of its failure.
template <typename T>
RpcCode statusOf(QCoro::Task<T> task) {
    // run() turns a failure into an outcome instead of letting it out of the test.
    const testing_support::Outcome<T> outcome = testing_support::run(std::move(task));
    if (!outcome.error) return RpcCode::Ok;
    // The error is held as an exception pointer and has to be thrown again to learn its type. Any
    // failure that is not an RpcError ends as Unknown, so it cannot pass for Ok.
    try {
        std::rethrow_exception(outcome.error);
    } catch (const RpcError &e) {
        return e.code;
    } catch (...) {}
    return RpcCode::Unknown;
}

TEST(LocalBackendTest, TheDemoAccountSignsInRestoresAndListsChats) {
    Demo d;
    auto auth = d.controller();
    QCoro::waitFor(auth->login("demo@hadrel.local", "wrong"));
    // A refused sign-in has no status of its own: it falls back to unknown, and the reason is in
    // `error`.
    EXPECT_EQ(auth->status, AuthStatus::unknown);
    EXPECT_EQ(auth->error, "Неверная почта или пароль");

    QCoro::waitFor(auth->login("demo@hadrel.local", "correct horse"));
    ASSERT_EQ(auth->status, AuthStatus::signedIn);
    ASSERT_TRUE(auth->token);
    EXPECT_EQ(auth->user->email, "demo@hadrel.local");

    // A new window restores the stored session.
    auth.reset();
    // The first controller is gone, so this one can get the session only from the stores in the
    // Demo.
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
    // The refusal may come a little late, so the list is asked for up to 50 times with 20 ms
    // between; calls that still succeed before the backend has handled the logout are no failure.
    for (int attempt = 0; attempt < 50 && !refused; ++attempt) {
        const auto outcome =
            testing_support::run(chats.unary(&ChatAsync::GetChats, "GetChats", tolvar::GetChatsRequest()));
        refused = testing_support::threw<RpcError>(outcome);
        if (!refused) testing_support::pump(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(refused);
}

TEST(LocalBackendTest, TheOwnNameCheckHasItsOwnTakenNamesApartFromAChatsTag) {
    Demo d;
    auto auth = d.controller();
    QCoro::waitFor(auth->login("demo@hadrel.local", "correct horse"));
    ASSERT_EQ(auth->status, AuthStatus::signedIn);
    // `valid` judges the form of the name and `available` whether it is free, so a taken name is
    // valid but not available, and a badly formed one is neither. "@Admin" counts as taken:
    // neither the sign in front nor the capital makes it another name.
    struct Case {
        const char *name;
        bool valid, available;
    };
    // "hadrel" is taken only as a chat's tag; "anna" is a demo person's name.
    const Case cases[] = {{"anna", true, false},      {"@Admin", true, false}, {"hadrel", true, true},
                          {"new_name_1", true, true}, {"ab", false, false},    {"имя", false, false}};
    for (const Case &c : cases) {
        const std::optional<UsernameCheck> reply = QCoro::waitFor(auth->checkUsername(QString::fromUtf8(c.name)));
        // No reply at all means that the check itself failed, which is different from a reply that
        // says no.
        ASSERT_TRUE(reply) << c.name;
        EXPECT_EQ(reply->valid, c.valid) << c.name;
        EXPECT_EQ(reply->available, c.available) << c.name;
    }
}

TEST(LocalBackendTest, TheAccountKeepsItsLastSettingsDocument) {
    Demo d;
    auto auth = d.controller();
    QCoro::waitFor(auth->login("demo@hadrel.local", "correct horse"));
    ASSERT_EQ(auth->status, AuthStatus::signedIn);
    // The demo account starts with its profile track; the last document pushed replaces it.
    EXPECT_TRUE(QCoro::waitFor(auth->getSettings()).value_or(QString()).contains(QStringLiteral("profileMusic")));
    QCoro::waitFor(auth->pushSettings(QStringLiteral(R"({"reduceMotion":true})")));
    // The second push has to win as a whole. The exact comparison at the end would fail if
    // documents were merged, since the profile track from the start would still be in there.
    QCoro::waitFor(auth->pushSettings(QStringLiteral(R"({"reduceMotion":false})")));

    auth.reset();
    auto restored = d.controller();
    QCoro::waitFor(restored->restore());
    // Read through a new controller, so the document comes from the account on the backend and not
    // from the memory of the one that pushed it.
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
    // A history page runs from the oldest to the newest message, so the last entry carries the
    // highest number and the next message must get the one after it.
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

    // Taken straight after the send, while the peer's read is still on its way. One echo, although
    // the request was sent twice, shows that the repeat was not announced either.
    std::vector<std::string> echoes = d.demo.takeEchoes();
    ASSERT_EQ(echoes.size(), 1u) << "the message's echo, the read not yet";
    tolvar::Envelope read;
    // The read comes on a timer in the backend, so the loop keeps events turning for up to 100
    // rounds of 50 ms and stops once a read is there.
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
    // The row is checked soon after the read on purpose: this peer also answers a text some
    // seconds later, and with that answer the line, the number and the unread count would be
    // different ones.
    tolvar::Chat chat = listed();
    EXPECT_EQ(chat.peer_read_seq(), sent.seq());
    EXPECT_EQ(chat.prev(), "Ты: hello there");
    EXPECT_EQ(chat.time_unix(), sent.time_unix());
    EXPECT_EQ(chat.last_seq(), sent.seq());
    EXPECT_TRUE(chat.last_out()) << "the row knows its last message is the account's own";
    EXPECT_EQ(chat.unread(), 0);

    // A message from the peer is unread until the account reads up to it.
    d.demo.receive("u_mira", "ping", std::chrono::milliseconds(0));
    chat = listed();
    EXPECT_EQ(chat.prev(), "ping");
    EXPECT_FALSE(chat.last_out());
    // Both sides share one numbering in a chat, so the peer's message takes the number after the
    // account's own.
    EXPECT_EQ(chat.last_seq(), sent.seq() + 1);
    EXPECT_EQ(chat.unread(), 1);
    EXPECT_EQ(chat.peer_read_seq(), sent.seq()) << "the peer's own mark stays";
    tolvar::MarkReadRequest mark;
    mark.set_chat_id(chatId);
    // The mark includes the number it names: reading up to the peer's message itself brings the
    // count from 1 to 0.
    mark.set_up_to_seq(sent.seq() + 1);
    QCoro::waitFor(chats.unary(&ChatAsync::MarkRead, "MarkRead", mark));
    EXPECT_EQ(listed().unread(), 0);
}

TEST(LocalBackendTest, MiraAnswersATextAFewSecondsLaterAfterTheMessageItAnswers) {
    Demo d;
    auto auth = d.controller();
    QCoro::waitFor(auth->login("demo@hadrel.local", "correct horse"));
    ASSERT_EQ(auth->status, AuthStatus::signedIn);
    const QString token = *auth->token;
    ChatServiceClient chats(
        d.backend.channel(), RpcCallOptions(),
        {std::make_shared<AuthInterceptor>([token] { return std::optional<QString>(token); }, InstallIdProvider())});
    tolvar::SendRequest send;
    send.set_chat_id("dm_u_mira");
    send.set_text("как дела?");
    const tolvar::Message sent = QCoro::waitFor(chats.unary(&ChatAsync::SendMessage, "SendMessage", send));
    // A message of another kind without text gets no answer.
    tolvar::SendRequest sticker;
    sticker.set_chat_id("dm_u_mira");
    sticker.set_sticker("tlv:tlv_clap");
    QCoro::waitFor(chats.unary(&ChatAsync::SendMessage, "SendMessage", sticker));

    QElapsedTimer clock;
    clock.start();
    std::vector<tolvar::Message> answers;
    // Runs for up to 8 s and stops at the first round that brought an answer, so the time read
    // afterwards is the time the answer took.
    while (clock.elapsed() < 8000 && answers.empty()) {
        testing_support::pump(std::chrono::milliseconds(50));
        for (const std::string &bytes : d.demo.takeEchoes()) {
            tolvar::Envelope envelope;
            envelope.ParseFromString(bytes);
            // Leaves out the echoes of the account's own text and sticker, which are marked `out`,
            // and the reads, which carry no message.
            if (envelope.has_message() && !envelope.message().out()) answers.push_back(envelope.message());
        }
    }
    ASSERT_EQ(answers.size(), 1u);
    // The clock started after both sends, so the true delay since the text is slightly longer than
    // what is measured.
    EXPECT_GE(clock.elapsed(), 2000) << "the answer is not immediate";
    EXPECT_EQ(answers[0].text(), "👍");
    EXPECT_EQ(answers[0].sender_id(), "u_mira");
    // The sticker took the number right after the text, and the answer comes behind both: if the
    // text is 20, the sticker is 21 and the answer 22.
    EXPECT_EQ(answers[0].seq(), sent.seq() + 2);
    // Waits on so that a second answer, one to the sticker, would have time to arrive before the
    // test states that there is none.
    testing_support::pump(std::chrono::milliseconds(3500));
    for (const std::string &bytes : d.demo.takeEchoes()) {
        tolvar::Envelope envelope;
        envelope.ParseFromString(bytes);
        EXPECT_FALSE(envelope.has_message()) << "one answer for the one text";
    }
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
    // The local day, to match the local times that fromSecsSinceEpoch() gives below. Message days
    // are judged in the zone the test runs in, not in UTC.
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
            // Zero would stand for an unset moment and show up below as a day in 1970, so it is
            // caught first.
            ASSERT_GE(m.time_unix(), 1) << m.id();
            const QDateTime at = QDateTime::fromSecsSinceEpoch(m.time_unix());
            EXPECT_EQ(QString::fromStdString(m.date()), at.date().toString(QStringLiteral("yyyy-MM-dd"))) << m.id();
            EXPECT_EQ(QString::fromStdString(m.time()), at.time().toString(QStringLiteral("HH:mm"))) << m.id();
        }
        const tolvar::Message &newest = list.messages(list.messages_size() - 1);
        EXPECT_EQ(QDateTime::fromSecsSinceEpoch(newest.time_unix()).date(), c.newestDay);
    }
    // The group's older messages go back three months, oldest first, the newest of them yesterday.
    tolvar::HistoryRequest oldest;
    oldest.set_chat_id("g_team");
    const tolvar::MessageList team = QCoro::waitFor(chats.unary(&ChatAsync::GetHistory, "GetHistory", oldest));
    // Message 0 is the oldest on the page because the list runs forward in time; no limit is set,
    // and the page still reaches back to it.
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(team.messages(0).time_unix()).date(), today.addDays(-91));
    // Neighbours may share a second, so equal moments are allowed; a step back is not.
    for (int i = 1; i < team.messages_size(); ++i)
        EXPECT_LE(team.messages(i - 1).time_unix(), team.messages(i).time_unix()) << i;
    // Index 149 is the 150th message, the last of the older block; what comes after it was written
    // on the day of the start.
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(team.messages(149).time_unix()).date(), today.addDays(-1));

    // Lookups: a case-blind text, or a media kind, paged back with before_seq.
    const struct {
        const char *query;
        const char *kind;
        // An exclusive upper bound on the number; 0 sets none and gives the newest matches.
        std::int64_t beforeSeq;
        int limit;
        // The expected numbers, oldest first. "сообщение 14" matches message 14 and also 140 to
        // 149. With a limit of 3 the newest three remain, 147 to 149, with more behind them. With
        // a bound of 141 only 14 and 140 are left, and nothing remains to page.
        std::vector<std::int64_t> seqs;
        bool hasMore;
    } lookups[] = {
        {"сообщение 14", "", 0, 3, {147, 148, 149}, true},
        {"сообщение 14", "", 141, 50, {14, 140}, false},
        {"", "music", 0, 50, {64}, false},
        {"", "voice", 0, 50, {30}, false},
        {"", "files", 0, 50, {12, 47}, false},
        {"", "media", 0, 1, {159}, true},
    };
    for (const auto &l : lookups) {
        SCOPED_TRACE(std::string(l.query) + "/" + l.kind + "/" + std::to_string(l.beforeSeq));
        tolvar::HistoryRequest request;
        request.set_chat_id("g_team");
        request.set_query(l.query);
        // Each lookup fills either the query or the kind; the one left empty sets no condition.
        request.set_material_kind(l.kind);
        request.set_before_seq(l.beforeSeq);
        request.set_limit(l.limit);
        const tolvar::MessageList page = QCoro::waitFor(chats.unary(&ChatAsync::GetHistory, "GetHistory", request));
        std::vector<std::int64_t> seqs;
        for (const tolvar::Message &m : page.messages()) seqs.push_back(m.seq());
        EXPECT_EQ(seqs, l.seqs);
        EXPECT_EQ(page.has_more(), l.hasMore);
    }
}

TEST(LocalBackendTest, TheForumsLongTopicPagesByBeforeSeqInValidText) {
    // The topic of 450 messages and one just written comes in pages of 200, each older than the one before; every
    // text is valid UTF-8, or the client could not read the page that carries it.
    Demo d;
    auto chats = d.chatsAs(d.demoToken());
    // A message written into the topic now is its newest and comes in the first page.
    tolvar::SendRequest send;
    send.set_chat_id("g_forum");
    send.set_text("в тему");
    send.set_thread_root_id("t_news");
    send.set_client_msg_id("k_topic");
    QCoro::waitFor(chats->unary(&ChatAsync::SendMessage, "SendMessage", send));
    std::int64_t before = 0;
    std::vector<int> sizes;
    std::set<std::string> ids;
    // Three pages are enough. The limit of five is there so that a `has_more` that stays true ends
    // in a failed check and not in an endless loop.
    for (int page = 0; page < 5; ++page) {
        tolvar::GetThreadRequest request;
        request.set_chat_id("g_forum");
        request.set_root_message_id("t_news");
        request.set_before_seq(before);
        request.set_limit(200);
        // A page the client cannot read fails the call: seen as a failure, not a hang.
        const auto outcome = testing_support::run(chats->unary(&ChatAsync::GetThread, "GetThread", request));
        // Stops at once, since the page's value is read next and a failed call has none.
        ASSERT_FALSE(outcome.error) << "page " << page;
        const tolvar::MessageList &list = *outcome.value;
        sizes.push_back(list.messages_size());
        std::int64_t oldest = 0;
        for (const tolvar::Message &m : list.messages()) {
            ids.insert(m.id());
            // Decoding puts a replacement character where bytes are broken, so only valid UTF-8
            // comes back from the round trip unchanged.
            EXPECT_EQ(QString::fromUtf8(m.text().data(), qsizetype(m.text().size())).toUtf8().toStdString(), m.text());
            // The first page is asked for without a bound, so there is nothing to compare it with.
            if (before > 0) {
                EXPECT_LT(m.seq(), before);
            }
            // Looks for the lowest number by comparing, so the paging does not rest on the order
            // inside a page.
            if (oldest == 0 || m.seq() < oldest) oldest = m.seq();
        }
        if (!list.has_more()) break;
        before = oldest;
    }
    // 450 seeded messages and the one sent above make 451: two full pages of 200 and a last one of
    // 51.
    EXPECT_EQ(sizes, (std::vector<int>{200, 200, 51}));
    // The ids went into a set, so 451 of them also means that no message came on two pages.
    EXPECT_EQ(ids.size(), 451u);
}

TEST(LocalBackendTest, TheClipsChatHoldsVoiceNotesAroundARoundVideoMusicAndAnEqualiserLink) {
    Demo d;
    auto chats = d.chatsAs(d.demoToken());
    tolvar::HistoryRequest history;
    history.set_chat_id("dm_u_lev");
    const tolvar::MessageList page = QCoro::waitFor(chats->unary(&ChatAsync::GetHistory, "GetHistory", history));
    // Gets one letter for each piece found, in the order of the chat, so that one string compares
    // both the kinds and their sequence.
    std::string order;  // v: voice note, c: round video, m: music file, e: equaliser link
    for (const tolvar::Message &m : page.messages()) {
        SCOPED_TRACE(m.id());
        if (m.has_voice()) {
            order += 'v';
            EXPECT_TRUE(QString::fromStdString(m.voice().url()).startsWith("/media/demo_clip_"));
            EXPECT_GT(m.voice().wave_size(), 0);
            EXPECT_FALSE(m.voice().dur().empty());
        }
        if (m.has_circle()) {
            order += 'c';
            EXPECT_TRUE(QString::fromStdString(m.circle().url()).startsWith("/media/demo_clip_"));
        }
        // Adds a letter for each file, not for each message: a message with several tracks would
        // give several.
        for (const tolvar::MediaItem &item : m.media()) {
            order += 'm';
            EXPECT_TRUE(QString::fromStdString(item.mime()).startsWith("audio/"));
            EXPECT_GT(item.size(), 0);
            EXPECT_FALSE(item.dur().empty());
        }
        if (parseEqShareLink(QString::fromStdString(m.text()))) order += 'e';
    }
    EXPECT_EQ(order, "vcvmmmme");
}

TEST(LocalBackendTest, ProfilesCarryTheirDetailsBlockingIsKeptAndMirasChatSharesEveryKind) {
    Demo d;
    const QString token = d.demoToken();
    auto chats = d.chatsAs(token);
    // Sends the request as the demo account, which is how the service shows the profile to that
    // viewer.
    const auto user = [&chats](const char *id) {
        tolvar::GetUserRequest request;
        request.set_user_id(id);
        return QCoro::waitFor(chats->unary(&ChatAsync::GetUser, "GetUser", request));
    };
    const tolvar::UserResult mira = user("u_mira");
    EXPECT_FALSE(mira.bio().empty());
    EXPECT_EQ(mira.username(), "mira");
    // The main name is also the first in the list of all names.
    EXPECT_EQ(std::vector<std::string>(mira.usernames().begin(), mira.usernames().end()),
              (std::vector<std::string>{"mira", "mira_photo"}));
    EXPECT_EQ(mira.banner().rfind("linear-gradient", 0), 0u);
    EXPECT_FALSE(mira.banned());
    // The counterpart to the check above, so that the flag is seen in both states.
    EXPECT_TRUE(user("u_lev").banned());

    // Blocking is kept per account and listed back.
    AuthServiceClient auth(d.backend.channel(), RpcCallOptions(),
                           RpcInterceptorList{std::make_shared<AuthInterceptor>(
                               [token] { return std::optional<QString>(token); }, InstallIdProvider())});
    // The reply holds the whole block list after the change, not just the id that was touched:
    // unblocking the only entry gives an empty list.
    const auto setBlocked = [&auth](const char *id, bool blocked) {
        tolvar::SetBlockedRequest request;
        request.set_user_id(id);
        request.set_blocked(blocked);
        const tolvar::BlockedResponse reply = QCoro::waitFor(auth.unary(&AuthAsync::SetBlocked, "SetBlocked", request));
        return std::vector<std::string>(reply.user_ids().begin(), reply.user_ids().end());
    };
    EXPECT_EQ(setBlocked("u_oleg", true), std::vector<std::string>{"u_oleg"});
    const tolvar::BlockedResponse listed =
        QCoro::waitFor(auth.unary(&AuthAsync::ListBlocked, "ListBlocked", tolvar::ListBlockedRequest()));
    ASSERT_EQ(listed.user_ids_size(), 1);
    EXPECT_EQ(listed.user_ids(0), "u_oleg");
    EXPECT_TRUE(setBlocked("u_oleg", false).empty());

    // What the profile's media browser pages by kind: photos and a video, two files, a track and
    // a voice note.
    const auto count = [&chats](const char *kind) {
        tolvar::HistoryRequest history;
        history.set_chat_id("dm_u_mira");
        history.set_material_kind(kind);
        const tolvar::MessageList page = QCoro::waitFor(chats->unary(&ChatAsync::GetHistory, "GetHistory", history));
        return page.messages_size();
    };
    EXPECT_GE(count("media"), 4);
    EXPECT_EQ(count("files"), 2);
    EXPECT_GE(count("music"), 1);
    EXPECT_GE(count("voice"), 1);

    // Its video is a file the web half serves, so that it plays.
    tolvar::HistoryRequest media;
    media.set_chat_id("dm_u_mira");
    media.set_material_kind("media");
    int videos = 0;
    const tolvar::MessageList shared = QCoro::waitFor(chats->unary(&ChatAsync::GetHistory, "GetHistory", media));
    for (const tolvar::Message &m : shared.messages()) {
        for (const tolvar::MediaItem &item : m.media()) {
            // The media kind covers photos as well as videos, and only the videos have to lead to
            // a clip file.
            if (item.kind() != "video") continue;
            ++videos;
            EXPECT_TRUE(local_backend::demoClipFile(QString::fromStdString(item.url()))) << item.url();
        }
    }
    EXPECT_EQ(videos, 1);
}

TEST(LocalBackendTest, TheFixedHistoryEndsBeforeTheStartSoAMessageSentNowIsTheNewest) {
    // The demo's messages of today were written at fixed clock times; started before them, the
    // backend would date them in the future, and a message sent now would sort below them. They
    // keep their order, and their days: early in the day they are squeezed after midnight.
    // A start is never later than now (a backend starts at the moment it runs): a clock time
    // still ahead today is taken on the day before.
    const QDateTime now = QDateTime::currentDateTime();
    // Run at 05:00, lastAt(07:00) gives 07:00 of the day before; run at 09:00, it gives 07:00 of
    // the same day. Either way the start lies in the past.
    const auto lastAt = [&now](QTime time) {
        const QDateTime todayAt(now.date(), time);
        return todayAt <= now ? todayAt : QDateTime(now.date().addDays(-1), time);
    };
    const struct {
        const char *name;
        QDateTime start;
    } starts[] = {
        {"early morning, before the fixed clock times", lastAt(QTime(7, 0))},
        {"just after midnight", lastAt(QTime(0, 30))},
        {"now", now},
    };
    for (const auto &s : starts) {
        SCOPED_TRACE(s.name);
        // The day of the start, which may be yesterday by the real clock; the expected days below
        // are counted from it.
        const QDate today = s.start.date();
        const std::time_t start = static_cast<std::time_t>(s.start.toSecsSinceEpoch());
        Demo d(start);
        auto chats = d.chatsAs(d.demoToken());
        // Takes the moment from each chat's row, which stands for its newest message, and is used
        // for the order, the days and the comparison with the sent message.
        std::map<std::string, std::int64_t> newest;
        const tolvar::ChatList list =
            QCoro::waitFor(chats->unary(&ChatAsync::GetChats, "GetChats", tolvar::GetChatsRequest()));
        for (const tolvar::Chat &chat : list.chats()) {
            tolvar::HistoryRequest history;
            history.set_chat_id(chat.id());
            const tolvar::MessageList page =
                QCoro::waitFor(chats->unary(&ChatAsync::GetHistory, "GetHistory", history));
            for (const tolvar::Message &m : page.messages())
                EXPECT_LT(m.time_unix(), start) << m.id() << " at " << m.time();
            newest[chat.id()] = chat.time_unix();
        }
        // The order of the four rows is fixed whatever the hour of the start, so moving the
        // moments back must not let two chats change places.
        EXPECT_GT(newest["dm_u_vera"], newest["dm_u_mira"]);
        EXPECT_GT(newest["dm_u_mira"], newest["g_team"]);
        EXPECT_GT(newest["g_team"], newest["dm_u_oleg"]);
        // For the start at 00:30 this leaves half an hour for all the messages of that day; none
        // may slip back into the day before.
        for (const char *chat : {"dm_u_vera", "dm_u_mira", "g_team"})
            EXPECT_EQ(QDateTime::fromSecsSinceEpoch(newest[chat]).date(), today) << chat;
        // This chat was last written to the day before the start, and it stays there.
        EXPECT_EQ(QDateTime::fromSecsSinceEpoch(newest["dm_u_oleg"]).date(), today.addDays(-1));

        tolvar::SendRequest send;
        send.set_chat_id("g_team");
        send.set_text("только что");
        const tolvar::Message sent = QCoro::waitFor(chats->unary(&ChatAsync::SendMessage, "SendMessage", send));
        // Strictly later than each row, because an equal moment would not settle which chat comes
        // first.
        for (const auto &[chat, at] : newest) EXPECT_GT(sent.time_unix(), at) << chat;
    }
}

TEST(LocalBackendTest, EachAccountHasItsOwnChatsSettingsAndDrafts) {
    Demo d;
    const QString demoToken = d.demoToken();
    const QString newToken = d.newAccountToken("new@hadrel.local");
    ASSERT_FALSE(demoToken.isEmpty());
    ASSERT_FALSE(newToken.isEmpty());
    auto demo = d.chatsAs(demoToken);
    auto fresh = d.chatsAs(newToken);

    // Both lists come from the same backend, so the difference is the work of the token alone.
    EXPECT_GE(QCoro::waitFor(demo->unary(&ChatAsync::GetChats, "GetChats", tolvar::GetChatsRequest())).chats_size(), 4);
    EXPECT_EQ(QCoro::waitFor(fresh->unary(&ChatAsync::GetChats, "GetChats", tolvar::GetChatsRequest())).chats_size(), 0)
        << "a new account starts with an empty list";

    // The demo account's chats stay closed to the other account; the demo account itself may.
    tolvar::HistoryRequest history;
    history.set_chat_id("g_team");
    tolvar::SendRequest send;
    send.set_chat_id("g_team");
    send.set_text("hi");
    tolvar::SetDraftRequest draft;
    draft.set_chat_id("g_team");
    draft.set_draft("план");
    tolvar::TypingRequest typing;
    typing.set_chat_id("g_team");
    // Each call is kept as a function, so that the very same request can be made by either
    // account.
    const struct {
        const char *call;
        std::function<RpcCode(ChatServiceClient &)> make;
    } calls[] = {
        {"GetHistory",
         [&](ChatServiceClient &c) { return statusOf(c.unary(&ChatAsync::GetHistory, "GetHistory", history)); }},
        {"SendTyping",
         [&](ChatServiceClient &c) { return statusOf(c.unary(&ChatAsync::SendTyping, "SendTyping", typing)); }},
        {"SetDraft", [&](ChatServiceClient &c) { return statusOf(c.unary(&ChatAsync::SetDraft, "SetDraft", draft)); }},
        {"SendMessage",
         [&](ChatServiceClient &c) { return statusOf(c.unary(&ChatAsync::SendMessage, "SendMessage", send)); }},
    };
    // The order of the list matters for the check after the loop: the demo account sets a draft in
    // this chat and then sends a text there, which removes it. With the send first the draft would
    // still be there.
    for (const auto &c : calls) {
        SCOPED_TRACE(c.call);
        // The other account tries first, on a chat that does exist, so the refusal is about access
        // and not about a missing chat.
        EXPECT_EQ(c.make(*fresh), RpcCode::PermissionDenied);
        EXPECT_EQ(c.make(*demo), RpcCode::Ok);
    }
    EXPECT_EQ(rowOf(*demo, "g_team").draft(), "") << "the send took the draft away";

    // Settings are the account's own too.
    const auto settingsAs = [&d](const QString &token) {
        // What chatsAs() is for the chat service, this is for the account service: a client bound
        // to one token.
        return std::make_unique<AuthServiceClient>(
            d.backend.channel(), RpcCallOptions(),
            RpcInterceptorList{std::make_shared<AuthInterceptor>([token] { return std::optional<QString>(token); },
                                                                 InstallIdProvider())});
    };
    tolvar::UpdateSettingsRequest update;
    update.set_settings_json(R"({"reduceMotion":true})");
    QCoro::waitFor(settingsAs(demoToken)->unary(&AuthAsync::UpdateSettings, "UpdateSettings", update));
    // The new account never stored settings. It gets an empty JSON object, not the document the
    // demo account has just saved.
    EXPECT_EQ(QCoro::waitFor(
                  settingsAs(newToken)->unary(&AuthAsync::GetSettings, "GetSettings", tolvar::GetSettingsRequest()))
                  .settings_json(),
              "{}");
}

TEST(LocalBackendTest, ADraftIsKeptUntilReplacedClearedOrSentAndReachesTheOtherConnections) {
    Demo d;
    const QString token = d.demoToken();
    auto chats = d.chatsAs(token);
    // Writes the draft as connection "c1"; that name goes into the echo, so that the connection
    // that typed it can be left out.
    const auto setDraft = [&](const std::string &text) {
        tolvar::SetDraftRequest request;
        request.set_chat_id("g_team");
        request.set_draft(text);
        request.set_client_id("c1");
        QCoro::waitFor(chats->unary(&ChatAsync::SetDraft, "SetDraft", request));
    };
    setDraft("план");
    setDraft("план встречи");
    EXPECT_EQ(rowOf(*chats, "g_team").draft(), "план встречи");
    EXPECT_EQ(rowOf(*chats, "dm_u_mira").draft(), "");

    // The demo's own timed messages may land meanwhile on a slow machine: only drafts count here.
    std::vector<local_backend::DemoBackend::Echo> echoes = d.demo.takeLiveEchoes();
    // An envelope that cannot be read is dropped along with the other kinds, so the count that
    // follows is of drafts alone: one for each of the two calls above.
    std::erase_if(echoes, [](const local_backend::DemoBackend::Echo &echo) {
        tolvar::Envelope e;
        return !e.ParseFromString(echo.envelope) || e.type() != "draft";
    });
    ASSERT_EQ(echoes.size(), 2u);
    tolvar::Envelope event;
    // The last echo belongs to the second draft and so has to carry the longer text.
    ASSERT_TRUE(event.ParseFromString(echoes.back().envelope));
    EXPECT_EQ(event.type(), "draft");
    EXPECT_EQ(event.chat_id(), "g_team");
    EXPECT_EQ(event.draft(), "план встречи");
    // Only the account's other connections hear of it.
    const QString other = d.newAccountToken("other@hadrel.local");
    // The echo came from "c1". The same session is left out under that name and reached under
    // "c2"; another account is not reached, and neither is a token that names no session.
    const struct {
        QString token;
        const char *connection;
        bool reached;
    } streams[] = {
        {token, "c1", false}, {token, "c2", true}, {other, "c2", false}, {QStringLiteral("stale"), "c2", false}};
    for (const auto &stream : streams) {
        SCOPED_TRACE(stream.connection);
        // Builds the Subscribe call by hand, since reaches() looks at two things in it: the
        // account from the authorization header and the connection from the client id in the
        // request bytes.
        tolvar::SubscribeRequest subscribe;
        subscribe.set_client_id(stream.connection);
        const fakes::FakeCall call{"/tolvar.ChatService/Subscribe",
                                   {{"authorization", "Bearer " + stream.token.toStdString()}},
                                   subscribe.SerializeAsString()};
        EXPECT_EQ(d.demo.reaches(echoes.back(), call), stream.reached);
    }

    setDraft("");
    EXPECT_EQ(rowOf(*chats, "g_team").draft(), "") << "an empty draft clears it";

    // A sticker or a GIF picked from the panel leaves the composer's text, and so the draft; a
    // text message takes it.
    setDraft("план");
    tolvar::SendRequest sticker;
    sticker.set_chat_id("g_team");
    // The sticker's code is sent as the text as well, so having a text is not enough to make a
    // message a text message; here the draft has to stay.
    sticker.set_text("tlv:tlv_salute");
    sticker.set_sticker("tlv:tlv_salute");
    QCoro::waitFor(chats->unary(&ChatAsync::SendMessage, "SendMessage", sticker));
    tolvar::SendRequest gif;
    gif.set_chat_id("g_team");
    gif.mutable_gif()->set_url("https://media.example/cat.gif");
    QCoro::waitFor(chats->unary(&ChatAsync::SendMessage, "SendMessage", gif));
    // Still there after both sends. The plain text that comes next is what removes it.
    EXPECT_EQ(rowOf(*chats, "g_team").draft(), "план");
    tolvar::SendRequest text;
    text.set_chat_id("g_team");
    text.set_text("план");
    QCoro::waitFor(chats->unary(&ChatAsync::SendMessage, "SendMessage", text));
    EXPECT_EQ(rowOf(*chats, "g_team").draft(), "");
}

TEST(LocalBackendTest, SearchFindsUsersGroupsAndMessagesByTheirText) {
    Demo d;
    auto demo = d.chatsAs(d.demoToken());
    auto fresh = d.chatsAs(d.newAccountToken("new@hadrel.local"));
    // Returns the ids in the order of the reply, so the comparisons below check the order of the
    // results too.
    const auto users = [](ChatServiceClient &chats, const char *query) {
        tolvar::SearchUsersRequest request;
        request.set_query(query);
        const tolvar::SearchUsersResponse found =
            QCoro::waitFor(chats.unary(&ChatAsync::SearchUsers, "SearchUsers", request));
        std::vector<std::string> ids;
        for (const tolvar::UserResult &user : found.users()) ids.push_back(user.id());
        return ids;
    };
    // Spaces around the query and the case of its letters do not matter, and a leading "@"
    // searches the user names. A group's name finds no user, an empty query finds nobody, and the
    // caller is left out: "dem" gives nothing here but finds u_demo when the other account asks.
    const struct {
        const char *query;
        std::vector<std::string> found;
    } userCases[] = {{"мир", {"u_mira"}},
                     {"  ОЛЕГ ", {"u_oleg"}},
                     {"@ver", {"u_vera", "u_dir_refuses"}},
                     {"Команда", {}},
                     {"xyz", {}},
                     {"", {}},
                     {"dem", {}} /* the caller */};
    for (const auto &c : userCases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(users(*demo, c.query), c.found);
    }
    EXPECT_EQ(users(*fresh, "dem"), std::vector<std::string>{"u_demo"});

    const struct {
        // Found by the group's name or by its tag. "команда" gives nothing although the demo
        // account has a chat of that name, since it is not among the public groups searched here.
        const char *query;
        std::vector<std::string> found;
    } groupCases[] = {{"фото", {"g_photo_club"}}, {"hadrel_n", {"g_hadrel_news"}}, {"команда", {}}, {"", {}}};
    for (const auto &c : groupCases) {
        SCOPED_TRACE(c.query);
        tolvar::SearchGroupsRequest request;
        request.set_query(c.query);
        const tolvar::SearchGroupsResponse found =
            QCoro::waitFor(demo->unary(&ChatAsync::SearchGroups, "SearchGroups", request));
        std::vector<std::string> ids;
        for (const tolvar::GroupResult &group : found.groups()) ids.push_back(group.id());
        EXPECT_EQ(ids, c.found);
    }
    // One invite link previews the photo club; any other names nothing.
    tolvar::PreviewInviteRequest invite;
    invite.set_token("photo-club");
    const tolvar::InvitePreview club = QCoro::waitFor(demo->unary(&ChatAsync::PreviewInvite, "PreviewInvite", invite));
    EXPECT_EQ(club.chat().id(), "g_photo_club");
    EXPECT_EQ(club.chat().username(), "photo_club");
    EXPECT_EQ(club.member_count(), 42);
    EXPECT_FALSE(club.already_member());
    // The same request with another token; the failure has to come from the call, not as an empty
    // preview.
    invite.set_token("nothing");
    EXPECT_TRUE(testing_support::run(demo->unary(&ChatAsync::PreviewInvite, "PreviewInvite", invite)).error);
    // A found public group shows its history to anyone.
    tolvar::HistoryRequest preview;
    preview.set_chat_id("g_photo_club");
    EXPECT_EQ(QCoro::waitFor(fresh->unary(&ChatAsync::GetHistory, "GetHistory", preview)).messages_size(), 2);

    const auto messages = [](ChatServiceClient &chats, const char *query, int limit) {
        tolvar::SearchMessagesRequest request;
        request.set_query(query);
        request.set_limit(limit);
        return QCoro::waitFor(chats.unary(&ChatAsync::SearchMessages, "SearchMessages", request));
    };
    // The query in capitals is a piece of both "встречи" and "Встреча", so the search ignores case
    // and matches inside words.
    const tolvar::SearchMessagesResponse meeting = messages(*demo, "ВСТРЕЧ", 50);
    ASSERT_EQ(meeting.hits_size(), 2);
    EXPECT_EQ(meeting.hits(0).chat_id(), "g_team");
    EXPECT_EQ(meeting.hits(0).message().text(), "Доска после встречи") << "newest first";
    EXPECT_EQ(meeting.hits(1).message().text(), "Встреча в 11:00");
    const tolvar::SearchMessagesResponse page = messages(*demo, "сообщение", 5);
    ASSERT_EQ(page.hits_size(), 5) << "a page holds at most the limit";
    // Hits run from the newest to the oldest, the other way round from a history page; equal
    // moments are allowed.
    for (int i = 1; i < page.hits_size(); ++i)
        EXPECT_GE(page.hits(i - 1).message().time_unix(), page.hits(i).message().time_unix());
    EXPECT_EQ(messages(*demo, "сообщение", 0).hits_size(), 50) << "50 without a limit";
    EXPECT_EQ(messages(*fresh, "встреч", 50).hits_size(), 0) << "another account's messages are not found";

    // Opening a found user whose direct chat exists gives that chat.
    tolvar::CreateChatRequest open;
    open.set_user_id("u_mira");
    const tolvar::CreateChatResponse mira = QCoro::waitFor(demo->unary(&ChatAsync::CreateChat, "CreateChat", open));
    EXPECT_EQ(mira.chat().id(), "dm_u_mira");
    // Opening a chat is not creating one here: the flag tells the client that it got the existing
    // chat.
    EXPECT_TRUE(mira.already_exists());
}

// A forward lands in the target chat as a copy naming its origin, and the options apply; the
// saved-messages chat is listed from the moment it is opened.
TEST(LocalBackendTest, ForwardsCopyIntoTheTargetAndTheSavedChatIsListed) {
    Demo d;
    auto chats = d.chatsAs(d.demoToken());
    tolvar::HistoryRequest team;
    team.set_chat_id("g_team");
    const tolvar::MessageList page = QCoro::waitFor(chats->unary(&ChatAsync::GetHistory, "GetHistory", team));
    // Looks the message up by its text, because the test does not know its id.
    std::string board;
    for (const tolvar::Message &m : page.messages())
        if (m.text() == "Доска после встречи") board = m.id();
    ASSERT_FALSE(board.empty());

    const std::string me = local_backend::kDemoUserId;
    // The saved messages are a direct chat of the account with itself, so the id holds the same
    // user twice.
    const std::string saved = "dm_" + me + "_" + me;
    EXPECT_TRUE(rowOf(*chats, saved).id().empty()) << "no saved chat before it is opened";
    tolvar::CreateChatRequest open;
    open.set_user_id(me);
    EXPECT_EQ(QCoro::waitFor(chats->unary(&ChatAsync::CreateChat, "CreateChat", open)).chat().id(), saved);
    EXPECT_EQ(rowOf(*chats, saved).id(), saved) << "listed once opened, still empty";

    // Forwards the picture and returns the last message of the target, which is the copy just
    // made. The two flags are independent of each other, though the test sets them together.
    const auto forward = [&](const std::string &to, bool hideSender, bool hideCaptions) {
        tolvar::ForwardRequest request;
        request.set_from_chat_id("g_team");
        request.add_message_ids(board);
        request.add_to_chat_ids(to);
        request.set_hide_sender(hideSender);
        request.set_hide_captions(hideCaptions);
        QCoro::waitFor(chats->unary(&ChatAsync::ForwardMessages, "ForwardMessages", request));
        tolvar::HistoryRequest target;
        target.set_chat_id(to);
        const tolvar::MessageList after = QCoro::waitFor(chats->unary(&ChatAsync::GetHistory, "GetHistory", target));
        return after.messages(after.messages_size() - 1);
    };
    const tolvar::Message plain = forward(saved, false, false);
    EXPECT_TRUE(plain.out());
    EXPECT_EQ(plain.text(), "Доска после встречи");
    EXPECT_EQ(plain.forwarded().from_name(), "Мира");
    // A picture may travel as the photo flag or as a media item; either will do.
    EXPECT_TRUE(plain.photo() || plain.media_size() > 0) << "the photo goes along";
    // No "Ты: " in front, unlike the account's own messages in other chats: in the saved chat the
    // line is the bare text.
    EXPECT_EQ(rowOf(*chats, saved).prev(), "Доска после встречи");

    const tolvar::Message bare = forward("ch_demo", true, true);
    EXPECT_TRUE(bare.text().empty()) << "the caption is dropped";
    EXPECT_FALSE(bare.has_forwarded()) << "the sender is hidden";
    EXPECT_TRUE(bare.photo() || bare.media_size() > 0);
}

TEST(LocalBackendTest, GroupMessagesComeFromItsMembers) {
    Demo d;
    auto chats = d.chatsAs(d.demoToken());
    tolvar::GetChatMembersRequest who;
    who.set_chat_id("g_team");
    const tolvar::ChatMembersResponse team =
        QCoro::waitFor(chats->unary(&ChatAsync::GetChatMembers, "GetChatMembers", who));
    // Maps each member's id to the name in the member list, to be held against the name on the
    // message.
    std::map<std::string, std::string> members;
    for (const tolvar::ChatMember &member : team.members()) members[member.id()] = member.name();
    tolvar::HistoryRequest history;
    history.set_chat_id("g_team");
    const tolvar::MessageList page = QCoro::waitFor(chats->unary(&ChatAsync::GetHistory, "GetHistory", history));
    std::set<std::string> senders;
    for (const tolvar::Message &m : page.messages()) {
        SCOPED_TRACE(m.id());
        // Has to stop the test before the next line, where members[...] would quietly add an empty
        // name for an unknown id.
        ASSERT_TRUE(members.count(m.sender_id())) << m.sender_id();
        EXPECT_EQ(m.sender(), members[m.sender_id()]);
        // `out` must agree with the author on each message, whichever account wrote it.
        EXPECT_EQ(m.out(), m.sender_id() == local_backend::kDemoUserId);
        if (!m.out()) senders.insert(m.sender_id());
    }
    // Guards the loop above, which would also pass on a group where a single person writes.
    EXPECT_GE(senders.size(), 2u) << "more than one member writes";
    EXPECT_EQ(rowOf(*chats, "g_team").prev(), "Мира: Доска после встречи") << "the row names who wrote last";
}

TEST(LocalBackendTest, ARestartedBackendCarriesOnWhereTheDemoAccountLeftIt) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("state.json")).toStdString();
    std::int64_t sentSeq = 0;
    {
        // This backend ends with the block, so all that reaches the second run is the file and the
        // number kept in sentSeq.
        Demo before;
        auto chats = before.chatsAs(before.demoToken());
        tolvar::SendRequest send;
        send.set_chat_id("dm_u_mira");
        send.set_text("before the restart");
        sentSeq = QCoro::waitFor(chats->unary(&ChatAsync::SendMessage, "SendMessage", send)).seq();
        tolvar::SetDraftRequest draft;
        draft.set_chat_id("g_team");
        draft.set_draft("план");
        // Set in another chat than the text above, so that the send does not take the draft away.
        QCoro::waitFor(chats->unary(&ChatAsync::SetDraft, "SetDraft", draft));
        // Another account's draft stays with the run it was made in.
        auto other = before.chatsAs(before.newAccountToken("new@hadrel.local"));
        draft.set_chat_id("dm_u_mira_u_new1");
        QCoro::waitFor(other->unary(&ChatAsync::SetDraft, "SetDraft", draft));
        // Saved right after the send, while the peer's read is still due; the second run has to
        // settle it.
        ASSERT_TRUE(before.demo.saveState(path));
    }
    EXPECT_EQ(QFile::permissions(QString::fromStdString(path)) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions())
        << "the account's texts are readable by this user only";
    QFile written(QString::fromStdString(path));
    // Opened to look for the other account's chat id in the raw text, which works whatever the
    // layout of the file.
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_FALSE(written.readAll().contains("dm_u_mira_u_new1"));

    // Restarted two hours later: the fixed history keeps the first run's moments, so what was
    // written in that run stays after it.
    Demo after(std::time(nullptr) + 2 * 3600);
    ASSERT_TRUE(after.demo.loadState(path));
    auto chats = after.chatsAs(after.demoToken());
    tolvar::HistoryRequest history;
    history.set_chat_id("dm_u_mira");
    const tolvar::MessageList page = QCoro::waitFor(chats->unary(&ChatAsync::GetHistory, "GetHistory", history));
    // The two runs have starts two hours apart, and the list must still run forward in time across
    // the old history and the message from the first run.
    for (int i = 1; i < page.messages_size(); ++i)
        EXPECT_LE(page.messages(i - 1).time_unix(), page.messages(i).time_unix()) << page.messages(i).id();
    const tolvar::Chat mira = rowOf(*chats, "dm_u_mira");
    EXPECT_EQ(mira.prev(), "Ты: before the restart");
    EXPECT_TRUE(mira.last_out());
    EXPECT_EQ(mira.last_seq(), sentSeq);
    EXPECT_EQ(mira.peer_read_seq(), sentSeq) << "the peer's read that was on its way is done";
    EXPECT_EQ(rowOf(*chats, "g_team").draft(), "план");
    tolvar::SendRequest next;
    next.set_chat_id("dm_u_mira");
    next.set_text("after");
    // The numbering goes on from the saved message and does not begin again with the fixed
    // history, so numbers stay unique in the chat.
    EXPECT_EQ(QCoro::waitFor(chats->unary(&ChatAsync::SendMessage, "SendMessage", next)).seq(), sentSeq + 1);

    Demo fresh;
    // A missing file is reported as false, so a first start without a saved state can go on.
    EXPECT_FALSE(fresh.demo.loadState(dir.filePath(QStringLiteral("missing.json")).toStdString()));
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
    // Just two chats have their line spelled out, one of them a voice note that has no text to
    // show. For the others the moment alone is compared.
    const std::map<std::string, std::string> lines{{"dm_u_mira", "🎤 Голосовое сообщение"}, {"dm_u_oleg", "Спасибо!"}};
    for (const tolvar::Chat &chat : list.chats()) {
        SCOPED_TRACE(chat.id());
        tolvar::HistoryRequest history;
        history.set_chat_id(chat.id());
        const tolvar::MessageList page = QCoro::waitFor(chats.unary(&ChatAsync::GetHistory, "GetHistory", history));
        // The check is fatal because the newest message is read by the index size - 1.
        ASSERT_GT(page.messages_size(), 0);
        const tolvar::Message &newest = page.messages(page.messages_size() - 1);
        EXPECT_EQ(chat.time_unix(), newest.time_unix());
        if (const auto line = lines.find(chat.id()); line != lines.end()) {
            EXPECT_EQ(chat.prev(), line->second);
        }
    }
}

TEST(LocalBackendTest, AMadeUpChatsRowFollowsWhatWasWrittenToItAndItsRead) {
    // Made-up chats 8, 15 and 22 start with unread messages; a message sent into 8 must stay its
    // line after the next sync (a made-up line coming back would undo the send in the list), and
    // reading 15 must keep its count at zero; 22, untouched, keeps what it was made up with.
    Demo d;
    // The last argument is a function and not a finished list, so the seeded rows can ask what has
    // been read or written when they are needed. It refers to `d`, which has to outlive the calls.
    local_backend::seedManyChats(d.backend, 30, [&] { return d.demo.chatsReadOrWritten(); });
    auto chats = d.chatsAs(d.demoToken());
    // Fixes the counts at the start, so that the zeros further down are the effect of the send and
    // the read.
    ASSERT_EQ(rowOf(*chats, "many_8").unread(), 4);
    ASSERT_EQ(rowOf(*chats, "many_15").unread(), 3);

    tolvar::SendRequest send;
    send.set_chat_id("many_8");
    send.set_text("привет");
    send.set_client_msg_id("many-1");
    const tolvar::Message sent = QCoro::waitFor(chats->unary(&ChatAsync::SendMessage, "SendMessage", send));
    tolvar::MarkReadRequest mark;
    mark.set_chat_id("many_15");
    // A made-up chat needs no more than number 1 for its three unread messages to count as read.
    mark.set_up_to_seq(1);
    QCoro::waitFor(chats->unary(&ChatAsync::MarkRead, "MarkRead", mark));

    const tolvar::Chat written = rowOf(*chats, "many_8");
    EXPECT_EQ(written.prev(), "Ты: привет");
    EXPECT_TRUE(written.last_out());
    EXPECT_EQ(written.last_seq(), sent.seq());
    EXPECT_EQ(written.time_unix(), sent.time_unix());
    // Writing into a chat also reads it: its four unread messages are gone without a MarkRead
    // call.
    EXPECT_EQ(written.unread(), 0);
    const tolvar::Chat read = rowOf(*chats, "many_15");
    // A read changes the count and leaves the line as it was made up.
    EXPECT_EQ(read.prev(), "Message 15");
    EXPECT_EQ(read.unread(), 0);
    const tolvar::Chat untouched = rowOf(*chats, "many_22");
    EXPECT_EQ(untouched.prev(), "Message 22");
    EXPECT_EQ(untouched.unread(), 2);
    EXPECT_FALSE(untouched.last_out());
}

TEST(LocalBackendTest, ACreatedGroupsRowFollowsWhatWasWrittenToIt) {
    // Until something is written the row says the group was made; a sync after a send must keep
    // the sent line, or the list undoes the send.
    Demo d;
    auto chats = d.chatsAs(d.demoToken());
    tolvar::CreateGroupRequest create;
    create.set_name("Проба");
    create.set_kind("group");
    const tolvar::CreateGroupResponse made =
        QCoro::waitFor(chats->unary(&ChatAsync::CreateGroup, "CreateGroup", create));
    // The service picks the id, so it is taken from the reply.
    const std::string chatId = made.chat().id();
    EXPECT_EQ(rowOf(*chats, chatId).prev(), "Группа создана");

    tolvar::SendRequest send;
    send.set_chat_id(chatId);
    send.set_text("первое");
    send.set_client_msg_id("created-1");
    const tolvar::Message sent = QCoro::waitFor(chats->unary(&ChatAsync::SendMessage, "SendMessage", send));
    const tolvar::Chat row = rowOf(*chats, chatId);
    EXPECT_EQ(row.prev(), "Ты: первое");
    // Moment and number are compared with the reply to the send, so a row that changed its text
    // but kept the old moment would fail, and in the list it would stand in the wrong place.
    EXPECT_EQ(row.time_unix(), sent.time_unix());
    EXPECT_EQ(row.last_seq(), sent.seq());
    EXPECT_TRUE(row.last_out());
}

TEST(LocalBackendTest, EveryAuthorOfAGroupMessageIsAUserTheServiceKnows) {
    // The pane asks for the profile of each message's author, the account's own included; an id
    // that names nobody is not found.
    Demo d;
    auto chats = d.chatsAs(d.demoToken());
    tolvar::HistoryRequest history;
    history.set_chat_id("g_team");
    const tolvar::MessageList page = QCoro::waitFor(chats->unary(&ChatAsync::GetHistory, "GetHistory", history));
    std::set<std::string> authors;
    for (const tolvar::Message &m : page.messages()) {
        // insert() reports false in `second` for an id already in the set, so each author is asked
        // about once, at their first message.
        if (!authors.insert(m.sender_id()).second) continue;
        SCOPED_TRACE(m.sender_id());
        tolvar::GetUserRequest request;
        request.set_user_id(m.sender_id());
        // Run as an outcome, so that an unknown author fails the check with the id in its trace
        // instead of ending the test with an exception.
        const auto user = testing_support::run(chats->unary(&ChatAsync::GetUser, "GetUser", request));
        ASSERT_TRUE(user.value) << "the author is not found";
        EXPECT_EQ(user.value->id(), m.sender_id());
        // The profile must give the name that the message shows, or the pane would call one person
        // by two names.
        EXPECT_EQ(user.value->name(), m.sender());
    }
    EXPECT_TRUE(authors.count(local_backend::kDemoUserId)) << "the account writes in the group";
    // Ника writes in the albums and documents groups (laid over the chats by the program).
    tolvar::GetUserRequest nika;
    nika.set_user_id("u_nika");
    const auto found = testing_support::run(chats->unary(&ChatAsync::GetUser, "GetUser", nika));
    ASSERT_TRUE(found.value);
    EXPECT_EQ(found.value->name(), "Ника");
    EXPECT_TRUE(found.value->avatar_url().empty()) << "her messages show her initials, so does her card";
    tolvar::GetUserRequest nobody;
    nobody.set_user_id("u_nobody");
    // Asked the same way as the known ones, so the NotFound comes from the id alone.
    EXPECT_EQ(statusOf(chats->unary(&ChatAsync::GetUser, "GetUser", nobody)), RpcCode::NotFound);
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
    // Counts the peers that were compared; the check at the end makes sure that the loop did not
    // pass over all the rows.
    int checked = 0;
    for (const tolvar::Chat &chat : list.chats()) {
        // Rows without a peer, such as groups, show no single person's picture.
        if (chat.peer_id().empty()) continue;
        SCOPED_TRACE(chat.peer_id());
        ASSERT_FALSE(chat.avatar_url().empty());
        tolvar::GetUserRequest request;
        request.set_user_id(chat.peer_id());
        const tolvar::UserResult user = QCoro::waitFor(chats.unary(&ChatAsync::GetUser, "GetUser", request));
        EXPECT_EQ(user.avatar_url(), chat.avatar_url());
        // A peer need not belong to the group; one who does must have the same picture in its
        // member list.
        for (const tolvar::ChatMember &member : members.members()) {
            if (member.id() != chat.peer_id()) continue;
            EXPECT_EQ(member.avatar_url(), chat.avatar_url());
        }
        ++checked;
    }
    EXPECT_GE(checked, 2);
}

TEST(LocalBackendTest, TheDemoGroupsMembersFollowBansUnbansAndRemovals) {
    Demo d;
    auto chats = d.chatsAs(d.demoToken());
    // Asks for the members anew under the given filter, so each call shows the lists as the last
    // change left them.
    const auto ids = [&](const std::string &chatId, const std::string &filter) {
        tolvar::GetChatMembersRequest request;
        request.set_chat_id(chatId);
        request.set_filter(filter);
        std::vector<std::string> out;
        const tolvar::ChatMembersResponse reply =
            QCoro::waitFor(chats->unary(&ChatAsync::GetChatMembers, "GetChatMembers", request));
        for (const tolvar::ChatMember &m : reply.members()) out.push_back(m.id());
        return out;
    };
    const std::vector<std::string> all = ids("g_team", "all");
    // Fatal, because the last entry is taken as the target below and the size is the base for all
    // later counts.
    ASSERT_GE(all.size(), 290u);
    // The group's invite link counts the members its list shows.
    tolvar::PreviewInviteRequest invite;
    invite.set_token("team_open");
    const tolvar::InvitePreview preview =
        QCoro::waitFor(chats->unary(&ChatAsync::PreviewInvite, "PreviewInvite", invite));
    EXPECT_EQ(preview.member_count(), qint64(all.size()));
    EXPECT_EQ(ids("g_team", "admins").size(), 3u);  // the account and two titled administrators
    EXPECT_EQ(ids("g_team", "banned").size(), 2u);
    EXPECT_GE(ids("ch_demo", "").size(), 990u);

    const std::string target = all.back();
    tolvar::BanMemberRequest ban;
    ban.set_chat_id("g_team");
    ban.set_user_id(target);
    EXPECT_EQ(statusOf(chats->unary(&ChatAsync::BanMember, "BanMember", ban)), RpcCode::Ok);
    // A ban moves the person from one list to the other: the banned go from 2 to 3 while the
    // members lose one.
    EXPECT_EQ(ids("g_team", "banned").size(), 3u);
    EXPECT_EQ(ids("g_team", "all").size(), all.size() - 1);
    tolvar::UnbanMemberRequest unban;
    unban.set_chat_id("g_team");
    unban.set_user_id(target);
    EXPECT_EQ(statusOf(chats->unary(&ChatAsync::UnbanMember, "UnbanMember", unban)), RpcCode::Ok);
    // Lifting the ban makes the person a member again, so the count is back where it began and the
    // removal that follows has someone to remove.
    EXPECT_EQ(ids("g_team", "all").size(), all.size());
    tolvar::RemoveMemberRequest remove;
    remove.set_chat_id("g_team");
    remove.set_user_id(target);
    EXPECT_EQ(statusOf(chats->unary(&ChatAsync::RemoveMember, "RemoveMember", remove)), RpcCode::Ok);
    EXPECT_EQ(ids("g_team", "all").size(), all.size() - 1);
    // Nobody bans the owner.
    ban.set_user_id(local_backend::kDemoUserId);
    // The test asks for a refusal and leaves its code open.
    EXPECT_NE(statusOf(chats->unary(&ChatAsync::BanMember, "BanMember", ban)), RpcCode::Ok);
}

#ifndef NDEBUG
// The process's channel is made once, on first use, from the environment of that moment, and a
// window state asks for it lazily, so another test of this program may have made it already.
// The check therefore runs in a fresh process of this program that has the override from its start.
TEST(LocalBackendTest, ADevelopmentBuildReachesTheLocalBackendThroughTheEnvironment) {
    // Tells the two processes apart: the parent sets the variable for the child alone, further
    // down. A run that starts with it already set takes this branch directly and needs a backend
    // at that address.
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
    // Closed before the child starts, so that the whole certificate is on disk when the child
    // reads it.
    ca.close();

    QProcess child;
    // Starts from the parent's environment, so the child keeps the paths and display settings it
    // needs to run, and adds the address and the certificate file.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HADREL_DEV_BACKEND"), QString::fromStdString(d.backend.address()));
    environment.insert(QStringLiteral("HADREL_DEV_BACKEND_CA"), caPath);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Starts this same program with a filter made from the running test's own suite and name, so
    // the child runs this test alone and the filter still fits after a rename.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))});
    ASSERT_TRUE(child.waitForStarted(10000));
    // The backend keeps serving on this thread while the child signs in.
    const bool ended = testing_support::waitUntil([&child] { return child.state() == QProcess::NotRunning; },
                                                  std::chrono::seconds(60));
    // After 60 s without an end the child is killed. waitForFinished() follows in both cases, so
    // that the output and the exit code are final when they are read, while `ended` remembers
    // whether it stopped by itself.
    if (!ended) child.kill();
    child.waitForFinished(10000);
    const QByteArray output = child.readAll();
    EXPECT_TRUE(ended);
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // By default gtest also exits with 0 when a filter matches no test, so the exit code is not
    // enough: the output has to report one test that passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();
}
#endif

}  // namespace

namespace {

TEST(LocalBackendTest, ScheduledTextsArePublishedAtTheirTimeAndTimedOnesDeletedAfterTheirTimer) {
    Demo d;
    auto chats = d.chatsAs(d.demoToken());
    // Builds a text for the group with its own client id made from the text, so two different
    // texts are not taken for repeats. A `ttl` of 0 sets no timer.
    const auto schedule = [&](const std::string &text, std::int64_t at, int ttl) {
        tolvar::ScheduleTextRequest request;
        request.mutable_message()->set_chat_id("g_team");
        request.mutable_message()->set_text(text);
        request.mutable_message()->set_client_id("key_" + text);
        request.mutable_message()->set_ttl_seconds(ttl);
        request.set_publish_unix(at);
        return QCoro::waitFor(chats->unary(&ChatAsync::ScheduleText, "ScheduleText", request));
    };
    const auto scheduledTexts = [&] {
        tolvar::ScheduledListRequest request;
        request.set_chat_id("g_team");
        const tolvar::ScheduledList list =
            QCoro::waitFor(chats->unary(&ChatAsync::ListScheduled, "ListScheduled", request));
        std::vector<std::string> texts;
        for (const auto &item : list.items()) texts.push_back(item.text());
        return texts;
    };
    // Gives the id of the message with this text, or an empty string while the history does not
    // have it.
    const auto publishedId = [&](const std::string &text) {
        tolvar::HistoryRequest request;
        request.set_chat_id("g_team");
        const tolvar::MessageList page = QCoro::waitFor(chats->unary(&ChatAsync::GetHistory, "GetHistory", request));
        for (const tolvar::Message &m : page.messages())
            if (m.text() == text) return m.id();
        return std::string();
    };

    const std::int64_t now = std::time(nullptr);
    const tolvar::ScheduledItem later = schedule("Позже", now + 3600, 0);
    // Due at once and gone a second after, while the other text is an hour away and so stays
    // scheduled for the whole test.
    schedule("Сейчас и ненадолго", now, 1);
    std::string soon;
    // The id is stored inside the condition, by the very poll that first sees the message. A
    // lookup made afterwards might come too late, when the timer has already removed it.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !(soon = publishedId("Сейчас и ненадолго")).empty(); }));
    EXPECT_TRUE(publishedId("Позже").empty());
    // The published text has left the scheduled list; the one due later is alone in it.
    EXPECT_EQ(scheduledTexts(), std::vector<std::string>{"Позже"});

    // The timed one goes a second later, as a live deletion.
    bool deleted = false;
    ASSERT_TRUE(testing_support::waitUntil(
        [&] {
            for (const auto &echo : d.demo.takeLiveEchoes()) {
                tolvar::Envelope envelope;
                envelope.ParseFromString(echo.envelope);
                // Each poll empties the queue, so a deletion seen once is kept in the flag.
                // Comparing the id makes sure that it is this message that went.
                deleted = deleted || (envelope.type() == "delete" && envelope.message_id() == soon);
            }
            return deleted;
        },
        std::chrono::seconds(5)));

    tolvar::CancelScheduledRequest cancel;
    cancel.set_id(later.id());
    QCoro::waitFor(chats->unary(&ChatAsync::CancelScheduled, "CancelScheduled", cancel));
    EXPECT_TRUE(scheduledTexts().empty());
    // The first cancel removed the item, so the same id is unknown the second time.
    EXPECT_EQ(statusOf(chats->unary(&ChatAsync::CancelScheduled, "CancelScheduled", cancel)), RpcCode::NotFound);

    // A token without a session is turned away as Unauthenticated, in contrast to
    // PermissionDenied, which a signed-in account gets for a chat that is not its own.
    auto stranger = d.chatsAs("not a session");
    EXPECT_EQ(statusOf(stranger->unary(&ChatAsync::ListScheduled, "ListScheduled", tolvar::ScheduledListRequest())),
              RpcCode::Unauthenticated);
}

}  // namespace

TEST(LocalBackendTest, TheAuthorEditsTheirMessagesInEveryDemoChatAndTheHistoryKeepsTheEdit) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("state.json")).toStdString();
    Demo d;
    const QString token = d.demoToken();
    auto chats = d.chatsAs(token);
    const tolvar::ChatList list =
        QCoro::waitFor(chats->unary(&ChatAsync::GetChats, "GetChats", tolvar::GetChatsRequest()));
    ASSERT_GT(list.chats_size(), 5);
    // An empty message stands for an empty history, so callers see an empty id instead of a bad
    // index.
    const auto newestOf = [&chats](const std::string &chatId) {
        tolvar::HistoryRequest history;
        history.set_chat_id(chatId);
        const tolvar::MessageList page = QCoro::waitFor(chats->unary(&ChatAsync::GetHistory, "GetHistory", history));
        return page.messages_size() > 0 ? page.messages(page.messages_size() - 1) : tolvar::Message();
    };
    // One request serves the whole test. A field that is not set again keeps its last value, so
    // the client id "editor" set in the loop is still there in the refusals at the end.
    tolvar::EditMessageRequest edit;
    for (const tolvar::Chat &chat : list.chats()) {
        SCOPED_TRACE(chat.id());
        tolvar::SendRequest send;
        send.set_chat_id(chat.id());
        send.set_text("черновой текст");
        const tolvar::Message sent = QCoro::waitFor(chats->unary(&ChatAsync::SendMessage, "SendMessage", send));
        // Empties the queue after the send, so that its echo is not among the envelopes looked at
        // after the edit.
        d.demo.takeEchoes();
        edit.set_chat_id(chat.id());
        edit.set_message_id(sent.id());
        edit.set_text("исправленный текст");
        edit.set_client_id("editor");
        EXPECT_EQ(statusOf(chats->unary(&ChatAsync::EditMessage, "EditMessage", edit)), RpcCode::Ok);
        const tolvar::Message shown = newestOf(chat.id());
        EXPECT_EQ(shown.id(), sent.id());
        EXPECT_EQ(shown.text(), "исправленный текст");
        EXPECT_TRUE(shown.edited());
        // The peers' reads may come due meanwhile; the edit's echo is the one of its kind.
        std::vector<std::pair<std::string, tolvar::Envelope>> edits;
        for (const local_backend::DemoBackend::Echo &echo : d.demo.takeLiveEchoes()) {
            tolvar::Envelope envelope;
            envelope.ParseFromString(echo.envelope);
            if (envelope.type() == "edit") edits.emplace_back(echo.skipConnection, envelope);
        }
        // One edit, one event. The check is fatal because the first entry is read next.
        ASSERT_EQ(edits.size(), 1u);
        EXPECT_EQ(edits[0].first, "editor") << "the editing connection shows it already";
        const tolvar::Envelope &envelope = edits[0].second;
        EXPECT_EQ(envelope.message_id(), sent.id());
        EXPECT_EQ(envelope.edit_text(), "исправленный текст");
    }

    // Refused: another's message, an unknown one, an empty text, and a stranger to the chat.
    const tolvar::Message miras = [&] {
        tolvar::HistoryRequest history;
        history.set_chat_id("dm_u_mira");
        const tolvar::MessageList page = QCoro::waitFor(chats->unary(&ChatAsync::GetHistory, "GetHistory", history));
        for (const tolvar::Message &m : page.messages())
            if (m.sender_id() == "u_mira") return m;
        return tolvar::Message();
    }();
    ASSERT_FALSE(miras.id().empty());
    struct Refusal {
        const char *chatId;
        std::string messageId;
        const char *text;
        RpcCode code;
    };
    const std::string ownInMira = newestOf("dm_u_mira").id();
    // Each row breaks a single rule: the first message exists but has another author, the second
    // id has the right form but belongs to no message, and the third text is nothing but spaces,
    // which counts as empty.
    for (const Refusal &r : {Refusal{"dm_u_mira", miras.id(), "чужое", RpcCode::PermissionDenied},
                             Refusal{"dm_u_mira", "dm_u_mira_m999999", "нет такого", RpcCode::NotFound},
                             Refusal{"dm_u_mira", ownInMira, "  ", RpcCode::InvalidArgument}}) {
        SCOPED_TRACE(r.text);
        edit.set_chat_id(r.chatId);
        edit.set_message_id(r.messageId);
        edit.set_text(r.text);
        EXPECT_EQ(statusOf(chats->unary(&ChatAsync::EditMessage, "EditMessage", edit)), r.code);
    }
    EXPECT_EQ(newestOf("dm_u_mira").text(), "исправленный текст");
    auto stranger = d.chatsAs(d.newAccountToken("stranger@hadrel.local"));
    // The chat id is still the one from the last refusal, so the stranger asks for a real message
    // in a real chat and is refused for who they are.
    edit.set_message_id(ownInMira);
    edit.set_text("не моё");
    EXPECT_EQ(statusOf(stranger->unary(&ChatAsync::EditMessage, "EditMessage", edit)), RpcCode::PermissionDenied);

    // A restarted backend still shows the edit.
    ASSERT_TRUE(d.demo.saveState(path));
    // The first backend is still running, but the two share nothing except the file just saved.
    Demo after;
    ASSERT_TRUE(after.demo.loadState(path));
    auto again = after.chatsAs(after.demoToken());
    tolvar::HistoryRequest history;
    history.set_chat_id("dm_u_mira");
    const tolvar::MessageList page = QCoro::waitFor(again->unary(&ChatAsync::GetHistory, "GetHistory", history));
    ASSERT_GT(page.messages_size(), 0);
    EXPECT_EQ(page.messages(page.messages_size() - 1).text(), "исправленный текст");
    // The mark has to survive along with the text, or the restarted chat would show the new text
    // as if it had been written that way.
    EXPECT_TRUE(page.messages(page.messages_size() - 1).edited());
}

TEST(LocalBackendTest, AMemberVotesAMomentAfterTheAccountInEveryDemoPoll) {
    Demo d;
    auto chats = d.chatsAs(d.demoToken());
    tolvar::HistoryRequest history;
    history.set_chat_id("g_team");
    std::map<std::string, std::pair<std::string, int>> voted;  // message id -> question, voters after the account
    const tolvar::MessageList page = QCoro::waitFor(chats->unary(&ChatAsync::GetHistory, "GetHistory", history));
    for (const tolvar::Message &m : page.messages()) {
        if (!m.has_poll()) continue;
        SCOPED_TRACE(m.poll().question());
        tolvar::VotePollRequest vote;
        vote.set_chat_id("g_team");
        vote.set_message_id(m.id());
        // Votes for the first option of each poll; which one it is makes no difference to the
        // number of voters.
        vote.add_option_ids(m.poll().options(0).id());
        const tolvar::PollUpdate update = QCoro::waitFor(chats->unary(&ChatAsync::VotePoll, "VotePoll", vote));
        // The reply already counts the account's vote. This total, not the one from the history,
        // is the base for the member's vote later.
        EXPECT_EQ(update.poll().total_voters(), m.poll().total_voters() + 1);
        voted[m.id()] = {m.poll().question(), update.poll().total_voters()};
    }
    ASSERT_EQ(voted.size(), 5u) << "the five demo polls";
    // Clears what the account's own votes left in the queue, so that those events do not end the
    // wait below.
    d.demo.takeLiveEchoes();

    std::map<std::string, int> joined;  // message id -> voters once the member's vote came
    // Waits for up to 100 rounds of 50 ms and ends early once each poll has had an event. A
    // further event for the same poll replaces the total kept for it.
    for (int attempt = 0; attempt < 100 && joined.size() < voted.size(); ++attempt) {
        testing_support::pump(std::chrono::milliseconds(50));
        for (const local_backend::DemoBackend::Echo &echo : d.demo.takeLiveEchoes()) {
            tolvar::Envelope envelope;
            envelope.ParseFromString(echo.envelope);
            if (envelope.type() == "poll") joined[envelope.message_id()] = envelope.poll().total_voters();
        }
    }
    for (const auto &[id, poll] : voted) {
        SCOPED_TRACE(poll.first);
        ASSERT_TRUE(joined.count(id));
        // A poll that had 7 voters in the history shows 8 in the reply to the account's vote and 9
        // in the member's event.
        EXPECT_EQ(joined[id], poll.second + 1);
    }
}

TEST(LocalBackendTest, EveryLinkOfTheDemoChatsHasItsPreview) {
    Demo d;
    auto chats = d.chatsAs(d.demoToken());
    // A null title stands for a link that must have no preview at all, and a null description for
    // one that is not compared. The kind is empty for an outside page and "tolvar" for links to a
    // group of the service.
    const struct {
        const char *url;
        const char *title;  // none: no preview
        const char *kind;
        const char *description;
    } cases[] = {
        {"https://sunset-notes.example/guide", "Как снимать закаты: короткий гид", "", nullptr},
        {"https://hadrel.chat/photo_club", "Фотоклуб", "tolvar", nullptr},
        {"https://hadrel.chat/team_open", "Команда", "tolvar", "Группа · 298 участников"},
        {"https://hadrel.chat/nobody_here", nullptr, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        tolvar::UnfurlRequest request;
        request.set_url(c.url);
        const auto preview = testing_support::run(chats->unary(&ChatAsync::UnfurlLink, "UnfurlLink", request));
        // For a link without a preview the call has to come back without a value, not with an
        // empty card.
        if (!c.title) {
            EXPECT_FALSE(preview.value);
            continue;
        }
        ASSERT_TRUE(preview.value);
        EXPECT_EQ(preview.value->title(), c.title);
        EXPECT_EQ(preview.value->kind(), c.kind);
        if (c.description) {
            EXPECT_EQ(preview.value->description(), c.description);
        }
    }
}

TEST(LocalBackendTest, EveryFileOfTheDemoHistoriesIsServed) {
    Demo d;
    auto chats = d.chatsAs(d.demoToken());
    // A set, so a file used by several messages is asked for once.
    std::set<std::string> paths;
    std::vector<std::string> voicesWithoutFile;
    const auto collect = [&](const tolvar::MessageList &list) {
        for (const tolvar::Message &m : list.messages()) {
            for (const tolvar::MediaItem &item : m.media()) {
                paths.insert(item.url());
                if (!item.poster().empty()) paths.insert(item.poster());
            }
            if (m.has_voice()) {
                // A voice note without a file is noted by its message id, since an empty path in
                // the set would no longer tell which one it was.
                if (m.voice().url().empty()) voicesWithoutFile.push_back(m.id());
                else paths.insert(m.voice().url());
            }
            if (m.has_circle()) paths.insert(m.circle().url());
        }
    };
    const tolvar::ChatList list =
        QCoro::waitFor(chats->unary(&ChatAsync::GetChats, "GetChats", tolvar::GetChatsRequest()));
    ASSERT_GT(list.chats_size(), 5);
    for (const tolvar::Chat &chat : list.chats()) {
        std::int64_t before = 0;
        // Pages back from the newest message. Twenty pages of 200 bound the loop at 4000 messages
        // for each chat.
        for (int page = 0; page < 20; ++page) {
            tolvar::HistoryRequest history;
            history.set_chat_id(chat.id());
            history.set_before_seq(before);
            history.set_limit(200);
            const tolvar::MessageList got = QCoro::waitFor(chats->unary(&ChatAsync::GetHistory, "GetHistory", history));
            collect(got);
            // The empty page is tested as well, because the next line reads its first message.
            if (!got.has_more() || got.messages_size() == 0) break;
            before = got.messages(0).seq();
            // The lowest number of the page becomes the bound for the next one, whatever the order
            // inside the page.
            for (const tolvar::Message &m : got.messages()) before = std::min(before, m.seq());
        }
    }
    // The forum's files and voice notes sit in its topics.
    for (const local_backend::ForumTopicSeed &seed : local_backend::forumTopicSeeds()) {
        tolvar::GetThreadRequest thread;
        thread.set_chat_id("g_forum");
        thread.set_root_message_id(seed.id);
        thread.set_limit(1000);
        collect(QCoro::waitFor(chats->unary(&ChatAsync::GetThread, "GetThread", thread)));
    }
    // The text after << is built only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(voicesWithoutFile.empty()) << voicesWithoutFile.front();
    // The one file left unserved on purpose: the document page's failed load.
    paths.erase("/media/docs_missing.txt");
    // Makes sure that enough files were gathered for the loop below to mean something.
    ASSERT_GT(paths.size(), 20u);
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        if (path.rfind("/media/up_", 0) == 0) continue;  // none in a fresh history
        // Hands the request to the function that answers for the media, with no server or
        // connection between, so a failure points at the file itself.
        fakes::FakeHttpsServer::Request request;
        request.method = "GET";
        request.path = QByteArray::fromStdString(path);
        const fakes::FakeHttpsServer::Response answer = local_backend::demoMediaAnswer(request);
        EXPECT_EQ(answer.status, 200);
        EXPECT_FALSE(answer.body.isEmpty());
    }
}

TEST(LocalBackendTest, AReadOfASeededGroupClearsItsUnreadCount) {
    Demo d;
    // Adds the group to the backend itself, before the client asks for its first list.
    local_backend::seedDocuments(d.backend);
    auto chats = d.chatsAs(d.demoToken());
    EXPECT_EQ(rowOf(*chats, "docs").unread(), 3);
    // Names no number to read up to, and the call still has to clear all three unread messages.
    tolvar::MarkReadRequest read;
    read.set_chat_id("docs");
    EXPECT_EQ(statusOf(chats->unary(&ChatAsync::MarkRead, "MarkRead", read)), RpcCode::Ok);
    EXPECT_EQ(rowOf(*chats, "docs").unread(), 0) << "a restarted client finds the group read";
}

}  // namespace local_backend_test
