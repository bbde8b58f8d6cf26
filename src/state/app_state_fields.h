#pragma once
// The plain fields of a window's AppState, grouped by topic. Each group is one member of
// AppState (`state.appearance.theme`, `state.sync.historyLoaded`); the operations that read
// and write them live in AppState's part files. Fields with a leading underscore belong to
// AppState's operations: views read the public ones and write none.

#include "theme/theme_tokens.h"
#include "models/activity.h"
#include "models/chat.h"
#include "models/chat_admin.h"
#include "models/folder.h"
#include "models/lookup.h"
#include "models/message.h"
#include "models/message_media.h"
#include "models/outbox_entry.h"
#include "models/reply_quote.h"
#include "models/sticker.h"
#include "models/story.h"
#include "services/media_compress.h"
#include "services/presigned_upload.h"
#include "state/app_state_records.h"
#include "state/chat_history_lookup.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class Completion;
class QTimer;
class QVariantAnimation;

namespace appstate {

/// A timer that may not exist yet: null is "none". Timers are children of their AppState.
using TimerRef = QPointer<QTimer>;
/// The inputs a memoised list was computed for; none until it is first computed.
using MemoKey = std::optional<QVariantList>;

struct AppearanceFields {
    AppTheme theme = AppTheme::dark;             // effective theme
    QString themeMode = QStringLiteral("dark");  // "dark", "light" or "system"
    qint64 themeVariant = 1;
    double glassTransparency = 0.25;
    std::optional<QColor> accent;  // none: the default #7C5CFF
    QString wallpaper = QStringLiteral("purple");
    QString wallpaperImage;  // chat background image address
    double wallScrim = 0.72;
    QString profileMusicUrl;
    QString profileMusicTitle;
    double fontScale = 1.0;
    QString emojiStatus;  // own emoji status id
    // The appearance animation: tokens before and after the change and how far it has run.
    std::shared_ptr<const ThemeTokens> _tokensFrom;
    std::shared_ptr<const ThemeTokens> _tokensTo;
    double _tokensProgress = 1.0;  // 1 = finished
    double _darknessFrom = 1.0;    // themeDarkness before and after the animated change
    double _darknessTo = 1.0;
    QPointer<QVariantAnimation> _themeTicker;  // one-second driver of the animation; child, made on first use
    mutable std::shared_ptr<const ThemeTokens> _tokensCache;
    mutable size_t _tokensCacheKey = 0;  // hash of the inputs _tokensCache was built for
    TimerRef _sliderSaveTimer;           // a slider change waiting to be stored
    quint64 _backgroundPick = 0;         // the latest chat background pick started
};

struct OverlayFields {
    bool totpSetupOpen = false;
    bool appearanceOpen = false;
    bool _appearanceFromSettings = false;  // closing appearance returns to its settings section
    bool drawerOpen = false;
    std::optional<QString> modal;            // "profile", "chatInfo", "compose", "group", "channel", "joinPreview"
    std::optional<QString> profileUserId;    // none: own profile
    std::optional<QString> settingsSubPage;  // "folders"
    QString profileTab = QStringLiteral("media");
    QString profileMediaQuery;
    bool profileSelecting = false;
    QSet<QString> profileSelection;  // keys (AppState::profKey) of the selected media items
    QString videoNoteShape = QStringLiteral("circle");
    bool editProfileOpen = false;
    qint64 ownMediaVersion = 0;              // cache key of the own avatar and banner pictures
    OwnUser own;                             // own profile as shown
    std::optional<OwnUser> editProfileCopy;  // the own-profile editor's working copy
};

struct ChatListFields {
    StoryQuota storyQuota;  // publishing information of the stories list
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

struct SentText {
    QString text;
    qint64 atMs = 0;  // epoch ms
};

struct OpenChatFields {
    QHash<QString, ReplyQuote> localPins;   // chat id -> pinned message as known locally
    QHash<QString, QString> _unpinMarks;    // chat id -> message id
    QString activeChatId;                   // empty exactly when no chat is open
    QHash<QString, QString> drafts;         // chat id -> draft
    QHash<QString, QString> _serverDrafts;  // chat id -> last server draft adopted
    QString _lastSentText;
    qint64 _lastSentAtMs = 0;                           // epoch ms
    QHash<QString, SentText> _sentTexts;                // chat id -> last sent text
    QHash<QString, QPointer<Completion>> _draftPushes;  // chat id -> tail of its draft push chain
    qint64 _lastDraftEditMs = 0;                        // epoch ms
    TimerRef _draftTimer;                               // 700 ms draft push debounce
    TimerRef _draftsSnapshotTimer;                      // 2 s debounce of the drafts' sealed copy
    QString _draftTimerChatId;                          // the chat the armed debounce pushes
    std::optional<QString> _pendingDraftText;
    std::optional<Chat> pendingChat;  // local chat not yet created on the server
    std::optional<Chat> previewChat;  // opened as a preview without membership
    bool previewJoining = false;
    QString savedChatId;  // the signed-in user's saved-messages chat
    QHash<QString, QStringList> savedTags;
    std::optional<QString> savedTagFilter;
    QPointer<Completion> _savedOpening;  // the running openSavedMessages; later calls wait for it
    QString folderId = QStringLiteral("all");
    double sidebarWidth = 332.0;  // 84 to 520, preference "ui.sidebarWidth"
    QString draftText;
    QString chatSearch;
    QHash<QString, ReplyQuote> replyQuotes;  // chat id -> pending reply
    std::optional<Editing> editing;          // message being edited in the composer
};

struct ListReceipt {
    qint64 at = 0;
    bool out = false;
    QString prev;
    qint64 seq = 0;
};

struct MiniSend {
    // The JSON array of the trimmed text, the reply's object or null, the thread root and the
    // hide-signature flag: the content a client message id stands for.
    QString signature;
    QString clientMessageId;  // reused while the same content is sent again
    quint64 serial = 0;       // tells one attempt from a later one
};

struct ComposerFields {
    QHash<QString, ListReceipt> listReceipts;  // chat id -> receipt memory, preference "chats.receipts"
    // The per-install key of the digests that stand for protected direct chats' preview lines
    // in that memory; none until read from the secure store (or when it cannot be had).
    std::optional<QByteArray> _listReceiptKey;
    bool _listReceiptKeyRead = false;       // the key's read has ended, with or without a key
    bool _listReceiptsSavePending = false;  // a coalesced whole-map write is posted
    bool _listReceiptsEncoding = false;     // a long map is being encoded on a worker
    bool _listReceiptsSaveAgain = false;    // the map changed while it was
    quint64 _listReceiptsGeneration = 0;    // the newest save; an older one's text is dropped
    QStringList recentStickers;             // preference "stickers.recent"
    std::optional<QDateTime> _lastTypingSent;
    TimerRef _chatActionTimer;  // repeats the current chat action signal
    QString _chatAction;
    bool selecting = false;
    QSet<qint64> selectedIdx;
    // The key (id, or the local view key) of each selected message, so that the selection can
    // follow its messages when the timeline shifts under it.
    QHash<qint64, QString> _selectedKeys;
    QString _selectedChat;               // chat the selection belongs to
    quint64 _deleteActions = 0;          // counts bulk deletions, for their failure toast
    QSet<quint64> _deleteFailShown;      // deletions that already showed their failure
    QHash<QString, bool> _deletedLocal;  // client id of a local message deleted before its send ended -> for everyone
    bool stickerPanelOpen = false;
    QString stickerTab = QStringLiteral("emoji");
    bool attachMenuOpen = false;
    std::optional<CtxMenu> ctxMenu;
    std::optional<QString> toast;
    TimerRef _toastTimer;  // 2400 ms toast life
    std::optional<QString> miniChatId;
    QPointF miniPos{470, 120};
    QHash<QString, QString> miniDrafts;
    QHash<QString, MiniSend> _miniSends;  // chat id -> the last unfinished send
    quint64 _miniSendSerial = 0;
    QSet<QString> _miniSending;
    std::optional<QString> msgTextSelection;  // key of the message whose text is selected in the list
};

struct CallViewerFields {
    bool _callWasActive = false;  // a call was live at the last call-engine change
    bool callOverlayMinimized = false;
    bool sharePickerOpen = false;
    std::optional<QList<ViewerItem>> viewerItems;  // none: viewer closed
    qint64 viewerIndex = 0;
    std::optional<QRectF> viewerFrom;         // source of the viewer's opening animation
    std::optional<VideoResume> viewerResume;  // video position handed to the viewer
    // Volume (0 to 1), mute and rate (0.5 to 2) of the viewer's and the picture-in-picture's
    // videos, window-wide: a change in one applies to the next.
    double videoVolume = 1.0;
    bool videoMuted = false;
    double videoRate = 1.0;
    bool _viewerExtending = false;              // an older-history load for the viewer runs
    std::optional<VideoPipData> videoPip;       // video in the in-window picture-in-picture
    std::optional<QList<Message>> forwardMsgs;  // messages being forwarded
    std::optional<QString> forwardAuthorName;
    std::optional<QString> forwardFromChatId;
    std::optional<QString> forwardAuthorId;
    std::optional<QString> forwardTargetId;
    bool forwardPickerOpen = false;
    bool forwardOptionsOpen = false;
    bool forwardHideSender = false;
    bool forwardHideCaption = false;
};

struct StoryFields {
    std::optional<QString> storyAuthorId;  // none: viewer closed
    qint64 storyIndex = 0;
    QHash<QString, qint64> storyLikes;  // slide -> like count
    QSet<QString> seenSlides;
    TimerRef _storyTimer;
    qint64 storyGeneration = 0;  // a firing of an older generation is ignored
    bool storyPaused = false;
    std::optional<QDateTime> _storyStartedAt;
    std::chrono::milliseconds _storyPlayed{0};
    std::optional<QList<StoryAuthor>> storySubset;  // authors the viewer walks through
    std::optional<StoryAuthor> archiveAuthor;       // own story archive as an author
    bool storyArchiveOpen = false;
    std::optional<QStringList> closeFriends;
    bool _storiesReload = false;
    TimerRef _storyEventTimer;               // debounce of live story events
    QHash<QString, QString> storyReactions;  // slide -> own reaction
    std::chrono::milliseconds storySlideDuration{5000};
    bool storyAwaitingMedia = false;
    bool storyViewersOpen = false;
    bool storyViewersLoading = false;
    std::optional<QList<StoryViewerInfo>> storyViewers;
    bool storyCreateOpen = false;
    QString storyStep = QStringLiteral("camera");
};

struct OutboxFields {
    QList<OutboxEntry> outbox;               // unsent texts
    QSet<QString> _outboxSending;            // client message ids being sent
    QHash<QString, qint64> _outboxFailures;  // client message id -> transient failures
    bool _outboxFlushing = false;
    QPointer<Completion> _outboxSaveChain;  // completed at start
    QPointer<Completion> outboxLoaded;      // completed at start; pending while an account's outbox loads
    QHash<QString, QPointer<Completion>> _outboxInFlight;  // client message id -> completes when its send settled
    QString _outboxLoadedFor;                              // user whose stored queue is merged into `outbox`
    // Client message ids this window took out of its queue (sent, refused or expired): a write
    // removes them from the stored queue and keeps every other window's entries.
    QSet<QString> _outboxDropped;
};

struct LanguageFields {
    std::optional<bool> translationAvailable;  // the server's last answer
    bool shareMedia = true;                    // preference "act.spotify"
    bool shareGames = false;                   // preference "act.games"
    QList<DetectedApp> detectedApps;           // preference "act.apps"
    QString locale = QStringLiteral("ru");
    qint64 localeVersion = 0;    // bumped when the language changes
    QSet<Editing> _savingEdits;  // edits being saved
};

struct ScreenFields {
    bool settingsOpen = false;
    QString settingsSection = QStringLiteral("account");  // empty: top level
    std::optional<QString> staffAdminUrl;                 // none: closed
    bool staffDeskOpen = false;
    bool staffQueueOpen = false;
    bool myReportsOpen = false;
    bool myNoticesOpen = false;
    std::optional<ReportDraft> reportDraft;  // open report sheet
    bool giftsOpen = false;
    bool giftsAvailable = false;  // the gifts service answered
    QSet<QString> signatureHiddenChats;
    bool newsOpen = false;
    std::function<void()> overlayBack;  // back handler of the top full-screen capture overlay
};

struct SettingsFields {
    QHash<QString, bool> notifPrefs{{QStringLiteral("private"), true},
                                    {QStringLiteral("groups"), true},
                                    {QStringLiteral("channels"), false},
                                    {QStringLiteral("preview"), true},
                                    {QStringLiteral("inAppSound"), true}};
    QHash<QString, QString> privacyPrefs{
        {QStringLiteral("online"), QStringLiteral("all")}, {QStringLiteral("lastSeen"), QStringLiteral("all")},
        {QStringLiteral("photo"), QStringLiteral("all")},  {QStringLiteral("bio"), QStringLiteral("all")},
        {QStringLiteral("calls"), QStringLiteral("all")},  {QStringLiteral("groupCalls"), QStringLiteral("all")},
        {QStringLiteral("search"), QStringLiteral("all")}, {QStringLiteral("groups"), QStringLiteral("nobody")}};
    bool reduceMotion = false;
    bool storiesCollapsed = true;
    bool archiveCollapsed = false;
    bool adaptiveQuality = true;
    bool _qualityToastShown = false;
    bool autoplayVideos = true;
    QHash<QString, QString> ownOverrides;  // preference "own.overrides"
    QString _ownOverridesOwner;            // account the overrides belong to; preference "own.overrides.owner"
    bool _settingsUploadPending = false;   // an upload waits for the stickers
    bool stickersReady = false;            // until then settings uploads are only marked pending
    // At most one settings upload runs; the newest document saved meanwhile waits here.
    std::optional<QString> _settingsUploadWaiting;
    QString _settingsUploadUser;  // account the waiting document belongs to
    bool _settingsUploadRunning = false;
    std::optional<std::chrono::steady_clock::time_point> _lastSettingsUpload;
    TimerRef _settingsUploadTimer;  // holds the waiting upload until 400 ms after the last
    // The settings document's stickers block (and the document's closing brace) as last written,
    // with the two lists it was written from. The copies share the lists' data, so a change to either list detaches it
    // and the block is written again; while both are the same data the text is reused.
    struct StickersBlockText {
        QList<CustomSticker> stickers;
        QList<StickerPack> packs;
        QString text;
    };
    mutable std::optional<StickersBlockText> _stickersBlockText;  // a cache: filled by the const builder
};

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

struct AdminFields {
    QString threadRootId;  // empty: none
    MemoKey _threadCountKey;
    qint64 _threadCount = 0;
    QSet<QString> _dismissedPins;  // chat and pin keys
    QHash<QString, ChatAdminState> adminStates;
    QHash<QString, qint64> _adminFetchTokens;  // chat id -> latest administration-state fetch
    qint64 _adminFetchSeq = 0;                 // source of those tokens
    QSet<QString> roleFetching;
    QHash<QString, QList<ChatMember>> members;
    QList<AdminActionEntry> recentActions;  // of the chat-info chat
    QList<ChatMember> _mentionCandidates;
    std::optional<std::pair<qint64, qint64>> _mentionRange;  // (start, end) in the composer text
    TimerRef _mentionTimer;                                  // 180 ms server member search delay
    std::optional<QString> chatInfoChatId;
    QString chatInfoView = QStringLiteral("info");
    std::optional<QString> adminEditMemberId;
};

struct PreviewFields {
    QString joinPreviewSlug;
    bool publicPreviewRequested = false;
    qint64 publicPreviewSeq = 0;
    std::optional<InvitePreview> publicPreview;
    QList<InviteLink> inviteLinks;  // of `inviteLinksChatId`
    QString inviteLinksChatId;      // the chat the links were loaded for
    bool dateCalendarOpen = false;
    std::optional<QString> dateCalendarDay;
    std::optional<QString> jumpDate;
    qint64 jumpDateSeq = 0;
    QHash<QString, std::optional<LinkPreview>> linkPreviews;  // by address; none: no preview
    QSet<QString> _linkPreviewsLoading;
    QSet<QString> _snapping;  // messages in their delete animation
};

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

struct MediaSendFields {
    QList<MediaFile> pendingAttachments;   // wait to be sent with the composer text
    QList<MediaFile> previewFiles;         // files in the media send preview
    QHash<QString, UploadCancel> uploads;  // message view key -> upload in flight
    // The upload and preparation steps of the media send path; unset ones use the services'
    // (presigned uploads, compression, transcoding). Tests replace them.
    std::function<QCoro::Task<std::optional<QString>>(QByteArray, QString, UploadProgress, std::optional<UploadCancel>)>
        uploadBytesProgress;
    std::function<QCoro::Task<std::optional<QString>>(QByteArray, QString ext)> uploadBytes;
    std::function<QCoro::Task<std::optional<QString>>(QString path, QString ext)> uploadFile;
    std::function<QCoro::Task<CompressedImage>(QByteArray)> compressImage;
    std::function<QCoro::Task<PreparedVideo>(QByteArray, QString ext, std::optional<UploadCancel>)> prepareVideo;
    QString previewCaption;
    bool previewAsFiles = false;
    bool _stickerSyncRunning = false;
    bool _stickerSyncAgain = false;
    bool callInviteOpen = false;
    TimerRef _attachHoverTimer;  // 250 ms attach menu close delay
    bool newPollOpen = false;
    QStringList recentEmoji;
    bool _viewerExtending = false;
};

}  // namespace appstate
