// Stand-ins for the operations the window shell calls before their own topics land. Handlers
// record "name:arg|arg" in `standInCalls`; the field-change operations change exactly their
// fields and notify only on a change.

#include "state/app_state.h"

#include "l10n/l10n.h"
#include "models/guild.h"
#include "platform/preferences/preferences_store.h"
#include "state/call_engine.h"
#include "state/discussion_state.h"
#include "state/guild_state.h"
#include "state/shell_prefs.h"
#include "state/topics_state.h"
#include "state/value_notifier.h"

#include <algorithm>

namespace {

QString joined(std::initializer_list<QString> parts) { return QStringList(parts).join(QLatin1Char('|')); }

}  // namespace

// ---- Live events --------------------------------------------------------------------------------

void AppState::onStoryEvent(const QString &kind, const QString &authorId, const QString &slideId) {
    standInCalls.append("onStoryEvent:" + joined({kind, authorId, slideId}));
}
void AppState::onRemoteModeration(const QString &chatId, const QString &targetUserId, const QString &action) {
    standInCalls.append("onRemoteModeration:" + joined({chatId, targetUserId, action}));
}
void AppState::onCallEvent(const tolvar::CallEvent &) { standInCalls.append(QStringLiteral("onCallEvent")); }
void AppState::onSlowmodeRejected(int seconds) {
    showToast(l10n::tr("Медленный режим: подождите") + QLatin1Char(' ') + QString::number(seconds) + QLatin1Char(' ') +
              l10n::tr("сек."));
}

// ---- Root screens -------------------------------------------------------------------------------

namespace {

void clearFlag(AppState &state, bool &flag) {
    if (!flag) return;
    flag = false;
    state.notify();
}

template <class T>
void clearOptional(AppState &state, std::optional<T> &value) {
    if (!value) return;
    value.reset();
    state.notify();
}

}  // namespace

// ---- Shell surfaces -----------------------------------------------------------------------------

bool AppState::closeTopOverlay() {
    // The back chain, topmost first; the first open surface closes.
    if (screens.overlayBack) {
        auto back = std::move(screens.overlayBack);
        screens.overlayBack = nullptr;
        back();
        notify();
        return true;
    }
    const auto close = [this](bool &flag) {
        if (!flag) return false;
        flag = false;
        notify();
        return true;
    };
    if (close(stickerState.emojiStatusPickerOpen) || close(stickerState.emojiCreateOpen) ||
        close(stickerState.stickerCreateOpen) || close(stickerState.stickerManagerOpen))
        return true;
    if (viewer.viewerItems) {
        viewer.viewerItems.reset();
        notify();
        return true;
    }
    if (close(overlays.totpSetupOpen)) return true;
    if (overlays.settingsSubPage) {
        overlays.settingsSubPage.reset();
        notify();
        return true;
    }
    if (screens.settingsOpen) {
        settingsBack();  // one step: a sub-page to its section, a section to the top, the top closes
        return true;
    }
    if (close(overlays.editProfileOpen) || close(viewer.forwardOptionsOpen) || close(viewer.forwardPickerOpen) ||
        close(mediaSend.newPollOpen))
        return true;
    if (search.inChatSearchOpen) {
        // The search drops its lookup, query and highlight with the bar.
        closeChatSearch();
        return true;
    }
    if (close(mediaSend.callInviteOpen)) return true;
    GuildState &guild = guilds();
    if (guild.settingsGuildId) {
        guild.settingsGuildId.reset();
        notify();
        return true;
    }
    if (close(guild.createOpen)) return true;
    if (overlays.modal) {
        closeModal();
        return true;
    }
    if (close(storyView.storyCreateOpen)) return true;
    if (storyView.storyAuthorId) {
        storyView.storyAuthorId.reset();
        notify();
        return true;
    }
    return false;
}

void AppState::closeAppearance() {
    const bool fromSettings = overlays._appearanceFromSettings;
    overlays.appearanceOpen = false;
    overlays._appearanceFromSettings = false;
    if (fromSettings) screens.settingsOpen = true;
    notify();
}
void AppState::closeDrawer() { clearFlag(*this, overlays.drawerOpen); }
void AppState::closeMini() {
    composer.miniChatId.reset();
    standInCalls.append(QStringLiteral("closeMiniWindows"));
    notify();
}
void AppState::closeSharePicker() { clearFlag(*this, viewer.sharePickerOpen); }

bool AppState::overlayBlocksGestures() const {
    const bool guildPanel = _guilds && (_guilds->createOpen || _guilds->settingsGuildId);
    return viewer.viewerItems || screens.settingsOpen || overlays.settingsSubPage || overlays.totpSetupOpen ||
           overlays.editProfileOpen || overlays.modal || mediaSend.newPollOpen || search.inChatSearchOpen ||
           previewOpen() || stickerState.stickerCreateOpen || stickerState.stickerManagerOpen ||
           stickerState.emojiCreateOpen || stickerState.emojiStatusPickerOpen || viewer.forwardPickerOpen ||
           viewer.forwardOptionsOpen || mediaSend.callInviteOpen || guildPanel || storyView.storyAuthorId ||
           storyView.storyCreateOpen;
}

// ---- Sub-objects --------------------------------------------------------------------------------

void TopicsState::onEnvelope(const QString &chatId) { _state.standInCalls.append("TopicsState.onEnvelope:" + chatId); }
void TopicsState::onRead(const QString &chatId, const QString &topicId, const QString &readerId, qint64 readSeq) {
    _state.standInCalls.append("TopicsState.onRead:" + joined({chatId, topicId, readerId, QString::number(readSeq)}));
}
void DiscussionState::onLiveComment(const QString &chatId, const Message &comment) {
    _state.standInCalls.append("DiscussionState.onLiveComment:" + joined({chatId, comment.id.value_or(QString())}));
}
void DiscussionState::applyCountEnvelope(const QString &chatId, const QString &postId, int commentCount) {
    _state.standInCalls.append("DiscussionState.applyCountEnvelope:" +
                               joined({chatId, postId, QString::number(commentCount)}));
}
void GuildState::onGuildEvent(const QString &guildId, const QString &kind) {
    _state.standInCalls.append("GuildState.onGuildEvent:" + joined({guildId, kind}));
}
void GuildState::onVoiceState(const VoiceState &) {
    _state.standInCalls.append(QStringLiteral("GuildState.onVoiceState"));
}
QCoro::Task<> GuildState::sync() {
    _state.standInCalls.append(QStringLiteral("GuildState.sync"));
    co_return;
}
QCoro::Task<> CallEngine::resync() {
    standInCalls.append(QStringLiteral("resync"));
    co_return;
}
void CallEngine::reshowIncoming() { standInCalls.append(QStringLiteral("reshowIncoming")); }
