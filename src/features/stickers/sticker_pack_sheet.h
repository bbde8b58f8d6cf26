#pragma once
// The sticker pack sheet: a tap on a received sticker shows its pack (as the sender attached it,
// or the user's own copy when that holds at least as many stickers) over the whole window; a tap
// on a sticker sends it into the open chat, the button adds the pack to the own collection.

#include "models/sticker.h"

#include <QList>
#include <QString>

class AppState;
class QWidget;

struct StickerPackSheetLists {
    QList<CustomSticker> received;  // the sticker, then its mates with another id and some data
    QList<CustomSticker> local;     // the own stickers of its pack (none without a pack id)
    QList<CustomSticker> shown;     // what the grid holds
};
StickerPackSheetLists stickerPackSheetLists(const AppState &state, const CustomSticker &sticker);

/// The sheet's title: the sticker's pack name, "Стикер" (translated) without a pack, else the
/// own pack's name or the pack id.
QString stickerPackSheetTitle(const AppState &state, const CustomSticker &sticker);

struct StickerPackButtonFace {
    QString text;  // translated
    bool enabled = false;
    bool operator==(const StickerPackButtonFace &) const = default;
};
/// Adding is possible while a received sticker is not owned; the text counts the received ones.
StickerPackButtonFace stickerPackButtonFace(const AppState &state, const StickerPackSheetLists &lists);

/// Inserts the sheet into the root overlay of `context`'s window, over the state of `state`;
/// returns the entry (objectName "StickerPackSheet"). Closing it twice does nothing.
QWidget *showStickerPackSheet(QWidget *context, AppState &state, const CustomSticker &sticker);
