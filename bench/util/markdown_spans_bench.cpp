// parseMarkdown over 20,000 generated messages against md4c parsing the same texts as UTF-8
// with counting callbacks; and pathological shapes at N and 2N UTF-16 units through the parser,
// the spoiler preview and the item finder (the time per shape must stay linear in N).

#include "features/chat/richtext/link_items.h"
#include "util/markdown_spans.h"

#include <benchmark/benchmark.h>
#include <md4c.h>

#include <QRandomGenerator>
#include <QStringList>

#include <vector>

namespace markdown_spans_bench {

namespace {

// Two groups of benchmarks live here. The corpus pair parses one seeded list of messages, as
// QString in parseMarkdown and as UTF-8 copies in md4c, so both rates count the same texts. The
// shape benchmark takes an index into shapes() and a length, builds its text from them, and runs
// three functions over it. The texts are built before the timed loops start.
constexpr int kCorpusSize = 20000;
// Fixed, so that repeated runs parse the same messages and their timings can be compared.
constexpr quint32 kCorpusSeed = 4242;

QString pick(QRandomGenerator &r, const QStringList &list) { return list[int(r.bounded(int(list.size())))]; }

// Russian, English, emoji, markup, links, mentions and now and then a long text.
const std::vector<QString> &corpus() {
    static const std::vector<QString> texts = [] {
        QRandomGenerator r(kCorpusSeed);
        const QStringList ru = QString::fromUtf8(
                                   "привет как дела сегодня встреча в офисе завтра посмотри это "
                                   "отлично спасибо договорились фото видео смотри")
                                   .split(' ');
        const QStringList en = QString(
                                   "hello see you tomorrow meeting at the office check this out thanks great "
                                   "release notes build failed again")
                                   .split(' ');
        const QStringList emoji = QString::fromUtf8("😀 🎉 👍 🔥 ❤️ 😂 🙏").split(' ');
        const QStringList marks{"**", "*", "__", "~~", "||", "`"};
        const QStringList extras{"https://example.com/path?q=1",
                                 "www.site.ru",
                                 "docs.dev/guide",
                                 "@alice",
                                 "@Иван",
                                 "#news",
                                 "[ссылка](https://ya.ru)",
                                 "[docs](example.org)",
                                 "https://hadrel.chat/club",
                                 "(see a.io/x)."};
        std::vector<QString> out;
        out.reserve(kCorpusSize);
        for (int k = 0; k < kCorpusSize; ++k) {
            // About 3 messages in 100 get 200 to 599 words, the rest 3 to 29: bounded() excludes
            // its upper limit.
            const int words = r.bounded(100) < 3 ? int(r.bounded(200, 600)) : int(r.bounded(3, 30));
            QString text;
            for (int w = 0; w < words; ++w) {
                if (!text.isEmpty()) text += ' ';
                // A draw from 0 to 99 sets the mix: 40 % Russian words, 35 % English (40 to 74), 8
                // % emoji, 10 % marked words (83 to 92) and 7 % extras.
                const int kind = int(r.bounded(100));
                if (kind < 40) {
                    text += pick(r, ru);
                } else if (kind < 75) {
                    text += pick(r, en);
                } else if (kind < 83) {
                    text += pick(r, emoji);
                } else if (kind < 93) {
                    // Held in a variable so that both marks match; about one marked word in four
                    // stays unclosed, which the parser must cope with too.
                    const QString m = pick(r, marks);
                    text += m + pick(r, en) + (r.bounded(4) == 0 ? QString() : m);
                } else {
                    text += pick(r, extras);
                }
            }
            out.push_back(text);
        }
        return out;
    }();
    return texts;
}

const std::vector<QByteArray> &corpusUtf8() {
    // Encoded ahead of time, so that md4c's figure leaves out the conversion from UTF-16.
    static const std::vector<QByteArray> texts = [] {
        std::vector<QByteArray> out;
        for (const QString &t : corpus()) out.push_back(t.toUtf8());
        return out;
    }();
    return texts;
}

void BM_ParseMarkdownCorpus(benchmark::State &state) {
    const auto &texts = corpus();
    for (auto _ : state) {
        qsizetype runs = 0;
        for (const QString &t : texts) runs += parseMarkdown(t).size();
        benchmark::DoNotOptimize(runs);
    }
    state.SetItemsProcessed(state.iterations() * qint64(texts.size()));
}
BENCHMARK(BM_ParseMarkdownCorpus)->Unit(benchmark::kMillisecond);

struct Md4cCounts {
    long blocks = 0, spans = 0, texts = 0;
};

// The comma operator bumps the counter and returns 0, since md4c stops parsing on any other
// result. Entering and leaving share one function, so a block counts twice: "hello" gives 4 blocks
// (document and paragraph, in and out) and 1 text.
int countBlock(MD_BLOCKTYPE, void *, void *user) { return ++static_cast<Md4cCounts *>(user)->blocks, 0; }
int countSpan(MD_SPANTYPE, void *, void *user) { return ++static_cast<Md4cCounts *>(user)->spans, 0; }
int countText(MD_TEXTTYPE, const MD_CHAR *, MD_SIZE, void *user) { return ++static_cast<Md4cCounts *>(user)->texts, 0; }

void BM_Md4cCorpus(benchmark::State &state) {
    const auto &texts = corpusUtf8();
    MD_PARSER parser{};
    parser.abi_version = 0;
    // No flag is set for `||`, so md4c reads those marks as plain text.
    parser.flags = MD_FLAG_STRIKETHROUGH | MD_FLAG_UNDERLINE | MD_FLAG_PERMISSIVEAUTOLINKS;
    parser.enter_block = countBlock;
    parser.leave_block = countBlock;
    parser.enter_span = countSpan;
    parser.leave_span = countSpan;
    parser.text = countText;
    for (auto _ : state) {
        Md4cCounts counts;
        for (const QByteArray &t : texts) md_parse(t.constData(), MD_SIZE(t.size()), &parser, &counts);
        benchmark::DoNotOptimize(counts);
    }
    state.SetItemsProcessed(state.iterations() * qint64(texts.size()));
}
BENCHMARK(BM_Md4cCorpus)->Unit(benchmark::kMillisecond);

// Pathological shapes, each a unit repeated to the asked length.
const QStringList &shapes() {
    static const QStringList units{"*",
                                   "_",
                                   "~",
                                   "|",
                                   "`",
                                   "[",
                                   "[a](",
                                   "\\",
                                   "@",
                                   "#",
                                   "a.",
                                   ")",
                                   QString::fromUtf8("😀"),
                                   "**__~~||*`[x",
                                   "|| ",
                                   "https://a.b/("};
    return units;
}

QString shapeText(int shape, int length) {
    const QString &unit = shapes()[shape];
    QString text;
    text.reserve(length + unit.size());
    while (text.size() < length) text += unit;
    // The last copy may overshoot and is cut: the 12-unit mix fills 262,144 units with 21,846
    // copies, the last keeping its first 4 units. An emoji takes 2 units, so an even `length`
    // leaves its surrogate pairs whole.
    text.truncate(length);
    return text;
}

void BM_Pathological(benchmark::State &state) {
    const QString text = shapeText(int(state.range(0)), int(state.range(1)));
    state.SetLabel(shapes()[int(state.range(0))].toStdString());
    for (auto _ : state) {
        // The three calls are timed as one sum: a jump shows that one of them grew, not which.
        benchmark::DoNotOptimize(parseMarkdown(text));
        benchmark::DoNotOptimize(previewWithoutSpoilers(text));
        benchmark::DoNotOptimize(findLinkItems(text, true));
    }
}

void pathologicalArgs(benchmark::internal::Benchmark *b) {
    constexpr int kN = 256 * 1024;
    for (int s = 0; s < int(shapes().size()); ++s) {
        // Compare the two rows of a shape: linear work takes about twice as long at 524,288 units
        // as at 262,144, quadratic work about four times.
        b->Args({s, kN});
        b->Args({s, 2 * kN});
    }
}
// A fixed count keeps the library from choosing its own number of repetitions over these long
// texts.
BENCHMARK(BM_Pathological)->Apply(pathologicalArgs)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

}  // namespace markdown_spans_bench
