#pragma once
// What the chat info modal shows, computed from the window state without widgets: which chat,
// which page, and the info page's card, rows and leave row. The views draw these; tests check
// the gates on them.

#include "models/chat.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class AppState;

namespace chatinfo {

/// The chat the modal shows: the active chat when no chat is set, else the chat the set id names
/// wherever it is (a guild channel, the pending or preview chat, a row of the list). None when
/// the set id names nothing, as after the chat was removed while its info was open: the modal
/// then closes rather than act on another chat.
std::optional<Chat> resolveChat(AppState &state);

/// The page shown for `key`: the key itself when the modal has that page, "info" for an unknown
/// key and for "stats" while the user may not manage the chat.
QString pageFor(const QString &key, bool canManage);

/// The page each back button goes to.
QString backPageOf(const QString &key);

enum class InfoRow { media, members, invites, stats, admins, permissions, settings, banned, recent };

enum class LeaveAction { deleteChannel, leaveGuild, deleteChat, leaveChat };

struct LeaveRow {
    QString label;         // Russian source text
    bool deletes = false;  // the delete icon rather than the log-out one
    LeaveAction action = LeaveAction::leaveChat;
    bool operator==(const LeaveRow &) const = default;
};

struct InfoModel {
    Chat chat;
    qint64 count = 0;
    bool manage = false;
    bool mayEdit = false;
    bool isChannel = false;
    bool showMembers = false;
    bool showGifts = false;
    bool showWallet = false;
    QString subtitle;  // translated
    QList<InfoRow> mainRows;
    QList<InfoRow> manageRows;
    LeaveRow leave;
    int localeVersion = 0;
    bool operator==(const InfoModel &) const = default;
};

InfoModel infoModel(AppState &state, const Chat &chat);
/// "Канал" or "Группа" and, for a count above 0, " · " with the count and its unit; translated.
QString subtitleFor(const Chat &chat, qint64 count);
LeaveRow leaveRowFor(AppState &state, const Chat &chat);
/// The row's title (Russian source text) for the chat.
QString rowTitle(InfoRow row, bool isChannel);

}  // namespace chatinfo
