/*
 * Draws GIFs as two-column rows in a virtual list and turns presses on them into a favourite
 * toggle or a send. GifRows holds the list and the picture caches; painting a tile whose preview
 * is missing calls want, which GifGrid binds to _load, and the answer fills the cache and
 * repaints. Finished pictures are keyed by address, size and ratio, not by content, so a new
 * decoded image has to clear them. Small painted notices stand in when there is no grid to show.
 */
#include "features/panels/gif_grid.h"
#include "features/panels/sticker_panel_tokens.h"

#include "features/chat/bubble/favorite_star.h"
#include "features/chat/bubble/message_bubble.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/css.h"
#include "util/text_style.h"
#include "widgets/svg_icon.h"
#include "widgets/virtual_list.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>

#include <cmath>

using namespace Qt::StringLiterals;

namespace stickerpanel {

namespace {

constexpr double kGap = 6;
constexpr double kPad = 8;
namespace gif_grid {
constexpr double kRadius = 10;
}  // namespace gif_grid
constexpr double kStarSize = 20;
constexpr double kStarBox = 32;
constexpr double kPreviewWidth = 170;
constexpr qsizetype kFinishedTiles = 160;  // a few screens of tiles at one width

}  // namespace

// An empty query returns the list itself. Otherwise " Cat " is trimmed to "Cat" and finds the
// title "Black CAT" through "cat", while the glyph is compared with "Cat" unchanged.
QList<GifData> filterFavoriteGifs(const QList<GifData> &favorites, const QString &query) {
    const QString typed = query.trimmed();
    if (typed.isEmpty()) return favorites;
    const QString lower = typed.toLower();
    QList<GifData> out;
    for (const GifData &g : favorites)
        if (g.title.toLower().contains(lower) || g.label.toLower().contains(lower) || g.e.contains(typed))
            out.append(g);
    return out;
}

// paintTile checks this before it calls want; _load makes no check of its own, so another caller
// has to ask here first.
bool gifTileMayRequest(const QString &url) { return gifAddressAllowed(url); }

// ---- The rows: two tiles each ----------------------------------------------------------------------

class GifRows : public RowSource {
public:
    explicit GifRows(AppState &state)
        : _state(state) {}

    QList<GifData> gifs;
    // A null image is a marker: the address was asked for and no answer has come.
    QHash<QString, QImage> images;    // preview address -> decoded frame
    QHash<QString, QImage> finished;  // finished tile pictures, by preview, size and pixel ratio
    QImage stars[2];                  // the resting star, not a favourite and a favourite
    // Addresses that gave no image. They show the placeholder icon and are not asked for again
    // until seedPreview takes them out.
    QSet<QString> failed;
    std::function<void(const QString &)> want;

    // For a width of 362 this gives (362 - 16 - 6) / 2 = 170. The floor of 1 keeps sizes positive
    // while the list is narrower than its padding.
    static double tileWidth(double width) { return std::max(1.0, (width - 2 * kPad - kGap) / 2); }
    // Tiles are 4:3, with the gap counted into the row: 170 wide gives 127.5 + 6 = 133.5.
    static double rowHeight(double width) { return tileWidth(width) * 3 / 4 + kGap; }
    static QString previewOf(const GifData &g) { return g.previewUrl.isEmpty() ? g.url : g.previewUrl; }

    int rowCount() const override { return int((gifs.size() + 1) / 2); }
    // Names the row by its left tile, which exists for every row below rowCount. The row number
    // keeps two rows apart when the same GIF appears twice.
    QString rowKey(int row) const override {
        const GifData &g = gifs[row * 2];
        return QString::number(row) + u'|' + g.id + u'|' + g.url;
    }
    quint64 rowVersion(int) const override { return 1; }
    double estimateHeight(int, double width) const override { return rowHeight(width); }
    // Element numbers carry column and kind: tile 1 and star 2 on the left, tile 3 and star 4 on
    // the right. The constructor's rowActivated handler decodes them, so both sides must agree.
    RowLayout layoutRow(int row, double width) override {
        RowLayout layout;
        layout.height = rowHeight(width);
        const double w = tileWidth(width), h = w * 3 / 4;
        for (int col = 0; col < 2; ++col) {
            const qsizetype index = qsizetype(row) * 2 + col;
            if (index >= gifs.size()) break;
            const QRectF tile(kPad + col * (w + kGap), 0, w, h);
            // The star first: the first match wins.
            if (!gifs[index].id.isEmpty())
                layout.elements.append(
                    {2 + col * 2, QRectF(tile.right() - 4 - kStarBox, tile.top() + 4, kStarBox, kStarBox)});
            layout.elements.append({1 + col * 2, tile});
        }
        return layout;
    }
    // Works the rectangles out again from the row's width instead of reading the layout; a
    // different formula here would part the picture from the place that takes the press.
    void paintRow(QPainter &p, int row, const QRectF &rect, const RowLayout &, const RowPaintState &state) override {
        const double w = tileWidth(rect.width()), h = w * 3 / 4;
        for (int col = 0; col < 2; ++col) {
            const qsizetype index = qsizetype(row) * 2 + col;
            if (index >= gifs.size()) break;
            const QRectF tile(rect.left() + kPad + col * (w + kGap), rect.top(), w, h);
            paintTile(p, gifs[index], tile, state.tokens);
        }
    }
    QString rowAccessibleName(int row) const override {
        QStringList names;
        for (int col = 0; col < 2 && row * 2 + col < gifs.size(); ++col) names << gifs[row * 2 + col].title;
        return u"GIF: "_s + names.join(u", "_s);
    }

private:
    // A tile whose preview is decoded is drawn from a finished picture of it (the preview cover-
    // fitted, the rounded corners, the "GIF" badge), made once per preview, size and pixel ratio:
    // a frame then copies it instead of clipping and scaling the preview again.
    const QImage *finishedTile(const QString &preview, const QImage &image, const QSizeF &size, double dpr) {
        const QString key = preview + u'|' + QString::number(size.width()) + u'x' + QString::number(size.height()) +
                            u'@' + QString::number(dpr);
        // The pointer leads into the hash and holds only until the next insert or clear, so the
        // caller draws from it at once.
        if (const auto it = finished.constFind(key); it != finished.constEnd()) return &*it;
        if (finished.size() >= kFinishedTiles) finished.clear();  // a width change leaves the old sizes
        // Rounded up so that no fraction of the tile is cut: 170 x 127.5 at ratio 1.5 gives 255 x
        // 192 pixels.
        QImage out(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))),
                   QImage::Format_ARGB32_Premultiplied);
        out.setDevicePixelRatio(dpr);
        out.fill(Qt::transparent);
        QPainter q(&out);
        q.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const QRectF box(QPointF(), size);
        QPainterPath clip;
        clip.addRoundedRect(box, gif_grid::kRadius, gif_grid::kRadius);
        q.setClipPath(clip);
        // The smallest scale that still fills both sides: a 100 x 100 frame on a 170 x 127.5 tile
        // becomes 170 x 170, and the clip cuts 21.25 from the top and the bottom.
        const QSizeF cover = QSizeF(image.size()).scaled(size, Qt::KeepAspectRatioByExpanding);
        q.drawImage(QRectF(box.center() - QPointF(cover.width() / 2, cover.height() / 2), cover), image);
        q.setClipping(false);
        paintBadge(q, box);
        // The painter has to let go of the image before it is moved into the hash.
        q.end();
        return &*finished.insert(key, std::move(out));
    }

    static void paintBadge(QPainter &p, const QRectF &tile) {
        const QFont badgeFont = ts(kOnGifTile, {.size = 10, .weight = 800}).font();
        const QFontMetricsF fm(badgeFont);
        const QRectF badge(tile.left() + 6, tile.top() + 6, fm.horizontalAdvance(u"GIF"_s) + 12, fm.height() + 2);
        p.setPen(Qt::NoPen);
        p.setBrush(kGifBadgeFill);
        p.drawRoundedRect(badge, 6, 6);
        p.setFont(badgeFont);
        p.setPen(kOnGifTile);
        p.drawText(badge, Qt::AlignCenter, u"GIF"_s);
    }

    // The resting star, drawn once per state and pixel ratio (its ring and strokes are the
    // costly part of a tile) and copied onto each tile.
    void paintStar(QPainter &p, const GifData &g, const QRectF &tile) {
        if (g.id.isEmpty()) return;
        const bool favorite = _state.isFavoriteGif(g.id);
        const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        QImage &star = stars[favorite ? 1 : 0];
        if (star.isNull() || star.devicePixelRatio() != dpr) {
            const int side = int(std::ceil(kStarBox * dpr));
            star = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
            star.setDevicePixelRatio(dpr);
            star.fill(Qt::transparent);
            QPainter q(&star);
            FavoriteStar::paint(q, QPointF(kStarBox / 2, kStarBox / 2), kStarSize,
                                FavoriteStar::look(favorite ? 1 : 0, true, kStarSize));
        }
        p.drawImage(QPointF(tile.right() - 4 - kStarBox, tile.top() + 4), star);
    }

    // A tile takes one of two ways. With a decoded preview it copies the finished picture, adds
    // the star and returns. Otherwise it draws its parts itself: a GIF without an address shows
    // its glyph on its own background, one with an address the card fill, plus an icon if the
    // preview failed or may not be asked for.
    void paintTile(QPainter &p, const GifData &g, const QRectF &tile, const ThemeTokens &t) {
        if (!g.url.isEmpty()) {
            const QString preview = previewOf(g);
            const auto image = images.constFind(preview);
            if (image != images.constEnd() && !image->isNull()) {
                const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
                p.drawImage(tile.topLeft(), *finishedTile(preview, *image, tile.size(), dpr));
                p.save();
                p.setRenderHint(QPainter::Antialiasing);
                paintStar(p, g, tile);
                p.restore();
                return;
            }
        }
        p.save();
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(tile, gif_grid::kRadius, gif_grid::kRadius);
        p.setClipPath(clip);
        if (!g.url.isEmpty()) {
            const QString preview = previewOf(g);
            const auto image = images.constFind(preview);
            p.fillRect(tile, t.cardBg);
            if (image != images.constEnd() && !image->isNull()) {
                // Cover the tile, centred.
                const QSizeF size = QSizeF(image->size()).scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
                p.drawImage(QRectF(tile.center() - QPointF(size.width() / 2, size.height() / 2), size), *image);
            } else if (failed.contains(preview) || !gifTileMayRequest(preview)) {
                SvgIcon::paint(
                    p, QRectF(tile.center() - QPointF(12, 12), QSizeF(24, 24)),
                    {.path = u"M3 5h18v14H3zM3 15l5-5 4 4 3-3 6 6M14 8h.01"_s, .size = 24, .color = t.faint});
            } else if (want) {
                // The marker _load adds to the same hash can invalidate the iterator above, so
                // nothing may read image after this call.
                want(preview);
            }
        } else {
            p.fillRect(tile, Css::linear(g.bg).toQt(tile));
            // 40% of the tile's height, up to 44: a tile 100 high gets 40, one 127.5 high (51)
            // stays at 44.
            QFont glyph = ts(kOnGifTile, {.size = std::min(tile.height() * 0.4, 44.0)}).font();
            p.setFont(glyph);
            p.setPen(kOnGifTile);
            p.drawText(tile, Qt::AlignCenter, g.e);
        }
        p.setClipping(false);
        // The same badge as paintBadge draws. The two must stay alike, or a tile would change its
        // look when the preview arrives.
        const QFont badgeFont = ts(kOnGifTile, {.size = 10, .weight = 800}).font();
        const QFontMetricsF fm(badgeFont);
        const QRectF badge(tile.left() + 6, tile.top() + 6, fm.horizontalAdvance(u"GIF"_s) + 12, fm.height() + 2);
        p.setPen(Qt::NoPen);
        p.setBrush(kGifBadgeFill);
        p.drawRoundedRect(badge, 6, 6);
        p.setFont(badgeFont);
        p.setPen(kOnGifTile);
        p.drawText(badge, Qt::AlignCenter, u"GIF"_s);
        if (!g.id.isEmpty()) {
            const QPointF centre(tile.right() - 4 - kStarBox / 2, tile.top() + 4 + kStarBox / 2);
            const bool favorite = _state.isFavoriteGif(g.id);
            FavoriteStar::paint(p, centre, kStarSize, FavoriteStar::look(favorite ? 1 : 0, true, kStarSize));
        }
        if (g.url.isEmpty() && !g.label.isEmpty()) {
            p.setFont(ts(kOnGifTile, {.size = 12, .weight = 600}).font());
            p.setPen(kOnGifTile);
            p.drawText(tile.adjusted(8, 0, -8, -6), Qt::AlignLeft | Qt::AlignBottom, g.label);
        }
        p.restore();
    }

    AppState &_state;
};

// ---- The grid ------------------------------------------------------------------------------------

GifGrid::GifGrid(AppState &state, QList<GifData> gifs, GifGridArgs args, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _args(std::move(args)),
      _rows(std::make_unique<GifRows>(state)) {
    setObjectName(u"GifGrid"_s);
    _rows->gifs = std::move(gifs);
    _rows->want = [this](const QString &url) { _load(url); };
    _list = new VirtualList(*_rows, state, VirtualList::Mode::Top, this);
    _list->setObjectName(u"GifList"_s);
    _list->setFrameShape(QFrame::NoFrame);
    // Undoes the numbering of layoutRow: in row 3 element 4 gives 6 + 3 / 2 = 7 and is even, so it
    // is the star of GIF 7. Zero and below name no tile.
    connect(_list, &VirtualList::rowActivated, this, [this](int row, const QString &, int element) {
        if (element <= 0) return;
        tapAt(row * 2 + (element - 1) / 2, element % 2 == 0);
    });
    connect(_list, &VirtualList::viewChanged, this, [this] {
        if (_args.onScroll) _args.onScroll(_list->scrollPosition(), _list->maxScroll());
    });
}

// Defined here because the unique_ptr needs the full GifRows type to delete it, and the header
// only declares it.
GifGrid::~GifGrid() = default;

void GifGrid::setGifs(QList<GifData> gifs) {
    _rows->gifs = std::move(gifs);
    _list->rowsChanged();
    _list->viewport()->update();
}

const QList<GifData> &GifGrid::gifs() const { return _rows->gifs; }

// Painting asks the state about each star anew, so a repaint is enough.
void GifGrid::refreshStars() { _list->viewport()->update(); }

void GifGrid::tapAt(int index, bool star) {
    if (index < 0 || index >= _rows->gifs.size()) return;
    // A copy, since both paths below call out and may end in setGifs, which replaces the list this
    // entry lives in.
    const GifData gif = _rows->gifs[index];
    if (star) {
        _state.toggleFavoriteGif(gif);
        _list->viewport()->update();
        return;
    }
    if (_args.onPicked) _args.onPicked();
    AppState::PickedSticker picked;
    picked.gif = gif;
    // Tied to the state and not to the grid, because onPicked may already have closed the panel
    // and set this view for deletion.
    QCoro::connect(_state._sendPickedSticker(std::move(picked)), &_state, [] {});
}

int GifGrid::decodeWidth() const { return int(std::lround(devicePixelRatioF() * kPreviewWidth)); }

void GifGrid::seedPreview(const QString &url, const QImage &image) {
    _rows->images.insert(url, image);
    _rows->finished.clear();
    _rows->failed.remove(url);
    _list->viewport()->update();
}

void GifGrid::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _list->setGeometry(rect());
}

// Each address is asked for once: the marker goes in before the request, so the repaints that
// follow while it runs return at the first line.
void GifGrid::_load(const QString &url) {
    if (_rows->images.contains(url) || _rows->failed.contains(url)) return;
    _rows->images.insert(url, QImage());  // asked for
    // Without a source of pictures the marker stays, and the tile keeps its card fill until
    // seedPreview brings a frame.
    if (!MessageRowPictures::forWidget) return;
    const MessageRowPictures pictures = MessageRowPictures::forWidget(this);
    if (!pictures.gif) return;
    QPointer<GifGrid> self(this);
    pictures.gif(url, decodeWidth(), this, [self, url](const QImage &image) {
        if (!self) return;
        if (image.isNull()) {
            self->_rows->images.remove(url);
            self->_rows->failed.insert(url);
        } else {
            self->_rows->images.insert(url, image);
            self->_rows->finished.clear();
        }
        self->_list->viewport()->update();
    });
}

// ---- Notices -------------------------------------------------------------------------------------

namespace {

// One widget for all the notices, chosen by kind: "NoResults" is a single line, "NoKey" has the
// key icon, and any other kind falls to the favourites text.
class GifNotice : public QWidget {
public:
    GifNotice(AppState &state, QString kind, QWidget *parent)
        : QWidget(parent),
          _state(state),
          _kind(std::move(kind)) {
        setObjectName(_kind);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (_kind == "NoResults"_L1) {
            p.setFont(ts(t.dim, {.size = 13 * t.fontScale}).font());
            p.setPen(t.dim);
            p.drawText(rect(), Qt::AlignCenter, l10n::tr("Ничего не найдено"));
            return;
        }
        const bool key = _kind == "NoKey"_L1;
        const QString title = key ? l10n::tr("GIF недоступны") : l10n::tr("Нет избранных GIF");
        const QString body = key ? l10n::tr("Не удалось загрузить GIF. Проверьте сеть и попробуйте снова.")
                                 : l10n::tr("Нажмите ★ в правом верхнем углу любой гифки");
        // Everything hangs on the middle line: the icon from 58 to 26 above it, the title from 18
        // above to 4 below, the body from 8 to 56 below, so the block sits nearly even around it.
        const double cy = height() / 2.0;
        const QRectF icon(width() / 2.0 - 16, cy - 58, 32, 32);
        if (key)
            SvgIcon::paint(p, icon,
                           {.path = u"M15 7a4 4 0 1 1-3.9 4.9L4 19v2h3v-2h2v-2h2l1.1-1.1A4 4 0 0 1 15 7z"_s,
                            .size = 32,
                            .color = t.faint,
                            .strokeWidth = 1.6});
        else
            SvgIcon::paint(p, icon,
                           {.path = u"M12 2l3.1 6.3 6.9 1-5 4.9 1.2 6.8L12 17.8 5.8 21l1.2-6.8-5-4.9 6.9-1z"_s,
                            .size = 32,
                            .color = t.faint,
                            .fill = true});
        p.setFont(ts(t.text, {.size = 14 * t.fontScale, .weight = 600}).font());
        p.setPen(t.text);
        p.drawText(QRectF(16, cy - 18, width() - 32, 22), Qt::AlignCenter, title);
        p.setFont(ts(t.dim, {.size = 12.5 * t.fontScale}).font());
        p.setPen(t.dim);
        p.drawText(QRectF(24, cy + 8, width() - 48, 48), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, body);
    }

private:
    AppState &_state;
    QString _kind;
};

}  // namespace

QWidget *gifNotice(AppState &state, const QString &kind, QWidget *parent) { return new GifNotice(state, kind, parent); }

}  // namespace stickerpanel
