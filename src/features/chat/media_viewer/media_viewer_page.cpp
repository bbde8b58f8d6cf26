// ViewerPhotoPage: see media_viewer_page.h.

#include "features/chat/media_viewer/media_viewer_page.h"

#include "features/chat/bubble/chat_photo_preview.h"
#include "features/chat/media_viewer/media_viewer_metrics.h"
#include "features/chat/media_viewer/media_viewer_rules.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"
#include "widgets/emoji_picture.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// Shows one picture through a child preview whose geometry is the page rectangle under the zoom,
// so zooming resizes the child and repaints nothing itself. Zoom changes and page resizes both end
// in _place, which keeps the current preview and a pending sharper one on the same rectangle. The
// event filter watches the previews' paint events: there a failed picture hands drawing over to
// the page, and a finished sharper decode replaces the current preview. The previews let mouse
// events through to the page.
ChatPhotoPreview *makePhoto(const MediaFile &file, int width, QWidget *parent) {
    auto *photo = new ChatPhotoPreview(file, width, PhotoFit::contain, parent);
    photo->setAttribute(Qt::WA_TransparentForMouseEvents);
    return photo;
}

}  // namespace

ViewerPhotoPage::ViewerPhotoPage(MediaFile file, int decodeWidth, QWidget *parent)
    : QWidget(parent),
      _file(std::move(file)),
      _decodeWidth(decodeWidth),
      _photo(makePhoto(_file, decodeWidth, this)) {
    _photo->installEventFilter(this);
    if (_photo->showsFallback()) {
        _broken = true;
        _photo->hide();
    }
}

// Only the translation is multiplied by pageScale, since the scale factors are ratios and already
// act on the smaller page: a dx of -400 at 0.94 becomes -376.
void ViewerPhotoPage::setZoom(const QTransform &zoom, double pageScale) {
    // The zoom is in window coordinates; a page drawn smaller (the opening) scales it along.
    const QTransform scaled =
        pageScale == 1.0 ? zoom
                         : QTransform(zoom.m11(), 0, 0, zoom.m22(), zoom.dx() * pageScale, zoom.dy() * pageScale);
    if (scaled == _zoom) return;
    _zoom = scaled;
    _place();
    if (_broken) update();
}

void ViewerPhotoPage::_place() {
    const QRect box = _zoom.mapRect(QRectF(rect())).toAlignedRect();
    _photo->setGeometry(box);
    if (_sharp) _sharp->setGeometry(box);
}

void ViewerPhotoPage::resizeEvent(QResizeEvent *) { _place(); }

// The box before zoom; contentRect maps it. A file without a usable size counts as filling the
// page.
QRectF ViewerPhotoPage::_pictureBox() const {
    if (_broken) {
        const double s = viewer::kBrokenBox;
        return QRectF((width() - s) / 2, (height() - s) / 2, s, s);
    }
    const QRectF fitted = viewer::fittedRect(_file.w, _file.h, size());
    return fitted.isEmpty() ? QRectF(rect()) : fitted;
}

QRectF ViewerPhotoPage::contentRect() const { return _zoom.mapRect(_pictureBox()); }

void ViewerPhotoPage::sharpen(int decodeWidth) {
    if (_broken) return;
    const int bounded = _file.w > 0 ? int(std::min<qint64>(decodeWidth, _file.w)) : decodeWidth;
    // Comparing with _sharpWidth too keeps a pending decode from restarting: with 1000 shown and
    // 2000 pending, a request for 1800 returns here.
    if (bounded <= std::max(_decodeWidth, _sharpWidth)) return;
    if (_sharp) _sharp->deleteLater();
    _sharpWidth = bounded;
    _sharp = makePhoto(_file, bounded, this);
    _sharp->stackUnder(_photo);
    _sharp->installEventFilter(this);
    _place();
    // It must be visible, though stacked under the current picture: a hidden widget gets no paint
    // events, and eventFilter makes the swap on one.
    _sharp->show();
}

bool ViewerPhotoPage::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::Paint) return false;
    if (watched == _photo && _photo->showsFallback()) {
        // The picture cannot be drawn: the page draws its own box, which zooms along.
        _broken = true;
        _photo->hide();
        update();
        return true;
    }
    if (watched == _sharp && _sharp->hasPicture()) {
        // The sharper picture is there: it takes the fitted one's place.
        ChatPhotoPreview *old = _photo;
        // Clearing _sharp only drops the pointer; the widget lives on as _photo. The old preview
        // goes through deleteLater because this runs during event delivery.
        _photo = _sharp;
        _decodeWidth = _sharpWidth;
        _sharp.clear();
        old->removeEventFilter(this);
        old->hide();
        old->deleteLater();
    }
    return false;
}

void ViewerPhotoPage::paintEvent(QPaintEvent *) {
    if (!_broken) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppState *state = AppState::of(this);
    if (!state) return;
    const std::shared_ptr<const ThemeTokens> t = state->tokens();
    const QRectF box = contentRect();
    QPainterPath path;
    // The corners scale with the zoom, as the box and glyph do.
    path.addRoundedRect(box, 12 * _zoom.m11(), 12 * _zoom.m22());
    p.fillPath(path, t->cardBg);
    const QFont font = ts(t->dim, {.size = viewer::kBrokenGlyph * _zoom.m11()}).font();
    EmojiPicture::drawCentred(p, box, QStringLiteral("🖼"), font, t->dim);
}
