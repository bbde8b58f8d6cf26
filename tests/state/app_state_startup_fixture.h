#pragma once
// A window's AppState against the fake backend over TLS: the real facade, an account controller
// signed in through Me, in-memory secrets, preferences and sealed snapshot files in a temporary
// folder of the test's own.

#include "fakes/fake_backend.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "services/offline_store.h"
#include "services/tolvar_service_impl.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/completion.h"
#include "support/logged_notifications.h"
#include "support/toast_log.h"
#include "upload_recorder.h"

#include "chat.pb.h"
#include "support/app_state_test_access.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace startup_testing {

/// A secure store whose answers wait until the test opens it, so that a snapshot read can be
/// held in flight without relying on timing.
class GatedSecureStore : public platform::SecureStore {
public:
    explicit GatedSecureStore(platform::SecureStore &inner)
        : _inner(inner) {}
    QCoro::Task<std::optional<QString>> read(QString key, std::chrono::milliseconds timeout) override;
    QCoro::Task<> write(QString key, QString value, std::chrono::milliseconds timeout) override;
    QCoro::Task<> remove(QString key, std::chrono::milliseconds timeout) override;
    QString description() const override { return QStringLiteral("gated"); }
    void open() { gate.complete(); }
    Completion gate;

private:
    platform::SecureStore &_inner;
};

/// A wire chat row.
tolvar::Chat wireChat(const QString &id, qint64 timeUnix, int unread = 0);
/// A model message with a server id and sequence number.
Message serverMessage(qint64 seq, qint64 timeUnix = 1'000);
/// A page of server messages with sequence numbers from..to.
tolvar::MessageList wirePage(qint64 from, qint64 to);

class StartupTest : public ::testing::Test {
protected:
    StartupTest();
    ~StartupTest() override;

    /// A new window state (replacing an earlier one) with `env` completed by the fixture's stores.
    void makeState(AppStateEnv env = {});
    /// Signs in as `userId` through the saved token and Me; no server load.
    void signIn(const QString &userId = QStringLiteral("u1"));
    /// Signs in and runs the server load to its end.
    void signInAndLoad(const QString &userId = QStringLiteral("u1"));
    /// Answers GetChats with these rows from now on.
    void serveChats(const QList<tolvar::Chat> &rows);
    /// Writes a chat-list snapshot of `count` rows for `userId` into the fixture's folder.
    void seedChatSnapshot(const QString &userId, int count);
    void seedHistorySnapshot(const QString &userId, const QString &chatId, const QList<Message> &messages);
    std::optional<QList<QJsonObject>> storedChats(const QString &userId);
    std::optional<QList<QJsonObject>> storedHistory(const QString &userId, const QString &chatId);
    /// The snapshot files in the fixture's folder.
    QStringList snapshotFiles() const;

    size_t chatFetches() const;
    QStringList chatIds() const;
    int count(const QString &standIn) const;

    static std::string chatPath(const char *method) { return std::string("/tolvar.ChatService/") + method; }

    QTemporaryDir dir;
    fakes::FakeBackend backend;
    std::unique_ptr<platform::PreferencesStore> prefs;
    platform::MemorySecureStore secure;
    std::unique_ptr<TolvarServiceImpl> service;
    // The window's desktop notifications: their posts are logged among the state's stand-in calls.
    testing_support::LoggedNotifications desktop{[this] { return state ? &state->standInCalls : nullptr; }};
    std::unique_ptr<AppState> state;
    std::shared_ptr<upload_testing::UploadAnswers> uploads;  // the state's one-shot uploads
    testing_support::ToastLog toastLog;                      // every toast `state` showed
    int notifications = 0;
    qint64 nowMs = 1'750'000'000'000;
};

/// Runs a task without result to its end; fails the test when it throws.
void run(QCoro::Task<> task);
template <typename T>
T value(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}

}  // namespace startup_testing
