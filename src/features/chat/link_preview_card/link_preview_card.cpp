/*
 * Lays out one link preview card and paints it into a message row. The constructor does the
 * measuring: it fixes the width, reserves the picture or avatar box, wraps the texts and stores
 * each line with a position relative to the card. paint then offsets those stored rects and lines
 * by the given point and picks the colours, so neither a new theme nor a newly decoded picture
 * changes the geometry. pictureUrl and tap tell the owner what to load and what to open.
 */
#include "features/chat/link_preview_card/link_preview_card.h"

#include "features/chat/bubble/bubble_paint.h"
#include "features/chat/link_preview_card/link_preview_card_metrics.h"
#include "l10n/l10n.h"
#include "services/facade_convert_rules.h"
#include "theme/theme_tokens.h"
#include "widgets/text_block.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

using bubblepaint::fontOf;
using bubblepaint::lineHeight;

namespace {

// Each stored line keeps its role so that paint can choose the colour from the theme it is given;
// the layout itself holds no colours.
enum Role { kSite = 0, kTitle = 1, kDesc = 2, kOpen = 3 };

QString openLine() { return l10n::tr("Открыть в") + QStringLiteral(" Hadrel Chat ›"); }

// The picture cut to cover `box`, centred.
QRectF coverSource(const QImage &image, const QRectF &box) {
    // The larger ratio makes the image fill both sides of the box, and the overhang is cut equally
    // from opposite edges. A 640 × 480 image in a 320 × 160 box gives scale 0.5 and the source
    // rect (0, 80, 640, 320). The size check below also keeps the ratios from dividing by zero.
    const double iw = image.width(), ih = image.height();
    if (iw <= 0 || ih <= 0 || box.isEmpty()) return {};
    const double scale = std::max(box.width() / iw, box.height() / ih);
    const double w = box.width() / scale, h = box.height() / scale;
    return QRectF((iw - w) / 2, (ih - h) / 2, w, h);
}

}  // namespace

LinkPreviewCard::LinkPreviewCard(LinkPreview preview, bool mine, double maxWidth, double fontScale)
    : _preview(std::move(preview)),
      _mine(mine),
      _fontScale(fontScale > 0 ? fontScale : 1.0) {
    _pictureUrl = _imageUrl(_preview);
    const bool own = _preview.isTolvar();
    // The floor of 62 (12 + 10 + 40) wins over maxWidth, so in a very narrow row the card comes
    // out wider than asked.
    const double width =
        std::max(linkcard::kPadLeft + linkcard::kPadRight + 40, std::min(maxWidth, linkcard::kMaxWidth));
    double y = 0;
    // The height is reserved as soon as there is an address, before an image arrives, so loading
    // or failing does not move the text. The text then starts at 160 + 8 = 168 instead of 8.
    if (!own && !_pictureUrl.isEmpty()) {
        _picture = QRectF(0, 0, width, linkcard::kPictureHeight);
        y = linkcard::kPictureHeight;
    }
    y += linkcard::kPadV;
    double x = linkcard::kPadLeft;
    if (own) {
        _avatar = QRectF(x, y, linkcard::kAvatar, linkcard::kAvatar);
        x += linkcard::kAvatar + linkcard::kAvatarGap;
    }
    // At the full width of 320 this is 298 for a general card and 320 - 64 - 10 = 246 beside the
    // avatar.
    const double column = std::max(1.0, width - x - linkcard::kPadRight);
    double cy = y;
    bool first = true;
    // Appends one text block and moves cy below it. A block that is empty or wraps to nothing
    // returns before the gap is added, so a missing title leaves no double gap and the first block
    // drawn has none above it.
    const auto add = [&](const QString &text, double size, int weight, int maxLines, int role) {
        if (text.isEmpty()) return;
        const QFont &font = fontOf(size * _fontScale, weight);
        const QList<WrappedLine> wrapped = wrapTextLines(text, font, column, maxLines);
        if (wrapped.isEmpty()) return;
        if (!first) cy += linkcard::kLineGap;
        first = false;
        const double lh = lineHeight(font);
        for (const WrappedLine &line : wrapped) {
            // The scaled size and the weight are kept so that paint asks fontOf for the same font
            // the line was wrapped with.
            _lines.append(Line{line.text, QPointF(x, cy), size * _fontScale, weight, role});
            cy += lh;
        }
    };
    add(_preview.siteName.simplified(), linkcard::kSiteSize, 700, 1, kSite);
    add(_preview.title, linkcard::kTitleSize, 600, linkcard::kTitleLines, kTitle);
    add(_preview.description, linkcard::kDescSize, 400, linkcard::kDescLines, kDesc);
    if (own) add(openLine(), linkcard::kOpenSize, 700, 1, kOpen);
    // The avatar can be taller than the text beside it, so an own card is at least 8 + 42 + 8 = 58
    // high.
    const double bottom = std::max(cy, own ? y + linkcard::kAvatar : cy);
    _size = QSizeF(width, bottom + linkcard::kPadV);
}

double LinkPreviewCard::pictureWidth() const {
    return _preview.isTolvar() ? linkcard::kAvatar : linkcard::kPictureWidth;
}

LinkPreviewCard::Tap LinkPreviewCard::tap() const {
    // An own-chat link without a slug falls back to its url, like a general card.
    if (_preview.isTolvar() && !_preview.slug.isEmpty()) return {_preview.slug, QString()};
    return {QString(), _preview.url};
}

QStringList LinkPreviewCard::lines() const {
    QStringList out;
    for (const Line &line : _lines) out.append(line.text);
    return out;
}

void LinkPreviewCard::paint(QPainter &p, QPointF at, const ThemeTokens &t, const QImage &picture, bool failed) const {
    const QRectF card(at, _size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(card, linkcard::kRadius, linkcard::kRadius);
    p.setClipPath(shape);
    p.fillRect(card, _mine ? linkcard::kOwnPlate : scaledAlpha(t.accent, t.isDark() ? 0.12 : 0.08));
    if (!_picture.isEmpty()) {
        const QRectF box = _picture.translated(at);
        if (!picture.isNull()) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(box, picture, coverSource(picture, box));
        } else if (!failed) {
            // While the picture loads its place holds a quiet plate.
            p.fillRect(box, _mine ? linkcard::kOwnPicturePlate : scaledAlpha(t.dim, 0.12));
        }
    }
    // Drawn after the picture and while the rounded clip is still on, so the bar covers the
    // picture's left edge and follows the card's corners.
    p.fillRect(QRectF(card.left(), card.top(), linkcard::kBarWidth, card.height()),
               _mine ? linkcard::kOwnText : t.accent);
    p.setClipping(false);
    if (!_avatar.isEmpty()) {
        const QRectF box = _avatar.translated(at);
        if (!picture.isNull()) {
            QPainterPath round;
            round.addRoundedRect(box, linkcard::kAvatarRadius, linkcard::kAvatarRadius);
            // The inner save and restore confine the avatar's clip; without them the text lines
            // below would be cut to the avatar box.
            p.save();
            p.setClipPath(round);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(box, picture, coverSource(picture, box));
            p.restore();
        } else {
            // Loading, failed or no picture: the chat's letter.
            _fallbackAvatar(p, box, t, _preview.title);
        }
    }
    for (const Line &line : _lines) {
        QColor color;
        switch (line.role) {
        case kSite:
        case kOpen: color = _mine ? linkcard::kOwnText : t.accentText; break;
        case kTitle: color = _mine ? linkcard::kOwnText : t.text; break;
        default: color = _mine ? linkcard::kOwnDim : t.dim; break;
        }
        bubblepaint::drawLine(p, line.at + at, line.text, fontOf(line.size, line.weight), color);
    }
    p.restore();
}

QString LinkPreviewCard::_imageUrl(const LinkPreview &preview) {
    const QString &url = preview.imageUrl;
    // Two leading slashes form an address that names its own host, so a check for one slash alone
    // would let outside pictures through.
    if (!url.startsWith(QLatin1Char('/')) || url.startsWith(QLatin1String("//"))) return {};
    return facade_rules::absoluteUploadUrl(url);
}

QString LinkPreviewCard::_fallbackLetter(const QString &title) {
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("?");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    // One visible character can take several UTF-16 units, as many emoji do, and a plain left(1)
    // would cut it apart. The 1 is used only when the finder reports no boundary.
    const qsizetype end = finder.toNextBoundary();
    return trimmed.left(end > 0 ? end : 1).toUpper();
}

void LinkPreviewCard::_fallbackAvatar(QPainter &p, const QRectF &box, const ThemeTokens &t, const QString &title) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.accent);
    p.drawRoundedRect(box, linkcard::kAvatarRadius, linkcard::kAvatarRadius);
    p.setPen(linkcard::kLetter);
    p.setFont(fontOf(linkcard::kLetterSize, 700));
    p.drawText(box, Qt::AlignCenter, _fallbackLetter(title));
    p.restore();
}
