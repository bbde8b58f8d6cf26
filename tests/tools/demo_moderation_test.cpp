// The local backend's moderation book through the auth service over TLS: reports on one target
// join its open case, each account sees only its own reports and notices, an appeal goes once,
// and the limited account signs in with a ban that lies ahead.

#include "demo_backend.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "services/auth_interceptor.h"
#include "services/auth_token_store.h"
#include "services/rpc_bridge.h"
#include "services/rpc_clients.h"
#include "services/rpc_error.h"
#include "services/secret_store.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "support/task_outcome.h"

#include "fakes/fake_backend.h"

#include "auth.grpc.pb.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <gtest/gtest.h>

namespace demo_moderation_test {

using AuthAsync = tolvar::AuthService::StubInterface::async_interface;

// Stands in for the delay handed to SecretStore: it finishes at once whatever duration it is
// given, so no test sits through a real pause.
QCoro::Task<> noWait(std::chrono::milliseconds) { co_return; }

// One in-process backend per test, with the clients and stores that talk to it. Member order
// matters: `demo` is constructed from `backend`, and `app` holds pointers to `prefs` and `secure`,
// so each must be declared after what it uses. Destruction then runs in reverse and nothing is
// left pointing at a dead member.
struct Moderation {
    Moderation()
        : demo(backend, {"demo@hadrel.local", "correct horse"}) {}

    /// A session of `email` through the client's own sign-in, the e-mail code step included.
    QString tokenOf(const QString &email) {
        AuthControllerEnv env;
        env.channel = backend.channel();
        // Repeated calls in one test build their token store over the same `secure`, `prefs` and
        // key. Callers therefore keep the returned string for each account instead of reading the
        // store again.
        env.tokenStore = AuthTokenStore(SecretStore(secure, prefs, QStringLiteral("tolvar_token"), noWait));
        env.preferences = &prefs;
        AuthController auth(app, std::move(env));
        QCoro::waitFor(auth.login(email, QStringLiteral("correct horse")));
        // A new install proves the address with the code the demo hands back with its challenge.
        if (auth.status == AuthStatus::awaitingEmail && auth.devCode) QCoro::waitFor(auth.verifyEmail(*auth.devCode));
        // A sign-in that ends without a token yields an empty string here, not an error.
        return auth.token.value_or(QString());
    }
    std::unique_ptr<AuthServiceClient> as(const QString &token) {
        // The lambda copies the token, so each client stays bound to its own account. Two accounts
        // can then work side by side over one backend in the same test.
        return std::make_unique<AuthServiceClient>(
            backend.channel(), RpcCallOptions(),
            RpcInterceptorList{std::make_shared<AuthInterceptor>([token] { return std::optional<QString>(token); },
                                                                 InstallIdProvider())});
    }
    static tolvar::FileReportRequest report(const char *kind, const char *target, const char *chat = "",
                                            const char *category = "spam") {
        tolvar::FileReportRequest request;
        request.set_kind(kind);
        request.set_target_id(target);
        // An empty `chat` leaves the field unset instead of setting it to "". The check reads the
        // first character, so the pointer must not be null.
        if (*chat) request.set_chat_id(chat);
        request.set_category(category);
        request.set_snapshot("  как видел  ");
        return request;
    }
    template <typename T>
    static RpcCode codeOf(QCoro::Task<T> task) {
        // Turns a call's result into a plain code so that refusals can be compared with EXPECT_EQ.
        // An exception_ptr can only be examined by rethrowing it; anything other than RpcError
        // becomes Unknown, which fails the comparison without escaping the test.
        const auto outcome = testing_support::run(std::move(task));
        if (!outcome.error) return RpcCode::Ok;
        try {
            std::rethrow_exception(outcome.error);
        } catch (const RpcError &e) {
            return e.code;
        } catch (...) {}
        return RpcCode::Unknown;
    }

    fakes::FakeBackend backend;
    local_backend::DemoBackend demo;
    platform::PreferencesStore prefs{QString()};
    platform::MemorySecureStore secure;
    AppState app{AppStateEnv{.preferences = &prefs, .secureStore = &secure}};
};

TEST(DemoModeration, ASecondReportOnOneTargetJoinsItsOpenCase) {
    Moderation m;
    auto auth = m.as(m.tokenOf("demo@hadrel.local"));
    const auto file = [&](const tolvar::FileReportRequest &request) {
        return QCoro::waitFor(auth->unary(&AuthAsync::FileReport, "FileReport", request));
    };
    const tolvar::FileReportResponse first = file(Moderation::report("message", "m1", "g_team"));
    EXPECT_FALSE(first.merged());
    // The category differs from the first report (abuse against spam), yet kind and target match,
    // so it still joins the same case.
    const tolvar::FileReportResponse second = file(Moderation::report("message", "m1", "g_team", "abuse"));
    EXPECT_TRUE(second.merged());
    EXPECT_EQ(second.case_id(), first.case_id());
    EXPECT_FALSE(file(Moderation::report("chat", "m1", "m1")).merged()) << "another kind is another case";
    // Each request blanks one required field: kind, then target, then category. The target is a
    // single space, so whitespace alone counts as blank too.
    for (const auto &blank : {Moderation::report("", "m1"), Moderation::report("user", " "),
                              Moderation::report("user", "u_mira", "", "")}) {
        EXPECT_EQ(Moderation::codeOf(auth->unary(&AuthAsync::FileReport, "FileReport", blank)),
                  RpcCode::InvalidArgument);
    }
    // Listed newest first, open while the case is; the seeded answered report comes last.
    const tolvar::ListMyReportsResponse mine =
        QCoro::waitFor(auth->unary(&AuthAsync::ListMyReports, "ListMyReports", tolvar::ListMyReportsRequest()));
    // Four accepted calls would be wrong here: the two reports on message m1 count as one entry,
    // the chat report is the second and the seeded one the third. The refused requests add
    // nothing. ASSERT stops the test before the indexing below could run past the end.
    ASSERT_EQ(mine.reports_size(), 3);
    EXPECT_EQ(mine.reports(0).status(), "open");
    EXPECT_EQ(mine.reports(2).status(), "clear");
    EXPECT_EQ(mine.reports(2).reply(), "Нарушений не нашли, спасибо за сигнал");
}

TEST(DemoModeration, AnAccountSeesOnlyItsOwnReportsAndNotices) {
    Moderation m;
    auto demo = m.as(m.tokenOf("demo@hadrel.local"));
    // Filed before the limited account looks, so its empty list below shows filtering by account
    // and not merely an empty book.
    QCoro::waitFor(demo->unary(&AuthAsync::FileReport, "FileReport", Moderation::report("user", "u_mira")));
    auto limited = m.as(m.tokenOf(QString::fromLatin1(local_backend::kLimitedEmail)));
    const auto reportsOf = [](AuthServiceClient &auth) {
        return QCoro::waitFor(auth.unary(&AuthAsync::ListMyReports, "ListMyReports", tolvar::ListMyReportsRequest()));
    };
    const auto noticesOf = [](AuthServiceClient &auth) {
        return QCoro::waitFor(auth.unary(&AuthAsync::ListMyNotices, "ListMyNotices", tolvar::ListMyNoticesRequest()));
    };
    EXPECT_EQ(reportsOf(*limited).reports_size(), 0);
    const tolvar::ListMyNoticesResponse demoNotices = noticesOf(*demo);
    ASSERT_EQ(demoNotices.notices_size(), 1);
    EXPECT_EQ(demoNotices.notices(0).action(), "warn");
    EXPECT_EQ(demoNotices.notices(0).rule(), "Без оскорблений в «Команде»");
    const tolvar::ListMyNoticesResponse limitedNotices = noticesOf(*limited);
    ASSERT_EQ(limitedNotices.notices_size(), 2);
    EXPECT_EQ(limitedNotices.notices(0).action(), "ban") << "newest first";
    // The ban has not been appealed yet, while the older notice already carries an answer to its
    // appeal.
    EXPECT_EQ(limitedNotices.notices(0).appeal(), "");
    EXPECT_NE(limitedNotices.notices(1).appeal_reply(), "");
    // Nobody appeals another's notice.
    tolvar::AppealStaffCaseRequest foreign;
    // The case id is real and the text is not empty, so ownership is the only ground for refusal.
    // The answer is the same NotFound that a made-up id gets.
    foreign.set_case_id(demoNotices.notices(0).case_id());
    foreign.set_text("не моё");
    EXPECT_EQ(Moderation::codeOf(limited->unary(&AuthAsync::AppealStaffCase, "AppealStaffCase", foreign)),
              RpcCode::NotFound);
}

TEST(DemoModeration, AnAppealGoesOnceAndEchoesTheNotice) {
    Moderation m;
    auto demo = m.as(m.tokenOf("demo@hadrel.local"));
    const auto notices =
        QCoro::waitFor(demo->unary(&AuthAsync::ListMyNotices, "ListMyNotices", tolvar::ListMyNoticesRequest()));
    tolvar::AppealStaffCaseRequest appeal;
    appeal.set_case_id(notices.notices(0).case_id());
    // Empty text is refused without using up the single appeal: the same case accepts a proper
    // text further down.
    appeal.set_text("");
    EXPECT_EQ(Moderation::codeOf(demo->unary(&AuthAsync::AppealStaffCase, "AppealStaffCase", appeal)),
              RpcCode::InvalidArgument);
    // Drains whatever echoes have gathered so far, so the count after the appeal covers that call
    // alone.
    m.demo.takeLiveEchoes();
    appeal.set_text("Я цитировал");
    const tolvar::AppealStaffCaseResponse reply =
        QCoro::waitFor(demo->unary(&AuthAsync::AppealStaffCase, "AppealStaffCase", appeal));
    EXPECT_EQ(reply.notice().appeal(), "Я цитировал");
    const auto echoes = m.demo.takeLiveEchoes();
    ASSERT_EQ(echoes.size(), 1u);
    EXPECT_EQ(echoes[0].account, local_backend::kDemoUserId);
    // The request is unchanged from the one that succeeded; only the appeal already on record
    // makes it fail.
    EXPECT_EQ(Moderation::codeOf(demo->unary(&AuthAsync::AppealStaffCase, "AppealStaffCase", appeal)),
              RpcCode::FailedPrecondition);
    appeal.set_case_id("case_none");
    EXPECT_EQ(Moderation::codeOf(demo->unary(&AuthAsync::AppealStaffCase, "AppealStaffCase", appeal)),
              RpcCode::NotFound);
}

TEST(DemoModeration, TheLimitedAccountSignsInWithABanAhead) {
    Moderation m;
    const QString token = m.tokenOf(QString::fromLatin1(local_backend::kLimitedEmail));
    ASSERT_FALSE(token.isEmpty());
    // The temporary client lives until the end of the full expression, and waitFor returns within
    // it, so the call never outlives its client.
    const tolvar::AuthResponse me = QCoro::waitFor(m.as(token)->unary(&AuthAsync::Me, "Me", tolvar::MeRequest()));
    EXPECT_EQ(me.user().name(), "Ян");
    // Read after the reply, so a ban set seven days ahead of an earlier moment cannot exceed the
    // upper bound. A day is 86,400,000 ms, which puts the accepted window between 518,400,000 and
    // 604,800,000 ms from now.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    EXPECT_GT(me.user().ban_until(), now + 6 * 86'400'000LL);
    EXPECT_LE(me.user().ban_until(), now + 7 * 86'400'000LL);
    // The demo account has no measure.
    const tolvar::AuthResponse demoMe =
        QCoro::waitFor(m.as(m.tokenOf("demo@hadrel.local"))->unary(&AuthAsync::Me, "Me", tolvar::MeRequest()));
    // Checks that the field is absent, which is stricter than comparing its value with zero.
    EXPECT_FALSE(demoMe.user().has_ban_until());
}

}  // namespace demo_moderation_test
