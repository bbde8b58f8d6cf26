#include "features/chat/pane/jump_button.h"

#include "features/chat/pane/chat_pane_metrics.h"
#include "features/chat/pane/chat_pane_tokens.h"
#include "theme/theme_tokens.h"
#include "theme/watch_tokens.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

QString jumpBadgeText(int count) {
    if (count < 1) return {};
    return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

JumpToBottomButton::JumpToBottomButton(ValueNotifier<bool> &atBottom, ValueNotifier<int> &unread, TokenSource &tokens,
                                       std::function<void()> onTap, QWidget *parent)
    : QWidget(parent),
      _atBottom(atBottom),
      _unread(unread),
      _tokens(tokens),
      _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("JumpToBottomButton"));
    setFixedSize(int(pane::kJumpBox), int(pane::kJumpBox));
    setCursor(Qt::PointingHandCursor);
    _fade.setDuration(pane::kJumpFadeMs);
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _opacity = v.toDouble();
        update();
    });
    connect(&_atBottom, &ValueNotifierBase::changed, this, &JumpToBottomButton::_follow);
    connect(&_unread, &ValueNotifierBase::changed, this, [this] { update(); });
    _opacity = _atBottom.value() ? 0 : 1;
    setAttribute(Qt::WA_TransparentForMouseEvents, _atBottom.value());
}

void JumpToBottomButton::_follow() {
    const double target = _atBottom.value() ? 0 : 1;
    // At the bottom the button takes no clicks even while it still fades out.
    setAttribute(Qt::WA_TransparentForMouseEvents, _atBottom.value());
    _fade.stop();
    if (_tokens.motionReduced()) {
        _opacity = target;
        update();
        return;
    }
    _fade.setStartValue(_opacity);
    _fade.setEndValue(target);
    _fade.start();
}

void JumpToBottomButton::paintEvent(QPaintEvent *) {
    if (_opacity <= 0) return;
    const ThemeTokens &t = *_tokens.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(_opacity);
    const QRectF circle(pane::kJumpBox - pane::kJumpSize - 4, 4, pane::kJumpSize, pane::kJumpSize);
    p.setPen(Qt::NoPen);
    p.setBrush(pane::kJumpShadow);
    p.drawEllipse(circle.translated(0, 2).adjusted(-1, -1, 1, 1));
    p.setPen(QPen(t.border, 1));
    p.setBrush(t.cardBg);
    p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    // The chevron.
    QPainterPath chevron;
    chevron.moveTo(circle.left() + 0.32 * circle.width(), circle.top() + 0.40 * circle.height());
    chevron.lineTo(circle.left() + 0.50 * circle.width(), circle.top() + 0.58 * circle.height());
    chevron.lineTo(circle.left() + 0.68 * circle.width(), circle.top() + 0.40 * circle.height());
    p.setPen(QPen(t.text, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(chevron);
    const QString badge = jumpBadgeText(_unread.value());
    if (badge.isEmpty()) return;
    QFont f = font();
    f.setPixelSize(11);
    f.setBold(true);
    const QFontMetricsF fm(f);
    const double w = std::max(18.0, fm.horizontalAdvance(badge) + 10);
    const double h = std::max(18.0, fm.height() + 2);
    const QRectF box(circle.right() + 4 - w, circle.top() - 4, w, h);
    p.setPen(Qt::NoPen);
    p.setBrush(t.accent);
    p.drawRoundedRect(box, 9, 9);
    p.setFont(f);
    p.setPen(pane::kBadgeText);
    p.drawText(box, Qt::AlignCenter, badge);
}

void JumpToBottomButton::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}
