// The composer's sticker panel: opening on the emoji tab to its first frame, and one keystroke of
// emoji search to the next frame of the list, each against a reference that filters the same
// precomputed strings and paints the visible cells from cached glyph bitmaps; a scroll step of
// the emoji list against its still frame; and the search over the table repeated once and twice.
// The first opening in a window, which makes the panel, is timed on its own.

#include "src/features/panels/sticker_panel.h"
#include "src/features/panels/sticker_panel_metrics.h"
#include "src/features/panels/sticker_panel_tabs.h"
#include "src/services/emoji_keywords.h"
#include "src/state/app_state.h"
#include "src/theme/theme_tokens.h"
#include "src/widgets/scroll_bar_style.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <benchmark/benchmark.h>

namespace sticker_panel_bench {

using namespace stickerpanel;

namespace {

struct Host {
    Host() {
        // The window's scroll bars, as the module's entry point installs them.
        // The keyword index loaded, as in a window a moment after start-up: the search reads
        // names and keywords.
        static const bool styled = [] {
            installScrollBarStyle();
            QCoro::Task<> load = EmojiKeywords::ensureLoaded();
            QElapsedTimer waited;
            waited.start();
            while (!EmojiKeywords::isLoaded() && waited.elapsed() < 10'000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return true;
        }();
        Q_UNUSED(styled);
        state.settings.reduceMotion = true;
        state.composer.stickerPanelOpen = true;
        state.mediaSend.recentEmoji = {QStringLiteral("😂"), QStringLiteral("❤️"), QStringLiteral("👍")};
        host.resize(int(kWidth), int(kHeight));
        host.show();
        frame = QImage(host.size(), QImage::Format_ARGB32_Premultiplied);
    }
    void render(QWidget *w) {
        frame.fill(Qt::transparent);
        w->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    AppState state;
    QWidget host;
    QImage frame;
};

// The reference frame: the cells of `glyphs` that fit the list's box, from cached bitmaps.
void paintCells(QImage &frame, const QStringList &glyphs, const QColor &text) {
    frame.fill(Qt::transparent);
    QPainter p(&frame);
    const double side = (kWidth - 2 * kEmojiSidePad) / kEmojiColumns;
    const int px = int(side * kEmojiGlyphFraction);
    const int rows = int((kHeight - 96 - kCatBarHeight) / side) + 1;
    for (int i = 0; i < glyphs.size() && i < rows * kEmojiColumns; ++i) {
        const double x = kEmojiSidePad + (i % kEmojiColumns) * side, y = (i / kEmojiColumns) * side;
        p.drawPixmap(QPointF(x + (side - px) / 2, y + (side - px) / 2), emojiBitmap(glyphs[i], px, 1.0, text));
    }
    benchmark::DoNotOptimize(frame.constBits());
}

QStringList allGlyphs() {
    QStringList out;
    for (const SearchEmoji &e : allEmoji()) out << e.glyph;
    return out;
}

// Opening the panel on the emoji tab as the chat panel does from the second opening on: the
// panel kept from the last opening is put away when the state closes it and shown when the state
// opens it, then its first frame is painted. The closing is timed too.
void BM_PanelOpenOnEmoji(benchmark::State &s) {
    Host h;
    auto *panel = new StickerPanel(h.state, {}, &h.host);
    panel->setGeometry(h.host.rect());
    panel->show();
    h.render(panel);
    for (auto _ : s) {
        h.state.composer.stickerPanelOpen = false;
        h.state.notify();
        panel->putAway();
        h.state.composer.stickerPanelOpen = true;
        h.state.notify();
        panel->show();
        h.render(panel);
    }
    delete panel;
}
BENCHMARK(BM_PanelOpenOnEmoji)->Unit(benchmark::kMicrosecond);

// The first opening in a window, which makes the panel (no target: once per window).
void BM_PanelFirstOpenOnEmoji(benchmark::State &s) {
    Host h;
    for (auto _ : s) {
        auto *panel = new StickerPanel(h.state, {}, &h.host);
        panel->setGeometry(h.host.rect());
        panel->show();
        h.render(panel);
        delete panel;
    }
}
BENCHMARK(BM_PanelFirstOpenOnEmoji)->Unit(benchmark::kMicrosecond);

void BM_PanelOpenReference(benchmark::State &s) {
    Host h;
    const QStringList glyphs = h.state.mediaSend.recentEmoji + allGlyphs();
    for (auto _ : s) paintCells(h.frame, glyphs, h.state.tokens()->text);
}
BENCHMARK(BM_PanelOpenReference)->Unit(benchmark::kMicrosecond);

void BM_EmojiSearchKeystroke(benchmark::State &s) {
    Host h;
    // Shown: a hidden list only marks itself dirty and paints nothing.
    auto *panel = new StickerPanel(h.state, {}, &h.host);
    panel->setGeometry(h.host.rect());
    panel->show();
    auto *emoji = qobject_cast<EmojiTab *>(panel->content());
    const QString queries[] = {QStringLiteral("fa"), QStringLiteral("fac")};
    int i = 0;
    for (auto _ : s) {
        // As the search field reports an edit.
        panel->_onSearchChanged(queries[i++ % 2]);
        h.render(&emoji->list());
    }
    delete panel;
}
BENCHMARK(BM_EmojiSearchKeystroke)->Unit(benchmark::kMicrosecond);

void BM_EmojiSearchReference(benchmark::State &s) {
    Host h;
    const QString queries[] = {QStringLiteral("fa"), QStringLiteral("fac")};
    int i = 0;
    for (auto _ : s) paintCells(h.frame, searchEmoji(queries[i++ % 2]), h.state.tokens()->text);
}
BENCHMARK(BM_EmojiSearchReference)->Unit(benchmark::kMicrosecond);

// A scroll step of the browsing list against the still frame of the same list.
void BM_EmojiListFrame(benchmark::State &s) {
    Host h;
    auto *panel = new StickerPanel(h.state, {}, &h.host);
    panel->setGeometry(h.host.rect());
    panel->show();
    auto *emoji = qobject_cast<EmojiTab *>(panel->content());
    VirtualList &list = emoji->list();
    // Every glyph's bitmap made once, as after the first pass through the list: the first
    // drawing of a colour glyph decodes it from the font, which is not what a step costs after.
    for (double at = 0; at < list.maxScroll(); at += 40) {
        list.scrollTo(at);
        h.render(&list);
    }
    list.scrollTo(0);
    h.render(&list);
    const int paintedBefore = list.rowPaints();
    const bool scroll = s.range(0) != 0;
    double at = 0;
    for (auto _ : s) {
        if (scroll) {
            at += 40;
            if (at > list.maxScroll() - 400) at = 0;
            list.scrollTo(at);
        }
        h.render(&list);
    }
    s.SetLabel(scroll ? "scroll step" : "still");
    s.counters["rows_painted"] =
        benchmark::Counter(double(list.rowPaints() - paintedBefore), benchmark::Counter::kAvgIterations);
    delete panel;
}
BENCHMARK(BM_EmojiListFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The search over the table repeated N times: the time grows with the domain, no faster.
void BM_EmojiSearchScale(benchmark::State &s) {
    Host h;
    if (!EmojiKeywords::isLoaded()) s.SkipWithError("the keyword index did not load");
    QList<SearchEmoji> domain;
    for (int i = 0; i < s.range(0); ++i) domain += allEmoji();
    for (auto _ : s) benchmark::DoNotOptimize(searchEmoji(QStringLiteral("fac"), domain));
    s.SetComplexityN(s.range(0));
}
BENCHMARK(BM_EmojiSearchScale)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace sticker_panel_bench
