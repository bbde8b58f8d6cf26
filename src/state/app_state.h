#pragma once
// AppState: the one change notifier of a window. The main window and every full chat window
// own one each (made by createConnectedAppState, held by the window's AppStateProvider); views
// read its fields, call its operations and follow `changed()`.
//
// Parts of the class:
//   app_state.h            the object, its change signal and versions, its sub-objects, the
//                          field groups, lookups, time and tokens, snapshots
//   app_state_fields.h     the plain fields, one header per family (app_state_<family>_fields.h)
//   app_state_<family>_ops.inc  the operations of one family: its entry points and its own
//                          steps, included in the class body below; each lists its part files
//   app_state.cpp          construction, notify and version counters, disposal
//   app_state_lookups.cpp  lookups, time functions, tokens
//   app_state_models.cpp   chat and message lookups, poll copies, seed folders
//   app_state_snapshots.cpp  offline snapshots of the chat list and of each chat's history
// The families: sync (loading and sync), timeline, send (composing and sending), stickers
// (stickers, emoji and GIFs), chat_list, chat_admin (chat administration and message actions),
// surfaces (profiles, overlays and surfaces), settings (settings and appearance), stories (entry
// points into StoryState) and standins
// (operations of topics built later, each deleted by its own topic). A family that holds state
// and work of its own beyond these is an object of its own (TopicsState, GuildState, CallEngine),
// reached through a one-line accessor among the sub-objects.

#include "models/folder.h"
#include "models/guild.h"
#include "models/poll.h"
#include "services/facade_records.h"
#include "state/app_state_env.h"
#include "state/app_state_fields.h"
#include "state/chat_index.h"
#include "state/folder_replica.h"
#include "state/timeline_change.h"
#include "state/timeline_ids.h"
#include "state/chat_panel_chrome.h"
#include "state/shell_chrome.h"
#include "theme/watch_tokens.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QPointer>
#include <QRegularExpression>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

struct ChatListDiff;
class ActivityState;
class AuthController;
class GlassSettings;
class QJsonObject;
class QJsonValue;
class QVariantAnimation;
class SettingsFiles;
class CallEngine;
struct CallState;
struct IncomingRing;
class LiveKitRoom;
class CallSession;
class CallSounds;
class DiscussionState;
class ActivityProvider;
class ActivityService;
class AdaptiveQuality;
class TranscriptionTimers;
class VoiceTranscriber;
class FullChatController;
class GiftsApi;
struct GiftItem;
struct GiftsHome;
class GuildState;
class KlipyService;
class MediaCache;
class NotifyService;
class OfflineStore;
class MessageLiveState;
struct MediaSendRun;
class MiniChatController;
class PlaybackService;
struct NowPlaying;
struct SfxEnv;
class PresenceState;
class ReceiptState;
class ReadMarks;
class TolvarService;
class StoryState;
class TopicsState;
class TypingState;
class VideoPipWindow;
template <class T>
class ValueNotifier;
struct Activity;
struct Reaction;
struct Person;
namespace tolvar {
class CallEvent;
}

namespace platform {
class PreferencesStore;
}
namespace l10n {
class L10n;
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
    // Messages sent in a bot chat, with the chat's id: the sticker bot answers them.
    std::function<void(const QString &chatId, const Message &)> stickerBotHook;

    // ---- Change signal ------------------------------------------------------------------
    /// Emits `changed()`; does nothing once the state is disposed. UI thread only.
    void notify();
    /// Moves with every notification except the one that only opens a message's menu (no
    /// selection held, no live change waiting to be told): a view that reads nothing of the menu
    /// request may skip its checks while the stamp stays.
    quint64 changeStamp() const { return _changeStamp; }
    /// Emits `timelineChanged(change)` for an operation that changed one chat's timeline; does
    /// nothing once disposed or for a change of no chat. Screen-level views still follow
    /// `changed()`, which the operation emits as well.
    void notifyTimeline(TimelineChange change);
    /// Whether anything follows `timelineChanged` (else a caller need not build its change).
    bool timelineFollowed() const;
    /// Bump the version of the chat list, the timelines or the saved-message tags and return
    /// the value before the bump. A bump publishes nothing by itself: the operation that made
    /// the change notifies after it.
    qint64 _bumpChats() {
        _chatTouches.other();
        return chatsVersion++;
    }
    /// Bumps the chat version for a change of the row `chatId` in place that leaves the list's
    /// order and membership alone (its counters, read marks, presence), so that the ordered
    /// lists and the chat list refresh that row alone (`chatsTouchedSince`).
    qint64 _touchChat(const QString &chatId) {
        _chatTouches.touched(chatsVersion + 1, chatId);
        return chatsVersion++;
    }
    /// Bumps the chat version for a change of the row `chatId` that may move it in the ordered
    /// lists (its last activity, or its place in `chats`, moved to the front), so that they move
    /// that row alone (`chatsChangedSince`).
    qint64 _touchChatOrder(const QString &chatId) {
        _chatTouches.touched(chatsVersion + 1, chatId, true);
        return chatsVersion++;
    }
    /// The chats whose rows changed in place since chat version `version`; none when anything
    /// else changed the list since (read the whole list then).
    std::optional<QSet<QString>> chatsTouchedSince(qint64 version) const {
        return _chatTouches.since(version, chatsVersion);
    }
    /// The chats whose rows changed since chat version `version`, in place or moved by their
    /// activity; none when anything else changed the list since.
    std::optional<ChatTouchLog::Changes> chatsChangedSince(qint64 version) const {
        return _chatTouches.changesSince(version, chatsVersion);
    }
    /// The chats whose timelines changed since message version `version`; none when some change
    /// of the timelines since is not told by chat (read every timeline then).
    std::optional<QSet<QString>> timelinesTouchedSince(qint64 version) const {
        _tellLiveTouches();
        const auto changes = _timelineTouches.changesSince(version, msgsVersion);
        if (!changes) return std::nullopt;
        return changes->ids;
    }
    /// Notifies once at the next turn of the event loop, however many live events ask for it in
    /// between: a burst from the live stream costs one rebuild of the views, not one per event.
    void _notifyLive();
    /// Places the rows that live messages changed since it last ran: each moves to the front of
    /// `chats` in the order of its newest message, its change is told then (one chat version per
    /// row, not per message), and the snapshots' debounces are armed once per row. A burst of
    /// live messages costs one move per chat instead of one per message. Runs at the next turn
    /// (through `notify`) and before anything reorders or replaces `chats` or reads the ordered
    /// lists, so that what it put off is never seen. Does nothing when no row waits.
    void _placeLiveRows() {
        if (!_liveRows.isEmpty()) _placeLiveRowsNow();
    }
    qint64 _bumpMsgs() {
        _tellLiveTouches();
        _timelineTouches.other();
        return msgsVersion++;
    }
    /// Bumps the message version for a change of the timeline of `chatId` alone.
    qint64 _bumpMsgsOf(const QString &chatId) {
        _tellLiveTouches();
        _timelineTouches.touched(msgsVersion + 1, chatId);
        return msgsVersion++;
    }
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
    VoiceTranscriber &transcriber() const { return *_transcriber; }
    /// Replaces the window's transcriber (tests give a scripted one).
    void setTranscriber(std::unique_ptr<VoiceTranscriber> transcriber);
    /// The window's adaptive quality: the environment's, else one of its own that never starts.
    AdaptiveQuality &adaptiveQuality() const { return *_adaptiveQuality; }
    /// The window's desktop notifications: the environment's, else one of its own that is never
    /// set up.
    NotifyService &desktopNotifications() const { return *_notifications; }
    /// The window's media room in use: the environment's, else one of the state's own.
    CallSession &callSession() const { return *_callSession; }
    /// The call sounds, through the window's native channels.
    CallSounds callSounds() const;
    // Made on first use, then kept.
    AuthController &auth();
    GuildState &guilds();
    TopicsState &topics();
    StoryState &stories();
    GiftsApi &gifts();
    DiscussionState &discussion();
    CallEngine &calls();
    PlaybackService &playback();
    /// Whether a member made on first use exists yet.
    bool hasCalls() const { return _calls != nullptr; }
    bool hasPlayback() const { return _playback != nullptr; }
    const StoryState *storiesIfMade() const { return _stories.get(); }

    // ---- Stand-in record and shared notices ------------------------------------------------
    // Until their topics land, the stand-ins (app_state_standins_ops.inc) record their calls here
    // (name and arguments, one entry per call) so that callers can be tested.
    QStringList standInCalls;

    /// Shows a desktop notification; `route` is the in-app place a tap opens ("route:support").
    void showDesktopNotification(const QString &title, const QString &body, const QString &route);
    /// Whether the signed-in user may open the staff queue: a staff administrator, or a staff
    /// member with the queue capability. False when signed out.
    bool canOpenStaffQueue();

    // ---- Chat-list marks -------------------------------------------------------------------
    /// Whether the shown chat list may have changed since `mark` was taken: a row joined or left,
    /// a row changed (every change bumps the chat version) or a live message's row waits.
    struct ChatListMark {
        qint64 version = 0;
        quint64 stamp = 0;
    };
    ChatListMark _chatListMark() const { return {chatsVersion, chats.stamp()}; }
    bool _chatListMovedSince(const ChatListMark &mark) const {
        return mark.version != chatsVersion || mark.stamp != chats.stamp() || !_liveRows.isEmpty();
    }

    // ---- The chat list, timelines and folders ---------------------------------------------
    ChatRows chats;                       // display order; each row on the heap
    QHash<QString, QList<Message>> msgs;  // chat id -> loaded timeline, oldest first
    QList<GifData> gifs;                  // GIF search or trending results
    QList<Folder> folders;                // the built-in all-chats folder first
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

    /// The signed-in user's id; empty when signed out.
    QString myUserId() const { return _signedInUserId(); }
    /// The chat-list row or guild channel with `id`, or none.
    std::optional<Chat> _lookupChat(const QString &id) const;
    /// The row of `chats` with `id` (the first one), or null; found through the index, without a
    /// walk over the list. The pointer is valid while the row stays in `chats` (moves keep it); the mutable form is for
    /// changes in place that keep the row's id.
    const Chat *_chatListRow(const QString &id) const;
    Chat *_chatListRow(const QString &id);
    /// The index of `chats` by id, with its counters (tests and benchmarks read them).
    const ChatIndex &chatIndex() const { return _chatIndex; }
    /// The server ids of the timelines that live messages join (the duplicate check of `ingestRemote`).
    const TimelineIds &liveIds() const { return _liveIds; }
    /// The rows of `chats` whose peer is `userId`, found through the index.
    QList<qsizetype> _chatRowsOfPeer(const QString &userId) const { return _chatIndex.findPeer(chats, userId); }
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
    /// `nowUnix` and `nowTime` from one reading of the clock: the time written into `timeText`
    /// (left as it is when it already holds it), the seconds returned.
    static qint64 nowUnixInto(QString &timeText, const Clock &clock = systemNow);
    /// The clock that the state's own time comparisons use (media recovery and the like).
    void setClock(Clock clock) { _clock = std::move(clock); }
    /// Today's local date by the state's clock: the day that new messages are stamped with and
    /// that the pane's day labels ("Сегодня", "Вчера") count from.
    QString today() const { return nowDate(_clock); }
    /// The state's clock in epoch milliseconds.
    qint64 _nowMs() const;

    // ---- TokenSource -----------------------------------------------------------------------
    /// The cached set while nothing it is built from changed; a new interpolated set on every
    /// read while an appearance change animates.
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
    /// (Re)arms the chat-list snapshot debounce without a coroutine: the path of every new message.
    void _deferChatsSnapshot();
    /// (Re)arms the history snapshot debounce of `chatId`.
    void _scheduleHistorySnapshot(const QString &chatId);
    /// Writes the chat's history snapshot now; started without waiting.
    virtual void persistHistorySnapshot(const QString &chatId);

    // ---- The families ------------------------------------------------------------------------
    // Each family's operations, with its entry points and its own steps, in a header of its own
    // (its fields in app_state_<family>_fields.h). A new operation of a family goes into its header.
    // Loading and sync.
#include "state/app_state_sync_ops.inc"
    // The timeline.
#include "state/app_state_timeline_ops.inc"
    // Composing and sending.
#include "state/app_state_send_ops.inc"
    // Stickers, emoji and GIFs.
#include "state/app_state_stickers_ops.inc"
    // The chat list.
#include "state/app_state_chat_list_ops.inc"
    // Chat administration and message actions.
#include "state/app_state_chat_admin_ops.inc"
    // Profiles, overlays and surfaces.
#include "state/app_state_surfaces_ops.inc"
    // Settings and appearance.
#include "state/app_state_settings_ops.inc"
    // Stories.
#include "state/app_state_stories_ops.inc"
    // Calls.
#include "state/app_state_calls_ops.inc"
    // Stand-ins.
#include "state/app_state_standins_ops.inc"

private:
    friend struct AppStateTestAccess;
    // The topics and discussion states act for one account and check it after every wait.
    friend class TopicsState;
    friend class DiscussionState;
    friend class GuildState;
    friend class StoryState;

    // Message actions: each message's reaction reports wait for the one before (tail per
    // "chat|message id"), and each single deletion ends on its own timer.
    QHash<QString, QPointer<Completion>> _reactChains;
    QCoro::Task<> _runReaction(QString chatId, QString messageId, QString emoji, QPointer<Completion> previous,
                               QPointer<Completion> step);
    void _finishDeletion(const QString &chatId, const Message &m, const QString &key, bool allowed);

    mutable ChatIndex _chatIndex;           // of `chats`
    ChatTouchLog _chatTouches;              // rows of `chats` changed in place or moved, by chat version
    mutable ChatTouchLog _timelineTouches;  // timelines changed one by one, by message version
    TimelineIds _liveIds;                   // of the timelines in `msgs` that live messages join
    bool _liveNotifyQueued = false;
    quint64 _changeStamp = 0;
    bool _menuOpenNotify = false;  // the notification under way tells only a menu's opening
    // Rows of `chats` whose line a live message set and whose move to the front waits for
    // `_placeLiveRows`, by chat id, with the rank of the newest such message. Each also keeps
    // its row, so that the next message of the burst to that chat finds the row in the same
    // lookup; the row is good while no row joined or left `chats` (`stamp`).
    struct LiveRow {
        quint64 rank = 0;
        Chat *row = nullptr;
        quint64 stamp = 0;
        qint64 touchedAt = -1;  // the message version of its timeline's last change not yet logged
    };
    QHash<QString, LiveRow> _liveRows;
    // Message versions after `from` up to `to` were taken by live messages to the timelines of
    // `_liveRows` alone (each entry's `touchedAt`), and are told to the timelines' log at once,
    // before any other change of the message version and before the log is read.
    struct LiveTouches {
        qint64 from = -1;
        qint64 to = -1;
    };
    mutable LiveTouches _liveTouches;
    /// Bumps the message version for a live message to the timeline of the chat of `waiting`,
    /// logged with the run of such bumps.
    qint64 _bumpMsgsLive(LiveRow &waiting) {
        if (_liveTouches.to != msgsVersion) {
            _tellLiveTouches();
            _liveTouches.from = msgsVersion;
        }
        waiting.touchedAt = msgsVersion + 1;
        _liveTouches.to = msgsVersion + 1;
        return msgsVersion++;
    }
    void _tellLiveTouches() const {
        if (_liveTouches.to > _liveTouches.from) _tellLiveTouchesNow();
    }
    void _tellLiveTouchesNow() const;
    quint64 _liveRowRank = 0;
    quint64 _liveRowsEdits = 0;  // entries added or dropped: a held entry is good while it stays
    void _placeLiveRowsNow();

    // Restores started by the constructor; each applies its values when its store answers.
    void _restoreRecentSearches();
    QCoro::Task<> _restoreStickers();
    void _restoreCustomEmojis();
    /// Runs `change` on the stored catalogue (or the window's own where nothing readable is
    /// stored), keeping the built-in stickers in front, then saves and adopts the result.
    void _changeStickers(const std::function<void(QList<CustomSticker> &own, QList<StickerPack> &packs)> &change,
                         bool saveStickers = true);
    /// Loads the stored saved-message tags at construction.
    void _restoreSavedTags();
    void _restoreDeletedChats();
    void _restoreHiddenMsgs();
    void _restorePinOrder();  // bumps the chat version once the order is read
    void _loadActivitySettings();
    void _loadListReceipts();
    // Listeners.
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
    // Own profile (app_state_overlays.cpp).
    /// editOwnProfile's local half: the own profile and its stored overrides; no notification.
    void _applyOwnEdit(const QString &bio, const QString &name, const QString &username,
                       const OwnProfileExtras &extras);
    /// Sends the own profile to the account; with `reportFailure`, a refusal for the same
    /// account toasts "Не удалось сохранить" (the local edit stays).
    /// Without `withUsername` the update leaves the account's user name alone.
    QCoro::Task<> _sendOwnProfile(bool reportFailure = false, bool withUsername = true);
    QCoro::Task<> _setOwnPicture(QByteArray bytes, QString fileName, bool banner);
    QCoro::Task<> _sendEqPreset(QString chatId, QString text, QString clientKey);

    // The upload-and-send run's steps (app_state_media_send.cpp).
    Message *_uploadingMessage(const QString &chatId, const QString &viewKey);
    void _removeUploadingMessage(const QString &chatId, const QString &viewKey);
    void _dropUploadEntry(const QString &viewKey, const UploadCancel &token);
    void _markUploadFailed(const std::shared_ptr<MediaSendRun> &run);
    void _pushUploadProgress(const std::shared_ptr<MediaSendRun> &run);
    bool _mediaRunCurrent(const MediaSendRun &run) const;
    void _setUploadingItem(const std::shared_ptr<MediaSendRun> &run, qsizetype i, const MediaFile::Patch &patch,
                           std::optional<QByteArray> posterBytes = std::nullopt);
    QCoro::Task<std::optional<QString>> _uploadMediaBytes(QByteArray bytes, QString ext, UploadProgress onProgress,
                                                          std::optional<UploadCancel> cancel);
    QCoro::Task<> _processOneMedia(std::shared_ptr<MediaSendRun> run, qsizetype i, QPointer<Completion> before,
                                   QPointer<Completion> mine);
    QCoro::Task<> _prepareAndUploadOne(std::shared_ptr<MediaSendRun> run, qsizetype i, QPointer<Completion> before,
                                       QPointer<Completion> mine);

    /// What an operation started for one account checks after every wait.
    struct AccountMark {
        qint64 session = 0;
        qint64 generation = 0;
    };
    AccountMark _accountMark() const;
    /// The state is not disposed and neither a sign-out nor an account switch came between.
    bool _sameAccount(const AccountMark &mark) const;
    /// `_sameAccount` and the same signed-in user as `userId`.
    bool _historyCurrent(const AccountMark &mark, const QString &userId) const;
    /// Lets one turn of the event loop run in a long chat-list refresh; false when the state
    /// went, the account changed or the shown list moved since `at`.
    QCoro::Task<bool> _chatRefreshTurn(AccountMark mark, ChatListMark at);
    /// The signed-in user's id, empty when signed out.
    QString _myUserId() const;
    /// Writes `rows` as the chat-list snapshot through the window's store.
    void _writeChatsSnapshot(const QList<Chat> &rows);
    std::shared_ptr<OfflineStore> _offlineShared();

    AppStateEnv _env;
    Clock _clock = systemNow;
    platform::PreferencesStore *_prefsStore = nullptr;  // from the environment; resolved on first use
    std::shared_ptr<OfflineStore> _offline;             // shared with the writes still running after disposal
    qint64 _sessionEpoch = 0;                           // rises at every sign-out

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
    std::unique_ptr<VoiceTranscriber> _transcriber;
    AdaptiveQuality *_adaptiveQuality = nullptr;  // the environment's, or a child
    NotifyService *_notifications = nullptr;      // the environment's, or `_ownNotifications`
    std::unique_ptr<NotifyService> _ownNotifications;
    CallSession *_callSession = nullptr;  // the environment's, or `_ownCallSession`
    std::unique_ptr<CallSession> _ownCallSession;
    ActivityService *_activityService = nullptr;  // child; the running activity poller
    std::unique_ptr<AuthController> _auth;
    std::unique_ptr<GuildState> _guilds;
    std::unique_ptr<TopicsState> _topics;
    std::unique_ptr<StoryState> _stories;
    std::unique_ptr<GiftsApi> _gifts;
    std::unique_ptr<DiscussionState> _discussion;
    std::unique_ptr<CallEngine> _calls;
    std::unique_ptr<PlaybackService> _playback;
    Completion *_stickersLoadedDone = nullptr;   // child
    GlassSettings *_glass = nullptr;             // child
    ReadMarks *_readMarks = nullptr;             // child; the read marks waiting for their interval
    QMetaObject::Connection _qualityConnection;  // adaptive quality's changes, until disposal
    // The serialised settings upload (app_state_settings.cpp).
    void _queueSettingsUpload(const QString &json, const QString &userId);
    void _startWaitingSettingsUpload();
    QCoro::Task<> _runSettingsUpload(QString json, QString userId);
    SettingsFiles &_settingsFiles() const;
    /// The user the account controller holds; empty when signed out.
    QString _accountUserId() const;
};
