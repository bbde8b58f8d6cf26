// AppearanceMiniPreview: the small card of the current look over the wallpaper, with a header
// plate, two sample bubbles and a composer plate, all painted. It follows the tokens and the
// background picture, dimming and glass transparency, and takes no input.

#include "features/appearance/appearance.h"

#include "app/shell.h"
#include "features/appearance/appearance_metrics.h"
#include "features/appearance/appearance_tokens.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/glass_settings.h"
#include "widgets/grad_avatar.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// Paints a miniature chat from the current theme so that a change of look is visible at once.
// AppearanceMiniPreview makes a Face, hands it to a Wallpaper that fills the card, and observes a
// Look slice of the state. When the slice changes, both the card and the Face are asked to
// repaint. The Face keeps no copy of the look: paintEvent() and _bubble() read tokens and glass
// from the state each time, so nothing needs to be passed on besides the repaint request.
inline constexpr auto kArrowUp = "M12 19V5M6 11l6-6 6 6";
inline constexpr auto kContactGradient = "linear-gradient(135deg,#C05CFF,#7C5CFF)";

// Lists what triggers a repaint, so a new state value used in painting has to be added here as
// well. The tokens are compared by pointer, not by content: a new tokens object counts as a
// change.
struct Look {
    std::shared_ptr<const ThemeTokens> tokens;
    QString wallImage;
    double scrim = 0;
    double glass = 0;
    qint64 localeVersion = 0;
    bool operator==(const Look &) const = default;
};

// A rounded box with one smaller corner (the bubble's tail).
QPainterPath bubblePath(const QRectF &box, bool out) {
    // The outline runs clockwise from the top edge. Each arc is given the full circle of its
    // corner, and the negative sweep of 90 degrees turns it clockwise. The box has to be at least
    // 28 high, two radii of 14, or the side with both large corners would fold back. One line at a
    // font scale of 0.85 gives about 14.4 + 14 = 28.4.
    const double r = appearancem::kCardBubbleRadius;
    const double tail = appearancem::kCardTailRadius;
    // An outgoing bubble has its small corner at the bottom right, an incoming one at the bottom
    // left.
    const double bl = out ? r : tail;
    const double br = out ? tail : r;
    QPainterPath path;
    path.moveTo(box.left() + r, box.top());
    path.lineTo(box.right() - r, box.top());
    path.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(box.right(), box.bottom() - br);
    path.arcTo(QRectF(box.right() - 2 * br, box.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(box.left() + bl, box.bottom());
    path.arcTo(QRectF(box.left(), box.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(box.left(), box.top() + r);
    path.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
    path.closeSubpath();
    return path;
}

// The card's face over the wallpaper: plates, avatar and bubbles.
class Face : public QWidget {
public:
    explicit Face(AppState &state, QWidget *parent = nullptr)
        : QWidget(parent),
          _state(state) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The avatar is a child widget, so it is drawn on top of what paintEvent() paints.
        _avatar = new GradAvatar({.av = QString::fromLatin1(kContactGradient),
                                  .txt = QStringLiteral("ЛД"),
                                  .size = appearancem::kCardAvatar,
                                  .fontSize = appearancem::kCardInitials},
                                 this);
    }

protected:
    void resizeEvent(QResizeEvent *) override {
        // Gives x = 8 + 6 = 14 and y = 8 + (38 - 26) / 2 = 14, centred in the header plate
        // whatever the card size. paintEvent() repeats the 6 and the avatar size to find where the
        // text starts, so change them together.
        _avatar->setGeometry(
            int(appearancem::kCardMargin + 6),
            int(appearancem::kCardMargin + (appearancem::kCardTopHeight - appearancem::kCardAvatar) / 2),
            int(appearancem::kCardAvatar), int(appearancem::kCardAvatar));
    }

    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // One plate colour from the glass settings serves both the header and the composer.
        const QColor plate = _state.glass().glassPlate(t);
        p.setPen(QPen(t.border, 1));
        p.setBrush(Qt::NoBrush);
        // The half-pixel inset centres the 1-pixel line on a pixel row, so it stays sharp and
        // inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), appearancem::kCardRadius,
                          appearancem::kCardRadius);
        const QRectF inner = QRectF(rect()).adjusted(appearancem::kCardMargin, appearancem::kCardMargin,
                                                     -appearancem::kCardMargin, -appearancem::kCardMargin);

        // The header plate.
        const QRectF top(inner.left(), inner.top(), inner.width(), appearancem::kCardTopHeight);
        p.setPen(QPen(t.border, 1));
        p.setBrush(plate);
        // A radius of half the height rounds the ends fully.
        p.drawRoundedRect(top.adjusted(0.5, 0.5, -0.5, -0.5), top.height() / 2, top.height() / 2);
        // With the card at 0 this is 8 + 6 + 26 + 8 = 48.
        const double textLeft = top.left() + 6 + appearancem::kCardAvatar + 8;
        const TextStyle name = ts(t.text, {.size = 13 * t.fontScale, .weight = 600});
        p.setFont(name.font());
        p.setPen(name.color);
        const QFontMetricsF nameMetrics(name.font());
        // Leaves 14 free at the right end. On a card 300 wide the name gets 292 - 14 - 48 = 230,
        // and a longer one ends with an ellipsis.
        const double nameWidth = top.right() - 14 - textLeft;
        // The name sits at the bottom of its box and the status at the top of the next, so the two
        // lines stay close together at the middle of the plate as the font scale changes.
        p.drawText(QRectF(textLeft, top.top() + 3, nameWidth, top.height() / 2), Qt::AlignLeft | Qt::AlignBottom,
                   nameMetrics.elidedText(l10n::tr("Лучший друг"), Qt::ElideRight, nameWidth));
        const TextStyle status = ts(t.online, {.size = 10.5 * t.fontScale});
        p.setFont(status.font());
        p.setPen(status.color);
        p.drawText(QRectF(textLeft, top.center().y(), nameWidth, top.height() / 2 - 3), Qt::AlignLeft | Qt::AlignTop,
                   l10n::tr("в сети"));

        // The composer plate.
        const QRectF bottom(inner.left(), inner.bottom() - appearancem::kCardBottomHeight, inner.width(),
                            appearancem::kCardBottomHeight);
        p.setPen(QPen(t.border, 1));
        p.setBrush(plate);
        p.drawRoundedRect(bottom.adjusted(0.5, 0.5, -0.5, -0.5), bottom.height() / 2, bottom.height() / 2);
        const TextStyle hint = ts(t.faint, {.size = appearancem::kCardPlaceholder * t.fontScale});
        p.setFont(hint.font());
        p.setPen(hint.color);
        // The 40 kept free on the right covers the send button, which takes 5 + 24 = 29, and
        // leaves 11 between them.
        p.drawText(bottom.adjusted(14, 0, -40, 0), Qt::AlignLeft | Qt::AlignVCenter, l10n::tr("Сообщение"));
        const QRectF send(bottom.right() - 5 - appearancem::kCardSend, bottom.center().y() - appearancem::kCardSend / 2,
                          appearancem::kCardSend, appearancem::kCardSend);
        p.setPen(Qt::NoPen);
        p.setBrush(t.accent);
        p.drawEllipse(send);
        // Insetting the 24 wide circle by 5 on each side leaves 14, the size given to the icon.
        SvgIcon::paint(p, send.adjusted(5, 5, -5, -5),
                       {.path = QString::fromLatin1(kArrowUp), .size = 14, .color = appearancet::kOnAccent});

        // The bubbles, bottom-aligned between the plates and cut at the top.
        const QRectF middle(inner.left(), top.bottom() + 6, inner.width(), bottom.top() - 6 - top.bottom() - 6);
        p.save();
        // The bubbles grow upwards from the bottom, so in a low card or with large text the upper
        // one runs out of the area. The clip cuts it there and keeps it off the header.
        p.setClipRect(middle);
        // The lower, outgoing bubble is drawn first, because its height decides where the incoming
        // one ends. With one line at scale 1 it is 16.9 + 14 = 30.9 high, so the other ends 35.9
        // above the bottom.
        const double outHeight = _bubble(p, middle, l10n::tr("Меняется прямо здесь 💜"), true, middle.bottom());
        _bubble(p, middle, l10n::tr("Привет! Как тебе тема? ✨"), false,
                middle.bottom() - outHeight - appearancem::kCardBubbleGap);
        p.restore();
    }

private:
    // Draws one bubble ending at `bottomY`; its height.
    double _bubble(QPainter &p, const QRectF &area, const QString &text, bool out, double bottomY) const {
        const ThemeTokens &t = *_state.tokens();
        const TextStyle style = ts(out ? appearancet::kOnAccent : t.text,
                                   {.size = appearancem::kCardBubbleText * t.fontScale, .height = 1.3});
        const QFont font = style.font();
        const QFontMetricsF m(font);
        const double padX = 11;
        const double padY = 7;
        // The limit of 230 includes the padding, so the text gets at most 230 - 22 = 208, and less
        // on a narrow card.
        const double maxText = std::min(appearancem::kCardBubbleMax, area.width()) - 2 * padX;
        // Uses the same 1.3 as the text style above; at scale 1 a line is 13 * 1.3 = 16.9 high.
        const double lineHeight = appearancem::kCardBubbleText * t.fontScale * 1.3;
        // At most two lines, the second cut with an ellipsis.
        QTextLayout layout(text, font);
        layout.beginLayout();
        QStringList lines;
        double widest = 0;
        while (lines.size() < 2) {
            QTextLine line = layout.createLine();
            // An invalid line means the text is used up, so a short text ends the loop with one
            // line.
            if (!line.isValid()) break;
            line.setLineWidth(maxText);
            QString piece = text.mid(line.textStart(), line.textLength());
            // Only the second line can be cut. The whole remaining text goes to elidedText(), not
            // just what fitted on the line, since otherwise it would fit and get no ellipsis.
            if (lines.size() == 1 && line.textStart() + line.textLength() < text.size())
                piece = m.elidedText(text.mid(line.textStart()), Qt::ElideRight, maxText);
            // A wrapped line can end in the space it broke at; trimming keeps that space from
            // widening the bubble.
            lines.append(piece.trimmed());
            widest = std::max(widest, m.horizontalAdvance(lines.last()));
        }
        layout.endLayout();
        // The bubble shrinks to its longest line and does not exceed the limit.
        const double w = std::min(maxText, widest) + 2 * padX;
        const double h = lines.size() * lineHeight + 2 * padY;
        // The box is built upwards from bottomY, with outgoing bubbles at the right edge and
        // incoming ones at the left.
        const QRectF box(out ? area.right() - w : area.left(), bottomY - h, w, h);
        p.setPen(Qt::NoPen);
        p.setBrush(out ? t.accent : t.bubbleIn);
        p.drawPath(bubblePath(box, out));
        p.setFont(font);
        p.setPen(style.color);
        for (qsizetype i = 0; i < lines.size(); ++i)
            p.drawText(QRectF(box.left() + padX, box.top() + padY + i * lineHeight, w - 2 * padX, lineHeight),
                       Qt::AlignLeft | Qt::AlignVCenter, lines.at(i));
        // The caller stacks the next bubble with this height.
        return h;
    }

    AppState &_state;
    GradAvatar *_avatar;
};

}  // namespace

AppearanceMiniPreview::AppearanceMiniPreview(AppState &state, double height, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _height(height) {
    setObjectName(QStringLiteral("AppearanceMiniPreview"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    // Fixes only the height; the width is left to the parent's layout.
    setFixedHeight(int(height));
    // The Face is created without a parent and handed to the Wallpaper as its content.
    _face = new Face(state);
    auto *wallpaper = new Wallpaper(state, state.glass(), _face, this);
    wallpaper->setCornerRadius(appearancem::kCardRadius);
    _wallpaper = wallpaper;
    observeSlice(
        this, &state,
        [](const AppState &s) {
            return Look{s.tokens(), s.appearance.wallpaperImage, s.appearance.wallScrim, s.appearance.glassTransparency,
                        s.language.localeVersion};
        },
        [this](const Look &) {
            update();
            // The Face is a widget of its own and does not watch the state, so it needs its own
            // repaint request.
            if (_face) _face->update();
        });
}

// The size _bubble() uses for its text: at a font scale of 1.2 it is 13 * 1.2 = 15.6.
double AppearanceMiniPreview::bubbleTextSize() const {
    return appearancem::kCardBubbleText * _state.tokens()->fontScale;
}

// There is no layout here, so the wallpaper is stretched over the card by hand on each resize.
void AppearanceMiniPreview::resizeEvent(QResizeEvent *) { _wallpaper->setGeometry(rect()); }
