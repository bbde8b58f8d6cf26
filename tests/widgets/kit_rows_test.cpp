// The settings row kit: where each row's hairline starts, what a value row shows at its right
// end, taps and press feedback, the title's phone rule, the field's lines, and the capped pull.

#include "fake_tokens.h"
#include "platform/haptics/haptics.h"
#include "util/selectable_editable_text.h"
#include "util/text_style.h"
#include "widgets/capped_bounce.h"
#include "widgets/kit_choice.h"
#include "widgets/kit_controls.h"
#include "widgets/kit_form.h"
#include "widgets/kit_rows.h"
#include "widgets/kit_style.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace kit_rows_test {

namespace {

// A closed square from 4,4 to 20,20. The tests depend on an icon being present, not on its shape.
const QString kIcon = QStringLiteral("M4 4h16v16H4z");

// Puts one row of each sort into a single form and reads back where the hairline under each row
// starts. It runs in both themes, because the insets must not depend on the theme.
TEST(KitRows, DividerInsetsInAGroup) {
    for (const AppTheme theme : {AppTheme::dark, AppTheme::light}) {
        FakeTokens tokens(theme);
        KitTextController text;
        KitForm form(tokens, {new KitRow(tokens, {.icon = kIcon, .title = QStringLiteral("with icon")}),
                              new KitRow(tokens, {.title = QStringLiteral("plain")}),
                              new KitToggle(tokens, QStringLiteral("toggle"), true, [](bool) {}),
                              new KitFlushRow(QMarginsF(4, 4, 4, 4), new QLabel(QStringLiteral("flush"))),
                              new KitField(tokens, QStringLiteral("field"), text, 1),
                              new KitLinkRow(tokens, QStringLiteral("last"), [] {})});
        // Stops here if the rows were split over several cards, since the next line indexes the
        // first card and expects all the rows in it.
        ASSERT_EQ(form.cards().size(), 1);
        // Six rows give five insets, because the last row has no hairline under it. The row with
        // an icon gets 60 and the plain one 16; the toggle gets 60 although it is given no icon
        // here; the flush row and the field get 16.
        EXPECT_EQ(form.cards().at(0)->dividerInsets(), (QList<double>{60, 16, 60, 16, 16}));
        form.resize(420, form.sizeHint().height());
        // Nothing is compared here: grabbing runs the paint code of every row sort once in this
        // theme.
        form.grab();
    }
}

// Covers the four combinations of the two flags first, then the width split between a long value
// and its title.
TEST(KitRows, ValueRowRightEnd) {
    FakeTokens tokens;
    using Mark = KitValueRow::Mark;
    struct Case {
        const char *name;
        bool hideChevron, checked;
        Mark mark;
    };
    // The check mark takes precedence over both chevron states, so hideChevron matters only for a
    // row that is not checked.
    const Case cases[] = {
        {"neither flag: the chevron", false, false, Mark::chevron},
        {"checked beats hideChevron", true, true, Mark::check},
        {"checked alone", false, true, Mark::check},
        {"hideChevron alone: empty", true, false, Mark::none},
    };
    for (const Case &c : cases) {
        KitValueRow row(
            tokens, {.title = QStringLiteral("t"), .value = {}, .hideChevron = c.hideChevron, .checked = c.checked});
        EXPECT_EQ(row.mark(), c.mark) << c.name;
        // An empty value stays empty whatever mark is chosen; no placeholder text is put in its
        // place.
        EXPECT_EQ(row.shownValue(), QString()) << c.name;
    }
    // A long value is cut at 170 px with an ellipsis and the title gets the rest.
    KitValueRow longValue(tokens, {.title = QStringLiteral("Язык"), .value = QString(80, u'ж')});
    longValue.resize(400, longValue.heightForWidth(400));
    EXPECT_TRUE(longValue.shownValue().endsWith(QChar(0x2026)));
    EXPECT_LE(longValue.valueWidth(), 170);
    // The lower bound shows that the cut text really uses the room up to the cap, and is not
    // shortened much further than the 170 px require.
    EXPECT_GT(longValue.valueWidth(), 150);
    const QRectF title = longValue.titleRect();
    // Counted from the right edge of the 400 px row: 14 of padding, then the trailing widget at
    // its hinted width, then a gap of 10, and there the title must end. The tolerance of 1 allows
    // for rounding.
    EXPECT_NEAR(title.right(), 400 - 14 - longValue.trailing()->sizeHint().width() - 10, 1);
}

TEST(KitRows, TitleLinesAndColours) {
    FakeTokens tokens;
    KitRow empty(tokens, {.title = QStringLiteral("one"), .subtitle = QString()});
    KitRow two(tokens, {.title = QStringLiteral("one"), .subtitle = QStringLiteral("two")});
    empty.resize(300, empty.heightForWidth(300));
    two.resize(300, two.heightForWidth(300));
    EXPECT_EQ(empty.textLineCount(), 1);
    // An empty subtitle counts as no subtitle: it takes no line and has no rect, so a caller may
    // pass an empty string without leaving a gap.
    EXPECT_TRUE(empty.subtitleRect().isNull());
    EXPECT_EQ(two.textLineCount(), 2);
    EXPECT_DOUBLE_EQ(two.subtitleRect().top() - two.titleRect().bottom(), 2);
    // A row with a single line still keeps the minimum height of 52.
    EXPECT_GE(empty.height(), 52);

    KitLinkRow destructive(
        tokens, QStringLiteral("Выйти"), [] {}, {}, std::nullopt, true);
    KitLinkRow plain(tokens, QStringLiteral("Открыть"), [] {});
    // The last constructor argument makes the link destructive, which sets this red as the title
    // colour and also removes the chevron. The plain link below leaves the colour unset and keeps
    // its chevron.
    EXPECT_EQ(destructive.args().titleColor, std::optional<QColor>(QColor(0xFF, 0x45, 0x3A)));
    EXPECT_FALSE(destructive.hasChevron());
    EXPECT_EQ(plain.args().titleColor, std::nullopt);
    EXPECT_TRUE(plain.hasChevron());
}

// Clicks the toggle in two places, the switch drawing and the title, and counts both the reported
// changes and the haptic clicks, so that a tap handled twice by nested widgets would show up as an
// extra entry.
TEST(KitRows, ToggleTapAnywhereFlipsOnceAfterOneClick) {
    FakeTokens tokens;
    platform::RecordingHaptics haptics;
    // The kit reaches haptics through this settable hook. Here it is routed to the haptics
    // instance, whose calls end up in the recorder above.
    setKitSelectionClick([] { platform::Haptics::instance().selectionClick(); });
    QList<bool> changes;
    KitToggle toggle(
        tokens, QStringLiteral("Звук"), true, [&](bool v) { changes.append(v); }, kIcon);
    toggle.resize(360, toggle.heightForWidth(360));
    toggle.show();
    // On the switch drawing itself, and on the title.
    const QPoint onSwitch = toggle.switchView()->mapTo(&toggle, toggle.switchView()->rect().center());
    // QTest delivers events straight to the widget it is given, without looking for the one under
    // the point. The test therefore finds the child a real pointer would hit and maps the point
    // into that child's coordinates.
    QWidget *hit = toggle.childAt(onSwitch);
    ASSERT_NE(hit, nullptr);
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&toggle, onSwitch));
    EXPECT_EQ(changes, QList<bool>{false});
    EXPECT_EQ(haptics.calls, QStringList{QStringLiteral("selectionClick")});
    QWidget *onTitle = toggle.childAt(toggle.titleRect().center().toPoint());
    ASSERT_NE(onTitle, nullptr);
    QTest::mouseClick(onTitle, Qt::LeftButton, {}, onTitle->mapFrom(&toggle, toggle.titleRect().center().toPoint()));
    EXPECT_EQ(changes, (QList<bool>{false, false}));  // the row holds no state of its own
    EXPECT_EQ(haptics.calls.size(), 2);
    // The hook is not tied to this toggle or this test, so it is cleared to keep it from acting in
    // later tests.
    setKitSelectionClick({});
}

// Compares two rows that differ in having an onTap: the pressable part, the hand cursor and the
// press fill all come with the callback.
TEST(KitRows, OnlyATappableRowPresses) {
    FakeTokens tokens;
    int taps = 0;
    KitRow inert(tokens, {.title = QStringLiteral("inert")});
    KitRow tappable(tokens, {.title = QStringLiteral("tap"), .onTap = [&] { ++taps; }});
    for (KitRow *row : {&inert, &tappable}) {
        row->resize(300, 52);
        row->show();
    }
    // Without a callback no pressable is made, so callers must expect a null pointer here.
    EXPECT_EQ(inert.pressable(), nullptr);
    EXPECT_NE(inert.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(&inert, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_NE(tappable.pressable(), nullptr);
    EXPECT_EQ(tappable.pressable()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mousePress(tappable.pressable(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_DOUBLE_EQ(tappable.pressable()->fillLevel(), 1);  // the fill shows at once
    QTest::mouseRelease(tappable.pressable(), Qt::LeftButton, {}, QPoint(20, 20));
    // The tap is counted over the whole press and release pair, and one pair gives exactly one
    // call.
    EXPECT_EQ(taps, 1);
}

// The row as drawn on a plain fill, its children included.
QImage drawn(QWidget &w) {
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    // An opaque ground gives the antialiased text edges the same colour to blend with in every
    // picture, which an exact comparison needs.
    image.fill(QColor(30, 30, 40));
    // DrawChildren without DrawWindowBackground keeps the widget's own background from covering
    // the fill above.
    w.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

// A row's texts as QPainter::drawText draws them (elided as elidedText cuts them), at the rects
// of `row`: what the rows' shaped lines must look like.
class DrawnTexts : public QWidget {
public:
    // Holds references, so the tokens and the row must outlive this widget. Texts and rects are
    // read from the row at each paint, which means a resized or retitled row is followed without
    // any notice.
    DrawnTexts(TokenSource &tokens, const KitRow &row)
        : _tokens(tokens),
          _row(row) {}

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_tokens.tokens();
        QPainter p(this);
        // Elides to the width of the rect before drawing, since drawText would not add an ellipsis
        // by itself.
        const auto text = [&p](const QString &shown, const TextStyle &style, const QRectF &rect) {
            p.setFont(style.font());
            p.setPen(style.color);
            p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(style.font()).elidedText(shown, Qt::ElideRight, rect.width()));
        };
        text(_row.args().title, ts(t.text, {.size = 16}), _row.titleRect());
        if (!_row.args().subtitle.isEmpty())
            text(_row.args().subtitle, ts(kitSoftText(t), {.size = 13}), _row.subtitleRect());
    }

private:
    TokenSource &_tokens;
    const KitRow &_row;
};

// Each text pair is drawn three ways: by KitRow, by KitTextRow and by plain QPainter calls. Both
// rows are compared with the plain drawing, so a failure tells which of the two went wrong.
// Comparing them only with each other would miss an error they share.
TEST(KitTextRow, DrawsWhatAKitRowWithTheSameTextsDraws) {
    struct Case {
        const char *name;
        QString title, subtitle;
    };
    const Case cases[] = {
        {"title and subtitle", QStringLiteral("Итоги недели"), QStringLiteral("Просмотры 900 · Реакции 40")},
        {"long texts, cut", QStringLiteral("Очень длинный заголовок публикации, которому не хватит места в строке"),
         QStringLiteral("Просмотры 1234567 · Реакции 7654321 · и ещё немного текста")},
        {"no subtitle, an ampersand", QStringLiteral("Tom & Jerry"), QString()},
        {"a tab and a line break", QStringLiteral("tab\there"), QStringLiteral("line\nbreak")},
        {"a trailing space", QStringLiteral("Пробел в конце "), QStringLiteral("x ")},
        {"no title", QString(), QStringLiteral("Просмотры 1 · Реакции 0")},
        {"right to left", QStringLiteral("שלום עולם!"), QStringLiteral("مرحبا 12 بالعالم.")},
    };
    // Narrow after wide and wide again: a text cut for one width is not drawn at another. And a
    // title that fits only without its trailing space (the row's padding is 16 + 14).
    const QFontMetricsF metrics(ts(QColor(), {.size = 16}).font());
    // Rounding up makes sure the title without its space still fits in the width left after the
    // padding.
    const int spaceCut = int(std::ceil(metrics.horizontalAdvance(QStringLiteral("Пробел в конце")))) + 30;
    const int widths[] = {420, 180, 420, 150, spaceCut};
    for (const AppTheme theme : {AppTheme::dark, AppTheme::light}) {
        FakeTokens tokens(theme);
        for (const Case &c : cases) {
            // The widgets are made once per text and then reused for every width and direction
            // below; making them anew each time would hide a stale layout.
            KitRow reference(tokens, {.title = c.title, .subtitle = c.subtitle});
            KitTextRow row(tokens, c.title, c.subtitle);
            DrawnTexts texts(tokens, reference);
            EXPECT_EQ(row.heightForWidth(300), reference.heightForWidth(300)) << c.name;
            // The same rows turned right to left: what was laid out left to right is not reused.
            for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
                reference.setLayoutDirection(direction);
                row.setLayoutDirection(direction);
                texts.setLayoutDirection(direction);
                for (const int width : widths) {
                    reference.resize(width, reference.heightForWidth(width));
                    row.resize(width, row.heightForWidth(width));
                    // Takes its size from the reference row, because the rects it draws at are in
                    // that row's coordinates.
                    texts.resize(reference.size());
                    EXPECT_EQ(row.titleRect(), reference.titleRect()) << c.name;
                    EXPECT_EQ(row.subtitleRect(), reference.subtitleRect()) << c.name;
                    const QImage image = drawn(row);
                    // The images must match exactly, with no tolerance for single channels.
                    EXPECT_TRUE(image == drawn(texts)) << c.name << " at " << width << ", " << direction;
                    EXPECT_TRUE(drawn(reference) == drawn(texts)) << c.name << " at " << width << ", " << direction;
                    QImage blank(image.size(), image.format());
                    blank.fill(QColor(30, 30, 40));
                    EXPECT_FALSE(image == blank) << c.name;  // the texts are there to compare
                }
            }
            // A row given another title draws the new one, not the text it shaped before.
            reference.setTitle(c.title + QStringLiteral(" 2"));
            // Only the reference row was told about the new title. The plain drawing reads it from
            // that row's args at paint time.
            EXPECT_TRUE(drawn(reference) == drawn(texts)) << c.name << ", retitled";
        }
    }
}

// Presses the first row of two cards, one with a KitRow and one with a KitTextRow, and compares
// the cards as pictures while both are held down.
TEST(KitTextRow, PressedInACardLikeAKitRow) {
    FakeTokens tokens;
    KitGroupCard reference(tokens, {new KitRow(tokens, {.title = QStringLiteral("Пост"), .onTap = [] {}})});
    auto *row = new KitTextRow(tokens, QStringLiteral("Пост"), {}, [] {});
    KitGroupCard card(tokens, {row});
    for (KitGroupCard *c : {&reference, &card}) {
        c->resize(300, c->heightForWidth(300));
        c->show();
    }
    // The cast is valid because the only row in the reference card is the KitRow created above. A
    // KitRow takes presses in its pressable, while a KitTextRow takes them itself.
    auto *pressable = static_cast<KitRow *>(reference.rows().at(0))->pressable();
    QTest::mousePress(pressable, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(row->isPressed());
    EXPECT_DOUBLE_EQ(row->fillLevel(), 1);  // the fill shows at once, kept to the card's corners
    // Both rows must still be pressed here; after a release the fades would run separately and the
    // pictures could differ.
    EXPECT_TRUE(drawn(card) == drawn(reference));
    QTest::mouseRelease(pressable, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(row->isPressed());
    EXPECT_GT(row->fillLevel(), 0);  // and fades out
}

// Records the presses that reach it.
struct PressSink : QWidget {
    int presses = 0;
    // Does not pass the event on, and a mouse event arrives accepted, so a press ignored by a
    // child is counted here and goes no further.
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

TEST(KitTextRow, TapsCursorAndWhatAssistiveTechnologyReads) {
    FakeTokens tokens;
    // Set before any press, so that the fill can be checked right after a release without waiting
    // for a fade.
    tokens.reduced = true;
    PressSink parent;
    int taps = 0;
    auto *row = new KitTextRow(
        tokens, QStringLiteral("Итоги"), QStringLiteral("Просмотры 9"), [&] { ++taps; }, &parent);
    auto *inert = new KitTextRow(tokens, QStringLiteral("Без действия"), {}, {}, &parent);
    row->setGeometry(0, 0, 300, 59);
    inert->setGeometry(0, 60, 300, 52);
    parent.resize(300, 120);
    parent.show();
    EXPECT_EQ(row->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_NE(inert->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(row->accessibleName(), QStringLiteral("Итоги"));
    EXPECT_EQ(row->accessibleDescription(), QStringLiteral("Просмотры 9"));
    EXPECT_EQ(inert->accessibleName(), QStringLiteral("Без действия"));

    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(150, 30));
    EXPECT_EQ(taps, 1);
    EXPECT_DOUBLE_EQ(row->fillLevel(), 0);  // reduced motion: the fill goes at once
    // Let go outside the row: no tap.
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(150, 30));
    // The row is 59 high, so y = 80 is outside it. The release still goes to the row, as it does
    // for a real pointer, which stays with the widget that was pressed.
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(150, 80));
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(row->isPressed());
    // The pointer leaves while pressed: no tap on the release.
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(150, 30));
    QEvent leave(QEvent::Leave);
    // sendEvent delivers the event before it returns, so the pressed state can be read on the next
    // line.
    QApplication::sendEvent(row, &leave);
    EXPECT_FALSE(row->isPressed());
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(150, 30));
    EXPECT_EQ(taps, 1);
    // Another button: no press, no tap.
    QTest::mouseClick(row, Qt::RightButton, {}, QPoint(150, 30));
    EXPECT_EQ(taps, 1);
    // An inert row leaves the press to its parent.
    const int before = parent.presses;
    // Checked against a count taken just before, because earlier clicks, such as the one with the
    // right button, may also have reached the parent.
    QTest::mouseClick(inert, Qt::LeftButton, {}, QPoint(150, 20));
    EXPECT_EQ(parent.presses, before + 1);
}

TEST(KitTitle, DrawsOnlyInAWindowOfAtLeast1000) {
    FakeTokens tokens;
    QWidget window;
    auto *title = new KitTitle(tokens, QStringLiteral("Приватность"), &window);
    window.resize(999, 400);
    window.show();
    EXPECT_FALSE(title->isDrawn());
    // A title that is not drawn also asks for no height, so it leaves no empty band in the layout.
    EXPECT_EQ(title->heightForWidth(500), 0);
    window.resize(1000, 400);
    // Runs the events queued by the resize before the title is asked again.
    QCoreApplication::processEvents();
    EXPECT_TRUE(title->isDrawn());
    EXPECT_GT(title->heightForWidth(500), 28);
    // The title itself may be narrow: the window decides.
    title->resize(300, 60);
    EXPECT_TRUE(title->isDrawn());
}

// The first part types into a field that is then destroyed; the second measures how a field with
// several lines grows.
TEST(KitField, LinesFollowMaxLinesAndTheTextLivesInTheController) {
    FakeTokens tokens;
    KitTextController one(QStringLiteral("Ада")), bio;
    {
        // The controller is declared outside this block, so it outlives the field and can be
        // checked after the field is gone.
        KitField single(tokens, QStringLiteral("Имя"), one, 1);
        EXPECT_EQ(single.input()->inputType(), FieldInputType::plainText);
        EXPECT_EQ(single.input()->text(), QStringLiteral("Ада"));
        single.input()->setFocus();
        single.show();
        QTest::keyClicks(single.input()->editor(), QStringLiteral("!"));
        EXPECT_EQ(one.text(), QStringLiteral("Ада!"));
    }
    EXPECT_EQ(one.text(), QStringLiteral("Ада!"));  // the field went, its text stays
    KitField multi(tokens, QStringLiteral("О себе"), bio, 4);
    multi.resize(320, multi.heightForWidth(320));
    multi.show();
    EXPECT_EQ(multi.input()->inputType(), FieldInputType::multiline);
    // Measured while the controller is still empty, as the base for the growth checked below.
    const int oneLine = multi.heightForWidth(320);
    bio.setValue({QStringLiteral("a\nb\nc\nd\ne\nf"), TextSelection::collapsed(0)});
    QCoreApplication::processEvents();
    EXPECT_EQ(multi.input()->text(), bio.text());
    EXPECT_EQ(multi.input()->lineCount(), 6);
    const int four = multi.heightForWidth(320);
    // Six lines of text against a limit of four: the height grows from one line to four, hence
    // three line heights and not five.
    EXPECT_NEAR(four - oneLine, 3 * multi.input()->lineBox().linePx(), 2);  // grows to four lines, no more
}

// The factor falls in a straight line through the checked points, 1 at no pull, 0.5 at 80 and 0 at
// 160, and stays at 0 beyond that instead of turning negative.
TEST(CappedBounce, PullRule) {
    EXPECT_DOUBLE_EQ(bounce::cappedPullFactor(0), 1);
    EXPECT_DOUBLE_EQ(bounce::cappedPullFactor(80), 0.5);
    EXPECT_DOUBLE_EQ(bounce::cappedPullFactor(160), 0);
    EXPECT_DOUBLE_EQ(bounce::cappedPullFactor(400), 0);
    // The offset at no pull serves as the unit, so the halving at 80 is tested without fixing the
    // friction.
    const double free = bounce::cappedBounceUserOffset(0, 10);
    EXPECT_DOUBLE_EQ(bounce::cappedBounceUserOffset(80, 10), free / 2);
    EXPECT_DOUBLE_EQ(bounce::cappedBounceUserOffset(160, 10), 0);
    EXPECT_DOUBLE_EQ(bounce::cappedBounceUserOffset(80, -10), -10);  // back towards the content
    // Pulling on and on never passes the cap.
    double pulled = 0;
    // Each step is scaled by the pull reached so far, so the steps shrink towards zero near 160.
    // After 1000 of them the sum must be close to the cap.
    for (int i = 0; i < 1000; ++i) pulled += bounce::cappedBounceUserOffset(pulled, 20);
    EXPECT_LE(pulled, 160);
    EXPECT_GT(pulled, 150);
}

}  // namespace

}  // namespace kit_rows_test
