/*
 * Draws a card showing what is being watched, listened to or played, with artwork, a progress bar,
 * the running time and a button that opens the activity's link. texts() turns the activity into
 * strings and _layout() measures them into rectangles; sizing, painting and mouse hit tests all go
 * through _layout(), so they agree on where things are. Time comes from one wall clock reading
 * plus a stopwatch, and a one-second ticker runs only while the card is visible and its activity
 * has a clock. Artwork is decoded separately and delivered to a callback that drops superseded
 * results.
 */
#include "features/chat/activity_card/activity_card.h"

#include "features/chat/activity_card/activity_card_rules.h"
#include "l10n/l10n.h"
#include "platform/url_launcher/url_launcher.h"
#include "services/safe_external_uri.h"
#include "theme/fixed_tokens.h"
#include "theme/theme_tokens.h"
#include "theme/watch_tokens.h"
#include "util/activity_art.h"
#include "util/text_style.h"
#include "widgets/svg_icon.h"
#include "widgets/text_block.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

using l10n::tr;

constexpr double kPad = 13;
constexpr double kRadius = 16;
constexpr double kHeadingSize = 12;
constexpr double kHeadingGap = 10;
constexpr double kArtMedia = 74;
constexpr double kArtOther = 58;
constexpr double kArtRadius = 13;
constexpr double kArtGap = 13;
constexpr double kArtIconStroke = 1.8;
constexpr double kTitleSize = 15;
constexpr double kDetailsSize = 13;
constexpr int kMediaLines = 2;
constexpr double kBarGap = 9;
constexpr double kBarHeight = 4;
constexpr double kBarRadius = 3;
constexpr double kBarBelow = 7;
constexpr double kTimeSize = 11;
constexpr double kRowSpacing = 8;
constexpr double kButtonPadX = 14;
constexpr double kButtonPadY = 7;
constexpr double kButtonIcon = 13;
constexpr double kButtonIconGap = 6;
constexpr double kButtonTextSize = 12.5;
constexpr int kTickMs = 1000;
// Artwork text past this many characters counts as none, before anything is decoded.
constexpr qsizetype kArtTextLimit = 2 * 1024 * 1024;

constexpr auto kHeadphones =
    "M3 14v-2a9 9 0 0 1 18 0v2M21 14a2 2 0 0 1-2 2h-1v-5h1a2 2 0 0 1 2 2ZM3 14a2 2 0 0 0 2 "
    "2h1v-5H5a2 2 0 0 0-2 2Z";
constexpr auto kGamepad =
    "M6 12h4M8 10v4M15 11h.01M18 13h.01M7 6h10a4 4 0 0 1 4 4v4a4 4 0 0 1-7 3h-4a4 4 0 0 1-7-3v-4a4 4 0 0 1 4-4Z";
constexpr auto kPlay = "M8 5v14l11-7z";

QFont headingFont() { return ts(QColor(), {.size = kHeadingSize, .weight = 600}).font(); }
QFont titleFont() { return ts(QColor(), {.size = kTitleSize, .weight = 600}).font(); }
QFont detailsFont() { return ts(QColor(), {.size = kDetailsSize}).font(); }
QFont timeFont() { return ts(QColor(), {.size = kTimeSize}).font(); }
QFont buttonFont() { return ts(QColor(), {.size = kButtonTextSize, .weight = 600}).font(); }

// Watching is tested before listening, and whatever is neither takes the theme's accent. The
// heading, the placeholder icon and the filled part of the bar share this colour; the listen
// button has fixed colours instead.
QColor accentOf(const Activity &activity, const ThemeTokens &t) {
    if (activity.isWatching()) return fixed::kActivityWatching;
    if (activity.isListening()) return fixed::kActivityListening;
    return t.accentText;
}

qint64 systemWallClock() { return QDateTime::currentMSecsSinceEpoch(); }

}  // namespace

// Geometry for one width, in widget coordinates, rebuilt on each call and not cached. An empty
// bar, time or button rectangle means that part is absent, and paintEvent() skips it.
struct ActivityCard::Layout {
    double height = 0;
    QRectF heading, art, bar, time, button;
    QList<WrappedLine> title, details;
    QPointF titleAt, detailsAt;
    double titleStep = 0, detailsStep = 0;
};

// An empty wall falls back to the system clock. The ticker is only configured here; showEvent() or
// setActivity() starts it through _syncTicker().
ActivityCard::ActivityCard(TokenSource &tokens, Activity activity, QWidget *parent, WallClock wall)
    : QWidget(parent),
      _tokens(tokens),
      _activity(std::move(activity)),
      _wall(wall ? std::move(wall) : WallClock(systemWallClock)) {
    setObjectName(QStringLiteral("ActivityCard"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, move events arrive only while a button is held, and the pointing hand over
    // the listen button would not appear on hover.
    setMouseTracking(true);
    _ticker.setInterval(kTickMs);
    connect(&_ticker, &QTimer::timeout, this, [this] { _onTick(); });
    watchTokens(this, tokens, [this](const ThemeTokens &) {
        _refreshAccessibleName();
        updateGeometry();
    });
    _anchor();
    _decodeArt();
    // Needs _anchor() to have run, since _nowMs() adds the stopwatch to the anchored time.
    _lastTick = activitycard::tickValue(_activity, _nowMs());
}

// The three comparisons must come before the assignment, which overwrites the old activity. The
// clock is re-anchored only for a new start time, so an update that merely changes the title keeps
// the running time base.
void ActivityCard::setActivity(Activity activity) {
    const bool restart = activity.startedAt != _activity.startedAt;
    const bool newArt = activity.art != _activity.art;
    const bool newKind = activity.isMedia() != _activity.isMedia();
    _activity = std::move(activity);
    if (restart) _anchor();
    // Media and other cards use different artwork sides, so a change of kind needs a decode at the
    // new size even when the art itself is the same.
    if (newArt || newKind) _decodeArt();
    _lastTick = activitycard::tickValue(_activity, _nowMs());
    _syncTicker();
    _refreshAccessibleName();
    updateGeometry();
    update();
}

// The wall clock is read only in _anchor(), so a system clock adjustment between anchors does not
// make the shown position jump.
qint64 ActivityCard::_nowMs() const { return _anchorMs + _stopwatch.elapsed(); }

void ActivityCard::_anchor() {
    _anchorMs = _wall();
    _stopwatch.restart();
}

double ActivityCard::_artSide() const { return _activity.isMedia() ? kArtMedia : kArtOther; }

void ActivityCard::_decodeArt() {
    // Raised before the early return as well, so clearing the artwork also invalidates a decode
    // still under way.
    const quint64 request = ++_artRequest;
    const std::optional<QByteArray> bytes =
        _activity.art.size() > kArtTextLimit ? std::nullopt : activityart::bytesOf(_activity.art);
    if (!bytes) {
        _art = QImage();
        update();
        return;
    }
    // The picture on screen stays until the new one is ready.
    const int pixels = int(std::ceil(_artSide() * devicePixelRatioF()));
    activityart::decodeCoveringLater(*bytes, pixels, this, [this, request](const QImage &art) {
        // A result for an earlier request would otherwise replace the newer picture or bring back
        // a cleared one.
        if (request != _artRequest) return;
        _art = art;
        update();
    });
}

// Repaints only when the value from tickValue() differs from the last one seen, so a tick that
// changes nothing costs no redraw. _clockRedraws counts the repaints requested this way.
void ActivityCard::_onTick() {
    const qint64 value = activitycard::tickValue(_activity, _nowMs());
    if (value == _lastTick) return;
    _lastTick = value;
    ++_clockRedraws;
    update();
}

void ActivityCard::_syncTicker() {
    // A hidden card, or one whose value cannot change, does not wake the window.
    if (isVisible() && activitycard::hasClock(_activity)) {
        // Starting an active QTimer restarts its interval, so frequent setActivity() calls would
        // keep pushing the next tick back.
        if (!_ticker.isActive()) _ticker.start();
    } else {
        _ticker.stop();
    }
}

void ActivityCard::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The ticker is stopped while the card is hidden, so the value may have moved on; this catches
    // up at once instead of waiting up to a second for the first tick.
    _onTick();
    _syncTicker();
}

void ActivityCard::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    _syncTicker();
}

// Builds the strings from the activity and the current time. Fields left empty take no room in
// _layout().
ActivityCard::Texts ActivityCard::texts() const {
    Texts out;
    const QString app = _activity.appName();
    if (_activity.isMedia()) {
        out.heading = (_activity.isWatching() ? l10n::tr("Смотрит") : l10n::tr("Слушает")) + QLatin1Char(' ') + app;
        out.title = _activity.title;
        out.details = _activity.artist;
        // No known length means no time text. Both values are cut to whole seconds, so a position
        // of 61999 ms is shown as 61 seconds.
        const qint64 length = activitycard::lengthMs(_activity.startedAt, _activity.endsAt);
        if (length > 0) {
            const qint64 position = activitycard::positionMs(_activity.startedAt, _activity.endsAt, _nowMs());
            out.time = activitycard::fmt(position / 1000) + QStringLiteral(" / ") + activitycard::fmt(length / 1000);
        }
        return out;
    }
    out.heading = l10n::tr("Играет в");
    // Without a title the app name takes its place, as this heading does not include the app.
    out.title = _activity.title.isEmpty() ? app : _activity.title;
    QStringList parts;
    if (!_activity.album.isEmpty()) parts << _activity.album;
    const qint64 minutes = activitycard::minutesSince(_activity.startedAt, _nowMs());
    // The first minute shows no duration, since zero is left out; with no album, five minutes give
    // just "5 мин" without a separator.
    if (minutes > 0) parts << QString::number(minutes) + QLatin1Char(' ') + l10n::tr("мин");
    out.details = parts.join(QStringLiteral(" · "));
    return out;
}

void ActivityCard::_refreshAccessibleName() {
    // What is done and by what; the running time is left to the picture.
    const Texts text = texts();
    QStringList spoken;
    for (const QString &part : {text.heading, text.title, text.details})
        if (!part.isEmpty()) spoken << part;
    setAccessibleName(spoken.join(QStringLiteral(", ")));
}

// Stacks the heading over a row with the artwork on the left and the text column on the right,
// with y as the top of that row and by running down the column. A media card 360 wide has an inner
// width of 334, its column starts at 13 + 74 + 13 = 100 and is 334 - 74 - 13 = 247 wide.
ActivityCard::Layout ActivityCard::_layout(double width) const {
    Layout l;
    const Texts text = texts();
    const double inner = std::max(1.0, width - 2 * kPad);
    double y = kPad;
    const double headingH = QFontMetricsF(headingFont()).lineSpacing();
    l.heading = QRectF(kPad, y, inner, headingH);
    y += headingH + kHeadingGap;

    const double side = _artSide();
    l.art = QRectF(kPad, y, side, side);
    const double x = kPad + side + kArtGap;
    // The lower bound of 1 keeps the wrapping width positive on a card narrower than its padding
    // and artwork.
    const double bodyW = std::max(1.0, inner - side - kArtGap);
    double by = y;
    const bool media = _activity.isMedia();
    l.titleStep = QFontMetricsF(titleFont()).lineSpacing();
    l.title = wrapTextLines(text.title, titleFont(), bodyW, media ? kMediaLines : 1);
    // Other activities keep a single title line; further lines are dropped here so that they add
    // no height.
    if (!media && l.title.size() > 1) l.title.resize(1);
    l.titleAt = QPointF(x, by);
    by += l.title.size() * l.titleStep;
    l.detailsStep = QFontMetricsF(detailsFont()).lineSpacing();
    if (!text.details.isEmpty()) {
        l.details = wrapTextLines(text.details, detailsFont(), bodyW, media ? kMediaLines : 1);
        if (!media && l.details.size() > 1) l.details.resize(1);
    }
    l.detailsAt = QPointF(x, by);
    by += l.details.size() * l.detailsStep;

    if (media) {
        // The same condition under which texts() fills in the time, so the bar and the time text
        // appear together. The bar takes 9 + 4 + 7 = 20 of height, while a missing length leaves
        // only the gap of 9.
        if (activitycard::lengthMs(_activity.startedAt, _activity.endsAt) >= 1) {
            by += kBarGap;
            l.bar = QRectF(x, by, bodyW, kBarHeight);
            by += kBarHeight + kBarBelow;
        } else {
            by += kBarGap;
        }
        // The bottom row: the time text and the listen button spread apart, the button on a
        // line of its own when both do not fit.
        QSizeF timeSize, buttonSize;
        if (!text.time.isEmpty()) {
            const QFontMetricsF m(timeFont());
            timeSize = QSizeF(m.horizontalAdvance(text.time), m.lineSpacing());
        }
        if (!_activity.actionUri.isEmpty()) {
            const QFontMetricsF m(buttonFont());
            // The width is the label plus 14 + 13 + 6 + 14 = 47, and the height is at least 7 + 13
            // + 7 = 27. paintEvent() places the icon and label with the same constants, so change
            // both together.
            buttonSize = QSizeF(
                kButtonPadX + kButtonIcon + kButtonIconGap + m.horizontalAdvance(l10n::tr("Слушать")) + kButtonPadX,
                kButtonPadY + std::max(kButtonIcon, m.lineSpacing()) + kButtonPadY);
        }
        // A default QSizeF is -1 by -1 and counts as empty, so a size left unset above marks a
        // missing part.
        const bool hasTime = !timeSize.isEmpty();
        const bool hasButton = !buttonSize.isEmpty();
        // In a column of 247, a time of 60 and a button of 100 need 168 and share the row, with
        // the button's left edge 147 into the column; a column of 150 would stack them.
        if (hasTime && hasButton && timeSize.width() + kRowSpacing + buttonSize.width() <= bodyW) {
            const double rowH = std::max(timeSize.height(), buttonSize.height());
            l.time = QRectF(QPointF(x, by + (rowH - timeSize.height()) / 2), timeSize);
            l.button =
                QRectF(QPointF(x + bodyW - buttonSize.width(), by + (rowH - buttonSize.height()) / 2), buttonSize);
            by += rowH;
        } else {
            if (hasTime) {
                l.time = QRectF(QPointF(x, by), timeSize);
                by += timeSize.height();
            }
            if (hasButton) {
                if (hasTime) by += kRowSpacing;
                l.button = QRectF(QPointF(x, by), buttonSize);
                by += buttonSize.height();
            }
        }
    }
    // The taller of the text column and the artwork decides the height. Rounding up here means the
    // conversion to int in heightForWidth() cuts nothing off.
    l.height = std::ceil(std::max(by, y + side) + kPad);
    return l;
}

int ActivityCard::heightForWidth(int width) const { return int(_layout(width).height); }

QSize ActivityCard::sizeHint() const { return {360, heightForWidth(360)}; }

// Empty when there is no button, and an empty rectangle contains no point, so the mouse handlers
// need no separate check.
QRectF ActivityCard::listenButtonRect() const { return _layout(width()).button; }

void ActivityCard::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_tokens.tokens();
    const Layout l = _layout(width());
    const Texts text = texts();
    const QColor accent = accentOf(_activity, t);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.border, 1));
    p.setBrush(t.cardBg);
    // The half-pixel inset centres the one-pixel border on pixel centres, keeping it crisp and
    // inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);

    p.setFont(headingFont());
    p.setPen(accent);
    p.drawText(l.heading, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(headingFont()).elidedText(text.heading, Qt::ElideRight, l.heading.width()));

    // The artwork cropped to fill its square, else the icon tile.
    {
        QPainterPath clip;
        clip.addRoundedRect(l.art, kArtRadius, kArtRadius);
        // The clip and the smoothing hint apply to the artwork only; restore() removes both before
        // the text is drawn.
        p.save();
        p.setClipPath(clip);
        if (!_art.isNull()) {
            const QSizeF src = _art.deviceIndependentSize();
            // The larger ratio makes the picture cover the square, and the excess is cropped
            // equally on both sides. For 200 x 100 in a side of 74 the scale is 0.74, so a 100 x
            // 100 piece starting at x = 50 is taken.
            const double scale = std::max(l.art.width() / src.width(), l.art.height() / src.height());
            const QSizeF take(l.art.width() / scale, l.art.height() / scale);
            const QRectF from(QPointF((src.width() - take.width()) / 2, (src.height() - take.height()) / 2), take);
            const double dpr = _art.devicePixelRatio();
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // drawImage() expects the source rectangle in image pixels, while the crop was worked
            // out in device-independent units.
            p.drawImage(l.art, _art, QRectF(from.topLeft() * dpr, from.size() * dpr));
        } else {
            p.fillRect(l.art, t.accentSoft);
            const double icon = l.art.width() / 2;
            SvgIcon::paint(p, QRectF(l.art.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)),
                           {.path = QString::fromLatin1(_activity.isMedia() ? kHeadphones : kGamepad),
                            .size = icon,
                            .color = accent,
                            .strokeWidth = kArtIconStroke});
        }
        p.restore();
    }

    // Uses the painter's current font and pen, so both must be set before each call. The position
    // is a copy, and the extra 2 of width leaves slack for rounding in the measured line.
    const auto drawLines = [&p](const QList<WrappedLine> &lines, QPointF at, double step) {
        for (const WrappedLine &line : lines) {
            p.drawText(QRectF(at, QSizeF(line.width + 2, step)), Qt::AlignLeft | Qt::AlignVCenter, line.text);
            at.ry() += step;
        }
    };
    p.setFont(titleFont());
    p.setPen(t.text);
    drawLines(l.title, l.titleAt, l.titleStep);
    p.setFont(detailsFont());
    p.setPen(t.dim);
    drawLines(l.details, l.detailsAt, l.detailsStep);

    if (!l.bar.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.border);
        p.drawRoundedRect(l.bar, kBarRadius, kBarRadius);
        const double f = activitycard::fraction(_activity.startedAt, _activity.endsAt, _nowMs());
        if (f > 0) {
            p.setBrush(accent);
            p.drawRoundedRect(QRectF(l.bar.topLeft(), QSizeF(l.bar.width() * f, l.bar.height())), kBarRadius,
                              kBarRadius);
        }
    }
    if (!l.time.isEmpty()) {
        p.setFont(timeFont());
        p.setPen(t.faint);
        p.drawText(l.time, Qt::AlignLeft | Qt::AlignVCenter, text.time);
    }
    if (!l.button.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(fixed::kActivityListening);
        p.drawRoundedRect(l.button, l.button.height() / 2, l.button.height() / 2);
        const QRectF icon(l.button.left() + kButtonPadX, l.button.center().y() - kButtonIcon / 2, kButtonIcon,
                          kButtonIcon);
        SvgIcon::paint(p, icon,
                       {.path = QString::fromLatin1(kPlay),
                        .size = kButtonIcon,
                        .color = fixed::kActivityListenInk,
                        .strokeWidth = 2});
        p.setFont(buttonFont());
        p.setPen(fixed::kActivityListenInk);
        p.drawText(
            QRectF(icon.right() + kButtonIconGap, l.button.top(), l.button.right() - icon.right(), l.button.height()),
            Qt::AlignLeft | Qt::AlignVCenter, l10n::tr("Слушать"));
    }
}

void ActivityCard::mouseMoveEvent(QMouseEvent *event) {
    const bool over = listenButtonRect().contains(event->position());
    if (over) setCursor(Qt::PointingHandCursor);
    else unsetCursor();
    QWidget::mouseMoveEvent(event);
}

// Remembers whether the left press began on the button, for mouseReleaseEvent() to check. Other
// presses go to QWidget, which ignores them so that the parent can handle them.
void ActivityCard::mousePressEvent(QMouseEvent *event) {
    _pressedOnButton = event->button() == Qt::LeftButton && listenButtonRect().contains(event->position());
    if (_pressedOnButton) event->accept();
    else QWidget::mousePressEvent(event);
}

void ActivityCard::mouseReleaseEvent(QMouseEvent *event) {
    // A click needs both press and release on the button, so dragging off it before letting go
    // cancels.
    const bool tap =
        _pressedOnButton && event->button() == Qt::LeftButton && listenButtonRect().contains(event->position());
    _pressedOnButton = false;
    if (tap) {
        event->accept();
        _open();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// Reached only by a click on the button, which _layout() places only for a media activity with a
// non-empty actionUri.
void ActivityCard::_open() {
    // Only addresses the app lets out, and the music service's own scheme.
    platform::UrlLauncher::instance().openExternal(_activity.actionUri, [](const QString &address) {
        return safeExternalUri(address, {QStringLiteral("spotify")});
    });
}
