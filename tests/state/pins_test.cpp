// The pinned message of the open chat: local pins and unpins against late server rows, the bar's
// quote and its dismissal per chat and pin.

#include "message_flow_fixture.h"

namespace pins_test {

namespace {

using namespace flow_testing;

// Starts with one chat, "c1", already active. Both fields are set directly, without going through
// the opening of a chat, so the pin state begins empty. Tests then feed pins in two ways:
// `serverRow` for what the chat list reports, `onRemotePinned` for a pin or unpin that arrives by
// itself.
class PinsTest : public MessageFlowTest {
protected:
    PinsTest() {
        state->chats = {row("c1", "C", true)};
        state->openChat.activeChatId = QStringLiteral("c1");
    }

    /// A chat-list refresh whose row for "c1" reports `pinId` (with a quote when `quote` is set).
    void serverRow(const QString &pinId, const QString &quote = QString()) {
        // A reference to the stored row, because later reads of the pin look into `state->chats`.
        // The row is changed first and reconciled last, as `_applyServerPin` is handed the
        // finished row.
        Chat &chat = state->chats[0];
        chat.pinnedMessageId = pinId;
        // An empty text leaves the quote unset, not blank. With an empty `pinId` as well, the row
        // says that the server has no pin.
        chat.pinned = quote.isEmpty()
                          ? std::optional<ReplyQuote>()
                          : std::optional<ReplyQuote>(ReplyQuote{.name = "Ann", .text = quote, .msgId = pinId});
        state->_applyServerPin(chat);
    }
    QString barText() {
        const auto quote = state->pinned();
        return quote ? quote->text : QStringLiteral("<none>");
    }
};

TEST_F(PinsTest, LocalOverridesAgainstLateServerRows) {
    // Only n1 is in the loaded history. A local pin of it can take its text from there, while the
    // text "old pin" for m1 can come just from a row.
    state->msgs.insert("c1", {incoming("n1", 2, "newer pin", 100)});
    // The steps of a list build on one another, so their order is part of the test. `shown` is the
    // pin id in effect and `bar` the text the user sees.
    struct Step {
        const char *name;
        std::function<void()> act;
        QString shown;
        QString bar;
    };
    // An unpin leaves a mark that hides m1 even when a late row reports it again. The row without
    // a pin ends the mark, and after it the next row's pin is shown normally.
    const std::vector<Step> unpin = {
        {"the server pins M", [this] { serverRow("m1", "old pin"); }, "m1", "old pin"},
        {"unpin while rows still report M", [this] { state->onRemotePinned("c1", ""); }, "", "<none>"},
        {"a late row still with M", [this] { serverRow("m1", "old pin"); }, "", "<none>"},
        {"a row without a pin clears the mark", [this] { serverRow(""); }, "", "<none>"},
        {"a row with N", [this] { serverRow("n1", "row quote"); }, "n1", "row quote"},
    };
    // A local pin is weaker than an unpin mark. It shows n1 at once with the text from the
    // history, but the next row decides, whether it repeats n1 with its own quote or still names
    // m1.
    const std::vector<Step> pin = {
        {"the server pins M", [this] { serverRow("m1", "old pin"); }, "m1", "old pin"},
        {"pin N locally", [this] { state->onRemotePinned("c1", "n1"); }, "n1", "newer pin"},
        {"a row already with N replaces the local quote", [this] { serverRow("n1", "row quote"); }, "n1", "row quote"},
        {"pin N again, then a late row with M",
         [this] {
             state->onRemotePinned("c1", "n1");
             serverRow("m1", "old pin");
         },
         "m1", "old pin"},
    };
    for (const auto *steps : {&unpin, &pin}) {
        // Both overrides are emptied so the second list does not inherit from the first. The chat
        // row keeps its old pin, which the first step of either list overwrites.
        state->openChat.localPins.clear();
        state->openChat._unpinMarks.clear();
        for (const Step &step : *steps) {
            SCOPED_TRACE(step.name);
            step.act();
            EXPECT_EQ(state->effectivePinId("c1"), step.shown);
            EXPECT_EQ(barText(), step.bar);
        }
    }
    // The marks were cleared before the second list, so this shows that pinning leaves no unpin
    // mark behind.
    EXPECT_FALSE(state->openChat._unpinMarks.contains("c1"));
}

TEST_F(PinsTest, BarQuoteDismissalAndPinnedMessages) {
    // A row from the list (not yet reconciled) with an id and no quote.
    state->chats[0].pinnedMessageId = QStringLiteral("m1");
    // An assertion, since the next line dereferences the quote.
    ASSERT_TRUE(state->pinned());
    // Without a quote in the row, and with m1 not loaded, the bar falls back to a general caption.
    // It still carries the message id, and the name stays empty.
    EXPECT_EQ(*state->pinned(), (ReplyQuote{.text = "Закреплённое сообщение", .msgId = "m1"}));

    // The dismissal is stored under chat id and pin id together, here "c1:m1". The pin itself
    // remains, but `hasPinned` and `pinned` both report nothing while that key is held.
    state->dismissPinnedBar();
    EXPECT_TRUE(state->pinnedDismissed());
    EXPECT_FALSE(state->hasPinned());
    EXPECT_FALSE(state->pinned());
    serverRow("m2", "second");
    EXPECT_TRUE(state->hasPinned()) << "another pin is another key";
    state->dismissPinnedBar();
    EXPECT_FALSE(state->hasPinned());
    // Restoring removes the key of the current pin, "c1:m2", and no other.
    state->restorePinnedBar();
    EXPECT_TRUE(state->hasPinned());
    EXPECT_EQ(state->pinned()->text, QStringLiteral("second"));
    EXPECT_TRUE(state->admin._dismissedPins.contains("c1:m1")) << "the older pin stays dismissed";

    // No row exists for "c2", so there is no pin from which a key could be built.
    state->openChat.activeChatId = QStringLiteral("c2");
    const int before = notifications;
    state->dismissPinnedBar();
    state->restorePinnedBar();
    EXPECT_EQ(notifications, before) << "no pin, no key: nothing happens";
    state->openChat.activeChatId = QStringLiteral("c1");

    // The match is by id. A local message with the same text does not count, nor does m1, which
    // was pinned before m2 took its place.
    Message pinnedOne = incoming("m2", 2, "second");
    EXPECT_TRUE(state->messageIsPinned(pinnedOne));
    EXPECT_FALSE(state->messageIsPinned(localSend("k1", "second")));
    EXPECT_FALSE(state->messageIsPinned(incoming("m1", 1, "first")));
}

}  // namespace

}  // namespace pins_test
