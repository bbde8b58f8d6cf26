/*
 * Drops the handle of the mini window, one close at a time. Each close() appends a Completion to
 * the chain, and its coroutine waits for the one before, clears the handle and then completes its
 * own.
 */
#include "state/mini_chat_controller.h"

#include "state/completion.h"
#include "util/log.h"

#include <utility>

MiniChatController::MiniChatController(QObject *parent)
    : QObject(parent),
      _chain(new Completion(true, this)) {}

Completion &MiniChatController::close() {
    QPointer<Completion> previous = _chain;
    auto *mine = new Completion(false, this);
    _chain = mine;
    _chained(previous, mine);
    return *mine;
}

QCoro::Task<> MiniChatController::_chained(QPointer<Completion> previous, QPointer<Completion> mine) {
    QPointer self(this);
    co_await Completion::wait(previous);
    if (self) {
        try {
            _doClose();
        } catch (...) {
            qCWarning(lcState) << "[MiniChat] close failed";
        }
    }
    if (previous && previous != mine) previous->deleteLater();
    // Reached after a failed close too, so later closes are not left waiting.
    if (mine) mine->complete();
}

void MiniChatController::_doClose() {
    windowId.reset();
    if (QObject *held = std::exchange(link, nullptr).data()) held->deleteLater();
}
