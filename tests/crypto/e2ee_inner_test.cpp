// Decoding opened plaintexts and writing them into messages.

#include "crypto/e2ee_inner.h"
#include "models/message.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

namespace e2ee_inner_test {

namespace {

using testing_support::s;

// Fills each part that applyTo can touch, so the table shows both what a plaintext replaces and
// what it must leave alone. The option id "7" is there to be matched by a JSON number as well as a
// string.
Message pollMessage() {
    Message m;
    m.text = s("old");
    PollData poll;
    poll.question = s("old question");
    poll.options = {PollOption{.id = s("7"), .text = s("seven")}, PollOption{.id = s("a"), .text = s("alpha")}};
    m.poll = poll;
    m.reply = ReplyQuote{.name = s("Ann"), .text = s("old quote"), .msgId = s("m1")};
    m.forwarded = ForwardInfo{.fromName = s("Origin"), .fromId = s("c9")};
    return m;
}

}  // namespace

// Without the prefix, without a JSON object after it, or with a wrongly typed "b", "r", "f.n" or
// "p.q", the whole plaintext becomes the body, prefix included. Other misfits are dropped quietly:
// a "p" that is an array, an "f" that is a string, or options that are not a list. In the option
// list the bare 3 disappears, the number 7 becomes "7" and 2.5 becomes "2.5", and a missing id or
// text becomes an empty string.
TEST(E2eeInnerTest, DecodeTable) {
    struct Case {
        const char *plaintext;
        E2eeInner expected;
    };
    const auto bare = [](const char *t) { return E2eeInner{.body = s(t)}; };
    const Case cases[] = {
        {"hello", bare("hello")},
        {"", bare("")},
        {"e2j:[1,2]", bare("e2j:[1,2]")},
        {"e2j:{broken", bare("e2j:{broken")},
        {"e2j:{\"b\":5}", bare("e2j:{\"b\":5}")},
        {"e2j:{\"b\":\"x\",\"r\":7}", bare("e2j:{\"b\":\"x\",\"r\":7}")},
        {"e2j:{\"b\":\"x\",\"f\":{\"n\":1}}", bare("e2j:{\"b\":\"x\",\"f\":{\"n\":1}}")},
        {"e2j:{\"p\":{\"q\":false}}", bare("e2j:{\"p\":{\"q\":false}}")},
        {"e2j:{}", E2eeInner{}},
        {"e2j:{\"b\":null,\"r\":\"q\"}", E2eeInner{.replyText = s("q")}},
        {"e2j:{\"b\":\"hi\",\"p\":{\"q\":\"Q?\",\"o\":[{\"i\":7,\"t\":\"seven\"},3,{\"i\":\"a\"},{\"t\":2.5}]}}",
         E2eeInner{.body = s("hi"),
                   .pollQuestion = s("Q?"),
                   .pollOptions = QList<E2eePollOption>{{s("7"), s("seven")}, {s("a"), s("")}, {s(""), s("2.5")}}}},
        {"e2j:{\"p\":{\"q\":\"Q\",\"o\":\"x\"}}", E2eeInner{.pollQuestion = s("Q")}},
        {"e2j:{\"p\":[1],\"f\":\"x\"}", E2eeInner{}},
        {"e2j:{\"f\":{\"n\":\"Chan\"}}", E2eeInner{.forwardName = s("Chan")}},
        {"e2j:{\"b\":\"т\",\"f\":{\"n\":\"N\",\"i\":\"c1\"}}",
         E2eeInner{.body = s("т"), .forwardName = s("N"), .forwardId = s("c1")}},
    };
    for (const Case &c : cases) EXPECT_EQ(E2eeInner::decode(s(c.plaintext)), c.expected) << c.plaintext;
    // The prefix alone decides, so "e2j:" with nothing after it counts as wrapped, while a leading
    // space rules it out.
    EXPECT_TRUE(E2eeInner::isWrapped(s("e2j:")));
    EXPECT_FALSE(E2eeInner::isWrapped(s(" e2j:{}")));
}

TEST(E2eeInnerTest, ApplyTable) {
    struct Case {
        const char *name;
        const char *plaintext;
        Message expected;
        bool withoutPollAndQuote = false;
    };
    Message plain = pollMessage();
    plain.text = s("just text");
    // Serves two cases: an empty plaintext, and a wrapped one without a body. Both clear the text
    // and leave poll, quote and origin as they were.
    Message cleared = pollMessage();
    cleared.text.reset();
    Message full = pollMessage();
    // The quote changes its text but keeps its name and message id. Option "7" is named twice and
    // the later text "late" wins, while "alpha" stays because nothing names its id. The origin is
    // replaced as a whole, so the old id "c9" goes when the new one brings none.
    full.text = s("body");
    full.reply->text = s("quoted");
    full.poll->question = s("Q?");
    full.poll->options[0].text = s("late");
    full.forwarded = ForwardInfo{.fromName = s("F"), .fromId = std::nullopt};
    // On a message with neither part, a quote can be created from its text alone, with empty name
    // and id, but a poll is not.
    Message quoteOnly;
    quoteOnly.text = s("b");
    quoteOnly.reply = ReplyQuote{.name = s(""), .text = s("quoted"), .msgId = s("")};
    const Case cases[] = {
        {"a bare text keeps every other part", "just text", plain},
        {"an empty text clears the text", "", cleared},
        {"an empty forward name keeps the origin", "e2j:{\"f\":{\"n\":\"\"}}", cleared},
        {"every part, later duplicate ids count, unknown ids are ignored",
         "e2j:{\"b\":\"body\",\"r\":\"quoted\",\"p\":{\"q\":\"Q?\",\"o\":[{\"i\":7,\"t\":\"early\"},"
         "{\"i\":\"zz\",\"t\":\"none\"},{\"i\":\"7\",\"t\":\"late\"}]},\"f\":{\"n\":\"F\"}}",
         full},
        {"a quote is made, the poll ignored, without them on the message",
         "e2j:{\"b\":\"b\",\"r\":\"quoted\",\"p\":{\"q\":\"Q\",\"o\":[]}}", quoteOnly, true},
    };
    for (const Case &c : cases) {
        Message m = c.withoutPollAndQuote ? Message{} : pollMessage();
        E2eeInner::decode(s(c.plaintext)).applyTo(m);
        // Compared part by part, so a failure names the part that differs.
        EXPECT_EQ(m.text, c.expected.text) << c.name;
        EXPECT_EQ(m.reply, c.expected.reply) << c.name;
        EXPECT_EQ(m.poll, c.expected.poll) << c.name;
        EXPECT_EQ(m.forwarded, c.expected.forwarded) << c.name;
    }
}

}  // namespace e2ee_inner_test
