// ViewerVideoPage: the video's poster, fitted without cropping, with the play disc over it.

#include "features/chat/media_viewer/viewer_video_page.h"

#include "features/chat/bubble/chat_photo_preview.h"
#include "features/chat/media_viewer/media_viewer_metrics.h"
#include "features/chat/media_viewer/media_viewer_tokens.h"
#include "theme/fixed_tokens.h"
#include "widgets/svg_icon.h"

#include <QPainter>

namespace {

const QString kPlayMark = QStringLiteral("M8 5.5 18 12 8 18.5Z");

// The play disc in the middle, over the poster.
class PlayDisc : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(viewer::kPlayDiscFill);
        p.drawEllipse(QRectF(rect()));
        // The mark takes half the disc's width and its box sits 2 to the right of centre: on a
        // disc 64 wide the icon is 32, and its left edge lies 14 left of the centre instead of 16.
        const double icon = width() / 2.0;
        const QPointF c = QRectF(rect()).center();
        SvgIcon::paint(p, QRectF(c - QPointF(icon / 2 - 2, icon / 2), QSizeF(icon, icon)),
                       SvgIconArgs{.path = kPlayMark, .size = icon, .color = fixed::kOnColor, .fill = true});
    }
};

}  // namespace

std::optional<MediaFile> ViewerVideoPage::posterOf(const MediaFile &video) {
    MediaFile poster;
    poster.name = video.name;
    poster.kind = QStringLiteral("photo");
    poster.isImage = true;
    // The poster takes the video's dimensions, not those of its own image.
    poster.w = video.w;
    poster.h = video.h;
    // Bytes already at hand win over the address, and an empty value counts as missing in both
    // cases.
    if (video.posterBytes && !video.posterBytes->isEmpty()) poster.bytes = video.posterBytes;
    else if (video.poster && !video.poster->isEmpty()) poster.url = video.poster;
    else return std::nullopt;
    return poster;
}

ViewerVideoPage::ViewerVideoPage(ViewerVideoPageArgs args, QWidget *parent)
    : QWidget(parent),
      _args(std::move(args)) {
    // Presses on the page, the poster and the disc go through to the widget beneath, so the viewer
    // handles them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Reads _args, because the args parameter has already been moved from.
    if (const auto poster = posterOf(_args.item.file)) {
        _poster = new ChatPhotoPreview(*poster, std::nullopt, PhotoFit::contain, this);
        _poster->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Created after the poster, so that as the later sibling it is stacked above it. Without a
    // poster the disc stands alone.
    _disc = new PlayDisc(this);
    _disc->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ViewerVideoPage::resizeEvent(QResizeEvent *) {
    if (_poster) _poster->setGeometry(rect());
    const int d = int(viewer::kPlayDisc);
    _disc->setGeometry(QRect(rect().center() - QPoint(d / 2, d / 2), QSize(d, d)));
}
