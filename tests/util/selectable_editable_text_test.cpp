// The app's text-input view offscreen: the line box, obscured entry, growth and scrolling, focus
// by a press in the box, the right-click hook and autofocus.

#include "util/selectable_editable_text.h"

#include "support/ui_test.h"
#include "theme/fixed_tokens.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

namespace selectable_editable_text_test {

namespace {

using testing_support::pump;
using testing_support::waitUntil;

// Size and height are defaulted separately: a missing size becomes 15 and a missing height 1.25,
// while the other value is kept. So {nothing, 2.0} gives {15, 2.0}, not a whole default box.
TEST(FieldLineBox, DefaultsAndTheStylesOwnValues) {
    const struct {
        std::optional<double> size;
        std::optional<double> height;
        FieldLineBox expected;
    } cases[] = {
        {13.5, std::nullopt, {13.5, 1.25}},
        {13.5, 1.6, {13.5, 1.6}},
        {std::nullopt, std::nullopt, {15, 1.25}},
        {std::nullopt, 2.0, {15, 2.0}},
    };
    for (const auto &c : cases) EXPECT_EQ(fieldLineBoxFor(c.size, c.height), c.expected);
}

struct Shown {
    // Puts one field in a shown, active window, so that tests can check focus and layout as soon
    // as the constructor returns. The args are moved into the field, so hooks must be set in them
    // beforehand.
    explicit Shown(SelectableEditableTextArgs args)
        : field(new SelectableEditableText(std::move(args), &window)) {
        window.resize(400, 300);
        field->setGeometry(10, 10, 300, 120);
        window.show();
        // A widget reports hasFocus() only inside the active window, so the focus checks below
        // depend on this call.
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Must stay declared before field: members are initialised in declaration order, and the
    // field's constructor is given this window as parent. Nothing here deletes the field by hand.
    QWidget window;
    SelectableEditableText *field;
};

TEST(SelectableEditableText, EveryLineHasTheSameHeightAndTheFieldGrowsThenScrolls) {
    SelectableEditableTextArgs args;
    args.style = ts(fixed::kOnColor, {.size = 14});
    args.maxLines = 3;
    Shown s(args);
    EXPECT_EQ(s.field->lineBox(), (FieldLineBox{14, 1.25}));
    // The middle line holds only emoji, which usually come from a fallback face with taller
    // metrics. It would stand out if lines took their height from the glyphs.
    s.field->setValue({"plain\n😀😀\nthird", TextSelection::collapsed(0)});
    pump();
    QTextDocument *doc = s.field->plainEditor()->document();
    // Each block must measure 14 x 1.25 = 17.5 pixels; the 0.6 leaves room for layout rounding.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        EXPECT_NEAR(doc->documentLayout()->blockBoundingRect(b).height(), 17.5, 0.6) << b.text().toStdString();
    // Three lines need 52.5 pixels, and the hint rounds up to 53 so that the last line is not cut.
    EXPECT_EQ(s.field->sizeHint().height(), int(std::ceil(3 * 17.5)));

    s.field->setValue({"1\n2\n3\n4\n5", TextSelection::collapsed(0)});
    // The count covers all five lines even though the height below stops at maxLines.
    EXPECT_EQ(s.field->lineCount(), 5);
    EXPECT_EQ(s.field->sizeHint().height(), int(std::ceil(3 * 17.5))) << "at most three lines, then it scrolls";
    s.field->setValue({"1", TextSelection::collapsed(0)});
    // The field shrinks again with its text: one line of 17.5 pixels rounds up to 18.
    EXPECT_EQ(s.field->sizeHint().height(), 18);
}

TEST(SelectableEditableText, ObscuredEntryIsOnePasswordLine) {
    SelectableEditableTextArgs args;
    args.obscureText = true;
    // Both limits are above one on purpose, to show that obscured entry overrides them and reports
    // 1 for each.
    args.maxLines = 5;
    args.minLines = 2;
    Shown s(args);
    // Fatal on failure, because the pointer is dereferenced two lines further down.
    ASSERT_NE(s.field->lineEditor(), nullptr);
    EXPECT_EQ(s.field->plainEditor(), nullptr);
    EXPECT_EQ(s.field->lineEditor()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(s.field->inputType(), FieldInputType::visiblePassword);
    EXPECT_EQ(s.field->effectiveMaxLines(), 1);
    EXPECT_EQ(s.field->effectiveMinLines(), 1);
}

TEST(SelectableEditableText, EditsReportAndValuesSetFromOutsideDoNot) {
    QStringList changed;
    SelectableEditableTextArgs args;
    args.maxLines = 4;
    args.onChanged = [&](const QString &t) { changed << t; };
    Shown s(args);
    // The selection from 1 to 3 covers "bc", which the key press below replaces.
    s.field->setValue({"abc", {1, 3}});
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_EQ(s.field->value(), (TextValue{"abc", {1, 3}}));
    s.field->plainEditor()->setFocus();
    QTest::keyClick(s.field->plainEditor(), Qt::Key_X);
    // The single entry proves two things: setValue() reported nothing, and one key press reported
    // once. Typing x over "bc" turns "abc" into "ax" and leaves the caret at 2, after the new
    // letter.
    EXPECT_EQ(changed, QStringList{"ax"});
    EXPECT_EQ(s.field->selection(), TextSelection::collapsed(2));
}

TEST(SelectableEditableText, APressInTheBoxOutsideTheTextFocuses) {
    SelectableEditableTextArgs args;
    Shown s(args);
    // The left margin opens a strip 20 pixels wide that belongs to the field but not to its
    // editor. The press at x = 5 lands there.
    s.field->setContentsMargins(20, 0, 0, 0);
    // Focus is dropped first, so that it can only come back through the press.
    s.field->editor()->clearFocus();
    pump();
    ASSERT_FALSE(s.field->editor()->hasFocus());
    QTest::mouseClick(s.field, Qt::LeftButton, {}, QPoint(5, 60));
    EXPECT_TRUE(s.field->editor()->hasFocus());
}

TEST(SelectableEditableText, RightClickHookReplacesTheMenuAndFocusesFirst) {
    std::optional<QPoint> got;
    bool focusedFirst = false;
    SelectableEditableTextArgs args;
    // The hook has to be in args before Shown exists, so it reaches the field through this
    // pointer, which is filled in before the event is sent.
    Shown *shown = nullptr;
    args.onSecondaryTapAt = [&](QPoint global) {
        got = global;
        // Read inside the hook, since checking after the event could not tell whether focus came
        // before or after the call.
        focusedFirst = shown->field->editor()->hasFocus();
    };
    Shown s(args);
    shown = &s;
    QWidget *viewport = s.field->plainEditor()->viewport();
    const QPoint local(30, 5);
    // The event carries both the viewport position and its global counterpart; the hook is
    // expected to receive the global one.
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, viewport->mapToGlobal(local));
    QApplication::sendEvent(viewport, &event);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, viewport->mapToGlobal(local));
    EXPECT_TRUE(focusedFirst);
    EXPECT_TRUE(QApplication::activePopupWidget() == nullptr) << "no standard menu";
}

TEST(SelectableEditableText, AutofocusAfterTheFirstShowAndNotWhenRemovedBefore) {
    SelectableEditableTextArgs args;
    args.autofocus = true;
    {
        Shown s(args);
        // Focus arrives some time after the show, so this polls instead of checking once.
        EXPECT_TRUE(waitUntil([&] { return s.field->editor()->hasFocus(); }));
    }
    // Built without Shown, whose constructor waits for exposure and so runs the event loop;
    // autofocus could then happen before the delete.
    QWidget window;
    auto *field = new SelectableEditableText(args, &window);
    window.show();
    delete field;  // before the frame after the first show ends
    // Lets whatever the show left queued run now. A queued autofocus that still used the deleted
    // field would do its harm here.
    pump(std::chrono::milliseconds(20));
    EXPECT_EQ(QApplication::focusWidget() == nullptr || QApplication::focusWidget() == &window, true);
}

}  // namespace

}  // namespace selectable_editable_text_test
