// The live road under a flaky stream: the fake backend keeps per-chat message logs, commits new
// messages, edits, reactions and read receipts and pushes them; the stream breaks 200 times at
// random points (also in the middle of a batch, and with commits made while it is down), and
// every reconnect runs the resync. Afterwards each chat's timeline has no repeated ids and no
// sequence gaps, and its newest page is the server's.

#include "live_fixture.h"

#include "support/test_seed.h"
#include "support/ui_test.h"

#include <QElapsedTimer>

#include <iostream>

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <random>

namespace live_resync_test {

namespace {

using namespace flow_testing;
using namespace live_testing;
using namespace std::chrono_literals;

constexpr int kBreaks = 200;
constexpr int kChats = 4;
constexpr int kPage = 60;  // the resync's page of the open chat

struct ServerMessage {
    QString id;
    qint64 seq = 0;
    QString text;
    bool edited = false;
    std::map<QString, int> reacts;  // emoji -> count
    qint64 timeUnix = 0;
};

tolvar::Message wire(const ServerMessage &m) {
    tolvar::Message w;
    w.set_id(m.id.toStdString());
    w.set_seq(m.seq);
    w.set_text(m.text.toStdString());
    w.set_edited(m.edited);
    w.set_time_unix(m.timeUnix);
    w.set_sender("Bob");
    w.set_sender_id("u2");
    for (const auto &[emoji, n] : m.reacts) {
        auto *r = w.add_reacts();
        r->set_e(emoji.toStdString());
        r->set_n(n);
    }
    return w;
}

/// The server's side: message logs per chat and the peer's read seq, read by gRPC threads.
class ScriptedServer {
public:
    explicit ScriptedServer(fakes::FakeBackend &backend) {
        backend.on("/tolvar.ChatService/GetHistory", [this](const fakes::FakeCall &call) {
            const auto request = call.requestAs<tolvar::HistoryRequest>();
            std::lock_guard lock(_mutex);
            const std::vector<ServerMessage> &log = _logs[QString::fromStdString(request.chat_id())];
            std::vector<const ServerMessage *> older;
            for (const ServerMessage &m : log)
                if (request.before_seq() <= 0 || m.seq < request.before_seq()) older.push_back(&m);
            const size_t limit = request.limit() > 0 ? size_t(request.limit()) : older.size();
            const size_t from = older.size() > limit ? older.size() - limit : 0;
            tolvar::MessageList page;
            for (size_t i = from; i < older.size(); ++i) *page.add_messages() = wire(*older[i]);
            page.set_has_more(from > 0);
            ++historyServed;
            return fakes::FakeReply::of(page);
        });
        backend.on("/tolvar.ChatService/GetChats", [this](const fakes::FakeCall &) {
            std::lock_guard lock(_mutex);
            tolvar::ChatList list;
            for (const auto &[chatId, log] : _logs) {
                tolvar::Chat *row = list.add_chats();
                row->set_id(chatId.toStdString());
                row->set_name(chatId.toStdString());
                row->set_group(true);
                if (!log.empty()) {
                    row->set_time_unix(log.back().timeUnix);
                    row->set_last_seq(log.back().seq);
                    row->set_prev(log.back().text.toStdString());
                }
                row->set_peer_read_seq(_peerRead[chatId]);
            }
            ++chatsServed;
            return fakes::FakeReply::of(list);
        });
    }

    /// Each returns the envelope that announces the change.
    tolvar::Envelope commitMessage(const QString &chatId) {
        std::lock_guard lock(_mutex);
        std::vector<ServerMessage> &log = _logs[chatId];
        ServerMessage m;
        m.seq = qint64(log.size()) + 1;
        m.id = chatId + QStringLiteral("-m") + QString::number(m.seq);
        m.text = QStringLiteral("text %1").arg(m.seq);
        m.timeUnix = 1'700'000'000 + m.seq;
        log.push_back(m);
        tolvar::Envelope e = envelope("message", chatId.toUtf8().constData());
        *e.mutable_message() = wire(m);
        return e;
    }
    std::optional<tolvar::Envelope> commitEdit(const QString &chatId, size_t back) {
        std::lock_guard lock(_mutex);
        ServerMessage *m = recent(chatId, back);
        if (!m) return std::nullopt;
        m->text = QStringLiteral("edit %1 of %2").arg(++_edits).arg(m->seq);
        m->edited = true;
        return edited(chatId.toUtf8().constData(), m->id.toUtf8().constData(), m->text.toUtf8().constData());
    }
    std::optional<tolvar::Envelope> commitReaction(const QString &chatId, size_t back, const QString &emoji) {
        std::lock_guard lock(_mutex);
        ServerMessage *m = recent(chatId, back);
        if (!m) return std::nullopt;
        ++m->reacts[emoji];
        tolvar::Envelope e = envelope("react", chatId.toUtf8().constData());
        e.set_message_id(m->id.toStdString());
        for (const auto &[e2, n] : m->reacts) {
            auto *r = e.add_reacts();
            r->set_e(e2.toStdString());
            r->set_n(n);
        }
        return e;
    }
    tolvar::Envelope commitRead(const QString &chatId) {
        std::lock_guard lock(_mutex);
        _peerRead[chatId] = _logs[chatId].empty() ? 0 : _logs[chatId].back().seq;
        return readEnvelope(chatId.toUtf8().constData(), "u2", _peerRead[chatId]);
    }

    std::vector<ServerMessage> log(const QString &chatId) {
        std::lock_guard lock(_mutex);
        return _logs[chatId];
    }
    qint64 peerRead(const QString &chatId) {
        std::lock_guard lock(_mutex);
        return _peerRead[chatId];
    }

    std::atomic<int> historyServed{0};
    std::atomic<int> chatsServed{0};

private:
    /// The message `back` places from the newest, within the resync's page; null in an empty log.
    ServerMessage *recent(const QString &chatId, size_t back) {
        std::vector<ServerMessage> &log = _logs[chatId];
        if (log.empty()) return nullptr;
        return &log[log.size() - 1 - std::min(back, log.size() - 1)];
    }

    std::mutex _mutex;
    std::map<QString, std::vector<ServerMessage>> _logs;
    std::map<QString, qint64> _peerRead;
    int _edits = 0;
};

class StreamBreakTest : public LiveEventsTest {
protected:
    StreamBreakTest()
        : server(backend) {}

    /// Waits until every event already posted to the state has been handled: a presence barrier
    /// behind them on the stream, then a short quiet pump for replies of calls in flight.
    void settle() {
        const QString barrier = QStringLiteral("barrier") + QString::number(++barriers);
        stream->push(presenceEnvelope(barrier.toUtf8().constData(), true, 0));
        ASSERT_TRUE(testing_support::waitUntil([&] { return state->isUserOnline(barrier); }));
    }

    void expectMatchesServer(const QString &chatId) {
        SCOPED_TRACE(chatId.toStdString());
        const QList<Message> timeline = state->msgs.value(chatId);
        QSet<QString> seen;
        int duplicates = 0;
        int gaps = 0;
        for (qsizetype i = 0; i < timeline.size(); ++i) {
            if (seen.contains(timeline[i].id.value_or(QString()))) ++duplicates;
            seen.insert(timeline[i].id.value_or(QString()));
            if (i > 0 && timeline[i].seq != timeline[i - 1].seq + 1) ++gaps;
        }
        EXPECT_EQ(duplicates, 0);
        EXPECT_EQ(gaps, 0);
        const std::vector<ServerMessage> log = server.log(chatId);
        const qsizetype n = std::min<qsizetype>(kPage, qsizetype(log.size()));
        ASSERT_GE(timeline.size(), n);
        for (qsizetype k = 0; k < n; ++k) {
            const ServerMessage &want = log[log.size() - n + k];
            const Message &got = timeline[timeline.size() - n + k];
            SCOPED_TRACE(want.id.toStdString());
            EXPECT_EQ(got.id.value_or(QString()), want.id);
            EXPECT_EQ(got.text.value_or(QString()), want.text);
            EXPECT_EQ(got.edited, want.edited);
            std::map<QString, int> reacts;
            for (const Reaction &r : got.reacts) reacts[r.e] = int(r.n);
            EXPECT_EQ(reacts, want.reacts);
        }
    }

    ScriptedServer server;
};

TEST_F(StreamBreakTest, TimelinesStayWholeAcrossTwoHundredBreaks) {
    QElapsedTimer clock;
    clock.start();
    const quint32 seed = testing_support::testSeed(29);
    SCOPED_TRACE(testing_support::seedTrace(seed));
    std::mt19937 random(seed);
    const auto chatOf = [](int i) { return QStringLiteral("c%1").arg(i); };
    for (int i = 0; i < kChats; ++i) server.commitMessage(chatOf(i));
    state->openChat.activeChatId = chatOf(0);
    startup_testing::run(state->refreshChats());
    for (int i = 0; i < kChats; ++i) startup_testing::run(state->_catchUpHistory(chatOf(i)));

    const QStringList emoji = {QStringLiteral("👍"), QStringLiteral("🔥"), QStringLiteral("🎉")};
    const auto anEvent = [&]() -> std::optional<tolvar::Envelope> {
        const QString chatId = chatOf(int(random() % kChats));
        switch (random() % 6) {
        case 0: return server.commitEdit(chatId, random() % 20);
        case 1: return server.commitReaction(chatId, random() % 20, emoji[int(random() % emoji.size())]);
        case 2: return server.commitRead(chatId);
        default: return server.commitMessage(chatId);
        }
    };

    for (int round = 0; round < kBreaks; ++round) {
        SCOPED_TRACE(round);
        // A batch of commits, each pushed, the stream breaking before a random one of them.
        const int batch = 1 + int(random() % 8);
        const int breakAt = int(random() % (batch + 1));
        for (int k = 0; k < batch; ++k) {
            if (k == breakAt) stream->breakOff();
            if (auto e = anEvent(); e && k < breakAt) stream->push(*e);
        }
        if (breakAt == batch) stream->breakOff();
        // Commits while the stream is down reach the client only through the resync.
        for (int k = int(random() % 4); k > 0; --k) anEvent();

        ASSERT_TRUE(testing_support::waitUntil([&] { return service->_pendingRetryDelay().has_value(); }));
        const int attempt = service->_attemptCount() - 1;
        const double base = std::min(std::pow(2.0, std::min(attempt, 5)), 30.0) * 1000.0;
        const auto delay = double(service->_pendingRetryDelay()->count());
        EXPECT_GE(delay, base * 0.5);
        EXPECT_LE(delay, base);

        const int history = server.historyServed;
        const int rows = server.chatsServed;
        service->_fireRetryTimer();
        stream = backend.nextStream();
        ASSERT_TRUE(stream);
        // The resync asks for the chat list, then for the open chat's newest page.
        ASSERT_TRUE(
            testing_support::waitUntil([&] { return server.chatsServed > rows && server.historyServed > history; }));
        settle();
    }
    settle();

    expectMatchesServer(chatOf(0));
    for (int i = 0; i < kChats; ++i) EXPECT_EQ(state->peerReadSeqOf(chatOf(i)), server.peerRead(chatOf(i)));
    for (int i = 1; i < kChats; ++i) {
        // Opening a chat loads its newest page into what the live road left of it.
        startup_testing::run(state->_catchUpHistory(chatOf(i)));
        expectMatchesServer(chatOf(i));
    }
    RecordProperty("run_ms", int(clock.elapsed()));
    std::cout << "[ stream breaks ] " << kBreaks << " breaks in " << clock.elapsed() << " ms\n";
}

}  // namespace

}  // namespace live_resync_test
