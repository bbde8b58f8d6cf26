// The format shortcuts, wrapping and unwrapping on plain strings, the menu's placement, and the
// menu itself on a bare field offscreen.

#include "features/chat/composer/input_format_menu.h"

#include "platform/clipboard/clipboard.h"
#include "support/ui_test.h"
#include "widgets/root_overlay.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>

namespace input_format_menu_test {

namespace {

using inputformat::MenuPlacement;

// A field's text state without a widget.
struct Field : TextFieldController {
    // Open to the tests, which assign it directly to set up a state and compare it whole, so a
    // setup step never passes through setValue.
    TextValue v;
    TextValue value() const override { return v; }
    void setValue(const TextValue &next) override { v = next; }
};

// "|" marks the caret, "[" and "]" a selection's start and end (base at "[", extent at "]").
TextValue parse(const QString &marked) {
    // Offsets are taken from the text built so far, so the markers themselves never count: "say
    // [hello] now" gives "say hello now" with the selection {4, 9}. Without a marker both ends
    // stay -1.
    TextValue out;
    int base = -1, extent = -1;
    for (const QChar c : marked) {
        if (c == u'|') base = extent = int(out.text.size());
        else if (c == u'[') base = int(out.text.size());
        else if (c == u']') extent = int(out.text.size());
        else out.text.append(c);
    }
    out.selection = {base, extent};
    return out;
}

QString show(const TextValue &v) {
    QString out = v.text;
    // The ordered ends are used, so a selection made backwards prints the same as one made
    // forwards. A test that cares about direction has to compare the TextValue itself.
    const int s = v.selection.start(), e = v.selection.end();
    if (s == e) return out.insert(s, u'|');
    // The later marker goes in first. Inserting at s first would shift the text and leave e one
    // place short.
    out.insert(e, u']');
    return out.insert(s, u'[');
}

TEST(WrapSelection, WrapsUnwrapsAndFindsTheWord) {
    const struct {
        const char *before;
        const char *left;
        const char *right;
        const char *after;
    } cases[] = {
        {"say [hello] now", "**", "**", "say **[hello]** now"},
        {"say **[hello]** now", "**", "**", "say [hello] now"},  // unwrap from outside
        {"say [**hello**] now", "**", "**", "say [hello] now"},  // unwrap from inside
        {"слово-word_1|2 x", "*", "*", "*[слово-word_12]* x"},   // Cyrillic joined to Latin
        {"a,wo|rd b", "*", "*", "a,*[word]* b"},                 // the comma ends the word
        {"café|s", "*", "*", "café*[s]*"},                       // é is no word character
        {"ab|c😀d", "*", "*", "*[abc]*😀d"},                       // an emoji ends the word
        {"a | b", "**", "**", "a **|** b"},                      // no word: markers around the caret
        {"a **|** b", "**", "**", "a ****|**** b"},              // an empty range never unwraps
        {"*[a]*", "**", "**", "***[a]***"},                      // single stars are not bold
        {"*a|*", "**", "**", "***[a]***"},                       // "*" is not a word character
    };
    // Each row is independent: the input is parsed afresh, and the expected string checks both the
    // text and where the selection ends up.
    for (const auto &c : cases) {
        const TextValue out =
            wrapSelection(parse(QString::fromUtf8(c.before)), QString::fromUtf8(c.left), QString::fromUtf8(c.right));
        EXPECT_EQ(show(out), QString::fromUtf8(c.after)) << c.before;
    }
    // The link form selects the placeholder address, with or without a word.
    EXPECT_EQ(wrapSelection({"see docs here", {4, 8}}, "[", "](url)"), (TextValue{"see [docs](url) here", {11, 14}}));
    // The caret sits between two spaces, so the brackets stay empty: "[](" takes offsets 2 to 4,
    // and "url" covers 5 to 8.
    EXPECT_EQ(wrapSelection({"x  y", {2, 2}}, "[", "](url)"), (TextValue{"x [](url) y", {5, 8}}));
    // A selection given by the caller wins over the field's; a missing one means the end.
    EXPECT_EQ(show(wrapSelection({"ab cd", {0, 0}}, "~~", "~~", TextSelection{3, 5})), "ab ~~[cd]~~");
    // With no selection at all the caret counts as being at offset 2, and the word search from
    // there reaches back over "ab".
    EXPECT_EQ(show(wrapSelection({"ab", {-1, -1}}, "`", "`")), "`[ab]`");
}

TEST(WrapSelection, WordCharacters) {
    // Indexes are UTF-16 units, not characters. The emoji takes two of them, so eleven characters
    // need twelve expected values, and both halves of the pair must be refused.
    const QString text = QStringLiteral("aZ9-_жԯé ,😀");
    const bool expected[] = {true, true, true, true, true, true, true, false, false, false, false, false};
    for (int i = 0; i < text.size(); ++i) EXPECT_EQ(inputformat::_isWordChar(text, i), expected[i]) << i;
    // One step before the text and one past it must give false, so a search for a word's edges can
    // stop at either end of the text.
    EXPECT_FALSE(inputformat::_isWordChar(text, -1));
    EXPECT_FALSE(inputformat::_isWordChar(text, int(text.size())));
}

TEST(FormatShortcut, CtrlOrMetaWithBIU) {
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        bool repeat;
        QEvent::Type type;
        const char *after;  // empty: not handled
    } cases[] = {
        {Qt::Key_B, Qt::ControlModifier, false, QEvent::KeyPress, "**[w]**"},
        {Qt::Key_I, Qt::ControlModifier, false, QEvent::KeyPress, "*[w]*"},
        {Qt::Key_U, Qt::ControlModifier, false, QEvent::KeyPress, "__[w]__"},
        {Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, false, QEvent::KeyPress, "**[w]**"},
        {Qt::Key_B, Qt::MetaModifier, false, QEvent::KeyPress, "**[w]**"},
        {Qt::Key_B, Qt::NoModifier, false, QEvent::KeyPress, ""},
        {Qt::Key_B, Qt::ControlModifier, true, QEvent::KeyPress, ""},
        {Qt::Key_B, Qt::ControlModifier, false, QEvent::KeyRelease, ""},
        {Qt::Key_K, Qt::ControlModifier, false, QEvent::KeyPress, ""},
    };
    for (const auto &c : cases) {
        Field field;
        // A selected word keeps the word search out of this test, and a new field for each row
        // keeps one result from feeding the next.
        field.v = parse("[w]");
        QStringList changes;
        QKeyEvent event(c.type, c.key, c.mods, QString(), c.repeat);
        const bool handled = handleFormatShortcut(event, field, [&](const QString &t) { changes << t; });
        const QString after = QString::fromUtf8(c.after);
        // The empty string in the table stands for three results at once: the event is not
        // handled, the field is untouched and no change is reported.
        EXPECT_EQ(handled, !after.isEmpty()) << c.key << int(c.mods);
        EXPECT_EQ(show(field.v), after.isEmpty() ? QStringLiteral("[w]") : after);
        EXPECT_EQ(changes.size(), after.isEmpty() ? 0 : 1);
    }
}

TEST(FormatMenu, PlacementStaysInsideEvenATinyWindow) {
    const struct {
        QSizeF size;
        QPointF pos;
        MenuPlacement expected;
    } cases[] = {
        {{800, 600}, {100, 100}, {100, 100, std::nullopt}},
        {{800, 600}, {100, 500}, {100, std::nullopt, 100}},  // lower half: grows upwards
        {{800, 600}, {790, 100}, {568, 100, std::nullopt}},  // pulled left, 8 inside
        {{800, 600}, {2, 2}, {8, 8, std::nullopt}},
        {{200, 600}, {150, 100}, {8, 100, std::nullopt}},  // narrower than the card
        {{200, 12}, {150, 4}, {8, 8, std::nullopt}},       // lower than 16
        {{200, 12}, {150, 11}, {8, std::nullopt, 8}},
    };
    // The expected values are left, top and bottom, with just one of the last two set. The bottom
    // is a distance from the window's lower edge, so y = 500 in a height of 600 gives 100. The
    // pull to the left implies a card 224 wide: 800 - 8 - 568. In a width of 200 that cannot fit,
    // and the left margin of 8 wins.
    for (const auto &c : cases) EXPECT_EQ(inputformat::placeMenu(c.size, c.pos), c.expected) << c.pos.x() << c.pos.y();
}

class FormatMenuTest : public ::testing::Test {
protected:
    FormatMenuTest() {
        window.resize(480, 400);
        // Children of a hidden window never count as visible, so the isVisible check on a format
        // row depends on this.
        window.show();
    }
    void open(TextValue v, QPoint at = {40, 40}) {
        field.v = std::move(v);
        // The menu works on the field itself, so a test may replace field.v while the menu is open
        // and the next click acts on the new text.
        showInputFormatMenu(&window, field, at, [this](const QString &t) { changes << t; });
        testing_support::pump();
    }
    QWidget *menu() const {
        // The newest overlay entry is taken as the menu, and null means it has closed. Look it up
        // again after each click instead of keeping the pointer.
        const auto entries = RootOverlay::of(const_cast<QWidget *>(&window)).entries();
        return entries.isEmpty() ? nullptr : entries.last();
    }
    QWidget *row(const char *label) const {
        // Rows are found by object name, which here is the Russian label itself, so changing a
        // label breaks these lookups.
        return menu() ? menu()->findChild<QWidget *>(QString::fromUtf8(label)) : nullptr;
    }
    void click(const char *label) {
        QWidget *r = row(label);
        // A fatal assertion in a helper leaves only the helper. The calling test runs on, so it
        // still has to check the result.
        ASSERT_NE(r, nullptr) << label;
        QTest::mouseClick(r, Qt::LeftButton);
        testing_support::pump();
    }
    // Whether a row is enabled is read from its hand cursor. The row must exist, so call this only
    // while the menu is open.
    bool enabled(const char *label) const { return row(label)->cursor().shape() == Qt::PointingHandCursor; }

    platform::RecordingClipboard clipboard;
    QWidget window;
    Field field;
    QStringList changes;
};

TEST_F(FormatMenuTest, RowsFollowTheSelectionAndSelectAllKeepsTheMenuOpen) {
    open({"", {0, 0}});
    EXPECT_FALSE(enabled("Копировать"));
    EXPECT_FALSE(enabled("Вырезать"));
    click("Выделить всё");
    ASSERT_NE(menu(), nullptr);
    EXPECT_FALSE(enabled("Копировать")) << "an empty text selects nothing";

    field.v = {"hello", {0, 0}};
    click("Выделить всё");
    ASSERT_NE(menu(), nullptr) << "the menu stays open";
    EXPECT_EQ(field.v.selection, (TextSelection{0, 5}));
    EXPECT_TRUE(enabled("Копировать"));
    click("Вырезать");
    EXPECT_EQ(menu(), nullptr);
    EXPECT_EQ(clipboard.text(), "hello");
    EXPECT_EQ(field.v, (TextValue{"", TextSelection::collapsed(0)}));
    // One entry holding an empty string, not an empty list: the cut reported the new text, while
    // the two clicks on select all reported nothing.
    EXPECT_EQ(changes, QStringList{""});
}

TEST_F(FormatMenuTest, PasteWithAnEmptyClipboardChangesNothingAndCloses) {
    open({"ab", {1, 1}});
    click("Вставить");
    EXPECT_EQ(menu(), nullptr);
    EXPECT_EQ(field.v.text, "ab");
    EXPECT_TRUE(changes.isEmpty());
    clipboard.setText("XY");
    open({"ab", {1, 1}});
    click("Вставить");
    // Two characters go in at offset 1, so the caret lands after them at 3.
    EXPECT_EQ(field.v, (TextValue{"aXYb", TextSelection::collapsed(3)}));
    EXPECT_EQ(changes, QStringList{"aXYb"});
}

TEST_F(FormatMenuTest, FormatListWrapsAndClosesAndAPressOutsideCloses) {
    open({"a word", {2, 6}}, {460, 380});
    QWidget *card = menu()->findChild<QWidget *>("inputMenuCard");
    ASSERT_NE(card, nullptr);
    // QRect::right() is the last pixel inside the rectangle, hence the + 1; bottom() works the
    // same way.
    EXPECT_EQ(card->geometry().right() + 1, 480 - 8) << "pulled inside the right edge";
    EXPECT_EQ(card->geometry().bottom() + 1, 380) << "anchored by its bottom in the lower half";
    click("Форматирование");
    ASSERT_NE(row("Спойлер"), nullptr);
    EXPECT_TRUE(row("Спойлер")->isVisible());
    EXPECT_GE(card->height(), 8 * 32) << "the card grows to hold the format list";
    EXPECT_EQ(card->geometry().bottom() + 1, 380) << "and stays anchored by its bottom";
    click("Спойлер");
    EXPECT_EQ(menu(), nullptr);
    EXPECT_EQ(field.v.text, "a ||word||");

    open({"x", {0, 1}});
    // The card opens at x = 40 and is 224 wide, so it ends near 264. The press at x = 400 lands
    // beside it, on the menu's own surface.
    QTest::mouseClick(menu(), Qt::LeftButton, {}, QPoint(400, 10));
    testing_support::pump();
    EXPECT_EQ(menu(), nullptr);
}

}  // namespace

}  // namespace input_format_menu_test
