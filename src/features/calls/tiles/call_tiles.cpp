/*
 * Works out how a call's tiles share the available area and draws each tile. buildTileSources()
 * lists the cameras and screens of a room, gridDims() and tileSizeFor() look for the column count
 * with the largest tiles, and CallGrid places the widgets it is given at that size. A CallTile is
 * a stack of child widgets; refresh() reads the room again on its changed signal, decides which
 * children show and ends in _layout(). Pointer input becomes a tap, a double tap or a context
 * request through two single-shot timers and the shared _gestureDone flag.
 */
#include "features/calls/tiles/call_tiles.h"

#include "features/calls/kit/call_icons.h"
#include "features/calls/kit/call_kit.h"
#include "features/calls/tiles/call_tiles_metrics.h"
#include "l10n/l10n.h"
#include "platform/rtc/rtc_video_view.h"
#include "theme/call_palette.h"
#include "util/identity.h"
#include "util/text_style.h"
#include "widgets/grad_avatar.h"
#include "widgets/svg_icon.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace call_tiles {

// Gives the largest tile of the fixed aspect that fits a columns × rows grid. It starts from the
// width: at 810 wide with two columns and a gap of 10, each tile gets 400. If the rows then
// overflow the height, the height decides and the width follows from the aspect. A single tile
// ignores the aspect and fills the area. Areas smaller than the gaps give 0, not a negative size.
QSizeF _tileSide(int columns, int rows, double width, double height, double gap) {
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    const double availW = width - (columns - 1) * gap;
    const double availH = height - (rows - 1) * gap;
    if (columns == 1 && rows == 1) return {std::max(0.0, availW), std::max(0.0, availH)};
    // The shape of the whole area picks the aspect: upright or square areas get the tall one,
    // others the wide one.
    const double aspect = width <= height ? kTallAspect : kWideAspect;
    double w = availW / columns;
    double h = w / aspect;
    if (rows * h > availH) {
        h = availH / rows;
        w = aspect * h;
    }
    return {std::max(0.0, w), std::max(0.0, h)};
}

namespace {

QFont tileFont(double size, int weight) { return ts(CallPalette::kText, {.size = size, .weight = weight}).font(); }

// Over the picture: the corners outside the rounded frame in the ground colour, the border that
// lightens under the pointer and the speaking ring. Takes no input. Its corner shape is made once
// per size, since the frame is painted again with every new picture under it.
class TileFrame : public QWidget {
public:
    explicit TileFrame(QWidget *parent)
        : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Set this before the first resize: the corner shape is built from it in resizeEvent(), and a
    // later change would not reach that shape until the size changes.
    double radius = kRadius;
    double hover = 0;  // 0 … 1
    bool ring = false;

protected:
    void resizeEvent(QResizeEvent *) override {
        const QRectF box = QRectF(rect());
        QPainterPath outside;
        outside.addRect(box);
        QPainterPath inside;
        inside.addRoundedRect(box, radius, radius);
        _corners = outside.subtracted(inside);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        // The video below is a plain rectangle. Covering its corners with the ground colour is
        // what makes it look rounded.
        p.fillPath(_corners, CallPalette::kGround);
        const QColor a = CallPalette::kBorder;
        const QColor b = CallPalette::kBorderHover;
        // Blends each colour channel linearly: from 40 to 60 at hover 0.5 gives 50.
        const auto mix = [this](int x, int y) { return int(std::lround(x + (y - x) * hover)); };
        p.setPen(QPen(QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue())), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        if (ring) {
            p.setPen(QPen(CallPalette::accent(), kRingWidth));
            // Half the pen's width inwards keeps the whole ring inside the widget, where it is not
            // clipped.
            const double in = kRingWidth / 2;
            p.drawRoundedRect(box.adjusted(in, in, -in, -in), radius, radius);
        }
    }

private:
    QPainterPath _corners;
};

// The dark pill at the bottom left: the speaking bars (a child, so that they move), then the
// crossed microphone and speaker, then the label.
class NameBadge : public QWidget {
public:
    NameBadge(bool compact, QWidget *parent)
        : QWidget(parent),
          _compact(compact) {
        setObjectName(QStringLiteral("CallTileBadge"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        equalizer =
            new Equalizer(CallPalette::accent(), true, compact ? kCompactEqualizerHeight : kEqualizerHeight, this);
    }
    Equalizer *equalizer;

    // Computes the pill's width from the parts that will show, then limits it to maxWidth; a label
    // that no longer fits is elided in _draw(). The width sums here must match the x steps there,
    // or the label gets too little room. The size changes here, so the caller positions the badge
    // afterwards.
    void set(QString label, bool speaking, bool micOff, bool mutedForMe, int maxWidth) {
        _label = std::move(label);
        _micOff = micOff;
        _muted = mutedForMe;
        equalizer->setVisible(speaking);
        const int h = _compact ? kCompactBadgeHeight : kBadgeHeight;
        int w = 2 * kBadgePadX + QFontMetrics(_font()).horizontalAdvance(_label);
        if (speaking) w += equalizer->width() + kBadgeGap;
        if (micOff) w += int(kBadgeIcon) + kBadgeGap;
        if (mutedForMe) w += int(kBadgeIcon) + kBadgeGap;
        resize(std::max(0, std::min(w, maxWidth)), h);
        equalizer->move(kBadgePadX, (h - equalizer->height()) / 2);
        // Dropping the cached picture makes the next paint draw the new content.
        _picture = QPixmap();
        update();
    }

protected:
    // The badge lies over the picture and is painted again with every frame: it keeps its picture.
    void paintEvent(QPaintEvent *) override {
        const qreal ratio = devicePixelRatioF();
        // The cache is also redrawn when the pixel ratio changes, as when the window moves to
        // another screen, since the old picture would look blurred or be the wrong size.
        if (_picture.isNull() || _picture.devicePixelRatio() != ratio) {
            // The picture is made in device pixels but drawn in logical ones: an 80 × 22 badge at
            // ratio 2 gets 160 × 44 pixels.
            _picture = QPixmap(size() * ratio);
            _picture.setDevicePixelRatio(ratio);
            _picture.fill(Qt::transparent);
            QPainter p(&_picture);
            _draw(p);
        }
        QPainter(this).drawPixmap(0, 0, _picture);
    }

private:
    void _draw(QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(CallPalette::kBadge);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        // Leaves room for the speaking bars, which are a child widget and not part of the cached
        // picture. isHidden() reports the choice made in set() even while the window itself is not
        // shown.
        double x = kBadgePadX + (!equalizer->isHidden() ? equalizer->width() + kBadgeGap : 0);
        const double iconY = (height() - kBadgeIcon) / 2;
        if (_micOff) {
            SvgIcon::paintStroked(p, QRectF(x, iconY, kBadgeIcon, kBadgeIcon),
                                  crossedOut(QLatin1String(call_icons::kMic)), CallPalette::kDangerText, 2);
            x += kBadgeIcon + kBadgeGap;
        }
        if (_muted) {
            SvgIcon::paintStroked(p, QRectF(x, iconY, kBadgeIcon, kBadgeIcon),
                                  crossedOut(QLatin1String(call_icons::kSpeaker)), CallPalette::kDangerText, 2);
            x += kBadgeIcon + kBadgeGap;
        }
        p.setFont(_font());
        p.setPen(CallPalette::kText);
        const QRectF text(x, 0, width() - x - kBadgePadX, height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(_label, Qt::ElideRight, int(std::max(0.0, text.width()))));
    }

    QFont _font() const { return tileFont(_compact ? kCompactLabelSize : kLabelSize, 600); }

    bool _compact;
    QString _label;
    bool _micOff = false;
    bool _muted = false;
    QPixmap _picture;
};

// "ТРАНСЛЯЦИЯ" on the brand colour at the top right of a full-size screen tile.
class LiveMark : public QWidget {
public:
    explicit LiveMark(QWidget *parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("CallTileLive"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Sized once from its text, which is measured and drawn with the same font.
        resize(QFontMetrics(_font()).horizontalAdvance(_text()) + 2 * kLivePadX, kLiveHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        paintBrandLabel(p, QRectF(rect()), kLiveRadius, _font(), _text());
    }

private:
    static QString _text() { return l10n::tr("ТРАНСЛЯЦИЯ"); }
    static QFont _font() { return tileFont(kLiveSize, 800); }
};

}  // namespace
}  // namespace call_tiles

// The prefix keeps a participant's camera and shared screen apart, since both carry the same
// identity: "cam:anna" and "screen:anna".
QString CallTileSource::key() const {
    return QLatin1String(screen ? "screen:" : "cam:") + (participant ? participant->identity : QString());
}

QString callLayoutName(CallLayout layout) {
    switch (layout) {
    case CallLayout::grid: return QStringLiteral("CallLayout.grid");
    case CallLayout::focus: return QStringLiteral("CallLayout.focus");
    case CallLayout::auto_: return QStringLiteral("CallLayout.auto");
    }
    return {};
}

// The first match wins: no participant gives an empty name, the user's own tile says "Вы", then
// comes the given name and last the identity. The user is recognised by the participant's own flag
// or by being the native room's local participant.
QString tileName(const LiveKitRoom &room, const LiveKitRoom::Participant &participant) {
    if (!participant) return {};
    const platform::RtcRoom *native = room.nativeRoom();
    if (participant->local || (native && native->localParticipant() == participant)) return l10n::tr("Вы");
    if (!participant->name.isEmpty()) return participant->name;
    return participant->identity;
}

// Everyone gets a camera entry, with or without a video track; shared screens follow after all
// cameras. With A and B present and B sharing, the list is A's camera, B's camera, B's screen.
QList<CallTileSource> buildTileSources(const LiveKitRoom &room) {
    const QList<LiveKitRoom::Participant> people = room.participants();
    QList<CallTileSource> sources;
    for (const auto &p : people) sources.append({p, false});
    for (const auto &p : people)
        if (room.screenTrackOf(p)) sources.append({p, true});
    return sources;
}

// Tries each column count from `count` down to 1 and keeps the one whose tile has the largest
// area.
GridDims gridDims(int count, double width, double height) {
    if (count <= 1) return {1, 1};
    if (width <= 0 || height <= 0) {
        // Before the area has a size there is nothing to compare, so a near-square grid is used: 5
        // tiles give ceil(2.24) = 3 columns and ceil(5 / 3) = 2 rows.
        const int columns = int(std::ceil(std::sqrt(double(count))));
        return {columns, int(std::ceil(double(count) / columns))};
    }
    GridDims best;
    double bestArea = -1;
    for (int c = count; c >= 1; --c) {
        const int r = int(std::ceil(double(count) / c));
        const QSizeF tile = call_tiles::_tileSide(c, r, width, height);
        const double area = tile.width() * tile.height();
        // A later candidate must win by more than the epsilon, so on a tie the larger column
        // count, tried first, stays, and rounding noise cannot flip the choice.
        if (area > bestArea + call_tiles::kAreaEpsilon) {
            bestArea = area;
            best = {c, r};
        }
    }
    return best;
}

QSizeF tileSizeFor(int count, double width, double height) {
    const GridDims dims = gridDims(count, width, height);
    return call_tiles::_tileSide(dims.columns, dims.rows, width, height, call_tiles::kGap);
}

// ---- CallGrid ------------------------------------------------------------------------------------

CallGrid::CallGrid(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("CallGrid"));
}

// Takes over the given widgets as children and gets rid of those no longer listed; a tile in both
// lists lives on. Listed pointers must stay valid while the grid holds them, since _layout() uses
// them directly.
void CallGrid::setTiles(QList<QWidget *> tiles) {
    for (QWidget *old : std::as_const(_tiles))
        if (!tiles.contains(old)) old->deleteLater();
    _tiles = std::move(tiles);
    for (QWidget *tile : std::as_const(_tiles)) {
        // A widget that changes parent is hidden by Qt, so show() has to follow.
        tile->setParent(this);
        tile->show();
    }
    _layout();
}

void CallGrid::resizeEvent(QResizeEvent *) { _layout(); }

void CallGrid::_layout() {
    if (_tiles.isEmpty()) return;
    const int n = int(_tiles.size());
    const QSizeF tile = tileSizeFor(n, width(), height());
    const double gap = call_tiles::kGap;
    // As many tiles in a row as fit the width at this size: the chosen column count.
    const int perRow = std::max(1, int(std::floor((width() + gap + 0.001) / (tile.width() + gap))));
    // Division rounded up: 5 tiles at 3 per row give (5 + 2) / 3 = 2 rows.
    const int rows = (n + perRow - 1) / perRow;
    const double blockH = rows * tile.height() + (rows - 1) * gap;
    double y = (height() - blockH) / 2;
    for (int r = 0; r < rows; ++r) {
        const int first = r * perRow;
        const int inRow = std::min(perRow, n - first);
        // Measured for each row, so a short last row is centred too: of 5 tiles at 3 per row, the
        // last 2 sit in the middle.
        const double rowW = inRow * tile.width() + (inRow - 1) * gap;
        double x = (width() - rowW) / 2;
        for (int i = 0; i < inRow; ++i) {
            const QRectF box(x, y, tile.width(), tile.height());
            // Only the final box is rounded; x and y stay fractional, so rounding errors do not
            // add up along a row.
            _tiles[first + i]->setGeometry(box.toRect());
            x += tile.width() + gap;
        }
        y += tile.height() + gap;
    }
}

// ---- CallTile ------------------------------------------------------------------------------------

CallTile::CallTile(LiveKitRoom &room, CallTileSource source, bool compact, bool mirror, QWidget *parent)
    : QWidget(parent),
      _room(&room),
      _source(std::move(source)),
      _compact(compact),
      _mirror(mirror) {
    setObjectName(QStringLiteral("CallTile"));
    // The tile paints its whole box, so a new frame never repaints what lies under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    _video = new platform::RtcVideoView(this);
    // The children let the mouse through, so that every press reaches the tile and its gesture
    // handling.
    _video->setAttribute(Qt::WA_TransparentForMouseEvents);
    _avatar = new GradAvatar({}, this);
    _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    const double icon = compact ? call_tiles::kCompactScreenIcon : call_tiles::kScreenIcon;
    _screenIcon = new SvgIcon(
        {.path = QLatin1String(call_icons::kScreen), .size = icon, .color = CallPalette::kMuted, .strokeWidth = 1.8},
        this);
    _screenIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *frame = new call_tiles::TileFrame(this);
    // The radius goes in before the first _layout() gives the frame its size and thereby its
    // corner shape.
    frame->radius = _radius();
    _frame = frame;
    auto *badge = new call_tiles::NameBadge(compact, this);
    _badge = badge;
    _equalizer = badge->equalizer;
    _live = new call_tiles::LiveMark(this);
    auto *chipIcon = new SvgIcon({.path = QLatin1String(call_icons::kScreen),
                                  .size = call_tiles::kChipIcon,
                                  .color = CallPalette::accent(),
                                  .strokeWidth = 2});
    _chip = new CallChip({chipIcon}, this);
    _chip->setObjectName(QStringLiteral("CallTileScreenChip"));
    _chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    _chip->adjustSize();

    _hover.setStartValue(0.0);
    _hover.setEndValue(1.0);
    _hover.setDuration(call_tiles::kHoverMs);
    connect(&_hover, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        static_cast<call_tiles::TileFrame *>(_frame)->hover = v.toDouble();
        _frame->update();
    });
    _longPress.setSingleShot(true);
    _longPress.setInterval(call_tiles::kLongPressMs);
    connect(&_longPress, &QTimer::timeout, this, [this] {
        // Marks the gesture as used up, so the release after a long press is not taken as a tap as
        // well.
        _gestureDone = true;
        if (onContext) onContext(_pressGlobal);
    });
    _tapLater.setSingleShot(true);
    _tapLater.setInterval(QApplication::doubleClickInterval());
    connect(&_tapLater, &QTimer::timeout, this, [this] {
        if (onTap) onTap();
    });
    // By now all the children exist, which refresh() relies on: it sets up and places every one of
    // them.
    connect(&room, &LiveKitRoom::changed, this, &CallTile::refresh);
    refresh();
}

double CallTile::_radius() const { return _compact ? call_tiles::kCompactRadius : call_tiles::kRadius; }

// These queries use isHidden(), which tells what refresh() chose even when the tile or its window
// is not on screen.
bool CallTile::showsPicture() const { return !_video->isHidden(); }
bool CallTile::showsAvatar() const { return !_avatar->isHidden(); }
bool CallTile::showsScreenIcon() const { return !_screenIcon->isHidden(); }
bool CallTile::showsLiveMark() const { return !_live->isHidden(); }
bool CallTile::showsScreenChip() const { return !_chip->isHidden(); }
bool CallTile::showsEqualizer() const { return !_equalizer->isHidden(); }

// Rebuilds everything shown from the room, so it can be called at any time and any number of
// times. Without a room or participant it leaves the tile as it was. Exactly one of the picture,
// the avatar and the screen icon ends up showing: the picture with a track, otherwise the icon on
// a screen tile and the avatar on a camera tile.
void CallTile::refresh() {
    if (!_room || !_source.participant) return;
    const LiveKitRoom &room = *_room;
    const LiveKitRoom::Participant &p = _source.participant;
    const bool screen = _source.screen;
    const QString name = tileName(room, p);
    _label = screen ? name + QStringLiteral(" · ") + l10n::tr("демонстрация") : name;
    const bool local = p->local;
    // Speaking and a closed microphone are shown on the camera tile only, while being muted for
    // the user marks the screen tile too.
    _speaking = !screen && p->speaking;
    _micOff = !screen && !room.micEnabledOf(p);
    _mutedForMe = !local && room.isParticipantMuted(p->identity);
    std::shared_ptr<platform::RtcVideoTrack> track;
    // Hidden video concerns the camera alone: such a participant has no track here and falls back
    // to the avatar, while a shared screen still shows.
    if (screen) track = room.screenTrackOf(p);
    else if (!room.hiddenVideo().contains(p->identity)) track = room.cameraTrackOf(p);
    _video->setTrack(track);
    // A screen is shown whole, with bands if the shapes differ; a camera fills the tile and may
    // lose its edges.
    _video->setFit(screen ? platform::RtcVideoView::Fit::contain : platform::RtcVideoView::Fit::cover);
    _mirrored = !screen && local && _mirror;
    _video->setMirrored(_mirrored);
    _video->setVisible(bool(track));

    // The avatar prefers the participant's real name, so the user's own tile does not take its
    // initials from "Вы".
    const Identity id = displayFor(p->name.isEmpty() ? name : p->name);
    _avatar->setArgs({.av = id.gradient,
                      .txt = id.initials,
                      .size = _compact ? call_tiles::kCompactAvatar : call_tiles::kAvatar,
                      .fontSize = _compact ? call_tiles::kCompactAvatarFont : call_tiles::kAvatarFont});
    _avatar->setVisible(!screen && !track);
    _screenIcon->setVisible(screen && !track);
    _live->setVisible(screen && !_compact);
    // The chip and the live mark share the top right corner. One needs a camera tile and the other
    // a screen tile, so they do not meet.
    _chip->setVisible(!screen && !_compact && room.screenTrackOf(p));
    static_cast<call_tiles::TileFrame *>(_frame)->ring = _speaking;
    _frame->update();
    _layout();
}

// The raise() calls set the stacking: the frame goes above the video to cover its corners, and
// then the badge, the live mark and the chip go above the frame.
void CallTile::_layout() {
    const QRect box = rect();
    _video->setGeometry(box.adjusted(1, 1, -1, -1));
    _frame->setGeometry(box);
    _frame->raise();
    const QSize a = _avatar->sizeHint();
    _avatar->setGeometry(QRect(QPoint((width() - a.width()) / 2, (height() - a.height()) / 2), a));
    const QSize s = _screenIcon->sizeHint();
    _screenIcon->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
    const int inset = _compact ? call_tiles::kCompactBadgeInset : call_tiles::kBadgeInset;
    // The badge sizes itself here, so it must come before the move below, which uses its height to
    // stand on the bottom inset.
    static_cast<call_tiles::NameBadge *>(_badge)->set(_label, _speaking, _micOff, _mutedForMe,
                                                      std::max(0, width() - 2 * inset));
    _badge->move(inset, height() - inset - _badge->height());
    _badge->raise();
    _live->move(width() - call_tiles::kCornerInset - _live->width(), call_tiles::kCornerInset);
    _live->raise();
    _chip->move(width() - call_tiles::kCornerInset - _chip->width(), call_tiles::kCornerInset);
    _chip->raise();
}

void CallTile::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (showsPicture() && !_source.screen) {
        // A covering picture hides all but the one-pixel edge, which the frame draws over.
        const QRect r = rect();
        for (const QRect &edge : {QRect(0, 0, r.width(), 1), QRect(0, r.height() - 1, r.width(), 1),
                                  QRect(0, 0, 1, r.height()), QRect(r.width() - 1, 0, 1, r.height())})
            p.fillRect(edge, CallPalette::kPanel);
        return;
    }
    // The tile is declared opaque and so must fill its whole box: the ground colour first for the
    // corners, then the rounded panel. A screen picture takes this path too, since its bands can
    // leave parts of the tile uncovered.
    p.fillRect(rect(), CallPalette::kGround);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(CallPalette::kPanel);
    p.drawRoundedRect(QRectF(rect()), _radius(), _radius());
}

void CallTile::resizeEvent(QResizeEvent *) { _layout(); }

void CallTile::enterEvent(QEnterEvent *) {
    _hovered = true;
    _hover.setDirection(QAbstractAnimation::Forward);
    // A running animation simply turns round from its present value; only a stopped one is
    // started.
    if (_hover.state() != QAbstractAnimation::Running) _hover.start();
}

void CallTile::leaveEvent(QEvent *) {
    _hovered = false;
    _hover.setDirection(QAbstractAnimation::Backward);
    if (_hover.state() != QAbstractAnimation::Running) _hover.start();
}

// The right button asks for the context action at once. The left button only starts the long-press
// timer, and what the gesture becomes is decided by that timer or by the release.
void CallTile::mousePressEvent(QMouseEvent *event) {
    event->accept();
    // Kept because the long press fires later, when there is no event to ask for the position.
    _pressGlobal = event->globalPosition().toPoint();
    if (event->button() == Qt::RightButton) {
        if (onContext) onContext(_pressGlobal);
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    _gestureDone = false;
    _longPress.start();
}

// A release counts as a tap only if neither a long press nor a double click has used the gesture
// and the pointer is still over the tile.
void CallTile::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    _longPress.stop();
    if (_gestureDone || !rect().contains(event->position().toPoint())) return;
    // With a double-tap action a tap waits until no second tap can follow.
    if (onDoubleTap) _tapLater.start();
    else if (onTap) onTap();
}

// Qt sends press, release, double click, release. The first release has started the delayed tap,
// which is cancelled here so that a double tap does not also run onTap.
void CallTile::mouseDoubleClickEvent(QMouseEvent *event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    _tapLater.stop();
    _longPress.stop();
    _gestureDone = true;  // the release that follows ends this gesture, not a new tap
    if (onDoubleTap) onDoubleTap();
}
