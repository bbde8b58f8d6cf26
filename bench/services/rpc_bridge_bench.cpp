// Costs of the RPC bridge, each beside plain blocking gRPC on the same loopback TLS fake server:
// a unary round trip awaited on the UI thread, and envelopes of the live stream delivered to the
// UI thread. Compare the pairs' times (unary) and items per second (stream) from one run.

#include "fakes/fake_backend.h"
#include "services/rpc_bridge.h"
#include "services/rpc_clients.h"

#include "chat.grpc.pb.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace rpc_bridge_bench {

namespace {

using ChatAsync = tolvar::ChatService::StubInterface::async_interface;

// Sets three things at once: how many envelopes the server pushes, the count each client must
// receive, and the items credited to an iteration. Three iterations, for example, report 6000
// items.
constexpr int kEnvelopesPerStream = 2000;

// One server and one channel for every benchmark of the run, so that the pairs compare alike.
struct Loopback {
    // Declared before the channel, whose initializer calls it: members are built in this order and
    // destroyed in reverse, so the channel is released first.
    fakes::FakeBackend backend;
    std::shared_ptr<grpc::Channel> channel = backend.channel();

    // Stores one canned reply under the full method path, so both unary benchmarks receive the
    // same message.
    Loopback() {
        tolvar::Message reply;
        reply.set_id("m-1");
        reply.set_seq(42);
        reply.set_text("Сообщение, которое вернул сервер");
        reply.set_time_unix(1700000000);
        backend.reply("/tolvar.ChatService/SendMessage", reply);
    }

    // Built on the first call and kept until the program exits. The benchmarks call it before
    // their timed loops, so the server's start is in none of the times.
    static Loopback &instance() {
        static Loopback loopback;
        return loopback;
    }
};

tolvar::SendRequest sendRequest() {
    tolvar::SendRequest request;
    request.set_chat_id("dm_u1_u2");
    request.set_text("Привет! Как дела?");
    request.set_client_id("conn-1");
    request.set_client_msg_id("cm-1");
    return request;
}

// The index keeps the messages distinct: 5 gives id "m-5", seq 5 and time 1700000005.
tolvar::Envelope envelope(int i) {
    tolvar::Envelope envelope;
    envelope.set_chat_id("dm_u1_u2");
    tolvar::Message *message = envelope.mutable_message();
    message->set_id("m-" + std::to_string(i));
    message->set_seq(i);
    message->set_text("Новое сообщение в чате, примерно такой длины, как обычно пишут люди.");
    message->set_time_unix(1700000000 + i);
    message->set_sender_id("u2");
    return envelope;
}

// Serves one stream opened by the client: every envelope, then the end.
std::thread serveOneStream(fakes::FakeBackend &backend) {
    // The backend is captured by reference, and the caller must join the returned thread before
    // the next stream begins.
    return std::thread([&backend] {
        std::shared_ptr<fakes::FakeStream> stream = backend.nextStream();
        if (!stream) return;
        for (int i = 0; i < kEnvelopesPerStream; ++i) stream->push(envelope(i));
        // Both clients read until the stream closes, so the end is what releases them after the
        // last envelope.
        stream->end();
    });
}

void BM_UnaryBlocking(benchmark::State &state) {
    Loopback &loopback = Loopback::instance();
    auto stub = tolvar::ChatService::NewStub(loopback.channel);
    const tolvar::SendRequest request = sendRequest();
    for (auto _ : state) {
        // A ClientContext serves a single call, so each iteration needs a new one.
        grpc::ClientContext context;
        tolvar::Message reply;
        const grpc::Status status = stub->SendMessage(&context, request, &reply);
        if (!status.ok()) state.SkipWithError(status.error_message().c_str());
        benchmark::DoNotOptimize(reply);
    }
}
// Wall time, because the calling thread mostly waits while gRPC's and the server's threads work,
// and its CPU time would leave that out.
BENCHMARK(BM_UnaryBlocking)->UseRealTime();

// The request is taken by value, so it lives in the coroutine's frame across suspensions. The
// state and the client are only pointed to and must outlive the task, which BM_UnaryBridge ensures
// by waiting for it.
QCoro::Task<> unaryLoop(benchmark::State *state, ChatServiceClient *client, tolvar::SendRequest request) {
    for (auto _ : *state) {
        try {
            tolvar::Message reply = co_await client->unary(&ChatAsync::SendMessage, "SendMessage", request);
            benchmark::DoNotOptimize(reply);
        } catch (const RpcError &error) {
            state->SkipWithError(error.what());
            // SkipWithError only marks the run as failed; leaving the loop is a separate step.
            break;
        }
    }
}

void BM_UnaryBridge(benchmark::State &state) {
    Loopback &loopback = Loopback::instance();
    ChatServiceClient client(loopback.channel);
    // The loop runs inside one coroutine on the UI thread's event loop, as the app's calls do.
    QCoro::waitFor(unaryLoop(&state, &client, sendRequest()));
}
BENCHMARK(BM_UnaryBridge)->UseRealTime();

void BM_StreamBlocking(benchmark::State &state) {
    Loopback &loopback = Loopback::instance();
    auto stub = tolvar::ChatService::NewStub(loopback.channel);
    tolvar::SubscribeRequest request;
    request.set_client_id("conn-1");
    for (auto _ : state) {
        // The pushes need a thread of their own, since this one blocks in Read.
        std::thread server = serveOneStream(loopback.backend);
        grpc::ClientContext context;
        auto reader = stub->Subscribe(&context, request);
        tolvar::Envelope envelope;
        int received = 0;
        while (reader->Read(&envelope)) ++received;
        // Read returns false for a normal end and for a failure alike; only the status from Finish
        // tells them apart.
        const grpc::Status status = reader->Finish();
        server.join();
        // The count also catches a stream that closes with an OK status but short, say after 1999
        // envelopes.
        if (!status.ok() || received != kEnvelopesPerStream) state.SkipWithError("stream failed");
    }
    state.SetItemsProcessed(state.iterations() * kEnvelopesPerStream);
}
BENCHMARK(BM_StreamBlocking)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_StreamBridge(benchmark::State &state) {
    Loopback &loopback = Loopback::instance();
    ChatServiceClient client(loopback.channel);
    tolvar::SubscribeRequest request;
    request.set_client_id("conn-1");
    QObject context;
    for (auto _ : state) {
        std::thread server = serveOneStream(loopback.backend);
        // The loop, the counter and the flag are captured by reference in the callbacks, so they
        // are declared before the stream and outlive it.
        QEventLoop loop;
        int received = 0;
        bool failed = false;
        RpcStream stream = client.serverStream(
            &ChatAsync::Subscribe, "Subscribe", request, {}, &context,
            [&received](tolvar::Envelope &&envelope) {
                benchmark::DoNotOptimize(envelope);
                // A plain int is enough because envelopes are delivered on the UI thread, the one
                // that reads the count after the loop.
                ++received;
            },
            [&loop, &failed](const std::optional<RpcError> &error) {
                failed = error.has_value();
                // This has to run inside exec(): a quit before the loop starts is forgotten, and
                // exec() would then keep waiting.
                loop.quit();
            });
        loop.exec();
        server.join();
        if (failed || received != kEnvelopesPerStream) state.SkipWithError("stream failed");
    }
    state.SetItemsProcessed(state.iterations() * kEnvelopesPerStream);
}
BENCHMARK(BM_StreamBridge)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace rpc_bridge_bench
