// Poll bubbles on real message rows: one frame of 50 visible rows, 10 of them polls of six
// options with results, warm caches, against painting the same texts from cached QTextLayouts
// with the bars as rectangles; and a vote tap to the repainted frame against a repaint of that
// row alone.

#include "features/chat/bubble/message_bubble.h"
#include "state/app_state.h"
#include "util/text_style.h"

#include <QApplication>
#include <QPainter>
#include <QTextLayout>
#include <benchmark/benchmark.h>

namespace poll_bubble_bench {

namespace {

constexpr int kRows = 50;
constexpr int kHeight = 6200;  // tall enough that all 50 rows are in view

// Stepping by 3 modulo 7 gives the six options six different counts: n = 2 yields 2, 5, 1, 4, 0
// and 3. The ids run from o1 to o6, and o2 is marked as the viewer's own choice.
PollData sixOptions(int n) {
    PollData p;
    p.question = QString("Какой вариант выбрать для встречи номер %1?").arg(n);
    for (int i = 0; i < 6; ++i)
        p.options << PollOption{.id = "o" + QString::number(i + 1),
                                .text = QString("Вариант ответа %1").arg(i + 1),
                                .votes = (n + i * 3) % 7,
                                .me = i == 1};
    p.totalVoters = 20;
    // Agrees with the me flag on o2. The vote benchmark starts from this state, so its first tap
    // has to pick another option.
    p.iVoted = true;
    p.allowRevote = true;
    return p;
}

// Rows 2, 7, 12 and so on up to 47 are polls, ten of the fifty. The benchmarks of a single row use
// m2, the first of them, both by key and by index 2, so this pattern can't shift without changing
// them.
QList<Message> timeline() {
    QList<Message> rows;
    for (int i = 0; i < kRows; ++i) {
        Message m;
        m.id = "m" + QString::number(i);
        m.seq = i + 1;
        m.time = "12:34";
        m.out = i % 3 == 0;
        if (!m.out) {
            m.sender = QString("Sender %1").arg(i % 5);
            m.senderId = QString("u%1").arg(i % 5);
        }
        // A row has either a poll or a text, never both; code that reads the text must test for
        // the poll first.
        if (i % 5 == 2) m.poll = sixOptions(i);
        else m.text = QString("A short line number %1").arg(i);
        rows << m;
    }
    return rows;
}

// Shared set-up for the benchmarks that use the real list. The chat, its messages and the active
// id are in place before the list is made, and a few rounds of events let the window show and
// settle before timing starts.
struct Window {
    Window() {
        window.resize(1000, kHeight);
        state = new AppState(&window);
        state->settings.reduceMotion = true;
        Chat chat;
        chat.id = "c1";
        chat.name = "Chat";
        state->chats = {chat};
        state->msgs["c1"] = timeline();
        state->openChat.activeChatId = "c1";
        list = new MessageRowList(*state, &window);
        list->setGeometry(window.rect());
        window.show();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    ~Window() {
        // The list refers to the state, so it goes before the state is disposed of. The window, a
        // member, outlives both steps.
        delete list;
        state->dispose();
    }
    QWidget window;
    AppState *state = nullptr;
    MessageRowList *list = nullptr;
};

void BM_FrameWithTenPolls(benchmark::State &state) {
    Window w;
    const auto [first, last] = w.list->list().visibleRows();
    // Both ends of the range are inclusive. The counter shows whether the frame really covered all
    // 50 rows.
    state.counters["rows"] = last - first + 1;
    QImage target(w.list->list().viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        // An empty region means the whole viewport, and passing only DrawChildren leaves out the
        // window background.
        w.list->list().viewport()->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }
}
BENCHMARK(BM_FrameWithTenPolls)->Unit(benchmark::kMillisecond);

// All text is laid out before the loop, so an iteration only draws rectangles and finished
// layouts. That makes it a floor for the frame with ten polls.
void BM_SameTextsAndBars(benchmark::State &state) {
    struct Piece {
        // QTextLayout can't be copied or moved, so it is held by pointer to let the vector grow.
        std::unique_ptr<QTextLayout> layout;
        QPointF at;
    };
    std::vector<Piece> pieces;
    std::vector<QRectF> bars;
    const auto add = [&pieces](const QString &text, double size, int weight, QPointF at) {
        auto layout = std::make_unique<QTextLayout>(text, ts(QColor(), {.size = size, .weight = weight}).font());
        layout->beginLayout();
        // Only one line is created, so any text beyond 300 units of width isn't drawn.
        layout->createLine().setLineWidth(300);
        layout->endLayout();
        pieces.push_back({std::move(layout), at});
    };
    // Running top of the next row. A plain row advances it by 45 and a poll by 56 + 6 × 38 + 44 =
    // 328, so the fifty rows end at 5092, inside the image.
    double y = 12;
    for (const Message &m : timeline()) {
        const double x = m.out ? 560 : 18;
        if (!m.poll) {
            add(*m.text, 13.5, 400, {x + 12, y + 10});
            y += 45;
            continue;
        }
        add(m.poll->question, 14, 600, {x + 14, y + 12});
        add("Анонимный опрос", 11.5, 400, {x + 14, y + 32});
        double oy = y + 56;
        for (const PollOption &o : m.poll->options) {
            // With 20 voters, one vote is 5 percent, so 5 votes read as 25%.
            add(QString::number(o.votes * 5) + "%", 12.5, 700, {x + 14, oy});
            add(o.text, 13.5, 400, {x + 48, oy});
            bars.emplace_back(x + 48, oy + 22, 266, 4);
            oy += 38;
        }
        add("Отозвать голос", 11.5, 600, {x + 14, oy + 6});
        add("Проголосовало: 20", 11, 400, {x + 220, oy + 6});
        y = oy + 44;
    }
    QImage target(1000, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing);
        // Bars are filled without an outline. The pen must be set again before the texts, which
        // are drawn with the painter's pen.
        p.setPen(Qt::NoPen);
        for (const QRectF &bar : bars) {
            p.setBrush(QColor(80, 80, 100));
            p.drawRoundedRect(bar, 2, 2);
            p.setBrush(QColor(120, 90, 250));
            // The filled part is always 40 percent, 106.4 of 266, whatever the option's votes;
            // only the cost of painting matters here.
            p.drawRoundedRect(QRectF(bar.topLeft(), QSizeF(bar.width() * 0.4, bar.height())), 2, 2);
        }
        p.setPen(Qt::white);
        for (const Piece &piece : pieces) piece.layout->draw(&p, piece.at);
    }
}
BENCHMARK(BM_SameTextsAndBars)->Unit(benchmark::kMillisecond);

// A vote on a poll (shown at once; no server) to the next painted frame of the list, against a
// repaint of that row alone from its laid-out state.
void BM_VoteTapToFrame(benchmark::State &state) {
    Window w;
    VirtualList &list = w.list->list();
    const int row = w.list->source().rowOfMessageKey("m2");
    QImage target(list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    bool on = false;
    for (auto _ : state) {
        // Alternates between o4 and o2, starting with o4, so each tap changes the choice instead
        // of repeating it.
        on = !on;
        // Copied afresh in each iteration, so the vote starts from the poll as the previous tap
        // left it.
        const Message m = w.state->msgs["c1"][2];
        auto vote = w.state->votePoll(m, on ? QStringList{"o4"} : QStringList{"o2"});
        QApplication::processEvents();
        QPainter p(&target);
        // The row's rectangle is read after the events have run, so it reflects any change the
        // vote made, and is rounded outwards to whole pixels. Painting is limited to that region.
        list.viewport()->render(&p, QPoint(), QRegion(list.rowRect(row).toAlignedRect()), QWidget::DrawChildren);
    }
}
BENCHMARK(BM_VoteTapToFrame)->Unit(benchmark::kMicrosecond);

// Uses the same row, region and event processing as the vote benchmark but changes no data, so the
// difference between the two is the cost of the vote itself.
void BM_RepaintThatRow(benchmark::State &state) {
    Window w;
    VirtualList &list = w.list->list();
    const int row = w.list->source().rowOfMessageKey("m2");
    const QString key = w.list->source().rowKey(row);
    QImage target(list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        list.rowChanged(key);  // drops the row's kept picture: it is painted from its layout
        QApplication::processEvents();
        QPainter p(&target);
        list.viewport()->render(&p, QPoint(), QRegion(list.rowRect(row).toAlignedRect()), QWidget::DrawChildren);
    }
}
BENCHMARK(BM_RepaintThatRow)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace poll_bubble_bench
