// The outbox against an unreliable idempotent chat service: answers lost after the commit,
// requests dropped before it and echoes that come twice. Every text must end up stored once,
// shown once (its bubble confirmed in place) and in order, and nothing may be given up.

#include "outbox_fixture.h"

#include "state/app_state_background.h"
#include "support/test_seed.h"

#include <QHash>

#include <map>
#include <random>
#include <set>

namespace outbox_fault_test {

using namespace outbox_testing;

namespace {

// The chat service as the test scripts it: one record per client message id, sequence numbers
// per chat, every new record echoed on the live stream.
struct FlakyChatService {
    struct Record {
        std::string id;
        qint64 seq = 0;
        std::string text;
    };
    std::mutex mutex;
    std::mt19937 random;                                          // seeded by the test
    std::map<std::string, std::vector<Record>> chats;             // chat id -> records in seq order
    std::map<std::string, std::pair<std::string, size_t>> byKey;  // client id -> (chat, index)
    std::set<std::string> answered;                               // client ids that got their record back
    int resendsAfterSuccess = 0;
    int requests = 0;
    std::shared_ptr<fakes::FakeStream> stream;
    qint64 timeUnix = 0;

    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; }

    fakes::FakeReply handle(const fakes::FakeCall &call) {
        const auto request = call.requestAs<tolvar::SendRequest>();
        std::lock_guard lock(mutex);
        ++requests;
        if (answered.count(request.client_msg_id())) ++resendsAfterSuccess;
        if (chance(0.2)) return fakes::FakeReply::failure(grpc::StatusCode::UNAVAILABLE, "dropped before commit");
        auto known = byKey.find(request.client_msg_id());
        if (known == byKey.end()) {
            std::vector<Record> &records = chats[request.chat_id()];
            const qint64 seq = static_cast<qint64>(records.size()) + 1;
            records.push_back({request.chat_id() + "-" + std::to_string(seq), seq, request.text()});
            known = byKey.emplace(request.client_msg_id(), std::make_pair(request.chat_id(), records.size() - 1)).first;
            tolvar::Envelope echo;
            echo.set_chat_id(request.chat_id());
            *echo.mutable_message() = storedText(records.back().id, seq, request.text(), timeUnix);
            stream->push(echo);
            if (chance(0.05)) stream->push(echo);
        }
        const Record &record = chats[known->second.first][known->second.second];
        if (chance(0.3)) return fakes::FakeReply::failure(grpc::StatusCode::UNAVAILABLE, "answer lost");
        answered.insert(request.client_msg_id());
        return fakes::FakeReply::of(storedText(record.id, record.seq, record.text, timeUnix));
    }
};

}  // namespace

class OutboxFaultTest : public OutboxTest {
protected:
    /// Runs the event loop, restarting the flush whenever it stopped, until at most `limit`
    /// entries wait.
    void drain(qsizetype limit) {
        ASSERT_TRUE(spinUntil(
            [&] {
                const auto &box = state->outboxState;
                if (!box._outboxFlushing && box._outboxSending.isEmpty() && box.outbox.size() > limit)
                    appstate::logged(state->flushOutbox(), "flushOutbox");
                return box.outbox.size() <= limit && box._outboxSending.isEmpty();
            },
            60'000));
    }
};

TEST_F(OutboxFaultTest, ThousandSendsOverTwentyGroupsArriveOnceAndInOrder) {
    FlakyChatService server;
    const quint32 seed = testing_support::testSeed(20261215);
    SCOPED_TRACE(testing_support::seedTrace(seed));
    server.random.seed(seed);
    server.timeUnix = nowSecs;
    server.stream = openStream();
    ASSERT_TRUE(server.stream);
    backend.on(chatPath("SendMessage"), [&server](const fakes::FakeCall &call) { return server.handle(call); });

    constexpr int kChats = 20;
    constexpr int kSends = 1000;
    QHash<QString, QStringList> queuedTexts;
    for (int i = 0; i < kSends; ++i) {
        const QString chatId = "g" + QString::number(i % kChats);
        const QString text = QStringLiteral("m%1").arg(i);
        queue(chatId, text);
        queuedTexts[chatId] << text;
        if (i % 20 == 19) drain(60);
    }
    drain(0);
    // Late echoes of the last answers.
    spinUntil([] { return false; }, 200);

    std::lock_guard lock(server.mutex);
    EXPECT_EQ(server.resendsAfterSuccess, 0);
    EXPECT_TRUE(toastLog.texts().isEmpty()) << "nothing given up";
    EXPECT_GT(server.requests, kSends) << "the faults made the outbox send again";
    int storedCount = 0;
    for (int c = 0; c < kChats; ++c) {
        const QString chatId = "g" + QString::number(c);
        SCOPED_TRACE(chatId.toStdString());
        const std::vector<FlakyChatService::Record> &records = server.chats[chatId.toStdString()];
        storedCount += static_cast<int>(records.size());
        QStringList serverTexts;
        QStringList serverIds;
        for (const auto &r : records) {
            serverTexts << QString::fromStdString(r.text);
            serverIds << QString::fromStdString(r.id);
        }
        EXPECT_EQ(serverTexts, queuedTexts[chatId]) << "once each, in the order queued";
        EXPECT_EQ(texts(chatId), queuedTexts[chatId]);
        EXPECT_EQ(ids(chatId), serverIds) << "every bubble confirmed in place";
        for (const Message &m : state->msgs[chatId]) EXPECT_FALSE(m.clientKey);
    }
    EXPECT_EQ(storedCount, kSends);
}

}  // namespace outbox_fault_test
