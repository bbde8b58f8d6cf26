/*
 * Builds the surroundings that the start-up and sync tests share: an AppState wired to a fake
 * backend, in-memory secrets and a temporary folder, with helpers that script answers and read
 * results back. Construction scripts an account for Me and builds a signed-out state; a test then
 * signs in, and may run the server load. A replaced state starts afresh, but secrets, preferences
 * and snapshot files belong to the fixture and carry over. The seed and stored helpers open an
 * OfflineStore of their own on the same folder and secrets, so they exchange data with the state
 * through the disk alone.
 */
#include "app_state_startup_fixture.h"

#include "services/auth_token_store.h"
#include "services/secret_store.h"
#include "support/task_outcome.h"

#include "auth.pb.h"

#include <QDir>

namespace startup_testing {

namespace {

// Stands in for the pauses of SecretStore and of the service's retries; it ends at once, so
// repeated attempts cost a test no real time.
QCoro::Task<> instantWait(std::chrono::milliseconds) { co_return; }

}  // namespace

QCoro::Task<std::optional<QString>> GatedSecureStore::read(QString key, std::chrono::milliseconds timeout) {
    // The inner store gets the full timeout after the gate opens, so time spent held here is not
    // taken off it.
    co_await Completion::wait(&gate);
    co_return co_await _inner.read(std::move(key), timeout);
}

QCoro::Task<> GatedSecureStore::write(QString key, QString value, std::chrono::milliseconds timeout) {
    co_await Completion::wait(&gate);
    co_await _inner.write(std::move(key), std::move(value), timeout);
}

QCoro::Task<> GatedSecureStore::remove(QString key, std::chrono::milliseconds timeout) {
    co_await Completion::wait(&gate);
    co_await _inner.remove(std::move(key), timeout);
}

// Name and preview follow the same pattern as SyncTest::row, so a wire row and a model row with
// equal arguments differ in nothing a merge would report.
tolvar::Chat wireChat(const QString &id, qint64 timeUnix, int unread) {
    tolvar::Chat chat;
    chat.set_id(id.toStdString());
    chat.set_name(("Chat " + id).toStdString());
    chat.set_prev("server preview");
    chat.set_time_unix(timeUnix);
    chat.set_unread(unread);
    return chat;
}

Message serverMessage(qint64 seq, qint64 timeUnix) {
    Message m;
    m.id = QStringLiteral("m%1").arg(seq);
    m.seq = seq;
    m.text = QStringLiteral("text %1").arg(seq);
    m.timeUnix = timeUnix + seq;
    return m;
}

tolvar::MessageList wirePage(qint64 from, qint64 to) {
    tolvar::MessageList page;
    for (qint64 seq = from; seq <= to; ++seq) {
        auto *m = page.add_messages();
        m->set_id(QStringLiteral("m%1").arg(seq).toStdString());
        m->set_seq(seq);
        m->set_text("text");
        // Ids and times match those of serverMessage with its default time: seq 5 is "m5" at 1005
        // in both.
        m->set_time_unix(1'000 + seq);
    }
    return page;
}

void run(QCoro::Task<> task) { EXPECT_FALSE(QCoro::waitFor(testing_support::failsVoid(std::move(task)))); }

StartupTest::StartupTest()
    : prefs(std::make_unique<platform::PreferencesStore>(dir.filePath("prefs.json"))) {
    tolvar::AuthResponse me;
    me.mutable_user()->set_id("u1");
    me.mutable_user()->set_name("Demo User");
    backend.reply("/tolvar.AuthService/Me", me);
    makeState();
}

StartupTest::~StartupTest() {
    // The state goes before the service because it holds a plain pointer to it.
    if (state) state->dispose();
    state.reset();
    service.reset();
}

void StartupTest::makeState(AppStateEnv env) {
    if (state) state->dispose();
    state.reset();
    service.reset();
    // Stores given by the caller win; the fixture's own fill the gaps.
    if (!env.preferences) env.preferences = prefs.get();
    if (!env.secureStore) env.secureStore = &secure;
    if (env.supportDir.isEmpty()) env.supportDir = dir.path();
    if (!env.notifications) env.notifications = &desktop.service;
    state = std::make_unique<AppState>(env);
    uploads = upload_testing::recordUploads(*state);
    toastLog.watch(*state);
    // The counter is not reset for a new state, so tests compare it before and after a step.
    QObject::connect(state.get(), &AppState::changed, state.get(), [this] { ++notifications; });
    AppStateTestAccess::setAuth(
        *state, AuthControllerEnv{
                    .channel = backend.channel(),
                    .nowMs = [this] { return nowMs; },
                    .tokenStore = AuthTokenStore(SecretStore(secure, *prefs, "tolvar_token", instantWait)),
                    .preferences = prefs.get(),
                });
    AppState *raw = state.get();
    service = std::make_unique<TolvarServiceImpl>(
        true, [raw] { return raw->auth().token; }, TolvarServiceCallbacks{},
        TolvarServiceEnv{.channel = backend.channel(), .retryWait = instantWait});
    state->service = service.get();
}

void StartupTest::signIn(const QString &userId) {
    tolvar::AuthResponse me;
    me.mutable_user()->set_id(userId.toStdString());
    me.mutable_user()->set_name("Demo User");
    backend.reply("/tolvar.AuthService/Me", me);
    // The token must be saved before restore() runs, under the key that the controller's own store
    // was given.
    run(AuthTokenStore(SecretStore(secure, *prefs, "tolvar_token", instantWait)).save(QStringLiteral("tok")));
    run(state->auth().restore());
    ASSERT_EQ(state->auth().status, AuthStatus::signedIn);
    ASSERT_EQ(state->auth().user->id, userId);
}

void StartupTest::signInAndLoad(const QString &userId) {
    signIn(userId);
    run(state->loadFromServer());
}

void StartupTest::serveChats(const QList<tolvar::Chat> &rows) {
    tolvar::ChatList list;
    for (const auto &row : rows) *list.add_chats() = row;
    backend.reply(chatPath("GetChats"), list);
}

void StartupTest::seedChatSnapshot(const QString &userId, int count) {
    OfflineStore store(&secure, dir.path());
    store.use(userId);
    QList<QJsonObject> rows;
    for (int i = 0; i < count; ++i) {
        Chat chat;
        chat.id = QStringLiteral("disk%1").arg(i);
        chat.name = QStringLiteral("Disk %1").arg(i);
        // Times fall with the index, 5000 for disk0 and 4999 for disk1, so the rows are already
        // newest first.
        chat.timeUnix = 5'000 - i;
        rows.append(chat.toJson());
    }
    run(store.saveChats(rows));
}

void StartupTest::seedHistorySnapshot(const QString &userId, const QString &chatId, const QList<Message> &messages) {
    OfflineStore store(&secure, dir.path());
    store.use(userId);
    QList<QJsonObject> rows;
    for (const Message &m : messages) rows.append(m.toJson());
    run(store.saveHistory(chatId, rows));
}

std::optional<QList<QJsonObject>> StartupTest::storedChats(const QString &userId) {
    // A fresh store shows what reached the disk, not what the state holds in memory.
    OfflineStore store(&secure, dir.path());
    store.use(userId);
    return QCoro::waitFor(store.loadChats());
}

std::optional<QList<QJsonObject>> StartupTest::storedHistory(const QString &userId, const QString &chatId) {
    OfflineStore store(&secure, dir.path());
    store.use(userId);
    return QCoro::waitFor(store.loadHistory(chatId));
}

QStringList StartupTest::snapshotFiles() const {
    QStringList files;
    // Looks one folder down, so prefs.json, which lies in the folder itself, is not listed.
    for (const QString &sub : QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString &file : QDir(dir.filePath(sub)).entryList({QStringLiteral("*.json")}, QDir::Files))
            files << file;
    return files;
}

size_t StartupTest::chatFetches() const { return backend.calls(chatPath("GetChats")).size(); }

QStringList StartupTest::chatIds() const {
    QStringList ids;
    for (const Chat &chat : state->chats) ids << chat.id;
    return ids;
}

int StartupTest::count(const QString &standIn) const { return static_cast<int>(state->standInCalls.count(standIn)); }

}  // namespace startup_testing
