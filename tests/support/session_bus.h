#pragma once
// A session bus for tests that talk D-Bus to stand-in servers in helper processes: the one of
// dbus-run-session when the test runs under it, else a dbus-daemon of the program's own, started
// on first use and stopped when the program ends.

#include <QProcess>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <memory>

namespace testing_support {

// A session bus of the test's own, unless it already runs under one (dbus-run-session).
class PrivateBus {
public:
    PrivateBus() {
        if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            ready = true;
            return;
        }
        _daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        if (!_daemon.waitForStarted(10000)) return;
        while (!_daemon.canReadLine() && _daemon.waitForReadyRead(10000)) {}
        const QByteArray address = _daemon.readLine().trimmed();
        if (address.isEmpty()) return;
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        ready = true;
    }
    ~PrivateBus() {
        if (_daemon.state() == QProcess::NotRunning) return;
        _daemon.kill();
        _daemon.waitForFinished(10000);
    }
    bool ready = false;

private:
    QProcess _daemon;
};

// One bus for the whole program: the bus library reads the session bus address once per process,
// so a bus started for each test would leave every later test of the same run talking to a bus
// that is gone. (CTest runs each test in a process of its own, which then has a bus of its own.)
class SharedBus : public ::testing::Environment {
public:
    void TearDown() override { _bus.reset(); }
    static bool ready() {
        if (!_bus) _bus = std::make_unique<PrivateBus>();
        return _bus->ready;
    }

private:
    static inline std::unique_ptr<PrivateBus> _bus;
};
inline ::testing::Environment *const kSharedBus [[maybe_unused]] = ::testing::AddGlobalTestEnvironment(new SharedBus);

}  // namespace testing_support
