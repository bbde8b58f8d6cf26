#pragma once
// The fields of AppState's family "Stickers, emoji and GIFs" (see app_state_stickers_ops.inc for its
// operations). Each struct is one member of AppState; fields with a leading underscore belong to
// the family's operations: views read the public ones and write none.

#include "models/sticker.h"

#include <QList>
#include <QString>

namespace appstate {

struct StickerFields {
    QList<CustomSticker> customStickers;
    QList<StickerPack> stickerPacks;
    QList<CustomEmoji> customEmojis;
    QString activePackId = QStringLiteral("tolvar");
    qint64 _stickerSeq = 0;
    bool stickerManagerOpen = false;
    bool stickerCreateOpen = false;
    bool emojisLoaded = false;  // the list is known: only then does the settings document carry it
    bool emojiCreateOpen = false;
    bool emojiStatusPickerOpen = false;
    qint64 _emojiSeq = 0;  // counter in new emoji ids; never stored
    bool _emojiSyncRunning = false;
    bool _emojiSyncAgain = false;  // another emoji sync was asked for while one ran
};

}  // namespace appstate
