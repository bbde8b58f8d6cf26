#pragma once
// Waiting for a helper program that a test starts and then tells to stop.

namespace testing_support {

/// How long a test waits for a helper program to exit once its input is closed. The wait only
/// stands in for a hang: a sanitized helper's exit runs the leak check, which took over 5 s on a
/// loaded machine, so the wait is far above any real exit.
inline constexpr int kChildExitWaitMs = 60'000;

}  // namespace testing_support
