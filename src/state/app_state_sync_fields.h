#pragma once
// The fields of AppState's family "Loading and sync" (see app_state_sync_ops.inc for its
// operations). Each struct is one member of AppState; fields with a leading underscore belong to
// the family's operations: views read the public ones and write none.

#include "models/lookup.h"
#include "state/app_state_field_types.h"
#include "state/app_state_records.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace appstate {

struct SyncFields {
    QSet<QString> blockedIds;
    bool chatsLoaded = false;       // since start or the last sign-out
    qint64 serverLoadsStarted = 0;  // loadFromServer calls that began loading
    bool loadingMoreChats = false;
    TimerRef _chatsSnapshotTimer;                     // 2 s chat-list snapshot debounce
    QSet<QString> staleHistory;                       // timelines from disk or from before a reconnect
    QSet<QString> historyLoaded;                      // loaded from the server since start
    QHash<QString, qint64> _historyGapSeq;            // last sequence with a noted gap, per chat
    QHash<QString, TimerRef> _historySnapshotTimers;  // chat id -> 3 s history snapshot debounce
    TimerRef _autoSyncTimer;                          // 10 s periodic sync
    bool _autoSyncRunning = false;
    qint64 _emptyChatListStreak = 0;
    qint64 _chatRefreshSlices = 0;  // turns of the event loop a long chat-list refresh let run
    bool appForeground = true;
    QHash<QString, QSet<QString>> _pendingPostViews;  // chat id -> post ids for the next view report
    QSet<QString> _seenPosts;                         // at most 512 chat and post keys
    bool chatForeground = true;                       // phone layout: chat screen visible
    std::optional<QDateTime> _lastMediaRecovery;      // last chat refresh started by media recovery
    QHash<QString, std::shared_ptr<TranscriptionJob>> transcriptionJobs;  // message view key -> running job
};

struct PagingFields {
    qint64 mobileChatOpenRequests = 0;
    qint64 mobileServersTabRequests = 0;
    QHash<QString, UserResult> users;  // fetched user profiles
    QSet<QString> _usersFetching;
    QSet<QString> _avatarFetches;   // people whose profile a picture asked for, once each
    QSet<QString> historyFetching;  // first loads and catch-ups in progress
    QHash<QString, bool> hasMore;
    QSet<QString> _loadingOlder;
    QHash<QString, TimerRef> _historyRetryTimers;
    QHash<QString, qint64> _historyRetryCounts;
};

}  // namespace appstate
