#include "features/chat/sidebar/row_text_cache.h"

#include <QFontMetricsF>

namespace {

// Enough for every label of the rows in and near a tall view.
constexpr qsizetype kGeneration = 512;
// A text narrower than its room by this much is shown whole, as the eliding would show it:
// far more than the rounding of the room to the text engine's fixed point.
constexpr double kFitMargin = 0.25;

// Characters that the eliding reads differently from the advance (a line separator ends the
// advance; the string-variant separator splits the text into variants).
bool measuredAlike(const QString &text) { return !text.contains(QChar(0x2028)) && !text.contains(QChar(0x009C)); }

}  // namespace

void RowTextCache::useFor(double width, qreal pixelRatio) {
    if (width == _width && pixelRatio == _pixelRatio) return;
    clear();
    _width = width;
    _pixelRatio = pixelRatio;
}

void RowTextCache::clear() {
    _current.clear();
    _previous.clear();
}

const RowTextCache::Entry *RowTextCache::_find(const Key &key) {
    if (const auto it = _current.constFind(key); it != _current.cend()) return &*it;
    // Copied before _keep may replace the old generation.
    if (const auto it = _previous.constFind(key); it != _previous.cend()) return &_keep(key, Entry(*it));
    return nullptr;
}

const RowTextCache::Entry &RowTextCache::_keep(Key key, Entry entry) {
    if (_current.size() >= kGeneration) {
        _previous = std::move(_current);
        _current.clear();
    }
    return *_current.insert(std::move(key), std::move(entry));
}

double RowTextCache::width(const QFont &font, const QString &text) {
    Key key{font, text};
    if (const Entry *hit = _find(key)) return hit->advance;
    ++_shapes;
    const double advance = QFontMetricsF(font).horizontalAdvance(text);
    return _keep(std::move(key), {advance, {}}).advance;
}

QString RowTextCache::elided(const QFont &font, const QString &text, double width) {
    width = std::max(0.0, width);
    // A label that fits needs only its advance, which stays whatever room the row gives it.
    if (measuredAlike(text) && this->width(font, text) + kFitMargin <= width) return text;
    Key key{font, text, width};
    if (const Entry *hit = _find(key)) return hit->elided;
    ++_shapes;
    QString cut = QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
    return _keep(std::move(key), {0, std::move(cut)}).elided;
}
