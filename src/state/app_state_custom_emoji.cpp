// The own custom emoji and the emoji status: creating and removing emoji, the lookup the status
// badge draws "custom:" statuses with, the status itself, and the flags of the two dialogs.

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

void AppState::_restoreCustomEmojis() {
    if (auto stored = EmojiStore::load(_prefs()); stored && !stored->isEmpty()) {
        stickerState.customEmojis = *stored;
        stickerState.emojisLoaded = true;
    }
}

QString AppState::_newEmojiId() {
    // The counter keeps two emoji made within one microsecond apart.
    return "ce_"_L1 + QString::number(emojiNowMicros()) + u'_' + QString::number(stickerState._emojiSeq++);
}

CustomEmoji AppState::createCustomEmoji(const QString &format, const QString &data, const QString &name) {
    CustomEmoji emoji{.id = _newEmojiId(), .format = format, .data = data, .name = name.trimmed()};
    auto &st = stickerState;
    st.emojisLoaded = true;
    st.customEmojis.prepend(emoji);
    EmojiStore::save(_prefs(), st.customEmojis);
    notify();
    // Pictures and animations are hosted and the document pushed; SVG and glyph emoji are cloud
    // items already and travel with the next settings upload.
    _syncCustomEmoji();
    return emoji;
}

void AppState::removeCustomEmoji(const QString &id) {
    auto &st = stickerState;
    st.emojisLoaded = true;
    const auto removed = st.customEmojis.removeIf([&](const CustomEmoji &e) { return e.id == id; });
    if (removed == 0) return;
    if (appearance.emojiStatus == "custom:"_L1 + id) appearance.emojiStatus.clear();
    EmojiStore::save(_prefs(), st.customEmojis);
    notify();
    _saveSettingsPrefs();
}

std::optional<CustomEmoji> AppState::customEmojiById(const QString &id) const {
    for (const CustomEmoji &emoji : stickerState.customEmojis)
        if (emoji.id == id) return emoji;
    return std::nullopt;
}

void AppState::setEmojiStatus(const QString &value) {
    if (appearance.emojiStatus == value) return;
    appearance.emojiStatus = value;
    _saveSettingsPrefs();
    notify();
}

void AppState::clearEmojiStatus() { setEmojiStatus(QString()); }

void AppState::openEmojiStatusPicker() {
    stickerState.emojiStatusPickerOpen = true;
    notify();
}

void AppState::closeEmojiStatusPicker() {
    if (!stickerState.emojiStatusPickerOpen) return;
    stickerState.emojiStatusPickerOpen = false;
    notify();
}

void AppState::openEmojiCreate() {
    stickerState.emojiCreateOpen = true;
    notify();
}

void AppState::closeEmojiCreate() {
    if (!stickerState.emojiCreateOpen) return;
    stickerState.emojiCreateOpen = false;
    notify();
}
