// Cold layout of 1,000 mixed message rows against laying out the same texts with a bare
// QTextLayout at the same widths; and a repeat of the list's layout at the same width and
// versions, which must be answered from the list's cache.

#include "features/chat/bubble/message_bubble.h"
#include "features/chat/bubble/message_bubble_layout.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"

#include <QApplication>
#include <QTextLayout>
#include <benchmark/benchmark.h>

namespace message_bubble_bench {

namespace {

constexpr double kListWidth = 1000;
constexpr double kWindowWidth = 1280;

// Builds the same 1,000 rows on each call, so both layout benchmarks see equal texts. The features
// repeat with different periods and so overlap in varied ways: row 41 is incoming, has the long
// repeated text (41 % 6 = 5), reactions (41 % 10 = 1) and a reply quote (41 % 12 = 5), but isn't
// marked edited (41 % 25 = 16).
QList<Message> mixed() {
    const QStringList texts{
        "ok",
        "Привет! Как дела?",
        "A longer message that wraps over a couple of lines in the bubble because it keeps going with more words.",
        "**bold** and *italic* with `code` and a link https://example.org/page?x=1 in the middle",
        "Hi @alice, see #release and ||a spoiler|| before the meeting tomorrow at ten",
        QString("Очень длинный текст сообщения, который занимает несколько строк. ").repeated(4),
    };
    QList<Message> rows;
    for (int i = 0; i < 1000; ++i) {
        Message m;
        m.id = "m" + QString::number(i);
        m.out = i % 3 == 0;
        m.time = "12:34";
        m.seq = i + 1;
        if (!m.out) {
            m.sender = QString("Sender %1").arg(i % 7);
            m.senderId = QString("u%1").arg(i % 7);
        }
        m.text = texts[i % texts.size()];
        if (i % 10 == 1) m.reacts = {Reaction{"👍", 2, true, {"Вы", "Ann"}}, Reaction{"🔥", 1, false, {"Bob"}}};
        // Any i with i % 12 = 5 also has i % 6 = 5 and i % 3 = 2, so quotes appear only on
        // incoming rows with the long text. Changing the number or order of the texts shifts that
        // pairing.
        if (i % 12 == 5) m.reply = ReplyQuote{"Ann", "an earlier line", "m1"};
        if (i % 25 == 7) m.edited = true;
        rows << m;
    }
    return rows;
}

// Nothing set here depends on a row, so one environment can be shared by the whole run.
BubbleEnv envOf(const std::shared_ptr<const ThemeTokens> &tokens, bool group) {
    BubbleEnv env;
    env.tokens = tokens;
    env.windowWidth = kWindowWidth;
    env.groupChat = group;
    return env;
}

// Calls layoutMessage directly, without the list and its cache, so each iteration lays out all
// rows again.
void BM_ColdLayoutOfMixedRows(benchmark::State &state) {
    const QList<Message> rows = mixed();
    const auto tokens =
        std::make_shared<const ThemeTokens>(QColor(0x7C, 0x5C, 0xFF), AppTheme::dark, 1, QString(), 1.0);
    const BubbleEnv env = envOf(tokens, true);
    for (auto _ : state) {
        double total = 0;
        for (int i = 0; i < rows.size(); ++i) {
            MessageRowFlags flags;
            flags.index = i;
            total += layoutMessage(rows[i], flags, env, kListWidth)->height;
        }
        // Without a visible use of the total, the optimizer could remove the work being timed.
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * rows.size());
}
BENCHMARK(BM_ColdLayoutOfMixedRows)->Unit(benchmark::kMillisecond);

void BM_BareTextLayoutOfTheSameTexts(benchmark::State &state) {
    const QList<Message> rows = mixed();
    // The width the bubble's text gets: the width limit less the text padding.
    const double width = std::min(0.76 * kWindowWidth, 420.0) - 24;
    // One font serves the raw strings, so marks such as ** and || are measured as ordinary
    // characters and no parsing is included.
    TextStyle style = ts(QColor(255, 255, 255), {.size = 13.5});
    const QFont font = style.font();
    for (auto _ : state) {
        double total = 0;
        for (const Message &m : rows) {
            // The dereference relies on mixed() giving every row a text.
            QTextLayout layout(*m.text, font);
            layout.beginLayout();
            double y = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                // A line has no usable height until its width is set, so this must come before y
                // is advanced.
                line.setLineWidth(width);
                line.setPosition(QPointF(0, y));
                y += line.height();
            }
            layout.endLayout();
            total += y;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * rows.size());
}
BENCHMARK(BM_BareTextLayoutOfTheSameTexts)->Unit(benchmark::kMillisecond);

// The list lays its rows out once; asking again at the same width and versions lays nothing out.
void BM_RepeatAtTheSameWidthIsACacheHit(benchmark::State &state) {
    QWidget window;
    window.resize(1280, 800);
    auto *app = new AppState(&window);
    app->settings.reduceMotion = true;
    app->openChat.activeChatId = "c1";
    app->msgs["c1"] = mixed();
    // Declared after the window, so it is destroyed first. A parent destroyed earlier would try to
    // delete this child, which lives on the stack.
    MessageRowList list(*app, &window);
    list.setGeometry(0, 0, 1280, 800);
    window.show();
    // Showing the window and painting once fills the cache; the count read afterwards is the
    // baseline that the loop must not raise.
    QApplication::processEvents();
    list.list().viewport()->repaint();
    const int made = list.source().layoutCount();
    for (auto _ : state) {
        // Rows 980 to 999 lose their kept pictures but should keep their layouts. The repaint call
        // paints at once, so the work falls inside the timed loop.
        for (int r = 980; r < 1000; ++r) list.list().rowChanged(list.source().rowKey(r));
        list.list().viewport()->repaint();
    }
    // Compares for equality after the loop, so even one extra layout in any iteration fails the
    // benchmark.
    if (list.source().layoutCount() != made) state.SkipWithError("a repeat laid rows out again");
    app->dispose();
}
BENCHMARK(BM_RepeatAtTheSameWidthIsACacheHit)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace message_bubble_bench
