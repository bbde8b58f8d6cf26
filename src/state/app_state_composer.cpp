// Part of AppState: the operations the desktop composer calls that only read or change fields
// (see app_state.h), and the stand-ins of later topics it needs, which record their calls.

#include "state/app_state.h"

#include "l10n/l10n.h"

#include <QTimer>

namespace {

// Time the pointer has to come back before the attach menu closes; hovering again within these 250
// ms keeps it open.
constexpr int kAttachCloseDelayMs = 250;

}  // namespace

// A single message is shown by its own preview, two or more by their count in the right plural
// form.
QString AppState::forwardPreview() const {
    if (!viewer.forwardMsgs || viewer.forwardMsgs->isEmpty()) return {};
    if (viewer.forwardMsgs->size() == 1) return _msgPreview(viewer.forwardMsgs->first());
    return _plural(viewer.forwardMsgs->size(), QStringLiteral("сообщение"), QStringLiteral("сообщения"),
                   QStringLiteral("сообщений"));
}

void AppState::cancelForward() {
    ++_forwardGeneration;  // a saved chat still being made for this forward gets nothing back
    _clearForward();
    notify();
}

// Resets the forward without notifying, which is left to the caller. A forward field not reset
// here would carry over into the next forward.
void AppState::_clearForward() {
    viewer.forwardMsgs.reset();
    viewer.forwardAuthorName.reset();
    viewer.forwardFromChatId.reset();
    viewer.forwardAuthorId.reset();
    viewer.forwardTargetId.reset();
    viewer.forwardPickerOpen = false;
    viewer.forwardOptionsOpen = false;
    viewer.forwardHideSender = false;
    viewer.forwardHideCaption = false;
}

void AppState::openForwardOptions() {
    if (!viewer.forwardMsgs) return;
    viewer.forwardOptionsOpen = true;
    notify();
}

void AppState::attachHover(bool hovering) {
    // Entering cancels a pending close, even when the menu is already open and nothing else
    // changes.
    if (mediaSend._attachHoverTimer) mediaSend._attachHoverTimer->stop();
    if (hovering) {
        if (composer.attachMenuOpen) return;
        composer.attachMenuOpen = true;
        composer.stickerPanelOpen = false;
        notify();
        return;
    }
    if (!composer.attachMenuOpen) return;
    // Made on the first leave and reused, so the timeout is connected just once; `this` owns the
    // timer as its parent.
    if (!mediaSend._attachHoverTimer) {
        auto *timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this] { closeAttachMenu(); });
        mediaSend._attachHoverTimer = timer;
    }
    mediaSend._attachHoverTimer->start(kAttachCloseDelayMs);
}

void AppState::closeAttachMenu() {
    // A close still pending would otherwise fire later and shut a menu opened again in the
    // meantime.
    if (mediaSend._attachHoverTimer) mediaSend._attachHoverTimer->stop();
    composer.attachMenuOpen = false;
    notify();
}

void AppState::toggleStickerPanel() {
    // Only opening asks whether posting is allowed; an open panel can still be closed after that
    // right is lost.
    if (!composer.stickerPanelOpen && _rejectIfCannotPost()) return;
    composer.stickerPanelOpen = !composer.stickerPanelOpen;
    composer.attachMenuOpen = false;
    notify();
}

QList<CustomSticker> AppState::suggestedStickers() const {
    // The whole trimmed draft has to equal the sticker's emoji: " 🙂 " finds the stickers for 🙂,
    // while "🙂 hi" finds none. A sticker without an emoji is never suggested.
    const QString draft = openChat.draftText.trimmed();
    QList<CustomSticker> out;
    if (draft.isEmpty()) return out;
    for (const CustomSticker &sticker : stickerState.customStickers)
        if (!sticker.emoji.isEmpty() && sticker.emoji == draft) out.append(sticker);
    return out;
}

// Finishes without waiting on anything; recording the call is its whole effect.
QCoro::Task<> AppState::joinPreview() {
    standInCalls.append(QStringLiteral("joinPreview"));
    co_return;
}
