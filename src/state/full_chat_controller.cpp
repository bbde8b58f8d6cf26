/*
 * Closes the full chat sub-window, one close at a time. Each close puts a new Completion at the
 * end of the chain, waits for the one before it, calls the window and then completes its own.
 */
#include "state/full_chat_controller.h"

#include "platform/multi_window/multi_window.h"
#include "state/completion.h"
#include "util/log.h"

#include <utility>

FullChatController::FullChatController(QObject *parent)
    : QObject(parent),
      _chain(new Completion(true, this)) {}

Completion &FullChatController::close() {
    QPointer<Completion> previous = _chain;
    auto *mine = new Completion(false, this);
    // Moved before _chained starts, because a QCoro task runs at once up to its first real wait
    // and a close asked for meanwhile must queue behind this one.
    _chain = mine;
    _chained(previous, mine);
    return *mine;
}

QCoro::Task<> FullChatController::_chained(QPointer<Completion> previous, QPointer<Completion> mine) {
    // The controller may be destroyed during the wait; then the window call is skipped.
    QPointer self(this);
    co_await Completion::wait(previous);
    if (self) {
        try {
            co_await _doClose();
        } catch (const std::exception &e) {
            qCWarning(lcState).noquote() << "[FullChat] close failed:" << e.what();
        } catch (...) {
            qCWarning(lcState) << "[FullChat] close failed";
        }
    }
    if (previous && previous != mine) previous->deleteLater();
    // Reached after a failed close too, since otherwise the next one in the chain would wait
    // forever.
    if (mine) mine->complete();
}

QCoro::Task<> FullChatController::_doClose() {
    // Cleared before the call, so a second close does not call again.
    const std::optional<qint64> id = std::exchange(windowId, std::nullopt);
    if (!id) co_return;
    try {
        const QString method = QStringLiteral("window_close");
        co_await platform::MultiWindow::callWindow(*id, method);
    } catch (const std::exception &e) {
        qCInfo(lcState).noquote() << "[FullChat] window" << *id << "did not take window_close:" << e.what();
    }
}
