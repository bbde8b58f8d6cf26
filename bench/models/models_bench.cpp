// Cost of the model layer on the offline snapshots: decoding a chat list of 200 rows and 200
// histories of 60 messages from their stored JSON text, and encoding them back, each next to a
// plain parse or serialise of the same text with the same JSON library.

#include "models/chat.h"
#include "models/message.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace models_bench {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kChats = 200;
constexpr int kHistories = 200;
constexpr int kMessagesPerHistory = 60;

Chat makeChat(int i) {
    Chat c{.id = u"c-%1"_s.arg(100000 + i),
           .name = u"Чат номер %1"_s.arg(i),
           .av = u"linear-gradient(135deg, #7C5CFF, #5C8CFF)"_s,
           .txt = u"Ч"_s};
    c.prev = u"Анна: последнее сообщение в чате %1"_s.arg(i);
    c.time = u"12:%1"_s.arg(i % 60, 2, 10, QChar(u'0'));
    c.timeUnix = 1'709'800'000 + i * 37;
    c.unread = i % 7;
    c.pin = i < 5;
    c.mute = i % 9 == 0;
    c.status = i % 3 == 0 ? u"в сети"_s : u"был(а) недавно"_s;
    c.statusAt = 1'709'700'000 + i;
    if (i % 4 == 0) {
        c.group = true;
        c.kind = u"group"_s;
        c.memberCount = 10 + i;
        c.onlineCount = i % 10;
        c.ownerId = u"u-%1"_s.arg(i);
        c.description = u"Описание группы, в которой обсуждают всё подряд"_s;
    } else {
        c.peerId = u"u-%1"_s.arg(i);
        c.online = i % 2 == 0;
    }
    if (i % 10 == 0) {
        c.pinnedMessageId = u"m-%1"_s.arg(i);
        c.pinned = ReplyQuote{.name = u"Анна"_s, .text = u"Закреплённое сообщение"_s, .msgId = c.pinnedMessageId};
    }
    if (i % 5 == 0) c.avatarUrl = u"/media/avatars/%1.jpg"_s.arg(i);
    if (i % 6 == 0) c.username = u"chat_%1"_s.arg(i);
    return c;
}

Message makeMessage(int history, int i) {
    Message m;
    m.id = u"m-%1-%2"_s.arg(history).arg(i);
    m.seq = 1000 + i;
    m.out = i % 3 == 0;
    m.text = u"Сообщение %1 в истории %2: немного текста, чтобы строка была похожа на обычную реплику."_s.arg(i).arg(
        history);
    m.time = u"10:%1"_s.arg(i % 60, 2, 10, QChar(u'0'));
    m.timeUnix = 1'709'800'000 + i * 61;
    m.sender = m.out ? u"Вы"_s : u"Борис Иванов"_s;
    m.senderId = m.out ? u"u-me"_s : u"u-%1"_s.arg(history);
    m.edited = i % 11 == 0;
    if (i % 8 == 0)
        m.reply = ReplyQuote{.name = u"Анна"_s, .text = u"Процитированный текст"_s, .msgId = u"m-%1"_s.arg(i - 1)};
    if (i % 5 == 0) {
        m.reacts = {Reaction{.e = u"👍"_s, .n = 3, .me = true}, Reaction{.e = u"\u2764"_s, .n = 1, .me = false}};
    }
    if (i % 10 == 3) {
        m.photo = true;
        m.media = {MediaFile{.name = u"photo_%1.jpg"_s.arg(i),
                             .size = 245'760,
                             .isImage = true,
                             .mime = u"image/jpeg"_s,
                             .url = u"/media/p/%1.jpg"_s.arg(i),
                             .kind = u"photo"_s,
                             .w = 1280,
                             .h = 960}};
    }
    if (i % 15 == 7)
        m.voice = VoiceData{.dur = u"0:12"_s,
                            .url = u"/media/v/%1.ogg"_s.arg(i),
                            .wave = QList<double>{0.1, 0.4, 0.8, 0.6, 0.3, 0.2, 0.5, 0.9}};
    if (i % 20 == 9) m.senderTag = MemberTag{.role = u"admin"_s, .label = u"модератор"_s, .rgb = 0x7C5CFF};
    return m;
}

QByteArray compact(const QJsonArray &a) { return QJsonDocument(a).toJson(QJsonDocument::Compact); }

template <class T>
QJsonArray encodeAll(const QList<T> &items) {
    QJsonArray a;
    for (const T &item : items) a.append(item.toJson());
    return a;
}

template <class T>
QList<T> decodeAll(const QByteArray &text) {
    const QJsonArray a = QJsonDocument::fromJson(text).array();
    QList<T> out;
    out.reserve(a.size());
    for (const QJsonValueConstRef v : a) out.append(T::fromJson(v.toObject()));
    return out;
}

struct Fixture {
    QList<Chat> chats;
    QByteArray chatText;
    QJsonArray chatArray;  // the chat text parsed
    QList<QList<Message>> histories;
    QList<QByteArray> historyTexts;
    QList<QJsonArray> historyArrays;

    Fixture() {
        for (int i = 0; i < kChats; ++i) chats.append(makeChat(i));
        chatText = compact(encodeAll(chats));
        chatArray = QJsonDocument::fromJson(chatText).array();
        for (int h = 0; h < kHistories; ++h) {
            QList<Message> history;
            for (int i = 0; i < kMessagesPerHistory; ++i) history.append(makeMessage(h, i));
            historyTexts.append(compact(encodeAll(history)));
            historyArrays.append(QJsonDocument::fromJson(historyTexts.last()).array());
            histories.append(std::move(history));
        }
    }
};

const Fixture &fixture() {
    static const Fixture f;
    return f;
}

// Each iteration times the plain library work and the same work through the model layer back
// to back, so that both see the same machine load. The reported time is the model path; the
// counters give the fastest iteration of each path and "ratio", model path / plain path of those
// (the fastest run is the one least disturbed by other work on the machine). The model layer's
// own cost is (ratio - 1) times the plain work.
template <class Plain, class Model>
void runPair(benchmark::State &state, Plain plain, Model model) {
    using Clock = std::chrono::steady_clock;
    double plainBest = 1e9;
    double modelBest = 1e9;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        plain();
        const auto t1 = Clock::now();
        model();
        const auto t2 = Clock::now();
        const double p = std::chrono::duration<double>(t1 - t0).count();
        const double m = std::chrono::duration<double>(t2 - t1).count();
        plainBest = std::min(plainBest, p);
        modelBest = std::min(modelBest, m);
        state.SetIterationTime(m);
    }
    state.counters["plain_us"] = plainBest * 1e6;
    state.counters["model_us"] = modelBest * 1e6;
    state.counters["ratio"] = modelBest / plainBest;
}

// Decode: parse the stored text, against parse plus reading every record.
void BM_ChatList_Decode(benchmark::State &state) {
    const Fixture &f = fixture();
    runPair(
        state, [&] { benchmark::DoNotOptimize(QJsonDocument::fromJson(f.chatText).array().size()); },
        [&] { benchmark::DoNotOptimize(decodeAll<Chat>(f.chatText).size()); });
}
BENCHMARK(BM_ChatList_Decode)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Encode: serialise the same JSON, against writing every record plus serialising.
void BM_ChatList_Encode(benchmark::State &state) {
    const Fixture &f = fixture();
    runPair(
        state, [&] { benchmark::DoNotOptimize(compact(f.chatArray).size()); },
        [&] { benchmark::DoNotOptimize(compact(encodeAll(f.chats)).size()); });
}
BENCHMARK(BM_ChatList_Encode)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_Histories_Decode(benchmark::State &state) {
    const Fixture &f = fixture();
    runPair(
        state,
        [&] {
            for (const QByteArray &text : f.historyTexts)
                benchmark::DoNotOptimize(QJsonDocument::fromJson(text).array().size());
        },
        [&] {
            for (const QByteArray &text : f.historyTexts) benchmark::DoNotOptimize(decodeAll<Message>(text).size());
        });
}
BENCHMARK(BM_Histories_Decode)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Histories_Encode(benchmark::State &state) {
    const Fixture &f = fixture();
    runPair(
        state,
        [&] {
            for (const QJsonArray &a : f.historyArrays) benchmark::DoNotOptimize(compact(a).size());
        },
        [&] {
            for (const QList<Message> &h : f.histories) benchmark::DoNotOptimize(compact(encodeAll(h)).size());
        });
}
BENCHMARK(BM_Histories_Encode)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace models_bench
