/*
 * Draws a round avatar button with a caption under it and turns clicks on either into the caller's
 * callbacks. The picker holds the picture, name and callbacks; the circle reads them straight from
 * it whenever it paints or is clicked. New values come in through setArgs, which also serves the
 * constructor, decodes the picture if its bytes changed, and then updates the caption and repaints
 * the circle. The picker changes none of these values on a click: it runs a callback and shows a
 * new state when setArgs is called again.
 */
#include "features/auth/avatar_picker.h"

#include "features/auth/sign_in_shared_widgets.h"
#include "features/auth/signin_metrics.h"
#include "l10n/l10n.h"
#include "util/text_style.h"
#include "widgets/svg_icon.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace signin {

// For "ab" h goes from 97 to 97 * 31 + 98 = 3105, which gives index 5. Unsigned wrap-around does
// not disturb the low 31 bits that the mask keeps. The result indexes kAvatarPalette, which
// therefore needs at least ten entries.
int avatarPaletteIndex(const QString &name) {
    if (name.isEmpty()) return 0;
    quint32 h = 0;
    for (const QChar c : name) h = (h * 31 + c.unicode()) & 0x7FFFFFFFu;
    return int(h % 10);
}

// Taking one unit of a surrogate pair would leave half a character that cannot be drawn.
// Upper-casing can lengthen the text: "ß" becomes "SS".
QString avatarInitial(const QString &name) {
    if (name.isEmpty()) return QStringLiteral("?");
    const qsizetype n = name.size() >= 2 && name[0].isHighSurrogate() && name[1].isLowSurrogate() ? 2 : 1;
    return name.left(n).toUpper();
}

// The painted, clickable part of the picker. Its own state is just the hover flag; the rest is
// read through _owner, which is also its parent widget and so outlives it in normal destruction.
class AvatarCircle : public QWidget {
public:
    explicit AvatarCircle(AvatarPicker *owner)
        : QWidget(owner),
          _owner(owner) {
        setObjectName(QStringLiteral("auth-avatar-picker"));
        setFixedSize(signinm::kAvatarArea, signinm::kAvatarArea);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void enterEvent(QEnterEvent *) override {
        _hover = true;
        update();
    }
    void leaveEvent(QEvent *) override {
        _hover = false;
        update();
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // The button counts on release and only inside the widget's rectangle, so a press dragged
        // off the avatar does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _owner->_onPick) {
            // Runs a copy, because the action may lead to setArgs, which would replace _onPick
            // while it is still executing.
            const auto action = _owner->_onPick;
            action();
        }
    }
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF circle(1, 1, signinm::kAvatar, signinm::kAvatar);
        QPainterPath clip;
        clip.addEllipse(circle);
        if (!_owner->_image.isNull()) {
            painter.save();
            painter.setClipPath(clip);
            const QImage &image = _owner->_image;
            // The larger ratio makes the picture cover the circle without distortion. For a circle
            // of width d and a 200 by 100 image the scale is d / 100: it is drawn 2d by d,
            // centred, and the clip cuts d / 2 off each side.
            const double scale = std::max(circle.width() / image.width(), circle.height() / image.height());
            const QSizeF size(image.width() * scale, image.height() * scale);
            painter.drawImage(QRectF(circle.center() - QPointF(size.width() / 2, size.height() / 2), size), image);
            painter.restore();
        } else {
            const signinm::Grad &grad = signinm::kAvatarPalette[_owner->paletteIndex()];
            QLinearGradient gradient(circle.topLeft(), circle.bottomRight());
            gradient.setColorAt(0, grad.from);
            gradient.setColorAt(1, grad.to);
            painter.setPen(Qt::NoPen);
            painter.setBrush(gradient);
            painter.drawEllipse(circle);
            painter.setFont(ts(signinm::kWhite, {.size = 26, .weight = 700}).font());
            painter.setPen(signinm::kWhite);
            painter.drawText(circle, Qt::AlignCenter, _owner->initial());
        }
        painter.setBrush(Qt::NoBrush);
        // The ring goes over picture and gradient alike and brightens on hover. Its path is inset
        // by 1 because half of the 2 wide pen falls outside the path, so the stroke ends at the
        // circle's edge.
        painter.setPen(QPen(withAlpha(signinm::kWhite, (_hover ? 96 : 32) / 255.0), 2));
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
        // The badge, not clipped.
        const QRectF badge(signinm::kAvatarArea - signinm::kAvatarBadge, signinm::kAvatarArea - signinm::kAvatarBadge,
                           signinm::kAvatarBadge, signinm::kAvatarBadge);
        QLinearGradient gradient(badge.topLeft(), badge.bottomRight());
        gradient.setColorAt(0, signinm::kAvatarPalette[0].from);
        gradient.setColorAt(1, signinm::kAvatarPalette[0].to);
        painter.setBrush(gradient);
        painter.setPen(QPen(signinm::kCardDark, 2));
        painter.drawEllipse(badge.adjusted(1, 1, -1, -1));
        SvgIcon::paint(painter, QRectF(badge.center() - QPointF(6, 6), QSizeF(12, 12)),
                       {.path = QStringLiteral("M4 8h3l2-3h6l2 3h3v11H4zM12 16a3 3 0 1 0 0-6 3 3 0 0 0 0 6z"),
                        .size = 12,
                        .color = signinm::kWhite,
                        .strokeWidth = 2.2});
    }

private:
    AvatarPicker *_owner;
    bool _hover = false;
};

// A label that runs an action on a click.
class CaptionLabel : public QLabel {
public:
    CaptionLabel(std::function<void()> onTap, QWidget *parent)
        : QLabel(parent),
          _onTap(std::move(onTap)) {
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignCenter);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
};

AvatarPicker::AvatarPicker(std::optional<QByteArray> bytes, QString name, std::function<void()> onPick,
                           std::function<void()> onClear, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("AvatarPicker"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    _circle = new AvatarCircle(this);
    column->addWidget(_circle, 0, Qt::AlignHCenter);
    // The label keeps this one handler for life; tapCaption looks up the current callbacks at each
    // click, so setArgs never has to touch it.
    _caption = new CaptionLabel([this] { tapCaption(); }, this);
    _caption->setObjectName(QStringLiteral("auth-avatar-caption"));
    _caption->setFont(ts(signinm::kWhite, {.size = 11, .weight = 500}).font());
    column->addWidget(_caption, 0, Qt::AlignHCenter);
    // Comes last because setArgs uses both _circle and _caption.
    setArgs(std::move(bytes), std::move(name), std::move(onPick), std::move(onClear));
}

void AvatarPicker::setArgs(std::optional<QByteArray> bytes, QString name, std::function<void()> onPick,
                           std::function<void()> onClear) {
    // Decoding is skipped when the bytes are equal, so calling this for each typed letter of the
    // name stays cheap. Bytes that cannot be decoded give a null image, and the circle then paints
    // the initial.
    if (bytes != _bytes) {
        _bytes = bytes;
        _image = bytes ? QImage::fromData(*bytes) : QImage();
    }
    _name = std::move(name);
    _onPick = std::move(onPick);
    _onClear = std::move(onClear);
    _circle->setAccessibleName(_bytes ? l10n::tr("Изменить фото") : l10n::tr("Добавить фото"));
    // The caption's wording and colour follow the presence of onClear, not the picture, so the
    // caller passes an empty onClear when there is nothing to remove.
    const QString caption = _onClear ? l10n::tr("Убрать") : l10n::tr("Добавить фото");
    if (_caption->text() != caption) _caption->setText(caption);
    setLabelColor(_caption, _onClear ? signinm::kError : withAlpha(signinm::kWhite, 0.45));
    _circle->update();
}

void AvatarPicker::tapCaption() {
    // Clearing wins over picking when both are set. The copy keeps the running function alive if
    // it causes setArgs to replace the members.
    const auto action = _onClear ? _onClear : _onPick;
    if (action) action();
}

}  // namespace signin
