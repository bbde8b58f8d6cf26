#include "widgets/emoji_picture.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace {

struct Key {
    QString text;
    QFont font;  // compared and hashed by what it asks for, without spelling it out as a string
    QRgb colour;
    int dprMilli;
    bool operator==(const Key &) const = default;
};

size_t qHash(const Key &k, size_t seed = 0) noexcept { return qHashMulti(seed, k.text, k.font, k.colour, k.dprMilli); }

QHash<Key, EmojiPicture::Picture> &cache() {
    static QHash<Key, EmojiPicture::Picture> pictures;
    return pictures;
}

double dprOf(const QPainter &painter) {
    const QPaintDevice *device = painter.device();
    return device ? device->devicePixelRatioF() : 1.0;
}

// Glyphs start at the device pixel their pen position falls in; the bitmap, drawn with its text
// at a whole pixel, starts there too.
void blit(QPainter &painter, QPointF topLeft, const EmojiPicture::Picture &picture, double dpr) {
    const QPointF at(std::floor(topLeft.x() * dpr) / dpr, topLeft.y());
    painter.drawPixmap(at + picture.offset, picture.pixmap);
}

}  // namespace

const EmojiPicture::Picture &EmojiPicture::of(const QString &text, const QFont &font, const QColor &colour,
                                              double dpr) {
    dpr = dpr > 0 ? dpr : 1.0;
    const Key key{text, font, colour.rgba(), int(std::lround(dpr * 1000))};
    QHash<Key, Picture> &pictures = cache();
    const auto found = pictures.constFind(key);
    if (found != pictures.cend()) return *found;
    if (pictures.size() >= kMaxEntries) pictures.clear();
    const QFontMetricsF fm(font);
    // Colour glyphs may reach past their advance and the line box: leave a margin of a line.
    const double margin = std::ceil(fm.height() / 2);
    const QRectF ink = fm.boundingRect(text);
    const double advance = fm.horizontalAdvance(text);
    const double width = std::max(advance, ink.right()) + 2 * margin;
    const double height = fm.height() + 2 * margin;
    QPixmap pixmap(int(std::ceil(width * dpr)), int(std::ceil(height * dpr)));
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setFont(font);
        p.setPen(colour);
        p.drawText(QPointF(margin, margin + fm.ascent()), text);
    }
    return *pictures.insert(key, Picture{pixmap, QPointF(-margin, -margin), advance, fm.height()});
}

void EmojiPicture::draw(QPainter &painter, QPointF topLeft, const QString &text, const QFont &font,
                        const QColor &colour) {
    if (text.isEmpty()) return;
    const double dpr = dprOf(painter);
    blit(painter, topLeft, of(text, font, colour, dpr), dpr);
}

void EmojiPicture::drawCentred(QPainter &painter, const QRectF &box, const QString &text, const QFont &font,
                               const QColor &colour) {
    if (text.isEmpty()) return;
    const double dpr = dprOf(painter);
    const Picture &picture = of(text, font, colour, dpr);
    // Where drawText(box, Qt::AlignCenter) puts the line: its advance and height centred.
    const QPointF topLeft(box.left() + (box.width() - picture.advance) / 2,
                          box.top() + (box.height() - picture.lineHeight) / 2);
    blit(painter, topLeft, picture, dpr);
}

int EmojiPicture::size() { return int(cache().size()); }

void EmojiPicture::clear() { cache().clear(); }
