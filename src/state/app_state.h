#pragma once
// AppState: the one change notifier of a window. The main window and every full chat window
// own one each (made by createConnectedAppState, held by the window's AppStateProvider); views
// read its fields, call its operations and follow `changed()`.
//
// Parts of the class:
//   app_state.h            the object, its sub-objects, lookups and time functions
//   app_state_fields.h     the plain fields, grouped by topic
//   app_state.cpp          construction, notify and version counters, disposal
//   app_state_lookups.cpp  lookups, time functions, tokens
//   app_state_models.cpp   chat and message lookups, poll copies, seed folders
//   app_state_load.cpp     start-up load from disk and server, the own profile record
//   app_state_sync.cpp     periodic sync, chat-list merge and paging, history catch-up, resync
//   app_state_snapshots.cpp  offline snapshots of the chat list and of each chat's history
//   app_state_session.cpp  forgetting the signed-in account at sign-out
//   app_state_standins.cpp operations of topics built later that the parts above call
//   app_state_users.cpp    the user cache: fetching profiles, direct-chat ids
//   app_state_richtext_standins.cpp  stand-ins of the rich text's tap operations

#include "models/folder.h"
#include "models/poll.h"
#include "services/facade_records.h"
#include "state/app_state_env.h"
#include "state/app_state_fields.h"
#include "state/folder_replica.h"
#include "state/timeline_change.h"
#include "theme/watch_tokens.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ActivityState;
class AuthController;
class CallEngine;
class DiscussionState;
class FallbackTranscriber;
class FullChatController;
class GuildState;
class KlipyService;
class MediaCache;
class OfflineStore;
class MessageLiveState;
class MiniChatController;
class PlaybackService;
class PresenceState;
class ReceiptState;
class TolvarService;
class TopicsState;
class TypingState;
class VideoPipWindow;
template <class T>
class ValueNotifier;

namespace platform {
class PreferencesStore;
}

class AppState : public TokenSource {
    Q_OBJECT
public:
    /// What the state reads as "now"; the system clock unless a test sets another.
    using Clock = std::function<QDateTime()>;
    static QDateTime systemNow() { return QDateTime::currentDateTime(); }

    /// Builds the state with every field at its initial value and starts the restores from the
    /// local stores; they complete later, each notifying when it changes something shown.
    explicit AppState(QObject *parent = nullptr);
    /// The same with the window's own stores and delays; read before the restores start.
    explicit AppState(AppStateEnv env, QObject *parent = nullptr);
    ~AppState() override;

    /// The state of the window that holds `widget`, or nullptr.
    static AppState *of(const QWidget *widget);

    // Set by the creator right after construction, before anything else runs on the state.
    TolvarService *service = nullptr;  // the window's facade; not owned; null until connected
    bool subWindow = false;            // true in secondary windows
    std::function<void(const Message &)> stickerBotHook;  // messages sent to the sticker bot

    // ---- Change signal ------------------------------------------------------------------

    /// Emits `changed()`; does nothing once the state is disposed. UI thread only.
    void notify();
    /// Emits `timelineChanged(change)` for an operation that changed one chat's timeline; does
    /// nothing once disposed or for a change of no chat. Screen-level views still follow
    /// `changed()`, which the operation emits as well.
    void notifyTimeline(TimelineChange change);
    /// Bump the version of the chat list, the timelines or the saved-message tags and return
    /// the value before the bump. A bump publishes nothing by itself: the operation that made
    /// the change notifies after it.
    qint64 _bumpChats() { return chatsVersion++; }
    qint64 _bumpMsgs() { return msgsVersion++; }
    qint64 _bumpTags() { return tagsVersion++; }

    /// Ends the state for good: writes pending snapshots, stops every timer, ends the owned
    /// sub-objects and silences `notify`. The window's provider calls it; idempotent.
    void dispose();
    bool disposed = false;

    /// Installs this window's media recovery in `cache`, the window's own media cache, and takes
    /// it out again at disposal. The bootstrap calls it once.
    void useMediaCache(MediaCache &cache);

    // Only ever grow; read as memo keys by derived lists and selective views.
    qint64 chatsVersion = 0;
    qint64 msgsVersion = 0;
    qint64 tagsVersion = 0;

    // ---- Sub-objects ----------------------------------------------------------------------
    // Made with the state.
    TypingState &typing() const { return *_typing; }
    ActivityState &activity() const { return *_activity; }
    PresenceState &presence() const { return *_presence; }
    MessageLiveState &messageLive() const { return *_messageLive; }
    ReceiptState &receipts() const { return *_receipts; }
    MiniChatController &miniController() const { return *_miniController; }
    FullChatController &fullController() const { return *_fullController; }
    VideoPipWindow &videoPipWindow() const { return *_videoPipWindow; }
    KlipyService &gifService() const { return *_gifService; }
    ValueNotifier<QString> &draftNotifier() const { return *_draftNotifier; }  // trimmed draft of the open chat
    ValueNotifier<qint64> &composerFocusRequests() const { return *_composerFocusRequests; }
    FallbackTranscriber &transcriber() const { return *_transcriber; }
    // Made on first use, then kept.
    AuthController &auth();
    GuildState &guilds();
    TopicsState &topics();
    DiscussionState &discussion();
    CallEngine &calls();
    PlaybackService &playback();
    /// Whether a member made on first use exists yet.
    bool hasCalls() const { return _calls != nullptr; }
    bool hasPlayback() const { return _playback != nullptr; }

    // ---- Operations of topics built later ---------------------------------------------------
    // Until their topics land, each of these records its call in `standInCalls` (name and
    // arguments, one entry per call) so that callers can be tested.
    QStringList standInCalls;

    /// Shows `text` as a toast for 2400 ms; a newer toast replaces the one on screen.
    void showToast(const QString &text);
    /// Shows a desktop notification; `route` is the in-app place a tap opens ("route:support").
    void showDesktopNotification(const QString &title, const QString &body, const QString &route);
    /// Whether the signed-in user may open the staff queue: a staff administrator, or a staff
    /// member with the queue capability. False when signed out.
    bool canOpenStaffQueue();
    /// Forgets the signed-in account's chats, timelines, drafts, folders, outbox, offline
    /// snapshot binding, sub-states and calls. Awaits only the deletion of the account's
    /// snapshot files; never fails. Operations of the old account that return later install
    /// nothing.
    QCoro::Task<> clearSession();
    /// Binds the folder replica to the signed-in account; `allowLegacy` also takes a replica
    /// stored before replicas were kept per account.
    QCoro::Task<> restoreFolderAccount(bool allowLegacy = false);
    /// Loads from disk and server after a sign-in and starts the periodic sync. A failure to
    /// bind or reconnect the facade propagates; everything else is swallowed.
    QCoro::Task<> loadFromServer();
    /// Uploads `bytes` as the own avatar photo and sends the profile update.
    QCoro::Task<> setOwnAvatarPhoto(QByteArray bytes, QString ext);
    /// Rebuilds the own profile as shown from the account's user; nothing when signed out.
    /// Does not notify: the caller does.
    void hydrateOwnFromAuthUser();

    // ---- Start-up restore, periodic sync and resync -----------------------------------------
    /// Shows the offline chat list while no list is shown.
    QCoro::Task<> _restoreChatsFromDisk();
    /// Fills an empty timeline of `chatId` from its offline snapshot, marked stale.
    QCoro::Task<> restoreHistoryFromDisk(QString chatId);
    /// Redraws the open recovery or privacy settings page of account `userId`.
    void refreshHistoryRecovery(std::optional<QString> userId);
    /// There are no routes from web addresses on this platform: answers false at once.
    QCoro::Task<bool> resolvePendingWebRoute(bool otherSideReady);

    /// Starts or restarts the periodic sync (main window, signed in, in the foreground only);
    /// `immediate` also ticks now.
    void startAutoSync(bool immediate = false);
    /// One tick; skipped while another runs.
    QCoro::Task<> _autoSyncTick();
    /// The refresh part of a tick: folders, chats, stories and guilds side by side.
    QCoro::Task<> syncNow();
    /// Appends one older page of chat rows; true when rows were added. Never fails.
    QCoro::Task<bool> loadMoreChats();
    /// `rows` without empty ids, repeated ids and second rows of one direct-chat peer.
    QList<Chat> _dedupeChats(const QList<Chat> &rows) const;
    /// Notes the loaded timelines that the server rows show to be behind.
    void _noteHistoryGaps(const QList<Chat> &rows);
    /// Fetches the newest 60 messages of `chatId` into its timeline.
    QCoro::Task<> _catchUpHistory(QString chatId);
    /// After a reconnect: the outbox, the chat list, the cached timelines and the open chat.
    QCoro::Task<> resyncAfterReconnect();
    /// The whole history of `chatId` into its timeline.
    QCoro::Task<> _loadFullHistory(QString chatId);
    /// One line per row of the values a chat row shows; equal signatures show the same list.
    static QString _chatPollSig(const QList<Chat> &rows);
    /// One line per story author of what the story rail shows.
    static QString _storiesPollSig(const QList<StoryAuthor> &authors);

    // ---- Operations of topics built later, called by the parts above -------------------------
    // Each records its call in `standInCalls`; those whose result matters do the least their
    // callers rely on.
    QCoro::Task<> syncFolders(bool throttled = false);
    QCoro::Task<> _loadServerSettings();
    QCoro::Task<> loadBlocked();
    void applyOwnOverrides();
    void _seedDraftsFromChats(bool adoptActive);
    void flushPendingNotification();
    QList<Message> _mergeHistoryPage(const QString &chatId, const HistoryPage &page) const;
    QList<Message> _withoutHidden(const QString &chatId, const QList<Message> &messages) const;
    bool isViewingChat(const QString &chatId) const;
    void _syncOpenedChatRead(const QString &chatId);
    static QString _initials(const QString &name);
    static QString savedChatIdFor(const QString &userId);
    Chat _asSaved(const Chat &row) const;
    QCoro::Task<> _loadOutbox();
    QCoro::Task<> flushOutbox();
    bool _outboxKeeps(const Message &message) const;
    void _clearOutbox();
    void pruneExpiredMessages();
    void _seedListReceipts(const QList<Chat> &rows);
    void _applyServerPin(const Chat &row);
    void _resetFolders();
    QCoro::Task<> loadStories();
    QCoro::Task<> loadFavoriteGifs();

    // ---- Users (app_state_users.cpp) -------------------------------------------------------
    /// The id of the direct chat with `peerId`: "dm_" and the two user ids in ascending order
    /// joined by "_".
    QString dmIdFor(const QString &peerId) const;
    /// Starts fetching the profile of `userId` unless it is cached or being fetched; nothing for
    /// an empty id.
    void ensureUser(const QString &userId);
    /// Fetches the profile of `userId` into `paging.users` and notifies. No answer (a failure,
    /// no such user, no facade) leaves the cache as it was and lets a later call try again; an
    /// answer for an account that is no longer bound is dropped.
    QCoro::Task<> _fetchUser(QString userId);

    // Taps of the rich message text (src/state/app_state_richtext_standins.cpp): the join
    // preview of a public chat slug, the profile behind a handle, and the in-chat search with a
    // query. Each stand-in records "name:argument" until its real operation lands.
    void openJoinPreview(const QString &slug);
    void openProfileByHandle(const QString &handle);
    void openChatSearchWith(const QString &query);

    // ---- The chat list, timelines and folders ---------------------------------------------
    QList<Chat> chats;                        // display order
    QHash<QString, QList<Message>> msgs;      // chat id -> loaded timeline, oldest first
    QList<StoryAuthor> storyAuthors;          // story rail
    QList<GifData> gifs;                      // GIF search or trending results
    QList<Folder> folders;                    // the built-in all-chats folder first
    FolderReplica folderReplica;

    // ---- Fields (grouped by topic) --------------------------------------------------------
    appstate::AppearanceFields appearance;
    appstate::OverlayFields overlays;
    appstate::ChatListFields chatList;
    appstate::OpenChatFields openChat;
    appstate::ComposerFields composer;
    appstate::CallViewerFields viewer;
    appstate::StoryFields storyView;
    appstate::OutboxFields outboxState;
    appstate::LanguageFields language;
    appstate::ScreenFields screens;
    appstate::SettingsFields settings;
    appstate::SyncFields sync;
    appstate::SearchFields search;
    appstate::PagingFields paging;
    appstate::NotificationFields notifications;
    appstate::FolderFields folderState;
    appstate::AdminFields admin;
    appstate::PreviewFields previews;
    appstate::StickerFields stickerState;
    appstate::MediaSendFields mediaSend;

    /// Completes when the local stickers and packs are restored.
    Completion &_stickersLoaded() const { return *_stickersLoadedDone; }

    // ---- Derived values and lookups -------------------------------------------------------
    /// The open chat's id; empty when none is open.
    const QString &active() const { return openChat.activeChatId; }
    /// Whether motion is reduced: the user's setting, or adaptive quality reducing effects. The
    /// one place every animated view asks (through TokenSource).
    bool motionReduced() const override;
    /// Whether the texts of `chatId` are end-to-end encrypted: a direct chat that is not the
    /// saved-messages chat.
    bool protectsDirectText(const QString &chatId) const;
    bool isSaved(const QString &chatId) const;
    /// Whether the timeline of `chatId` on screen is final: loaded from the server, not being
    /// fetched and not stale.
    bool historySettled(const QString &chatId) const;

    void toggleStoriesCollapsed();

    /// The chat-list row or guild channel with `id`, or none.
    std::optional<Chat> _lookupChat(const QString &id) const;
    /// The chat `id` names wherever it is: a guild channel, the pending or preview chat, a row
    /// of the list, or for a direct chat no list holds a placeholder. None for an empty id.
    std::optional<Chat> chatById(const QString &id);
    /// Whether the loaded timeline of `chatId` holds `messageId`.
    bool _messageInChat(const QString &chatId, const QString &messageId) const;
    /// Stands for no chat wherever an active chat is required.
    static const Chat &_emptyChat();
    /// Finds the first web link of a text.
    static const QRegularExpression &_httpUrlRe();
    /// A copy of `poll` to send again: same question, options and settings, open, no votes,
    /// adding options off. None for none.
    static std::optional<PollData> _copyPoll(const std::optional<PollData> &poll);
    /// A new folder list holding only the built-in all-chats folder.
    static QList<Folder> seedFolders();

    // ---- Time ------------------------------------------------------------------------------
    /// Whole epoch seconds.
    static qint64 nowUnix(const Clock &clock = systemNow);
    /// Today's local date as "2025-03-07".
    static QString nowDate(const Clock &clock = systemNow);
    /// The local time as "09:05".
    static QString nowTime(const Clock &clock = systemNow);
    /// The clock that the state's own time comparisons use (media recovery and the like).
    void setClock(Clock clock) { _clock = std::move(clock); }

    // ---- TokenSource -----------------------------------------------------------------------
    std::shared_ptr<const ThemeTokens> tokens() const override;
    int localeVersion() const override { return static_cast<int>(language.localeVersion); }

Q_SIGNALS:
    /// Which messages of which chat changed and how; see notifyTimeline.
    void timelineChanged(const TimelineChange &change);

public:

    // ---- Snapshots -------------------------------------------------------------------------
    /// The window's sealed snapshot store, made on first use from the environment.
    OfflineStore &offlineStore();
    /// Without `immediate` (re)arms the chat-list snapshot debounce; with it writes now.
    QCoro::Task<> persistChatsSnapshot(bool immediate = false);
    /// (Re)arms the history snapshot debounce of `chatId`.
    void _scheduleHistorySnapshot(const QString &chatId);
    /// Writes the chat's history snapshot now; started without waiting.
    virtual void persistHistorySnapshot(const QString &chatId);
    /// Fetches the chat list again and merges it into the shown one; the new rows carry freshly
    /// signed media addresses. Never fails.
    QCoro::Task<> refreshChats();

    /// Stops the periodic sync.
    void stopAutoSync();

private:
    friend struct AppStateTestAccess;

    // Restores started by the constructor; each applies its values when its store answers.
    void _restoreRecentSearches() {}
    void _restoreStickers();
    void _restoreCustomEmojis() {}
    void _restoreSavedTags() {}
    void _restorePinOrder() {}  // bumps the chat version once the order is read
    void _restoreDeletedChats() {}
    void _restoreHiddenMsgs() {}
    void _loadActivitySettings() {}
    void _loadSidebarWidth() {}
    void _loadLocale() {}
    void _loadListReceipts() {}
    void _loadRecentStickers() {}
    void _loadSettingsPrefs() {}
    void _saveSettingsPrefs() {}
    // Listeners.
    void _onQualityChanged() {}
    void _onCallsChanged() {}
    /// The placeholder direct chat for a "dm_" id that no list holds: the peer found in the id
    /// (beside the signed-in user) or among the cached users, with the cached profile's name and
    /// avatar when there is one. None when the id names no peer.
    std::optional<Chat> _syntheticDm(const QString &chatId) const;
    /// The signed-in user's id; empty when signed out.
    QString _signedInUserId() const;
    /// The media cache's recovery: refreshes the chat list at most once per 30 seconds.
    /// Returns whether it started a refresh.
    bool _mediaRecovery();
    QPointer<MediaCache> _mediaCache;
    /// Writes the chat-list snapshot now, also after disposal.
    virtual void _persistChatListSnapshot();
    platform::PreferencesStore &_prefs();

    /// What an operation started for one account checks after every wait.
    struct AccountMark {
        qint64 session = 0;
        qint64 generation = 0;
    };
    AccountMark _accountMark() const;
    /// The state is not disposed and neither a sign-out nor an account switch came between.
    bool _sameAccount(const AccountMark &mark) const;
    /// The signed-in user's id, empty when signed out.
    QString _myUserId() const;
    /// Writes `rows` as the chat-list snapshot through the window's store.
    void _writeChatsSnapshot(const QList<Chat> &rows);
    std::shared_ptr<OfflineStore> _offlineShared();

    AppStateEnv _env;
    Clock _clock = systemNow;
    platform::PreferencesStore *_prefsStore = nullptr;  // from the environment; resolved on first use
    std::shared_ptr<OfflineStore> _offline;  // shared with the writes still running after disposal
    qint64 _sessionEpoch = 0;                // rises at every sign-out

    std::unique_ptr<TypingState> _typing;
    std::unique_ptr<ActivityState> _activity;
    std::unique_ptr<PresenceState> _presence;
    std::unique_ptr<MessageLiveState> _messageLive;
    std::unique_ptr<ReceiptState> _receipts;
    std::unique_ptr<MiniChatController> _miniController;
    std::unique_ptr<FullChatController> _fullController;
    std::unique_ptr<VideoPipWindow> _videoPipWindow;
    std::unique_ptr<KlipyService> _gifService;
    std::unique_ptr<ValueNotifier<QString>> _draftNotifier;
    std::unique_ptr<ValueNotifier<qint64>> _composerFocusRequests;
    std::unique_ptr<FallbackTranscriber> _transcriber;
    std::unique_ptr<AuthController> _auth;
    std::unique_ptr<GuildState> _guilds;
    std::unique_ptr<TopicsState> _topics;
    std::unique_ptr<DiscussionState> _discussion;
    std::unique_ptr<CallEngine> _calls;
    std::unique_ptr<PlaybackService> _playback;
    Completion *_stickersLoadedDone = nullptr;  // child
};
