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
//   app_state_profile.cpp  profiles, handles, forwarded origins, the media browser, its
//                          selection, the own-profile editor and the settings sub-page
//   app_state_surfaces.cpp the back chain, the gesture, keyboard and video locks, the chrome
//                          records, the modal key, the drawer and the appearance page
//   app_state_surfaces_standins.cpp  stand-ins of the close operations that chain calls
//   app_state_ingest.cpp   live message ingestion, mentions, desktop notifications, read sync
//   app_state_merge.cpp    history merge, hidden messages and deleted chats
//   app_state_previews.cpp chat-list preview lines
//   app_state_replies.cpp  message previews, quotes, replies and link previews
//   app_state_timeline_standins.cpp  stand-ins the timeline core calls
//   app_state_drafts.cpp   drafts of every chat, their server pushes and echoes, the open chat
//   app_state_notifications.cpp  taps, replies and read actions of desktop notifications
//   app_state_drafts_standins.cpp  stand-ins of the operations those two call
//   app_state_overlays.cpp the overlays, the shell's record, reports, blocking and the own profile
//   app_state_search.cpp   the chat-list search and jumps to messages
//   app_state_translation.cpp  message translation and small operations several views share
//   app_state_overlays_standins.cpp  stand-ins of what those three call
//   app_state_folders.cpp  folder operations, the folder replica's restore, saves and sync
//   app_state_chat_order.cpp  the ordered chat list, folder chats, pins and the story rail
//   app_state_live.cpp     live message events, removals and self-destructed messages
//   app_state_receipts.cpp check marks of the chat rows and their persistent memory
//   app_state_pins.cpp     pinned messages and the pinned bar
//   app_state_outbox.cpp   the outbox of plain texts: queueing, sending in order, restarts
//   app_state_send.cpp     the composer's send, protected edits, timed texts
//   app_state_rich_send.cpp  rich sends and recordings, the bot's answers, row order
//   app_state_typing.cpp   the header subtitle, plural forms, typing and chat actions
//   app_state_compose_bar.cpp  the reply and edit bar, pending files, upload retry and cancel
//   app_state_chat_actions.cpp  the toast and the chat-list actions, back in the foreground
//   app_state_send_standins.cpp  stand-ins of what those call
//   app_state_forward.cpp  forwarding: the picker's pick, the options, delivery and local copies
//   app_state_settings.cpp  the settings document: building, applying, storing and uploading it
//   app_state_appearance.cpp  theme tokens, the animated appearance change, the quality notice
//   app_state_appearance_setters.cpp  the appearance setters, the reset and the chat background
//   app_state_backup.cpp   the settings backup file
//   app_state_locale.cpp   the interface language, translation packs, the sidebar width
//   app_state_settings_standins.cpp  stand-ins of what those call
//   app_state_message_actions.cpp  reactions, edit, pin, single deletions and copies
//   app_state_chat_delete.cpp  deleting, leaving and archiving a whole chat
//   app_state_moderation.cpp  moderation events of the live stream and slow-mode refusals
//   app_state_folder_membership.cpp  putting chats into folders and taking them out
//   app_state_chat_menu_standins.cpp  stand-ins of what the chat menu calls
//   app_state_activity.cpp  activity sharing: its switches, the activity engine, others' activities
//   app_state_transcription.cpp  voice-note transcripts and their jobs
//   app_state_polls.cpp    the new-poll dialog, posting, voting, new options and closing
//   app_state_call_invite.cpp  the call invite picker, direct-chat peers, suggested posts
//   app_state_custom_emoji.cpp  the own custom emoji, the emoji status and their dialogs
//   app_state_sticker_sync.cpp  hosting inline stickers and emoji, the cloud syncs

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
class DiscussionState;
class ActivityProvider;
class ActivityService;
class AdaptiveQuality;
class TranscriptionTimers;
class VoiceTranscriber;
class FullChatController;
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
    /// Takes the server's draft of one chat row, as `_seedDraftsFromChats` does for each row.
    void _seedDraftFromRow(const Chat &row);
    void flushPendingNotification();
    QList<Message> _mergeHistoryPage(const QString &chatId, const HistoryPage &page) const;
    QList<Message> _withoutHidden(const QString &chatId, const QList<Message> &messages) const;
    bool isViewingChat(const QString &chatId) const;
    void _syncOpenedChatRead(const QString &chatId);
    static QString _initials(const QString &name);
    static QString savedChatIdFor(const QString &userId);
    static Chat _asSaved(const Chat &row);
    void pruneExpiredMessages();
    void _seedListReceipts(const QList<Chat> &rows);
    void _applyServerPin(const Chat &row);
    /// Reconciles the archive of one server row with a local decision still waiting for it.
    void _applyServerArchive(const Chat &row);
    /// Takes a refreshed list that holds the shown chats in their places with a few rows
    /// changed (`diff`, read over the whole list): those rows change in place, the archive, pins
    /// and drafts are reconciled for the rows they concern, and each row whose display changed is
    /// told alone. Leaves what it took of `next` moved from; the caller notifies.
    void _takeChangedChatRows(QList<Chat> &next, const ChatListDiff &diff);
    /// Takes a refreshed list the views show differently and notifies: row by row when `diff`
    /// found few rows changed in place, else as a new list (then the rows it replaced are
    /// returned, for the caller to free where it likes).
    ChatRows _takeRefreshedChats(QList<Chat> &next, const ChatListDiff &diff);
    void _resetFolders();
    QCoro::Task<> loadStories();
    QCoro::Task<> loadFavoriteGifs();

    // ---- Outbox (app_state_outbox.cpp) --------------------------------------------------------
    // Plain texts wait in `outboxState.outbox` (oldest first, at most 200) under their
    // idempotency key until the server stored them or refused them. The queue is kept per user in
    // the preferences, except entries of "dm_" chats, which live in memory only.

    /// Gives `message` (the local bubble, already in its timeline when it has one) a new client
    /// key, queues and persists its entry and sends it: at once when nothing else waits, else
    /// through a flush behind the others.
    void queueOutboxSend(Message &message, const QString &chatId, const QString &text,
                         std::optional<ReplyQuote> reply = std::nullopt, const QString &threadRootId = QString());
    /// Sends the queue in order, one entry at a time, reading the queue anew for each; stops at
    /// an entry that stays queued. Single-flight; nothing without a facade or a signed-in user.
    QCoro::Task<> flushOutbox();
    /// Merges the signed-in user's stored entries (at most 7 days old) ahead of those queued
    /// since the start.
    QCoro::Task<> _loadOutbox();
    /// Reads `userId`'s stored queue and puts its live entries ahead of the queued ones.
    void _mergeStoredOutbox(const QString &userId);
    /// Writes the queue without its "dm_" entries for the signed-in user; a failed write is logged.
    void _persistOutbox();
    /// Forgets every entry, count and send in flight, and every stored queue (sign-out).
    void _clearOutbox();
    /// Whether a local message must survive a history merge or a disk restore.
    bool _outboxKeeps(const Message &message) const;
    void _outboxPut(const OutboxEntry &entry);
    void _dispatchOutbox(const OutboxEntry &entry);
    /// Sends one entry; true when it needs no further flushing, false when it stays queued.
    QCoro::Task<bool> _sendOutboxEntry(OutboxEntry entry);
    QCoro::Task<> _sendOutboxDirect(OutboxEntry entry);
    /// The bubble takes the server copy's id, plain-text flag, sequence, time and lifetime and
    /// loses its client key.
    static void _applyConfirmed(Message &bubble, const Message &server);
    void _outboxDrop(const QString &clientMsgId);
    /// The index of the local message of `chatId` carrying `clientMsgId`; -1 when none.
    qsizetype _outboxBubble(const QString &chatId, const QString &clientMsgId) const;
    bool _streamLive() const;
    bool _sendWasTransient(const QString &clientMsgId) const;
    /// Puts a text that could not be sent back in front of the chat's draft.
    void _restoreUnsentDraft(const QString &chatId, const QString &text);

    // ---- Sending from the composer (app_state_send.cpp) ---------------------------------------
    /// The composer's send: a forward's comment, the edit in progress, or a new text for the open
    /// chat queued in the outbox. Refusals show a toast; a blank composer does nothing.
    void send();
    /// Saves an edit of a protected direct-chat message; the text shows once the server took it.
    /// A second call for the same edit while it is being saved does nothing.
    QCoro::Task<> _savePrivateEdit(QString chatId, Message m, QString text, Editing edit);
    /// The composer text may be scheduled or sent self-destructing.
    bool canTimeDraft() const;
    /// Sends the composer text scheduled (`publishAt`) or self-destructing (`ttlSeconds`).
    /// Throws std::runtime_error("draft unavailable") when it cannot, and the server's failure.
    QCoro::Task<> sendTimedDraft(QString chatId, QString text, QString clientMsgId, int ttlSeconds,
                                 std::optional<QDateTime> publishAt);
    /// True, after a toast, when the user may not post in the open chat.
    bool _rejectIfCannotPost();
    /// Whether a post to `chatId` goes out without the author's signature.
    bool hideChannelSignature(const QString &chatId) const;

    // ---- Rich sends, recordings and drafts (app_state_rich_send.cpp) -------------------------
    /// Sends a rich message through `facade`; the second argument tells whether the send is
    /// still current. Answers the stored message, or none.
    using RichSender = std::function<QCoro::Task<std::optional<Message>>(TolvarService &, std::function<bool()>)>;
    /// Runs `sender` and feeds its answer through live ingestion; without a facade `m` stays local.
    /// A send that gives nothing shows "Не удалось отправить" and gives the reply back.
    QCoro::Task<> _publishRichMessage(QString chatId, Message m, RichSender sender);
    /// Uploads and sends a voice note or (when given) a round video to the open chat, or to the
    /// chat and thread where the recording started (`origin`): when that is no longer the open
    /// one, its own rights are checked and no reply is attached.
    QCoro::Task<> _sendRecording(std::optional<VoiceData> voice, std::optional<CircleVideo> circle = std::nullopt,
                                 std::optional<RecordingOrigin> origin = std::nullopt);
    /// The chat and thread a recording starting now would go to.
    RecordingOrigin recordingOrigin() const;
    /// The round-video shape last chosen in a recorder of this window; not stored.
    QString circleShape = QStringLiteral("circle");
    /// The composer text of the open chat, else the chat's stored draft, trimmed.
    QString draftPreviewOf(const QString &chatId) const;
    /// Moves the chat's row to the top of the list; nothing when it is first or absent.
    void _moveChatToFront(const QString &chatId);
    /// The same for the row at `from` of `chats`, when the caller holds it already; `bump` false
    /// leaves the chat version to the caller, which tells the move itself.
    void _moveChatRowToFront(qsizetype from, bool bump = true);
    /// A message of the local sticker bot: appended, counted unread outside the open chat.
    void appendBotMessage(const QString &chatId, const Message &m);

    // ---- Polls (app_state_polls.cpp) ------------------------------------------------------------
    // Each operation takes the poll message by value and finds it again in its own chat (by id,
    // else view key) after every wait; a change reaches the row through MessageLiveState::Poll.
    /// Hides the on-screen keyboard, closes the attach menu and opens the new-poll dialog.
    void openNewPoll();
    /// Posts `data` to the open chat. A refusal for lack of rights keeps the dialog; a refused
    /// send reopens it filled with `data` (see `newPollRefill`).
    QCoro::Task<> sendPoll(PollData data);
    /// Sets the user's vote to `optionIds` (empty withdraws it) at once, then asks the server;
    /// a refusal restores the counts shown before and toasts "Не удалось проголосовать".
    QCoro::Task<> votePoll(Message m, QStringList optionIds);
    /// Asks the server for a new option; nothing shows before it answers.
    QCoro::Task<> addPollOption(Message m, QString text);
    /// Closes the poll: locally for a message without id or without a facade, else on the server.
    QCoro::Task<> closePollMsg(Message m);
    /// The poll that a refused send gave back: the next new-poll dialog starts from it (and
    /// clears it). None for a fresh dialog.
    std::optional<PollData> newPollRefill;
    /// The poll message of `chatId` that `m` names (its id, else its view key); null when gone.
    Message *_pollMessageIn(const QString &chatId, const Message &m);

    // ---- Call invite and suggested posts (app_state_call_invite.cpp) ----------------------------
    /// Opens the call invite picker while a call exists.
    void openCallInvite();
    /// The direct chats whose peer is not in the current call, in chat-list order.
    QList<Person> callInviteCandidates() const;
    /// Invites the peers of `chatIds` to the current call and closes the picker.
    void addCallParticipants(const QStringList &chatIds);
    /// The other participant of direct chat `chatId`; none for the saved-messages chat and for
    /// ids that are not direct chats of the signed-in user.
    std::optional<QString> dmPeerOf(const QString &chatId) const;
    /// The channel's suggested posts; empty without a facade or on failure.
    QCoro::Task<QList<SuggestionPost>> fetchSuggestions(QString channelId);
    /// Publishes a suggested post, unsigned when the channel hides signatures.
    QCoro::Task<> approveSuggestion(QString channelId, QString suggestionId);
    QCoro::Task<> rejectSuggestion(QString channelId, QString suggestionId);
    /// Proposes `text` (trimmed) to the channel; true when the server accepted it. A blank text
    /// or a missing facade sends nothing and answers false.
    QCoro::Task<bool> submitSuggestion(QString channelId, QString text);

    // ---- Header subtitle and typing (app_state_typing.cpp) ------------------------------------
    /// The line under the chat's title and whether it is a typing line.
    std::pair<QString, bool> chatHeaderSubtitle(const Chat &chat);
    /// The row's member count, else the fetched member list's size, else the distinct senders of
    /// the loaded timeline.
    qint64 headerMemberCount(const Chat &chat) const;
    /// The translated form of the Russian source forms for `n` in the interface language
    /// ("ru": one / few / many; any other: one for 1, else many).
    static QString plural(qint64 n, const QString &one, const QString &few, const QString &many);
    /// `n`, a blank and plural(n, …).
    static QString _plural(qint64 n, const QString &one, const QString &few, const QString &many);
    std::optional<QString> typingLabelFor(const QString &chatId) const;
    /// Sends plain typing for the open chat, at most every 2 s.
    void notifyTyping();
    /// Announces `action` in `chatId` (the open chat by default) now and every 2 s; replaces a
    /// running action.
    void startChatAction(const QString &action, std::optional<QString> chatId = std::nullopt);
    void stopChatAction();

    // ---- Mention suggestions (app_state_mentions.cpp) -----------------------------------------
    // While the composer's text before the caret ends with an at sign and a short query, the
    // candidates show at once from the device's pool and are widened 180 ms later by the server's
    // member search. A server answer lands only for the request that is still current.

    /// The shown candidates, at most 8.
    const QList<ChatMember> &mentionMatches() const { return admin._mentionCandidates; }
    /// Where the typed at sign and query stand in the composer text; none when no mention is typed.
    std::optional<std::pair<qint64, qint64>> mentionRange() const { return admin._mentionRange; }
    void updateMentionQuery(const QString &query, qint64 start, qint64 end);
    void clearMentions();
    /// The text with the typed mention replaced by "@", the member's handle and a blank, and the
    /// caret after the blank; the unchanged text and the caret at its end without a usable range.
    std::pair<QString, qint64> applyMention(const ChatMember &member, const QString &text);
    /// `pool` without repeated or empty ids (and the user's own entry where it is dropped), at most 8.
    QList<ChatMember> mentionCandidates(const QString &chatId, const QList<ChatMember> &pool) const;
    QList<ChatMember> _localMentionPool(const QString &chatId, const QString &query) const;
    void _hideExactMention(const QString &query);
    /// The server's member search for the request of generation `generation`.
    QCoro::Task<> _searchMentionMembers(QString chatId, QString query, std::pair<qint64, qint64> range,
                                        qint64 generation);
    qint64 _mentionGeneration = 0;  // raised by every query change and clear

    // ---- Composer operations (app_state_composer.cpp) ---------------------------------------------
    /// A modal, the new poll form, the chat search, settings, profile editing, the media send
    /// preview or the sticker creator or manager is open: the composer may not hold the focus.
    bool imeLocked() const;
    /// The messages picked for forwarding; none when no forward is prepared.
    const std::optional<QList<Message>> &forwardSelection() const { return viewer.forwardMsgs; }
    /// The forward bar's detail line: the one message's preview, else the count and its plural.
    QString forwardPreview() const;
    void cancelForward();
    /// Drops the prepared forward, its picker and its options, without notifying.
    void _clearForward();
    void openForwardOptions();

    // ---- Forwarding (app_state_forward.cpp) ----------------------------------------------------
    // Begin (the picker opens), pick the target (its chat opens with the forward bar), adjust the
    // options, send from the target's composer. Delivery runs without being awaited: a server
    // forward of the ids, or a re-send of each message's content when the server cannot forward
    // what the user sees; without a facade, or into the local-only saved chat, local copies.

    /// Starts forwarding `messages` from `fromChatId` (the open chat when none) and opens the
    /// picker; leaves selection mode. Nothing for an empty list.
    void beginForward(const QList<Message> &messages, const std::optional<QString> &fromChatId);
    /// Forwards message `index` of the active chat; closes the menu either way.
    void forwardMessage(qint64 index);
    /// Makes `chatId` the target and opens it. A saved-messages chat without a row is created
    /// first; the forward comes back only while it is the one the pick began with.
    void forwardPick(const QString &chatId);
    QCoro::Task<> _forwardPickSaved(QList<Message> msgs, std::optional<QString> authorName,
                                    std::optional<QString> fromChatId, std::optional<QString> authorId,
                                    qint64 generation);
    /// Closes the options sheet and opens the picker again; the target stays until another pick.
    void forwardChangeRecipient();
    void closeForwardOptions();
    void setForwardHideSender(bool hide);
    void setForwardHideCaption(bool hide);
    /// Exactly one message with a photo or media files and a non-empty text is forwarded.
    bool forwardCanHideCaption() const;
    /// Delivers the prepared forward with `comment` (the composer's trimmed text) to its target.
    void sendForward(const QString &comment);
    /// Whether `m`'s content may be sent into `chat` (GIF, stickers, attachments rights).
    bool _canForwardContent(const Message &m, const Chat &chat);
    /// `m` still shows ciphertext: an envelope not plain on the server, or the placeholder.
    static bool _forwardUnreadable(const Message &m);
    /// The name a forward of `m` from `sourceChatId` names as its origin.
    QString _forwardOriginName(const Message &m, const QString &sourceChatId) const;
    /// The user or channel id a forward of `m` from `sourceChatId` names; none when unknown.
    std::optional<QString> _forwardOriginId(const Message &m, const QString &sourceChatId) const;
    /// The messages must be re-sent rather than forwarded on the server: one has no server id,
    /// or a protected direct chat holds a text the server does not have in plain.
    bool _forwardResends(const QList<Message> &msgs, const QString &sourceChatId) const;
    QCoro::Task<> _deliverForward(QList<Message> msgs, QString target, QString source, QString comment,
                                  bool hideCaption, bool hideSender, QString authorName);
    /// Appends own copies of `msgs` to `target`'s timeline (forward info unless `hideSender`).
    void _localForwardFallback(const QList<Message> &msgs, const QString &target, bool hideCaption,
                               const std::optional<QString> &authorId, const QString &authorName, bool hideSender);
    /// Empties the composer after `text` went to `chatId` and pushes the empty draft at once.
    void _clearComposerAfterSend(const QString &chatId, const QString &text);
    qint64 _forwardGeneration = 0;  // raised by beginForward and cancelForward
    /// The pointer is over (true) or left (false) the attach button.
    void attachHover(bool hovering);
    void closeAttachMenu();
    void toggleStickerPanel();
    /// The user's own stickers whose emoji equals the trimmed draft.
    QList<CustomSticker> suggestedStickers() const;
    /// A join of the previewed chat runs.
    bool joiningPreview() const { return openChat.previewJoining; }
    // Stand-ins of later topics: each records its call in `standInCalls`.
    QCoro::Task<> joinPreview();

    // ---- Sending stickers (app_state_sticker_send.cpp) ----------------------------------------
    /// Exactly one of a glyph sent as a sticker, a custom or built-in sticker, or a GIF.
    struct PickedSticker {
        std::optional<QString> glyph{};
        std::optional<CustomSticker> custom{};
        std::optional<GifData> gif{};
    };
    /// Sends the pick to the open chat as a message of its own (refusals toast). Picks in one
    /// chat reach the server in the order made: each waits for the previous pick's send.
    QCoro::Task<> _sendPickedSticker(PickedSticker picked);
    /// The sticker text of a sticker: "tlv:" and the id for a built-in one, else the "cst:" form,
    /// with its inline data hosted first when it can be (the collection keeps the hosted copy).
    QCoro::Task<QString> _wireCustomSticker(CustomSticker sticker);
    /// The "cst:" form: the sticker's object with up to 40 hosted mates of its pack (hosting
    /// inline ones first) and the pack's current name.
    QCoro::Task<QString> _encodeStickerWire(CustomSticker sticker);
    /// A copy of an "image" or "lottie" sticker whose data is the hosted address of its inline
    /// data; none for other formats, no bytes or a failed upload.
    QCoro::Task<std::optional<CustomSticker>> _hostStickerData(CustomSticker sticker);
    /// The upload extension of raster bytes ("jpg", "png", "gif" or "webp"; "png" when unknown).
    static QString _rasterExt(const QByteArray &bytes);
    /// Puts `key` ("c:" + id or "g:" + glyph) at the front of the recent stickers (24 at most).
    void noteRecentSticker(const QString &key);
    void _saveRecentStickers();
    void _loadRecentStickers();
    // The sends of picks, one chain per chat: each waits for the one before.
    QHash<QString, QPointer<Completion>> _stickerSendChains;
    QCoro::Task<> _runPickedSend(QString chatId, Message m, RichSender sender, QPointer<Completion> step);

    // ---- The sticker panel's state (app_state_sticker_panel.cpp) ------------------------------
    void closeStickerPanel();
    /// Stores the panel's tab; "gifs" with no results and none loading loads the trending page.
    void setStickerTab(const QString &tab);
    /// Appends the glyph to the composer text and records it as recent.
    void pickEmoji(const QString &glyph);
    /// Moves the glyph to the front of the recent emoji (24 at most) and stores the list.
    void _pushRecentEmoji(const QString &glyph);
    QCoro::Task<> _restoreRecentEmoji();

    // ---- GIF search and favourite GIFs (app_state_gifs.cpp) --------------------------------
    // Every request takes a new token; only the answer of the latest one applies, so a slow
    // answer never replaces newer results and a search supersedes a running next page. A first
    // page equal to the one in flight joins it.
    /// The first page of a search of the trimmed text; an empty text loads trending instead.
    void searchGifs(const QString &text);
    void loadTrendingGifs();
    /// The next page of the shown results; nothing while a request runs or without a next page.
    void loadMoreGifs();
    void _startGifs(const QString &query);
    QCoro::Task<> _runGifRequest(quint64 token, QString query, qint64 page, QString previousQuery, qint64 previousPage);
    QCoro::Task<> _sendFavoriteGifToggle(GifData gif, bool wanted, qsizetype formerIndex);

    // ---- Custom stickers and packs (app_state_stickers.cpp) ---------------------------------
    // The catalogue: the built-in stickers ("tlv_", pack "tolvar") first, then the own ones in
    // the order added. Every change reads the stored lists afresh, applies itself to them by id,
    // writes them and adopts the result, so two windows never erase each other's new stickers.
    std::optional<StickerPack> packById(const QString &id) const;
    QList<CustomSticker> stickersInPack(const QString &packId) const;
    /// The stickers whose pack id names no pack (an empty one included).
    QList<CustomSticker> orphanStickers() const;
    /// The cover sticker when set and present, else the pack's first sticker, else none.
    std::optional<CustomSticker> packCover(const StickerPack &pack) const;
    bool hasOwnPacks() const;
    bool ownsSticker(const QString &stickerId) const;
    /// A new pack "pack_<µs>" named by the trimmed name ("Новый набор" when blank), appended and
    /// made active.
    StickerPack createStickerPack(const QString &name);
    /// A new pack filled from `files`; the first added sticker is its cover. None (and the pack
    /// removed again) when no file could be added.
    QCoro::Task<std::optional<StickerPack>> createPackWithStickers(QString name, QList<MediaFile> files);
    /// Imports each file as a sticker of `packId`: rasters normalised to PNG or GIF, SVG and
    /// Lottie as text (a gzip ".tgs" inflated); the number added. Toasts tell the outcome.
    QCoro::Task<int> addStickersFromFiles(QList<MediaFile> files, QString packId);
    /// Appends the sticker unless its id is present; saves.
    void addCustomSticker(const CustomSticker &sticker);
    /// Copies a received sticker and the mates not yet owned into the collection, creating its
    /// pack when unknown; built-in candidates and the built-in pack id of a peer are not copied.
    bool addStickerToCollection(const CustomSticker &sticker);
    void moveStickerToPack(const QString &stickerId, const QString &packId);
    void removeCustomSticker(const QString &stickerId);
    void renameStickerPack(const QString &packId, const QString &name);
    /// Removes the pack and its stickers; the first remaining pack becomes active when it was.
    void deleteStickerPack(const QString &packId);
    void setActivePack(const QString &packId);
    void openStickerManager();
    void closeStickerManager();
    void openStickerCreate();
    void closeStickerCreate();
    /// Saves the own stickers and all packs and starts the cloud sync.
    void _saveStickers();

    // ---- Custom emoji and the emoji status (app_state_custom_emoji.cpp) ---------------------
    /// A new emoji at the front of the list (name trimmed), stored; starts the emoji sync.
    CustomEmoji createCustomEmoji(const QString &format, const QString &data, const QString &name);
    /// "ce_", the time in microseconds, "_" and the counter, which then counts on.
    QString _newEmojiId();
    /// Removes every emoji with `id`; a status naming it is cleared and the document saved.
    /// An unknown id changes nothing but marks the list as known.
    void removeCustomEmoji(const QString &id);
    /// The first own emoji with `id`, or none.
    std::optional<CustomEmoji> customEmojiById(const QString &id) const;
    /// Stores a different status ("", "custom:<id>", a glyph or an image address), saves the
    /// settings document and notifies; the same value does nothing.
    void setEmojiStatus(const QString &value);
    void clearEmojiStatus();
    // The two dialogs: every open notifies, every close only when it was shown.
    void openEmojiStatusPicker();
    void closeEmojiStatusPicker();
    void openEmojiCreate();
    void closeEmojiCreate();

    // ---- Compose bar, pending files and upload retry (app_state_compose_bar.cpp) --------------
    /// Clears the pending reply and the edit (an edit also empties the composer).
    void cancelCompBar();
    bool previewOpen() const;
    /// Opens the media send preview; as files when any file is neither a photo nor a video.
    void addPendingFiles(const QList<MediaFile> &files);
    /// Uploads and sends a failed media message again.
    QCoro::Task<> retryUpload(Message m);
    /// Stops the running upload of `m`; nothing without one.
    void cancelUpload(const Message &m);

    // ---- Chat-list actions and the toast (app_state_chat_actions.cpp) -------------------------
    /// Shows `text` as a toast for 2400 ms; a newer toast replaces the one on screen at once.
    void showToast(const QString &text);
    /// The rows of the list, in order, that are archived and not deleted locally.
    QList<Chat> archivedChats() const;
    void toggleArchivedView();
    void unarchiveChat(const QString &chatId);
    void markUnread(const QString &chatId);
    void toggleMuteChat(const QString &chatId);
    void togglePinChat(const QString &chatId);
    void clearHistory(const QString &chatId);
    /// Leaves (or, for its owner, deletes) the chat; removed locally before the server answers.
    /// A server that answers that the user owns the chat deletes nothing: the list is fetched
    /// again, so the chat comes back as the user's, and "Не удалось выйти" is shown.
    QCoro::Task<> leaveChat(QString chatId);
    /// When `chatId` is open: no chat is open any more and the chat screen is left.
    void _reassignActive(const QString &chatId);
    void onAppResumed();
    /// The row of `chatId`, else the open chat's row; null when neither is listed.
    Chat *_chatRowOrActive(const QString &chatId);
    void _toggleChatFlag(const QString &chatId, bool Chat::*flag);

    /// A chat sub-window's send of a channel post without attachments: the composer's text goes
    /// through miniSendText; on success the composer (or the chat's stored draft) is cleared
    /// when it still holds what was sent.
    QCoro::Task<> _sendDetachedChannelDraft();
    /// Shows the server's answer to a mini send of `text`: appended as the user's own with the
    /// chat's preview, or, when the live stream brought it first, only marked as own.
    void _takeMiniAnswer(const QString &chatId, Message answer, const QString &text);

    // ---- Deleting, leaving and archiving a chat (app_state_chat_delete.cpp) -------------------
    /// A direct chat is hidden on this device (until something new happens in it); a group or
    /// channel is deleted on the server when the user owns it or its owner is unknown, else left.
    /// Nothing for a chat the list does not hold (the menu closes without notifying).
    void deleteChat(const QString &chatId);
    /// Deletes a listed group or channel on the server, then here. A refusal keeps the chat for
    /// its owner ("Не удалось удалить" and a fresh list) and leaves it for anyone else.
    QCoro::Task<> _deleteOwnedChat(QString chatId);
    /// Archives at once and tells the server without waiting; the override keeps the chat archived
    /// through refreshes until the server's row agrees.
    void archiveChat(const QString &chatId);
    /// Whether the row is a direct chat: neither the group flag nor the kind "channel" or "group".
    static bool _isDirectRow(const Chat &row);
    /// Removes every row of `chatId` from the list; the caller bumps and notifies.
    void _dropChatRow(const QString &chatId);
    /// Forgets what the window keeps of a chat that is gone: permissions, members and, with
    /// `timeline`, its messages and history marks. No bump, no notify.
    void _forgetChat(const QString &chatId, bool timeline);

    // ---- The media send preview and upload-and-send (app_state_media_send.cpp) ----------------
    /// Holds the first ten of `files`, sets the as-files switch, empties the caption and closes
    /// the sticker panel and the attach menu.
    void openMediaPreview(const QList<MediaFile> &files, bool asFiles);
    /// Appends files while the preview holds fewer than ten.
    void addToPreview(const QList<MediaFile> &files);
    void setPreviewAsFile(bool asFiles);
    /// Keeps the caption without notifying (the preview's field shows it).
    void setPreviewCaption(const QString &text);
    /// Empties the preview; the as-files switch keeps its value.
    void cancelPreview();
    /// Shows one local message with the preview's files and uploads and sends it.
    QCoro::Task<> sendPreview();
    /// Prepares and uploads `files` for the local message `m`, then sends it once.
    QCoro::Task<> _uploadAndSendMedia(QString chatId, Message m, QList<MediaFile> files, QString text,
                                      std::optional<ReplyQuote> reply, bool asFiles, UploadCancel token);
    void _toastOversize(const QList<MediaFile> &files);
    /// The GIF's logical screen size (little-endian width and height after the signature).
    static std::pair<int, int> _gifSize(const QByteArray &bytes);
    /// Uploads through `mediaSend.uploadBytes` (the presigned upload unless a test replaces it);
    /// `fileName` names the extension ("photo.png" or "png").
    QCoro::Task<std::optional<QString>> uploadBytes(QByteArray bytes, QString fileName);
    QCoro::Task<std::optional<QString>> uploadFile(QString path, QString ext);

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

    // ---- Profiles (app_state_profile.cpp) ----------------------------------------------------
    /// Opens the profile modal of `userId`, or of the signed-in user for an empty id; a `name`
    /// seeds the record of a user not cached yet, whose fetch starts.
    void openProfile(const QString &userId, const QString &name);
    bool viewingOwnProfile() const;
    /// The chat the media browser reads: chat info's chat on "materials", the saved messages for
    /// the own profile, else the direct chat with the profile's user.
    std::optional<Chat> profileChat();
    /// What the media browser lists: the lookup's results oldest first and the unsent messages,
    /// or the chat's timeline without a lookup of that chat. Kept while nothing it reads changes.
    QList<Message> profileMsgs();
    /// Replaces the media lookup; its first page comes now or, with `debounce`, after 220 ms.
    void _startMaterials(bool debounce = false);
    QCoro::Task<> loadMoreMaterials();
    bool materialsMore() const;
    bool materialsFailed() const;
    bool materialsLoading() const;
    /// Opens what a tapped handle names: own profile, a cached user, a listed group or channel,
    /// a server user, a server group, a guild, a guild invite or the join preview; "Не найдено"
    /// when nothing does. Each wait re-checks the account.
    void openProfileByHandle(const QString &handle);
    QCoro::Task<> _openProfileByHandle(QString handle);
    /// Opens a user's profile by handle (own, cached or searched); false when no user has it.
    QCoro::Task<bool> tryOpenUserProfile(QString handle);
    /// A user with the handle `slug` gets the profile; otherwise the join preview opens for it.
    void openJoinPreview(const QString &slug);
    QCoro::Task<> _openJoinPreview(QString slug);
    /// Opens the author or chat a forwarded message came from.
    void openForwardedOrigin(const QString &fromId, const QString &fromName);
    /// The peer of a listed direct chat `originId`, else `originId` itself.
    QString _resolveForwardOriginId(const QString &originId) const;
    bool _forwardOriginIsUserChat(const Chat &c) const;
    /// The profile's "message" and call buttons; nothing on the own profile.
    void messageProfileUser();
    void callProfileUser(bool video);
    bool _ownsHandle(const QString &h) const;
    bool _openCachedUserByHandle(const QString &h);
    /// The server's user search for `h`: true when it opened a profile, false when no user has
    /// the handle, none when the search failed or the account changed.
    QCoro::Task<std::optional<bool>> _openServerUserByHandle(QString h);

    // Selection in the media browser and the own-profile editor. Items are keyed by profKey.
    /// Selection mode on with exactly `key` selected; the context menu closes.
    void enterProfileSelection(const QString &key);
    /// Adds `key`, or removes it when selected; the mode stays on with an empty selection.
    void toggleProfileSel(const QString &key);
    qint64 profSelCount() const;
    /// "Выберите элементы", or the count and its plural form of "элемент".
    QString profSelLabel() const;
    void exitProfileSelection();
    /// The listed messages (profileMsgs) whose key is selected, in the list's order.
    QList<Message> _profSelectedMsgs();
    /// Deletes the selection as deleteProfileMessage does, with one toast for all of them.
    void deleteProfileSel();
    /// Leaves selection mode; a non-empty selection closes the modal and starts forwarding.
    void forwardProfileSel();
    /// Removes `m` from the lookup's results and the timeline. On the server when it is the
    /// user's own or the user may delete others' messages in the chat, else hidden for the user
    /// only; a local message drops its outbox entry and upload. Toasts unless `silent`.
    void deleteProfileMessage(const Message &m, bool silent = false);
    /// deleteProfileMessage's work without its toast, under the deletion `action` (a refused
    /// server deletion toasts once per action). False without a profile chat.
    bool _deleteProfileMessage(const Message &m, quint64 action);
    void forwardProfileMessage(const Message &m);
    /// Closes the modal, opens the profile's chat and scrolls to `m` when it has an id.
    void jumpToProfileMessage(const Message &m);
    /// The browser's tab ("media", "files", "music", "voice", "links"…); restarts the lookup.
    void setProfileTab(const QString &tab);
    /// The own-profile editor: shown with a working copy of the own profile, hidden without.
    void openEditProfile();
    void closeEditProfile();
    /// A change to the editor's working copy; unset fields stay as they are.
    struct EditProfilePatch {
        std::optional<QString> name{};
        std::optional<QString> user{};
        std::optional<QString> av{};
        std::optional<QString> banner{};
        std::optional<QString> bio{};
    };
    /// Applies `patch` to the working copy; nothing without one (the editor is closed).
    void patchEditProfile(const EditProfilePatch &patch);
    /// Applies the working copy to the own profile (blank name "Пользователь"; an empty handle
    /// keeps the account's user name, or none), hides the editor and toasts "Профиль обновлён"; a refused account
    /// update for the same account toasts "Не удалось сохранить" later, the local edit staying.
    void saveProfile();
    /// The settings sub-page "folders", the drawer closed.
    void openSettingsSub();
    void openFolderSettings() { openSettingsSub(); }
    void closeSettingsSub();
    /// The signed-out root shows the authentication gate instead of the public preview.
    void exitPublicPreviewToAuth();

    // ---- Folders (app_state_folders.cpp) ------------------------------------------------------
    // The folder list shown ("all" first), the selected folder and the edits of the user's
    // folders. While an account is bound (restoreFolderAccount) every edit is saved to its
    // replica at once and synced with the server 300 ms after the last edit; signed out, edits
    // live in memory only. restoreFolderAccount, syncFolders and _resetFolders are declared above.

    /// What createFolder takes besides the name.
    struct NewFolder {
        QString color = QStringLiteral("#7C5CFF");
        QString emoji = QStringLiteral("📁");
        std::optional<QStringList> types{};
    };

    /// Makes `list` the folder list: "all" first (moved there, or a new one), old unread folders
    /// given the "unreadOnly" type, and the selection reset to "all" when its folder is gone.
    /// Does not notify.
    void _installFolders(QList<Folder> list);
    /// The first folder with `id`, or none.
    std::optional<Folder> folderById(const QString &id) const;
    /// Whether the user has folders of their own besides "all".
    bool hasCustomFolders() const;
    /// Selects the folder the chat list shows; an unknown id shows all visible chats.
    void setFolder(const QString &id);
    /// Appends a folder named `name` trimmed ("Новая папка" when blank) and returns it.
    Folder createFolder(const QString &name, NewFolder options);
    Folder createFolder(const QString &name);
    /// "f_" and the current time in microseconds since the epoch.
    static QString _newFolderId();
    /// Ignored for an unknown folder and a blank or unchanged name.
    void renameFolder(const QString &id, const QString &name);
    /// Ignored for an unknown folder and an empty or unchanged emoji.
    void setFolderEmoji(const QString &id, const QString &emoji);
    /// Moves the folder at `from` to `to` (clamped; never in front of "all"). Nothing for an
    /// index outside the list or for "all" itself.
    void reorderFolders(qsizetype from, qsizetype to);
    /// Removes every folder with `id`; "all" stays. The selection falls back to "all".
    void deleteFolder(const QString &id);
    /// Whether the folder shows the chat by its lists and types ("unreadOnly" aside); false for
    /// "all", an unknown folder and an unknown chat.
    bool folderContainsChat(const QString &folderId, const QString &chatId) const;
    // Membership edits (app_state_folder_membership.cpp). Each ignores "all" and unknown folders;
    // every change stores the folders (_persistFolders) and notifies.
    /// `in`: into the include list. Otherwise out of it, and onto the exclude list when the
    /// folder's types would still show the known chat.
    void setChatInFolder(const QString &folderId, const QString &chatId, bool in);
    /// Onto the include list (or with `excluded` the exclude list), off the other one.
    void addChatToFolder(const QString &folderId, const QString &chatId, bool excluded = false);
    /// Off the exclude (`excluded`) or include list; stores and notifies only when it removed it.
    void removeChatFromFolder(const QString &folderId, const QString &chatId, bool excluded);
    /// Whether the exclude (`excluded`) or include list holds the chat; false for an unknown folder.
    bool folderHasChat(const QString &folderId, const QString &chatId, bool excluded) const;
    /// Off that list when it is there, else onto it (and off the other).
    void toggleFolderChat(const QString &folderId, const QString &chatId, bool excluded);
    /// Removes the chat type from the folder's types when present, else appends it.
    void toggleFolderType(const QString &folderId, const QString &type);
    /// The sum of the unread counters of the folder's chats.
    qint64 folderUnread(const QString &id);
    /// Whether the folder has chats and all of them are muted.
    bool folderMuted(const QString &id);
    /// Mutes every chat of the folder, or unmutes all when all are muted; one preference update
    /// per changed chat, not awaited.
    void toggleFolderMute(const QString &id);
    /// One line "name — public link" per public group of the folder; "" when none.
    QString folderShareText(const QString &id);
    /// After every local change of `folders`: bumps the chat version and, for the bound
    /// account, copies the folders into the replica, saves it and re-arms the 300 ms sync.
    void _persistFolders();
    /// Queues a save of the replica as it is now behind the saves already queued.
    void _saveFolderReplica(const QString &owner);
    // Steps of the operations above; each is started without waiting and catches everything.
    QCoro::Task<> _runFolderRestore(QString owner, bool allowLegacy, qint64 replicaEpoch, QPointer<Completion> done);
    QCoro::Task<> _folderSaveStep(platform::PreferencesStore *prefs, QPointer<Completion> previous,
                                  QPointer<Completion> done, QString owner, QString text);
    QCoro::Task<> _saveAndSyncAfterRestore(QString owner);
    /// Takes one server snapshot into the replica; installs, saves and notifies when it changed
    /// the replica. Throws when `foldersJson` is not a folder list (the replica stays as it was).
    void _acceptFolderSnapshot(const QString &owner, qint64 revision, const QString &foldersJson,
                               const std::optional<QList<Folder>> &acknowledged);
    /// The sync that started on replica `replicaEpoch` for `owner` may still write through it.
    bool _folderSyncCurrent(qint64 replicaEpoch, const QString &owner) const;

    // ---- Chat list order and pins (app_state_chat_order.cpp) ----------------------------------
    // Views read these lists and never sort chats themselves. Both memoised lists return the
    // same shared list while their keys stand; treat them as read-only.

    /// The chat list without archived, deleted and empty saved chats: pinned first in the
    /// user's pin order, then the rest newest first.
    QList<Chat> visibleChats();
    /// The visible chats that folder `folderId` shows; all of them for "all" or an unknown id.
    QList<Chat> chatsForFolder(const QString &folderId);
    /// The selected folder's chats, narrowed by the list search text as typed.
    QList<Chat> folderChats();
    /// Whether one of the folder's types matches the chat; false without types.
    static bool _matchesTypes(const Folder &folder, const Chat &chat);
    /// `rows` newest first by last activity (or their newest loaded message); rows without any
    /// time first; ties keep their order.
    QList<Chat> _byRecency(const QList<Chat> &rows) const;
    /// Brings the kept visible list up to date by moving only the rows changed since it was
    /// ordered, when every change since is told by row and the moved rows all rank above the
    /// others (new activity); false leaves it for a full ordering.
    bool _followVisibleChats();
    /// Whether the ordered list shows `chat`: not archived or deleted, and the saved-messages
    /// chat only once it holds something or is open.
    bool _shownInList(const Chat &chat) const;
    /// The chat's place in the pin order; 2^20 when it has none.
    qint64 _pinRank(const QString &chatId) const;
    /// Moves a pinned chat to `newIndex` (clamped) among the pinned chats shown.
    void reorderPins(const QString &chatId, qsizetype newIndex);
    /// Writes the pin order without waiting; a failed write is not reported.
    void _persistPinOrder();
    /// The story rail: the own entry, then authors with unseen slides, then the others.
    QList<StoryRailItem> storyRail() const;
    /// Whether the slide is seen, by the server's flag or by this window.
    bool storySlideSeen(const StorySlide &slide) const;

    // ---- The chat list, timelines and folders ---------------------------------------------
    ChatRows chats;                       // display order; each row on the heap
    QHash<QString, QList<Message>> msgs;  // chat id -> loaded timeline, oldest first
    QList<StoryAuthor> storyAuthors;      // story rail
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

    // ---- TokenSource -----------------------------------------------------------------------
    /// The cached set while nothing it is built from changed; a new interpolated set on every
    /// read while an appearance change animates.
    std::shared_ptr<const ThemeTokens> tokens() const override;
    int localeVersion() const override { return static_cast<int>(language.localeVersion); }

    // ---- Settings document (app_state_settings.cpp) -----------------------------------------
    // The preferences, switches, appearance, emoji status and custom catalogues as one JSON
    // document, kept under "settings.blob" and mirrored to the account's server settings.

    /// The window's glass surfaces' shared values: transparency, live blur, wallpaper picture
    /// and scrim. Owned by the state.
    GlassSettings &glass() const { return *_glass; }
    /// The window's translations (the environment's, else the current instance).
    l10n::L10n &translations() const;
    /// The document as compact JSON text, members in their fixed order.
    QString _settingsJson(bool includeFolders = false, bool includeStickers = true) const;
    /// The same text in two parts, head + tail: the members before the stickers block's value,
    /// and that value with the closing brace (null without the stickers). The tail is the kept
    /// text of _stickersTail.
    struct SettingsText {
        QString head;
        QString tail;
    };
    SettingsText _settingsText(bool includeFolders, bool includeStickers) const;
    /// The settings document's "stickers" value as text and the document's closing brace, kept
    /// while the catalogue is unchanged.
    const QString &_stickersTail() const;
    /// Applies a document. Each top-level key is applied on its own: a malformed value keeps the
    /// local value and the other keys still apply; text that is not a JSON object applies
    /// nothing. Never throws, does not notify.
    void _applySettingsJson(const QString &json);
    void _applyAppearanceJson(const QJsonObject &appearance);
    /// Merges a "stickers" block into the custom stickers and packs and stores both. Throws
    /// JsonTypeError for a block whose stickers cannot be read (nothing changes then).
    void _applyStickerCatalog(const QJsonValue &block);
    /// Merges an "emojis" block into the custom emoji and stores them; throws like the above.
    void _applyEmojiCatalog(const QJsonValue &block);
    /// Applies the stored document and the stored own-profile overrides; always notifies.
    void _loadSettingsPrefs();
    /// Stores the document now and uploads it when signed in and the stickers are restored.
    /// Uploads are serialised: while one runs, or within 400 ms of the last one, saves share
    /// one later upload of the newest document.
    void _saveSettingsPrefs();
    /// The server copy over the local one, once the local stickers are restored.
    // (declared with the start-up's operations above: QCoro::Task<> _loadServerSettings())

    void setNotifPref(const QString &key, bool value);
    void setPrivacyPref(const QString &key, const QString &value);
    void setAutoplayVideos(bool on);
    void setReduceMotion(bool on);
    void setAdaptiveQuality(bool on);
    void toggleArchiveCollapsed();
    /// The setters above bound to this state, for settings switches; inert once the state is gone.
    std::function<void(bool)> setAutoplayVideos();
    std::function<void(bool)> setReduceMotion();
    std::function<void(bool)> setAdaptiveQuality();
    /// Posts to channel `chatId` go out without the author's signature (memory only).
    void setChannelSignatureHidden(const QString &chatId, bool hidden);

    // ---- Appearance animation and quality notice (app_state_appearance.cpp) -----------------
    std::shared_ptr<const ThemeTokens> _buildTokens() const;
    /// Runs `change` (which sets appearance fields) and animates from the tokens before it to
    /// the tokens after it over one second; a change during a running animation starts anew
    /// from the state the earlier change reached.
    void _animateAppearance(const std::function<void()> &change);
    /// One frame of the animation, `elapsedUs` after it started.
    void _onThemeTick(qint64 elapsedUs);
    /// 1 for a dark theme, 0 for a light one, in between while a change animates.
    double themeDarkness() const;
    void _onQualityChanged();

    // ---- Appearance setters (app_state_appearance_setters.cpp) ------------------------------
    // Each stores the value, pushes what the glass and wallpaper painters read into the window's
    // GlassSettings, saves the settings document and notifies. The three slider setters store
    // the document 300 ms after their last change (and at once on settleAppearanceSliders), so a
    // drag writes it once rather than on every step; everything else stores at once.

    /// Stored as given (the tokens clamp it to the range the controls offer).
    void setFontScale(double scale);
    /// Clamped to 0.2..0.92.
    void setWallScrim(double scrim);
    /// Clamped to 0..1.
    void setGlassTransparency(double transparency);
    /// Clamped to 0..2; the glass transparency becomes the variant's preset.
    void setVariant(qint64 variant);
    /// The first variant whose preset lies within 0.01 of the glass transparency; -1 for none.
    int glassPreset() const;
    /// None: the default accent.
    void setAccent(std::optional<QColor> accent);
    /// Animated: "light", "system" (the desktop's brightness at this moment) or dark for
    /// anything else; then stored.
    void applyThemeMode(const QString &mode);
    /// "light" while the theme in use is dark, else "dark".
    void toggleTheme();
    /// A built-in wallpaper; drops an uploaded chat background.
    void setWallpaper(const QString &key);
    /// Drops the uploaded chat background; nothing without one.
    void clearChatBackground();
    /// Lets the user pick a picture, uploads it and makes it the chat background once the
    /// server hands it back; every failure toasts and keeps the old background. Of overlapping
    /// picks only the latest started sets the background. Never throws.
    QCoro::Task<> pickChatBackground();
    /// Animated return of every appearance value to its default (video autoplay kept), adaptive
    /// quality back on; stored, with a toast.
    void resetAppearance();
    /// The look equals the defaults (the variant itself is not compared).
    bool appearanceIsDefault() const;
    /// Stores a slider change still waiting for its delay (a slider was released).
    void settleAppearanceSliders();
    /// The user's media files from the system picker (several; media types only with
    /// `mediaOnly`), by path; empty when cancelled.
    QCoro::Task<QList<MediaFile>> pickFiles(bool mediaOnly);
    /// The file's bytes in memory, else read from its path; none without a path or when the
    /// read fails. Blocking: run it on a worker.
    static std::optional<QByteArray> _mediaBytes(const MediaFile &file);
    /// The setters above bound to this state, for the appearance controls; inert once the state
    /// is gone.
    std::function<void(double)> setFontScale();
    std::function<void(double)> setWallScrim();
    std::function<void(double)> setGlassTransparency();
    /// settleAppearanceSliders bound like the setters: what a released slider calls.
    std::function<void()> boundSettleSliders();
    /// Whether the desktop prefers a dark look now (the environment's check, else the platform's).
    bool _systemPrefersDark() const;
    /// Saves the document now, taking any slider change still waiting with it.
    void _saveAppearanceNow();
    /// A slider change: the document is saved once no change followed for 300 ms.
    void _saveAppearanceLater();

    // ---- Settings backup (app_state_backup.cpp) ----------------------------------------------
    /// Each ends in a toast; none throws.
    QCoro::Task<> exportSettingsBackup();
    QCoro::Task<> importSettingsBackup();
    /// `op` started without waiting, bound to this state for a button.
    std::function<void()> boundTask(QCoro::Task<> (AppState::*op)());

    // ---- Language and sidebar width (app_state_locale.cpp) -----------------------------------
    /// Switches the interface language (no check of the code) and stores it.
    QCoro::Task<> setLocale(QString code);
    QCoro::Task<> _loadLocale();
    /// "ru", "en", and "custom" when a pack with a name is installed.
    QStringList availableLocales() const;
    QString localeLabel(const QString &code) const;
    QCoro::Task<> importLanguage();
    QCoro::Task<> exportLanguage();
    void _saveSidebarWidth();
    void _loadSidebarWidth();

    // ---- Sticker and custom emoji cloud sync (app_state_sticker_sync.cpp) --------------------
    /// Hosts every own sticker whose data is still inline, one upload at a time; a result sets
    /// only the data of the entry with its id, and only while that entry holds what was uploaded.
    QCoro::Task<> _hostPendingStickers();
    /// Single-flight: hosts pending stickers, saves them and pushes the settings document; any
    /// number of requests during a run collapse into one more run. Nothing before the local
    /// stickers are restored or without a signed-in user.
    QCoro::Task<> _syncStickersToCloud();
    /// Hosts the custom emoji whose data is an inline picture or animation and pushes the
    /// document when any was replaced; single-flight like the sticker sync.
    QCoro::Task<> _syncCustomEmoji();

    // ---- Stand-ins of what the settings call (app_state_settings_standins.cpp) ---------------
    /// The call screens' brand colour from the accent.
    void _syncCallAccent();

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
    /// Fetches the chat list again and merges it into the shown one; the new rows carry freshly
    /// signed media addresses. Never fails.
    QCoro::Task<> refreshChats();

    /// Stops the periodic sync.
    void stopAutoSync();

    // ---- Stand-ins for the window shell (app_state_shell_standins.cpp) -------------------------
    // Operations the bootstrap, the root, the shell and the shortcuts call before their own
    // topics land. Handlers record their call in `standInCalls`; operations that only change
    // fields do exactly that and notify. Each goes when its real version merges.
    // Live events handed over by the facade. The message, receipt, typing, presence and pin
    // handlers among them are built (app_state_live.cpp); the others are still stand-ins.
    void onRemoteTyping(const QString &chatId, const QString &user, const QString &userId, const QString &action);
    void onStoryEvent(const QString &kind, const QString &authorId, const QString &slideId);
    void onPaidReaction(const QString &chatId, const QString &messageId, qint64 count);
    void onRemoteReadReceipt(const QString &chatId, const QString &readerId, qint64 readSeq, int readCount);
    void onRemoteDelete(const QString &chatId, const QString &messageId);
    void onRemoteModHide(const QString &chatId, const QString &messageId);
    void onRemoteEdit(const QString &chatId, const QString &messageId, const QString &text, bool isPlain);
    void onRemoteReact(const QString &chatId, const QString &messageId, const QList<Reaction> &reacts,
                       const QString &roster);
    void onRemotePoll(const QString &chatId, const QString &messageId, const PollData &poll);
    void onRemotePresence(const QString &userId, bool isOnline, qint64 lastSeenAt);
    void onRemoteActivity(const QString &userId, const Activity &activity);
    /// An empty message id unpins.
    void onRemotePinned(const QString &chatId, const QString &messageId);
    void onCallEvent(const tolvar::CallEvent &event);
    // Moderation events and slow mode (app_state_moderation.cpp).
    /// A moderation event of the live stream ("moderation" envelopes): drops a chat the user lost
    /// (deleted, or the user banned or removed), refreshes the open chat info, re-reads the user's
    /// rights, reloads a timeline whose member marks changed, and lists a chat the user was added
    /// to. An empty `targetUserId` concerns nobody in particular.
    void onRemoteModeration(const QString &chatId, const QString &targetUserId, const QString &action);
    /// Toast "Медленный режим: подождите <seconds> сек.".
    void onSlowmodeRejected(int seconds);
    // Lifecycle and sync.
    /// The bootstrap's call in the main window: one media-session provider over the window's
    /// messenger, enabled while `shareMedia` is on.
    void startActivityEngine();

    // ---- Activity sharing (app_state_activity.cpp) ----------------------------------------------
    /// Stops the running poller; starts a new one over `providers` unless the list is empty.
    void startActivityEngine(QList<std::shared_ptr<ActivityProvider>> providers);
    ActivityService *activityService() const { return _activityService; }
    /// "spotify" sets `shareMedia`, "games" `shareGames`; then saves and notifies.
    void toggleSource(const QString &source, bool value);
    /// An unknown id changes nothing; saves and notifies either way.
    void setAppEnabled(const QString &appId, bool enabled);
    /// The user's own activity, shown at once and published when there is a facade.
    void broadcastOwnActivity(const Activity &activity);
    void _saveActivitySettings();

    // ---- Voice-note transcripts (app_state_transcription.cpp) -----------------------------------
    /// The voice bubble's control: starts a transcription (idle, error), shows or hides a
    /// finished one (done), nothing while one runs.
    void toggleTranscript(const Message &message);
    /// The job's pauses; unset runs real timers.
    std::shared_ptr<TranscriptionTimers> transcriptionTimers;
    TranscriptionTimers &_transcriptionTimers() const;
    /// The window's transcriber: the local tool fetching through the window's media cache, and
    /// the service at the environment's web address.
    std::unique_ptr<VoiceTranscriber> _makeTranscriber();
    /// A message of any loaded timeline by view key; its chat id into `chatId`.
    Message *_messageByViewKey(const QString &viewKey, QString *chatId = nullptr);
    /// Removes `job` from the table when it is the one held for `viewKey`; it ends on a later turn.
    void _releaseTranscriptionJob(const QString &viewKey, const TranscriptionJob *job);
    QCoro::Task<> probeGifts();
    // Root screens.
    void openNews();
    void closeNews();
    // ---- Overlays, reports, blocking and own profile (app_state_overlays.cpp) ---------------
    // Every close notifies only when it changed something; every open notifies.
    void openSettings();
    void setSettingsSection(const QString &id);
    /// One step back inside the settings: a sub-section to its parent, the top level closes.
    void settingsBack();
    void closeSettings();
    void openTotpSetup();
    void closeTotpSetup();
    /// Staff administrators only; anyone else gets nothing.
    void openStaffDesk();
    /// Only when canOpenStaffQueue.
    void openStaffQueue();
    void openMyReports();
    void openMyNotices();
    void closeStaffDesk();
    void closeStaffQueue();
    void closeMyReports();
    void closeMyNotices();
    void closeGifts();
    void closeReport();
    bool staffAdminOpen() const { return screens.staffAdminUrl && !screens.staffAdminUrl->isEmpty(); }
    void closeStaffAdmin();
    // Shell surfaces.
    void closeModal();
    /// Closes the topmost open overlay of the back chain; false when none was open.
    bool closeTopOverlay();
    void closeAppearance();
    void closeDrawer();
    void closeMini();
    void closeSharePicker();
    /// Clamps to 84..520; on a change stores "ui.sidebarWidth" and notifies.
    void setSidebarWidth(double width);
    bool hasActiveChat() const;
    bool overlayBlocksGestures() const;
    bool showIncomingOverlay() const { return false; }
    /// The reply pending for the open chat.
    /// Opens `chatId` as the open chat (named so beside the `openChat` field group).
    /// Everything the desktop shell draws, as one comparable value.
    ShellChrome shellChrome() const;
    /// What the chat panel lays out.
    ChatPanelChrome chatPanelChrome();

    // ---- Surfaces (app_state_surfaces.cpp): the back chain, the gesture, keyboard and video
    // locks, the chrome records, the modal key, the drawer and the appearance page. The chain
    // and the two records are declared with the shell surfaces above.
    /// Inline video tiles and the round-video circle hide: a surface blocks gestures and it is
    /// not the media viewer (whose own video takes over).
    bool hideInlineVideo() const;
    /// Opens the appearance page; closing it returns to the settings section "appearance".
    void openAppearance();
    /// The open chat's record wherever it lives (a guild channel, the pending or preview chat, a
    /// row of the list), found without a walk over the chat list; null when none. Valid until
    /// the list or the guild channels change.
    const Chat *_activeChatRecord() const;

    // ---- Stand-ins of the surfaces' owners (app_state_surfaces_standins.cpp) ------------------
    // The close operations of surfaces built later: each clears its flag, notifies when it
    // changed something and records its call in `standInCalls`.
    void closeNewPoll();
    void closeCallInvite();
    void closeStoryCreate();
    // ---- Timeline core: live ingestion, merge, hidden messages, previews, quotes -------------
    // (app_state_ingest.cpp, app_state_merge.cpp, app_state_previews.cpp, app_state_replies.cpp)

    /// Applies one live message of `chatId`: drops hidden, expired, duplicate and replayed ones,
    /// confirms the user's own local message it echoes, else appends it; then sound, read mark,
    /// counters, desktop notification and preview line. Takes the facade's onMessage arguments.
    /// Notifies at the next turn of the event loop, once for a burst (`_notifyLive`).
    void ingestRemote(const QString &chatId, Message message);
    /// The "private" notification switch, on when unset.
    bool notificationsEnabled() const;
    /// The "preview" notification switch, on when unset.
    bool notifPreview() const;
    /// The guild channel's or chat row's mute flag; false for an unknown chat.
    bool _chatMuted(const QString &chatId) const;
    /// Whether incoming `m` replies to one of the user's own messages in the loaded timeline.
    bool repliesToMe(const QString &chatId, const Message &m) const;
    /// Whether incoming `m` mentions the user: by id, everyone, a held guild role, or "@name".
    bool messageMentionsMe(const Message &m, const QString &guildId) const;
    /// The id of the newest message of the loaded timeline that mentions the user.
    std::optional<QString> latestMentionId(const QString &chatId) const;
    /// Shows the desktop notification of incoming `m` unless muted, switched off or on screen.
    void _osNotifyIncoming(const QString &chatId, const Message &m);

    /// `_mergeHistoryPage` of the fetched messages alone.
    QList<Message> _mergeHistoryPage(const QString &chatId, const QList<Message> &fetched) const;
    /// The copy to keep of a message both in the timeline (`timeline`, may be null) and on a page.
    static Message _mergeHistoryMessage(const Message *timeline, Message fetched);
    /// Whether `kept` already holds `m` as a repeat of the same long post (same sender, same
    /// trimmed text of at least 40 characters, same time).
    static bool _replayedPost(const QList<Message> &kept, const Message &m);
    /// Whether the user hid message `messageId` of `chatId` for himself; false for an empty id.
    bool _isHiddenMsg(const QString &chatId, const QString &messageId) const;
    /// The key of a hidden message: chat id, U+001F, message id.
    static QString _hiddenMsgKey(const QString &chatId, const QString &messageId);
    /// Hides one message for this user on this device and redacts the quotes of it; removing it
    /// from the timeline is the caller's task.
    void _hideMsgLocally(const QString &chatId, const QString &messageId);
    void _persistHiddenMsgs();
    void _persistDeletedChats();
    /// Brings an archived or deleted chat back into the list; the caller notifies.
    void _unhideIfNeeded(const QString &chatId);

    /// The preview text with the row's prefix: "Ты: " for the user's own, "name: " in groups.
    static QString _listLine(const Chat &chat, QString text, bool mine, const QString &sender);
    /// Sets the row's line from a new message and moves the chat to the top; does not notify.
    void _bumpPreview(const QString &chatId, const QString &text, qint64 expiresUnix = 0, bool mine = true,
                      const QString &sender = QString());
    /// The same for a caller that found the chat already: its guild channel, else the position of
    /// its row in `chats` (-1: neither).
    void _bumpPreviewOf(const QString &chatId, Chat *channel, qsizetype row, const QString &text, qint64 expiresUnix,
                        bool mine, const QString &sender);
    /// Writes the line, its expiry and the time of now into `chat`; tells nobody.
    void _setPreviewLine(Chat &chat, QString text, qint64 expiresUnix, bool mine, const QString &sender);
    /// Rebuilds the row's line from the newest finished message of its timeline; does not notify.
    void _recomputePreview(const QString &chatId);
    /// The line the chat row shows: the stored one, or a fresher one for a stored encrypted line.
    QString chatPreviewLine(const Chat &chat) const;

    /// The one-line preview of a message (quotes, the pinned bar, rows, notifications).
    static QString _msgPreview(const Message &m);
    /// The message of the active timeline named by `key`: a server id or "idx:" and an index.
    std::optional<Message> messageById(const QString &key) const;
    /// "Вы", the sender's name, or the active chat's name.
    QString _msgAuthorName(const Message &m) const;
    /// The author name a quote of `m` carries.
    QString _replyAuthorNameForWire(const Message &m) const;
    /// The signed-in user's name, else the own profile's, trimmed.
    QString _ownDisplayName() const;
    /// Sets the pending reply to the whole message at `index` of the active timeline.
    void replyToMessage(qint64 index);
    /// Sets the pending reply to `fragment` of the message at `index`.
    void replyWithQuote(qint64 index, const QString &fragment);
    /// The reply a send carries: the pending one, else the open discussion thread's root.
    std::optional<ReplyQuote> _effectiveSendReply();
    /// The name shown in the composer's reply bar; empty without a pending reply.
    QString replyBarName() const;
    /// The quote drawn above the bubble of `m`.
    std::optional<ReplyQuote> displayReply(const Message &m) const;
    /// The author name drawn in quote `q` carried by `m`.
    QString replyQuoteNameFor(const ReplyQuote &q, const Message &m) const;
    /// Marks the quotes of deleted message `msgId` of `chatId`; bumps the timelines on a change.
    void _redactQuotesOf(const QString &chatId, const QString &msgId);
    /// The link to preview under a text bubble: the app's own public-chat link, else the first web
    /// link without trailing punctuation.
    static std::optional<QString> firstPreviewUrl(const std::optional<QString> &text);
    /// The cached preview of `url`; on a miss starts one unfurl per address and gives none.
    std::optional<LinkPreview> linkPreviewFor(const QString &url);

    // ---- Desktop notifications of the window (app_state_desktop_notify.cpp) ----------------
    /// Shows a new message's notification for `chatId` through the window's notifications.
    void notifyShow(const QString &title, const QString &body, const QString &chatId);
    /// Forgets the stacked notification of `chatId`.
    void notifyCancel(const QString &chatId);

    // ---- Stand-ins of the timeline core (app_state_timeline_standins.cpp) -------------------
    // Each records its call in `standInCalls` ("name:arg|arg") until its own topic lands.
    void bumpTrades();   // gift trades revision
    void sfxIncoming();  // Sfx.incoming
    void sfxSend();      // Sfx.send
    /// Hands the echo of an uploading or failed local message to the upload confirmation.
    void _confirmUpload(const QString &chatId, const Message &local, const Message &server);
    /// Asks the composer to take the keyboard focus.
    /// The ten gains a share link carries, or none when the text is not one.
    static std::optional<QList<double>> parseEqShare(const QString &text);

    // ---- Playback glue (app_state_playback.cpp) ---------------------------------------------
    /// A clip of a chat: a voice or round video note (fileIndex -1) or an audio file of a message.
    struct PlayableClip {
        Message message;
        int fileIndex = -1;
    };
    /// The clips of a chat's loaded timeline, oldest first.
    QList<PlayableClip> _playableClips(const QString &chatKey) const;
    /// The index of the clip now playing among `clips`, or -1.
    static int _clipIndex(const QList<PlayableClip> &clips, const NowPlaying &now);
    void _playClip(const QString &chatKey, const PlayableClip &clip);
    /// The player's completion: the next voice note or music file of the chat, else stop.
    void _onPlaybackCompleted(const NowPlaying &now);
    /// The capsule's previous (-1) and next (+1): nothing at either end or while idle.
    void playAdjacentClip(int step);
    /// Shows the message of the clip now playing (profile music never jumps).
    void jumpToPlaybackMessage();
    /// Applies a shared equaliser: its gains, the equaliser on, a toast.
    void applyEqShare(const QList<double> &gains);
    /// Asks the update service for a release on demand (app_state_updates.cpp): a toast that it
    /// checks, and one with this build's version when no newer release is offered afterwards.
    QCoro::Task<> checkForUpdates();
    /// Plays a clip of the open chat with its title.
    void playVoiceMessage(const Message &message);
    void playCircleMessage(const Message &message);
    /// Plays `message.media[fileIndex]`; a toast when it has no source.
    void playMusicFile(const Message &message, int fileIndex);
    /// "Вы" for one's own messages, else the sender's name, else the chat's name.
    QString playbackTitleFor(const QString &chatId, const Message &message);
    SfxEnv _sfxEnv() const;
    // ---- Drafts (app_state_drafts.cpp) ------------------------------------------------------
    // The open chat's text lives in `openChat.draftText`, the other chats' in `openChat.drafts`;
    // both are pushed to the server so that other devices show them, and live "draft" events
    // from other devices come back through onRemoteDraft. UI thread only.

    /// Sets the composer text and publishes its trimmed form through draftNotifier. No notify.
    void draft(const QString &text);
    /// The composer's setter: the text, the edit time, typing, and unless a message is being
    /// edited the open chat's stored draft and its server push in 700 ms. Notifies only when the
    /// text turns empty or blank, or stops being so.
    void setDraft(const QString &text);
    /// The pending reply of the open chat, or none.
    std::optional<ReplyQuote> replyTo() const;
    /// Stores `quote` as the open chat's pending reply; none removes it. No notify.
    void replyTo(std::optional<ReplyQuote> quote);
    /// Opens `chatId`: the old chat's composer text is stored and pushed first, the held preview
    /// chat is dropped when it is another chat, and the composer shows the new chat's draft.
    /// Nothing for the chat already open. No notify: the caller notifies.
    void active(const QString &chatId);
    /// The open chat is the local chat not yet created on the server.
    bool isDraftActive() const;
    /// The mini chat window's text for its chat; empty without one.
    QString miniDraft() const;
    /// Stores the mini window's text for its chat (an empty text removes it); nothing without a
    /// mini chat.
    void miniDraft(const QString &text);
    /// A live "draft" event of another device for `chatId`.
    void onRemoteDraft(const QString &chatId, const QString &draft);
    /// Whether a server draft for `chatId` is the leftover of this window's last send there: a
    /// non-empty beginning of the text sent less than 6 hours ago.
    bool _isSentEcho(const QString &chatId, const QString &text) const;
    /// (Re)arms the one 700 ms push debounce with `text` for `chatId`.
    void _scheduleDraftSync(const QString &chatId, const QString &text);
    /// Cancels the debounce and pushes `text` for `chatId` now.
    void _flushDraftSync(const QString &chatId, const QString &text);
    /// (Re)arms the 2 s debounce of the drafts' sealed copy on disk (the offline store), which
    /// keeps them across restarts, the drafts of direct chats included (the server never has
    /// those); `immediate` writes now.
    void _persistDrafts(bool immediate = false);
    /// Takes the drafts back from their sealed copy at start-up: a chat typed in since keeps
    /// what was typed, and the open composer takes its chat's draft when it is still empty.
    QCoro::Task<> _restoreDraftsFromDisk();
    /// Appends a push of `text` to the chain of `chatId`: pushes of one chat reach the server in
    /// the order they were made, pushes of different chats never wait for each other. Failures
    /// are swallowed; nothing without a facade.
    void _pushDraft(const QString &chatId, const QString &text);
    /// One step of a push chain: waits for `previous`, sends, completes `step` and drops the
    /// chain entry when `step` is still its tail. Never fails.
    QCoro::Task<> _runDraftPush(QString chatId, QString text, QPointer<Completion> previous, QPointer<Completion> step);
    /// The state's clock in epoch milliseconds.
    qint64 _nowMs() const;

    // ---- Notification actions (app_state_notifications.cpp) -----------------------------------
    // Taps, replies and read actions of desktop notifications and push messages. They may come
    // before anyone is signed in or before the chat list has arrived: a tap waits as
    // `notifications.pendingNotification`, replies wait in `notifications.pendingReplies`, and
    // the start-up load and the guild sync serve them through flushPendingNotification.

    /// A tap on a notification: a chat id, a guild channel id or a "route:" payload. Empty is
    /// ignored; a newer tap replaces one still pending.
    void openChatFromPush(const QString &payload);
    // flushPendingNotification (declared with the start-up's operations above) sends the queued
    // replies once the account is signed in with a facade and a loaded chat list, then opens the
    // pending tap when its chat, channel or screen can be shown.
    /// Closes what would hide a chat opened from a notification. No notify of its own.
    void _closeOverlaysForNotification();
    /// Opens the guild of `channelId` without entering a channel, then the channel.
    QCoro::Task<> _openGuildChannelFromNotification(QString guildId, QString channelId);
    /// The reply action: sent like a message typed in the chat, or queued until the account and
    /// the chat list are there. Refusals show one toast; the text is not kept.
    void replyFromNotification(const QString &chatId, const QString &text);
    /// The read action: both counters to 0 here, the chat marked read on the server.
    void markReadFromNotification(const QString &chatId);

    // ---- Stand-ins for the drafts and notification actions (app_state_drafts_standins.cpp) ----
    // Operations of topics built later that the two parts above call. Each records its call in
    // `standInCalls` ("name:arg|arg") and does the least its callers rely on; each goes when its
    // real version merges.
    void closeStory();
    /// Asks the phone layout for its servers tab.
    void requestMobileServersTab();
    /// Closes the drawer; opens the gifts screen only once the gifts service answered.
    void openGifts();
    /// Runs the capture overlay's back handler when one is registered; false otherwise.
    bool popOverlayBack();
    /// `op` bound to this state for a button; does nothing once the state is gone.
    std::function<void()> bound(void (AppState::*op)());

    /// The signed-in user's staff administrator flag; false when signed out.
    bool isStaffAdmin() const;
    /// The signed-in user's limit (epoch ms) lies after the state's clock.
    bool accountLimited() const;
    /// The signed-in user has the authenticator on; false when signed out.
    bool twoFA() const;

    /// Opens the staff administration web panel in the browser with a one-time sign-in code.
    /// Never fails: every failure ends in the toast "Не удалось открыть админ-панель".
    QCoro::Task<> openStaffAdmin();
    /// Asks whether the gifts service answers; started once after every sign-in.
    /// The what's-new sheet's close (or, with `auction`, its action that opens the gifts).
    void closeWhatsNew(bool auction = false);

    /// Open the report sheet; each does nothing for a target that cannot be reported.
    void openMessageReport(const Message &message);
    void openChatReport(const QString &chatId);
    void openUserReport(const QString &userId, const QString &name);
    /// What moderation sees of a message: its text, else a bracketed kind in the interface
    /// language, else nothing.
    static QString _messageReportSnapshot(const Message &message);

    /// Blocking. Server failures arrive as none from the account controller.
    QCoro::Task<> blockUser(QString userId);
    QCoro::Task<> unblockUser(QString userId);

    /// The optional values of an own-profile save; unset leaves the field alone.
    struct OwnProfileExtras {
        std::optional<QString> av{};
        std::optional<QString> banner{};
        std::optional<QString> profileAccent{};  // an empty value clears the accent
    };
    /// Stores the overrides with the signed-in account as their owner. Failures are ignored.
    void _persistOwnOverrides();
    /// Takes overrides from a settings backup for the signed-in account, stores and applies them.
    void importOwnOverrides(const QHash<QString, QString> &overrides);
    /// The own-profile editor's save: local at once, then sent to the server. Name and bio are
    /// trimmed (an empty name keeps the old one); an empty `username` leaves the handle alone.
    void editOwnProfile(const QString &bio, const QString &name, const QString &username, OwnProfileExtras extras);
    void editOwnProfile(const QString &bio, const QString &name, const QString &username) {
        editOwnProfile(bio, name, username, OwnProfileExtras());
    }
    QCoro::Task<> setOwnBannerPhoto(QByteArray bytes, QString fileName);
    /// Removes the own banner picture; nothing when there is none.
    QCoro::Task<> clearOwnBanner();
    /// Drops the cached picture of a server media path so that the next paint loads it anew.
    static void _evictPhoto(const QString &path);

    // ---- Chat search and jumps (app_state_search.cpp) ---------------------------------------
    /// The chat-list search text: local matches at once, the server 150 ms after the last change.
    void setChatSearch(const QString &text);
    /// The server part of a search; an answer for a text no longer typed is dropped.
    QCoro::Task<> _runServerSearch(QString query);
    /// The text without surrounding blanks and leading at signs.
    static QString publicTagQuery(const QString &text);
    /// Every chat row by id, plus every channel of the user's guilds named "<guild> · #<channel>".
    QHash<QString, Chat> searchChatsById();
    /// Opens a search hit; an empty message id opens the chat without a jump. Ends the search.
    void openChatAtMessage(const QString &chatId, const QString &messageId);
    /// Scroll to and highlight a message of the open chat, loading its history when needed;
    /// the highlight is given up 12 s later when the message is still not loaded.
    void jumpToReplyTarget(const QString &messageId);
    void jumpToPinned();
    /// The 12 s give-up of the jump to `target`.
    void _onJumpGiveUp(const QString &target);
    /// Loads the whole history of `chatId` once per chat and message at a time.
    QCoro::Task<> _ensureJumpTargetLoaded(QString chatId, QString messageId);
    /// The list has scrolled to `messageId`; does not notify.
    void consumeJump(const QString &messageId);
    /// None ends the highlight.
    void setHighlight(std::optional<QString> messageId);

    // ---- Global search, recents and opening what was found (app_state_global_search.cpp) ----
    /// Fills `search.userResults` from the server for a trimmed text of at least 3 code points
    /// (fewer, or no facade: empty results, no request). Only the newest search of the account
    /// that asked installs its answer; a failure gives empty results.
    QCoro::Task<> searchUsers(QString query);
    /// Fills `search.groupResults` for at least 2 characters after publicTagQuery. An answer
    /// that arrives after the chat-list search text changed, or for another account, is dropped.
    QCoro::Task<> searchGroups(QString query);
    /// Up to 6 visible chats that are neither recent searches nor the saved-messages chat.
    QList<Chat> suggestedChats();
    /// The recent searches as rows: the chat-list row, else the remembered one; ids with
    /// neither are skipped.
    QList<Chat> recentChats() const;
    /// Moves the chat to the front of the recent searches (at most 12), remembers its row and
    /// stores both; notifies.
    void pushRecent(const QString &chatId);
    /// Forgets the recent search and its row, stores both; notifies.
    void removeRecent(const QString &chatId);
    void _saveRecentSearches();
    /// Records the chat as recent, opens it and ends the chat-list search.
    void openChatFromSearch(const QString &chatId);
    /// Opens a found public group: the chat when the user is in it, else a preview without
    /// membership (a result without a public tag only toasts "Нет публичного тега").
    void openGroupResult(const GroupResult &result);
    /// Opens the direct chat with a found user, or a local pending one that reaches the server
    /// with its first message.
    void openDmWithUser(const UserResult &user);
    /// Before a send: the pending direct chat becomes a row at the top of the list and a
    /// recent search. Nothing when the open chat is not pending.
    void _promoteDraftChat();
    /// Shows the compose modal with empty user results; closes the drawer.
    void openCompose();

    // ---- Starting a conversation (app_state_compose.cpp) ---------------------------------------
    /// Creates a group or a channel (`kind` "group" or "channel") with the members picked, puts
    /// it first in the chat list and opens it. False without a facade, on a failure (toasted: the
    /// server's refusal text, else "Не удалось создать") and when the account changed meanwhile.
    QCoro::Task<bool> createGroupChat(QString name, QString description, QStringList memberIds, QString kind);
    /// What the invite `slug` leads to, for the account that asked: none without a facade, on any
    /// failure and when the account changed during the wait.
    QCoro::Task<std::optional<InvitePreview>> previewInvite(QString slug);
    /// Shows the public preview of `preview` while signed out (development builds ask for it).
    void holdPublicPreview(InvitePreview preview);

    // ---- Stand-ins for the chat-list sidebar (app_state_chatlist_standins.cpp) ---------------
    // Operations of other topics the sidebar calls; each records its call in `standInCalls`.
    /// Whether a call of the chat is in progress (`standInCallChatId`).
    bool callInProgress(const QString &chatId) const;
    std::optional<QString> standInCallChatId{};
    void openNewGroup();
    void openNewChannel();
    void openDrawer();
    /// The archived guilds in their order, and the tap on one: out of the archive, then opened.
    QList<Guild> standInArchivedGuilds{};
    void openArchivedGuild(const QString &guildId);

    // ---- Translation and small shared operations (app_state_translation.cpp) ----------------
    /// Shows, hides or fetches the translation of message `index` of the chat's loaded timeline.
    QCoro::Task<> toggleMessageTranslation(QString chatId, qint64 index);
    /// The translation target of the toolkit's current locale.
    static QString _targetLang();
    /// Awaits `call`; on failure logs, toasts "Не удалось сохранить" and answers false.
    QCoro::Task<bool> _mutate(QString label, QCoro::Task<> call);
    /// Lets `call` run on its own; a failure is only logged.
    static void _bg(QString label, std::optional<QCoro::Task<>> call);
    /// Takes the keyboard focus away and hides the on-screen keyboard.
    static void hideIme();
    /// Installed by the view layer: removes the focus from the focused view.
    static inline std::function<void()> focusClearer{};
    /// Asks the composer to take the focus; answers the request count before this one.
    qint64 requestComposerFocus();
    /// The open chat is a preview without membership (and not a discussion one may comment in).
    bool isPreviewingChat();
    /// The handle a mention of `candidate` inserts after its at sign.
    static QString mentionInsertHandle(const ChatMember &candidate);
    /// The selection key of a message in the profile media views.
    static QString profKey(const Message &message);
    /// The message of the media viewer's current item; none when the viewer is closed or empty.
    std::optional<Message> viewerMsg() const;
    /// The tags of an audio file as the player read them; none while they are still being read.
    std::optional<TrackTags> trackTagsFor(const MediaFile &file);
    /// Sends the equaliser preset as a text to the open chat.
    void shareEqPreset();

    // ---- Profile music (app_state_profile_music.cpp) ----------------------------------------
    /// The audio picker behind pickProfileMusic when the environment sets none (the view layer
    /// installs the desktop's at start-up).
    static inline std::function<QCoro::Task<QList<MediaFile>>()> audioPicker{};
    /// Picks an audio file, checks it (audio, 1 byte to 20 MiB), uploads it and pins it to the
    /// own profile; failures end in a toast. Never throws.
    QCoro::Task<> pickProfileMusic();
    /// Unpins the own track; nothing (no save, no notify) when none is pinned.
    void clearProfileMusic();
    /// Plays a profile's track; an empty address or title means the own one. Never throws.
    QCoro::Task<> playProfileMusic(QString title, QString address);
    static constexpr qint64 kProfileMusicMaxBytes = 20 * 1024 * 1024;

    // ---- History loading and retry (app_state_history.cpp) --------------------------------
    // The first load of a chat shows its offline snapshot (waiting at most
    // `historyRestoreLimit`), then merges the newest page (at most `historyPageLimit`); older
    // pages go in front of the timeline. Failures are never shown: while the chat is open they
    // are retried under "init:"/"older:" + chat id after 500 ms doubling to 8 s. Results that
    // arrive for another account change nothing.
    /// Loads the chat's history unless it is loaded and fresh, loading, local or there is no
    /// facade. Never fails.
    QCoro::Task<> _ensureHistory(QString chatId);
    /// Puts the 60 messages before the oldest numbered one in front of the timeline. Never fails.
    QCoro::Task<> loadOlderMessages(QString chatId);
    /// Whether older pages exist on the server; false when not known.
    bool hasMoreHistory(const QString &chatId) const;
    /// Runs `action` once after the key's next delay; nothing while a retry of the key waits.
    void _retryHistorySoon(const QString &key, std::function<void()> action);
    /// Cancels the key's pending retry and forgets its count.
    void _clearHistoryRetry(const QString &key);
    /// The delay of the n-th retry under one key, in milliseconds.
    static qint64 _historyRetryDelayMs(qint64 n);
    void _retryEnsureHistory(const QString &chatId);

    // ---- The open chat (app_state_open_chat.cpp) ---------------------------------------------
    /// Opens `chatId` (the one way a chat is opened): resets the views of one chat, marks it
    /// read, arranges the jump to an unread mention, starts its loads without waiting and
    /// notifies once. `showOnPhone` asks the phone layout to bring its chat screen forward.
    void openChatWith(const QString &chatId, bool showOnPhone = true);
    /// The open chat's record wherever it is known; `_emptyChat()` when nothing matches.
    Chat activeChat();
    /// The open chat's timeline; empty when it has none.
    QList<Message> activeMsgs() const;
    bool isSavedActive() const;
    bool isGroup();
    /// A discussion thread or topic is open in the chat.
    bool inThread() const;
    /// Whether `m` belongs to what the message list shows: the open thread, or the general
    /// topic's messages, or everything.
    bool inThreadView(const Message &m);
    /// The messages of the open thread besides its root (cached per timeline and thread).
    qint64 threadCommentCount();

    // ---- Saved messages and tags (app_state_saved.cpp) ---------------------------------------
    /// Opens the saved-messages chat, creating it on the server (or locally without a facade)
    /// when the list has none. A second call while the first waits ends with the first.
    QCoro::Task<> openSavedMessages();
    QCoro::Task<> _openSavedMessagesOnce();
    QStringList tagsFor(const std::optional<QString> &messageId) const;
    void addSavedTag(const QString &messageId, const QString &tag);
    /// Tags message `index` of the open timeline; a message not yet sent gets a toast.
    void addSavedTagByIdx(qint64 index, const QString &tag);
    void removeSavedTag(const QString &messageId, const QString &tag);
    /// The distinct tags of the open timeline, oldest message first.
    QStringList usedSavedTags();
    void setSavedTagFilter(std::optional<QString> tag);
    /// The open timeline, or its messages carrying the filter tag.
    QList<Message> savedFilteredMsgs();
    /// Indexes in the open timeline of the messages carrying the filter tag; empty without one.
    QList<qint64> savedVisibleIndexes() const;
    void _persistTags();

    // ---- Permission checks (app_state_permissions.cpp) -----------------------------------------
    // Pure reads of the chat record, the stored administration states and the signed-in user.
    bool canIPost(const Chat &chat, bool requireChannelRole = false);
    bool canISendMedia(const Chat &chat);
    bool canISendStickers(const Chat &chat);
    bool canISendGif(const Chat &chat);
    bool canISendAttachments(const Chat &chat, const QList<MediaFile> &files);
    bool _hasMemberContentPerm(const Chat &chat, qint64 bit) const;
    static bool _isGifFile(const MediaFile &file);
    static bool _isGif(const QByteArray &bytes);
    bool canIPin(const Chat &chat) const;
    bool canIDelete(const Message &m, const Chat &chat) const;
    bool _canDeleteOthersIn(const Chat &chat) const;
    bool canDeleteOthersHere();
    bool iAmOwnerOf(const Chat &chat) const;
    QString myRole(const Chat &chat) const;
    bool canIManage(const Chat &chat) const;
    bool canIManageInviteLinks(const Chat &chat) const;
    std::optional<ChatAdminState> adminState(const Chat &chat) const;
    bool isFetchingRole(const QString &chatId) const;
    bool miniChannelNeedsRole(const QString &chatId) const;
    /// False when allowed; otherwise toasts "Невозможно отправить сообщение" and answers true.
    bool _rejectContent(bool allowed);
    /// The member permission bits that apply to the user now, by the state's clock.
    qint64 _effectivePerms(const ChatAdminState &state) const;

    // ---- Chat info and administration (app_state_chat_info.cpp) --------------------------------
    void openChatInfo(const QString &chatId);
    /// One step back inside chat info; false when there is none to take.
    bool chatInfoBack();
    void setChatInfoView(const QString &view);
    /// Loads the user's administration state of the chat; only the newest call per chat stores.
    QCoro::Task<> fetchAdminState(QString chatId);
    QCoro::Task<> fetchMembers(QString chatId, QString filter = QStringLiteral("all"));
    QCoro::Task<> _refreshChatInfo(QString chatId);
    struct ChatSettingsPatch {
        int slowmodeSeconds = 0;
        int autodeleteDays = 0;
        bool historyVisible = false;
        bool signMessages = false;
        bool callsDisabled = false;
        bool membersHidden = false;
        bool readersVisible = false;
    };
    /// True when the server accepted the settings (a refusal toasts "Не удалось сохранить").
    QCoro::Task<bool> setChatSettings(QString chatId, ChatSettingsPatch settings);
    /// True when the server accepted the name and description (a refusal toasts).
    QCoro::Task<bool> saveChatInfo(QString chatId, QString name, QString description);
    /// None on success, else the server's answer ("taken", "invalid", "error").
    QCoro::Task<std::optional<QString>> setChatTag(QString chatId, QString tag);
    QCoro::Task<> setChatAvatarPhoto(QString chatId, QByteArray bytes, QString extension);
    QCoro::Task<bool> addMembersToChat(QString chatId, QStringList userIds);
    static QString _addMembersErrorText(const std::exception_ptr &error);
    /// True once the server took the transfer (then the chat info is reloaded); a refusal has
    /// shown its toast.
    QCoro::Task<bool> transferOwnership(QString chatId, QString userId);
    QCoro::Task<> promoteAdmin(QString chatId, QString userId, qint64 rights, QString title, bool anon);
    QCoro::Task<> demoteAdmin(QString chatId, QString userId);
    QCoro::Task<> banMember(QString chatId, QString userId);
    QCoro::Task<> unbanMember(QString chatId, QString userId);
    QCoro::Task<> restrictMember(QString chatId, QString userId, qint64 perms, qint64 untilMs);
    QCoro::Task<> liftRestriction(QString chatId, QString userId);
    QCoro::Task<> setDefaultPerms(QString chatId, qint64 perms);
    QCoro::Task<> fetchInviteLinks(QString chatId);
    QCoro::Task<> createInviteLink(QString chatId, qint64 expiresAt, qint64 usageLimit);
    QCoro::Task<> revokeInviteLink(QString chatId, QString token);
    QCoro::Task<> fetchRecentActions(QString chatId);
    /// One page of the channel's statistics; none without a facade, on failure, or when the
    /// account changed meanwhile.
    QCoro::Task<std::optional<ChannelStatistics>> channelStatistics(QString chatId, qint64 beforeSeq, int days);
    QCoro::Task<bool> joinByInvite(QString token);
    bool canIInvite(const Chat &chat) const;
    /// Forgets the chat's administration state, fetch mark and mini-chat sends; no notify.
    void _forgetChatPermissions(const QString &chatId);
    /// Stores `query` and restarts the media lookup of the profile and chat info.
    void searchProfileMedia(const QString &query);

    // ---- Stand-ins of the open chat's neighbours (app_state_open_chat_standins.cpp) ------------
    // Each records its call in `standInCalls` until its topic lands.
    void _requestMobileChatOpen();

    // ---- Stand-ins for the overlays, search and translation (app_state_overlays_standins.cpp)
    // Operations of other topics that the three part files above call. Each records its call in
    // `standInCalls` and does the least its callers rely on; each goes when its real one lands.
    void closeCtx();
    /// The gifts service: the probe answers `standInGiftsAnswer`.
    QCoro::Task<bool> _giftsProbe();
    QCoro::Task<> _giftsWarmUp();
    bool standInGiftsAnswer = false;
    /// The share link of the window's equaliser settings.
    QString eqShareText();
    /// Where an audio file plays from: its server address made absolute, else its local path;
    /// empty when it has neither.
    static QString _musicSrc(const MediaFile &file);
    /// Makes the discussion group `groupId` openable when the user is not in it: a placeholder
    /// group row named after the channel ("Обсуждение" without a name) becomes the preview chat
    /// with an empty timeline. Nothing when the group is already a chat of the list.
    void holdDiscussionPreview(const QString &groupId, const QString &channelName);
    /// The guilds the user belongs to with their channels.
    QList<GuildSnapshot> standInGuilds{};
    /// The media viewer on an in-memory picture (a track's cover art).
    void openCoverViewer(const QByteArray &bytes, const QString &name);

    // ---- Media viewer and video picture-in-picture (app_state_viewer.cpp) ----------------------
    // The viewer is open while `viewer.viewerItems` is set; the in-window picture-in-picture
    // while `viewer.videoPip` is. A file is named with its identity (MediaRef).
    /// Opens the viewer over every viewer page of the open chat at `file`; a file that is not
    /// among them gets a page of its own (with the message holding it, else an empty own
    /// message). `resume`, when given, waits for the first video page.
    void openMediaViewer(const MediaRef &file, std::optional<QRectF> from = std::nullopt,
                         std::optional<VideoResume> resume = std::nullopt);
    /// The same over the viewer pages of `messages`, without a start rectangle; nothing when the
    /// file is not among them.
    void openMediaViewerIn(const QList<Message> &messages, const MediaRef &file);
    /// One photo at `url` in an empty own message; nothing for an empty address.
    void openImageViewer(const QString &url, const QString &name);
    /// When open: clears the pages, the start rectangle and the waiting resume; notifies.
    void closeMediaViewer();
    /// Stores the page shown; notifies when it changed.
    void setViewerIndex(qint64 index);
    /// Loads older history of the open chat for the viewer and rebuilds its pages around the
    /// same file; one run at a time. A failed load leaves the pages and allows another try.
    QCoro::Task<> extendViewerIfNeeded();
    /// Closes the viewer and brings the current page's message into view, highlighted for 2 s.
    void goToViewerMessage();
    /// The waiting resume, cleared.
    std::optional<VideoResume> takeViewerResume();
    /// Moves `item`'s video into the in-window picture-in-picture and closes the viewer (the
    /// waiting resume stays).
    void openVideoPip(const ViewerItem &item, VideoResume resume);
    void closeVideoPip();
    /// Back from picture-in-picture into the viewer at the same video, `resume` waiting for it.
    void expandVideoPip(VideoResume resume);
    /// A measured size for a media item that lacks one (see the free stampMediaSize).
    void stampMediaSize(const MediaRef &file, qint64 width, qint64 height);
    /// Plays a clip of the open profile's media list: music with `file`, else the message's
    /// voice note or round video.
    void playProfileClip(const Message &message, std::optional<qint64> fileIndex = std::nullopt);
    /// The viewer pages of `messages` in order: every viewer page of each message's media.
    static QList<ViewerItem> viewerItemsOf(const QList<Message> &messages);
    /// The window's media path (none in tests without one).
    MediaCache *mediaCache() const;
    /// The save dialog and file picker of the window (the environment's, else the desktop's).
    SettingsFiles &settingsFiles() const { return _settingsFiles(); }

    // ---- Live message events (app_state_live.cpp) ---------------------------------------------
    // The handlers themselves are declared with the shell's live events above; each changes the
    // state in place, and an event for a message that is not loaded changes no timeline.
    /// Removes message `messageId` from the loaded timeline of `chatId`, redacts the quotes of it,
    /// recomputes the row's line, schedules the history snapshot and notifies; nothing when the
    /// timeline does not hold it.
    void _removeTimelineMessage(const QString &chatId, const QString &messageId);
    // pruneExpiredMessages (declared with the start-up's operations above) removes every numbered
    // message whose self-destruct second has come and recomputes the rows whose line expires.
    /// Whether `userId` is online by the last presence event.
    bool isUserOnline(const QString &userId) const;
    /// Writes an edited wire text into `message`: the plain flag, the text (an opened one decoded
    /// as an inner payload: body, quote text, poll texts, forward origin; the placeholder for an
    /// envelope that could not be opened) and the edited mark.
    static void _applyWireEdit(Message &message, const QString &text, bool serverTextIsPlain);

    // ---- History lookups (chat_history_lookup.cpp) --------------------------------------------
    // The paged server lookup behind the in-chat search and the media browser. Everything runs on
    // the UI thread; one page per lookup is in flight at a time.
    /// The next batch of matches, newest first: empty when nothing more was found or the request
    /// failed (then `failed` is set and the cursor kept); none when the lookup is no longer
    /// current or cannot page (no facade, in flight, nothing more), and the caller drops it.
    QCoro::Task<std::optional<QList<Message>>> _nextLookupPage(std::shared_ptr<HistoryLookup> lookup);
    bool _matchesLookup(const HistoryLookup &lookup, const Message &message) const;
    /// Whether `lookup` is still the one its owner holds for what is on screen.
    bool _currentLookup(const HistoryLookup *lookup) const;
    /// Applies a live edit, removal or moderator hide to the current lookups of `chatId` and
    /// their matches; while a page is in flight the change is also kept for that page.
    void _updateLookupMessage(const QString &chatId, const QString &messageId, std::optional<QString> edit,
                              bool moderatorHide = false, bool serverTextIsPlain = false);

    // ---- In-chat search (app_state_in_chat_search.cpp) ----------------------------------------
    // Local matches at once, server batches 220 ms after the last change and then on demand as
    // "next" steps past the last match. Index 0 of the matches is the newest.
    void openChatSearch();
    void openChatSearchWith(const QString &query);
    void closeChatSearch();
    void setInChatQuery(const QString &text);
    void nextMatch();
    void prevMatch();
    /// The selected match when it lies outside the open chat's loaded timeline; none otherwise.
    std::optional<Message> selectedRemoteMatch() const;
    /// The message of match `i`: the timeline's for a local match, the server's copy for a server
    /// one; null when `i` is outside the matches or its timeline message is gone.
    const Message *inChatMatchAt(qsizetype i) const;
    /// The debounce is pending or the lookup's page is in flight.
    bool inChatLoading() const;
    /// Sign-out: stops both lookups' timers, drops both lookups and closes the bar (the
    /// highlight stays).
    void _cancelHistoryLookups();
    QCoro::Task<> _loadChatMatches(std::shared_ptr<HistoryLookup> lookup, bool advance = false);
    void _applyInChatHighlight();
    /// Where the match's message sits in the open chat's timeline, or -1.
    qsizetype _inChatTimelineIndex(const InChatMatch &match) const;
    /// `_updateLookupMessage` for the in-chat search's matches; true when they changed.
    bool _updateInChatMatches(const HistoryLookup &lookup, const QString &messageId, const std::optional<QString> &edit,
                              bool moderatorHide, bool serverTextIsPlain);
    /// The loaded message `messageId` of `chatId`, or null. Invalidated by any change of `msgs`.
    Message *_liveMessage(const QString &chatId, const QString &messageId);

    // ---- Chat-list receipts (app_state_receipts.cpp) ------------------------------------------
    /// The check marks behind the row's last message: 0 none, 1 sent, 2 read by the other side.
    /// Remembers the loaded timeline's last message for later runs.
    int lastOutgoingChecks(const QString &chatId);
    /// The highest sequence number the other side has read: of the guild channel, else the row, else 0.
    qint64 peerReadSeqOf(const QString &chatId) const;
    void _rememberListReceipt(const QString &chatId, bool out, qint64 seq, qint64 at, const QString &prev);
    /// Writes the whole memory to "chats.receipts" now; a failure is only logged.
    /// Writes the memory: a long one is encoded on a worker and stored when that ends (unless a
    /// later save came meanwhile), a short one or `now` at once.
    void _saveListReceipts(bool now = false);
    /// The memory as it is stored: never a protected chat's text, also for an entry not yet converted.
    QHash<QString, appstate::ListReceipt> _listReceiptsAsStored() const;
    QCoro::Task<> _encodeListReceiptsOnWorker(QHash<QString, appstate::ListReceipt> receipts, quint64 generation);
    /// Posts one whole-memory write for the end of this event-loop turn (coalesces row builds).
    void _queueListReceiptsSave();
    /// Whether the row still shows the remembered last message: times within 3 s and the same body.
    bool _sameListTail(const Chat &row, qint64 at, const QString &prev) const;
    /// The preview text without its "Ты: " or "Name: " prefix.
    static QString _receiptBody(const QString &text);
    /// Whether the receipts of `chatId` keep a digest instead of the preview text.
    bool _receiptProtects(const QString &chatId) const;
    /// "h:" and the hex HMAC-SHA-256 of `body` under the per-install key; none without the key.
    std::optional<QString> _receiptDigest(const QString &body) const;
    /// The form of `prev` the memory keeps for `chatId`.
    QString _storedReceiptPrev(const QString &chatId, const QString &prev) const;
    /// Takes the digest key once its read has ended (none: no key) and converts the entries of
    /// protected chats that still hold text, rewriting the memory once.
    void _adoptListReceiptKey(std::optional<QByteArray> key);

    // ---- Pins and the pinned bar (app_state_pins.cpp) -----------------------------------------
    // _applyServerPin (declared with the start-up's operations above) reconciles the local pin
    // overrides with each server row.
    /// The pinned message to show for the chat; empty when none.
    QString effectivePinId(const QString &chatId);
    /// The open chat's record, else the guild channel, else the first row with the id.
    std::optional<Chat> _chatRow(const QString &chatId);
    /// The open chat's id, ":" and its effective pin; none without one.
    std::optional<QString> _pinKey();
    bool pinnedDismissed();
    /// The open chat has a pin whose bar is not dismissed.
    bool hasPinned();
    /// The quote the pinned bar shows; none when hasPinned is false.
    std::optional<ReplyQuote> pinned();
    /// The message has an id and it is the open chat's effective pin.
    bool messageIsPinned(const Message &message);
    /// Hide or show again the bar of the open chat's current pin; nothing without one.
    void dismissPinnedBar();
    void restorePinnedBar();
    // ---- Selection, context and date actions (app_state_selection.cpp) ------------------------
    void enterSelect(qint64 index);
    void exitSelect();
    qint64 selectedCount() const { return composer.selectedIdx.size(); }
    /// The selection bar's title: "Выберите сообщения", or the count with its plural.
    QString selCountLabel() const;
    /// Deletes the selected messages, on the server too when `forAll` allows it.
    void deleteSelected(bool forAll);
    void copySelected();
    void forwardSelected();
    void openDateCalendar(const QString &day);
    void closeDateCalendar();
    /// Asks the message list to jump to `day`, after loading the whole history when pages remain.
    QCoro::Task<> requestJumpToDate(QString day);
    /// Deletes every message of the active chat whose day is in `days`.
    void deleteMessagesForDays(const QSet<QString> &days);
    /// Starts the first history load of a chat that has none.
    void openChatPreview(const QString &chatId);
    /// Moves the selection onto its messages' new indexes after the active timeline changed; a
    /// message that left it is unselected.
    void _remapSelection();
    /// Removes one message of a bulk deletion: on the server when `onServer`, else hidden for the
    /// user; a local message loses its outbox entry and upload.
    void _deleteOneOf(const QString &chatId, const Message &m, bool onServer, quint64 action);
    QCoro::Task<> _deleteOnServer(QString chatId, QString messageId, quint64 action);
    /// The empty chat's greeting: sends the built-in sticker "tlv_salute" (nothing before the
    /// built-in stickers are loaded).
    void sendGreetingSticker();

    // ---- Stand-ins for the message rows (app_state_bubble_standins.cpp) ----------------------
    // Operations the message row and its bubble call before their own topics land. Each records
    // "name:arg|arg" in `standInCalls`; those that only change a field do that and notify.
    /// The signed-in user's id; empty when signed out.
    QString myUserId() const { return _signedInUserId(); }
    void openMessageCtx(qint64 index, QPointF position, bool out);
    /// Adds or removes `index` of the open timeline from the selection.
    void toggleSelect(qint64 index);
    /// The cached avatar address of a user; none when unknown.
    std::optional<QString> avatarUrlFor(const QString &userId) const;
    void startCall(const QString &chatId, bool video);
    bool isFavoriteGif(const QString &gifId) const { return chatList.favoriteGifIds.contains(gifId); }
    void toggleFavoriteGif(const GifData &gif);
    void noteVisiblePost(const QString &chatId, const QString &messageId);

    // ---- Message actions (app_state_message_actions.cpp) --------------------------------------
    // Reactions, editing, pins, single deletions and copies of the message menu; indexes are
    // indexes of the active chat's timeline unless a chat id comes with them.
    /// Toggles the user's one reaction on message `index` of `chatId`'s timeline (canonical
    /// emoji, without U+FE0F); the server hears of it in tap order per message.
    void addReaction(const QString &chatId, qint64 index, const QString &emoji);
    /// The chat's context menu at a global point.
    void openChatCtx(const QString &chatId, QPointF globalPos);
    void editMessage(qint64 index);
    /// Pins at once; a refusal of the server puts the previous pin state back.
    QCoro::Task<> pinMessage(qint64 index);
    /// Unpins the active chat's effective pin at once; the server call is fire-and-forget.
    void unpin();
    void deleteMessage(qint64 index) { _deleteMessageAt(index, true); }
    void deleteMessageForMe(qint64 index) { _deleteMessageAt(index, false); }
    /// Whether the bubble of `key` (message id, or "idx:" and the index) plays its delete animation.
    bool isSnapping(const QString &key) const { return snappingKeys.contains(key); }
    QSet<QString> snappingKeys{};
    void copyMessage(qint64 index);
    /// Copies a fragment selected in the list and clears the list's selection.
    void copySelectedText(const QString &text);
    void copyProfileLink(const QString &handle);
    /// The export form of a message text: mention links and own chat links as "@name".
    static QString _stripMentionLinks(const QString &text);
    /// Plays the 620 ms delete animation of message `index`, then removes it: on the server when
    /// `forAll` and the user may delete it, else hidden for the user.
    void _deleteMessageAt(qint64 index, bool forAll);
    /// Keeps an open message menu on its message when the timeline shifted under it.
    void _remapCtxMenu();
    /// Saves `bytes` where the user chooses in the environment's save dialog (titled `title`,
    /// proposing a name made from `name`): the written path, or none when cancelled. Throws when
    /// the dialog or the write fails; callers show their own toasts.
    QCoro::Task<std::optional<QString>> saveWindowsAttachment(QByteArray bytes, QString title, QString name);

    // ---- The mini chat (app_state_mini.cpp) ---------------------------------------------------
    // The floating mini chat of the main window, the mini and full chat sub-windows' handles,
    // and the direct send path it shares with channel posts typed in a chat sub-window.
    /// Closes the chat menu and shows `chatId` in the mini chat; loads the user's rights in a
    /// group or channel and starts the chat's history load.
    void openMini(const QString &chatId);
    /// The chat row of the mini chat; none when closed or when the chat is not listed.
    std::optional<Chat> miniChat() const;
    /// The chat's confirmed messages, oldest first: status "done", no local message still
    /// waiting for its server id.
    QList<Message> miniMessages(const QString &chatId) const;
    /// The label above a message of the mini chat: the trimmed sender name of someone else's
    /// non-system message in a group that is not a channel; empty otherwise.
    static QString miniSender(const std::optional<Chat> &chat, const Message &m);
    /// Stores the mini chat's typed text and notifies.
    void miniSetDraft(const QString &text);
    /// Stores the floating window's top-left corner and notifies.
    void setMiniPos(QPointF pos);
    bool isMiniSending(const QString &chatId) const { return composer._miniSending.contains(chatId); }
    /// Sends the mini chat's typed text; on success removes it while it is still the text sent.
    QCoro::Task<> miniSend();
    /// Sends one text straight to the server (no outbox, no pending bubble), one send per chat at
    /// a time, keeping the client message id while the same content is retried. True when the
    /// server took it; false for an empty text, a send in flight, no right to post, a refusal or
    /// an account that changed meanwhile.
    QCoro::Task<bool> miniSendText(QString chatId, QString text, std::optional<ReplyQuote> reply = std::nullopt,
                                   QString threadRootId = QString());
    /// The content signature of a mini send: the JSON array of the four values.
    static QString miniSignature(const QString &trimmedText, const std::optional<ReplyQuote> &reply,
                                 const QString &threadRootId, bool hideSignature);
    /// Clamps the mini window's corner into an area of `area` size so that at least a 60 x 44
    /// part of its 340 wide header stays inside; no change when the area is empty.
    static QPointF clampMiniPos(QPointF pos, QSizeF area);

    // ---- Stand-ins of what the chat menu calls (app_state_chat_menu_standins.cpp) -------------
    // Each records "name:arg" in `standInCalls` until its topic lands.
    /// A voice call in `chatId`.
    void startVoiceCall(const QString &chatId);

private:
    friend struct AppStateTestAccess;
    // The topics and discussion states act for one account and check it after every wait.
    friend class TopicsState;
    friend class DiscussionState;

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
    ActivityService *_activityService = nullptr;  // child; the running activity poller
    std::unique_ptr<AuthController> _auth;
    std::unique_ptr<GuildState> _guilds;
    std::unique_ptr<TopicsState> _topics;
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
