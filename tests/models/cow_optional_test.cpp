// The copy-on-write holder of a message's rarely set records: it behaves like std::optional for
// its callers, copies share one value, and a change through one copy never shows in another.

#include "models/cow_optional.h"
#include "models/message.h"

#include <gtest/gtest.h>

#include <optional>

namespace cow_optional_test {

using namespace Qt::Literals::StringLiterals;

namespace {

ReplyQuote quote(const QString &text) { return ReplyQuote{.name = u"Анна"_s, .text = text, .msgId = u"m1"_s}; }

// Takes the std::optional that older callers pass around.
bool quotes(const std::optional<ReplyQuote> &reply, const QString &text) { return reply && reply->text == text; }

}  // namespace

TEST(CowOptionalTest, ReadsLikeAnOptional) {
    CowOptional<ReplyQuote> empty;
    EXPECT_FALSE(empty.has_value());
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty, std::nullopt);
    EXPECT_EQ(empty.value_or(quote(u"fallback"_s)).text, u"fallback"_s);
    EXPECT_THROW(empty.value(), std::bad_optional_access);

    CowOptional<ReplyQuote> set = quote(u"hi"_s);
    EXPECT_TRUE(set);
    EXPECT_NE(set, std::nullopt);
    EXPECT_EQ(set->text, u"hi"_s);
    EXPECT_EQ((*set).name, u"Анна"_s);
    EXPECT_EQ(set, quote(u"hi"_s));
    EXPECT_NE(set, quote(u"other"_s));
    EXPECT_EQ(set, std::optional<ReplyQuote>(quote(u"hi"_s)));
    EXPECT_NE(set, std::optional<ReplyQuote>());
    EXPECT_TRUE(quotes(set, u"hi"_s));  // converts to std::optional

    set = std::nullopt;
    EXPECT_FALSE(set);
    set = std::optional<ReplyQuote>(quote(u"again"_s));
    EXPECT_EQ(set->text, u"again"_s);
    set = std::optional<ReplyQuote>();
    EXPECT_FALSE(set);
    set.emplace(quote(u"made"_s));
    EXPECT_EQ(set->text, u"made"_s);
    set.reset();
    EXPECT_EQ(set, empty);
}

TEST(CowOptionalTest, ChangingOneCopyLeavesTheOthers) {
    CowOptional<ReplyQuote> first = quote(u"shared"_s);
    CowOptional<ReplyQuote> second = first;
    const CowOptional<ReplyQuote> &readOnly = second;
    EXPECT_EQ(&*readOnly, &*std::as_const(first));  // one value until a change

    second->text = u"changed"_s;  // through ->
    EXPECT_EQ(first->text, u"shared"_s);
    (*first).name = u"Борис"_s;  // through *
    EXPECT_EQ(second->name, u"Анна"_s);
    CowOptional<ReplyQuote> third = first;
    third = quote(u"assigned"_s);  // assignment replaces only this copy's value
    EXPECT_EQ(first->text, u"shared"_s);
    third.value().msgId = u"m9"_s;  // through value()
    EXPECT_EQ(first->msgId, u"m1"_s);

    // A holder that owns its value alone changes it in place.
    const ReplyQuote *own = &*std::as_const(third);
    third->text = u"in place"_s;
    EXPECT_EQ(&*std::as_const(third), own);
}

TEST(CowOptionalTest, MessageCopiesShareNestedRecordsAndCompareByValue) {
    Message a;
    a.id = u"m1"_s;
    a.poll = PollData{.question = u"Когда?"_s};
    a.translation = u"Hello"_s;
    Message b = a;
    EXPECT_EQ(a, b);
    b.poll->question = u"Где?"_s;
    EXPECT_EQ(a.poll->question, u"Когда?"_s);
    EXPECT_NE(a, b);
    b.poll = a.poll;
    EXPECT_EQ(a, b);
    // The JSON form is the one of the plain optional.
    EXPECT_EQ(Message::fromJson(a.toJson()).poll->question, u"Когда?"_s);
    EXPECT_FALSE(Message::fromJson(a.toJson()).translation);  // runtime state is never stored
    EXPECT_LT(sizeof(Message), 1024u);
}

}  // namespace cow_optional_test
