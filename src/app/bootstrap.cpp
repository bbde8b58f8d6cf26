/*
 * Builds a window's AppState and connects it to the rest of the process. createConnectedAppState
 * fills the gaps in its environment from the owner's engine, makes the state, then makes the
 * backend facade, whose callbacks lead back into that state. A main window also gets the push
 * hooks, the sign-in listener and the update check, which a sub-window goes without. Last, the
 * saved sign-in is restored in the background. The callbacks handed to services hold a QPointer to
 * the state, since they can outlive the window.
 */
#include "app/bootstrap.h"

#include "app/app_state_provider.h"
#include "app/dev_sub_windows.h"
#include "app/error_paths.h"
#include "app/module_scope.h"
#include "app/window_media.h"
#include "app/window_quality.h"
#include "features/stickers/sticker_bot.h"
#include "platform/engine/engine.h"
#include "services/device_install.h"
#include "services/gift_assets.h"
#include "services/media_cache.h"
#include "services/notify_service.h"
#include "services/push_service.h"
#include "services/tolvar_service_impl.h"
#include "services/update_service.h"
#include "state/app_state.h"
#include "state/video_pip_window.h"
#include "state/auth_controller.h"
#include "services/native_call_ui.h"
#include "state/call_engine.h"
#include "state/call_session.h"
#include "state/discussion_state.h"
#include "state/gifts_api.h"
#include "state/guild_state.h"
#include "state/topics_state.h"
#include "l10n/l10n.h"
#include "util/log.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace {

// Every task here is started without waiting: a failure is logged and goes no further.
QCoro::Task<> runQuietly(QCoro::Task<> task, const char *what) {
    // Callers drop the returned task; the work goes on in this coroutine's own frame, which holds
    // `task`.
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        qCWarning(lcApp).noquote() << what << "failed:" << e.what();
    } catch (...) {
        qCWarning(lcApp) << what << "failed";
    }
}

// The main window starts the process's update schedule; automatic installation waits while this
// window has a call in progress.
void startUpdates(const QPointer<AppState> &state, UpdateService &updates) {
    // Evaluated whenever the update service asks, so it follows the call of that moment. A window
    // that is gone, has no call or has one in the phase "ended" does not hold an installation
    // back. It is set before the check starts.
    updates.busy = [state] { return state && state->call() && state->call()->phase != QLatin1String("ended"); };
    runQuietly(updates.checkOnce(), "update check");
}

// Used when the facade is made, after a sign-in, after a restore and from nowhere that waits for
// it. Without a service there is nothing to connect.
void startConnect(const QPointer<AppState> &state) {
    if (state && state->service) runQuietly(state->service->connect(), "connect");
}

// The call-engine half of a fresh sign-in: the system call screen's push token is registered and
// a call it accepted before start is taken up; without one the engine asks for the active calls.
// The desktop's call screen holds neither, so this resyncs.
QCoro::Task<> onCallsSignedIn(QPointer<AppState> state) {
    // The state is tested again after the awaits, because the window can close while this
    // coroutine is suspended.
    if (!state) co_return;
    const std::optional<QString> token = co_await NativeCallUi::voipToken();
    if (token && state) co_await state->calls().registerVoipToken(*token);
    if (!state) co_return;
    const std::optional<CallPushData> accepted = co_await NativeCallUi::pendingAccept();
    if (!state) co_return;
    if (accepted) co_await state->calls().acceptFromNative(*accepted);
    else co_await state->calls().resync();
}

// The process's push hooks reach the main window's state, and nothing once it is gone.
void wirePush(const QPointer<AppState> &state) {
    // The push service is shared by the process and these assignments replace its earlier hooks,
    // so only a main window may make them.
    PushService &push = PushService::instance();
    push.onOpenChat = [state](const QString &payload) {
        if (state) state->openChatFromPush(payload);
    };
    push.onCallPush = [state](const CallPushData &data) {
        if (state) state->calls().onPush(data);
    };
    // The three handlers take, in order, a call accepted on the system's call screen, a call
    // declined there and a new push token. Each starts a task that nobody waits for.
    NativeCallUi::listen(
        [state](const CallPushData &payload) {
            if (state) runQuietly(state->calls().acceptFromNative(payload), "native accept");
        },
        [state](const QString &callId) {
            if (state) runQuietly(state->calls().declineFromNative(callId), "native decline");
        },
        [state](const QString &token) {
            if (state) runQuietly(state->calls().registerVoipToken(token), "voip token");
        });
    // Started last, so that the hooks above are in place for whatever it delivers.
    runQuietly(push.wireTaps(), "push taps");
}

void startGuildSync(const QPointer<AppState> &state) {
    if (state) runQuietly(state->guilds().sync(), "guild sync");
}

TolvarServiceCallbacks makeCallbacks(const QPointer<AppState> &state) {
    // Each callback reaches only its own window's state and does nothing once that is gone.
    TolvarServiceCallbacks c;
    c.onTyping = [state](const QString &chat, const QString &user, const QString &userId, const QString &action) {
        if (state) state->onRemoteTyping(chat, user, userId, action);
    };
    c.onDraft = [state](const QString &chat, const QString &draft) {
        if (state) state->onRemoteDraft(chat, draft);
    };
    c.onStory = [state](const QString &kind, const QString &author, const QString &slide) {
        if (state) state->onStoryEvent(kind, author, slide);
    };
    // Topic and comment events go to the state's own sub-objects for them, not to the state
    // itself.
    c.onTopics = [state](const QString &chat) {
        if (state) state->topics().onEnvelope(chat);
    };
    c.onTopicRead = [state](const QString &chat, const QString &topic, const QString &reader, qint64 seq) {
        if (state) state->topics().onRead(chat, topic, reader, seq);
    };
    c.onComment = [state](const QString &chat, const Message &comment) {
        if (state) state->discussion().onLiveComment(chat, comment);
    };
    c.onComments = [state](const QString &chat, const QString &post, int count) {
        if (state) state->discussion().applyCountEnvelope(chat, post, count);
    };
    c.onPaidReaction = [state](const QString &chat, const QString &message, qint64 count) {
        if (state) state->onPaidReaction(chat, message, count);
    };
    c.onRead = [state](const QString &chat, const QString &reader, qint64 seq, int count) {
        if (state) state->onRemoteReadReceipt(chat, reader, seq, count);
    };
    c.onDelete = [state](const QString &chat, const QString &message) {
        if (state) state->onRemoteDelete(chat, message);
    };
    c.onModHide = [state](const QString &chat, const QString &message) {
        if (state) state->onRemoteModHide(chat, message);
    };
    c.onEdit = [state](const QString &chat, const QString &message, const QString &text, bool isPlain) {
        if (state) state->onRemoteEdit(chat, message, text, isPlain);
    };
    c.onReact = [state](const QString &chat, const QString &message, const QList<Reaction> &reacts,
                        const QString &roster) {
        if (state) state->onRemoteReact(chat, message, reacts, roster);
    };
    c.onPoll = [state](const QString &chat, const QString &message, const PollData &poll) {
        if (state) state->onRemotePoll(chat, message, poll);
    };
    c.onPresence = [state](const QString &user, bool online, qint64 lastSeen) {
        if (state) state->onRemotePresence(user, online, lastSeen);
    };
    c.onActivity = [state](const QString &user, const Activity &activity) {
        if (state) state->onRemoteActivity(user, activity);
    };
    c.onPin = [state](const QString &chat, const QString &message) {
        if (state) state->onRemotePinned(chat, message);
    };
    c.onModeration = [state](const QString &chat, const QString &target, const QString &action) {
        if (state) state->onRemoteModeration(chat, target, action);
    };
    // This event and the notice below carry no content, so the lists are loaded in response.
    c.onStaffReport = [state] {
        if (state) runQuietly(state->auth().loadMyReports(true), "loadMyReports");
    };
    c.onStaffNotice = [state] {
        if (state) runQuietly(state->auth().loadMyNotices(true), "loadMyNotices");
    };
    // The event brings its value with it, so it is handed on without a load.
    c.onStaffQueue = [state](qint64 value) {
        if (state) state->auth().onStaffQueue(value);
    };
    c.onGuild = [state](const QString &guild, const QString &kind) {
        // Handling a guild event is itself a task and may fail later, so it runs through
        // runQuietly; the voice state below is applied directly.
        if (state) runQuietly(state->guilds().onGuildEvent(guild, kind), "guild event");
    };
    c.onVoice = [state](const VoiceState &voice) {
        if (state) state->guilds().onVoiceState(voice);
    };
    c.onCall = [state](const tolvar::CallEvent &call) {
        if (state) state->onCallEvent(call);
    };
    c.onMessage = [state](const QString &chat, const Message &message) {
        if (state) state->ingestRemote(chat, message);
    };
    // The chat is not passed on: the state receives only the number of seconds.
    c.onSlowmode = [state](const QString &, int seconds) {
        if (state) state->onSlowmodeRejected(seconds);
    };
    // Nothing in the state changes here; the user is only told by a toast that writing is not
    // possible for now.
    c.onWriteLocked = [state] {
        if (state) state->showToast(l10n::tr("Писать пока нельзя"));
    };
    // Events may have been missed while the connection was down, so the state, the calls and the
    // guilds are each brought up to date. They are separate tasks, so a failure in one does not
    // stop the others. Staff cases are loaded only for a user who can open that queue.
    c.onReconnected = [state] {
        if (!state) return;
        runQuietly(state->resyncAfterReconnect(), "resyncAfterReconnect");
        runQuietly(state->calls().resync(), "call resync");
        startGuildSync(state);
        if (state->canOpenStaffQueue()) runQuietly(state->auth().loadStaffCases(true), "loadStaffCases");
    };
    c.onPermanentBan = [state] {
        if (state) runQuietly(state->auth().lockPermanentlyBanned(), "lockPermanentlyBanned");
    };
    return c;
}

// Runs after every change notification of the main window's state; acts once per change of the
// signed-in state.
void addSignInListener(AppState *state, QPointer<platform::Engine> engine) {
    // The last value seen, shared between runs of the listener. It starts as false, so a state
    // that is signed in at its first notification counts as a fresh sign-in.
    auto wasSignedIn = std::make_shared<bool>(false);
    // The state is also the connection's context object, so the connection ends with it and the
    // raw pointer in the lambda stays valid.
    QObject::connect(state, &AppState::changed, state, [state, wasSignedIn, engine] {
        const bool signedIn = state->auth().status == AuthStatus::signedIn;
        // Most state changes have nothing to do with signing in and stop here. The new value is
        // stored before any work starts, so a notification raised by that work stops here too.
        if (signedIn == *wasSignedIn) return;
        *wasSignedIn = signedIn;
        // A sign-out is only recorded, which lets the next sign-in act again. A sign-in without a
        // facade is recorded as well and starts nothing.
        if (!signedIn || !state->service) return;
        const QPointer<AppState> guard(state);
        startConnect(guard);
        runQuietly(PushService::instance().onSignedIn(state->service), "push sign-in");
        runQuietly(onCallsSignedIn(guard), "call sign-in");
        startGuildSync(guard);
#ifndef NDEBUG
        // Development: open settings at once on a section (HADREL_DEV_SETTINGS=historyRecovery),
        // or at its top level with "-".
        const QString section = qEnvironmentVariable("HADREL_DEV_SETTINGS");
        // An unset variable reads as an empty string, so nothing opens by default.
        if (!section.isEmpty()) {
            state->openSettings();
            if (section != QLatin1String("-")) state->setSettingsSection(section);
        }
        // Development: open the picture-in-picture window on a video (HADREL_DEV_PIP=<address or
        // file>); nothing in the window opens it otherwise.
        if (const QString pip = qEnvironmentVariable("HADREL_DEV_PIP"); !pip.isEmpty())
            state->videoPipWindow().open(pip, VideoResume{.playing = true}, 1.0, 1.0, false, 0, 0);
        // Development: open the own-profile editor at once (HADREL_DEV_EDIT_PROFILE=1).
        if (qEnvironmentVariable("HADREL_DEV_EDIT_PROFILE") == QLatin1String("1")) state->openEditProfile();
        // Development: open the new-poll dialog at once (HADREL_DEV_OPEN=newPoll), over the chat
        // given after a colon (HADREL_DEV_OPEN=newPoll:g_demo).
        const QString open = qEnvironmentVariable("HADREL_DEV_OPEN");
        if (open == QLatin1String("newPoll") || open.startsWith(QLatin1String("newPoll:"))) {
            // Takes everything after the first colon: "newPoll:g_demo" gives "g_demo", while plain
            // "newPoll" gives an empty id and the dialog opens over whatever is there.
            const QString chatId = open.section(QLatin1Char(':'), 1);
            if (!chatId.isEmpty()) state->openChatWith(chatId);
            state->openNewPoll();
        }
        // Development: a chat sub-window (HADREL_DEV_SUBWINDOW=fullchat:g_team or mini:dm_u_mira).
        if (const QString sub = qEnvironmentVariable("HADREL_DEV_SUBWINDOW"); !sub.isEmpty())
            openDevSubWindow(guard, engine, sub);
#else
        // Only the development block above uses the captured engine, so without that block it
        // would count as unused.
        Q_UNUSED(engine);
#endif
    });
}

void reportRestoreFailure(const QPointer<AppState> &state, const std::exception_ptr &failure) {
    // The state's parent widget leads to the window's engine and so to its error path. If the
    // state, a widget parent or the engine is absent, the failure is only logged.
    auto *owner = state ? qobject_cast<QWidget *>(state->parent()) : nullptr;
    if (auto *engine = owner ? platform::Engine::of(owner) : nullptr) {
        ErrorPaths::of(*engine).reportUncaught(failure);
        return;
    }
    qCWarning(lcApp).noquote() << "sign-in restore failed:" << ErrorDetails::from(failure).error;
}

// Restores the saved sign-in; once it completes signed in, connects, loads and syncs the guilds.
QCoro::Task<> restoreAndContinue(QPointer<AppState> state) {
    if (!state) co_return;
    try {
        co_await state->auth().restore();
    } catch (...) {
        reportRestoreFailure(state, std::current_exception());
        co_return;
    }
    // The window may have closed or its state been disposed during the restore, and a restore can
    // also complete without a sign-in. In each case there is nothing to connect or load.
    if (!state || state->disposed || state->auth().status != AuthStatus::signedIn) co_return;
    startConnect(state);
    // Loading and the guild sync run side by side with the connection; none of them waits for
    // another.
    runQuietly(state->loadFromServer(), "loadFromServer");
    startGuildSync(state);
}

/// The engine whose window `owner` belongs to, if any.
// The engine whose root view is being built (RootViewEngineScope); UI thread only.
QPointer<platform::Engine> &rootViewEngine() {
    // Being a QPointer, it reads as null if the engine is deleted while it is set.
    static QPointer<platform::Engine> engine;
    return engine;
}

// Climbs the QObject parents until one is an engine or is a widget that Engine::of can place. A
// widget that is still being built may not be inside its window yet; then the engine of the
// current RootViewEngineScope is used, or null outside such a scope.
platform::Engine *engineOf(QObject *owner) {
    for (QObject *object = owner; object; object = object->parent()) {
        if (auto *engine = qobject_cast<platform::Engine *>(object)) return engine;
        if (auto *widget = qobject_cast<QWidget *>(object)) {
            if (platform::Engine *engine = platform::Engine::of(widget)) return engine;
        }
    }
    return rootViewEngine().data();
}

}  // namespace

// Scopes can nest: each remembers the engine set before it and its destructor puts that one back,
// so they have to end in reverse order.
RootViewEngineScope::RootViewEngineScope(platform::Engine &engine)
    : _previous(rootViewEngine().data()) {
    rootViewEngine() = &engine;
}

RootViewEngineScope::~RootViewEngineScope() { rootViewEngine() = _previous; }

// Wraps the raw pointer in a guard, so the callbacks may outlive the state; the state has to be
// alive at the time of this call.
TolvarServiceCallbacks liveCallbacksFor(AppState *state) { return makeCallbacks(QPointer<AppState>(state)); }

// An empty environment leaves everything to be filled from the owner's engine.
AppState *createConnectedAppState(QObject *owner, bool subWindow) {
    return createConnectedAppState(owner, subWindow, {});
}

// The order of the steps matters: the environment is complete before the state takes it, the state
// exists before the facade whose callbacks need it, and the restore comes last. The state is a
// child of `owner` and is returned without waiting for the restore, so a caller may receive it
// before the user is signed in.
AppState *createConnectedAppState(QObject *owner, bool subWindow, BootstrapEnv env) {
    // Values the caller supplied win; only the unset ones come from the engine. Without an engine
    // they stay unset.
    if (platform::Engine *engine = engineOf(owner)) {
        // The window's media: the process's player engine, this window's calls gate, its native
        // channels and its media room in use.
        if (!env.state.mediaEngine) env.state.mediaEngine = &appMediaEngine();
        if (!env.state.mediaGate) env.state.mediaGate = &windowMediaGate(*engine);
        if (!env.state.messenger) env.state.messenger = &engine->messenger();
        if (!env.state.callSession) env.state.callSession = &ModuleScope::of(*engine).value<CallSession>();
        if (!env.state.sfxPool) env.state.sfxPool = &windowSfxPool(*engine);
        if (!env.state.adaptiveQuality) env.state.adaptiveQuality = &windowAdaptiveQuality(*engine);
        if (!env.state.notifications) env.state.notifications = &NotifyService::of(*engine);
        if (!env.state.engine) env.state.engine = engine;
    }
    // Moves out env.state alone; the other members of `env` are still read further down.
    auto *state = new AppState(std::move(env.state), owner);
    state->subWindow = subWindow;
    // The hook is stored in the state it captures, hence the plain pointer.
    state->stickerBotHook = [state](const QString &chatId, const Message &m) {
        StickerBot::onUserMessage(*state, chatId, m);
    };
    // Null until the facade is made; startConnect and the sign-in listener both check for that.
    state->service = nullptr;
    // The window's own media cache calls this state's recovery when media stays forbidden.
    if (platform::Engine *engine = engineOf(owner)) {
        state->useMediaCache(windowMediaCache(*engine));
        state->videoPipWindow().setEngine(engine);
        // The gift assets belong to the window and may be gone when a warm-up runs, so the hook
        // holds them through a guard.
        QPointer<GiftAssets> gifts(&windowGiftAssets(*engine));
        state->setGiftWarmUp([gifts](GiftsHome home, QList<GiftItem> mine) {
            // Read at each warm-up, so a changed primary screen is taken into account; without a
            // screen the ratio is 1.0.
            const QScreen *screen = QGuiApplication::primaryScreen();
            const double dpr = screen ? screen->devicePixelRatio() : 1.0;
            return giftassets::warmGiftAssets(gifts, std::move(home), std::move(mine), dpr);
        });
    }
    // Runs before the facade, the listeners and the restore, so that what it sets on the state is
    // there when they start.
    if (env.prepare) env.prepare(*state);
    const QPointer<AppState> guard(state);

    try {
        AuthController &auth = state->auth();
        // The facade gets a function, not the token itself, because there may be none yet: each
        // call reads the controller's current token, and gives none once the state is gone.
        TokenProvider token = [guard]() -> std::optional<QString> {
            if (!guard) return std::nullopt;
            return guard->auth().token;
        };
        InstallIdProvider installId = [guard]() -> QString {
            return guard ? guard->auth().deviceInstall().installId() : QString();
        };
        // One ban hook for the window: a refusal on the facade's calls locks it like one on the
        // controller's own.
        TolvarServiceEnv facadeEnv{.channel = env.channel, .installId = std::move(installId), .ban = auth.banHook()};
        // Runs after the defaults are filled in, so it can replace any of them before the facade
        // takes them.
        if (env.adjustFacade) env.adjustFacade(facadeEnv);
        // Held by a unique_ptr until it has a parent, so that an exception before then does not
        // leak it.
        auto service = std::make_unique<TolvarServiceImpl>(!subWindow, std::move(token), makeCallbacks(guard),
                                                           std::move(facadeEnv));
        auto *provider = qobject_cast<AppStateProvider *>(owner);
        // A provider deletes the service between disposing the state and deleting it. With another
        // kind of owner the service is a child of the state and goes with it.
        if (provider) provider->ownService(service.get());
        else service->setParent(state);
        // The parent set above owns the object from here on; the state only points to it.
        state->service = service.release();
        if (!subWindow) state->startActivityEngine();
        startConnect(guard);  // no token yet: returns without opening the stream
    } catch (const std::exception &e) {
        // The failure is not passed on: the caller still gets a state, with a null service.
        qCWarning(lcApp).noquote() << "backend facade not made:" << e.what();
        state->service = nullptr;
    } catch (...) {
        qCWarning(lcApp) << "backend facade not made";
        state->service = nullptr;
    }

    // A sub-window must not do this, as its hooks would replace the main window's in the shared
    // push service.
    if (!subWindow) wirePush(guard);
    // Attached before the restore starts, so that a sign-in the restore brings is noticed.
    if (!subWindow) addSignInListener(state, engineOf(owner));
    // The caller can supply its own update service in place of the process's.
    if (!subWindow) startUpdates(guard, env.updates ? *env.updates : UpdateService::instance());
    // Not waited for: it runs to its first suspension and continues from the event loop, handling
    // its own restore failure.
    restoreAndContinue(guard);
    return state;
}
