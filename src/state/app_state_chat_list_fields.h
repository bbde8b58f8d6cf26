#pragma once
// The fields of AppState's family "The chat list" (see app_state_chat_list_ops.inc for its
// operations). Each struct is one member of AppState; fields with a leading underscore belong to
// the family's operations: views read the public ones and write none.

#include "models/chat.h"
#include "models/folder.h"
#include "models/lookup.h"
#include "models/message.h"
#include "models/message_media.h"
#include "models/story.h"
#include "state/app_state_field_types.h"
#include "state/chat_history_lookup.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

class Completion;

namespace appstate {

struct ChatListFields {
    QList<GifData> favoriteGifs;
    bool gifsLoading = false;  // a GIF request is in flight
    bool gifsHasMore = false;  // the shown results have a further page
    qint64 gifPage = 0;        // the last page asked for, from 1
    QString gifQuery;          // the trimmed query of the results; empty: trending
    QSet<QString> favoriteGifIds;
    quint64 _gifToken = 0;  // the latest GIF request; older answers are dropped
    QSet<QString> archivedIds;
    QHash<QString, bool> _archiveOverrides;  // local archive decisions not yet seen from the server
    QSet<QString> deletedChatIds;            // preference "deleted.chats"
    QSet<QString> hiddenMsgKeys;             // preference "hidden.messages"
    // The sets as this window last read or wrote them: a write adds what this window added
    // since and removes what it removed, keeping what another window of the process stored.
    QSet<QString> _deletedChatsSeen;
    QSet<QString> _hiddenMsgsSeen;
    bool archivedView = false;
};

struct SearchFields {
    qint64 unreadAtOpen = 0;
    QList<UserResult> userResults;
    bool userSearchLoading = false;
    qint64 _searchGeneration = 0;
    QList<Chat> chatMatches;           // local chat and user matches
    QList<MessageHit> messageMatches;  // loaded-message matches
    QList<GroupResult> groupResults;   // public group matches
    TimerRef _searchTimer;             // 150 ms server search debounce
    std::optional<QString> jumpTarget;
    std::optional<QString> pendingMentionJump;  // chat whose newest mention is shown once its history loads
    std::optional<QString> _jumpAfterLoad;
    std::optional<QString> highlightId;
    QSet<QString> _jumpLoading;
    bool inChatSearchOpen = false;
    QString inChatQuery;
    QList<InChatMatch> inChatMatches;  // newest first: the local matches, then the server batches
    TimerRef _inChatTimer;
    TimerRef _materialsTimer;
    // A lookup is current while it is the very object held here: a new query makes a new one.
    std::shared_ptr<HistoryLookup> inChatLookup;     // server lookup of the in-chat search
    std::shared_ptr<HistoryLookup> materialsLookup;  // server lookup of profile or chat-info media
    // The media browser's last list and what it was built from.
    struct ProfileMsgsCache {
        bool valid = false;
        qint64 version = 0;
        QString chatId;
        const HistoryLookup *lookup = nullptr;
        qsizetype resultCount = -1;
        bool hasFacade = false;
        QList<Message> list;
    } _profileMsgsCache;
    qint64 inChatIndex = -1;
    QStringList recentChatIds;
    QHash<QString, Chat> _recentChatRows;  // remembered rows of those chats
    qint64 _userSearchSeq = 0;             // the newest user search; older answers are dropped
};

struct NotificationFields {
    QString pendingNotification;                        // chat id, guild channel id or "route:" payload
    QList<std::pair<QString, QString>> pendingReplies;  // (chat id, text) waiting for the chat list
    MemoKey _visibleChatsKey;
    QList<Chat> _visibleChats;
    qint64 _visibleChatsVersion = -1;       // the chat version `_visibleChats` shows
    qint64 _visibleMsgsVersion = -1;        // the message version it was ordered at
    QHash<QString, qsizetype> _visiblePos;  // chat id -> place in `_visibleChats`, while valid
    bool _visiblePosValid = false;
};

struct FolderFields {
    QStringList pinOrder;                   // preference "tolvar_pin_order_v1"
    std::optional<QString> _folderAccount;  // account that owns the folder replica
    QPointer<Completion> _folderRestore;    // running folder account restore
    QPointer<Completion> _folderSaveChain;  // completed at start
    bool _folderSyncing = false;
    TimerRef _folderSyncTimer;  // 300 ms folder sync
    std::optional<QDateTime> _lastFolderSync;
    MemoKey _folderChatsKey;
    QList<Chat> _folderChats;
    MemoKey _usedTagsKey;
    QStringList _usedTags;
    MemoKey _savedFilteredKey;
    QList<Message> _savedFiltered;
    qint64 _replicaEpoch = 0;  // rises whenever folderReplica is replaced
    /// One folder's unread sum, kept by chat and message version so that a change of a few rows
    /// updates it from those rows alone instead of walking the whole list on every notification.
    struct UnreadMemo {
        qint64 chatsVersion = -1;
        qint64 msgsVersion = -1;
        QString activeChatId;
        std::optional<Folder> folder;    // none: every shown chat
        QHash<QString, qint64> counted;  // chat id -> its unread, for the chats that add to the sum
        qint64 sum = 0;
    };
    QHash<QString, UnreadMemo> _folderUnread;  // folder id -> its sum
};

}  // namespace appstate
