/*
 * Checks that sub-window argument text yields an object only when it is complete JSON, its top
 * level is an object and "w" holds a string. One test sorts texts into accepted and refused, the
 * other reads the values back from an accepted object.
 */
#include "app/sub_window_args.h"

#include <gtest/gtest.h>

namespace sub_window_args_test {

TEST(ParseSubWindowArgs, GivesTheObjectOnlyWhenItsWIsAString) {
    struct Case {
        const char *text;
        bool isObject;
    };
    // Only the type of "w" counts: 3, null and a nested object are refused, while an empty string
    // passes.
    const Case cases[] = {
        {"", false},
        {"not json", false},
        {"{\"w\": \"mini\"", false},  // cut short
        {"[\"mini\"]", false},
        {"\"mini\"", false},
        {"{}", false},
        {"{\"chatId\": 5}", false},
        {"{\"w\": 3}", false},
        {"{\"w\": null}", false},
        {"{\"w\": {\"kind\": \"mini\"}}", false},
        {"{\"w\": \"mini\"}", true},
        {"{\"w\": \"fullchat\", \"chatId\": 42}", true},
        {"{\"w\": \"pip\"}", true},
        {"{\"w\": \"settings\"}", true},  // unknown kinds are the caller's business
        {"{\"w\": \"\"}", true},
    };
    for (const Case &c : cases) {
        const auto parsed = parseSubWindowArgs(QString::fromUtf8(c.text));
        EXPECT_EQ(parsed.has_value(), c.isObject) << c.text;
    }
}

TEST(ParseSubWindowArgs, PassesTheOtherKeysOnUnchanged) {
    const auto parsed = parseSubWindowArgs(QStringLiteral(R"({"w":"fullchat","chatId":42,"title":"Чат"})"));
    // Must stop the test here, since the lines below dereference the optional.
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->value(QLatin1String("w")).toString(), QStringLiteral("fullchat"));
    EXPECT_EQ(parsed->value(QLatin1String("chatId")).toInteger(), 42);
    EXPECT_EQ(parsed->value(QLatin1String("title")).toString(), QStringLiteral("Чат"));
}

}  // namespace sub_window_args_test
