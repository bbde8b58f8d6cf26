// EmojiStatusBadge: the widget and the paint form share the form choice, the glyph drawing and
// the sticker of a status; the widget draws stickers through a StickerImage child (which plays
// and repaints them), painted rows through the sticker renderer.

#include "features/emoji/emoji.h"

#include "features/emoji/emoji_metrics.h"
#include "features/stickers/stickers.h"
#include "l10n/l10n.h"
#include "services/media_cache.h"
#include "services/signed_media_url.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/slice_builder.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

using StatusForm = emojistatus::Form;

namespace {

// A peer may write any text; only the first characters are shaped (scaled to fit they would be
// unreadable anyway).
constexpr qsizetype kStatusTextMax = 32;

// Avoids cutting a surrogate pair in half: a text of 40 units is cut at 32, but at 31 when unit
// 31, counted from zero, is the first half of a pair.
QString shapedStatusText(const QString &text) {
    if (text.size() <= kStatusTextMax) return text;
    qsizetype cut = kStatusTextMax;
    if (text.at(cut - 1).isHighSurrogate()) --cut;
    return text.left(cut);
}

// The text in `square`, at font size `size` with line height 1.15, scaled down to fit.
void paintStatusGlyph(QPainter &p, const QRectF &square, double size, const QString &text, const QColor &color) {
    const QString shown = shapedStatusText(text);
    const QFont font = ts(color, {.size = size}).font();
    const QFontMetricsF metrics(font);
    // The floor of 1 keeps the text rectangle from having no width when the font reports no
    // advance.
    const double w = std::max(1.0, metrics.horizontalAdvance(shown));
    const double h = size * emojim::kGlyphLineHeight;
    const double scale = std::min(1.0, square.width() / std::max(w, h));
    p.save();
    p.setFont(font);
    p.setPen(color);
    // Moving the origin to the centre first makes the scaling work around the middle, so shrunken
    // text stays centred.
    p.translate(square.center());
    p.scale(scale, scale);
    p.drawText(QRectF(-w / 2, -h / 2, w, h), Qt::AlignCenter | Qt::TextSingleLine, shown);
    p.restore();
}

// The add-status mark: "☺" in the accent text colour on the accent soft fill.
void paintStatusPlaceholder(QPainter &p, const QRectF &square, double size, const ThemeTokens &t) {
    // At size 16 this gives 11.52 + 4.48 = 16: the two shares add up to 1, so the box is as large
    // as the glyph size and sits 2 pixels inside the badge square.
    const double side = size * emojim::kPlaceholderGlyph + 2 * size * emojim::kPlaceholderInset;
    const QRectF box(square.center().x() - side / 2, square.center().y() - side / 2, side, side);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.accentBord, 1));
    p.setBrush(t.accentSoft);
    const double radius = size * emojim::kPlaceholderRadius;
    // Half a pixel inwards on each side keeps the one pixel outline within the box.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.setFont(ts(t.accentText, {.size = size * emojim::kPlaceholderGlyph}).font());
    p.setPen(t.accentText);
    p.drawText(box, Qt::AlignCenter, QStringLiteral("☺"));
    p.restore();
}

// What the own badge follows: the status and, for a custom one, that emoji's record.
struct OwnStatusSlice {
    QString status;
    std::optional<CustomEmoji> emoji;
    bool operator==(const OwnStatusSlice &) const = default;
};

}  // namespace

double EmojiStatusBadge::sideFor(double size) { return size + emojim::kBadgeExtra; }

bool EmojiStatusBadge::takesSpace(const QString &status) { return !status.trimmed().isEmpty(); }

std::optional<CustomSticker> EmojiStatusBadge::stickerFor(const AppState &state, const emojistatus::Choice &choice) {
    if (choice.form == StatusForm::custom) {
        // The id is looked up in the given state only; an unknown one, such as a removed emoji,
        // gives no sticker.
        if (const std::optional<CustomEmoji> emoji = state.customEmojiById(choice.value)) return emoji->asSticker();
        return std::nullopt;
    }
    if (choice.form != StatusForm::image) return std::nullopt;
    // Anyone can set an image status: only what the media path may fetch is drawn; anything
    // else draws nothing and requests nothing.
    MediaCache *media = state.mediaCache();
    if (!media || !mayFetchPeerMedia(choice.value, media->env().serviceBase)) return std::nullopt;
    CustomSticker sticker;
    sticker.id = QStringLiteral("status");
    sticker.format = QStringLiteral("image");
    sticker.data = choice.value;
    return sticker;
}

bool EmojiStatusBadge::paintStatus(QPainter &p, QPointF topLeft, double size, const QString &status,
                                   const AppState &state, const ThemeTokens &tokens) {
    const emojistatus::Choice choice = emojistatus::choose(status);
    const QRectF square(topLeft, QSizeF(sideFor(size), sideFor(size)));
    if (choice.form == StatusForm::none) return false;
    if (choice.form == StatusForm::glyph) {
        paintStatusGlyph(p, square, size, choice.value, tokens.text);
        return false;
    }
    const std::optional<CustomSticker> sticker = stickerFor(state, choice);
    if (!sticker) return false;
    // Takes half of the extra off each side, turning the square of 20 at size 16 into a picture of
    // 16.
    const QRectF box = square.adjusted(emojim::kBadgeExtra / 2, emojim::kBadgeExtra / 2, -emojim::kBadgeExtra / 2,
                                       -emojim::kBadgeExtra / 2);
    // Only this path can report a pending picture; the returns above give false because they start
    // no loading.
    return StickerRenderer::instance().paint(p, box, *sticker, false, 0, tokens.text, state.mediaCache()).pending;
}

EmojiStatusBadge::EmojiStatusBadge(AppState &state, EmojiStatusBadgeArgs args, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _args(std::move(args)) {
    setObjectName(QStringLiteral("EmojiStatusBadge"));
    if (_args.onTap) {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(l10n::tr("Эмодзи-статус"));
    } else {
        // A badge without a tap handler lets clicks through to the widget behind it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    watchTokens(this, state);
    if (_args.status) {
        _apply(*_args.status);
        return;
    }
    observeSlice(
        this, &state,
        [](const AppState &s) {
            OwnStatusSlice slice{.status = s.appearance.emojiStatus, .emoji = std::nullopt};
            const emojistatus::Choice choice = emojistatus::choose(slice.status);
            // Looked up only for the custom form, so emoji changes do not redraw a badge that
            // shows a glyph or an image.
            if (choice.form == StatusForm::custom) slice.emoji = s.customEmojiById(choice.value);
            return slice;
        },
        [this](const OwnStatusSlice &slice) { _apply(slice.status); });
}

void EmojiStatusBadge::_apply(const QString &status) {
    _choice = emojistatus::choose(status);
    // All four conditions are needed: no status, the user's own badge, the option switched on, and
    // a tap handler for the mark to trigger.
    _placeholder = _choice.form == StatusForm::none && !_args.status && _args.showPlaceholder && _args.onTap;
    // Follows the form, not the sticker: a custom status whose emoji was removed keeps its square
    // and leaves it blank, in line with takesSpace() for painted rows.
    _takesSpace = _choice.form != StatusForm::none || _placeholder;
    const std::optional<CustomSticker> sticker = stickerFor(_state, _choice);
    if (sticker) {
        // The child is made for the first sticker and then reused; a later glyph or empty status
        // only hides it.
        if (!_image) {
            _image = new StickerImage(*sticker, _args.size, _args.animate, this);
            _image->setAttribute(Qt::WA_TransparentForMouseEvents);
            _image->setMedia(_state.mediaCache());
        } else {
            _image->setSticker(*sticker);
        }
        const int inset = int(emojim::kBadgeExtra / 2);
        _image->setGeometry(inset, inset, int(std::lround(_args.size)), int(std::lround(_args.size)));
        _image->show();
    } else if (_image) {
        _image->hide();
    }
    // Must come after _takesSpace is set, since sizeHint() reads it; without a status or
    // placeholder the badge shrinks to nothing.
    setFixedSize(sizeHint());
    updateGeometry();
    update();
}

QSize EmojiStatusBadge::sizeHint() const {
    if (!_takesSpace) return QSize(0, 0);
    // Rounds up so that a fractional size is not clipped: 13.5 + 4 = 17.5 gives 18.
    const int side = int(std::ceil(sideFor(_args.size)));
    return QSize(side, side);
}

void EmojiStatusBadge::paintEvent(QPaintEvent *) {
    if (!_takesSpace) return;
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    const QRectF square(0, 0, sideFor(_args.size), sideFor(_args.size));
    // The custom and image forms paint nothing here, because the StickerImage child draws them.
    if (_placeholder) paintStatusPlaceholder(p, square, _args.size, t);
    else if (_choice.form == StatusForm::glyph) paintStatusGlyph(p, square, _args.size, _choice.value, t.text);
}

void EmojiStatusBadge::mousePressEvent(QMouseEvent *event) {
    // Remembers a left press only when there is a handler, so the release can tell a tap from a
    // drag that began elsewhere.
    _pressed = event->button() == Qt::LeftButton && _args.onTap;
    event->accept();
}

void EmojiStatusBadge::mouseReleaseEvent(QMouseEvent *event) {
    const bool tap = _pressed && rect().contains(event->position().toPoint());
    // Reset before the handler runs, because the badge may not exist afterwards. Releasing outside
    // the badge cancels the tap.
    _pressed = false;
    event->accept();
    if (!tap) return;
    const auto onTap = _args.onTap;  // the tap may delete the badge
    if (onTap) onTap();
}
