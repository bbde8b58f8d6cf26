// The media viewer's pure rules: see media_viewer_rules.h.

#include "features/chat/media_viewer/media_viewer_rules.h"

#include "features/chat/media_viewer/media_viewer_metrics.h"
#include "l10n/l10n.h"

#include <QDateTime>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace viewer {

// Does the viewer's arithmetic as functions that keep no state between calls. Pager pages may run
// past either end of the list, and this function folds them back: page -1 of 5 leaves remainder
// -1, so it shows item 4. For the wheel, wheelZoom measures the current scale, limits the new one
// and has zoomTarget build the matrix. The remaining functions turn messages, strip positions,
// menu requests and transition progress into text, offsets and rectangles.
qint64 realIndex(qint64 page, qint64 n) {
    if (n < 2) return 0;
    const qint64 r = page % n;
    return r < 0 ? r + n : r;
}

// The lap offset is a multiple of n, so realIndex gives the index back: index 2 of 5 opens at page
// 5242882.
qint64 startPage(qint64 index, qint64 n) { return n < 2 ? index : index + n * kLapPages; }

// From page 12 of 5 items, which shows item 2, a tap on 4 goes to 14 and a tap on 0 to 10.
qint64 stripJumpPage(qint64 page, qint64 tapped, qint64 n) { return page + tapped - realIndex(page, n); }

KeyAction keyAction(int key, bool autoRepeat, const KeyContext &c) {
    KeyAction action = KeyAction::ignored;
    switch (key) {
    case Qt::Key_Escape:
        action = c.menuOpen ? KeyAction::closeMenu : c.fullScreen ? KeyAction::leaveFullScreen : KeyAction::close;
        break;
    case Qt::Key_Right: action = KeyAction::next; break;
    case Qt::Key_Left: action = KeyAction::previous; break;
    case Qt::Key_Space: action = c.hasVideoPage ? KeyAction::toggleVideo : KeyAction::ignored; break;
    case Qt::Key_F: action = c.currentIsVideo ? KeyAction::toggleFullScreen : KeyAction::ignored; break;
    default: break;
    }
    // Tested after the action is known, so a held Space without a video page stays ignored rather
    // than swallowed. A held Escape closes the menu without going on to close the viewer.
    if (autoRepeat && action != KeyAction::ignored) return KeyAction::swallowed;
    return action;
}

// ---- Zoom -------------------------------------------------------------------------------------------

double largestAxisScale(const QTransform &m) {
    return std::max(std::hypot(m.m11(), m.m12()), std::hypot(m.m21(), m.m22()));
}

// Divides by the base's scale, so that must be finite and above 0; wheelZoom checks this first.
QTransform zoomTarget(const QTransform &base, double x, QSizeF window) {
    const double s = largestAxisScale(base);
    const double k = x / s;
    const double W = window.width();
    const double H = window.height();
    // This translation keeps the window's centre fixed: at k = 2 and W = 800, dx is -400 and x =
    // 400 maps to itself.
    const QTransform about(k, 0, 0, k, W / 2 * (1 - k), H / 2 * (1 - k));
    QTransform result = base * about;  // the base applies first
    if (x >= kCentringBlendUntil) return result;
    // At x = 1.05 f is 0.5, so half of any off-centre pan remains; at 1 none does, and zooming out
    // ends without a jump.
    const double f = std::clamp((x - 1) / (kCentringBlendUntil - 1), 0.0, 1.0);
    const double cx = -W * (x - 1) / 2;
    const double cy = -H * (x - 1) / 2;
    const double tx = cx + (result.dx() - cx) * f;
    const double ty = cy + (result.dy() - cy) * f;
    return QTransform(result.m11(), result.m12(), result.m21(), result.m22(), tx, ty);
}

WheelZoom wheelZoom(const QTransform &base, double factor, QSizeF window) {
    const double s = largestAxisScale(base);
    if (!std::isfinite(s) || s <= 0) return {WheelZoom::reset, {}};
    const double t = std::clamp(factor * s, 1.0, kMaxZoom);
    // At scale 6 a further step in is clamped to 6 again, so nothing is animated.
    if (std::abs(t - s) < kZoomEpsilon) return {};
    if (t > kSnapToFitted) {
        const QTransform m = zoomTarget(base, t, window);
        if (!std::isfinite(largestAxisScale(m))) return {WheelZoom::reset, {}};
        return {WheelZoom::animate, m};
    }
    return {WheelZoom::animate, QTransform()};
}

// The shear terms are set to 0, so a rotated matrix would lose its rotation here.
QTransform blendZoom(const QTransform &from, const QTransform &to, double t) {
    const auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return QTransform(mix(from.m11(), to.m11()), 0, 0, mix(from.m22(), to.m22()), mix(from.dx(), to.dx()),
                      mix(from.dy(), to.dy()));
}

QTransform clampPan(const QTransform &m, QSizeF page) {
    const QRectF shown = m.mapRect(QRectF(QPointF(0, 0), page));
    // Returns the shift to add. With a page of 800 and a picture of 1600, a start of 100 gives
    // -100 and a start of -900 gives +100; a picture no longer than the page is centred.
    const auto axis = [](double start, double length, double pageLength) {
        if (length <= pageLength) return (pageLength - length) / 2 - start;
        return std::clamp(start, pageLength - length, 0.0) - start;
    };
    const double dx = axis(shown.left(), shown.width(), page.width());
    const double dy = axis(shown.top(), shown.height(), page.height());
    return QTransform(m.m11(), m.m12(), m.m21(), m.m22(), m.dx() + dx, m.dy() + dy);
}

// ---- Chrome ---------------------------------------------------------------------------------------

QString timeLabelOf(const Message &m) {
    if (m.timeUnix > 0) return QDateTime::fromSecsSinceEpoch(m.timeUnix).toString(QStringLiteral("HH:mm"));
    return m.time;
}

QString fmtWhen(const Message &m, const QDate &today) {
    const QString time = timeLabelOf(m);
    QString date = m.localDate();
    if (date.isEmpty()) return time;
    // Compared as text, so localDate has to be in this same form to match today.
    if (date == today.toString(QStringLiteral("yyyy-MM-dd"))) {
        date = l10n::tr("сегодня");
    } else {
        const QStringList parts = date.split(QLatin1Char('-'));
        // "2025-02-03" becomes "03.02.2025"; text without exactly three parts stays as it is.
        if (parts.size() == 3) date = parts[2] + QLatin1Char('.') + parts[1] + QLatin1Char('.') + parts[0];
    }
    if (time.isEmpty()) return date;
    return date + QLatin1Char(' ') + l10n::tr("в") + QLatin1Char(' ') + time;
}

double stripLead(double width) { return std::max(0.0, (width - kStripSlot) / 2); }

// The lead already centres slot 0 at offset 0, so each further slot adds its own width. At width
// 400 with 10 items the content is 904 and the largest offset 504, which is exactly slot 9.
double stripCentredOffset(qint64 index, double width, qint64 n) {
    const double content = 2 * stripLead(width) + double(n) * kStripSlot;
    const double maxOffset = std::max(0.0, content - width);
    return std::clamp(double(index) * kStripSlot, 0.0, maxOffset);
}

// ---- Menu -------------------------------------------------------------------------------------------

QPointF menuOrigin(QPointF at, QSizeF window) {
    // In a window 800 wide maxX is 568, so a request at 700 opens at 568.
    const double maxX = window.width() - kMenuWidth - kMenuMargin;
    const double maxY = window.height() - kMenuAssumedHeight - kMenuMargin;
    // A window too small for the rule keeps the panel at the top-left margin.
    const double x = maxX < kMenuMargin ? kMenuMargin : std::clamp(at.x(), kMenuMargin, maxX);
    const double y = maxY < kMenuMargin ? kMenuMargin : std::clamp(at.y(), kMenuMargin, maxY);
    return {x, y};
}

// ---- Transition -------------------------------------------------------------------------------------

bool heroActive(const HeroContext &c) {
    if ((c.openDone && !c.closing) || !c.hasFrom) return false;
    // The tile's rectangle belongs to the item the viewer opened with; after paging to another
    // there is none to fly to.
    if (c.index != c.startIndex) return false;
    return c.hasSize && c.hasPicture;
}

QRectF fittedRect(qint64 w, qint64 h, QSizeF window) {
    if (w <= 0 || h <= 0) return {};
    // The smaller ratio fits both sides: 1600 × 900 in 800 × 600 takes 0.5 and gives 800 × 450 at
    // 0, 75. Small pictures are scaled up as well.
    const double f = std::min(window.width() / double(w), window.height() / double(h));
    const QSizeF size(double(w) * f, double(h) * f);
    return QRectF(QPointF((window.width() - size.width()) / 2, (window.height() - size.height()) / 2), size);
}

QRectF heroRect(const QRectF &from, const QRectF &fitted, double t) {
    const auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return QRectF(mix(from.left(), fitted.left()), mix(from.top(), fitted.top()), mix(from.width(), fitted.width()),
                  mix(from.height(), fitted.height()));
}

double heroRadius(double t) { return (1 - t) * kHeroRadius; }

}  // namespace viewer
