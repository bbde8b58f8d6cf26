// Swipe to reply on the phone message list: a row dragged to the left follows the pointer up to
// 72 px, arms at 52 with a selection click, replies on a release while armed, and goes back.

#include "features/mobile/mobile_chat_screen.h"

#include "features/mobile/mobile_chat_metrics.h"
#include "platform/haptics/haptics.h"
#include "theme/theme_tokens.h"
#include "widgets/curves.h"
#include "widgets/svg_icon.h"

#include <QPainter>

#include <algorithm>

namespace swipe_to_reply {

constexpr auto kReplyPath = "M9 17l-5-5 5-5M4 12h11a5 5 0 0 1 5 5v2";

}  // namespace swipe_to_reply

// One spring serves whichever row is going back. It runs a linear 0 to 1, and the handler eases
// that and scales the release offset by what is left: released at -60, an eased 0.5 puts the row
// at -30.
SwipeToReply::SwipeToReply(std::function<void(const QString &)> repaint, std::function<bool()> reduced, QObject *parent)
    : QObject(parent),
      _repaint(std::move(repaint)),
      _reduced(std::move(reduced)) {
    _spring.setStartValue(0.0);
    _spring.setEndValue(1.0);
    _spring.setDuration(mobilechat::kSwipeReturnMs);
    connect(&_spring, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        if (_returningKey.isEmpty()) return;
        const double t = curves::kEaseOut.at(v.toDouble());
        _set(_returningKey, _releaseFrom * (1 - t));
    });
    connect(&_spring, &QVariantAnimation::finished, this, [this] {
        if (!_returningKey.isEmpty()) _set(_returningKey, 0);
        _returningKey.clear();
    });
}

double SwipeToReply::offset(const QString &key) const { return _offsets.value(key, 0); }

bool SwipeToReply::returning(const QString &key) const {
    return key == _returningKey && _spring.state() == QAbstractAnimation::Running;
}

// An offset of 0 is stored as no entry, which offset() reads back as 0, so the hash holds
// displaced rows only.
void SwipeToReply::_set(const QString &key, double value) {
    if (offset(key) == value) return;
    if (value == 0) _offsets.remove(key);
    else _offsets.insert(key, value);
    if (_repaint) _repaint(key);
}

void SwipeToReply::dragStart(const QString &key) {
    if (_spring.state() == QAbstractAnimation::Running) {
        // The row that was going back stops where it is.
        _spring.stop();
        // A stopped spring does not emit finished, so its cleanup is done here. Another row jumps
        // to 0, as nothing would move it any more; the same row keeps its offset and the drag goes
        // on from there.
        if (_returningKey != key && !_returningKey.isEmpty()) _set(_returningKey, 0);
        _returningKey.clear();
    }
    _key = key;
    _armed = false;
}

// `dx` is a step. From -48, a step of -6 gives -54, which passes 52 and clicks once; going on to
// -60 stays silent. Back at -50 the row disarms, and crossing again clicks again.
void SwipeToReply::dragUpdate(double dx) {
    if (_key.isEmpty()) return;
    const double now = std::clamp(offset(_key) + dx, -mobilechat::kSwipeMax, 0.0);
    _set(_key, now);
    const bool armedNow = -now >= mobilechat::kSwipeArm;
    if (armedNow && !_armed) platform::Haptics::instance().selectionClick();
    _armed = armedNow;
}

void SwipeToReply::_release() {
    const QString key = std::exchange(_key, QString());
    _armed = false;
    _releaseFrom = offset(key);
    if (_releaseFrom == 0) return;
    if (_reduced && _reduced()) {
        _set(key, 0);
        return;
    }
    // Set before the start, since ticks without a returning key are ignored.
    _returningKey = key;
    _spring.stop();
    _spring.start();
}

void SwipeToReply::dragEnd(const std::function<void()> &reply) {
    if (_key.isEmpty()) return;
    // _release clears the flag, so it is read first. The reply runs last, when the drag is already
    // over and the way back has begun.
    const bool wasArmed = _armed;
    _release();
    if (wasArmed && reply) reply();
}

// Never replies, even when the row is armed.
void SwipeToReply::dragCancel() {
    if (_key.isEmpty()) return;
    _release();
}

void SwipeToReply::paintMark(QPainter &p, const QRectF &row, double offset, const ThemeTokens &t, const QColor &plate) {
    // The pull drives both opacity and size: at -26 it is 0.5, and from -52 on it stays at 1, just
    // where the armed colours set in.
    const double pull = std::clamp(-offset / mobilechat::kSwipeArm, 0.0, 1.0);
    if (pull <= 0) return;
    const bool armed = -offset >= mobilechat::kSwipeArm;
    const double scale = mobilechat::kMarkScaleFrom + (1 - mobilechat::kMarkScaleFrom) * pull;
    const double d = mobilechat::kMark;
    const QPointF centre(row.right() - mobilechat::kMarkRight - d / 2, row.center().y());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(pull);
    // Moving the origin to the centre before scaling makes the mark grow around its middle.
    p.translate(centre);
    p.scale(scale, scale);
    const QRectF circle(-d / 2, -d / 2, d, d);
    p.setPen(QPen(t.borderHi, 1));
    p.setBrush(armed ? t.accent : plate);
    // Half a pixel inwards keeps the 1 px outline within the circle's diameter.
    p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    const double s = mobilechat::kMarkIcon;
    SvgIcon::paintStroked(p, QRectF(-s / 2, -s / 2, s, s), QString::fromLatin1(swipe_to_reply::kReplyPath),
                          armed ? mobilechat::kWhite : t.dim, 2);
    p.restore();
}
