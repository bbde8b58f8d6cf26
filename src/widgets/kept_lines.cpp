/*
 * Remembers text measurements and shaped lines in two function-local tables. Each public function
 * builds a key and passes it, with a function that makes the value, to one shared lookup, which
 * runs that function only on a miss and returns a reference into the table.
 */
#include "widgets/kept_lines.h"

#include <QFontMetricsF>
#include <QHash>

namespace {

constexpr qsizetype kMaxKept = 1024;

// A full cache starts over: the texts in view come back at once, the rest were passing.
template <typename Key, typename Value, typename Make>
const Value &kept(QHash<Key, Value> &cache, Key key, Make make) {
    if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    // Clearing destroys the values and inserting may move them, so a returned reference must not
    // be held across calls.
    if (cache.size() >= kMaxKept) cache.clear();
    Value value = make(key);
    return *cache.insert(std::move(key), std::move(value));
}

}  // namespace

double keptAdvance(const QFont &font, const QString &text) {
    static QHash<KeptTextKey, double> cache;
    return kept(cache, KeptTextKey{font, 0, text},
                [](const KeptTextKey &k) { return QFontMetricsF(k.font).horizontalAdvance(k.text); });
}

const KeptLine &keptElidedLine(const QFont &font, const QString &text, double width) {
    static QHash<KeptTextKey, KeptLine> cache;
    return kept(cache, KeptTextKey{font, width, text}, [](const KeptTextKey &k) {
        const QFontMetricsF metrics(k.font);
        KeptLine line{metrics.elidedText(k.text, Qt::ElideRight, k.width), QStaticText(), metrics.height()};
        line.shaped = QStaticText(line.text);
        line.shaped.setTextFormat(Qt::PlainText);
        // Shapes the glyphs now; drawing with another font or scale would make QStaticText lay the
        // line out again.
        line.shaped.prepare(QTransform(), k.font);
        return line;
    });
}
