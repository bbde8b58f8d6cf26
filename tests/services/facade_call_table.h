#pragma once
// A table of facade wrappers run against the fake backend twice, once answered and once failed,
// checking the request, the result and the failure style (with the facade's log lines). Shared by
// the tests of the administration, story and topic calls.

#include "fakes/fake_backend.h"
#include "services/facade_failure.h"
#include "services/tolvar_service_impl.h"
#include "support/task_outcome.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <gtest/gtest.h>

#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

namespace facade_table {

/// Collects the facade's "[TolvarService] …" lines while it lives.
class FacadeLog {
public:
    FacadeLog() {
        clear();
        _previous = qInstallMessageHandler(&FacadeLog::handle);
    }
    ~FacadeLog() { qInstallMessageHandler(_previous); }
    FacadeLog(const FacadeLog &) = delete;
    FacadeLog &operator=(const FacadeLog &) = delete;

    static QStringList lines() {
        std::lock_guard lock(mutex());
        return store();
    }
    static void clear() {
        std::lock_guard lock(mutex());
        store().clear();
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message) {
        if (!message.startsWith(QLatin1String("[TolvarService] "))) return;
        std::lock_guard lock(mutex());
        store().append(message);
    }
    static std::mutex &mutex() {
        static std::mutex m;
        return m;
    }
    static QStringList &store() {
        static QStringList s;
        return s;
    }

    QtMessageHandler _previous = nullptr;
};

enum class Style { Rethrow, CarryOn, GiveNothing, Silent, CodeText, Refusal, Propagate };

/// One run of a wrapper: its failure, or whether its value was the expected one.
struct Ran {
    std::exception_ptr error;
    bool isExpected = false;
};

struct CallCase {
    std::string name;  // the wrapper, also the operation name of its log line
    std::string path;  // "/tolvar.ChatService/GetChatMembers"
    std::shared_ptr<google::protobuf::Message> reply;
    Style style;
    /// Runs the wrapper to its end; `answered` picks the expected value: the success result, else
    /// what the style gives on failure.
    std::function<Ran(TolvarServiceImpl &, bool answered)> run;
    std::function<void(const fakes::FakeCall &)> checkRequest;
};

inline QCoro::Task<bool> finished(QCoro::Task<> task) {
    co_await std::move(task);
    co_return true;
}

template <typename Reply>
std::shared_ptr<google::protobuf::Message> share(const Reply &reply) {
    return std::make_shared<Reply>(reply);
}

template <typename X>
struct TaskValue;
template <typename T>
struct TaskValue<QCoro::Task<T>> {
    using type = T;
};
template <typename Call>
using ResultOf = typename TaskValue<std::invoke_result_t<Call, TolvarServiceImpl &>>::type;

using RequestCheck = std::function<void(const fakes::FakeCall &)>;

/// A wrapper with a result: `expected` when answered, `nothing` when failed (for the styles that
/// give a result on failure). `call` is a lambda without captures that starts the wrapper.
template <typename Call, typename Reply, typename T = ResultOf<Call>>
CallCase withResult(std::string name, std::string path, const Reply &reply, Style style, Call call,
                    std::type_identity_t<T> expected, std::type_identity_t<T> nothing, RequestCheck checkRequest = {}) {
    auto run = [call, expected, nothing](TolvarServiceImpl &service, bool answered) {
        testing_support::Outcome<T> outcome = testing_support::run(call(service));
        Ran ran{outcome.error};
        if (!outcome.error) ran.isExpected = *outcome.value == (answered ? expected : nothing);
        return ran;
    };
    return CallCase{std::move(name), std::move(path), share(reply), style, std::move(run), std::move(checkRequest)};
}

/// A wrapper that completes with nothing.
template <typename Call, typename Reply>
CallCase withoutResult(std::string name, std::string path, const Reply &reply, Style style, Call call,
                       RequestCheck checkRequest = {}) {
    auto run = [call](TolvarServiceImpl &service, bool) {
        testing_support::Outcome<bool> outcome = testing_support::run(finished(call(service)));
        return Ran{outcome.error, !outcome.error};
    };
    return CallCase{std::move(name), std::move(path), share(reply), style, std::move(run), std::move(checkRequest)};
}

inline bool isRpcError(const std::exception_ptr &error, RpcCode code) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const RpcError &e) {
        return e.code == code;
    } catch (...) {}
    return false;
}

inline QString refusalText(const std::exception_ptr &error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ServiceRefused &e) {
        return e.message;
    } catch (...) {}
    return QStringLiteral("<no refusal>");
}

/// Runs every case answered, then failed with INTERNAL "boom".
inline void runTable(fakes::FakeBackend &backend, TolvarServiceImpl &service, const std::vector<CallCase> &cases) {
    FacadeLog log;
    for (const CallCase &c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearCalls();
        backend.reply(c.path, *c.reply);
        FacadeLog::clear();
        const Ran answered = c.run(service, true);
        EXPECT_FALSE(answered.error) << errorText(answered.error).toStdString();
        EXPECT_TRUE(answered.isExpected) << "unexpected result";
        EXPECT_TRUE(FacadeLog::lines().isEmpty());
        const std::vector<fakes::FakeCall> calls = backend.calls(c.path);
        ASSERT_EQ(calls.size(), 1u);
        if (c.checkRequest) c.checkRequest(calls.front());

        backend.fail(c.path, grpc::StatusCode::INTERNAL, "boom");
        FacadeLog::clear();
        const Ran failed = c.run(service, false);
        const QStringList lines = FacadeLog::lines();
        const QString line = QStringLiteral("[TolvarService] %1 failed: ").arg(QString::fromStdString(c.name));
        const bool loggedOnce = lines.size() == 1 && lines.front().startsWith(line) && lines.front().contains("boom");
        switch (c.style) {
        case Style::Rethrow:
            EXPECT_TRUE(isRpcError(failed.error, RpcCode::Internal));
            EXPECT_TRUE(loggedOnce) << lines.join('\n').toStdString();
            break;
        case Style::Propagate:
            EXPECT_TRUE(isRpcError(failed.error, RpcCode::Internal));
            EXPECT_TRUE(lines.isEmpty());
            break;
        case Style::CarryOn:
        case Style::GiveNothing:
            EXPECT_FALSE(failed.error);
            EXPECT_TRUE(failed.isExpected) << "not the failure's result";
            EXPECT_TRUE(loggedOnce) << lines.join('\n').toStdString();
            break;
        case Style::Silent:
        case Style::CodeText:
            EXPECT_FALSE(failed.error);
            EXPECT_TRUE(failed.isExpected) << "not the failure's result";
            EXPECT_TRUE(lines.isEmpty());
            break;
        case Style::Refusal:
            EXPECT_EQ(refusalText(failed.error), QStringLiteral("boom"));
            EXPECT_TRUE(lines.isEmpty());
            break;
        }
    }
}

inline QString q(const std::string &text) { return QString::fromStdString(text); }

/// A wire message written in the text format.
template <typename M>
M pb(const char *text) {
    M message;
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message)) << text;
    return message;
}

/// The call's request equals `text` (fields set to their default values count as set).
template <typename Req>
RequestCheck sends(const char *text) {
    return [expected = pb<Req>(text)](const fakes::FakeCall &call) {
        const Req got = call.requestAs<Req>();
        EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(got, expected))
            << "sent " << got.ShortDebugString() << "\nwanted " << expected.ShortDebugString();
    };
}

/// A facade on a fresh fake server, for the call-family tests.
class FacadeCallTest : public ::testing::Test {
protected:
    fakes::FakeBackend backend;
    TolvarServiceImpl service{true, {}, {}, {.channel = backend.channel()}};
};

}  // namespace facade_table
