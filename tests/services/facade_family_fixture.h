#pragma once
// What the facade family tests share: a facade on the fake backend over TLS with instant retry
// waits, and a capture of the facade's "[TolvarService] <operation> failed: ..." lines.

#include "fakes/fake_backend.h"
#include "services/tolvar_service_impl.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace facade_testing {

/// Collects the warnings of the RPC category while it lives.
class LogCapture {
public:
    LogCapture() {
        lines().clear();
        _previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(_previous); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    static QStringList &lines() {
        static QStringList captured;
        return captured;
    }
    /// Lines that begin "[TolvarService] <prefix>".
    static qsizetype count(const QString &prefix) {
        qsizetype n = 0;
        for (const QString &line : lines()) n += line.startsWith("[TolvarService] " + prefix) ? 1 : 0;
        return n;
    }
    static void clear() { lines().clear(); }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message) {
        if (type == QtWarningMsg && QLatin1String(context.category) == QLatin1String("hadrel.net.rpc"))
            lines().append(message);
    }
    QtMessageHandler _previous;
};

inline QCoro::Task<> instantWait(std::chrono::milliseconds) { co_return; }

/// Holds the fake server's answers back until the test opens it (or 5 s pass), so that a test
/// can act while calls are in flight without relying on timing.
class Gate {
public:
    void open() {
        {
            std::lock_guard lock(_mutex);
            _isOpen = true;
        }
        _opened.notify_all();
    }
    /// gRPC thread: waits until the gate is open.
    void pass() {
        std::unique_lock lock(_mutex);
        _opened.wait_for(lock, std::chrono::seconds(5), [this] { return _isOpen; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _opened;
    bool _isOpen = false;
};

class FacadeFamilyTest : public ::testing::Test {
public:
    // Public, so that the lambdas of a case table can reach them through the fixture.

    void makeService(TolvarServiceCallbacks callbacks) {
        service.reset();
        service = std::make_unique<TolvarServiceImpl>(
            true, [] { return std::optional<QString>("tok"); }, std::move(callbacks),
            TolvarServiceEnv{.channel = backend.channel(), .retryWait = instantWait});
    }

    static std::string chatPath(const char *method) { return std::string("/tolvar.ChatService/") + method; }

    template <typename Request>
    Request lastRequest(const char *method) const {
        const auto calls = backend.calls(chatPath(method));
        EXPECT_FALSE(calls.empty()) << method;
        return calls.empty() ? Request() : calls.back().template requestAs<Request>();
    }

    size_t callCount(const char *method) const { return backend.calls(chatPath(method)).size(); }

    /// Answers `method` with `reply` once `gate` is open.
    void replyAfter(const std::shared_ptr<Gate> &gate, const char *method, const google::protobuf::Message &reply) {
        backend.on(chatPath(method), [gate, answer = fakes::FakeReply::of(reply)](const fakes::FakeCall &) {
            gate->pass();
            return answer;
        });
    }

    /// The awaited task's failure, if any, as a value-giving task (for testing_support::run).
    static QCoro::Task<int> settled(QCoro::Task<> task) {
        co_await std::move(task);
        co_return 0;
    }

protected:
    void SetUp() override { makeService({}); }

    fakes::FakeBackend backend;
    std::unique_ptr<TolvarServiceImpl> service;
};

}  // namespace facade_testing
