#pragma once
// The tiles of the call screen: one per camera and one per shared screen of a media room
// (CallTileSource, buildTileSources), the name a tile shows (tileName), the grid that sizes and places
// them (gridDims, tileSizeFor, CallGrid) and the layout choice the call screen keeps (CallLayout).

#include "state/live_kit_room.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class Equalizer;
class GradAvatar;
class SvgIcon;

namespace platform {
class RtcVideoView;
}

struct CallTileSource {
    LiveKitRoom::Participant participant;
    bool screen = false;

    /// "screen:" or "cam:" and the participant's identity: the tile's view and focus key.
    QString key() const;
    bool operator==(const CallTileSource &) const = default;
};

enum class CallLayout { grid, focus, auto_ };
/// "CallLayout." and the value's name ("CallLayout.auto" for auto_).
QString callLayoutName(CallLayout layout);

/// "Вы" for the room's local participant, else its display name, else its identity.
QString tileName(const LiveKitRoom &room, const LiveKitRoom::Participant &participant);
/// A camera source per participant (local first, then by join time), then a screen source per
/// participant whose screen-share track exists, in the same order.
QList<CallTileSource> buildTileSources(const LiveKitRoom &room);

struct GridDims {
    int columns = 1;
    int rows = 1;
    bool operator==(const GridDims &) const = default;
};
/// The columns and rows for `count` tiles in an area: the count whose tile is largest, a larger
/// column count winning near-equal areas; ceil(sqrt(count)) columns for an area without size.
GridDims gridDims(int count, double width, double height);
/// Every tile's size for `count` tiles in the area, with a gap of 10.
QSizeF tileSizeFor(int count, double width, double height);

namespace call_tiles {
/// The largest tile of the layout's aspect (9:16 in a tall area, else 16:9) that fits
/// columns x rows with `gap` between them; a 1 x 1 layout takes the whole area.
QSizeF _tileSide(int columns, int rows, double width, double height, double gap = 0);
}  // namespace call_tiles

/// Boxes its tiles to tileSizeFor() and flows them in centred rows with 10 between them.
class CallGrid : public QWidget {
public:
    explicit CallGrid(QWidget *parent = nullptr);
    /// The tiles in display order; the grid takes them as children and places them.
    void setTiles(QList<QWidget *> tiles);
    const QList<QWidget *> &tiles() const { return _tiles; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _layout();
    QList<QWidget *> _tiles;
};

/// One participant's camera or screen: the picture (or its avatar or a screen icon), the frame
/// with the speaking ring and the name badge. Follows the room's changes; a new frame repaints
/// this tile's picture only.
class CallTile : public QWidget {
public:
    CallTile(LiveKitRoom &room, CallTileSource source, bool compact = false, bool mirror = false,
             QWidget *parent = nullptr);

    std::function<void()> onTap;
    std::function<void()> onDoubleTap;
    /// A secondary click or the start of a long press, with the pointer's screen position.
    std::function<void(QPoint globalPos)> onContext;

    /// Re-reads the room: what the tile shows.
    void refresh();
    const CallTileSource &source() const { return _source; }

    // What the tile shows now.
    QString label() const { return _label; }
    bool isSpeaking() const { return _speaking; }
    bool showsMicOff() const { return _micOff; }
    bool showsMutedForMe() const { return _mutedForMe; }
    bool showsPicture() const;
    bool showsAvatar() const;
    bool showsScreenIcon() const;
    bool showsLiveMark() const;
    bool showsScreenChip() const;
    bool showsEqualizer() const;
    bool isMirrored() const { return _mirrored; }
    bool isHovered() const { return _hovered; }
    platform::RtcVideoView *videoView() const { return _video; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void _layout();
    double _radius() const;

    QPointer<LiveKitRoom> _room;
    CallTileSource _source;
    bool _compact;
    bool _mirror;
    QString _label;
    bool _speaking = false;
    bool _micOff = false;
    bool _mutedForMe = false;
    bool _mirrored = false;
    bool _hovered = false;
    platform::RtcVideoView *_video;
    GradAvatar *_avatar;
    SvgIcon *_screenIcon;
    QWidget *_frame;  // corners, border and speaking ring over the picture
    QWidget *_badge;
    Equalizer *_equalizer;
    QWidget *_live;
    QWidget *_chip;
    QVariantAnimation _hover;
    QTimer _longPress;
    QTimer _tapLater;
    QPoint _pressGlobal;
    bool _gestureDone = false;
};
