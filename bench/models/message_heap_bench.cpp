// Heap taken by a timeline of 100k typical text messages, next to a compact reference record that
// holds the same set fields (five texts, two numbers, a flag word and one pointer for everything a
// plain text leaves unset). Counters: bytes per message of each and their ratio; sizeof(Message).
// The same timeline open in the conversation pane counts the pane's rows, maps and caches too.

#include "features/chat/pane/chat_panel.h"
#include "features/chat/pane/message_list.h"
#include "models/message.h"
#include "state/app_state.h"
#include "widgets/virtual_list.h"

#include <QApplication>
#include <QList>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace message_heap_bench {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kMessages = 100'000;

// The fields a typical received text sets, laid out as tightly as the same Qt types allow.
struct CompactMessage {
    QString id;
    QString text;
    QString time;
    QString sender;
    QString senderId;
    qint64 seq = 0;
    qint64 timeUnix = 0;
    quint32 flags = 0;
    void *rare = nullptr;  // every unset nested record, list and runtime field
};

QString idOf(int i) { return u"66%1c2a9d3e4"_s.arg(100000 + i); }
QString textOf(int i) { return u"Сообщение %1: немного текста, похожего на обычную реплику в чате."_s.arg(i); }
QString timeOf(int i) { return u"%1:%2"_s.arg(i % 24, 2, 10, QChar(u'0')).arg(i % 60, 2, 10, QChar(u'0')); }
QString senderOf(int i) { return u"Анна Петрова %1"_s.arg(i % 50); }
QString senderIdOf(int i) { return u"u-%1"_s.arg(500000 + i % 50); }

// Small blocks in the arenas plus the large ones glibc maps on their own (the timeline array).
size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

QList<Message> typicalTimeline() {
    QList<Message> timeline;
    timeline.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i) {
        Message m;
        m.id = idOf(i);
        m.seq = 1000 + i;
        m.out = i % 3 == 0;
        m.text = textOf(i);
        m.time = timeOf(i);
        m.timeUnix = 1'709'800'000 + i;
        m.sender = senderOf(i);
        m.senderId = senderIdOf(i);
        timeline.append(std::move(m));
    }
    return timeline;
}

double referenceBytesPerMessage() {
    const size_t before = heapInUse();
    QList<CompactMessage> timeline;
    timeline.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i) {
        CompactMessage m;
        m.id = idOf(i);
        m.seq = 1000 + i;
        m.flags = i % 3 == 0 ? 1 : 0;
        m.text = textOf(i);
        m.time = timeOf(i);
        m.timeUnix = 1'709'800'000 + i;
        m.sender = senderOf(i);
        m.senderId = senderIdOf(i);
        timeline.append(std::move(m));
    }
    const double bytes = double(heapInUse() - before) / kMessages;
    benchmark::DoNotOptimize(timeline.data());
    return bytes;
}

void BM_TimelineHeapPerMessage(benchmark::State &state) {
    double messageBytes = 0;
    double referenceBytes = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        {
            const QList<Message> timeline = typicalTimeline();
            messageBytes = double(heapInUse() - before) / kMessages;
            benchmark::DoNotOptimize(timeline.data());
        }
        referenceBytes = referenceBytesPerMessage();
    }
    state.counters["message_bytes"] = messageBytes;
    state.counters["reference_bytes"] = referenceBytes;
    state.counters["ratio"] = messageBytes / referenceBytes;
    state.counters["sizeof_message"] = double(sizeof(Message));
}
BENCHMARK(BM_TimelineHeapPerMessage)->Iterations(3)->Unit(benchmark::kMillisecond);

// A window whose open chat holds `timeline`, and its conversation pane once opened.
struct PaneWindow {
    explicit PaneWindow(QList<Message> timeline) {
        window.resize(1000, 800);
        state = new AppState(&window);
        state->settings.reduceMotion = true;
        Chat chat;
        chat.id = u"c1"_s;
        chat.name = u"Chat"_s;
        state->chats = {chat};
        state->sync.historyLoaded.insert(u"c1"_s);
        state->msgs[u"c1"_s] = std::move(timeline);
        state->openChat.activeChatId = u"c1"_s;
    }
    void open() {
        panel = new ChatPanel(*state, &window);
        panel->setGeometry(window.rect());
        window.show();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        panel->messageList()->list().viewport()->repaint();
    }
    ~PaneWindow() {
        delete panel;
        state->dispose();
    }
    QWidget window;
    AppState *state = nullptr;
    ChatPanel *panel = nullptr;
};

// Heap from before the timeline is made to its chat open and painted in the pane: the state's
// timeline, the pane's rows, key maps, heights and layout caches, and the window's fixed share.
size_t openChatHeap(int messages) {
    const size_t before = heapInUse();
    PaneWindow w(typicalTimeline().mid(0, messages));
    w.open();
    return heapInUse() - before;
}

// What a chat open in the pane costs per message: 100k messages against 100, so the window's
// fixed share (its backing store, the pane's widgets) drops out. A pane opened first leaves the
// process-wide caches (fonts, glyphs, icons) warm for both.
void BM_OpenChatHeapPerMessage(benchmark::State &state) {
    double paneBytes = 0;
    double referenceBytes = 0;
    double fixedBytes = 0;
    for (auto _ : state) {
        openChatHeap(100);
        const size_t small = openChatHeap(100);
        const size_t large = openChatHeap(kMessages);
        paneBytes = double(large - small) / (kMessages - 100);
        fixedBytes = double(small) - 100 * paneBytes;
        referenceBytes = referenceBytesPerMessage();
    }
    state.counters["pane_bytes"] = paneBytes;
    state.counters["fixed_bytes"] = fixedBytes;
    state.counters["reference_bytes"] = referenceBytes;
    state.counters["ratio"] = paneBytes / referenceBytes;
}
BENCHMARK(BM_OpenChatHeapPerMessage)->Iterations(1)->Unit(benchmark::kMillisecond);

// Copying a timeline: nested records are shared, not copied.
void BM_TimelineCopy(benchmark::State &state) {
    QList<Message> timeline;
    for (int i = 0; i < 10'000; ++i) {
        Message m;
        m.id = idOf(i);
        m.text = textOf(i);
        if (i % 10 == 0) m.reply = ReplyQuote{.name = senderOf(i), .text = textOf(i - 1), .msgId = idOf(i - 1)};
        timeline.append(std::move(m));
    }
    for (auto _ : state) {
        QList<Message> copy;
        copy.reserve(timeline.size());
        for (const Message &m : timeline) copy.append(m);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_TimelineCopy)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace message_heap_bench
