#pragma once
// The main window's handle on an open mini chat sub-window: its window id and the object that
// answers the window's "tolvar_mini" calls and pushes to it. `close` only drops both; the
// sub-window closes itself. Owned by the window's AppState, UI thread only.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>

#include "state/completion.h"

class MiniChatController : public QObject {
    Q_OBJECT
public:
    explicit MiniChatController(QObject *parent = nullptr);

    /// The multi-window id of the open sub-window; none when there is none.
    std::optional<qint64> windowId;
    /// Whatever keeps the main window's side of the sub-window's channels alive; deleted when
    /// the handle is dropped. Not owned by the controller's parent chain.
    QPointer<QObject> link;

    /// Drops both references after every close asked before has ended; failures are
    /// swallowed. The returned completion is the new end of the chain.
    Completion &close();
    Completion &closeChain() const { return *_chain; }

private:
    QCoro::Task<> _chained(QPointer<Completion> previous, QPointer<Completion> mine);
    void _doClose();

    QPointer<Completion> _chain;
};
