// Folder sync of two devices of one account through the fake backend over TLS: each device has
// its own preferences file and account controller; the test serves one folder snapshot with
// revisions and applies an update only on the current base revision.

#include "app_state_startup_fixture.h"

#include "services/auth_token_store.h"
#include "services/secret_store.h"
#include "state/folder_store.h"
#include "support/task_outcome.h"

#include "auth.pb.h"

#include <QTimer>

#include <mutex>

namespace folder_sync_test {

using namespace Qt::Literals::StringLiterals;

namespace {

// Passed to SecretStore in place of a real delay, so the tests spend no time waiting in it.
QCoro::Task<> noWait(std::chrono::milliseconds) { co_return; }

std::string authPath(const char *method) { return std::string("/tolvar.AuthService/") + method; }

/// The server's folder snapshot of the account.
struct Snapshot {
    // The handlers and the test body both use these fields and may do so from different threads,
    // so each access takes the lock.
    std::mutex mutex;
    qint64 revision = 0;
    std::string json = "[]";
    bool refuseAll = false;  // answer every update with a newer server list instead
};

// The stores belong to the device and the window state does not outlast a start. Calling start()
// again therefore acts like restarting the app: a new state that knows only what the old one
// saved.
class Device {
public:
    Device(fakes::FakeBackend &backend, QString prefsPath)
        : _backend(backend),
          _prefsPath(std::move(prefsPath)) {
        prefs = std::make_unique<platform::PreferencesStore>(_prefsPath);
        start();
    }
    ~Device() { stop(); }

    /// A new window state on this device's stores, signed in through the saved token.
    void start() {
        // The old state has to be gone before a new one opens the same stores, or both could write
        // to them.
        stop();
        state = std::make_unique<AppState>(
            AppStateEnv{.preferences = prefs.get(), .secureStore = &secure, .supportDir = dir.path()});
        AppStateTestAccess::setAuth(
            *state, AuthControllerEnv{
                        .channel = _backend.channel(),
                        .nowMs = [] { return qint64(1'750'000'000'000); },
                        .tokenStore = AuthTokenStore(SecretStore(secure, *prefs, "tolvar_token", noWait)),
                        .preferences = prefs.get(),
                    });
        // The token is saved under the same name and in the same stores that the controller reads,
        // and this must happen before restore(), which signs in with it.
        startup_testing::run(AuthTokenStore(SecretStore(secure, *prefs, "tolvar_token", noWait)).save(u"tok"_s));
        startup_testing::run(state->auth().restore());
        // A fatal assertion only leaves start(), so the test body goes on after a failed sign-in.
        // It also needs a function returning void, which a constructor is not.
        ASSERT_EQ(state->auth().status, AuthStatus::signedIn);
    }
    void stop() {
        // The state is disposed while the stores it points to are still alive, then released. A
        // device that was never started has none, hence the check.
        if (state) state->dispose();
        state.reset();
    }
    void sync(bool throttled = false) {
        // The edit timer's own sync would race the one under test.
        if (state->folderState._folderSyncTimer) state->folderState._folderSyncTimer->stop();
        startup_testing::run(state->syncFolders(throttled));
        // Stopped again in case the timer was set during the sync. Otherwise it could send a call
        // of its own later and spoil the exact call counts in the tests.
        if (state->folderState._folderSyncTimer) state->folderState._folderSyncTimer->stop();
    }
    QStringList names() const {
        QStringList out;
        for (const Folder &f : state->folders) out << f.name;
        return out;
    }

    // The state holds plain pointers to the two stores above it. Members are destroyed in reverse
    // order, so declaring it after them makes it go first.
    QTemporaryDir dir;
    std::unique_ptr<platform::PreferencesStore> prefs;
    platform::MemorySecureStore secure;
    std::unique_ptr<AppState> state;

private:
    fakes::FakeBackend &_backend;
    QString _prefsPath;
};

class FolderSyncTest : public ::testing::Test {
protected:
    FolderSyncTest() {
        tolvar::AuthResponse me;
        me.mutable_user()->set_id("u1");
        me.mutable_user()->set_name("Demo User");
        backend.reply(authPath("Me"), me);
        // The handlers hold their own share of the snapshot. The fixture destroys its snapshot
        // member before the backend, so a handler must not depend on that member.
        auto s = snapshot;
        backend.on(authPath("GetFolders"), [s](const fakes::FakeCall &) {
            std::lock_guard lock(s->mutex);
            tolvar::FolderSnapshot reply;
            reply.set_revision(s->revision);
            reply.set_folders_json(s->json);
            return fakes::FakeReply::of(reply);
        });
        // An update is applied only if it was based on the current revision; then the revision
        // rises by one and the sent list is stored. Otherwise nothing is stored and applied stays
        // false. The check and the change happen under one lock, so two devices cannot both
        // succeed from the same base.
        backend.on(authPath("UpdateFolders"), [s](const fakes::FakeCall &call) {
            const auto request = call.requestAs<tolvar::UpdateFoldersRequest>();
            std::lock_guard lock(s->mutex);
            tolvar::FolderSnapshot reply;
            if (s->refuseAll) {
                ++s->revision;
                // Each refusal also invents a new list, for example one folder s2 at revision 2,
                // so the client's base is outdated again by the time it answers.
                s->json = R"([{"id":"s)" + std::to_string(s->revision) + R"("}])";
            } else if (request.base_revision() == s->revision) {
                ++s->revision;
                s->json = request.folders_json();
                reply.set_applied(true);
            }
            // A refused update also carries the current revision and list, which gives the client
            // all it needs to merge and try again without another fetch.
            reply.set_revision(s->revision);
            reply.set_folders_json(s->json);
            return fakes::FakeReply::of(reply);
        });
    }

    void serve(qint64 revision, std::string json) {
        std::lock_guard lock(snapshot->mutex);
        snapshot->revision = revision;
        snapshot->json = std::move(json);
    }
    size_t calls(const char *method) const { return backend.calls(authPath(method)).size(); }

    QTemporaryDir dir;
    fakes::FakeBackend backend;
    std::shared_ptr<Snapshot> snapshot = std::make_shared<Snapshot>();
};

}  // namespace

// The server starts at revision 1. A uploads its rename, which makes revision 2. B still stands at
// 1, so it first takes over the rename, adds Y and uploads revision 3, which A then fetches. Both
// edits survive because they touch different folders.
TEST_F(FolderSyncTest, ARenameOnOneDeviceAndANewFolderOnTheOtherMeetOnBoth) {
    serve(1, R"([{"id":"x","name":"X"}])");
    Device a(backend, dir.filePath("a.json"));
    Device b(backend, dir.filePath("b.json"));
    a.sync();
    b.sync();
    ASSERT_EQ(a.names(), QStringList({"Все чаты", "X"}));
    ASSERT_EQ(b.names(), QStringList({"Все чаты", "X"}));

    a.state->renameFolder(u"x"_s, u"X renamed"_s);
    b.state->createFolder(u"Y"_s);
    a.sync();
    b.sync();  // meets A's revision first, merges, then uploads on top of it
    a.sync();
    EXPECT_EQ(a.names(), QStringList({"Все чаты", "X renamed", "Y"}));
    EXPECT_EQ(b.names(), QStringList({"Все чаты", "X renamed", "Y"}));
    EXPECT_FALSE(a.state->folderReplica.dirty());
    EXPECT_FALSE(b.state->folderReplica.dirty());

    // Each device reads the same folders back from its own store, before any server call.
    const size_t fetches = calls("GetFolders");
    // Starting again drops the window state and signs in anew, so these names can only come from
    // each device's preferences file.
    a.start();
    b.start();
    EXPECT_EQ(a.names(), QStringList({"Все чаты", "X renamed", "Y"}));
    EXPECT_EQ(b.names(), QStringList({"Все чаты", "X renamed", "Y"}));
    EXPECT_EQ(calls("GetFolders"), fetches);
}

// The first sync leaves the replica at revision 1. The four uploads are based on revisions 1, 2, 3
// and 4, and each refusal moves the server one further, which ends at 5. The limit keeps a client
// from looping against a server that is always ahead; the folder stays marked as unsent.
TEST_F(FolderSyncTest, AnUpdateRefusedWithANewerRevisionIsMergedAndSentAgainAtMostFourTimes) {
    serve(1, "[]");
    Device a(backend, dir.filePath("a.json"));
    a.sync();
    a.state->createFolder(u"Mine"_s);
    // The id is made by createFolder, so it is kept here to recognise the folder after the merges.
    const QString mine = a.state->folders.last().id;
    {
        std::lock_guard lock(snapshot->mutex);
        snapshot->refuseAll = true;
    }
    a.sync();
    const auto updates = backend.calls(authPath("UpdateFolders"));
    ASSERT_EQ(updates.size(), 4u);
    for (size_t i = 0; i < updates.size(); ++i)
        EXPECT_EQ(updates[i].requestAs<tolvar::UpdateFoldersRequest>().base_revision(), qint64(i) + 1);
    EXPECT_TRUE(a.state->folderReplica.dirty());
    EXPECT_EQ(a.state->folderReplica.revision, 5);
    // The three folders are the built-in one, the server's s5 and the local one. The folders s2 to
    // s4 are gone, since each newer server list no longer had them.
    ASSERT_EQ(a.state->folders.size(), 3);
    EXPECT_EQ(a.state->folders[1].id, u"s5"_s) << "the server's newest list, with the local folder after it";
    EXPECT_EQ(a.state->folders[2].id, mine);
}

// The fetch at 0 s starts the wait. The throttled sync at 10 s is skipped and the one at 35 s goes
// through. The edit then makes the replica dirty, so a further throttled sync runs although no
// time has passed since the last.
TEST_F(FolderSyncTest, AThrottledSyncOfACleanReplicaWaitsThirtySecondsButNotAfterAnEdit) {
    serve(3, R"([{"id":"x","name":"X"}])");
    Device a(backend, dir.filePath("a.json"));
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'750'000'000);
    // The clock reads the variable by reference, so moving it forward moves the state's time
    // without any real waiting.
    a.state->setClock([&now] { return now; });
    a.sync();
    ASSERT_EQ(calls("GetFolders"), 1u);

    now = now.addSecs(10);
    a.sync(true);
    EXPECT_EQ(calls("GetFolders"), 1u);
    now = now.addSecs(25);
    a.sync(true);
    EXPECT_EQ(calls("GetFolders"), 2u);

    a.state->renameFolder(u"x"_s, u"X2"_s);
    a.sync(true);
    EXPECT_EQ(calls("GetFolders"), 3u);
    EXPECT_EQ(calls("UpdateFolders"), 1u);
}

// The account signs out while its fetch is pending. The late answer must neither bring folders
// back into the cleared state nor change the document that the account left on the device.
TEST_F(FolderSyncTest, ASyncWhoseAccountSignsOutMeanwhileWritesNothing) {
    serve(1, R"([{"id":"x","name":"X"}])");
    Device a(backend, dir.filePath("a.json"));
    a.sync();
    // The stored text is kept before the sign-out, so the final check covers writes by the
    // sign-out as well as by the late sync.
    const auto stored = a.prefs->getString(FolderStore::_key(u"u1"_s));
    ASSERT_TRUE(stored);

    serve(9, R"([{"id":"z","name":"Z"}])");
    tolvar::FolderSnapshot late;
    late.set_revision(9);
    late.set_folders_json(R"([{"id":"z","name":"Z"}])");
    // This scripted answer replaces the snapshot handler for GetFolders and holds it back for 200
    // ms, long enough for the session to be cleared first.
    backend.reply(authPath("GetFolders"), late, std::chrono::milliseconds(200));
    QCoro::Task<> running = a.state->syncFolders();
    startup_testing::run(a.state->clearSession());
    startup_testing::run(std::move(running));
    // Only the built-in folder is left, and the replica is back at revision 0.
    EXPECT_EQ(a.state->folders.size(), 1);
    EXPECT_EQ(a.state->folderReplica.revision, 0);
    EXPECT_EQ(a.prefs->getString(FolderStore::_key(u"u1"_s)), stored);
}

// The server is at revision 0 and holds an empty list, so the adopted list is uploaded and not
// replaced. One update is enough, after which nothing is left to send.
TEST_F(FolderSyncTest, TheFirstRestoreAdoptsTheOldListAndUploadsIt) {
    platform::PreferencesStore seeded(dir.filePath("a.json"));
    // The old list has to be in the file before the device is built, because the device opens its
    // store and signs in within its constructor.
    seeded.setString(u"tolvar_folders_v1"_s, uR"([{"id":"old","name":"Old"}])"_s);
    Device a(backend, dir.filePath("a.json"));
    EXPECT_TRUE(a.state->folderReplica.legacy) << "the restore of a saved sign-in may adopt the old list";
    EXPECT_EQ(a.names(), QStringList({"Все чаты", "Old"}));
    a.sync();
    EXPECT_EQ(calls("UpdateFolders"), 1u);
    EXPECT_FALSE(a.state->folderReplica.dirty());
    std::lock_guard lock(snapshot->mutex);
    EXPECT_NE(snapshot->json.find("\"old\""), std::string::npos);
}

}  // namespace folder_sync_test
