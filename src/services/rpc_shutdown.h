#pragma once
// The end of the program's calls: what the host runs once its windows and their state are gone.

#include <chrono>

namespace rpc {

/// UI thread, as the program ends, after the clients have cancelled their calls: runs the event
/// loop until every unary call has handed its result to the coroutine awaiting it (so that the
/// coroutine runs to its end and lets go of what it holds) and gRPC has handed every stream back,
/// or until `budget` has passed. A call that ends after the application object has gone is kept,
/// never run, until the process ends, and its caller never ends. True when no call is left.
bool finishCallsInFlight(std::chrono::milliseconds budget);

/// UI thread, as the program ends, after finishCallsInFlight: lets go of the process's channel so
/// that gRPC's threads of it end now, before the C runtime's exit handlers clean up the libraries
/// those threads use. grpcChannel() gives no channel afterwards.
void releaseProcessChannel();

}  // namespace rpc
