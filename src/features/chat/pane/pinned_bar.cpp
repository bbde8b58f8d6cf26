#include "features/chat/pane/pinned_bar.h"

#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/fixed_tokens.h"
#include "theme/theme_tokens.h"
#include "theme/watch_tokens.h"
#include "util/label_text.h"
#include "widgets/svg_icon.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

namespace {
namespace pinned_bar {
constexpr double kAbove = 2, kBelow = 4, kPlateH = 44, kButton = 28;
const char *kPin = "M12 17v5M9 3h6l-1 7 4 4H6l4-4z";
const char *kCross = "M6 6l12 12M18 6L6 18";
}  // namespace pinned_bar
}  // namespace

PinnedBar::PinnedBar(AppState &state, double inset, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _inset(inset) {
    setObjectName(QStringLiteral("PinnedBar"));
    watchTokens(this, state);
    connect(&state, &AppState::changed, this, &PinnedBar::_rebuild);
    _rebuild();
}

QSize PinnedBar::sizeHint() const {
    return QSize(300, _shown ? int(pinned_bar::kAbove + pinned_bar::kPlateH + pinned_bar::kBelow) : 0);
}

void PinnedBar::_rebuild() {
    AppState &s = _state;
    const std::optional<ReplyQuote> quote = s.active().isEmpty() ? std::nullopt : s.pinned();
    const bool shown = quote.has_value();
    // A pin known only by its place has no sender: its line is the text alone, not ": text".
    QString line;
    if (quote) line = quote->name.isEmpty() ? quote->text : quote->name + QStringLiteral(": ") + quote->text;
    const bool canPin = shown && s.canIPin(s.activeChat());
    if (shown == _shown && line == _line && canPin == _canPin) return;
    _shown = shown;
    _line = line;
    _canPin = canPin;
    updateGeometry();
    _layout();
    update();
}

void PinnedBar::resizeEvent(QResizeEvent *) { _layout(); }

void PinnedBar::_layout() {
    _plate = QRectF(_inset, pinned_bar::kAbove, std::max(0.0, width() - 2 * _inset), pinned_bar::kPlateH);
    _close = QRectF(_plate.right() - 8 - pinned_bar::kButton, _plate.center().y() - pinned_bar::kButton / 2,
                    pinned_bar::kButton, pinned_bar::kButton);
    _unpin = _canPin ? _close.translated(-pinned_bar::kButton - 2, 0) : QRectF();
}

void PinnedBar::paintEvent(QPaintEvent *) {
    if (!_shown) return;
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.isDark() ? fixed::kGlassBorderDark : fixed::kGlassBorderLight, 1));
    p.setBrush(t.headerBg);
    p.drawRoundedRect(_plate.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    SvgIconArgs pin{
        .path = QString::fromLatin1(pinned_bar::kPin), .size = 15, .color = t.accentText, .strokeWidth = 1.8};
    SvgIcon::paint(p, QRectF(_plate.left() + 12, _plate.center().y() - 7.5, 15, 15), pin);
    const double left = _plate.left() + 12 + 15 + 11;
    const double right = (_unpin.isNull() ? _close.left() : _unpin.left()) - 6;
    QFont title;
    title.setPixelSize(qRound(11.5 * t.fontScale));
    title.setBold(true);
    p.setFont(title);
    p.setPen(t.accentText);
    p.drawText(QRectF(left, _plate.top() + 5, right - left, 16), Qt::AlignLeft | Qt::AlignVCenter,
               l10n::tr("Закреплённое сообщение"));
    QFont body;
    body.setPixelSize(qRound(12 * t.fontScale));
    p.setFont(body);
    p.setPen(t.dim);
    p.drawText(QRectF(left, _plate.top() + 22, right - left, 17), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(body).elidedText(label_text::singleLine(_line.left(label_text::kMaxChars).simplified()),
                                              Qt::ElideRight, std::max(0.0, right - left)));
    if (!_unpin.isNull())
        SvgIcon::paint(
            p, _unpin.adjusted(6, 6, -6, -6),
            SvgIconArgs{
                .path = QString::fromLatin1(pinned_bar::kPin), .size = 16, .color = t.accentText, .strokeWidth = 1.8});
    SvgIcon::paint(
        p, _close.adjusted(7, 7, -7, -7),
        SvgIconArgs{.path = QString::fromLatin1(pinned_bar::kCross), .size = 14, .color = t.dim, .strokeWidth = 1.8});
}

void PinnedBar::mouseReleaseEvent(QMouseEvent *event) {
    if (!_shown || event->button() != Qt::LeftButton) return;
    const QPointF at = event->position();
    if (_close.contains(at)) _state.dismissPinnedBar();
    else if (!_unpin.isNull() && _unpin.contains(at)) _state.unpin();
    else if (_plate.contains(at)) _state.jumpToPinned();
}
