#pragma once
// Views and operations of the profile card that other areas provide, standing in with their
// final names until they land: each records its use in the window state's `standInCalls` and
// draws the least its place on the card needs.

#include <QString>
#include <QWidget>

class AppState;

namespace profilestandins {

/// The emoji status badge (22 px); a tap runs `onTap` when given. Records "EmojiStatusBadge:<id>".
QWidget *emojiStatusBadge(AppState &state, const QString &status, bool tappable, QWidget *parent);
/// The gift strip; records "ProfileGifts:<user id>|<name>" and takes no room.
QWidget *profileGifts(AppState &state, const QString &userId, const QString &name, QWidget *parent);
/// Records "openTradeWith:<avatar address>|<user id>|<name>".
void openTradeWith(AppState &state, const QString &avatarUrl, const QString &userId, const QString &name);

}  // namespace profilestandins
