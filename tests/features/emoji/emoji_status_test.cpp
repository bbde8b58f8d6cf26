// The emoji status offscreen, in both themes: the badge's forms (the placeholder, empty statuses,
// a custom emoji the viewer lacks, pictures only through the media path's rule), the own badge
// following the state, the painted form, and the picker's sections, choices and closing.

#include "features/emoji/emoji.h"
#include "features/emoji/emoji_status_grid.h"
#include "features/stickers/stickers.h"
#include "services/media_cache.h"
#include "state/app_state.h"
#include "support/ui_test.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace emoji_status_test {

using namespace Qt::StringLiterals;
using testing_support::pump;
using StatusCell = EmojiStatusGrid::Cell;

namespace {

// The badge cases compare picture addresses with this base: the same host over https is drawn,
// while the same host over plain http or a different host is not.
const QString kService = u"https://svc.example"_s;

CustomEmoji svgEmoji(const QString &id) {
    return CustomEmoji{.id = id, .format = u"svg"_s, .data = u"<svg xmlns='http://www.w3.org/2000/svg'/>"_s};
}

// Each test runs once per theme with its own window, media cache and state, so nothing set by one
// test reaches the next.
class EmojiStatusTest : public ::testing::TestWithParam<AppTheme> {
protected:
    EmojiStatusTest() {
        state = new AppState(&window);
        state->appearance.theme = GetParam();
        // With motion reduced, checks made right after a short pump do not have to wait for
        // animations.
        state->settings.reduceMotion = true;
        // Status, emoji list and recents are set explicitly because the tests count cells and
        // compare indexes. One owned emoji, ce_1, is the baseline.
        state->appearance.emojiStatus.clear();
        state->stickerState.customEmojis = {svgEmoji(u"ce_1"_s)};
        state->mediaSend.recentEmoji.clear();
        state->useMediaCache(media);
        window.resize(800, 760);
        window.show();
    }
    // The body of a destructor runs before the members go, so the state is disposed while the
    // media cache it was given and the window still exist.
    ~EmojiStatusTest() override { state->dispose(); }

    // The state flag and the widget are separate: the flag is raised first, then the picker is
    // built by hand to fill the window. Closing later lowers the flag, and the tests go on using
    // the same widget.
    EmojiStatusPicker *openPicker() {
        state->openEmojiStatusPicker();
        picker = new EmojiStatusPicker(*state, &window);
        picker->setGeometry(window.rect());
        picker->show();
        pump();
        return picker;
    }
    // The cell is found by its rectangle in the grid and the click goes to the grid itself, so
    // this also exercises the mapping from a point to a cell.
    static void tapCell(EmojiStatusGrid *grid, int index) {
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(index).center().toPoint());
        pump();
    }
    // Returning indexes instead of a count lets a test check both which cell is highlighted and
    // that no other one is.
    static QList<int> selected(const EmojiStatusGrid *grid) {
        QList<int> out;
        for (int i = 0; i < grid->cells().size(); ++i)
            if (grid->cells()[i].selected) out << i;
        return out;
    }
    QString theme() const { return GetParam() == AppTheme::dark ? u"dark"_s : u"light"_s; }

    // Members are destroyed in reverse order, so the window, declared first, outlives the cache
    // and the picker pointer.
    QWidget window;
    MediaCache media{MediaCacheEnv{.serviceBase = kService}};
    AppState *state = nullptr;
    // A guarded pointer, since one test deletes the picker halfway through and opens another.
    QPointer<EmojiStatusPicker> picker;
};

}  // namespace

// Where a badge takes space, its side is the size plus 4: 14 gives 18, 16 gives 20 and 22 gives
// 26. A blank status takes none unless the placeholder stands in for it.
TEST_P(EmojiStatusTest, BadgeFormsAndTheSpaceTheyTake) {
    struct Case {
        const char *name;
        EmojiStatusBadgeArgs args;
        // This is the status in the state, which a badge uses only when its arguments carry none.
        QString ownStatus;
        int side;  // 0: no space
        bool placeholder;
        bool sticker;   // drawn through the sticker view
        QString shown;  // the trimmed value drawn
    };
    // The tap does nothing, but its presence matters: the placeholder appears only when there is
    // something to tap.
    const auto tap = [] {};
    // A missing status and a blank one differ. Without a status the badge shows the user's own and
    // may fall back to the placeholder; a blank status that was given belongs to someone else and
    // leaves no space, even when the placeholder is asked for.
    const QList<Case> cases = {
        {"own, empty, placeholder and tap",
         {.size = 22, .onTap = tap, .showPlaceholder = true},
         {},
         26,
         true,
         false,
         {}},
        {"own, empty, placeholder without tap", {.size = 22, .showPlaceholder = true}, {}, 0, false, false, {}},
        {"own, spaces only", {.size = 22, .onTap = tap, .showPlaceholder = true}, u"   "_s, 26, true, false, {}},
        {"given spaces only", {.size = 16, .status = u"  "_s}, {}, 0, false, false, {}},
        {"given empty, placeholder asked",
         {.size = 16, .onTap = tap, .showPlaceholder = true, .status = u""_s},
         {},
         0,
         false,
         false,
         {}},
        {"a glyph at 14", {.size = 14, .status = u" 😎 "_s}, {}, 18, false, false, u"😎"_s},
        {"own glyph at 16", {.size = 16}, u"🔥"_s, 20, false, false, u"🔥"_s},
        {"an own custom emoji", {.size = 22, .status = u"custom:ce_1"_s}, {}, 26, false, true, u"ce_1"_s},
        {"a custom emoji not owned", {.size = 22, .status = u"custom:ce_x"_s}, {}, 26, false, false, u"ce_x"_s},
        {"a media path", {.size = 16, .status = u"/media/st.png"_s}, {}, 20, false, true, u"/media/st.png"_s},
        {"https on the service",
         {.size = 16, .status = kService + u"/media/st.png"_s},
         {},
         20,
         false,
         true,
         kService + u"/media/st.png"_s},
        {"http on the service",
         {.size = 16, .status = u"http://svc.example/media/st.png"_s},
         {},
         20,
         false,
         false,
         u"http://svc.example/media/st.png"_s},
        {"another host",
         {.size = 16, .status = u"https://elsewhere.example/st.png"_s},
         {},
         20,
         false,
         false,
         u"https://elsewhere.example/st.png"_s},
        {"not an address", {.size = 16, .status = u"httpish"_s}, {}, 20, false, false, u"httpish"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // This is set before the badge is built, because the cases read the badge directly and
        // send no notification.
        state->appearance.emojiStatus = c.ownStatus;
        // The badge lives on the stack with the window as its parent. It is destroyed at the end
        // of the pass, before the window, so it is not deleted twice.
        EmojiStatusBadge badge(*state, c.args, &window);
        badge.show();
        EXPECT_EQ(badge.sizeHint(), QSize(c.side, c.side));
        EXPECT_EQ(badge.showsPlaceholder(), c.placeholder);
        // The sticker view may be absent or merely hidden, and both count as not drawn through it.
        const bool drawsSticker = badge.stickerView() && !badge.stickerView()->isHidden();
        EXPECT_EQ(drawsSticker, c.sticker);
        // The value comes without the "custom:" prefix, so custom:ce_1 is reported as ce_1. An
        // emoji the viewer lacks still reports its id and keeps its square, but has no sticker.
        EXPECT_EQ(badge.shown().value, c.shown);
    }
    // Nothing was asked of the network for the statuses the rule refuses.
    for (const char *refused : {"http://svc.example/media/st.png", "https://elsewhere.example/st.png"}) {
        // Painting is a second route to the same picture, used without a badge widget, so the
        // refused addresses are sent through it too before the fetches are checked.
        QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&canvas);
        EmojiStatusBadge::paintStatus(p, QPointF(), 16, QString::fromLatin1(refused), *state, *state->tokens());
        p.end();
        EXPECT_TRUE(StickerRenderer::instance().hostedFetches(QString::fromLatin1(refused)).isEmpty()) << refused;
    }
}

TEST_P(EmojiStatusTest, OnlyTheOwnBadgeFollowsTheStateAndATapRunsOnTap) {
    int taps = 0;
    // This badge is given no status, so it follows the state, while the next one has a fixed glyph
    // and must ignore the change.
    EmojiStatusBadge own(*state, {.size = 22, .onTap = [&] { ++taps; }, .showPlaceholder = true}, &window);
    EmojiStatusBadge given(*state, {.size = 22, .status = u"🎧"_s}, &window);
    own.show();
    given.show();
    EXPECT_TRUE(own.showsPlaceholder());
    state->setEmojiStatus(u"custom:ce_1"_s);
    EXPECT_FALSE(own.showsPlaceholder());
    EXPECT_EQ(own.shown().form, emojistatus::Form::custom);
    ASSERT_TRUE(own.stickerView());
    EXPECT_EQ(given.shown().value, u"🎧"_s);
    // The emoji named by the status goes: the own badge keeps its square, empty.
    state->stickerState.customEmojis.clear();
    // The list was changed directly, so the badges learn of it only through this call.
    // setEmojiStatus above needed no such step.
    state->notify();
    EXPECT_TRUE(own.stickerView()->isHidden());
    // The status text is still set although its emoji is gone, so the side stays at 22 + 4 and the
    // layout around the badge does not jump.
    EXPECT_EQ(own.sizeHint(), QSize(26, 26));
    // The empty square must still take taps, or the user could not replace the lost emoji from
    // here.
    QTest::mouseClick(&own, Qt::LeftButton, {}, own.rect().center());
    EXPECT_EQ(taps, 1);

    // Badges in each form at 14, 16 and 22, for a person to look at.
    state->stickerState.customEmojis = {svgEmoji(u"ce_1"_s)};
    QWidget strip(&window);
    strip.setGeometry(0, 0, 300, 90);
    strip.setAutoFillBackground(true);
    QPalette palette = strip.palette();
    palette.setColor(QPalette::Window, state->tokens()->panel);
    strip.setPalette(palette);
    // Rows start at 4, 32 and 60. The last row holds badges of 26, ending at 86, which fits the
    // strip's height of 90.
    int y = 4;
    for (const double size : {14.0, 16.0, 22.0}) {
        // Four statuses stand at 4, 44, 84 and 124, and the placeholder follows at 164.
        int x = 4;
        for (const QString &status : {u"😎"_s, u"custom:ce_1"_s, u"custom:ce_x"_s, u"Ok"_s}) {
            auto *b = new EmojiStatusBadge(*state, {.size = size, .status = status}, &strip);
            b->move(x, y);
            x += 40;
        }
        auto *placeholder =
            new EmojiStatusBadge(*state, {.size = size, .onTap = [] {}, .showPlaceholder = true}, &strip);
        // The own status is still custom:ce_1 at this point. It has to be cleared and announced,
        // or the badge just made would show that emoji instead of the placeholder.
        state->appearance.emojiStatus.clear();
        state->notify();
        placeholder->move(x, y);
        y += 28;
    }
    // The strip is shown only after its badges are added, because children added to a visible
    // widget stay hidden until shown themselves.
    strip.show();
    pump();
    testing_support::savePicture(strip, u"emoji_status_badges_"_s + theme());
}

TEST_P(EmojiStatusTest, PickerSectionsAndHighlights) {
    // Twenty recents, the letters A to T, exceed the sixteen the picker shows, so the cut is
    // tested too.
    for (int i = 0; i < 20; ++i) state->mediaSend.recentEmoji << QString(QChar(0x41 + i));
    // The fire replaces the letter D at index 3. It is also a popular glyph, so a single status
    // must be highlighted in both sections.
    state->mediaSend.recentEmoji[3] = u"🔥"_s;
    state->appearance.emojiStatus = u"🔥"_s;
    openPicker();
    EXPECT_EQ(picker->recentGrid()->cells().size(), 16);
    EXPECT_TRUE(picker->recentCaption()->isVisible());
    EXPECT_EQ(selected(picker->recentGrid()), QList<int>{3});
    EXPECT_EQ(selected(picker->popularGrid()), QList<int>{1});
    EXPECT_TRUE(selected(picker->customGrid()).isEmpty());
    // One owned emoji plus the add cell, which comes last.
    ASSERT_EQ(picker->customGrid()->cells().size(), 2);
    EXPECT_EQ(picker->customGrid()->cells().last().kind, StatusCell::Kind::add);
    EXPECT_EQ(picker->popularGrid()->cells().size(), 24);
    // The heart is compared with its variation selector U+FE0F, which asks for the emoji form.
    // Without it the string would be a different status value.
    EXPECT_EQ(picker->popularGrid()->cells()[14].glyph, u"\u2764\uFE0F"_s);
    EXPECT_TRUE(picker->removeButton()->isVisible());
    const QRect panel = picker->panel()->geometry();
    EXPECT_LE(panel.width(), 420 + 80);  // shadows around at most 420
    testing_support::savePicture(window, u"emoji_status_picker_"_s + theme());

    // No status, no recents: no remove button and no "Недавние".
    delete picker;
    state->appearance.emojiStatus.clear();
    state->mediaSend.recentEmoji.clear();
    openPicker();
    EXPECT_FALSE(picker->removeButton()->isVisible());
    EXPECT_FALSE(picker->recentCaption()->isVisible());
    EXPECT_FALSE(picker->recentGrid()->isVisible());
    testing_support::savePicture(window, u"emoji_status_picker_empty_"_s + theme());
}

TEST_P(EmojiStatusTest, ChoosingClosesAddingDoesNotAndTheScrimChangesNothing) {
    openPicker();
    // The scrim: closed, the status as it was.
    state->appearance.emojiStatus = u"😴"_s;
    // The point lies in the corner of a picker that fills the window, away from the panel, so the
    // click lands on the scrim.
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(4, 4));
    pump();
    EXPECT_FALSE(state->stickerState.emojiStatusPickerOpen);
    EXPECT_EQ(state->appearance.emojiStatus, u"😴"_s);

    // A popular glyph, then a custom emoji: each sets the status and closes.
    state->openEmojiStatusPicker();
    pump();
    // The picker built at the start is still there; only its flag had fallen and was raised again.
    // Cell 0 is the sunglasses glyph.
    tapCell(picker->popularGrid(), 0);
    EXPECT_EQ(state->appearance.emojiStatus, u"😎"_s);
    EXPECT_FALSE(state->stickerState.emojiStatusPickerOpen);
    state->openEmojiStatusPicker();
    pump();
    tapCell(picker->customGrid(), 0);
    // A custom choice is stored with the "custom:" prefix, which is how a badge tells an emoji id
    // from a glyph.
    EXPECT_EQ(state->appearance.emojiStatus, u"custom:ce_1"_s);
    EXPECT_FALSE(state->stickerState.emojiStatusPickerOpen);

    // The add cell opens the creation dialog over the picker, which stays.
    state->openEmojiStatusPicker();
    pump();
    // With one owned emoji at index 0, the add cell is at index 1.
    tapCell(picker->customGrid(), 1);
    EXPECT_TRUE(state->stickerState.emojiCreateOpen);
    EXPECT_TRUE(state->stickerState.emojiStatusPickerOpen);

    // The remove button clears and closes.
    QWidget *remove = picker->removeButton();
    // The button is there because the status is still the custom emoji chosen two steps earlier.
    ASSERT_TRUE(remove->isVisible());
    QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
    pump();
    EXPECT_TRUE(state->appearance.emojiStatus.isEmpty());
    EXPECT_FALSE(state->stickerState.emojiStatusPickerOpen);
}

INSTANTIATE_TEST_SUITE_P(Themes, EmojiStatusTest, ::testing::Values(AppTheme::dark, AppTheme::light),
                         [](const auto &info) { return info.param == AppTheme::dark ? "Dark" : "Light"; });

}  // namespace emoji_status_test
