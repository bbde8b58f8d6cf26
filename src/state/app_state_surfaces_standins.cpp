// Stand-ins of the close operations of surfaces whose own topics land later (the share picker,
// the media viewer, the emoji dialogs, forwarding, the stories
// and the guild panels), and of the start of a forward. Each clears its field, notifies only
// when it changed something and records "name" (or "name:arg|arg") in `standInCalls`; each goes
// when its real operation lands.

#include "state/app_state.h"

#include "state/guild_state.h"

namespace {

void closeFlag(AppState &state, bool &flag, const char *name) {
    state.standInCalls.append(QString::fromLatin1(name));
    if (!flag) return;
    flag = false;
    state.notify();
}

template <class T>
void closeValue(AppState &state, std::optional<T> &value, const char *name) {
    state.standInCalls.append(QString::fromLatin1(name));
    if (!value) return;
    value.reset();
    state.notify();
}

}  // namespace

void AppState::closeSharePicker() { closeFlag(*this, viewer.sharePickerOpen, "closeSharePicker"); }
void AppState::closeMediaViewer() { closeValue(*this, viewer.viewerItems, "closeMediaViewer"); }
void AppState::closeEmojiCreate() { closeFlag(*this, stickerState.emojiCreateOpen, "closeEmojiCreate"); }
void AppState::closeEmojiStatusPicker() {
    closeFlag(*this, stickerState.emojiStatusPickerOpen, "closeEmojiStatusPicker");
}
void AppState::closeForwardOptions() { closeFlag(*this, viewer.forwardOptionsOpen, "closeForwardOptions"); }
void AppState::closeStoryCreate() { closeFlag(*this, storyView.storyCreateOpen, "closeStoryCreate"); }
void AppState::closeStory() { closeValue(*this, storyView.storyAuthorId, "closeStory"); }

void AppState::beginForward(const QList<Message> &messages, const std::optional<QString> &fromChatId) {
    standInCalls << QStringLiteral("beginForward:%1|%2").arg(fromChatId.value_or(QString())).arg(messages.size());
}

void GuildState::closeCreate() { closeFlag(_state, createOpen, "GuildState.closeCreate"); }
void GuildState::closeMembersSheet() { closeFlag(_state, membersSheetOpen, "GuildState.closeMembersSheet"); }
void GuildState::closeStage() { closeFlag(_state, stageOpen, "GuildState.closeStage"); }
void GuildState::closeSettings() { closeValue(_state, settingsGuildId, "GuildState.closeSettings"); }
