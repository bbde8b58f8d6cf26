#pragma once
// The window's two error paths: the builder of the view that stands in for a view whose
// construction threw, and the handler of failures that escaped work nobody awaited. The entry
// point installs both per window; everything else only reports through them.

#include <QString>

#include <exception>
#include <functional>
#include <optional>

class QWidget;

namespace platform {
class Engine;
}

/// What failed: the error's text and, when one was captured, a stack trace.
struct ErrorDetails {
    QString error;
    std::optional<QString> stack;

    /// The details of a caught exception; a non-standard exception reads as "unknown error".
    static ErrorDetails from(const std::exception_ptr &error);
};

class ErrorPaths {
public:
    using ViewBuilder = std::function<QWidget *(const ErrorDetails &)>;
    using Handler = std::function<void(const ErrorDetails &)>;

    /// The error paths of `engine`'s window.
    static ErrorPaths &of(platform::Engine &engine);

    void setErrorViewBuilder(ViewBuilder builder) { _viewBuilder = std::move(builder); }
    void setUncaughtErrorHandler(Handler handler) { _handler = std::move(handler); }

    /// Runs `build`; when it throws, the error-view builder's view stands in for the failed one.
    /// Without a builder the stand-in is an empty widget and the failure is logged.
    QWidget *buildView(const std::function<QWidget *()> &build) const;

    /// Hands a failure of unawaited work to the handler; without one it is logged.
    void reportUncaught(const std::exception_ptr &error) const;

private:
    ViewBuilder _viewBuilder;
    Handler _handler;
};
