#pragma once
// Shared set-up of the media tests: a private application folder, a loopback HTTPS server and a
// media cache pointed at it with a settable clock and token.

#include "fakes/fake_https_server.h"
#include "platform/files/app_folders.h"
#include "services/media_cache.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace media_testing {

inline QCoro::Task<std::optional<QString>> tokenTask(std::optional<QString> token) { co_return token; }

struct Clock {
    qint64 nowSecs = 1'800'000'000;
};

/// A cache environment against `server`, with `token` and the clock's time.
inline MediaCacheEnv envFor(const fakes::FakeHttpsServer &server, std::shared_ptr<Clock> clock,
                            std::optional<QString> token = QStringLiteral("secret-token")) {
    MediaCacheEnv env;
    env.serviceBase = server.base();
    env.credentialBase = server.base();
    env.rootCertificates = server.rootCertificates();
    env.token = [token] { return tokenTask(token); };
    env.nowSecs = [clock] { return clock->nowSecs; };
    env.transferTimeout = std::chrono::milliseconds(20'000);
    return env;
}

/// Pumps the event loop until `done` holds or `timeoutMs` passes; gives whether it held.
inline bool spinUntil(const std::function<bool()> &done, int timeoutMs = 20'000) {
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(timeoutMs);
    while (!done()) {
        if (!deadline.isActive()) return false;
        loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

/// A private application folder for the duration of a test.
class MediaFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_dir.isValid());
        platform::AppFolders::setApplicationSupportDirOverride(_dir.filePath(QStringLiteral("support")));
    }
    void TearDown() override { platform::AppFolders::setApplicationSupportDirOverride({}); }

private:
    QTemporaryDir _dir;
};

}  // namespace media_testing
