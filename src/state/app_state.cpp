#include "state/app_state.h"

#include "models/moderation_vocabulary.h"
#include "platform/preferences/preferences_store.h"
#include "services/activity_service.h"
#include "services/adaptive_quality.h"
#include "services/media_cache.h"
#include "services/notify_service.h"
#include "services/tolvar_service.h"
#include "services/transcription/fallback_transcriber.h"
#include "state/activity_state.h"
#include "state/auth_controller.h"
#include "state/call_engine.h"
#include "state/call_session.h"
#include "state/call_sounds.h"
#include "state/completion.h"
#include "state/discussion_state.h"
#include "state/full_chat_controller.h"
#include "state/guild_state.h"
#include "services/klipy_service.h"
#include "state/message_live_state.h"
#include "state/mini_chat_controller.h"
#include "state/playback_service.h"
#include "state/presence_state.h"
#include "state/read_marks.h"
#include "state/receipt_state.h"
#include "state/story_state.h"
#include "state/topics_state.h"
#include "state/gifts_api.h"
#include "state/typing_state.h"
#include "state/value_notifier.h"
#include "state/video_pip_window.h"
#include "util/log.h"
#include "widgets/glass_settings.h"

#include <QMetaMethod>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// A second recovery within this time of the last one would only repeat the same refresh.
constexpr qint64 kMediaRecoveryGapMs = 30'000;

QCoro::Task<> runMediaRecovery(QPointer<AppState> state) {
    if (!state) co_return;
    try {
        co_await state->refreshChats();
    } catch (const std::exception &e) {
        qCWarning(lcState).noquote() << "[AppState] media recovery failed:" << e.what();
    } catch (...) {
        qCWarning(lcState) << "[AppState] media recovery failed";
    }
}

// The signed-in session's token, read when a GIF request starts.
QCoro::Task<std::optional<QString>> sessionToken(QPointer<AppState> state) {
    if (!state || state->disposed) co_return std::nullopt;
    // A copy: returning the member itself would move the session's token out of it.
    const std::optional<QString> token = state->auth().token;
    co_return token;
}

}  // namespace

AppState::AppState(QObject *parent)
    : AppState(AppStateEnv(), parent) {}

AppState::AppState(AppStateEnv env, QObject *parent)
    : TokenSource(parent),
      _env(std::move(env)),
      _typing(std::make_unique<TypingState>()),
      _activity(std::make_unique<ActivityState>()),
      _presence(std::make_unique<PresenceState>()),
      _messageLive(std::make_unique<MessageLiveState>()),
      _receipts(std::make_unique<ReceiptState>()),
      _miniController(std::make_unique<MiniChatController>()),
      _fullController(std::make_unique<FullChatController>()),
      _videoPipWindow(std::make_unique<VideoPipWindow>()),
      _gifService(std::make_unique<KlipyService>()),
      _draftNotifier(std::make_unique<ValueNotifier<QString>>()),
      _composerFocusRequests(std::make_unique<ValueNotifier<qint64>>(0)) {
    setObjectName(QStringLiteral("AppState"));
    outboxState._outboxSaveChain = new Completion(true, this);
    outboxState.outboxLoaded = new Completion(true, this);
    folderState._folderSaveChain = new Completion(true, this);

    _transcriber = _makeTranscriber();
    {
        // The GIF proxy at the window's web address, with the signed-in session's token.
        KlipyEnv gifEnv;
        gifEnv.base = _env.httpBase;
        gifEnv.mayCarryCredentials = _env.mayCarryCredentials;
        gifEnv.token = [self = QPointer<AppState>(this)] { return sessionToken(self); };
        _gifService->setEnv(std::move(gifEnv));
    }
    chats.clear();
    msgs.clear();
    _liveIds = TimelineIds();
    gifs.clear();
    folders = seedFolders();
    _stickersLoadedDone = new Completion(false, this);
    _glass = new GlassSettings(this);
    _readMarks = new ReadMarks(
        _env.readMarkInterval,
        [this](const ReadMarks::Mark &mark) {
            if (service) service->markRead(mark.chatId, mark.count, mark.upToSeq);
        },
        this);
    _adaptiveQuality = _env.adaptiveQuality ? _env.adaptiveQuality
                                            : new AdaptiveQuality(AdaptiveQualityEnv{.preferences = &_prefs()}, this);
    _glass->setLowPower(_adaptiveQuality->lowPower());
    if (!_env.notifications) _ownNotifications = std::make_unique<NotifyService>();
    _notifications = _env.notifications ? _env.notifications : _ownNotifications.get();
    if (!_env.callSession) _ownCallSession = std::make_unique<CallSession>();
    _callSession = _env.callSession ? _env.callSession : _ownCallSession.get();

    _restoreRecentSearches();
    _restoreStickers();
    _restoreCustomEmojis();
    _restoreSavedTags();
    _restorePinOrder();
    _restoreDeletedChats();
    _restoreHiddenMsgs();
    _loadActivitySettings();
    _loadSidebarWidth();
    _loadLocale();
    _loadListReceipts();
    _loadRecentStickers();
    _restoreRecentEmoji();
    _loadSettingsPrefs();

    connect(&calls(), &CallEngine::changed, this, [this] { _onCallsChanged(); });
    _qualityConnection = connect(_adaptiveQuality, &AdaptiveQuality::changed, this, [this] { _onQualityChanged(); });
}

AppState::~AppState() {
    // An owner that disposes the state first (the window's scope) has sent what the disposal
    // sends; one that lets the state go with its parent may have let the facade go before it,
    // so nothing is sent from here.
    if (!disposed) service = nullptr;
    dispose();
}

AppState *AppState::of(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *state = w->findChild<AppState *>(QString(), Qt::FindDirectChildrenOnly)) return state;
    }
    return nullptr;
}

void AppState::notify() {
    Q_ASSERT(QThread::currentThread() == thread());
    // Opening a message's menu changes the menu request alone, unless this notification also
    // places live rows or re-points a selection, or a live change still waits to be told.
    const bool menuOnly = std::exchange(_menuOpenNotify, false) && _liveRows.isEmpty() && !_liveNotifyQueued &&
                          composer._selectedKeys.isEmpty();
    if (disposed) return;
    if (!menuOnly) ++_changeStamp;
    _placeLiveRows();
    // The selection holds timeline indexes: keep them on their messages when pages merged in.
    if (!composer._selectedKeys.isEmpty()) _remapSelection();
    if (composer.ctxMenu && !composer.ctxMenu->viewKey.isEmpty()) _remapCtxMenu();
    Q_EMIT changed();
}

AuthController &AppState::auth() {
    if (!_auth) _auth = std::make_unique<AuthController>(*this);
    return *_auth;
}

GuildState &AppState::guilds() {
    if (!_guilds) _guilds = std::make_unique<GuildState>(*this);
    return *_guilds;
}

TopicsState &AppState::topics() {
    if (!_topics) _topics = std::make_unique<TopicsState>(*this);
    return *_topics;
}

GiftsApi &AppState::gifts() {
    if (!_gifts) _gifts = std::make_unique<GiftsApi>(*this, &_prefs());
    return *_gifts;
}

DiscussionState &AppState::discussion() {
    if (!_discussion) _discussion = std::make_unique<DiscussionState>(*this);
    return *_discussion;
}

CallEngine &AppState::calls() {
    if (!_calls) _calls = std::make_unique<CallEngine>();
    return *_calls;
}

CallSounds AppState::callSounds() const { return CallSounds(_env.messenger); }

platform::PreferencesStore &AppState::_prefs() {
    if (!_prefsStore) _prefsStore = _env.preferences ? _env.preferences : &platform::PreferencesStore::instance();
    return *_prefsStore;
}

void AppState::showDesktopNotification(const QString &title, const QString &body, const QString &route) {
    desktopNotifications().show(title, body, {.route = route});
}

bool AppState::canOpenStaffQueue() {
    const auto &user = auth().user;
    return user && (user->isAdmin || (user->staffMask & kStaffCapQueue) != 0);
}

void AppState::useMediaCache(MediaCache &cache) {
    if (_mediaCache) _mediaCache->clearOnForbidden(this);
    _mediaCache = &cache;
    if (disposed) return;
    QPointer<AppState> self(this);
    cache.setOnForbidden(this, [self] {
        if (self) self->_mediaRecovery();
    });
}

bool AppState::_mediaRecovery() {
    if (disposed) return false;
    const QDateTime now = _clock();
    const auto &last = sync._lastMediaRecovery;
    if (last && last->msecsTo(now) < kMediaRecoveryGapMs) return false;
    sync._lastMediaRecovery = now;
    runMediaRecovery(this);
    return true;
}

void AppState::_tellLiveTouchesNow() const {
    std::vector<std::pair<qint64, QString>> last;
    for (auto it = _liveRows.cbegin(); it != _liveRows.cend(); ++it)
        if (it->touchedAt > _liveTouches.from && it->touchedAt <= _liveTouches.to)
            last.emplace_back(it->touchedAt, it.key());
    std::sort(last.begin(), last.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    _timelineTouches.touchedRun(_liveTouches.from, _liveTouches.to, last);
    _liveTouches = LiveTouches();
}

void AppState::_placeLiveRowsNow() {
    _tellLiveTouches();  // the waiting rows hold the run's timelines
    // In the order of each row's newest message, so that the row of the newest one ends first,
    // as when every message moved its row on arrival.
    std::vector<std::pair<quint64, QString>> waiting;
    waiting.reserve(size_t(_liveRows.size()));
    for (auto it = _liveRows.cbegin(); it != _liveRows.cend(); ++it) waiting.emplace_back(it->rank, it.key());
    _liveRows.clear();
    ++_liveRowsEdits;
    std::sort(waiting.begin(), waiting.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    bool placed = false;
    for (const auto &[rank, chatId] : waiting) {
        const qsizetype at = _chatIndex.find(chats, chatId);
        if (at < 0) continue;  // the row left the list since
        _moveChatRowToFront(at, false);
        _touchChatOrder(chatId);
        _scheduleHistorySnapshot(chatId);
        placed = true;
    }
    if (placed) _deferChatsSnapshot();
}

void AppState::_notifyLive() {
    if (disposed || _liveNotifyQueued) return;
    _liveNotifyQueued = true;
    // Queued behind the events already posted, so a burst of them shares this one.
    QMetaObject::invokeMethod(
        this,
        [this] {
            _liveNotifyQueued = false;
            notify();
        },
        Qt::QueuedConnection);
}

bool AppState::timelineFollowed() const {
    static const QMetaMethod signal = QMetaMethod::fromSignal(&AppState::timelineChanged);
    return isSignalConnected(signal);
}

void AppState::notifyTimeline(TimelineChange change) {
    if (disposed || change.chatId.isEmpty()) return;
    Q_EMIT timelineChanged(change);
}

void AppState::dispose() {
    if (disposed) return;
    // Rows moved by live messages take their places first, so that the snapshots below hold them.
    _placeLiveRows();
    // A draft push still waiting for its debounce goes out now: the server's copy is what brings
    // the text back on a start whose local snapshot does not open.
    if (openChat._draftTimer && openChat._pendingDraftText) {
        const QString chatId = openChat._draftTimerChatId;
        const QString text = *openChat._pendingDraftText;
        _flushDraftSync(chatId, text);
    }
    disposed = true;

    // Read marks waiting for their interval go out now; they are also kept, so that the next
    // start sends them again should the closing facade cancel them on their way.
    _readMarks->keep(_prefs(), _myUserId());
    _readMarks->flushAll();

    // Pending history snapshots are written now rather than lost with their timers.
    const auto pending = sync._historySnapshotTimers;
    sync._historySnapshotTimers.clear();
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (it.value()) {
            it.value()->stop();
            it.value()->deleteLater();
        }
        persistHistorySnapshot(it.key());
    }

    // A change still waiting, or one whose worker has not ended: the map as it is now, at once.
    if (composer._listReceiptsSavePending || composer._listReceiptsEncoding) _saveListReceipts(true);
    // A slider change still waiting for its delay is stored now rather than lost.
    if (appearance._sliderSaveTimer && appearance._sliderSaveTimer->isActive()) {
        appearance._sliderSaveTimer->stop();
        _saveSettingsPrefs();
    }
    if (folderState._folderSyncTimer) folderState._folderSyncTimer->stop();
    stopAutoSync();
    for (const auto &timer : {composer._toastTimer, mediaSend._attachHoverTimer, search._searchTimer}) {
        if (timer) timer->stop();
    }
    if (_stories) _stories->stopTimers();

    if (_calls) _calls->terminate();

    if (openChat._draftTimer) openChat._draftTimer->stop();
    // The drafts' copy waiting for its debounce is written now rather than lost.
    if (openChat._draftsSnapshotTimer && openChat._draftsSnapshotTimer->isActive()) _persistDrafts(true);
    _draftNotifier->dispose();

    // Running transcriptions stop here: their tools are killed and their requests aborted.
    sync.transcriptionJobs.clear();
    if (_activityService) _activityService->stop();
    _typing->dispose();
    _activity->dispose();
    _presence->dispose();
    _messageLive->dispose();
    _receipts->dispose();
    if (_playback) _playback->dispose();
    // A settings upload held back by the gap between uploads goes out now rather than never.
    _startWaitingSettingsUpload();
    QObject::disconnect(_qualityConnection);
    if (appearance._themeTicker) appearance._themeTicker->stop();
    if (_auth) _auth->dispose();

    // The chat-list snapshot waiting for its debounce is written now: a timer left running
    // would fire into an object that is going away.
    if (sync._chatsSnapshotTimer && sync._chatsSnapshotTimer->isActive()) {
        sync._chatsSnapshotTimer->stop();
        _persistChatListSnapshot();
    }
    // Whatever timer is left (retries, mention search, in-chat search, chat actions) ends here
    // too: none of them may fire into a disposed state.
    for (QTimer *timer : findChildren<QTimer *>()) timer->stop();

    if (_mediaCache) _mediaCache->clearOnForbidden(this);
    qCInfo(lcState) << "[AppState] disposed";
}
