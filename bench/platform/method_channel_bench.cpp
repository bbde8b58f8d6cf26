// Cost of one method call through an engine's messenger, the path of every host channel call.

#include "platform/engine/method_channel.h"

#include <benchmark/benchmark.h>

namespace method_channel_bench {

static void BM_MessengerInvoke(benchmark::State &state) {
    platform::Messenger messenger;
    messenger.setMethodCallHandler(QStringLiteral("tolvar/call_ring"),
                                   [](const QString &, const QVariant &args) { return args; });
    const QString channel = QStringLiteral("tolvar/call_ring");
    const QString method = QStringLiteral("once");
    const QVariant args = QStringLiteral("message_in");
    for (auto _ : state) benchmark::DoNotOptimize(messenger.invoke(channel, method, args));
}
BENCHMARK(BM_MessengerInvoke);

}  // namespace method_channel_bench
