#pragma once
// The seed of a test that draws random input. Such a test names its seed in every failure
// message; setting HADREL_TEST_SEED to that number replays the same draws.

#include <QString>

#include <string>

namespace testing_support {

/// HADREL_TEST_SEED when it holds a number, else `fallback`.
inline quint32 testSeed(quint32 fallback) {
    bool ok = false;
    const quint32 fromEnvironment = qEnvironmentVariable("HADREL_TEST_SEED").toUInt(&ok);
    return ok ? fromEnvironment : fallback;
}

/// The line a failure shows to replay the draws: "HADREL_TEST_SEED=<seed>".
inline std::string seedTrace(quint32 seed) { return "HADREL_TEST_SEED=" + std::to_string(seed); }

}  // namespace testing_support
