// Part of AppState: the least of the custom emoji operations that the custom emoji dialog needs
// (create, remove, open): each changes the list, saves it on the device and notifies. The upload
// of new emoji to media hosting and the emoji status operations live with the emoji status.

#include "state/app_state.h"

#include "state/sticker_store.h"

#include <chrono>

using namespace Qt::StringLiterals;

namespace {

qint64 emojiNowMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

CustomEmoji AppState::createCustomEmoji(const QString &format, const QString &data, const QString &name) {
    CustomEmoji emoji{
        .id = "ce_"_L1 + QString::number(emojiNowMicros()) + u'_' + QString::number(stickerState._emojiSeq++),
        .format = format,
        .data = data,
        .name = name.trimmed()};
    stickerState.customEmojis.prepend(emoji);
    stickerState.customEmojisChanged = true;
    EmojiStore::save(_prefs(), stickerState.customEmojis);
    notify();
    return emoji;
}

void AppState::removeCustomEmoji(const QString &id) {
    stickerState.customEmojisChanged = true;
    stickerState.customEmojis.removeIf([&](const CustomEmoji &e) { return e.id == id; });
    if (appearance.emojiStatus == "custom:"_L1 + id) appearance.emojiStatus.clear();
    EmojiStore::save(_prefs(), stickerState.customEmojis);
    _saveSettingsPrefs();
    notify();
}

void AppState::openEmojiCreate() {
    if (stickerState.emojiCreateOpen) return;
    stickerState.emojiCreateOpen = true;
    notify();
}
