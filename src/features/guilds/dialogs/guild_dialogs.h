#pragma once
// The guild dialogs, each a popup route in the guild dialog frame over the window of `context`:
// the name prompts (create and rename), the danger confirmations, the category and channel
// menus, the move-channel dialog, the channel permissions dialog, the channel avatar actions and
// the invite dialog. Each runs one GuildState operation; the ones returning a dialog give it (or
// nullptr when nothing opened) so that callers and tests can follow it.

#include "models/chat.h"
#include "models/guild.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

class GuildDialog;
class QWidget;

GuildDialog *showCreateChannelDialog(QWidget *context, QString guildId, QString categoryId);
GuildDialog *showCreateCategoryDialog(QWidget *context, QString guildId);
GuildDialog *showRenameGuildDialog(QWidget *context, QString currentName, QString guildId);
GuildDialog *showRenameCategoryDialog(QWidget *context, QString categoryId, QString currentName, QString guildId);
GuildDialog *showRenameChannelDialog(QWidget *context, QString channelId, QString currentName, QString guildId);
GuildDialog *showDeleteGuildCategoryDialog(QWidget *context, QString categoryId, QString name, QString guildId);
GuildDialog *showDeleteGuildChannelDialog(QWidget *context, QString channelId, QString name, QString guildId);

/// "Переименовать" and "Удалить категорию"; a row closes the menu, then acts.
GuildDialog *showCategoryMenu(QWidget *context, GuildCategory category, QString guildId);
/// Rename, avatar (and its removal when the channel has one), permissions, move and delete.
GuildDialog *showChannelMenu(QWidget *context, Chat channel);
/// "Без категории" and the guild's categories by position, the current one checked; nothing
/// opens without a snapshot of the guild.
GuildDialog *showMoveChannelDialog(QWidget *context, QString channelId, QString channelName, QString categoryId,
                                   QString guildId);
/// Loads the channel's overwrites, then (while the view of `context` still exists) shows the "Писать сообщения"
/// switch. Completes once the dialog is open, or when nothing opened.
QCoro::Task<> showChannelSendDialog(QWidget *context, QString channelId, QString guildId);
/// Picks a still, crops it round and sends it as the channel's avatar; a cancel at either step
/// does nothing, a failure shows "Не удалось обновить".
QCoro::Task<> pickChannelAvatar(QWidget *context, Chat channel);
/// Clears the channel's avatar; a failure shows "Не удалось обновить".
QCoro::Task<> removeChannelAvatar(QWidget *context, Chat channel);
/// Creates a lasting invite on opening and offers its link for copying; with `publicUsername`,
/// also the tag the guild can be joined by.
GuildDialog *showGuildInviteDialog(QWidget *context, QString guildId, QString guildName, QString publicUsername);

namespace guilddialogs {

/// Whether the everybody role (the role whose id is the guild's) is denied sending in `overwrites`.
bool sendDenied(const QList<Overwrite> &overwrites, const QString &guildId);
/// The deny bits to send for the everybody role when the switch turns `allowSend`: the loaded
/// overwrite's bits with the send bit set or cleared, other denied bits kept.
qint64 sendDenyBits(const QList<Overwrite> &overwrites, const QString &guildId, bool allowSend);

}  // namespace guilddialogs
