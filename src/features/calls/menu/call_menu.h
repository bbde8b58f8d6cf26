#pragma once
// The one context menu of the call views: a floating dark panel of entries (header, section,
// separator, item, radio, volume slider) over a transparent layer that covers the window and
// eats every press outside the panel. Opened by showCallMenu; the call screen's menus, the
// participants panel and the tiles' context actions use it.

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <variant>

struct CallMenuHeader {
    QString name;
    std::function<void()> onTap;
};
struct CallMenuSection {
    QString title;
};
struct CallMenuSeparator {};
struct CallMenuItem {
    QString icon;  // SVG path, 24-unit box
    QString label;
    std::function<void()> onTap = {};  // none: the item is inert
    bool danger = false;
    bool disabled = false;
    bool checked = false;
    bool keepOpen = false;  // a tap keeps the menu open and reads the entries again
    std::optional<QString> hint = std::nullopt;
};
struct CallMenuRadio {
    QString label;
    bool selected = false;
    std::function<void()> onTap = {};
    std::optional<QString> hint = std::nullopt;
};
struct CallMenuSlider {
    QString label;
    double value = 1;  // 0 … 2; 1 is 100 %
    std::function<void(double)> onChanged = {};
};

using CallMenuEntry =
    std::variant<CallMenuHeader, CallMenuSection, CallMenuSeparator, CallMenuItem, CallMenuRadio, CallMenuSlider>;
using CallMenuEntries = std::function<QList<CallMenuEntry>()>;

namespace call_menu {

/// The height a kind of entry takes.
double entryHeight(const CallMenuEntry &entry);
/// 10 plus the entries' heights: the panel's height for placement.
double estimateHeight(const QList<CallMenuEntry> &entries);
/// Where a panel of `height` opens for `anchor` in a window of `window` size: at the anchor when
/// it fits, flipped left of or above it near the right or bottom edge, clamped 8 from the edges;
/// in a window too small for that, at 8 (or 0) and cut to the window.
QRectF placement(QPointF anchor, double height, QSizeF window);

}  // namespace call_menu

/// What showCallMenu hands back: the overlay while it is open, its idempotent close and the
/// rebuild that reads the entries again.
struct CallMenuHandle {
    QPointer<QWidget> overlay;
    std::function<void()> close;
    std::function<void()> rebuild;
};

/// Opens the menu over the top-level window of `context`, for `globalAnchor` (a screen position).
/// Returns at once.
CallMenuHandle showCallMenu(QWidget *context, QPoint globalAnchor, CallMenuEntries entries);

/// The same, reading the entries again whenever `notifier` signals `changed()` (the call's room),
/// so that an open menu shows fresh labels.
template <class Notifier>
CallMenuHandle showCallMenu(QWidget *context, QPoint globalAnchor, CallMenuEntries entries, Notifier *notifier) {
    CallMenuHandle handle = showCallMenu(context, globalAnchor, std::move(entries));
    if (notifier && handle.overlay)
        QObject::connect(notifier, &Notifier::changed, handle.overlay.data(), handle.rebuild);
    return handle;
}
