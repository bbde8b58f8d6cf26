// Fuzz entry of the rich text's pure parts: the markup parser against its step-by-step
// reference, the spoiler preview, the item finder, the export form of a copied text, the file
// name of a bare media address and the links the topic info panel lists. The input bytes are
// read as UTF-16 code units (little-endian), so lone surrogates and every marker are reachable. The libFuzzer build
// runs it under the sanitizers; the normal build replays the checked-in corpus through it.

#include "features/chat/richtext/link_items.h"
#include "features/chat/topics/topic_links.h"
#include "markdown_reference.h"
#include "util/markdown_spans.h"
#include "util/tolvar_links.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr size_t kReferenceLimitBytes = 4096;  // the reference is quadratic: compare short inputs only

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "rich text fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size) {
    QString text(qsizetype(size / 2), Qt::Uninitialized);
    for (size_t k = 0; k + 1 < size; k += 2) text[qsizetype(k / 2)] = QChar(char16_t(data[k] | (data[k + 1] << 8)));

    const QList<MdSeg> segs = parseMarkdown(text);
    for (qsizetype k = 0; k < segs.size(); ++k) {
        if (segs[k].text.isEmpty()) fail("empty run");
        if (k > 0 && segs[k].styles == segs[k - 1].styles && segs[k].link == segs[k - 1].link)
            fail("unmerged neighbours");
    }
    if (size <= kReferenceLimitBytes && segs != mdref::parse(text)) fail("parser and reference differ");

    (void)previewWithoutSpoilers(text);

    const QList<LinkItem> items = findLinkItems(text, true);
    int previousEnd = 0;
    for (const LinkItem &item : items) {
        if (item.start < previousEnd || item.end <= item.start || item.end > text.size())
            fail("link items out of order");
        previousEnd = item.end;
    }

    if (stripMentionLinks(text).size() > text.size()) fail("the export form grew");

    static const QString trailing = QStringLiteral(".,;:!?)]\u00BB\"");
    for (const QString &link : topicLinksIn(text)) {
        const QString lower = link.toLower();
        if (!lower.startsWith(QLatin1String("http://")) && !lower.startsWith(QLatin1String("https://")) &&
            !lower.startsWith(QLatin1String("www.")))
            fail("a topic link without its prefix");
        if (trailing.contains(link.back())) fail("a topic link ends in punctuation");
        if (!text.contains(link)) fail("a topic link is no part of the text");
    }
    return 0;
}
