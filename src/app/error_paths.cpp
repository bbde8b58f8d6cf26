/*
 * Turns exceptions into ErrorDetails and passes them to the window's installed callbacks, or logs
 * them when none is set.
 */
#include "app/error_paths.h"

#include "app/module_scope.h"
#include "util/log.h"

#include <QWidget>

#include <stdexcept>

ErrorDetails ErrorDetails::from(const std::exception_ptr &error) {
    try {
        // Rethrowing is the standard way to look inside an exception_ptr. A null one must not be
        // rethrown, and falls through to "unknown error".
        if (error) std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return {QString::fromUtf8(e.what()), std::nullopt};
    } catch (...) {}
    return {QStringLiteral("unknown error"), std::nullopt};
}

ErrorPaths &ErrorPaths::of(platform::Engine &engine) { return ModuleScope::of(engine).value<ErrorPaths>(); }

QWidget *ErrorPaths::buildView(const std::function<QWidget *()> &build) const {
    try {
        return build();
    } catch (...) {
        const ErrorDetails details = ErrorDetails::from(std::current_exception());
        // Runs inside the catch handler, so an exception from the builder itself is not caught
        // here and reaches the caller.
        if (_viewBuilder) return _viewBuilder(details);
        qCWarning(lcApp).noquote() << "view build failed:" << details.error;
        return new QWidget;
    }
}

void ErrorPaths::reportUncaught(const std::exception_ptr &error) const {
    const ErrorDetails details = ErrorDetails::from(error);
    if (_handler) {
        _handler(details);
        return;
    }
    qCWarning(lcApp).noquote() << "uncaught error:" << details.error;
}
