#pragma once
// The message-flow state with a facade wired the way the bootstrap wires a window's: every live
// envelope pushed on the fake backend's stream reaches the state's handlers. Counts what each
// notifier signalled since the last reset, ignoring the fixture's own barrier events.

#include "message_flow_fixture.h"

#include "fakes/fake_backend.h"

#include <iosfwd>
#include <memory>

namespace live_testing {

/// How often each notifier signalled.
struct Fired {
    int app = 0;       // AppState::changed
    int timeline = 0;  // AppState::timelineChanged
    int live = 0;      // MessageLiveState
    int receipt = 0;   // ReceiptState
    int presence = 0;  // PresenceState
    int typing = 0;    // TypingState
    bool operator==(const Fired &) const = default;
};
void PrintTo(const Fired &fired, std::ostream *os);

/// The fixture's fixed "now" in epoch seconds.
constexpr qint64 nowSecsOf() { return 1'750'000'000; }

tolvar::Envelope envelope(const char *type, const char *chatId);
tolvar::Envelope edited(const char *chatId, const char *messageId, const char *text);
tolvar::Envelope deleted(const char *chatId, const char *messageId);
tolvar::Envelope modHidden(const char *chatId, const char *messageId);
tolvar::Envelope paidEnvelope(const char *chatId, const char *messageId, int count);
/// "pin" of `messageId`, or "unpin" for an empty id.
tolvar::Envelope pinEnvelope(const char *chatId, const char *messageId);
tolvar::Envelope readEnvelope(const char *chatId, const char *readerId, qint64 seq);
tolvar::Envelope typingEnvelope(const char *chatId, const char *name, const char *userId);
tolvar::Envelope presenceEnvelope(const char *userId, bool online, qint64 lastSeen);

class LiveEventsTest : public flow_testing::MessageFlowTest {
protected:
    LiveEventsTest();

    /// Makes a facade with the bootstrap's callbacks for the current state and opens its stream.
    void connectLive();
    /// Replaces the timeline of "c1" (none: not loaded) and the chat rows, forgets pins, stand-in
    /// calls and the counts.
    void reset(std::optional<QList<Message>> timeline, QList<Chat> rows);
    /// Pushes `e` and waits until the state has handled it (a presence barrier behind it).
    void deliver(const tolvar::Envelope &e);

    std::shared_ptr<fakes::FakeStream> stream;
    Fired fired;
    int barriers = 0;
};

}  // namespace live_testing
