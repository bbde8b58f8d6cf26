#pragma once
// The main window's handle on an open full chat sub-window: `close` ends it with the window call
// "window_close". Closes run one after another in the order asked. Owned by the window's
// AppState, UI thread only.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>

#include "state/completion.h"

class FullChatController : public QObject {
    Q_OBJECT
public:
    explicit FullChatController(QObject *parent = nullptr);

    /// The multi-window id of the open sub-window; none when there is none.
    std::optional<qint64> windowId;

    /// Closes the sub-window of `windowId`, if any, after every close asked before has ended.
    /// Failures are swallowed. The returned completion is the new end of the chain.
    Completion &close();
    /// The end of the close chain (made already completed).
    Completion &closeChain() const { return *_chain; }

private:
    QCoro::Task<> _chained(QPointer<Completion> previous, QPointer<Completion> mine);
    QCoro::Task<> _doClose();

    QPointer<Completion> _chain;
};
