// Labels from outside: one line, bounded before shaping, names inside a directional isolate.

#include "util/label_text.h"

#include <gtest/gtest.h>

namespace label_text_test {

namespace {

// The Unicode marks used below: kFsi opens an isolate, kPdi closes the innermost open one, and
// kRlo forces the text after it to run right to left.
const QChar kFsi(0x2068);
const QChar kPdi(0x2069);
const QChar kRlo(0x202E);

// The bound counts UTF-16 units of the kept text, not of the input: 5000 leading breaks don't use
// up the 300. With 299 letters the emoji would take units 300 and 301, so it is dropped whole and
// 299 remain; with 298 it ends exactly at 300 and stays.
TEST(LabelTextTest, SingleLineKeepsTheFirstLineBoundedWithControlsAsSpaces) {
    const QString emoji = QStringLiteral("😀");  // a surrogate pair
    struct Case {
        const char *name;
        QString text;
        qsizetype max;
        QString expected;
    };
    const Case cases[] = {
        {"plain", "Anna", 300, "Anna"},
        {"empty", "", 300, ""},
        {"first line only", "Hello\nWorld", 300, "Hello"},
        {"carriage return and separators", QString("a\rb") + QChar(0x2028) + "c", 300, "a"},
        {"leading breaks skipped", QString(5000, '\n') + "end", 300, "end"},
        {"tab and other controls as spaces", QString("a\tb") + QChar(0x07) + "c", 300, "a b c"},
        {"cut to the bound", QString(1000, 'x'), 300, QString(300, 'x')},
        {"a pair is never split", QString(299, 'x') + emoji, 300, QString(299, 'x')},
        {"a pair that fits stays", QString(298, 'x') + emoji, 300, QString(298, 'x') + emoji},
        {"format characters stay", QString(kRlo) + "evil", 300, QString(kRlo) + "evil"},
    };
    for (const Case &c : cases) EXPECT_EQ(label_text::singleLine(c.text, c.max), c.expected) << c.name;
}

TEST(LabelTextTest, AMegabyteTitleIsCutBeforeAnythingShapesIt) {
    const QString huge(1'000'000, QLatin1Char('A'));
    // Called without a bound, so this also pins kMaxChars as the default.
    const QString line = label_text::singleLine(huge);
    EXPECT_EQ(line.size(), label_text::kMaxChars);
}

// Closing marks must balance within the name. One that closes nothing is dropped, and each isolate
// still open gets its own closing mark before the outer one, which is why the open 0x2067 case
// ends in two. An empty name gets no marks, so it still tests as empty.
TEST(LabelTextTest, IsolatedWrapsTheNameSoItsOverridesStayInside) {
    struct Case {
        const char *name;
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {"plain", "Anna", QString(kFsi) + "Anna" + kPdi},
        {"empty stays empty", "", ""},
        {"override kept inside", QString(kRlo) + "evil", QString(kFsi) + kRlo + "evil" + kPdi},
        // A closing isolate of its own would end the outer one early.
        {"stray closing isolate dropped", QString("ab") + kPdi + kRlo + "cd",
         QString(kFsi) + "ab" + kRlo + "cd" + kPdi},
        {"inner isolate left open is closed", QString("ab") + QChar(0x2067) + "cd",
         QString(kFsi) + "ab" + QChar(0x2067) + "cd" + kPdi + kPdi},
        {"balanced inner isolate kept", QString("a") + QChar(0x2066) + "b" + kPdi + "c",
         QString(kFsi) + "a" + QChar(0x2066) + "b" + kPdi + "c" + kPdi},
        {"one line", "Lines\nmore", QString(kFsi) + "Lines" + kPdi},
    };
    // The row name is printed on failure, since the marks themselves are invisible in the output.
    for (const Case &c : cases) EXPECT_EQ(label_text::isolated(c.text), c.expected) << c.name;
}

}  // namespace

}  // namespace label_text_test
