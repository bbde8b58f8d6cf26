/*
 * Draws the small bars and status rows around the composer's field and turns clicks on them into
 * AppState calls. The views have no child widgets: the rectangle that places the cross or the
 * retry label is also the one tested on a mouse release. Data runs one way: a refresh copies
 * values from AppState into the view, a click asks AppState for a change, and the view shows the
 * outcome at its next refresh. The lock rail differs: its owner pushes a progress number into it,
 * and the padlock, colours and knob all follow from that number.
 */
#include "features/chat/composer/composer_bars.h"

#include "features/chat/composer/composer_metrics.h"
#include "features/chat/composer/composer_tokens.h"
#include "l10n/l10n.h"
#include "l10n/localizers.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "util/label_text.h"
#include "util/markdown_spans.h"
#include "util/text_style.h"
#include "widgets/svg_icon.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kBarHeight = 44;
constexpr int kBarPadX = 14;
constexpr int kStripeGap = 10;

const char *const kCross = "M6 6l12 12M18 6L6 18";
const char *const kMegaphone =
    "M3 11v2a1 1 0 0 0 1 1h2l5 4V6L6 10H4a1 1 0 0 0-1 1zM15 9a4 4 0 0 1 0 6M18 6a8 8 0 0 1 0 12";
const char *const kPerson = "M12 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8zM4 20a8 8 0 0 1 16 0";
const char *const kLockClosed = "M6 11h12v9H6zM8 11V8a4 4 0 0 1 8 0v3";
// Has the same body as kLockClosed and differs only in the shackle, so swapping the two doesn't
// shift the padlock.
const char *const kLockOpen = "M6 11h12v9H6zM8 11V8a4 4 0 0 1 7.5-2";
const char *const kChevronUp = "M6 15l6-6 6 6";

// Only font sizes go through this; bar heights, icon boxes and gaps stay fixed in pixels.
double scaled(const ThemeTokens &t, double size) { return size * t.fontScale; }

}  // namespace

// ---- ComposerBarBase ------------------------------------------------------------------------------

ComposerBarBase::ComposerBarBase(AppState &state, QWidget *parent)
    : QWidget(parent),
      _s(state) {
    // Without tracking, move events arrive only while a button is held, and the cross would get no
    // hover circle.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

QSize ComposerBarBase::sizeHint() const { return {240, kBarHeight}; }

// Computed from the current size on each call, so painting, hover and clicks agree after a resize.
// With a width of 240 and a 24 pixel button, it spans x 202 to 226, leaving kBarPadX on the right.
QRectF ComposerBarBase::closeRect() const {
    return QRectF(width() - kBarPadX - composerm::kBarClose, (height() - composerm::kBarClose) / 2.0,
                  composerm::kBarClose, composerm::kBarClose);
}

void ComposerBarBase::setTexts(QString title, QString detail) {
    // Unchanged texts cost two comparisons and no repaint, so the subclasses can call refresh
    // freely.
    if (title == _title && detail == _detail) return;
    _title = std::move(title);
    _detail = std::move(detail);
    update();
}

void ComposerBarBase::paintEvent(QPaintEvent *) {
    // Kept in a local for the whole paint, because t is only a reference into it.
    const auto tokens = _s.tokens();
    const ThemeTokens &t = *tokens;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double cy = height() / 2.0;
    QPainterPath stripe;
    stripe.addRoundedRect(
        QRectF(kBarPadX, cy - composerm::kBarStripeH / 2.0, composerm::kBarStripeW, composerm::kBarStripeH), 1, 1);
    p.fillPath(stripe, t.accent);
    const QRectF close = closeRect();
    const double textX = kBarPadX + composerm::kBarStripeW + kStripeGap;
    // The text stops 8 pixels before the close button. The lower bound of 0 keeps the width from
    // going negative when the bar is very narrow.
    const double textW = std::max(0.0, close.left() - 8 - textX);
    const TextStyle titleStyle = ts(t.accentText, {.size = scaled(t, composerm::kBarTextSize), .weight = 700});
    const TextStyle detailStyle = ts(t.dim, {.size = scaled(t, composerm::kBarTextSize)});
    // The font must be set before the text is elided, since fontMetrics() measures with the
    // painter's current font. The same order holds for the detail line.
    p.setFont(titleStyle.font());
    p.setPen(titleStyle.color);
    // The two rows sit 1 pixel either side of the centre line: in a bar 44 high, the title takes y
    // 5 to 21 and the detail y 23 to 39.
    const QRectF titleBox(textX, cy - 17, textW, 16);
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(label_text::singleLine(_title), Qt::ElideRight, int(textW)));
    p.setFont(detailStyle.font());
    p.setPen(detailStyle.color);
    // The detail can be a whole draft, so it is cut first and the later steps work on a bounded
    // string. Line breaks become spaces so that words on neighbouring lines don't run together.
    QString line = _detail.left(label_text::kMaxChars);
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line = label_text::singleLine(line);
    p.drawText(QRectF(textX, cy + 1, textW, 16), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(line, Qt::ElideRight, int(textW)));
    // Painted before the cross so that the circle lies under it.
    if (_closeHovered) {
        QPainterPath circle;
        circle.addEllipse(close);
        p.fillPath(circle, t.hover);
    }
    const double icon = 13;
    SvgIcon::paint(p, QRectF(close.center().x() - icon / 2, close.center().y() - icon / 2, icon, icon),
                   SvgIconArgs{.path = kCross, .size = icon, .color = t.dim, .strokeWidth = 2});
}

void ComposerBarBase::mouseMoveEvent(QMouseEvent *event) {
    const bool over = closeRect().contains(event->position());
    // Repaints only when the pointer crosses the button's edge, not on every move.
    if (over != _closeHovered) {
        _closeHovered = over;
        update();
    }
}

void ComposerBarBase::leaveEvent(QEvent *) {
    // No move event comes once the pointer is outside the bar, so the hover circle has to be
    // dropped here.
    _closeHovered = false;
    update();
}

void ComposerBarBase::mouseReleaseEvent(QMouseEvent *event) {
    // Qt sends the release to the widget that was pressed even if the pointer has left it; the
    // position check lets the user cancel a click by dragging off the bar.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (closeRect().contains(event->position())) onClose();
    else onBody();
}

// ---- CompBar -------------------------------------------------------------------------------------

CompBar::CompBar(AppState &state, QWidget *parent)
    : ComposerBarBase(state, parent) {
    setObjectName(QStringLiteral("compBar"));
    refresh();
}

void CompBar::refresh() {
    // An edit takes precedence over a reply. Its detail is the live draft, so the bar follows the
    // typing each time refresh runs.
    if (_s.openChat.editing) {
        setTexts(l10n::tr("Изменение сообщения"), _s.openChat.draftText);
        return;
    }
    const std::optional<ReplyQuote> quote = _s.replyTo();
    // With no quote the detail is empty and the title still names the reply.
    const QString detail = quote ? previewWithoutSpoilers(l10n::localizeQuote(quote->text)) : QString();
    setTexts(l10n::tr("Ответ") + QStringLiteral(": ") + _s.replyBarName(), detail);
}

// One call ends either a reply or an edit; the bar keeps its texts until it is refreshed or
// hidden.
void CompBar::onClose() { _s.cancelCompBar(); }

// ---- ForwardBar ----------------------------------------------------------------------------------

ForwardBar::ForwardBar(AppState &state, QWidget *parent)
    : ComposerBarBase(state, parent) {
    setObjectName(QStringLiteral("forwardBar"));
    refresh();
}

void ForwardBar::refresh() {
    // With the sender hidden, the title leaves out the author. Otherwise the whole concatenation
    // is the second branch, and a missing name leaves just the label and colon.
    const QString title = _s.viewer.forwardHideSender ? l10n::tr("Переслать сообщение")
                                                      : l10n::tr("Переслать") + QStringLiteral(": ") +
                                                            _s.viewer.forwardAuthorName.value_or(QString());
    setTexts(title, _s.forwardPreview());
}

void ForwardBar::onClose() { _s.cancelForward(); }
void ForwardBar::onBody() { _s.openForwardOptions(); }

// ---- ChannelPostByline ---------------------------------------------------------------------------

ChannelPostByline::ChannelPostByline(AppState &state, QString chatId, QWidget *parent)
    : QWidget(parent),
      _s(state),
      _chatId(std::move(chatId)) {
    setObjectName(QStringLiteral("channelPostByline"));
    setCursor(Qt::PointingHandCursor);
    refresh();
}

void ChannelPostByline::setChatId(QString chatId) {
    _chatId = std::move(chatId);
    refresh();
}

void ChannelPostByline::refresh() {
    const bool hidden = _s.hideChannelSignature(_chatId);
    // The icon and label depend on nothing but this flag, so moving to another channel with the
    // same setting needs no repaint.
    if (hidden == _hidden) return;
    _hidden = hidden;
    update();
}

QString ChannelPostByline::text() const {
    return _hidden ? l10n::tr("От имени канала") : l10n::tr("С подписью автора");
}

QSize ChannelPostByline::sizeHint() const { return {200, 26}; }

void ChannelPostByline::paintEvent(QPaintEvent *) {
    const auto tokens = _s.tokens();
    const ThemeTokens &t = *tokens;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    SvgIcon::paint(p, QRectF(8, (height() - 16) / 2.0, 16, 16),
                   SvgIconArgs{.path = _hidden ? kMegaphone : kPerson, .size = 16, .color = t.dim, .strokeWidth = 1.8});
    const TextStyle style = ts(t.dim, {.size = scaled(t, 12), .weight = 600});
    p.setFont(style.font());
    p.setPen(style.color);
    p.drawText(QRectF(30, 0, width() - 30, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

void ChannelPostByline::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    // Asks for the opposite of the value on screen. _hidden itself changes only in refresh, so the
    // label keeps showing what AppState reports.
    _s.setChannelSignatureHidden(_chatId, !_hidden);
}

// ---- ChannelRoleStatus ---------------------------------------------------------------------------

ChannelRoleStatus::ChannelRoleStatus(AppState &state, QString chatId, QWidget *parent)
    : QWidget(parent),
      _s(state),
      _chatId(std::move(chatId)) {
    setObjectName(QStringLiteral("channelRoleStatus"));
    refresh();
}

void ChannelRoleStatus::setChatId(QString chatId) {
    _chatId = std::move(chatId);
    refresh();
}

void ChannelRoleStatus::refresh() {
    // Anything other than a running fetch counts as a failed check here, so the owner should show
    // this view only while the right is unknown.
    _loading = _s.isFetchingRole(_chatId);
    update();
}

QString ChannelRoleStatus::text() const {
    return _loading ? l10n::tr("Загрузка…") : l10n::tr("Не удалось проверить право публикации");
}

QSize ChannelRoleStatus::sizeHint() const { return {320, 48}; }

QRectF ChannelRoleStatus::retryRect() const {
    // There is nothing to retry during a fetch, and the empty rectangle contains no point.
    if (_loading) return {};
    QFont font = ts(fixed::kOnColor, {.size = 13}).font();
    const QFontMetricsF fm(font);
    const double textW = fm.horizontalAdvance(text());
    const double retryW = fm.horizontalAdvance(l10n::tr("Повторить")) + 12;
    const double total = textW + 8 + retryW;
    // Centres the message, an 8 pixel gap and the retry label as one group. In a width of 320, a
    // 200 pixel message and an 80 pixel label total 288, so the group starts at 16 and the label
    // at 224. The lower bound keeps the start on screen when the group is too wide.
    const double x = std::max(0.0, (width() - total) / 2);
    return QRectF(x + textW + 8, (height() - 28) / 2.0, retryW, 28);
}

void ChannelRoleStatus::paintEvent(QPaintEvent *) {
    const auto tokens = _s.tokens();
    const ThemeTokens &t = *tokens;
    QPainter p(this);
    const TextStyle style = ts(t.dim, {.size = scaled(t, 13)});
    p.setFont(style.font());
    p.setPen(style.color);
    if (_loading) {
        p.drawText(rect(), Qt::AlignCenter, text());
        return;
    }
    const QRectF retry = retryRect();
    // Right alignment makes the message end 8 pixels before the retry label.
    p.drawText(QRectF(0, 0, retry.left() - 8, height()), Qt::AlignRight | Qt::AlignVCenter, text());
    p.setPen(t.accentText);
    p.drawText(retry, Qt::AlignCenter, l10n::tr("Повторить"));
}

void ChannelRoleStatus::mouseReleaseEvent(QMouseEvent *event) {
    // Clicks are ignored while loading, so a second request can't be started from here.
    if (event->button() != Qt::LeftButton || _loading) return;
    if (retryRect().contains(event->position())) _s.fetchAdminState(_chatId);
}

// ---- LockRail ------------------------------------------------------------------------------------

LockRail::LockRail(double progress, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("lockRail"));
    setFixedSize(composerm::kLockRailW, composerm::kLockRailH);
    _scale.setDuration(160);
    _scale.setEasingCurve(QEasingCurve::OutBack);
    connect(&_scale, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // Must come before the scale values below, which read _p through padlockClosed(). Equal start
    // and end values leave the padlock at rest, with no animation on first show.
    _p = std::clamp(progress, 0.0, 1.0);
    _scale.setStartValue(padlockClosed() ? 1.12 : 1.0);
    _scale.setEndValue(padlockClosed() ? 1.12 : 1.0);
}

void LockRail::setProgress(double progress) {
    const bool wasClosed = padlockClosed();
    _p = std::clamp(progress, 0.0, 1.0);
    // The padlock animates only when the progress crosses 0.78. Going from 0.70 to 0.80 grows it
    // from 1.0 to 1.12 with a slight overshoot; going from 0.80 to 0.90 just moves the knob.
    if (wasClosed != padlockClosed()) {
        _scale.stop();
        _scale.setStartValue(wasClosed ? 1.12 : 1.0);
        _scale.setEndValue(padlockClosed() ? 1.12 : 1.0);
        _scale.start();
    }
    update();
}

QSize LockRail::sizeHint() const { return {composerm::kLockRailW, composerm::kLockRailH}; }

void LockRail::paintEvent(QPaintEvent *) {
    // The rail is built without an AppState, so it looks one up at paint time and uses the
    // fallback tokens if there is none.
    AppState *state = AppState::of(this);
    const auto tokens = state ? state->tokens() : composerFallbackTokens();
    const ThemeTokens &t = *tokens;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset puts the 1 pixel border on whole pixels and keeps it inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(frame, composerm::kLockRailRadius, composerm::kLockRailRadius);
    p.fillPath(path, onAccent() ? t.accent : t.panelStrong);
    p.setPen(QPen(t.border, 1));
    p.drawPath(path);
    // The animated value counts only while the animation runs; at rest the scale comes straight
    // from the progress.
    const double scale = _scale.state() == QAbstractAnimation::Running ? _scale.currentValue().toDouble()
                                                                       : (padlockClosed() ? 1.12 : 1.0);
    const double icon = 17 * scale;
    // The offset keeps the padlock's centre at y 18.5 at any scale: at 1.12 the icon is 19.04 high
    // and starts at 8.98.
    SvgIcon::paint(p, QRectF((width() - icon) / 2, 10 + (17 - icon) / 2, icon, icon),
                   SvgIconArgs{.path = padlockClosed() ? kLockClosed : kLockOpen,
                               .size = icon,
                               .color = onAccent() ? fixed::kOnColor : t.text,
                               .strokeWidth = 1.8});
    // Leaves 33 pixels above for the padlock and 22 below for the chevron. In a rail 120 high, the
    // track runs from y 33 to 98.
    const QRectF track((width() - 6) / 2.0, 33, 6, height() - 33 - 22);
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, 3, 3);
    p.fillPath(trackPath, t.cardBg);
    const double fillH = track.height() * _p;
    QPainterPath fill;
    fill.addRoundedRect(QRectF(track.left(), track.bottom() - fillH, track.width(), fillH), 3, 3);
    p.fillPath(fill, t.accent);
    // The knob sits on the top edge of the fill and rises with the progress: on a track from 33 to
    // 98, half way is y 65.5.
    const double knobY = track.bottom() - track.height() * _p;
    p.setBrush(t.text);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(track.center().x(), knobY), 7, 7);
    // Opacity applies to everything painted after it, so the chevron comes last. It fades as the
    // knob rises and is gone at full progress.
    p.setOpacity(chevronOpacity());
    SvgIcon::paint(p, QRectF((width() - 13) / 2.0, height() - 19, 13, 13),
                   SvgIconArgs{.path = kChevronUp, .size = 13, .color = t.dim, .strokeWidth = 2});
}
