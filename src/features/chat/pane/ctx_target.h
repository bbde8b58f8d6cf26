#pragma once
// CtxTarget: what a right click or long press landed on, for the context-menu overlay. Painted
// rows (message rows, chat-list rows) cannot carry a widget per row, so the widget that paints
// them answers CtxTargetSource::ctxTargetAt for a point of its own; ctxTargetAt(window, point)
// walks from the widget under a window point up to the first widget that answers.

#include <QPointF>
#include <QString>

#include <optional>

class QWidget;

struct CtxTarget {
    QString kind;       // "msg" for a message row, "chat" for a chat-list row
    qint64 index = -1;  // message rows: the index in the open chat's timeline
    bool out = false;   // message rows: the message is outgoing
    QString chatId;     // chat-list rows: the chat; empty for message rows

    bool operator==(const CtxTarget &) const = default;
};

/// Implemented by widgets that paint rows carrying a CtxTarget.
class CtxTargetSource {
public:
    virtual ~CtxTargetSource() = default;
    /// The target under `local`, a point in the implementing widget's coordinates; none when the
    /// point is on no row.
    virtual std::optional<CtxTarget> ctxTargetAt(QPointF local) const = 0;
};

/// The target under `windowPoint` (coordinates of `window`): the first widget from the one
/// under the point up to `window` that is a CtxTargetSource and answers. None otherwise.
std::optional<CtxTarget> ctxTargetAt(QWidget *window, QPointF windowPoint);
