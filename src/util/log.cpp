/*
 * Defines the category objects that the header declares; the dotted names let one Qt filter rule
 * such as "hadrel.net.*=false" switch a whole group.
 */
#include "util/log.h"

Q_LOGGING_CATEGORY(lcApp, "hadrel.app")
Q_LOGGING_CATEGORY(lcState, "hadrel.state")
Q_LOGGING_CATEGORY(lcRpc, "hadrel.net.rpc")
Q_LOGGING_CATEGORY(lcStream, "hadrel.net.stream")
Q_LOGGING_CATEGORY(lcHttp, "hadrel.net.http")
Q_LOGGING_CATEGORY(lcStore, "hadrel.store")
Q_LOGGING_CATEGORY(lcMedia, "hadrel.media")
Q_LOGGING_CATEGORY(lcCalls, "hadrel.calls")
Q_LOGGING_CATEGORY(lcView, "hadrel.view")
Q_LOGGING_CATEGORY(lcPlatform, "hadrel.platform")
Q_LOGGING_CATEGORY(lcPerf, "hadrel.perf")
