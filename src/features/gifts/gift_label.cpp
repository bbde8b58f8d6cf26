/*
 * Draws one text in a colour chosen by role and answers the layout's questions about its size.
 * Text, font and wrap mode feed both the measuring and the painting, so the two have to use the
 * same font and flags. Setters that can change the measured size also call updateGeometry(); the
 * others only ask for a repaint.
 */
#include "features/gifts/gift_label.h"

#include "features/gifts/gift_kit.h"
#include "features/gifts/gift_theme.h"

#include <QPainter>

GiftLabel::GiftLabel(QString text, int px, int weight, GiftTextRole role, Qt::Alignment align, QWidget *parent)
    : QWidget(parent),
      _text(std::move(text)),
      _font(giftFont(px, weight)),
      _role(role),
      _align(align) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(_text);
}

void GiftLabel::setText(QString text) {
    if (text == _text) return;
    _text = std::move(text);
    setAccessibleName(_text);
    updateGeometry();
    update();
}

// Switches the role to fixed, so from here on the palette no longer decides the colour.
void GiftLabel::setColour(QColor colour) {
    _role = GiftTextRole::fixed;
    _colour = colour;
    update();
}

void GiftLabel::setWrap(bool wrap) {
    _wrap = wrap;
    // The policy has to carry the height-for-width flag too, since layouts read it from there.
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(wrap);
    setSizePolicy(policy);
    updateGeometry();
}

void GiftLabel::setStrikeOut(bool strike) {
    _font.setStrikeOut(strike);
    update();
}

QSize GiftLabel::sizeHint() const {
    const QFontMetrics metrics(_font);
    return {metrics.horizontalAdvance(_text) + 2, metrics.height()};
}

// The zero width lets a layout squeeze the label below its text; paintEvent then shortens the text
// with an ellipsis.
QSize GiftLabel::minimumSizeHint() const { return {0, QFontMetrics(_font).height()}; }

int GiftLabel::heightForWidth(int width) const {
    const QFontMetrics metrics(_font);
    if (!_wrap) return metrics.height();
    // A line of slack: the painter's wrap may break a word earlier than the metrics' estimate.
    const QRect box =
        metrics.boundingRect(QRect(0, 0, std::max(1, width), 10000), int(_align) | Qt::TextWordWrap, _text);
    return box.height() + metrics.descent();
}

void GiftLabel::resizeEvent(QResizeEvent *) {
    // Layouts that do not ask for the height of a width still make room for every wrapped line.
    if (_wrap) setMinimumHeight(heightForWidth(width()));
}

void GiftLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const GiftPalette p = giftPalette(this);
    QColor colour = _colour;
    switch (_role) {
    case GiftTextRole::strong: colour = p.strong; break;
    case GiftTextRole::dim: colour = p.dim; break;
    case GiftTextRole::accentText: colour = p.accentText; break;
    case GiftTextRole::purple: colour = p.purple; break;
    case GiftTextRole::green: colour = p.green; break;
    case GiftTextRole::fixed: break;
    }
    painter.setFont(_font);
    painter.setPen(colour);
    if (_wrap) {
        painter.drawText(rect(), int(_align) | Qt::TextWordWrap, _text);
        return;
    }
    const QString shown = QFontMetrics(_font).elidedText(_text, Qt::ElideRight, width());
    painter.drawText(rect(), int(_align), shown);
}
