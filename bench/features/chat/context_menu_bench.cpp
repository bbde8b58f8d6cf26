// The message menu: a right press to the first painted frame of the menu against painting the
// same strip and rows from prepared texts on one QImage; the same press in a chat of 100,000
// messages against one of 1,000; and a reaction tap to the repainted row against a repaint of
// that row alone.
//
// A reaction grows or shrinks its row, and a conversation keeps its bottom in place, so every row
// above it moves: the frame after a tap repaints the whole viewport, while the row alone repaints
// one row. BM_ListMovedRepaint is that whole repaint with nothing changed (the rows drawn from
// their kept pictures, the pane's box and the layers over the list), plus the same render: what
// any frame after a row's growth costs at least, the floor under the tap.

#include "features/chat/menus/context_menu.h"
#include "features/chat/menus/message_menu.h"
#include "features/chat/pane/chat_panel.h"
#include "features/chat/pane/context_menu_kit.h"
#include "features/chat/pane/message_list.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "widgets/scroll_bar_style.h"
#include "widgets/virtual_list.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStaticText>
#include <benchmark/benchmark.h>

namespace context_menu_bench {

namespace {

QList<Message> timeline(int n) {
    const qint64 start = QDateTime(QDate(2024, 1, 1), QTime(9, 0)).toSecsSinceEpoch();
    QList<Message> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        Message m;
        m.id = "m" + QString::number(i);
        m.out = i % 3 == 0;
        m.seq = i + 1;
        m.timeUnix = start + qint64(i) * 97;
        m.time = "12:34";
        if (!m.out) m.senderId = QString("u%1").arg(i % 5);
        m.text = QString("A short line number %1").arg(i);
        rows << m;
    }
    return rows;
}

struct Window {
    explicit Window(int messages) {
        // The program draws its own scroll bars (main installs the style): the frames measured
        // here are the program's, not the platform style's.
        static const bool styled = [] {
            installScrollBarStyle();
            return true;
        }();
        Q_UNUSED(styled);
        window.resize(1000, 800);
        state = new AppState(&window);
        state->settings.reduceMotion = true;
        Chat chat;
        chat.id = "c1";
        chat.name = "Chat";
        state->chats = {chat};
        state->sync.historyLoaded.insert("c1");
        state->msgs["c1"] = timeline(messages);
        state->openChat.activeChatId = "c1";
        panel = new ChatPanel(*state, &window);
        panel->setGeometry(window.rect());
        overlay = new ContextMenuOverlay(*state, &window);
        overlay->setGeometry(window.rect());
        window.show();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        qApp->installEventFilter(&menuPaints);
        canvas = QImage(window.size(), QImage::Format_ARGB32_Premultiplied);
    }
    ~Window() {
        qApp->removeEventFilter(&menuPaints);
        delete overlay;
        delete panel;
        state->dispose();
    }
    // A right press on the newest message and the window's frame that shows its menu: the turns
    // of the event loop run until the menu has been painted into the window.
    [[gnu::noinline]] bool openAndPaint() {
        const qint64 last = state->msgs["c1"].size() - 1;
        menuPaints.count = 0;
        state->openMessageCtx(last, QPointF(window.mapToGlobal(QPoint(400, 300))), true);
        for (int turn = 0; turn < 10 && menuPaints.count == 0; ++turn) QApplication::processEvents();
        return menuPaints.count > 0;
    }
    // Counts the paints of the message menu's own widget.
    struct MenuPaints : QObject {
        int count = 0;
        bool eventFilter(QObject *watched, QEvent *event) override {
            if (event->type() == QEvent::Paint && qobject_cast<MsgMenu *>(watched)) ++count;
            return false;
        }
    } menuPaints;
    QWidget window;
    AppState *state = nullptr;
    ChatPanel *panel = nullptr;
    ContextMenuOverlay *overlay = nullptr;
    QImage canvas;
};

void BM_MenuFirstFrame(benchmark::State &s) {
    Window w(int(s.range(0)));
    for (auto _ : s) {
        if (!w.openAndPaint()) {
            s.SkipWithError("the menu was not painted");
            break;
        }
        // Closing is not part of the press's path: it and its repaint run untimed.
        s.PauseTiming();
        w.state->closeCtx();
        QApplication::processEvents();
        // The application's event loop deletes the closed menu; processEvents alone never does.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        s.ResumeTiming();
    }
}
BENCHMARK(BM_MenuFirstFrame)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The reference: the strip's six emoji and the rows' labels from prepared texts, on rounded boxes.
void BM_MenuReference(benchmark::State &s) {
    AppState state;
    const ThemeTokens &t = *state.tokens();
    QImage canvas(264, 520, QImage::Format_ARGB32_Premultiplied);
    QList<QStaticText> emoji, labels;
    for (const QString &e : quickReactions()) emoji << QStaticText(e);
    for (const char *l : {"Ответить", "Ответить с цитатой", "Изменить", "Закрепить", "Копировать текст", "Перевести",
                          "Переслать", "Удалить", "Выбрать"})
        labels << QStaticText(QString::fromUtf8(l));
    for (auto _ : s) {
        canvas.fill(0);
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(t.border);
        p.setBrush(t.cardBg);
        p.drawRoundedRect(QRectF(0.5, 0.5, 263, 47), 24, 24);
        for (int k = 0; k < emoji.size(); ++k) p.drawStaticText(QPointF(12 + 38 * k, 14), emoji[k]);
        p.drawRoundedRect(QRectF(0.5, 56.5, 221, 360), 14, 14);
        p.setPen(t.text);
        for (int k = 0; k < labels.size(); ++k) p.drawStaticText(QPointF(40, 70 + 36 * k), labels[k]);
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
BENCHMARK(BM_MenuReference)->Unit(benchmark::kMillisecond);

// A reaction tap from the open menu to the repainted frame, against repainting that row alone.
void BM_ReactionTapToFrame(benchmark::State &s) {
    Window w(1000);
    VirtualList &list = w.panel->messageList()->list();
    const qint64 last = w.state->msgs["c1"].size() - 1;
    for (auto _ : s) {
        w.state->addReaction("c1", last, QStringLiteral("👍"));
        QApplication::processEvents();
        list.viewport()->render(&w.canvas);
    }
}
BENCHMARK(BM_ReactionTapToFrame)->Unit(benchmark::kMillisecond);

void BM_RowRepaintAlone(benchmark::State &s) {
    Window w(1000);
    VirtualList &list = w.panel->messageList()->list();
    for (auto _ : s) {
        list.rowChanged(QStringLiteral("m999"));
        QApplication::processEvents();
        list.viewport()->render(&w.canvas);
    }
}
BENCHMARK(BM_RowRepaintAlone)->Unit(benchmark::kMillisecond);

void BM_ListMovedRepaint(benchmark::State &s) {
    Window w(1000);
    VirtualList &list = w.panel->messageList()->list();
    for (auto _ : s) {
        list.viewport()->update();
        QApplication::processEvents();
        list.viewport()->render(&w.canvas);
    }
}
BENCHMARK(BM_ListMovedRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace context_menu_bench
