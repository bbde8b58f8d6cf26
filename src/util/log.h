#pragma once
// The logging categories of the whole client. Add a category only here.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcApp)       // hadrel.app
Q_DECLARE_LOGGING_CATEGORY(lcState)     // hadrel.state
Q_DECLARE_LOGGING_CATEGORY(lcRpc)       // hadrel.net.rpc
Q_DECLARE_LOGGING_CATEGORY(lcStream)    // hadrel.net.stream
Q_DECLARE_LOGGING_CATEGORY(lcHttp)      // hadrel.net.http
Q_DECLARE_LOGGING_CATEGORY(lcStore)     // hadrel.store
Q_DECLARE_LOGGING_CATEGORY(lcMedia)     // hadrel.media
Q_DECLARE_LOGGING_CATEGORY(lcCalls)     // hadrel.calls
Q_DECLARE_LOGGING_CATEGORY(lcView)      // hadrel.view
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)  // hadrel.platform
Q_DECLARE_LOGGING_CATEGORY(lcPerf)      // hadrel.perf
