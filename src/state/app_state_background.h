#pragma once
// Running AppState's background work without waiting: a task that nobody awaits logs its
// failure as "[AppState] <label> failed: <error>" and never lets it escape.

#include <QCoro/QCoroTask>

#include <exception>

namespace appstate {

/// The text of a caught failure for the log (never message contents).
QString failureText(const std::exception_ptr &error);
/// Awaits `task` and logs its failure under `label`; the returned task never fails.
QCoro::Task<> logged(QCoro::Task<> task, const char *label);
/// The same for a task whose answer nobody needs (the operation reports its outcome itself).
QCoro::Task<> logged(QCoro::Task<bool> task, const char *label);

}  // namespace appstate
