/*
 * Tests the paragraph that shows text with links, mentions, hashtags and spoilers, both by itself
 * and inside its widget. TolvarLinkText takes an input and is laid out at a width before the tests
 * ask it for rectangles or positions; TolvarLinkTextView adds taps, drag selection and the running
 * twinkle. The widget tests click at rectangles taken from the paragraph's own layout, then read
 * the outcome from AppState, the overlay entries, the selection or a recording launcher.
 */
#include "features/chat/richtext/tolvar_link_text.h"

#include "platform/url_launcher/recording_url_launcher.h"
#include "state/app_state.h"
#include "support/ui_test.h"
#include "widgets/root_overlay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

namespace tolvar_link_text_test {

namespace {

// A window with an AppState and one paragraph view in it.
struct ParagraphFixture {
    explicit ParagraphFixture(const QString &text, bool hashtags = true) {
        window.resize(420, 320);
        state = new AppState(&window);
        TolvarLinkTextInput input;
        input.text = text;
        input.style = ts(QColor(0x20, 0x20, 0x20), {.size = 14});
        input.linkStyle = SpanStyle{QColor(0x7C, 0x5C, 0xFF), 600, true};
        input.hashtags = hashtags;
        view = new TolvarLinkTextView(input, &window);
        view->setGeometry(10, 10, 400, 300);
        window.show();
        // Lays the text out at the view's width straight away, so that click() can ask for
        // rectangles without waiting for a paint.
        view->paragraph().layout(view->width());
        // Two known people, so that a tapped handle opens a profile without a server.
        for (const char *who : {"alice", "bob"}) {
            UserResult user;
            // The name alice gives the id u_alice, which opened() later reports as
            // "profile:u_alice".
            user.id = QStringLiteral("u_") + QLatin1String(who);
            user.name = QLatin1String(who);
            user.username = QLatin1String(who);
            state->paging.users.insert(user.id, user);
        }
    }
    /// What the last tap opened: the modal and the profile or join preview it shows.
    QString opened() const {
        const QString modal = state->overlays.modal.value_or(QString());
        if (modal == QLatin1String("profile")) return modal + ':' + state->overlays.profileUserId.value_or(QString());
        if (modal == QLatin1String("joinPreview")) return modal + ':' + state->previews.joinPreviewSlug;
        // Any other modal is returned by its bare name, and no modal gives an empty string.
        return modal;
    }
    // The body runs before the members are destroyed, so the state is disposed while the window
    // that owns it still exists.
    ~ParagraphFixture() { state->dispose(); }

    // Clicks the middle of the first line fragment of `shown` in the drawn text.
    void click(const QString &shown) {
        // Searches the displayed text and takes the first match, so callers pass what the reader
        // sees, such as "docs" for [docs](...), and must choose a string that does not occur
        // earlier.
        const int start = int(view->paragraph().displayText().indexOf(shown));
        // A failed ASSERT leaves only this helper; the calling test carries on without the tap.
        ASSERT_GE(start, 0) << shown.toStdString();
        const auto rects = view->paragraph().rangeRects(start, start + int(shown.size()));
        ASSERT_FALSE(rects.isEmpty());
        QTest::mouseClick(view, Qt::LeftButton, {}, rects[0].center().toPoint());
    }
    QList<QWidget *> overlayEntries() { return RootOverlay::of(&window).entries(); }

    QWidget window;
    AppState *state = nullptr;
    TolvarLinkTextView *view = nullptr;
};

TEST(TolvarLinkText, TapsReachTheirOperations) {
    ParagraphFixture f(
        "join https://hadrel.chat/club, ask @alice about #news or [@bob](https://x.com) and "
        "[club](https://hadrel.me/other) @everyone @here");
    EXPECT_TRUE(f.view->paragraph().displayText().contains("@club,"));  // own link shown as @slug
    QStringList opened;
    // The space in "club " selects the Markdown link: the earlier "@club," is followed by a comma
    // and does not match.
    for (const char *shown : {"@club", "@alice", "#news", "@bob", "club ", "@everyone", "@here"}) {
        // Cleared before each tap, so an empty result means that this tap opened no modal, not
        // that an older one was read again.
        f.state->overlays.modal.reset();
        f.click(QLatin1String(shown));
        opened << f.opened();
    }
    // The label [@bob] wins over its address and opens the profile, and the hadrel.me link opens
    // the join preview like the bare own link. The hashtag leaves the modal empty because its
    // effect is in the search state checked next.
    EXPECT_EQ(opened,
              (QStringList{"joinPreview:club", "profile:u_alice", "", "profile:u_bob", "joinPreview:other", "", ""}));
    EXPECT_TRUE(f.state->search.inChatSearchOpen) << "the hashtag opens the search with its text";
    EXPECT_EQ(f.state->search.inChatQuery, QStringLiteral("#news"));
    EXPECT_TRUE(f.overlayEntries().isEmpty());  // none of these asks for the link card
}

TEST(TolvarLinkText, AddressesOpenOnlyThroughTheCard) {
    platform::RecordingUrlLauncher launcher;
    ParagraphFixture f("see example.com. or [docs](mailto:team@example.com) or [t](tg://resolve)");
    f.click("example.com");
    ASSERT_EQ(f.overlayEntries().size(), 1);
    EXPECT_TRUE(launcher.opened.isEmpty());
    QTest::mouseClick(f.overlayEntries()[0]->findChild<QWidget *>("linkOpen"), Qt::LeftButton);
    EXPECT_TRUE(f.overlayEntries().isEmpty());
    f.click("docs");
    QTest::mouseClick(f.overlayEntries()[0]->findChild<QWidget *>("linkOpen"), Qt::LeftButton);
    // No earlier word of the displayed text has a "t", so this hits the last link. Its card opens
    // and closes like the others, but the tg address never reaches the launcher.
    f.click("t");
    QTest::mouseClick(f.overlayEntries()[0]->findChild<QWidget *>("linkOpen"), Qt::LeftButton);
    EXPECT_TRUE(f.overlayEntries().isEmpty());
    EXPECT_EQ(launcher.opened, (QList<QUrl>{QUrl("https://example.com"), QUrl("mailto:team@example.com")}));
    EXPECT_TRUE(f.state->standInCalls.isEmpty());
}

TEST(TolvarLinkText, PlainWordsAndRefusedLinksAreNotTappable) {
    ParagraphFixture plain("a\\b plain words");
    EXPECT_EQ(plain.view->paragraph().displayText(), "a\\b plain words");  // no markup: the backslash stays

    ParagraphFixture f("[x](ftp://y.com) mail ivan@mail.ru `https://in.code` a#tag ||https://hidden.com||");
    // The refused ftp link stays as literal text with its brackets, whereas the code marks and the
    // spoiler bars are taken out.
    EXPECT_EQ(f.view->paragraph().displayText(),
              "[x](ftp://y.com) mail ivan@mail.ru https://in.code a#tag https://hidden.com");
    for (const char *shown : {"[x]", "y.com", "ivan@mail.ru", "https://in.code", "a#tag"}) f.click(shown);
    EXPECT_TRUE(f.overlayEntries().isEmpty());
    EXPECT_TRUE(f.state->standInCalls.isEmpty());
    f.click("https://hidden.com");  // the first tap reveals the spoiler and opens nothing
    EXPECT_TRUE(f.overlayEntries().isEmpty());
}

TEST(TolvarLinkText, LineBreaksOfTheTextBreakTheParagraph) {
    TolvarLinkText one;
    one.setInput({.text = "a b", .style = ts(Qt::black)});
    TolvarLinkText two;
    two.setInput({.text = "a\n`b`", .style = ts(Qt::black)});
    // The factor 1.5 asks for a clear second line while allowing the two lines to differ in
    // height, since the second holds code.
    EXPECT_GT(two.layout(300), one.layout(300) * 1.5);
}

TEST(TolvarLinkText, KeepsItsBuildWhileTheInputIsUnchanged) {
    TolvarLinkText text;
    TolvarLinkTextInput input{.text = "**hi** @you", .style = ts(Qt::black)};
    EXPECT_TRUE(text.setInput(input));
    // setInput tells whether it rebuilt, and an equal input keeps the count at 1. Changing only
    // the hashtags flag does rebuild, even though this text has no hashtag in it.
    EXPECT_FALSE(text.setInput(input));
    EXPECT_EQ(text.buildCount(), 1);
    input.hashtags = true;
    EXPECT_TRUE(text.setInput(input));
    EXPECT_EQ(text.buildCount(), 2);
}

TEST(TolvarLinkText, TrailingRoomTakesAnotherLineOnlyWhenItDoesNotFit) {
    TolvarLinkText text;
    const TextStyle style = ts(Qt::black, {.size = 14});
    text.setInput({.text = "short", .style = style});
    const double plain = text.layout(300);
    // Reserves a width of 60 after the text. A short word leaves that much free within 300, so the
    // height stays the same and the reserved box starts on the first line, at 0.
    text.setInput({.text = "short", .style = style, .trailing = 60});
    EXPECT_DOUBLE_EQ(text.layout(300), plain);
    EXPECT_EQ(text.trailingRect().y(), 0);

    text.setInput({.text = "wide", .style = style});
    const double lineHeight = text.layout(300);
    QString full = "w";
    for (;;) {  // grow the text until its one line nearly fills the width
        text.setInput({.text = full + "w", .style = style});
        if (text.layout(300) > lineHeight) break;
        full += "w";
    }
    // By now full is the longest run of "w" that fits on one line, so less than one letter of room
    // is left. The reserved 60 cannot fit there and has to move to a second line.
    text.setInput({.text = full, .style = style, .trailing = 60});
    EXPECT_GT(text.layout(300), lineHeight);
    // The half pixel allows for rounding in the line height.
    EXPECT_GE(text.trailingRect().top(), lineHeight - 0.5);
}

TEST(TolvarLinkText, SpoilerRevealsOnTapAndTwinklesOnlyWhileShownAndVeiled) {
    ParagraphFixture f("before ||secret words|| after");
    auto &paragraph = f.view->paragraph();
    ASSERT_EQ(paragraph.spoilers().size(), 1u);
    EXPECT_TRUE(f.view->twinkleRunning());
    f.view->hide();
    EXPECT_FALSE(f.view->twinkleRunning());
    f.view->show();
    EXPECT_TRUE(f.view->twinkleRunning());
    f.click("secret");
    EXPECT_TRUE(paragraph.spoilers()[0]->revealed());
    // revealed() is true right after the tap, but the twinkle goes on until the veil has gone, so
    // the test has to wait for it.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !f.view->twinkleRunning(); }));
    EXPECT_FALSE(paragraph.hasVeiledSpoilers());

    ParagraphFixture reduced("||hidden||");
    // With reduced motion the twinkle does not run even over a veiled spoiler, and the tap below
    // completes the reveal in one step.
    reduced.view->setMotionReduced(true);
    EXPECT_FALSE(reduced.view->twinkleRunning());
    reduced.click("hidden");
    EXPECT_DOUBLE_EQ(reduced.view->paragraph().spoilers()[0]->progress(), 1.0);
}

TEST(TolvarLinkText, SpoilerWithoutStyleColourDrawsDefaultParticles) {
    TolvarLinkText text;
    text.setInput({.text = "||veiled text||", .style = TextStyle{}});
    text.layout(300);
    QImage image(300, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block so that painting has ended before the pixels are
        // read.
        QPainter p(&image);
        text.paint(p, QPointF(0, 0), 0.4);
    }
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            // At low alpha the colour channels have few steps left, and rounding alone could miss
            // the tolerance of 10. At alpha 60 one step is about 255 / 60, or 4 levels, which
            // stays within it.
            if (c.alpha() < 60) continue;
            ++coloured;
            EXPECT_NEAR(c.red(), 0xED, 10);
            EXPECT_NEAR(c.green(), 0xEB, 10);
            EXPECT_NEAR(c.blue(), 0xFF, 10);
        }
    }
    // Without this, a blank image would pass, because the colour checks in the loop would never
    // run.
    EXPECT_GT(coloured, 0);
    EXPECT_GT(text.veiledSpoilerRects().size(), 0);
}

// A paragraph of two lines: "first line " broken softly before "second", then a hard break.
TEST(TolvarLinkText, PointsMapToPositionsBetweenCharacters) {
    TolvarLinkText text;
    text.setInput({.text = "**first** line second\nthird " + QString::fromUtf8("\xF0\x9F\x98\x80") + " end",
                   .style = ts(Qt::black, {.size = 14})});
    const QString shown = text.displayText();
    // Narrow enough that "second" wraps onto a line of its own.
    const QFontMetricsF metrics(text.input().style.font());
    text.layout(metrics.horizontalAdvance("first line seco"));
    const QList<QRectF> second = text.rangeRects(int(shown.indexOf("second")), int(shown.indexOf("second")) + 6);
    ASSERT_EQ(second.size(), 1);
    const QList<QRectF> first = text.rangeRects(0, 5);
    ASSERT_EQ(first.size(), 1);
    // Confirms that the text really wrapped; otherwise the cases below would all be about a single
    // line.
    ASSERT_LT(first[0].bottom(), second[0].bottom());
    const double firstMid = first[0].center().y();

    struct Case {
        const char *name;
        QPointF point;
        int position;
    };
    // The first line ends in a space at position 10 and "second" starts at 11. A point far to the
    // right of the first line must give 10 and one to the left of the second must give 11, so the
    // soft break keeps the two ends apart. The full text has 30 positions, which is the answer
    // below the box.
    const QList<Case> cases = {
        {"above the box", {40, -5}, 0},
        {"left of the first line", {-10, firstMid}, 0},
        {"right of a softly broken line: before its space", {1000, firstMid}, int(shown.indexOf(" second"))},
        {"left of the second line", {-10, second[0].center().y()}, int(shown.indexOf("second"))},
        {"below the box", {5, text.size().height() + 20}, int(shown.size())},
    };
    for (const Case &c : cases) EXPECT_EQ(text.positionAt(c.point), c.position) << c.name;

    // Points over the emoji land before or after its surrogate pair, never inside.
    const int emoji = int(shown.indexOf(QString::fromUtf8("\xF0\x9F\x98\x80")));
    for (const QRectF &r : text.rangeRects(emoji, emoji + 2)) {
        // Walks across the emoji pixel by pixel. It takes positions 24 and 25, so 24 and 26 are
        // valid results and 25 would split it.
        for (double x = r.left(); x <= r.right(); x += 1) {
            const int at = text.positionAt({x, r.center().y()});
            EXPECT_TRUE(at == emoji || at == emoji + 2) << at;
        }
    }

    // A drag either way selects the same range; its text keeps the line break.
    const QPointF from = first[0].center();
    // An x of 1000 lies past the end of the last line, so the selection runs to the end of the
    // text.
    const QPointF to(1000, text.rangeRects(emoji, emoji + 2)[0].center().y());
    const auto range = text.selectionBetween(to, from);
    EXPECT_EQ(range, text.selectionBetween(from, to));
    EXPECT_TRUE(text.textIn(range).endsWith(QString::fromUtf8("\xF0\x9F\x98\x80") + " end"));
    EXPECT_TRUE(text.textIn(range).contains("second\nthird"));
    // Ends outside the text are clamped: -4 becomes 0 and 1000 becomes the length, 30.
    EXPECT_EQ(text.textIn({-4, 1000}), text.textIn({0, int(shown.size())}));

    EXPECT_EQ(text.wordAt(second[0].center()),
              std::make_pair(int(shown.indexOf("second")), int(shown.indexOf("second")) + 6));
    TolvarLinkText empty;
    empty.setInput({.text = "", .style = ts(Qt::black)});
    empty.layout(100);
    // An empty paragraph has no word to find and answers with the empty range at 0.
    EXPECT_EQ(empty.wordAt({3, 3}), std::make_pair(0, 0));
}

TEST(TolvarLinkText, DraggingSelectsAndPaintsWithoutTapping) {
    ParagraphFixture f("ask @alice about #news today");
    auto &paragraph = f.view->paragraph();
    const QString shown = paragraph.displayText();
    const auto rects = [&](const QString &part) {
        const int at = int(shown.indexOf(part));
        return paragraph.rangeRects(at, at + int(part.size()));
    };
    const QPointF from = rects("@alice")[0].center();
    const QPointF to = rects("#news")[0].center();
    // Sends the event straight to the view. The buttons argument is the set held down after the
    // event: left for a press or a move, none for a release.
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, f.view->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(f.view, &event);
    };
    const QImage before = f.view->grab().toImage();
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    EXPECT_TRUE(f.state->standInCalls.isEmpty());  // the drag began on a mention and opened nothing
    EXPECT_EQ(f.view->selection(), paragraph.selectionBetween(from, to));
    const QString selected = f.view->selectedText();
    // The drag runs from the middle of one word to the middle of the other, so only the inner
    // parts of both are selected. Checking for "ce" and "#n" leaves some room for different glyph
    // widths.
    EXPECT_TRUE(selected.contains("ce about #n") && !selected.contains("ask") && !selected.contains("today"))
        << selected.toStdString();

    // The selection is filled: the pixels of its box change, those outside it do not.
    const QImage after = f.view->grab().toImage();
    const QRectF inside = rects("about")[0];
    const QRectF outside = rects("today")[0];
    const auto changed = [&](const QRectF &box) {
        int count = 0;
        // Grows the box to whole pixels and then clips it to the picture, so that pixel() is not
        // asked for a point outside.
        const QRect pixels = box.toAlignedRect().intersected(after.rect());
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x) count += before.pixel(x, y) != after.pixel(x, y);
        return count;
    };
    // More than half of the box has to differ, which recoloured letters alone would hardly reach.
    EXPECT_GT(changed(inside), int(inside.width() * inside.height() / 2));
    EXPECT_EQ(changed(outside), 0);

    // A press clears it; a double click selects the word under the pointer; a tap still taps.
    send(QEvent::MouseButtonPress, rects("today")[0].center(), Qt::LeftButton);
    EXPECT_EQ(f.view->selection(), std::make_pair(0, 0));
    send(QEvent::MouseButtonRelease, rects("today")[0].center(), Qt::NoButton);
    QTest::mouseDClick(f.view, Qt::LeftButton, {}, rects("about")[0].center().toPoint());
    EXPECT_EQ(f.view->selectedText(), "about");
    f.click("@alice");
    EXPECT_EQ(f.opened(), "profile:u_alice");

    // A drag that starts and ends on the same mention selects part of it and opens nothing.
    const QRectF mention = rects("@alice")[0];
    // Two pixels in from each edge keep both ends on the mention while the drag still covers
    // nearly its whole width.
    const QPointF left(mention.left() + 2, mention.center().y());
    const QPointF right(mention.right() - 2, mention.center().y());
    send(QEvent::MouseButtonPress, left, Qt::LeftButton);
    send(QEvent::MouseMove, right, Qt::LeftButton);
    // Removes the profile left by the tap on @alice above, so that an empty result shows the
    // release itself opened nothing.
    f.state->overlays.modal.reset();
    send(QEvent::MouseButtonRelease, right, Qt::NoButton);
    EXPECT_EQ(f.opened(), "");
    EXPECT_FALSE(f.view->selectedText().isEmpty());
}

}  // namespace

}  // namespace tolvar_link_text_test
