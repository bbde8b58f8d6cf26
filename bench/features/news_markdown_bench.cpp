// The card preview of a release note (read, runs, four-line layout) against a QTextLayout of the
// note's plain text at the same width; and NewsMarkdownBody of a 20 KB document (read, blocks,
// layout) against QTextDocument::setMarkdown plus its layout at the same width.

#include "features/auth/markdown_preview.h"
#include "features/news/news.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextLayout>
#include <benchmark/benchmark.h>

namespace news_markdown_bench {

namespace {

// Each pair of benchmarks takes its width from one of these two constants, so changing one keeps
// both sides comparable.
constexpr double kCardWidth = 320;
constexpr int kBodyWidth = 720;

QString note() { return NewsService::newsNow().first().body; }

// The length is checked before a section is appended, so the text ends past 20,000 characters by
// less than one section. Headings count from 1.
QString document20k() {
    QString out;
    int section = 0;
    while (out.size() < 20000) {
        out += QStringLiteral(
                   "## Section %1\n\nA paragraph with **bold**, *italic*, `code` and a [link](https://example.org) "
                   "that runs long enough to wrap over a few lines of the column.\n\n"
                   "- first item with **strong** text\n- second item\n- third item\n\n"
                   "1. one\n2. two\n\n> a quoted line\n\n```\ncode line one\ncode line two\n```\n\n")
                   .arg(++section);
    }
    return out;
}

void BM_PreviewOfANote(benchmark::State &state) {
    const QString text = note();
    for (auto _ : state) {
        // Reading the runs stays inside the loop, so its cost is part of the time.
        auto layout = layoutPreview(previewRuns(text), kCardWidth, 4);
        benchmark::DoNotOptimize(layout->lineCount());
    }
}
BENCHMARK(BM_PreviewOfANote);

void BM_PlainLayoutOfANote(benchmark::State &state) {
    // QTextLayout lays out a single paragraph and does not break at a newline, so the newlines
    // become spaces; nothing else in the text is changed.
    const QString text = QString(note()).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(12);
    for (auto _ : state) {
        QTextLayout layout(text, font);
        layout.beginLayout();
        // A line's width decides where the next one starts, so it is set before the following
        // createLine, which returns an invalid line once the text is used up. Unlike the preview,
        // no line limit applies.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
            line.setLineWidth(kCardWidth);
        layout.endLayout();
        benchmark::DoNotOptimize(layout.lineCount());
    }
}
BENCHMARK(BM_PlainLayoutOfANote);

void BM_NewsBodyOf20K(benchmark::State &state) {
    const QString text = document20k();
    for (auto _ : state) {
        // A new body each pass, so no pass can reuse the blocks or layout of the one before.
        NewsMarkdownBody body(text);
        benchmark::DoNotOptimize(body.heightForWidth(kBodyWidth));
    }
}
BENCHMARK(BM_NewsBodyOf20K)->Unit(benchmark::kMillisecond);

void BM_QtMarkdownOf20K(benchmark::State &state) {
    const QString text = document20k();
    for (auto _ : state) {
        QTextDocument document;
        document.setMarkdown(text);
        document.setTextWidth(kBodyWidth);
        // Asking for the size needs the finished layout, at the width set above.
        benchmark::DoNotOptimize(document.documentLayout()->documentSize().height());
    }
}
BENCHMARK(BM_QtMarkdownOf20K)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace news_markdown_bench
