// Stand-ins of what the settings document calls before their own topics land: the sticker and
// emoji uploads to media hosting and the call screens' palette. Each records its call in
// `standInCalls` and does the least its callers rely on; each goes when its real version merges.

#include "state/app_state.h"

#include "build_info.h"
#include "l10n/l10n.h"
#include "platform/preferences/preferences_store.h"
#include "state/sticker_store.h"

QCoro::Task<> AppState::_syncStickersToCloud() {
    standInCalls.append(QStringLiteral("_syncStickersToCloud"));
    if (!settings.stickersReady || _accountUserId().isEmpty()) co_return;
    // Nothing is uploaded yet: the stickers with inline data stay local-only.
    QList<CustomSticker> own;
    for (const CustomSticker &sticker : stickerState.customStickers)
        if (!sticker.id.startsWith(QLatin1String("tlv_"))) own.append(sticker);
    StickerStore::saveStickers(_prefs(), own);
    StickerStore::savePacks(_prefs(), stickerState.stickerPacks);
    _saveSettingsPrefs();
}

QCoro::Task<> AppState::_syncCustomEmoji() {
    standInCalls.append(QStringLiteral("_syncCustomEmoji"));
    co_return;
}

void AppState::_syncCallAccent() {
    const QString brand = appearance.accent ? appearance.accent->name(QColor::HexArgb) : QStringLiteral("#ff7c5cff");
    const QString entry = QStringLiteral("_syncCallAccent:") + brand;
    if (standInCalls.isEmpty() || standInCalls.constLast() != entry) standInCalls.append(entry);
}

void AppState::openEmojiStatusPicker() { standInCalls.append(QStringLiteral("openEmojiStatusPicker")); }
