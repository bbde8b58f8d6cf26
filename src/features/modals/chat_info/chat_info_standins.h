#pragma once
// Stand-ins for the pieces of later topics that the chat info pages place: the channel's gift
// strip and wallet button, the shared-media browser. Each
// carries the final name as its object name and records its use in the state's `standInCalls`
// ("name:arg|arg") until its own topic lands.

#include "models/chat_admin.h"

#include <QSizeF>
#include <QString>
#include <QWidget>

class AppState;
class QPainter;
struct ThemeTokens;

namespace chatinfo {

/// The gift strip of `ownerKey`: draws nothing and takes no room.
QWidget *makeProfileGifts(AppState &state, const QString &ownerKey, const QString &name, QWidget *parent);
/// The channel's wallet button: draws nothing and takes no room.
QWidget *makeChannelWalletButton(AppState &state, const QString &chatId, QWidget *parent);
/// The shared-media browser with an empty owner id and no context action: a plain named box.

}  // namespace chatinfo
