// The account controller's staff desk calls, the user's reports, notices, appeals and support
// requests, run against the fake backend over TLS: what each call sends, what it keeps, which
// toast or error text each failure gives, the live queue signal and the seen-replies store.

#include "l10n/l10n.h"
#include "models/moderation_vocabulary.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "services/auth_token_store.h"
#include "services/secret_store.h"
#include "services/rpc_error.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "services/grpc_channel.h"
#include "fakes/test_certificate.h"

#include "fakes/fake_backend.h"
#include "support/logged_notifications.h"
#include "support/task_outcome.h"
#include "support/toast_log.h"
#include "support/ui_test.h"

#include "auth.pb.h"
#include "support/app_state_test_access.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>

// Opens the private timer state and text mappings to the tests, so they can check when a reload is
// due without waiting for it. The two mappings are static and need no controller or backend.
struct AuthControllerStaffTestAccess {
    // May be null: the timer need not exist before a timed signal has come in, so callers check it
    // before use.
    static QTimer *timer(AuthController &auth) { return auth._staffTimer; }
    static qint64 dueMs(AuthController &auth) { return auth._staffDueMs; }
    static void clearStaffDesk(AuthController &auth) { auth._clearStaffDesk(); }
    static QString staffToast(const std::exception_ptr &error) { return AuthController::_staffToast(error); }
    static QString adminError(const std::exception_ptr &error) { return AuthController::_adminError(error); }
};

// The access struct above is named by the controller as its friend, so it stays global.
namespace auth_staff_test {

namespace {

using testing_support::run;
using Access = AuthControllerStaffTestAccess;
using namespace std::chrono_literals;

/// Runs a task without result to its end; none of the controller's may throw.
void run(QCoro::Task<> task) { EXPECT_FALSE(QCoro::waitFor(testing_support::failsVoid(std::move(task)))); }

// The backend looks methods up by their full gRPC name, so "Me" becomes "/tolvar.AuthService/Me".
// Scripted replies and recorded calls must both go through this to meet.
std::string path(const char *method) { return std::string("/tolvar.AuthService/") + method; }

// The tests tell cases apart by id alone, so the kind is fixed.
tolvar::StaffCaseView caseView(const char *id, const char *status = "open") {
    tolvar::StaffCaseView view;
    view.set_id(id);
    view.set_kind("message");
    view.set_status(status);
    return view;
}

// An empty list is a valid answer too; the timer tests use it where only the number of loads
// matters.
tolvar::ListStaffCasesResponse casesReply(std::initializer_list<const char *> ids) {
    tolvar::ListStaffCasesResponse reply;
    for (const char *id : ids) *reply.add_cases() = caseView(id);
    return reply;
}

// An empty `reply` means the staff have not answered. `createdAt` is in milliseconds on the same
// clock as `nowMs`, and 0 makes a report without a date.
tolvar::MyReportView reportView(const char *caseId, const char *status, const char *reply, qint64 createdAt) {
    tolvar::MyReportView view;
    view.set_case_id(caseId);
    view.set_kind("message");
    view.set_category("spam");
    view.set_status(status);
    view.set_reply(reply);
    view.set_created_at(createdAt);
    return view;
}

// `rule` and `appealReply` are the two texts a notice can announce, so an empty string in either
// stands for nothing to show.
tolvar::StaffNotice noticeView(const char *caseId, const char *rule, const char *appealReply) {
    tolvar::StaffNotice notice;
    notice.set_case_id(caseId);
    notice.set_action("warn");
    notice.set_rule(rule);
    notice.set_appeal_reply(appealReply);
    return notice;
}

// Keeps the order of the list, so comparing the result checks order and duplicates as well as
// membership.
QStringList ids(const QList<DeskCase> &cases) {
    QStringList out;
    for (const DeskCase &c : cases) out << c.id;
    return out;
}

// The default mask holds the queue right. Pass 0 for an ordinary account, or another bit to test a
// right on its own.
AuthUser staffUser(qint64 mask = kStaffCapQueue) {
    AuthUser user;
    user.id = "staff1";
    user.name = "Staff";
    user.staffMask = mask;
    return user;
}

// One window's state with its controller on the fake backend, a fixed clock and stores of its
// own; the preferences outlive a "restart" of the window, as they outlive a real one.
class StaffTest : public ::testing::Test {
protected:
    StaffTest()
        : prefs(std::make_unique<platform::PreferencesStore>(dir.filePath("prefs.json"))) {
        // Called in the body, when all members have been initialised, because it hands out
        // pointers to them and the callbacks it sets capture `this`.
        restartState();
    }
    ~StaffTest() override {
        // Disposed explicitly while the stores and the backend still exist; the members are
        // destroyed only after this body.
        if (state) state->dispose();
    }

    // Ends the present window and builds another on the same preferences, secure store and
    // directory. What the new one knows can therefore only come from storage or from the server.
    void restartState() {
        if (state) state->dispose();
        state = std::make_unique<AppState>(AppStateEnv{.preferences = prefs.get(),
                                                       .secureStore = &secure,
                                                       .supportDir = dir.path(),
                                                       .notifications = &desktop.service});
        // The state is also the context object, so the connection ends with it and a replaced
        // window cannot go on counting.
        QObject::connect(state.get(), &AppState::changed, state.get(), [this] { ++notifyCount; });
        toastLog.watch(*state);
        // Puts in a controller whose channel trusts the fake backend's certificate. The clock is
        // passed as a function, so a test moves time by assigning `nowMs`. The token store and the
        // preferences are the ones that survive a restart.
        AppStateTestAccess::setAuth(
            *state, AuthControllerEnv{
                        .channel = makeChannel(backend.address(), fakes::sharedTestCertificate().certificatePem),
                        .nowMs = [this] { return nowMs; },
                        .tokenStore = AuthTokenStore(SecretStore(secure, *prefs, "tolvar_token")),
                        .preferences = prefs.get(),
                    });
    }

    // Looked up on each use, because restartState replaces the state and a reference kept across
    // it would dangle.
    AuthController &auth() { return state->auth(); }

    // Sets the session fields directly. No request goes out, so the call counts of a test start at
    // zero.
    void signIn(AuthUser user = staffUser()) {
        auth().token = QString("tok");
        auth().status = AuthStatus::signedIn;
        auth().user = std::move(user);
    }

    /// Waits until the backend has received `count` calls of `method`, so that a second call is
    /// started only once the first one is there (calls on one channel may arrive in any order).
    void awaitCalls(const char *method, size_t count) {
        // Waits with the event loop running, for at most 2000 ms. The fatal check leaves only this
        // helper, not the test that called it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return backend.calls(path(method)).size() >= count; }, 2000));
    }

    // Picks the entries with the given prefix and cuts it off: "NotifyService.show:Hadrel
    // Chat|text" is returned as "Hadrel Chat|text". The list belongs to the current state, so a
    // restart begins a new one.
    QStringList recorded(const QString &prefix) const {
        QStringList out;
        for (const QString &call : state->standInCalls)
            if (call.startsWith(prefix)) out << call.mid(prefix.size());
        return out;
    }
    testing_support::ToastLog toastLog;
    QStringList toasts() const { return toastLog.texts(); }
    // The desktop shows a title and a body; the route payload is not attached.
    QStringList notifications() const { return recorded("NotifyService.show:"); }

    // Members are destroyed in reverse order, so the backend, the directory and the stores
    // declared before `state` outlive it. Keep `state` below whatever it points to.
    fakes::FakeBackend backend;
    // Must come before `prefs`, whose initialiser takes the file path from it.
    QTemporaryDir dir;
    platform::MemorySecureStore secure;
    std::unique_ptr<platform::PreferencesStore> prefs;
    // Asks for the current state's log on each use, so entries land in the right window after a
    // restart. The null case covers the time when there is no state yet.
    testing_support::LoggedNotifications desktop{[this] { return state ? &state->standInCalls : nullptr; }};
    std::unique_ptr<AppState> state;
    // Stands still unless a test moves it, so due times and ages come out exact.
    qint64 nowMs = 1'800'000'000'000;
    int notifyCount = 0;
};

// ---- Failure texts ------------------------------------------------------------------------------

// Every call that reports through a toast, with what it yields on failure.
struct ToastFamily {
    // `name` is the controller's method and `method` the RPC it ends in. They are kept apart
    // because submitSupport and fileReport both go through FileReport.
    const char *name;
    const char *method;
    // Runs the call against a failure already scripted and checks what it yields, as each kind of
    // call signals failure in its own way.
    std::function<void(AuthController &)> callAndCheckFailure;
};

// A failed call yields false, a text that is not empty, an empty result or an empty list,
// depending on its type. Loads without a result are run only for their toast. A new call that
// reports through a toast belongs here, so that the table below covers it.
std::vector<ToastFamily> toastFamilies() {
    return {
        {"claimStaffCase", "ClaimStaffCase",
         [](AuthController &a) { EXPECT_EQ(run(a.claimStaffCase("c1")).value, false); }},
        {"closeStaffCase", "CloseStaffCase",
         [](AuthController &a) { EXPECT_EQ(run(a.closeStaffCase("c1", "ok")).value, false); }},
        {"applyStaffAction", "ApplyStaffAction",
         [](AuthController &a) { EXPECT_FALSE(run(a.applyStaffAction("c1", "warn", 0, "r")).value->isEmpty()); }},
        {"loadStaffAppeals", "ListStaffAppeals", [](AuthController &a) { run(a.loadStaffAppeals()); }},
        {"replyStaffAppeal", "ReplyStaffAppeal",
         [](AuthController &a) { EXPECT_EQ(run(a.replyStaffAppeal("c1", "no", false)).value, false); }},
        {"loadStaffActs", "ListStaffActions", [](AuthController &a) { run(a.loadStaffActs()); }},
        {"loadStaffDossier", "StaffUserDossier",
         [](AuthController &a) {
             // Two layers of optional: the outer one is empty if the task threw, the inner one if
             // no dossier was loaded. Checking only the outer one would take a failed load for a
             // success.
             const auto dossier = run(a.loadStaffDossier("u1")).value;
             ASSERT_TRUE(dossier);
             EXPECT_FALSE(*dossier);
         }},
        {"setStaffVerified", "SetStaffVerified",
         [](AuthController &a) { EXPECT_EQ(run(a.setStaffVerified("u1", true)).value, false); }},
        {"loadStaffContext", "StaffCaseContext",
         [](AuthController &a) { EXPECT_TRUE(run(a.loadStaffContext("c1")).value->isEmpty()); }},
        {"fileReport", "FileReport",
         [](AuthController &a) {
             EXPECT_EQ(run(a.fileReport("message", "m1", QString("chat1"), "spam", "text", "")).value, false);
         }},
        {"submitSupport", "FileReport",
         [](AuthController &a) { EXPECT_EQ(run(a.submitSupport("help", {}, "", "bug")).value, false); }},
        {"appealStaffCase", "AppealStaffCase",
         [](AuthController &a) { EXPECT_EQ(run(a.appealStaffCase("c1", "sorry")).value, false); }},
    };
}

// Runs 12 calls against 7 answers. The status does not matter here; only the message does. It is
// trimmed, and one that is empty or all blanks, such as " \t ", gives the fallback.
TEST_F(StaffTest, EveryToastingCallShowsTheServersTrimmedMessageOrAFallback) {
    struct Row {
        grpc::StatusCode code;
        const char *message;
        QString toast;
    };
    const Row rows[] = {
        {grpc::StatusCode::INVALID_ARGUMENT, "  Дело уже закрыто \n", "Дело уже закрыто"},
        {grpc::StatusCode::FAILED_PRECONDITION, "Сначала возьмите дело", "Сначала возьмите дело"},
        {grpc::StatusCode::PERMISSION_DENIED, "нет прав", "нет прав"},
        {grpc::StatusCode::NOT_FOUND, "", "Не получилось"},
        {grpc::StatusCode::UNAVAILABLE, " \t ", "Не получилось"},
        {grpc::StatusCode::DEADLINE_EXCEEDED, "", "Не получилось"},
        {grpc::StatusCode::RESOURCE_EXHAUSTED, "Слишком часто", "Слишком часто"},
    };
    signIn();
    for (const ToastFamily &family : toastFamilies()) {
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(family.name) + " status " + std::to_string(row.code));
            backend.fail(path(family.method), row.code, row.message);
            // Notifications are read from this list and toasts from the toast log, so both must be
            // emptied before each run.
            state->standInCalls.clear();
            toastLog.clear();
            family.callAndCheckFailure(auth());
            // Compares the whole list, so a second toast for the same failure would fail as well.
            EXPECT_EQ(toasts(), QStringList{row.toast});
            EXPECT_TRUE(notifications().isEmpty());
        }
    }
}

// The returned text must equal the toast, so that the caller can show it in place. An empty string
// is kept for success.
TEST_F(StaffTest, ApplyStaffActionYieldsTheToastedText) {
    signIn();
    backend.fail(path("ApplyStaffAction"), grpc::StatusCode::INVALID_ARGUMENT, " Укажите правило ");
    EXPECT_EQ(run(auth().applyStaffAction("c1", "warn", 0, "")).value, QString("Укажите правило"));
    backend.fail(path("ApplyStaffAction"), grpc::StatusCode::UNAVAILABLE, "");
    EXPECT_EQ(run(auth().applyStaffAction("c1", "warn", 0, "")).value, QString("Не получилось"));
}

// Covers failures that did not come from the service. The text of the exception, "disk", must not
// reach the user.
TEST(StaffFailureText, LocalFailuresGetTheFixedTexts) {
    const auto local = std::make_exception_ptr(std::runtime_error("disk"));
    EXPECT_EQ(Access::staffToast(local), "Не получилось");
    // A null exception pointer has to be caught before it is rethrown, since
    // std::rethrow_exception on null is undefined behaviour.
    EXPECT_EQ(Access::staffToast(std::exception_ptr()), "Не получилось");
    EXPECT_EQ(Access::adminError(local), "Что-то пошло не так. Попробуйте ещё раз");
}

TEST(StaffFailureText, AppointmentTextsStayAsWrittenExceptTheRightsText) {
    // Like the account calls' common texts, the connection and generic texts are shown untranslated.
    l10n::L10n english;
    // All three texts get a translation. The two that stay Russian below therefore do so because
    // they are not looked up, not because an entry is missing.
    english.setEnglish(std::make_shared<const l10n::Catalogue>(l10n::Catalogue{
        {QStringLiteral("Нет соединения с сервером"), QStringLiteral("No connection to the server")},
        {QStringLiteral("Недостаточно прав"), QStringLiteral("Not enough rights")},
        {QStringLiteral("Что-то пошло не так. Попробуйте ещё раз"), QStringLiteral("Something went wrong")}}));
    english.setLocale("en");
    // The catalogue applies for as long as this object lives, so it needs a name; a temporary
    // would end at the semicolon.
    const l10n::L10n::Scope inEnglish(english);
    const auto status = [](RpcCode code) { return std::make_exception_ptr(RpcError(code, "x")); };
    EXPECT_EQ(Access::adminError(status(RpcCode::Unavailable)), "Нет соединения с сервером");
    EXPECT_EQ(Access::adminError(status(RpcCode::PermissionDenied)), "Not enough rights");
    EXPECT_EQ(Access::adminError(status(RpcCode::Internal)), "Что-то пошло не так. Попробуйте ещё раз");
}

// These calls write to `adminError` and choose the text by status alone. "server text" accompanies
// every row and must never be shown, unlike in the toasting calls above.
TEST_F(StaffTest, AppointmentCallsMapStatusCodesToFixedTexts) {
    struct Row {
        grpc::StatusCode code;
        QString text;
    };
    const Row rows[] = {
        {grpc::StatusCode::DEADLINE_EXCEEDED, "Нет соединения с сервером"},
        {grpc::StatusCode::UNAVAILABLE, "Нет соединения с сервером"},
        {grpc::StatusCode::PERMISSION_DENIED, "Недостаточно прав"},
        {grpc::StatusCode::UNAUTHENTICATED, "Недостаточно прав"},
        {grpc::StatusCode::FAILED_PRECONDITION, "Что-то пошло не так. Попробуйте ещё раз"},
        {grpc::StatusCode::INVALID_ARGUMENT, "Что-то пошло не так. Попробуйте ещё раз"},
        {grpc::StatusCode::NOT_FOUND, "Что-то пошло не так. Попробуйте ещё раз"},
        {grpc::StatusCode::INTERNAL, "Что-то пошло не так. Попробуйте ещё раз"},
    };
    struct Family {
        const char *name;
        const char *method;
        std::function<void(AuthController &)> call;
    };
    const Family families[] = {
        {"loadUsers", "ListUsers", [](AuthController &a) { run(a.loadUsers("anna")); }},
        {"loadStaffGrants", "ListStaffGrants", [](AuthController &a) { run(a.loadStaffGrants()); }},
        {"setStaffMask", "SetStaffMask",
         [](AuthController &a) { EXPECT_EQ(run(a.setStaffMask("u1", 15)).value, false); }},
    };
    signIn();
    for (const Family &family : families) {
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(family.name) + " status " + std::to_string(row.code));
            backend.fail(path(family.method), row.code, "server text");
            state->standInCalls.clear();
            toastLog.clear();
            family.call(auth());
            EXPECT_EQ(auth().adminError, std::optional<QString>(row.text));
            // Only the owner refusal of a mask change is toasted.
            const bool ownerRefusal =
                family.method == std::string("SetStaffMask") && row.code == grpc::StatusCode::FAILED_PRECONDITION;
            // The refusal to change an owner adds a toast on top of the generic error, and in the
            // other 23 combinations the toast list must stay empty.
            EXPECT_EQ(toasts(), ownerRefusal ? QStringList{"Владельцу доступ не выдаётся"} : QStringList{});
            // Must be off after each failure, or the search would look as if it were still
            // running.
            EXPECT_FALSE(auth().usersLoading);
        }
    }
}

TEST_F(StaffTest, OwnerRefusalNotifiesForTheStartTheToastAndTheErrorText) {
    signIn();
    backend.fail(path("SetStaffMask"), grpc::StatusCode::FAILED_PRECONDITION, "owner");
    // Taken after signing in and compared as a difference, so notifications from building the
    // window do not count.
    const int before = notifyCount;
    EXPECT_EQ(run(auth().setStaffMask("owner", 1)).value, false);
    EXPECT_EQ(notifyCount - before, 3);
    EXPECT_EQ(toasts(), QStringList{"Владельцу доступ не выдаётся"});
    EXPECT_EQ(auth().adminError, std::optional<QString>("Что-то пошло не так. Попробуйте ещё раз"));
}

// ---- Queue --------------------------------------------------------------------------------------

TEST_F(StaffTest, QueueLoadReplacesTheListAndReportsItsOwnFailure) {
    signIn();
    backend.reply(path("ListStaffCases"), casesReply({"c1", "c2"}));
    run(auth().loadStaffCases());
    EXPECT_EQ(ids(auth().staffCases), (QStringList{"c1", "c2"}));
    EXPECT_FALSE(auth().staffCasesLoading);
    EXPECT_EQ(auth().staffCasesError, std::nullopt);
    // The page size is part of the request, and changing it in the controller means changing it
    // here.
    EXPECT_EQ(backend.calls(path("ListStaffCases")).back().requestAs<tolvar::ListStaffCasesRequest>().limit(), 80);

    // A failed load keeps the list, sets the text and shows no toast.
    backend.fail(path("ListStaffCases"), grpc::StatusCode::UNAVAILABLE, " нет сети ");
    run(auth().loadStaffCases());
    EXPECT_EQ(ids(auth().staffCases), (QStringList{"c1", "c2"}));
    EXPECT_EQ(auth().staffCasesError, std::optional<QString>("нет сети"));
    EXPECT_TRUE(toasts().isEmpty());

    // A quiet load that succeeds keeps the old text while replacing the list.
    backend.reply(path("ListStaffCases"), casesReply({"c3"}));
    run(auth().loadStaffCases(true));
    EXPECT_EQ(ids(auth().staffCases), QStringList{"c3"});
    EXPECT_EQ(auth().staffCasesError, std::optional<QString>("нет сети"));

    // A quiet load that fails leaves its own, newer text.
    backend.fail(path("ListStaffCases"), grpc::StatusCode::INTERNAL, "");
    run(auth().loadStaffCases(true));
    EXPECT_EQ(auth().staffCasesError, std::optional<QString>("Не получилось"));

    // A visible load clears the text and shows progress while it runs.
    backend.reply(path("ListStaffCases"), casesReply({"c4"}), 300ms);
    // A QCoro task runs at once up to its first suspension. The flag and the cleared error can
    // therefore be checked before it is awaited, while the 300 ms delay holds the answer back.
    auto task = auth().loadStaffCases();
    EXPECT_TRUE(auth().staffCasesLoading);
    EXPECT_EQ(auth().staffCasesError, std::nullopt);
    QCoro::waitFor(std::move(task));
    EXPECT_FALSE(auth().staffCasesLoading);
    EXPECT_EQ(ids(auth().staffCases), QStringList{"c4"});
}

// Overlapping loads of one list: only the load started last applies its list and its flag.
// The first call answers after `firstDelay`, the second after `secondDelay`.
TEST_F(StaffTest, OnlyTheLatestStartedQueueLoadApplies) {
    // The rows differ in which load answers first and in whether the newer one is quiet, because
    // the progress flag must come out right in both cases.
    struct Row {
        const char *name;
        std::chrono::milliseconds firstDelay, secondDelay;
        bool firstQuiet, secondQuiet;
    };
    const Row rows[] = {
        {"older slow visible, newer fast quiet", 400ms, 0ms, false, true},
        {"older fast visible, newer slow visible", 150ms, 600ms, false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        signIn();
        auth().staffCases.clear();
        // Shared with the handler, which the backend keeps beyond this pass of the loop. It
        // numbers calls in order of arrival, which is why the second load starts only once the
        // first has arrived.
        auto calls = std::make_shared<std::atomic<int>>(0);
        backend.on(path("ListStaffCases"), [calls, row](const fakes::FakeCall &) {
            const bool first = ++*calls == 1;
            return fakes::FakeReply::of(first ? casesReply({"old"}) : casesReply({"new"}),
                                        first ? row.firstDelay : row.secondDelay);
        });
        // Recorded calls add up over the rows, so the wait below needs the count from before this
        // one.
        const size_t before = backend.calls(path("ListStaffCases")).size();
        auto older = auth().loadStaffCases(row.firstQuiet);
        awaitCalls("ListStaffCases", before + 1);
        auto newer = auth().loadStaffCases(row.secondQuiet);
        // With 150 ms against 600 ms the older answer comes first and must change neither the
        // empty list nor the flag. With 400 ms against 0 ms it comes last and must not put "old"
        // over "new".
        if (row.firstDelay < row.secondDelay) {
            QCoro::waitFor(std::move(older));
            EXPECT_TRUE(auth().staffCases.isEmpty());
            EXPECT_TRUE(auth().staffCasesLoading);  // the newer visible load still runs
            QCoro::waitFor(std::move(newer));
        } else {
            QCoro::waitFor(std::move(newer));
            QCoro::waitFor(std::move(older));
        }
        EXPECT_EQ(ids(auth().staffCases), QStringList{"new"});
        // In the quiet row the flag was raised by the older, visible load. It still has to be down
        // at the end, although that load's own answer was dropped.
        EXPECT_FALSE(auth().staffCasesLoading);
    }
}

TEST_F(StaffTest, ASlowerOlderSearchNeitherOverwritesNorEndsTheNewerOne) {
    signIn();
    // Chooses the answer by the query text, so the order in which the two calls arrive does not
    // matter and no wait is needed between them.
    backend.on(path("ListUsers"), [](const fakes::FakeCall &call) {
        const auto query = call.requestAs<tolvar::ListUsersRequest>().query();
        tolvar::UsersResponse found;
        found.add_users()->set_id(query == "ан" ? "short" : "long");
        return fakes::FakeReply::of(found, query == "ан" ? 400ms : 100ms);
    });
    auto older = auth().loadUsers("ан");
    auto newer = auth().loadUsers("анна");
    QCoro::waitFor(std::move(newer));
    // The newer search ends after 100 ms and takes the progress flag with it, while the older one
    // has about 300 ms still to run.
    EXPECT_FALSE(auth().usersLoading);
    QCoro::waitFor(std::move(older));
    ASSERT_EQ(auth().users.size(), 1);
    EXPECT_EQ(auth().users[0].id, "long");

    // The other way round the older answer must not end the newer search's progress.
    backend.on(path("ListUsers"), [](const fakes::FakeCall &call) {
        const auto query = call.requestAs<tolvar::ListUsersRequest>().query();
        tolvar::UsersResponse found;
        found.add_users()->set_id(query);
        return fakes::FakeReply::of(found, query == "а" ? 0ms : 400ms);
    });
    auto fast = auth().loadUsers("а");
    auto slow = auth().loadUsers("аб");
    QCoro::waitFor(std::move(fast));
    EXPECT_TRUE(auth().usersLoading);
    // The result of the first half stays visible until the newer search answers; the dropped
    // answer must not clear it.
    EXPECT_EQ(auth().users[0].id, "long");
    QCoro::waitFor(std::move(slow));
    EXPECT_FALSE(auth().usersLoading);
    EXPECT_EQ(auth().users[0].id, "аб");
}

// The same rule of the last started load for three other lists. The older call gets 400 ms and the
// newer none, so "old" arrives last each time.
TEST_F(StaffTest, AnOlderAppealsJournalOrGrantsAnswerIsDropped) {
    signIn();
    struct Row {
        const char *method;
        // Returns a pointer to one of the messages declared below, so those must live until both
        // loads have been awaited.
        std::function<google::protobuf::Message *(bool first)> reply;
        std::function<QCoro::Task<>(AuthController &)> load;
        // Its entries use `value(0)`, which yields a default object for an empty list, so a
        // missing answer fails the comparison instead of crashing.
        std::function<QString(AuthController &)> loaded;
    };
    tolvar::ListStaffAppealsResponse appealsOld, appealsNew;
    *appealsOld.add_cases() = caseView("old", "appeal");
    *appealsNew.add_cases() = caseView("new", "appeal");
    tolvar::ListStaffActionsResponse actsOld, actsNew;
    actsOld.add_actions()->set_id("old");
    actsNew.add_actions()->set_id("new");
    tolvar::ListStaffGrantsResponse grantsOld, grantsNew;
    grantsOld.add_grants()->set_target_name("old");
    grantsNew.add_grants()->set_target_name("new");
    const Row rows[] = {
        {"ListStaffAppeals",
         [&](bool first) -> google::protobuf::Message * { return first ? &appealsOld : &appealsNew; },
         [](AuthController &a) { return a.loadStaffAppeals(); },
         [](AuthController &a) { return a.staffAppeals.value(0).id; }},
        {"ListStaffActions", [&](bool first) -> google::protobuf::Message * { return first ? &actsOld : &actsNew; },
         [](AuthController &a) { return a.loadStaffActs(); },
         [](AuthController &a) { return a.staffActs.value(0).id; }},
        {"ListStaffGrants", [&](bool first) -> google::protobuf::Message * { return first ? &grantsOld : &grantsNew; },
         [](AuthController &a) { return a.loadStaffGrants(); },
         [](AuthController &a) { return a.staffGrants.value(0).targetName; }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.method);
        auto calls = std::make_shared<std::atomic<int>>(0);
        // Holds `row` by reference. That is sound because both loads are awaited before the loop
        // goes on.
        backend.on(path(row.method), [calls, &row](const fakes::FakeCall &) {
            const bool first = ++*calls == 1;
            return fakes::FakeReply::of(*row.reply(first), first ? 400ms : 0ms);
        });
        auto older = row.load(auth());
        awaitCalls(row.method, 1);
        auto newer = row.load(auth());
        QCoro::waitFor(std::move(newer));
        QCoro::waitFor(std::move(older));
        EXPECT_EQ(row.loaded(auth()), "new");
    }
}

// A Me without the rights closes the desk and the appointment screen and drops their lists.
TEST_F(StaffTest, AMeWithoutRightsClosesTheDeskAndDropsItsLists) {
    // Gives two rights that are taken away separately: the mask opens the queue, and the
    // administrator flag opens the appointment desk.
    AuthUser admin = staffUser(kStaffCapQueue);
    admin.isAdmin = true;
    signIn(admin);
    backend.reply(path("ListStaffCases"), casesReply({"c1"}));
    run(auth().loadStaffCases());
    auth().users = {AdminUser{.id = "u1"}};
    auth().staffGrants = {StaffGrantView{.targetName = "u1"}};
    state->openStaffQueue();
    state->openStaffDesk();
    // Fatal, because the closing checked later would prove nothing if the screens had never
    // opened.
    ASSERT_TRUE(state->screens.staffQueueOpen);
    ASSERT_TRUE(state->screens.staffDeskOpen);

    // Still on the queue, no longer an administrator.
    tolvar::AuthResponse me;
    // The reply sets only the mask. The administrator flag keeps its default of false, which is
    // how this Me withdraws it.
    me.mutable_user()->set_staff_mask(kStaffCapQueue);
    backend.reply(path("Me"), me);
    run(auth().refreshMe());
    EXPECT_TRUE(state->screens.staffQueueOpen);
    EXPECT_EQ(ids(auth().staffCases), QStringList{"c1"});
    EXPECT_FALSE(state->screens.staffDeskOpen);
    EXPECT_TRUE(auth().users.isEmpty());
    EXPECT_TRUE(auth().staffGrants.isEmpty());

    // Every right gone: a queue load under way lands nowhere either.
    me.mutable_user()->set_staff_mask(0);
    backend.reply(path("Me"), me);
    backend.reply(path("ListStaffCases"), casesReply({"late"}), 300ms);
    // Started first so that it is under way when the Me without rights arrives; its answer is held
    // back for 300 ms.
    auto late = auth().loadStaffCases();
    run(auth().refreshMe());
    EXPECT_FALSE(state->screens.staffQueueOpen);
    EXPECT_TRUE(auth().staffCases.isEmpty());
    // Closing the desk has to lower the flag itself, since the load it belonged to has not ended
    // yet.
    EXPECT_FALSE(auth().staffCasesLoading);
    // Lets the late answer really arrive. Without this wait the list would be empty whether or not
    // the answer is dropped.
    QCoro::waitFor(std::move(late));
    EXPECT_TRUE(auth().staffCases.isEmpty());
    state->openStaffQueue();
    EXPECT_FALSE(state->screens.staffQueueOpen);
}

// Each action that succeeds reloads the queue once, which the counts 1, 2 and 3 follow. Claiming
// shows no toast, while closing and applying do.
TEST_F(StaffTest, CaseActionsSendTheirFieldsToastAndReload) {
    signIn();
    backend.reply(path("ListStaffCases"), casesReply({"c1"}));
    backend.reply(path("ClaimStaffCase"), tolvar::ClaimStaffCaseResponse());
    backend.reply(path("CloseStaffCase"), tolvar::CloseStaffCaseResponse());
    backend.reply(path("ApplyStaffAction"), tolvar::ApplyStaffActionResponse());

    EXPECT_EQ(run(auth().claimStaffCase("c1")).value, true);
    EXPECT_EQ(backend.calls(path("ClaimStaffCase")).back().requestAs<tolvar::ClaimStaffCaseRequest>().case_id(), "c1");
    // Can be counted at once because the reload is finished within the awaited call.
    EXPECT_EQ(backend.calls(path("ListStaffCases")).size(), 1u);
    EXPECT_TRUE(toasts().isEmpty());

    EXPECT_EQ(run(auth().closeStaffCase("c1", "  Нарушения нет  ")).value, true);
    const auto close = backend.calls(path("CloseStaffCase")).back().requestAs<tolvar::CloseStaffCaseRequest>();
    EXPECT_EQ(close.case_id(), "c1");
    EXPECT_EQ(close.reply(), "Нарушения нет");
    EXPECT_EQ(backend.calls(path("ListStaffCases")).size(), 2u);

    // 30 × 86,400,000 ms is 2,592,000,000, which is above the 32-bit limit of 2,147,483,647. The
    // value thus also shows that the duration travels as 64 bits.
    const qint64 thirtyDays = 2'592'000'000;
    // Empty means success; a failure would return the text shown to the user.
    EXPECT_EQ(run(auth().applyStaffAction("c1", "restrict", thirtyDays, " п. 3 ")).value, QString());
    const auto apply = backend.calls(path("ApplyStaffAction")).back().requestAs<tolvar::ApplyStaffActionRequest>();
    EXPECT_EQ(apply.action(), "restrict");
    EXPECT_EQ(apply.duration_ms(), thirtyDays);
    EXPECT_EQ(apply.rule(), "п. 3");
    EXPECT_EQ(backend.calls(path("ListStaffCases")).size(), 3u);
    EXPECT_EQ(toasts(), (QStringList{"Дело закрыто", "Мера применена"}));
}

TEST_F(StaffTest, AppealsJournalDossierBadgeAndContext) {
    signIn();
    tolvar::ListStaffAppealsResponse appeals;
    *appeals.add_cases() = caseView("a1", "appeal");
    backend.reply(path("ListStaffAppeals"), appeals);
    run(auth().loadStaffAppeals());
    EXPECT_EQ(ids(auth().staffAppeals), QStringList{"a1"});
    EXPECT_EQ(backend.calls(path("ListStaffAppeals")).back().requestAs<tolvar::ListStaffAppealsRequest>().limit(), 40);

    backend.reply(path("ReplyStaffAppeal"), tolvar::ReplyStaffAppealResponse());
    // `lift` decides the toast: true reports the measure as lifted, false only that an answer was
    // sent.
    EXPECT_EQ(run(auth().replyStaffAppeal("a1", " Снимаем ", true)).value, true);
    EXPECT_EQ(run(auth().replyStaffAppeal("a1", "Нет", false)).value, true);
    const auto replies = backend.calls(path("ReplyStaffAppeal"));
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].requestAs<tolvar::ReplyStaffAppealRequest>().reply(), "Снимаем");
    EXPECT_TRUE(replies[0].requestAs<tolvar::ReplyStaffAppealRequest>().lift());
    EXPECT_FALSE(replies[1].requestAs<tolvar::ReplyStaffAppealRequest>().lift());
    // One explicit load and one reload after each of the two answers.
    EXPECT_EQ(backend.calls(path("ListStaffAppeals")).size(), 3u);

    tolvar::ListStaffActionsResponse acts;
    acts.add_actions()->set_id("act1");
    acts.add_actions()->set_id("act2");
    backend.reply(path("ListStaffActions"), acts);
    run(auth().loadStaffActs());
    ASSERT_EQ(auth().staffActs.size(), 2);
    EXPECT_EQ(auth().staffActs[1].id, "act2");

    tolvar::StaffDossierResponse dossier;
    dossier.set_name("Анна");
    dossier.set_banned(true);
    backend.reply(path("StaffUserDossier"), dossier);
    const auto loaded = run(auth().loadStaffDossier("u1")).value;
    // Checks both layers, the finished task and the dossier inside it, before the fields are read.
    ASSERT_TRUE(loaded && *loaded);
    EXPECT_EQ((*loaded)->name, "Анна");
    EXPECT_TRUE((*loaded)->banned);
    EXPECT_EQ(backend.calls(path("StaffUserDossier")).back().requestAs<tolvar::StaffDossierRequest>().user_id(), "u1");

    backend.reply(path("SetStaffVerified"), tolvar::SetStaffVerifiedResponse());
    EXPECT_EQ(run(auth().setStaffVerified("u1", true)).value, true);
    EXPECT_EQ(run(auth().setStaffVerified("u1", false)).value, true);
    EXPECT_FALSE(
        backend.calls(path("SetStaffVerified")).back().requestAs<tolvar::SetStaffVerifiedRequest>().verified());

    tolvar::StaffContextResponse context;
    context.add_lines()->set_text("before");
    // The second line is the reported one. Its index and flag must survive the conversion, since a
    // message is understood by its place among its neighbours.
    auto *target = context.add_lines();
    target->set_text("reported");
    target->set_target(true);
    backend.reply(path("StaffCaseContext"), context);
    const auto lines = run(auth().loadStaffContext("c1")).value;
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 2);
    EXPECT_TRUE(lines->at(1).target);

    // Four toasts, all from changes. The loads of appeals, journal, dossier and context add none.
    EXPECT_EQ(toasts(), (QStringList{"Мера снята", "Ответ отправлен", "Галочка выдана", "Галочка снята"}));
}

// The answer to a mask change holds only the changed user, so the controller has to replace that
// entry where it stands instead of reloading or appending.
TEST_F(StaffTest, UserSearchAndMaskChangeKeepTheListInOrder) {
    signIn();
    tolvar::UsersResponse found;
    for (const char *id : {"u1", "u2", "u3"}) {
        auto *user = found.add_users();
        user->set_id(id);
        user->set_name(std::string("name ") + id);
    }
    found.set_total(300);
    backend.reply(path("ListUsers"), found, 200ms);
    auto search = auth().loadUsers("name");
    EXPECT_TRUE(auth().usersLoading);
    QCoro::waitFor(std::move(search));
    EXPECT_FALSE(auth().usersLoading);
    ASSERT_EQ(auth().users.size(), 3);
    EXPECT_EQ(backend.calls(path("ListUsers")).back().requestAs<tolvar::ListUsersRequest>().query(), "name");

    tolvar::SetStaffMaskResponse updated;
    // Matched by id. The middle entry is chosen so that a wrong position would show in a
    // neighbour.
    updated.mutable_user()->set_id("u2");
    updated.mutable_user()->set_name("name u2");
    updated.mutable_user()->set_staff_mask(15);
    backend.reply(path("SetStaffMask"), updated);
    tolvar::ListStaffGrantsResponse grants;
    auto *grant = grants.add_grants();
    grant->set_target_name("name u2");
    grant->set_after_mask(15);
    backend.reply(path("ListStaffGrants"), grants);

    // An older error must be gone after a successful change, or it would stay on the screen beside
    // the new mask.
    auth().adminError = "old";
    EXPECT_EQ(run(auth().setStaffMask("u2", 15)).value, true);
    EXPECT_EQ(auth().adminError, std::nullopt);
    ASSERT_EQ(auth().users.size(), 3);
    EXPECT_EQ(auth().users[0].staffMask, 0);
    EXPECT_EQ(auth().users[1].staffMask, 15);
    EXPECT_EQ(auth().users[2].id, "u3");
    // The grant log is reloaded as part of the change, so the new entry is there when the call
    // returns.
    ASSERT_EQ(auth().staffGrants.size(), 1);
    EXPECT_EQ(auth().staffGrants[0].afterMask, 15);
    const auto request = backend.calls(path("SetStaffMask")).back().requestAs<tolvar::SetStaffMaskRequest>();
    EXPECT_EQ(request.user_id(), "u2");
    EXPECT_EQ(request.mask(), 15);
    EXPECT_EQ(backend.calls(path("ListStaffGrants")).back().requestAs<tolvar::ListStaffGrantsRequest>().limit(), 80);

    // The scripted answer still says 15, so the toast for withdrawn access must follow from the
    // mask asked for, 0, and not from the reply.
    EXPECT_EQ(run(auth().setStaffMask("u2", 0)).value, true);
    EXPECT_EQ(toasts(), (QStringList{"Доступ обновлён", "Доступ снят"}));
}

// A grant log load may follow a call that failed. Clearing the error on success would hide that
// failure, so only a failed load may write to it.
TEST_F(StaffTest, GrantLogLoadDoesNotClearAnEarlierError) {
    signIn();
    backend.reply(path("ListStaffGrants"), tolvar::ListStaffGrantsResponse());
    auth().adminError = "earlier";
    run(auth().loadStaffGrants());
    EXPECT_EQ(auth().adminError, std::optional<QString>("earlier"));
}

TEST_F(StaffTest, NewCaseSignalReloadsQuietlyAndAnnouncesToQueueStaff) {
    signIn(staffUser(kStaffCapQueue));
    backend.reply(path("ListStaffCases"), casesReply({"c9"}));
    auth().staffCasesError = "old";
    // A value below zero carries no time: the signal means a new case is there now. It reloads and
    // announces but must not arm the timer.
    auth().onStaffQueue(-1);
    // The signal gives nothing to await, so the test polls until the reload it started has
    // arrived.
    ASSERT_TRUE(testing_support::waitUntil([&] { return ids(auth().staffCases) == QStringList{"c9"}; }));
    EXPECT_EQ(auth().staffCasesError, std::optional<QString>("old"));  // quiet
    EXPECT_EQ(toasts(), QStringList{"Новое обращение. Откройте очередь модерации."});
    EXPECT_EQ(notifications(), QStringList{"Hadrel Chat|Новое обращение. Откройте очередь модерации."});
    EXPECT_TRUE(!Access::timer(auth()) || !Access::timer(auth())->isActive());

    // Without the queue bit: the reload, but no announcement.
    state->standInCalls.clear();
    toastLog.clear();
    // Another staff right without the queue bit, to show that the announcement depends on that one
    // bit.
    signIn(staffUser(kStaffCapJournal));
    const size_t loads = backend.calls(path("ListStaffCases")).size();
    auth().onStaffQueue(-1);
    ASSERT_TRUE(testing_support::waitUntil([&] { return backend.calls(path("ListStaffCases")).size() == loads + 1; }));
    // Gives a stray announcement time to appear; checking right away could miss one that comes
    // after the reload.
    testing_support::pump(50ms);
    EXPECT_TRUE(toasts().isEmpty());
    EXPECT_TRUE(notifications().isEmpty());
}

// At most one timed reload is armed, for the earliest time known. Each signal also reloads quietly
// at once, so the calls counted below are one per signal plus those of the timer.
TEST_F(StaffTest, TimedQueueSignalArmsOneReloadForTheEarliestTime) {
    signIn(staffUser(kStaffCapQueue));
    backend.reply(path("ListStaffCases"), casesReply({}));
    auth().onStaffQueue(nowMs + 5000);
    QTimer *timer = Access::timer(auth());
    ASSERT_TRUE(timer && timer->isActive());
    // 5000 ms until due plus a margin of 400 ms. The due time is kept without the margin, as the
    // next line shows.
    EXPECT_EQ(timer->interval(), 5400);
    EXPECT_EQ(Access::dueMs(auth()), nowMs + 5000);
    EXPECT_TRUE(toasts().isEmpty());

    auth().onStaffQueue(nowMs + 10000);  // later: the armed reload stays
    EXPECT_EQ(timer->interval(), 5400);
    EXPECT_EQ(Access::dueMs(auth()), nowMs + 5000);

    auth().onStaffQueue(nowMs + 2000);  // earlier: re-armed
    EXPECT_EQ(timer->interval(), 2400);
    EXPECT_EQ(Access::dueMs(auth()), nowMs + 2000);

    auth().onStaffQueue(nowMs);  // not in the future: only the quiet reload
    EXPECT_EQ(Access::dueMs(auth()), nowMs + 2000);
    // Four signals so far, at +5000, +10000, +2000 and 0, and each caused one reload.
    ASSERT_TRUE(backend.waitForCalls(4));
    EXPECT_EQ(backend.calls(path("ListStaffCases")).size(), 4u);

    // A reload due shortly fires once and clears the due time.
    auth().onStaffQueue(nowMs - 350);  // past: ignored for the timer
    auth().onStaffQueue(nowMs + 1);    // due 401 ms from now
    EXPECT_EQ(timer->interval(), 401);
    // The timer runs in real time while `nowMs` stands still, so the reload has to come although
    // the controller's clock still reads 1 ms before the due time.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !timer->isActive() && Access::dueMs(auth()) == 0; }, 3s));
    // Four earlier reloads, two for the signals just sent and one from the timer make 7. An eighth
    // would mean that the timer fired more than once.
    ASSERT_TRUE(testing_support::waitUntil([&] { return backend.calls(path("ListStaffCases")).size() == 7u; }));
}

TEST_F(StaffTest, AQueueReloadFarAheadIsReachedInStepsAndNeverEarly) {
    signIn(staffUser(kStaffCapQueue));
    backend.reply(path("ListStaffCases"), casesReply({}));
    constexpr qint64 kDay = 24LL * 3600 * 1000;
    // QTimer holds its interval as an int of milliseconds, which ends at 2,147,483,647 or about
    // 24.8 days. The 40 days here are 3,456,000,000 ms and cannot be armed in one step.
    constexpr qint64 kLongest = std::numeric_limits<int>::max();
    const qint64 due = nowMs + 40 * kDay;
    auth().onStaffQueue(due);
    QTimer *timer = Access::timer(auth());
    ASSERT_TRUE(timer && timer->isActive());
    EXPECT_EQ(timer->interval(), kLongest) << "a wrapped interval would fire at once";
    ASSERT_TRUE(backend.waitForCalls(1));  // the quiet reload of the signal itself

    // The first step ends: still far from due, so the timer is armed for the rest, nothing loads.
    nowMs += kLongest;
    // Emits the signal by name, which stands in for 24.8 days of waiting; `timeout` is a private
    // signal and cannot be emitted directly.
    QMetaObject::invokeMethod(timer, "timeout");
    EXPECT_TRUE(timer->isActive());
    // 3,456,000,000 − 2,147,483,647 + 400 = 1,308,516,753 ms. This is the check that shows the
    // re-arming, since emitting the signal by hand does not stop a running timer.
    EXPECT_EQ(timer->interval(), due - nowMs + 400);
    EXPECT_EQ(Access::dueMs(auth()), due);

    // Now the clock has passed the due time by the margin, so this step loads and clears the due
    // time.
    nowMs = due + 400;
    QMetaObject::invokeMethod(timer, "timeout");
    EXPECT_EQ(Access::dueMs(auth()), 0);
    // One load from the signal and one from the due time. The pump and second check after it would
    // catch a further one, such as a load made at the intermediate step.
    ASSERT_TRUE(testing_support::waitUntil([&] { return backend.calls(path("ListStaffCases")).size() == 2u; }));
    testing_support::pump(50ms);
    EXPECT_EQ(backend.calls(path("ListStaffCases")).size(), 2u);
}

// A signal may still come in after the controller has been disposed. It must then neither load,
// announce nor arm anything.
TEST_F(StaffTest, DisposedControllerIgnoresTheQueueSignal) {
    signIn(staffUser(kStaffCapQueue));
    auth().dispose();
    auth().onStaffQueue(nowMs + 5000);
    testing_support::pump(50ms);
    EXPECT_TRUE(backend.calls(path("ListStaffCases")).empty());
    EXPECT_TRUE(toasts().isEmpty());
}

// Signing out leaves nothing of this account for the next one: lists, error text and the armed
// reload all go. A timer still running would load the queue for whoever signs in next.
TEST_F(StaffTest, SignOutForgetsTheStaffListsAndThePendingReload) {
    signIn(staffUser(kStaffCapQueue));
    backend.reply(path("ListStaffCases"), casesReply({"c1"}));
    run(auth().loadStaffCases());
    // Arms the timer for 5400 ms, far longer than the test runs, so it is still active when logout
    // has to stop it.
    auth().onStaffQueue(nowMs + 5000);
    auth().adminError = "x";
    auth().usersLoading = true;
    auth().myReports = {MyReport{.caseId = "r1"}};
    run(auth().logout());
    EXPECT_TRUE(auth().staffCases.isEmpty());
    EXPECT_TRUE(auth().myReports.isEmpty());
    EXPECT_EQ(auth().adminError, std::nullopt);
    EXPECT_TRUE(auth().usersLoading);
    EXPECT_EQ(Access::dueMs(auth()), 0);
    EXPECT_FALSE(Access::timer(auth())->isActive());
}

// A call remembers the session it started in. If the token has changed when the answer comes,
// neither its data nor its error text may reach the new account.
TEST_F(StaffTest, AReplyForAnotherSessionIsDropped) {
    signIn();
    backend.reply(path("ListStaffCases"), casesReply({"late"}), 300ms);
    auto task = auth().loadStaffCases();
    auth().token = QString("other-account");
    QCoro::waitFor(std::move(task));
    EXPECT_TRUE(auth().staffCases.isEmpty());

    backend.fail(path("ClaimStaffCase"), grpc::StatusCode::NOT_FOUND, "gone", 300ms);
    // The failing half: the caller still gets false, but no toast, because the message concerns a
    // session that is gone.
    auto claim = auth().claimStaffCase("c1");
    auth().token = QString("third");
    EXPECT_EQ(QCoro::waitFor(std::move(claim)), false);
    EXPECT_TRUE(toasts().isEmpty());
}

// This message is recognised before the staff toast is made. Other PERMISSION_DENIED answers are
// toasted, so here the status changes and the raw word must not be shown.
TEST_F(StaffTest, APermanentBanFailureLocksTheWindowWithoutAStaffToast) {
    signIn();
    backend.fail(path("ClaimStaffCase"), grpc::StatusCode::PERMISSION_DENIED, "PERMANENTLY_BANNED");
    EXPECT_EQ(run(auth().claimStaffCase("c1")).value, false);
    EXPECT_EQ(auth().status, AuthStatus::permanentlyBanned);
    EXPECT_TRUE(toasts().isEmpty());
}

// ---- Own reports, notices, support ----------------------------------------------------------------

TEST_F(StaffTest, ReportLoadsNeedASignedInSession) {
    // The replies are there so that a request sent by mistake would succeed and be counted, and
    // not fail unnoticed.
    backend.reply(path("ListMyReports"), tolvar::ListMyReportsResponse());
    backend.reply(path("ListMyNotices"), tolvar::ListMyNoticesResponse());
    run(auth().loadMyReports());
    run(auth().loadMyNotices());
    auth().token = QString("tok");
    // A token alone is not enough. During the authenticator step the status is not signed in, so
    // the load must not start.
    auth().status = AuthStatus::awaitingTotp;
    run(auth().loadMyReports());
    EXPECT_TRUE(backend.calls().empty());
}

TEST_F(StaffTest, AReportListThatArrivesAfterSignOutIsDropped) {
    signIn();
    tolvar::ListMyReportsResponse reports;
    *reports.add_reports() = reportView("c1", "open", "", nowMs);
    backend.reply(path("ListMyReports"), reports, 300ms);
    auto task = auth().loadMyReports();
    // Only the status changes and the token stays, so the check made after the wait has to look at
    // the status as well.
    auth().status = AuthStatus::signedOut;
    QCoro::waitFor(std::move(task));
    EXPECT_TRUE(auth().myReports.isEmpty());
}

TEST_F(StaffTest, AnnouncingLoadToastsStatusChangesOfKnownReportsOnly) {
    signIn();
    tolvar::ListMyReportsResponse first;
    *first.add_reports() = reportView("c1", "open", "", nowMs);
    *first.add_reports() = reportView("c2", "open", "", nowMs);
    *first.add_reports() = reportView("c3", "open", "", nowMs);
    *first.add_reports() = reportView("c4", "open", "", nowMs);
    backend.reply(path("ListMyReports"), first);
    // Announcing with an empty list before it: all four cases are new, and a case has to be known
    // already before a change can be told.
    run(auth().loadMyReports(true));
    EXPECT_TRUE(toasts().isEmpty());  // new cases are not announced
    ASSERT_EQ(auth().myReports.size(), 4);

    tolvar::ListMyReportsResponse second;
    *second.add_reports() = reportView("c1", "action", "", nowMs);        // status change
    *second.add_reports() = reportView("c2", "open", "", nowMs);          // unchanged
    *second.add_reports() = reportView("c3", "clear", "Спасибо", nowMs);  // gained a reply
    *second.add_reports() = reportView("c4", "escalated", "", nowMs);     // unknown status
    *second.add_reports() = reportView("c5", "clear", "", nowMs);         // new
    backend.reply(path("ListMyReports"), second);
    run(auth().loadMyReports(true));
    // c1 gives the text of its new status, and c4 shows an unknown status as it came. c3 changed
    // its status and gained a reply, and only the reply is shown, after the status toasts. c2 is
    // unchanged and c5 is new, so both stay silent.
    EXPECT_EQ(toasts(), (QStringList{"Меры есть", "escalated", "Вам ответили: Спасибо"}));
    // A reply goes to the desktop too, while status changes stay inside the window.
    EXPECT_EQ(notifications(), QStringList{"Hadrel Chat|Вам ответили: Спасибо"});
    EXPECT_EQ(auth().myReports.size(), 5);

    // Without announcing: status changes are quiet, the same reply is not shown again.
    state->standInCalls.clear();
    toastLog.clear();
    tolvar::ListMyReportsResponse third;
    *third.add_reports() = reportView("c1", "clear", "", nowMs);
    *third.add_reports() = reportView("c3", "clear", "Спасибо", nowMs);
    backend.reply(path("ListMyReports"), third);
    // c1 moves from "action" to "clear", which would be toasted if this load announced. The reply
    // to c3 has already been marked as shown.
    run(auth().loadMyReports());
    EXPECT_TRUE(toasts().isEmpty());
}

// Unlike the queue, both answers apply here. Each load keeps the list it found at its start, so
// the slow one still compares with "open" after the fast one has stored "action", and the change
// is toasted twice.
TEST_F(StaffTest, OverlappingLoadsEachCompareWithTheListTheyStartedFrom) {
    signIn();
    auth().myReports = {MyReport{.caseId = "c1", .status = "open"}};
    tolvar::ListMyReportsResponse changed;
    *changed.add_reports() = reportView("c1", "action", "", nowMs);
    auto calls = std::make_shared<std::atomic<int>>(0);
    backend.on(path("ListMyReports"), [calls, changed](const fakes::FakeCall &) {
        return fakes::FakeReply::of(changed, ++*calls == 1 ? 300ms : 0ms);
    });
    auto slow = auth().loadMyReports(true);
    auto fast = auth().loadMyReports(true);
    QCoro::waitFor(std::move(fast));
    QCoro::waitFor(std::move(slow));
    EXPECT_EQ(toasts(), (QStringList{"Меры есть", "Меры есть"}));
}

// What has been shown is remembered in the preferences under a key that depends on the text. The
// same reply stays silent after a restart, and an edited one counts as new.
TEST_F(StaffTest, StaffRepliesAreShownOnceAcrossRestartsAndAgainWhenTheTextChanges) {
    signIn();
    tolvar::ListMyReportsResponse reports;
    *reports.add_reports() = reportView("c1", "clear", "Проверили", nowMs - 1000);
    backend.reply(path("ListMyReports"), reports);
    run(auth().loadMyReports());
    EXPECT_EQ(toasts(), QStringList{"Вам ответили: Проверили"});

    // A new window of the same installation reads the same store.
    restartState();
    signIn();
    run(auth().loadMyReports());
    EXPECT_TRUE(toasts().isEmpty());

    tolvar::ListMyReportsResponse changed;
    *changed.add_reports() = reportView("c1", "clear", "Проверили ещё раз", nowMs - 1000);
    backend.reply(path("ListMyReports"), changed);
    run(auth().loadMyReports());
    EXPECT_EQ(toasts(), QStringList{"Вам ответили: Проверили ещё раз"});
}

TEST_F(StaffTest, RepliesToOldCasesAreMarkedSeenWithoutBeingShown) {
    signIn();
    // 14 × 86,400,000 ms. A case exactly this old counts as old, and one that is 1 ms younger is
    // still shown.
    const qint64 fourteenDays = 1'209'600'000;
    tolvar::ListMyReportsResponse reports;
    *reports.add_reports() = reportView("old", "clear", "a", nowMs - fourteenDays);  // at the limit: old
    *reports.add_reports() = reportView("recent", "clear", "b", nowMs - fourteenDays + 1);
    *reports.add_reports() = reportView("undated", "clear", "c", 0);
    backend.reply(path("ListMyReports"), reports);
    run(auth().loadMyReports());
    EXPECT_EQ(toasts(), QStringList{"Вам ответили: b"});
    // One key per line for all three replies, including the two that were not shown. This is why
    // the second load stays silent.
    EXPECT_EQ(prefs->getString("staff_reply_seen").value_or("").split('\n').size(), 3);

    state->standInCalls.clear();
    toastLog.clear();
    run(auth().loadMyReports());
    EXPECT_TRUE(toasts().isEmpty());
}

// The store is cut from the front. 200 old keys and 30 new ones make 230, so k0 to k29 go, and the
// list runs from k30 to c29.
TEST_F(StaffTest, TheSeenStoreKeepsTheLatestTwoHundredKeys) {
    QStringList stored;
    for (int i = 0; i < 200; ++i) stored << QString("k%1:1:x").arg(i);
    stored << ""
           << "";  // empty pieces are ignored
    prefs->setString("staff_reply_seen", stored.join('\n'));
    signIn();
    tolvar::ListMyReportsResponse reports;
    // The reports have no date, so their replies are marked as seen without 30 toasts.
    for (int i = 0; i < 30; ++i)
        *reports.add_reports() = reportView(QString("c%1").arg(i).toUtf8().constData(), "clear", "r", 0);
    backend.reply(path("ListMyReports"), reports);
    run(auth().loadMyReports());
    const QStringList kept = prefs->getString("staff_reply_seen").value_or("").split('\n');
    ASSERT_EQ(kept.size(), 200);
    EXPECT_EQ(kept.front(), "k30:1:x");
    // The newest key has to be last, because the next cut drops from the other end.
    EXPECT_TRUE(kept.back().startsWith("c29:1:"));
}

TEST_F(StaffTest, AnnouncingNoticeLoadToastsNewRulesAndNewAppealAnswers) {
    signIn();
    tolvar::ListMyNoticesResponse first;
    *first.add_notices() = noticeView("n1", "Правило 1", "");
    backend.reply(path("ListMyNotices"), first);
    // Loaded without announcing, to give the next load a list to compare with.
    run(auth().loadMyNotices());
    EXPECT_TRUE(toasts().isEmpty());

    tolvar::ListMyNoticesResponse second;
    *second.add_notices() = noticeView("n1", "Правило 1", "Мера остаётся");
    *second.add_notices() = noticeView("n2", "Правило 2", "");
    *second.add_notices() = noticeView("n3", "", "");
    backend.reply(path("ListMyNotices"), second);
    run(auth().loadMyNotices(true));
    // n1 was known and now has an answer to its appeal, so that answer is shown. n2 is new and
    // shows its rule. n3 is new but has no rule text, so there is nothing to toast.
    EXPECT_EQ(toasts(), (QStringList{"Мера остаётся", "Правило 2"}));
    EXPECT_EQ(auth().myNotices.size(), 3);
    EXPECT_TRUE(notifications().isEmpty());

    state->standInCalls.clear();
    toastLog.clear();
    // The same reply again now equals the stored list, so neither the rule nor the answer may be
    // repeated.
    run(auth().loadMyNotices(true));  // nothing new
    EXPECT_TRUE(toasts().isEmpty());
}

// These loads run in the background, so a failure must neither empty a list nor disturb the user,
// even when announcing is on.
TEST_F(StaffTest, FailedListLoadsKeepTheirListsAndShowNothing) {
    signIn();
    auth().myReports = {MyReport{.caseId = "r1"}};
    auth().myNotices = {StaffNoticeView{.caseId = "n1"}};
    backend.fail(path("ListMyReports"), grpc::StatusCode::UNAVAILABLE, "down");
    backend.fail(path("ListMyNotices"), grpc::StatusCode::INTERNAL, "boom");
    run(auth().loadMyReports(true));
    run(auth().loadMyNotices(true));
    EXPECT_EQ(auth().myReports.size(), 1);
    EXPECT_EQ(auth().myNotices.size(), 1);
    EXPECT_TRUE(toasts().isEmpty());
}

TEST_F(StaffTest, FileReportSendsItsFieldsAndReloadsTheReports) {
    signIn();
    tolvar::FileReportResponse fresh;
    fresh.set_case_id("c1");
    backend.reply(path("FileReport"), fresh);
    backend.reply(path("ListMyReports"), tolvar::ListMyReportsResponse());
    EXPECT_EQ(run(auth().fileReport("message", "m1", QString("chat1"), "spam", "купи", "бот")).value, true);
    auto request = backend.calls(path("FileReport")).back().requestAs<tolvar::FileReportRequest>();
    EXPECT_EQ(request.kind(), "message");
    EXPECT_EQ(request.target_id(), "m1");
    EXPECT_TRUE(request.has_chat_id());
    EXPECT_EQ(request.chat_id(), "chat1");
    EXPECT_EQ(request.category(), "spam");
    EXPECT_EQ(request.snapshot(), "купи");
    EXPECT_EQ(request.note(), "бот");
    // The call returns without waiting for the reload of the reports, so the test has to poll for
    // it.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !backend.calls(path("ListMyReports")).empty(); }));

    tolvar::FileReportResponse merged;
    // The service added the report to a case already open. That is a success too, with a toast of
    // its own.
    merged.set_merged(true);
    backend.reply(path("FileReport"), merged);
    EXPECT_EQ(run(auth().fileReport("user", "u1", std::nullopt, "abuse", "Человек", "")).value, true);
    request = backend.calls(path("FileReport")).back().requestAs<tolvar::FileReportRequest>();
    // Without a chat the field must be left unset; an empty id would be a value the service could
    // read.
    EXPECT_FALSE(request.has_chat_id());
    EXPECT_EQ(toasts(), (QStringList{"Жалоба отправлена. Статус — в меню, «Мои жалобы»",
                                     "Жалоба добавлена к уже открытому делу"}));
}

// The service gets the sender as a prefix of the snapshot and the bare message as the note. The
// name typed in the form wins over that of the account.
TEST_F(StaffTest, SupportRequestsNameTheSenderAndRefuseBlankMessages) {
    AuthUser account = staffUser(0);
    account.name = "Анна";
    signIn(account);
    backend.reply(path("FileReport"), tolvar::FileReportResponse());
    backend.reply(path("ListMyReports"), tolvar::ListMyReportsResponse());

    // Blanks and line breaks alone are refused before anything is sent, with a hint and false.
    EXPECT_EQ(run(auth().submitSupport(" \n ", {}, "Борис", "bug")).value, false);
    EXPECT_EQ(toasts(), QStringList{"Напишите сообщение"});
    EXPECT_TRUE(backend.calls(path("FileReport")).empty());

    struct Case {
        QString name;
        QString snapshot;
    };
    // The typed name is trimmed before use, and an empty one falls back to the name of the
    // account.
    const Case cases[] = {{"  Борис ", "Борис: Не грузит"}, {"", "Анна: Не грузит"}};
    for (const Case &c : cases) {
        EXPECT_EQ(run(auth().submitSupport("  Не грузит ", {"https://cdn.example/1.png"}, c.name, "question")).value,
                  true);
        const auto request = backend.calls(path("FileReport")).back().requestAs<tolvar::FileReportRequest>();
        EXPECT_EQ(request.kind(), "support");
        // Made from the clock, here "sup_1800000000000". With the clock standing still, both
        // requests carry the same id.
        EXPECT_EQ(request.target_id(), "sup_" + std::to_string(nowMs));
        EXPECT_FALSE(request.has_chat_id());
        EXPECT_EQ(request.category(), "question");
        EXPECT_EQ(QString::fromStdString(request.snapshot()), c.snapshot);
        EXPECT_EQ(request.note(), "Не грузит");
        ASSERT_EQ(request.media_size(), 1);
        EXPECT_EQ(request.media(0), "https://cdn.example/1.png");
    }

    // With neither a typed nor an account name, the prefix and its colon are left out.
    auth().user.reset();  // no account: the message alone
    EXPECT_EQ(run(auth().submitSupport("Помогите", {}, "", "bug")).value, true);
    EXPECT_EQ(backend.calls(path("FileReport")).back().requestAs<tolvar::FileReportRequest>().snapshot(), "Помогите");
    // Two from the table and one without an account. The refused blank message must not add
    // another.
    EXPECT_EQ(toasts().count("Сообщение отправлено. Ответ придёт уведомлением."), 3);
}

TEST_F(StaffTest, AppealSendsTheTrimmedTextAndReloadsTheNotices) {
    signIn();
    backend.reply(path("AppealStaffCase"), tolvar::AppealStaffCaseResponse());
    tolvar::ListMyNoticesResponse notices;
    *notices.add_notices() = noticeView("n1", "Правило", "");
    backend.reply(path("ListMyNotices"), notices);
    EXPECT_EQ(run(auth().appealStaffCase("n1", "  Это ошибка  ")).value, true);
    const auto request = backend.calls(path("AppealStaffCase")).back().requestAs<tolvar::AppealStaffCaseRequest>();
    EXPECT_EQ(request.case_id(), "n1");
    EXPECT_EQ(request.text(), "Это ошибка");
    // The notices can be read at once because this reload, unlike the one after fileReport, is
    // finished before the call returns.
    EXPECT_EQ(auth().myNotices.size(), 1);  // awaited
    EXPECT_EQ(toasts(), QStringList{"Апелляция отправлена"});
}

}  // namespace

}  // namespace auth_staff_test
