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

#include "models/folder.h"
#include "models/poll.h"
#include "state/app_state_fields.h"
#include "state/folder_replica.h"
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
    /// snapshot binding, sub-states and calls.
    QCoro::Task<> clearSession();
    /// Binds the folder replica to the signed-in account; `allowLegacy` also takes a replica
    /// stored before replicas were kept per account.
    QCoro::Task<> restoreFolderAccount(bool allowLegacy = false);
    /// Loads from disk and server after a sign-in and starts the periodic sync.
    QCoro::Task<> loadFromServer();
    /// Uploads `bytes` as the own avatar photo and sends the profile update.
    QCoro::Task<> setOwnAvatarPhoto(QByteArray bytes, QString ext);
    /// Rebuilds the own profile as shown from the account's user.
    void hydrateOwnFromAuthUser();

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
    /// Whether motion is reduced by the setting (or by adaptive quality).
    bool motionReduced() const;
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

    // ---- Snapshots -------------------------------------------------------------------------
    /// Writes the chat's history snapshot now; started without waiting.
    virtual void persistHistorySnapshot(const QString &chatId);
    /// Fetches the chat list again; the new rows carry freshly signed media addresses.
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
    /// The placeholder direct chat for a "dm_" id that no list holds.
    std::optional<Chat> _syntheticDm(const QString &chatId) const;
    /// The media cache's recovery: refreshes the chat list at most once per 30 seconds.
    /// Returns whether it started a refresh.
    bool _mediaRecovery();
    QPointer<MediaCache> _mediaCache;
    /// Writes the chat-list snapshot now.
    virtual void _persistChatListSnapshot() {}
    platform::PreferencesStore &_prefs();

    Clock _clock = systemNow;
    platform::PreferencesStore *_prefsStore = nullptr;  // process-wide; resolved on first use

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
