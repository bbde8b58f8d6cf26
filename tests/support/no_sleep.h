#pragma once
// A sleep that returns at once: handed to the code under test that waits between its tries, so
// that a test runs those tries back to back.

#include <QCoro/QCoroTask>

#include <chrono>

namespace testing_support {

inline QCoro::Task<> noSleep(std::chrono::milliseconds) { co_return; }

}  // namespace testing_support
