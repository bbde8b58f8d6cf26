/*
 * Connects the real service facade to the fake backend and lets a test push envelopes as if the
 * server had sent them. The builders fill only the fields their envelope type needs. connectLive
 * opens the stream and hooks up one counter per notifier, reset puts the state at a known start,
 * and deliver pushes an envelope and returns once it has been handled. The counts are right only
 * in that order: reset, deliver, then compare.
 */
#include "live_fixture.h"

#include "app/bootstrap.h"
#include "services/tolvar_service_callbacks.h"
#include "state/message_live_state.h"
#include "state/presence_state.h"
#include "state/receipt_state.h"
#include "state/typing_state.h"
#include "support/ui_test.h"

#include <QCoreApplication>

#include <ostream>

namespace live_testing {

namespace {

// Stands in for the facade's retry delay and finishes at once, so a retry costs the tests no real
// time.
QCoro::Task<> noWait(std::chrono::milliseconds) { co_return; }

// Prefix of the made-up users whose presence marks the end of a delivery. The presence counter
// skips ids that start with it, so a test must not use such an id for a real peer.
const QString kBarrier = QStringLiteral("barrier");

}  // namespace

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Fired.
// Without it a failed comparison would print raw bytes.
void PrintTo(const Fired &f, std::ostream *os) {
    *os << "{app " << f.app << ", timeline " << f.timeline << ", live " << f.live << ", receipt " << f.receipt
        << ", presence " << f.presence << ", typing " << f.typing << "}";
}

tolvar::Envelope envelope(const char *type, const char *chatId) {
    tolvar::Envelope e;
    e.set_type(type);
    e.set_chat_id(chatId);
    return e;
}

tolvar::Envelope edited(const char *chatId, const char *messageId, const char *text) {
    tolvar::Envelope e = envelope("edit", chatId);
    e.set_message_id(messageId);
    e.set_edit_text(text);
    return e;
}

tolvar::Envelope deleted(const char *chatId, const char *messageId) {
    tolvar::Envelope e = envelope("delete", chatId);
    e.set_message_id(messageId);
    return e;
}

tolvar::Envelope modHidden(const char *chatId, const char *messageId) {
    tolvar::Envelope e = envelope("mod_hide", chatId);
    e.set_message_id(messageId);
    return e;
}

// Unlike the other builders, this one puts the id into the nested message, not into the envelope's
// own message_id.
tolvar::Envelope paidEnvelope(const char *chatId, const char *messageId, int count) {
    tolvar::Envelope e = envelope("paid_reaction", chatId);
    e.mutable_message()->set_id(messageId);
    e.mutable_message()->set_paid_reaction_count(count);
    return e;
}

// The first character decides the type, so the id may be empty but not null.
tolvar::Envelope pinEnvelope(const char *chatId, const char *messageId) {
    tolvar::Envelope e = envelope(*messageId ? "pin" : "unpin", chatId);
    e.set_message_id(messageId);
    return e;
}

tolvar::Envelope readEnvelope(const char *chatId, const char *readerId, qint64 seq) {
    tolvar::Envelope e = envelope("read", chatId);
    e.set_read_user_id(readerId);
    e.set_read_seq(seq);
    e.set_read_count(1);
    return e;
}

tolvar::Envelope typingEnvelope(const char *chatId, const char *name, const char *userId) {
    tolvar::Envelope e = envelope("typing", chatId);
    e.set_typing_user(name);
    e.set_typing_user_id(userId);
    return e;
}

tolvar::Envelope presenceEnvelope(const char *userId, bool online, qint64 lastSeen) {
    tolvar::Envelope e = envelope("presence", "");
    e.set_presence_user_id(userId);
    e.set_presence_online(online);
    e.set_presence_last_seen_at(lastSeen);
    return e;
}

// The work sits in a separate void function because ASSERT_TRUE returns from the function it is
// in, which does not compile in a constructor.
LiveEventsTest::LiveEventsTest() { connectLive(); }

void LiveEventsTest::connectLive() {
    AppState *raw = state.get();
    // Assigning the new facade destroys the previous one, so the state lets go of its pointer
    // first.
    state->service = nullptr;
    // The callbacks and the token getter hold a raw pointer to the state, so the state must
    // outlive the facade. The random value is fixed to keep runs repeatable.
    service = std::make_unique<TolvarServiceImpl>(
        true, [raw] { return raw->auth().token; }, liveCallbacksFor(raw),
        TolvarServiceEnv{.channel = backend.channel(),
                         .random = [] { return 0.5; },
                         .retryWait = noWait,
                         .secureStore = &secure,
                         .preferences = prefs.get()});
    state->service = service.get();
    startup_testing::run(service->connect());
    stream = backend.nextStream();
    ASSERT_TRUE(stream);

    // Calling connectLive twice for one state would connect these counters twice and count each
    // signal double.
    QObject::connect(state.get(), &AppState::changed, state.get(), [this] { ++fired.app; });
    QObject::connect(state.get(), &AppState::timelineChanged, state.get(), [this] { ++fired.timeline; });
    QObject::connect(&state->messageLive(), &KeyedNotifier::changed, state.get(), [this] { ++fired.live; });
    QObject::connect(&state->receipts(), &KeyedNotifier::changed, state.get(), [this] { ++fired.receipt; });
    QObject::connect(&state->typing(), &KeyedNotifier::changed, state.get(), [this] { ++fired.typing; });
    QObject::connect(&state->presence(), &KeyedNotifier::changed, state.get(), [this](const ChangeKey &key) {
        if (!key.itemId.startsWith(kBarrier)) ++fired.presence;
    });
}

void LiveEventsTest::reset(std::optional<QList<Message>> timeline, QList<Chat> rows) {
    state->msgs.clear();
    if (timeline) state->msgs.insert(QStringLiteral("c1"), *timeline);
    state->chats = std::move(rows);
    state->openChat.localPins.clear();
    state->openChat._unpinMarks.clear();
    state->typing().clear();
    state->standInCalls.clear();
    // Cleared last, because the clearing above may itself signal. State not named here, such as
    // sync.staleHistory, carries over.
    fired = {};
}

void LiveEventsTest::deliver(const tolvar::Envelope &e) {
    stream->push(e);
    // Envelopes of one stream are handled in order, so the barrier's arrival means `e` was handled.
    const QString barrier = kBarrier + QString::number(++barriers);
    // Each barrier has a new number. Earlier barrier users stay online, so a reused id would end
    // the wait before the envelope was handled.
    stream->push(presenceEnvelope(barrier.toUtf8().constData(), true, 0));
    ASSERT_TRUE(testing_support::waitUntil([&] { return state->isUserOnline(barrier); }));
    // The state publishes a burst of events at the next turn, queued behind `e`.
    QCoreApplication::processEvents();
}

}  // namespace live_testing
