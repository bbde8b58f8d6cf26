#include "host/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace command_line_test {

using host::commandLineArguments;
using host::kMaxArgumentUnits;
using host::toUtf8;
using host::utf8Arguments;

TEST(ToUtf8, ConvertsStrictlyAndGivesEmptyForInvalidUtf16) {
    struct Case {
        std::u16string text;
        std::string expected;
    };
    const Case cases[] = {
        {u"", ""},
        {u"plain", "plain"},
        {u"Привет", "Привет"},
        {u"€ 5", "€ 5"},
        {u"a😀b", "a😀b"},        // a surrogate pair becomes one four-byte sequence
        {u"ok\xD83D", ""},      // high surrogate at the end
        {u"\xD83Dx", ""},       // high surrogate before a plain unit
        {u"x\xDE00", ""},       // low surrogate alone
        {u"\xDE00\xD83D", ""},  // a pair in the wrong order
    };
    for (const Case &c : cases) {
        EXPECT_EQ(toUtf8(c.text.c_str()), c.expected) << c.expected;
    }
    EXPECT_EQ(toUtf8(nullptr), "");
}

TEST(ToUtf8, ReadsAtMostTheLimitOfUnits) {
    const std::u16string longer = std::u16string(kMaxArgumentUnits, u'a') + u"bc";
    EXPECT_EQ(toUtf8(longer.c_str()), std::string(kMaxArgumentUnits, 'a'));
    // A pair cut in half by the limit leaves an unpaired surrogate.
    const std::u16string cutPair = std::u16string(kMaxArgumentUnits - 1, u'a') + u"😀";
    EXPECT_EQ(toUtf8(cutPair.c_str()), "");
}

TEST(CommandLineArguments, KeepEveryPositionAfterTheProgramPath) {
    const char16_t *three[] = {u"C:\\hadrel.exe", u"one", u"", u"three"};
    EXPECT_EQ(commandLineArguments(three, 4), (std::vector<std::string>{"one", "", "three"}));

    const char16_t *unpaired[] = {u"hadrel", u"ok", u"bad\xD800", u"last"};
    EXPECT_EQ(commandLineArguments(unpaired, 4), (std::vector<std::string>{"ok", "", "last"}));

    const char16_t *programOnly[] = {u"hadrel"};
    EXPECT_TRUE(commandLineArguments(programOnly, 1).empty());
    // A command line that could not be split.
    EXPECT_TRUE(commandLineArguments(nullptr, 0).empty());
}

TEST(Utf8Arguments, KeepValidUtf8AndEmptyTheRest) {
    const char *argv[] = {"hadrel",       "--flag",           "",           "Привет", "bad\xC3(", "\xC0\xAF",
                          "\xED\xA0\x80", "\xF4\x90\x80\x80", "cut\xE2\x82"};
    EXPECT_EQ(utf8Arguments(9, argv), (std::vector<std::string>{"--flag", "", "Привет", "", "", "", "", ""}));
}

}  // namespace command_line_test
