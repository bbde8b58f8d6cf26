// The phone conversation screen with real message rows: a frame of 50 visible rows with warm
// caches against the desktop pane's frame of the same rows and against drawing the same texts on
// plain rounded rectangles; opening a chat of 100,000 messages against one of 100, to the first
// painted frame; a swipe-to-reply frame (one row pulled 40 px) against blitting that row's kept
// picture and painting the mark; and an edge-drag frame of the conversation layer half way over
// the home against a still frame of the screen and against blitting two kept layer pictures.

#include "bench/features/chat/chat_timeline.h"
#include "features/chat/bubble/message_bubble.h"
#include "features/chat/pane/chat_panel.h"
#include "features/chat/pane/message_list.h"
#include "features/mobile/mobile_chat_screen.h"
#include "features/mobile/mobile_shell.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"
#include "widgets/virtual_list.h"

#include <QApplication>
#include <QPainter>
#include <QTextLayout>
#include <benchmark/benchmark.h>

// The shell's friend here: puts the conversation layer where a frame shows it.
struct MobileShellTestAccess {
    static void putChat(MobileShell &s, double value) {
        s._chatOpen = true;
        s._putChat(value);
        s._syncLayers();
    }
};

namespace mobile_chat_bench {

namespace {

using chat_timeline::timeline;

void seed(AppState &state, int messages, int alongside) {
    state.settings.reduceMotion = true;
    Chat chat;
    chat.id = "c1";
    chat.name = "Chat";
    state.chats = {chat};
    if (alongside > 0) {
        Chat other = chat;
        other.id = "c2";
        state.chats.append(other);
        state.msgs["c2"] = timeline(alongside);
    }
    state.sync.historyLoaded.insert("c1");
    state.msgs["c1"] = timeline(messages);
    state.openChat.activeChatId = "c1";
}

struct Phone {
    explicit Phone(int messages, QSize size = {1000, 2400}, int alongside = 0) {
        window.resize(size);
        state = new AppState(&window);
        seed(*state, messages, alongside);
    }
    void open() {
        screen = new MobileChatScreen(*state, {}, {}, {}, {}, &window);
        screen->setGeometry(window.rect());
        window.show();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    ~Phone() {
        delete screen;
        state->dispose();
    }
    VirtualList &list() { return screen->messageList()->list(); }
    QWidget window;
    AppState *state = nullptr;
    MobileChatScreen *screen = nullptr;
};

// Only what the list paints: its viewport fills no background of its own.
void paintList(VirtualList &list, QImage &target, const QRegion &region = QRegion()) {
    QPainter p(&target);
    list.viewport()->render(&p, QPoint(), region, QWidget::DrawChildren);
}

void BM_PhoneFrameOf50Rows(benchmark::State &state) {
    Phone w(2000);
    w.open();
    const auto [first, last] = w.list().visibleRows();
    state.counters["rows"] = last - first + 1;
    QImage target(w.list().viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) paintList(w.list(), target);
}
BENCHMARK(BM_PhoneFrameOf50Rows)->Unit(benchmark::kMillisecond);

// The desktop pane's frame of the same rows in the same window (its BM_PaneFrameOf50Rows).
void BM_DesktopPaneFrameOf50Rows(benchmark::State &state) {
    QWidget window;
    window.resize(1000, 2400);
    auto *s = new AppState(&window);
    seed(*s, 2000, 0);
    auto *panel = new ChatPanel(*s, &window);
    panel->setGeometry(window.rect());
    window.show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    VirtualList &list = panel->messageList()->list();
    QImage target(list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) paintList(list, target);
    delete panel;
    s->dispose();
}
BENCHMARK(BM_DesktopPaneFrameOf50Rows)->Unit(benchmark::kMillisecond);

void BM_SameTextsOnRoundedRects(benchmark::State &state) { chat_timeline::sameTextsOnRoundedRects(state); }
BENCHMARK(BM_SameTextsOnRoundedRects)->Unit(benchmark::kMillisecond);

// Both runs hold the same two chats, 100 and 100,000 messages, and open one of them.
void BM_PhoneOpenChatToFirstPaint(benchmark::State &state) {
    const int n = int(state.range(0));
    const int other = n == 100 ? 100'000 : 100;
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<Phone>(n, QSize(420, 800), other);
        state.ResumeTiming();
        w->open();
        w->list().viewport()->repaint();
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PhoneOpenChatToFirstPaint)->Arg(100)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// One row pulled 40 px to the left: the frame repaints that row's box, from its kept picture
// moved aside over the reply mark.
struct Pulled {
    Pulled()
        : w(2000, {420, 800}) {
        w.open();
        const auto [first, last] = w.list().visibleRows();
        MessageRowSource &src = w.screen->messageList()->rows().source();
        for (int r = last; r >= first; --r)
            if (src.entryAt(r)) {
                row = r;
                break;
            }
        key = src.rowKey(row);
        box = w.list().rowRect(row);
        w.screen->messageList()->swipes().dragStart(key);
        w.screen->messageList()->swipes().dragUpdate(-40);
        QApplication::processEvents();
    }
    Phone w;
    int row = -1;
    QString key;
    QRectF box;
};

void BM_PhoneSwipeFrame(benchmark::State &state) {
    Pulled p;
    QImage target(p.w.list().viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const QRegion region(p.box.toAlignedRect());
    paintList(p.w.list(), target, region);  // the row's picture is kept from here on
    for (auto _ : state) paintList(p.w.list(), target, region);
    state.counters["row_paints"] = p.w.list().rowPaints();
}
BENCHMARK(BM_PhoneSwipeFrame)->Unit(benchmark::kMicrosecond);

void BM_BlitRowAndMark(benchmark::State &state) {
    Pulled p;
    // The row as its kept picture shows it, then blitted moved with the mark painted under it.
    QImage picture(p.box.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter into(&picture);
        into.translate(-p.box.topLeft());
        p.w.list().viewport()->render(&into, p.box.topLeft().toPoint(), QRegion(p.box.toAlignedRect()),
                                      QWidget::DrawChildren);
    }
    const ThemeTokens &t = *p.w.state->tokens();
    const QColor plate(20, 20, 25, 200);
    QImage target(p.w.list().viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.setClipRect(p.box);
        SwipeToReply::paintMark(painter, p.box, -40, t, plate);
        painter.drawImage(p.box.topLeft() - QPointF(40, 0), picture);
    }
}
BENCHMARK(BM_BlitRowAndMark)->Unit(benchmark::kMicrosecond);

// The conversation layer at `position` over the home, one frame of the whole phone shell.
struct Shell {
    explicit Shell(double position) {
        window.resize(420, 820);
        state = new AppState(&window);
        seed(*state, 2000, 0);
        state->sync.chatsLoaded = true;
        shell = new MobileShell(*state, true, &window);
        shell->setGeometry(window.rect());
        window.show();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        MobileShellTestAccess::putChat(*shell, position);
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    ~Shell() {
        delete shell;
        state->dispose();
    }
    QWidget window;
    AppState *state = nullptr;
    MobileShell *shell = nullptr;
};

void BM_EdgeDragFrame(benchmark::State &state) {
    Shell s(state.range(0) / 100.0);
    QImage target(s.shell->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        s.shell->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }
}
BENCHMARK(BM_EdgeDragFrame)->ArgName("percent")->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_BlitTwoLayers(benchmark::State &state) {
    Shell s(1.0);
    QImage home(s.shell->size(), QImage::Format_ARGB32_Premultiplied), chat(home.size(), home.format());
    home.fill(QColor(8, 8, 12));
    {
        QPainter p(&chat);
        s.shell->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    QImage target(home.size(), home.format());
    for (auto _ : state) {
        QPainter p(&target);
        p.drawImage(QPointF(-0.25 * home.width(), 0), home);
        p.drawImage(QPointF(0.5 * chat.width(), 0), chat);
    }
}
BENCHMARK(BM_BlitTwoLayers)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace mobile_chat_bench
