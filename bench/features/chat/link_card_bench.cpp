// Cold layout of message rows that carry link preview cards against laying out the same texts
// and card lines with a bare QTextLayout at the same widths, at 1,000 and 2,000 rows (growth);
// and a repeat of the list's layout at the same width and versions, which must be answered from
// the list's cache.

#include "features/chat/bubble/message_bubble.h"
#include "features/chat/bubble/message_bubble_layout.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"

#include <QApplication>
#include <QTextLayout>
#include <benchmark/benchmark.h>

namespace link_card_bench {

namespace {

constexpr double kListWidth = 1000;
constexpr double kWindowWidth = 1280;

// The result depends on i alone, so calling it twice with one i gives equal previews, and a row
// and its card can be matched by index or by url. The remainders mix the card shapes: i = 4 gets a
// site name, a description repeated twice, an image and the "tolvar" kind, while i = 3 gets only
// the url and title.
LinkPreview previewOf(int i) {
    LinkPreview p;
    p.url = QString("https://site%1.example/article/%2").arg(i % 17).arg(i);
    p.title = QString("Заголовок статьи номер %1, достаточно длинный, чтобы занять две строки карточки").arg(i);
    if (i % 2 == 0) p.siteName = QString("Сайт %1").arg(i % 17);
    // Here i % 3 is 1 or 2, so the sentence is repeated two or three times. Multiples of three
    // keep an empty description, which the bare benchmark skips.
    if (i % 3 != 0)
        p.description = QString("Описание страницы, которое сервер нашёл по этой ссылке. ").repeated(1 + i % 3);
    if (i % 4 == 0) p.imageUrl = QString("/media/p%1.png").arg(i);
    if (i % 9 == 4) {
        p.kind = "tolvar";
        p.slug = QString("club%1").arg(i);
    }
    return p;
}

// Row i carries the url of previewOf(i) in its text. Callers rely on this when they pair rows[i]
// with previews[i], so both must be built from the same index.
QList<Message> rowsOf(int n) {
    QList<Message> rows;
    for (int i = 0; i < n; ++i) {
        Message m;
        m.id = "m" + QString::number(i);
        m.out = i % 3 == 0;
        m.time = "12:34";
        m.seq = i + 1;
        // Two rows in three are incoming and cycle through seven senders; outgoing rows leave the
        // sender fields unset.
        if (!m.out) {
            m.sender = QString("Sender %1").arg(i % 7);
            m.senderId = QString("u%1").arg(i % 7);
        }
        m.text = QString("Посмотри, что нашёл: %1 — интересно").arg(previewOf(i).url);
        rows << m;
    }
    return rows;
}

// Rows, previews and tokens are built before the timed loop, so only the calls to layoutMessage
// and the cheap copying of previews into env are measured. The calls go past MessageRowList, whose
// cache would otherwise answer from the second iteration on.
void BM_ColdLayoutOfLinkCardRows(benchmark::State &state) {
    const int n = int(state.range(0));
    const QList<Message> rows = rowsOf(n);
    QList<LinkPreview> previews;
    for (int i = 0; i < n; ++i) previews << previewOf(i);
    const auto tokens =
        std::make_shared<const ThemeTokens>(QColor(0x7C, 0x5C, 0xFF), AppTheme::dark, 1, QString(), 1.0);
    BubbleEnv env;
    env.tokens = tokens;
    env.windowWidth = kWindowWidth;
    env.groupChat = true;
    for (auto _ : state) {
        double total = 0;
        for (int i = 0; i < n; ++i) {
            MessageRowFlags flags;
            flags.index = i;
            // One env serves all rows, so both preview fields have to be overwritten for each row;
            // otherwise a row would be laid out with the card of the row before it.
            env.previewUrl = previews[i].url;
            env.linkPreview = previews[i];
            total += layoutMessage(rows[i], flags, env, kListWidth)->height;
        }
        // Keeps the summed heights observable, so the compiler can't drop the layout work as
        // unused.
        benchmark::DoNotOptimize(total);
    }
    // Reports rows per second, which makes the 1,000 and 2,000 row runs directly comparable: a
    // steady rate means linear growth.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ColdLayoutOfLinkCardRows)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

// Returns the summed height of the wrapped lines. A maxLines of 0 means no limit; otherwise layout
// stops once that many lines have been counted, as a card cuts its title.
double bareLines(const QString &text, const QFont &font, double width, int maxLines = 0) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    double y = 0;
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the height is read, because setting it is what fills the
        // line with text and gives it its metrics.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        // The check comes after the height is added, so the last permitted line still counts. With
        // no limit, the short circuit leaves the counter untouched.
        if (maxLines > 0 && ++lines == maxLines) break;
    }
    layout.endLayout();
    return y;
}

void BM_BareTextLayoutOfTheSameTextsAndCardLines(benchmark::State &state) {
    const int n = int(state.range(0));
    const QList<Message> rows = rowsOf(n);
    QList<LinkPreview> previews;
    for (int i = 0; i < n; ++i) previews << previewOf(i);
    // The widths the bubble's text and the card's column get.
    const double width = std::min(0.76 * kWindowWidth, 420.0) - 24;
    // Gives 298 for card text, against 396 for the message text above.
    const double column = 320 - 22;
    const QFont body = ts(QColor(255, 255, 255), {.size = 13.5}).font();
    const QFont site = ts(QColor(255, 255, 255), {.size = 11, .weight = 700}).font();
    const QFont title = ts(QColor(255, 255, 255), {.size = 13, .weight = 600}).font();
    const QFont desc = ts(QColor(255, 255, 255), {.size = 12}).font();
    for (auto _ : state) {
        double total = 0;
        for (int i = 0; i < n; ++i) {
            total += bareLines(*rows[i].text, body, width);
            const LinkPreview &p = previews[i];
            // Cards of this kind lose another 52, which leaves a column of 246.
            const double w = p.isTolvar() ? column - 52 : column;
            // The site name, title and description are capped at one, two and three lines, so a
            // long description costs no more than three lines here.
            if (!p.siteName.isEmpty()) total += bareLines(p.siteName, site, w, 1);
            total += bareLines(p.title, title, w, 2);
            if (!p.description.isEmpty()) total += bareLines(p.description, desc, w, 3);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BareTextLayoutOfTheSameTextsAndCardLines)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

// The list lays its rows out once; asking again at the same width and versions lays nothing out.
void BM_RepeatAtTheSameWidthIsACacheHit(benchmark::State &state) {
    QWidget window;
    window.resize(1280, 800);
    auto *app = new AppState(&window);
    app->settings.reduceMotion = true;
    app->openChat.activeChatId = "c1";
    app->msgs["c1"] = rowsOf(1000);
    // Each preview is stored under the url that the row's text contains, before the list exists,
    // so the cards are available when rows are first laid out.
    for (int i = 0; i < 1000; ++i) app->previews.linkPreviews.insert(previewOf(i).url, previewOf(i));
    MessageRowList list(*app, &window);
    list.setGeometry(0, 0, 1280, 800);
    window.show();
    // The first frame is finished before the layout count is taken, so its layouts belong to the
    // starting value and not to the repeats.
    QApplication::processEvents();
    list.list().viewport()->repaint();
    const int made = list.source().layoutCount();
    for (auto _ : state) {
        // Marking the last twenty rows as changed drops their kept pictures, so the repaint has to
        // go back to their layouts instead of copying finished pixels.
        for (int r = 980; r < 1000; ++r) list.list().rowChanged(list.source().rowKey(r));
        list.list().viewport()->repaint();
    }
    // Checked once, after timing. A single new layout turns the run into an error, so a broken
    // cache can't pass as a merely slower result.
    if (list.source().layoutCount() != made) state.SkipWithError("a repeat laid rows out again");
    app->dispose();
}
BENCHMARK(BM_RepeatAtTheSameWidthIsACacheHit)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace link_card_bench
