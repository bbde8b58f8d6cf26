#pragma once
// The media viewer's pure rules: the wrapping pager's arithmetic, the keys, the zoom matrices,
// the date line, the thumbnail strip, the menu's placement and the flying image's geometry.
// MediaViewer and its tests use them; nothing here touches a widget.

#include "models/message.h"

#include <QDate>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>

namespace viewer {

// ---- Pager --------------------------------------------------------------------------------------

/// The item a page shows: 0 below two items, else the page modulo n, never negative.
qint64 realIndex(qint64 page, qint64 n);
/// The page the pager opens at: the index alone below two items, else a lap in, so that the
/// user can page backwards as far as forwards.
qint64 startPage(qint64 index, qint64 n);
/// The page a tap on thumbnail `tapped` jumps to from `page`, on the same lap.
qint64 stripJumpPage(qint64 page, qint64 tapped, qint64 n);

// ---- Keys ---------------------------------------------------------------------------------------

enum class KeyAction {
    ignored,
    swallowed,
    closeMenu,
    leaveFullScreen,
    close,
    previous,
    next,
    toggleVideo,
    toggleFullScreen
};

struct KeyContext {
    bool menuOpen = false;
    bool fullScreen = false;
    bool hasVideoPage = false;  // a video page offers its handle
    bool currentIsVideo = false;
};

/// What a key press does. A held key's repeats of the viewer's own keys are swallowed, so they
/// act once; any other key is ignored and goes on to the window's shortcuts.
KeyAction keyAction(int key, bool autoRepeat, const KeyContext &c);

// ---- Zoom ---------------------------------------------------------------------------------------

/// The largest of the lengths of the matrix's x and y axis vectors.
double largestAxisScale(const QTransform &m);
/// The matrix for scale `x` from `base` (whose scale is taken from it), about the window's
/// centre; below 1.1 the translation is drawn towards the centred one, exactly centred at 1.
QTransform zoomTarget(const QTransform &base, double x, QSizeF window);

struct WheelZoom {
    enum Kind { none, reset, animate } kind = none;
    QTransform target{};
};
/// One wheel step by `factor` from `base`: nothing at a limit, identity at or below 1.02.
WheelZoom wheelZoom(const QTransform &base, double factor, QSizeF window);
/// The matrix between two scale-and-translate matrices at `t` (0..1), component by component.
QTransform blendZoom(const QTransform &from, const QTransform &to, double t);
/// Keeps a zoomed picture (the page rectangle under `m`) covering the page: no margin past its
/// edges.
QTransform clampPan(const QTransform &m, QSizeF page);

// ---- Chrome -------------------------------------------------------------------------------------

/// The message's time as "HH:mm" in local time, else its stored time text.
QString timeLabelOf(const Message &m);
/// The date line under the sender: "сегодня в 14:05", "03.02.2025 в 09:30", the time alone, or empty.
QString fmtWhen(const Message &m, const QDate &today);
/// The empty lead before the first and after the last slot of a strip `width` wide.
double stripLead(double width);
/// The scroll offset that puts thumbnail `index` in the middle.
double stripCentredOffset(qint64 index, double width, qint64 n);

// ---- Menu ---------------------------------------------------------------------------------------

/// The menu panel's top-left corner for a request at `at` (the viewer's coordinates); 8 from
/// every edge, and at 8, 8 in a window too small for that rule.
QPointF menuOrigin(QPointF at, QSizeF window);

// ---- Open and close transition -------------------------------------------------------------------

struct HeroContext {
    bool openDone = false;
    bool closing = false;
    bool hasFrom = false;
    qint64 index = 0;
    qint64 startIndex = 0;
    bool hasSize = false;     // the file's w and h are both above 0
    bool hasPicture = false;  // a picture to fly
};
/// Whether the flying image is shown instead of the pages.
bool heroActive(const HeroContext &c);
/// A w × h picture fitted into the window without cropping, centred.
QRectF fittedRect(qint64 w, qint64 h, QSizeF window);
/// The flying image's rectangle: from the tile at t = 0 to the fitted one at t = 1.
QRectF heroRect(const QRectF &from, const QRectF &fitted, double t);
/// Its corner radius: 13 at the tile, square at the fitted size.
double heroRadius(double t);

}  // namespace viewer
