// The cloud sync of the own stickers and custom emoji: inline pictures and animations are hosted
// on the media store first, so that the settings document carries only addresses and short SVG
// texts, then the document is saved and pushed. Both syncs run one at a time per window; requests
// during a run collapse into one more run.

#include "state/app_state.h"

#include "services/signed_media_url.h"
#include "state/sticker_store.h"
#include "util/log.h"

#include <QPointer>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

bool isHostableEmoji(const CustomEmoji &emoji) {
    return !EmojiStore::isCloudItem(emoji) && !emoji.data.isEmpty() &&
           (emoji.format == "image"_L1 || emoji.format == "lottie"_L1);
}

}  // namespace

QCoro::Task<> AppState::_hostPendingStickers() {
    QPointer<AppState> self(this);
    const AccountMark mark = _accountMark();
    // The collection may change during an upload: each result is matched back by id.
    const QList<CustomSticker> pending = stickerState.customStickers;
    bool replaced = false;
    for (const CustomSticker &sticker : pending) {
        if (sticker.id.startsWith("tlv_"_L1) || sticker.data.isEmpty() || isHostedMediaUrl(sticker.data)) continue;
        const std::optional<CustomSticker> hosted = co_await _hostStickerData(sticker);
        if (!self || !_sameAccount(mark)) co_return;
        if (!hosted || hosted->data == sticker.data) continue;
        // Only the data changes, and only while the entry still holds what was uploaded: a move,
        // a new emoji or a new picture made meanwhile stays.
        const QString address = hosted->data;
        bool found = false;
        _changeStickers(
            [&](QList<CustomSticker> &own, QList<StickerPack> &) {
                for (CustomSticker &s : own) {
                    if (s.id != sticker.id || s.data != sticker.data) continue;
                    s.data = address;
                    found = true;
                }
            },
            false);
        replaced = replaced || found;
    }
    if (replaced) notify();
}

QCoro::Task<> AppState::_syncStickersToCloud() {
    if (!settings.stickersReady || _accountUserId().isEmpty()) co_return;
    auto &ms = mediaSend;
    if (ms._stickerSyncRunning) {
        ms._stickerSyncAgain = true;
        co_return;
    }
    QPointer<AppState> self(this);
    ms._stickerSyncRunning = true;
    std::exception_ptr failure;
    try {
        co_await _hostPendingStickers();
        if (self) {
            QList<CustomSticker> own;
            for (const CustomSticker &sticker : stickerState.customStickers)
                if (!sticker.id.startsWith("tlv_"_L1)) own.append(sticker);
            StickerStore::saveStickers(_prefs(), own);
            StickerStore::savePacks(_prefs(), stickerState.stickerPacks);
            _saveSettingsPrefs();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    mediaSend._stickerSyncRunning = false;
    if (mediaSend._stickerSyncAgain) {
        mediaSend._stickerSyncAgain = false;
        _syncStickersToCloud();
    }
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> AppState::_syncCustomEmoji() {
    auto &st = stickerState;
    if (st._emojiSyncRunning) {
        st._emojiSyncAgain = true;
        co_return;
    }
    QPointer<AppState> self(this);
    const AccountMark mark = _accountMark();
    st._emojiSyncRunning = true;
    try {
        const QList<CustomEmoji> pending = st.customEmojis;
        bool replaced = false;
        for (const CustomEmoji &emoji : pending) {
            if (!isHostableEmoji(emoji)) continue;
            const CustomSticker asSticker{.id = emoji.id, .format = emoji.format, .data = emoji.data};
            const std::optional<CustomSticker> hosted = co_await _hostStickerData(asSticker);
            if (!self) co_return;
            if (!_sameAccount(mark)) break;
            if (!hosted || hosted->data == emoji.data) continue;
            for (CustomEmoji &e : stickerState.customEmojis) {
                if (e.id != emoji.id) continue;
                e = CustomEmoji{.id = e.id, .format = e.format, .data = hosted->data, .name = e.name};
                replaced = true;
                break;
            }
        }
        if (replaced && _sameAccount(mark)) {
            EmojiStore::save(_prefs(), stickerState.customEmojis);
            _saveSettingsPrefs();
            notify();
        }
    } catch (const std::exception &e) {
        qCWarning(lcState).noquote() << "[AppState] custom emoji sync failed:" << e.what();
    }
    if (!self) co_return;
    auto &after = stickerState;
    after._emojiSyncRunning = false;
    if (after._emojiSyncAgain) {
        after._emojiSyncAgain = false;
        _syncCustomEmoji();
    }
}
