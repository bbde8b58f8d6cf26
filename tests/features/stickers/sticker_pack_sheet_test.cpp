// The pack sheet of a received sticker, offscreen in both themes: what it lists and how its
// button reads, adding the pack, sending a sticker (the sheet closes even when the chat refuses),
// closing twice, and the sheet above a dialog.

#include "features/stickers/stickers.h"
#include "l10n/l10n.h"
#include "platform/preferences/preferences_store.h"
#include "state/app_state.h"
#include "support/toast_log.h"
#include "support/ui_test.h"
#include "widgets/root_overlay.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace sticker_pack_sheet_test {

using namespace Qt::StringLiterals;
using testing_support::pump;

namespace {

// Runs the pack sheet on a live AppState and a shown window, once for each theme. Small builders
// make a received sticker with its mates, and the fixture owns the window, the state and the toast
// log. A case first sets the own collection in the state, then opens the sheet, pumps the event
// loop and reads the result back from the widget tree. The sheet is found as the last entry of the
// window's RootOverlay, so an empty overlay is how a case sees that it closed.
const QString kSvg = u"<svg xmlns='http://www.w3.org/2000/svg'/>"_s;

// The default data is not empty, so a sticker without data has to be asked for with an explicit
// QString().
CustomSticker packSticker(const QString &id, const QString &pack, const QString &data = kSvg) {
    return CustomSticker{.id = id, .format = u"svg"_s, .data = data, .pack = pack};
}

// A received sticker of `pack` with `mates` mates st_m0…
CustomSticker received(const QString &pack, int mates, const QString &packName = {}) {
    // The received sticker itself is not among its mates: with mates = 2 they are st_m0 and st_m1,
    // and the sheet has three stickers to list. An empty packName leaves the title to be found
    // elsewhere.
    CustomSticker s = packSticker(u"st_r"_s, pack);
    s.packName = packName;
    for (int i = 0; i < mates; ++i) s.mates.append(packSticker(u"st_m%1"_s.arg(i), pack));
    return s;
}

// Keeps the order, so comparing two id lists also checks that the received sticker comes first.
QStringList idsOf(const QList<CustomSticker> &list) {
    QStringList ids;
    for (const CustomSticker &s : list) ids << s.id;
    return ids;
}

class StickerPackSheetTest : public ::testing::TestWithParam<AppTheme> {
protected:
    StickerPackSheetTest() {
        // Preferences of its own: the collection a case stores is not the next case's.
        state = new AppState(AppStateEnv{.preferences = &prefs}, &window);
        // Waits for the flag before the collections are emptied below. Clearing them earlier could
        // let stickers that arrive during start-up slip into a case.
        testing_support::waitUntil([this] { return state->settings.stickersReady; });
        state->appearance.theme = GetParam();
        // The cases expect a closed sheet to be gone after one pump, which leaves no time for a
        // closing animation.
        state->settings.reduceMotion = true;
        state->stickerState.customStickers.clear();
        state->stickerState.stickerPacks.clear();
        toasts.watch(*state);
        // Wide enough for the card, at most 460, to leave scrim on both sides, and high enough for
        // its gap at the bottom.
        window.resize(800, 700);
        window.show();
    }
    // Runs before the members are destroyed, so the state is shut down while the window, the
    // preferences and the toast log still exist.
    ~StickerPackSheetTest() override { state->dispose(); }

    // Makes g1 the sole chat and opens it. Without permission it stores member rights for g1; with
    // permission it stores none, and it does not take out rights from an earlier call. Within one
    // case the permitted call therefore has to come first.
    void openGroup(bool mayPostStickers) {
        Chat group;
        group.id = u"g1"_s;
        group.name = u"Group"_s;
        group.kind = u"group"_s;
        group.group = true;
        state->chats = {group};
        state->_bumpChats();
        state->openChatWith(u"g1"_s);
        if (!mayPostStickers) {
            ChatAdminState rights;
            rights.myRole = u"member"_s;
            rights.defaultPerms = 1;  // messages only: no stickers
            state->admin.adminStates.insert(u"g1"_s, rights);
        }
    }
    // Returns null when the overlay is empty. It takes the last entry whatever that is, so a case
    // must not open another overlay entry above the sheet.
    QWidget *sheet() {
        const auto entries = RootOverlay::of(&window).entries();
        return entries.isEmpty() ? nullptr : entries.last();
    }
    // Skips hidden cells, so the count is that of the stickers on show, and gives an empty list
    // when there is no sheet.
    QList<StickerCell *> cells() {
        QList<StickerCell *> shown;
        if (sheet())
            for (StickerCell *cell : sheet()->findChildren<StickerCell *>())
                if (!cell->isHidden()) shown.append(cell);
        return shown;
    }
    // Reads the accessible name, since the button is looked up as a plain QWidget. A missing sheet
    // or button gives an empty string, so a comparison fails instead of crashing.
    QString buttonText() {
        QWidget *button = sheet() ? sheet()->findChild<QWidget *>(u"StickerPackButton"_s) : nullptr;
        return button ? button->accessibleName() : QString();
    }

    // The order of these members matters. prefs takes its path from dir, and destruction runs
    // backwards: the window goes before prefs, whose address the state was given, and prefs goes
    // before its directory.
    QTemporaryDir dir;
    platform::PreferencesStore prefs{dir.filePath(u"prefs.json"_s)};
    QWidget window;
    AppState *state = nullptr;
    testing_support::ToastLog toasts;
};

}  // namespace

// Each row is checked twice: first through the functions that work out lists, title and button
// text, then on the widgets of an opened sheet. A failure in the second half alone points to how
// the sheet is built, not to the rules.
TEST_P(StickerPackSheetTest, ListsTitleAndButtonFollowTheReceivedStickers) {
    struct Case {
        const char *name;
        CustomSticker sticker;
        QList<CustomSticker> own;
        QList<StickerPack> packs;
        QStringList shown;
        QString title;
        QString button;
    };
    // Four mates in all, two of them unusable. With the received sticker that makes five
    // candidates, of which st_r, st_m0 and st_m1 are to be shown.
    CustomSticker withOddMates = received(u"pack_p"_s, 2);
    withOddMates.mates.append(packSticker(u"st_r"_s, u"pack_p"_s));             // its own id
    withOddMates.mates.append(packSticker(u"st_e"_s, u"pack_p"_s, QString()));  // no data
    // The title comes from the first source that has one: the name sent with the sticker, the name
    // of the own pack with that id, then the pack id. A sticker without a pack gets the general
    // title. So pack_p reads "pack_p" when nothing names it, "Мой набор" when only the own pack
    // does, and "Их набор" when the sticker brings that name.
    const QList<Case> cases = {
        {"alone", packSticker(u"st_r"_s, QString()), {}, {}, {u"st_r"_s}, u"Стикер"_s, u"Добавить стикер"_s},
        {"alone and owned",
         packSticker(u"st_r"_s, QString()),
         {packSticker(u"st_r"_s, QString())},
         {},
         {u"st_r"_s},
         u"Стикер"_s,
         u"Уже в коллекции"_s},
        {"five mates",
         received(u"pack_p"_s, 5),
         {},
         {},
         {u"st_r"_s, u"st_m0"_s, u"st_m1"_s, u"st_m2"_s, u"st_m3"_s, u"st_m4"_s},
         u"pack_p"_s,
         u"Добавить набор"_s},
        {"mates with its id or no data are left out",
         withOddMates,
         {},
         {},
         {u"st_r"_s, u"st_m0"_s, u"st_m1"_s},
         u"pack_p"_s,
         u"Добавить набор"_s},
        // The own pack holds as many: it is shown, the received sticker in front; the button
        // still judges the received ones (st_r is not owned).
        {"the own copy of the pack",
         received(u"pack_p"_s, 1),
         {packSticker(u"st_a"_s, u"pack_p"_s), packSticker(u"st_b"_s, u"pack_p"_s)},
         {StickerPack{.id = u"pack_p"_s, .name = u"Мой набор"_s}},
         {u"st_r"_s, u"st_a"_s, u"st_b"_s},
         u"Мой набор"_s,
         u"Добавить набор"_s},
        {"a pack name in the sticker wins",
         received(u"pack_p"_s, 1, u"Их набор"_s),
         {},
         {StickerPack{.id = u"pack_p"_s, .name = u"Мой набор"_s}},
         {u"st_r"_s, u"st_m0"_s},
         u"Их набор"_s,
         u"Добавить набор"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one state, so both lists are overwritten each time and nothing of the
        // previous row is left.
        state->stickerState.customStickers = c.own;
        state->stickerState.stickerPacks = c.packs;
        const StickerPackSheetLists lists = stickerPackSheetLists(*state, c.sticker);
        EXPECT_EQ(idsOf(lists.shown), c.shown);
        EXPECT_EQ(stickerPackSheetTitle(*state, c.sticker), c.title);
        EXPECT_EQ(stickerPackButtonFace(*state, lists).text, c.button);

        QWidget *entry = showStickerPackSheet(&window, *state, c.sticker);
        pump();
        // Only the number of cells is compared here; the ids and their order were checked above.
        EXPECT_EQ(cells().size(), c.shown.size());
        EXPECT_EQ(buttonText(), c.button);
        EXPECT_EQ(entry->findChild<QLabel *>(u"StickerPackSheetTitle"_s)->text(), c.title);
        // Removed by hand before the next row opens its own sheet, so that the overlay does not
        // pile up entries from row to row.
        RootOverlay::of(&window).remove(entry);
        pump();
    }
}

TEST_P(StickerPackSheetTest, AddingKeepsTheSheetOpenAndTurnsTheButton) {
    showStickerPackSheet(&window, *state, received(u"pack_p"_s, 5, u"Демо"_s));
    pump();
    ASSERT_EQ(buttonText(), u"Добавить набор"_s);
    // Taken before the click, so the picture shows the sheet with the button still offering to add
    // the pack.
    testing_support::savePicture(window, u"pack_sheet_six_"_s + (GetParam() == AppTheme::dark ? "dark" : "light"));
    QWidget *button = sheet()->findChild<QWidget *>(u"StickerPackButton"_s);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    pump();
    EXPECT_TRUE(toasts.contains(u"Набор добавлен"_s));
    // The sheet is used again below without a null check, so the case has to stop here if it
    // closed.
    ASSERT_TRUE(sheet());
    EXPECT_EQ(buttonText(), u"Уже в коллекции"_s);
    // The received sticker and its five mates: 1 + 5 = 6.
    EXPECT_EQ(state->stickersInPack(u"pack_p"_s).size(), 6);
    // Disabled: a second tap adds nothing and shows no toast.
    toasts.clear();
    // Looked up again, because the sheet may have replaced its button when the collection changed,
    // and the old pointer would then dangle.
    button = sheet()->findChild<QWidget *>(u"StickerPackButton"_s);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    pump();
    EXPECT_TRUE(toasts.texts().isEmpty());
}

TEST_P(StickerPackSheetTest, ATapSendsTheStickerAndClosesEvenWhenRefused) {
    // The permitted round goes first, since the rights stored for the refused one would stay in
    // the state.
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed);
        openGroup(allowed);
        // Both rounds use chat g1, so the message sent in the first would otherwise count in the
        // second.
        state->msgs[u"g1"_s].clear();
        showStickerPackSheet(&window, *state, received(u"pack_p"_s, 2));
        pump();
        ASSERT_EQ(cells().size(), 3);
        // Cell 0 is the received sticker, so cell 1 is its first mate, st_m0. Tapping it shows
        // that the tapped sticker is sent and not the one the sheet was opened for.
        StickerCell *second = cells()[1];
        QTest::mouseClick(second, Qt::LeftButton, {}, second->rect().center());
        pump();
        EXPECT_FALSE(sheet()) << "closed at once";
        const QList<Message> &sent = state->msgs[u"g1"_s];
        if (allowed) {
            ASSERT_EQ(sent.size(), 1);  // no facade: the message stays local
            ASSERT_TRUE(sent[0].customSticker);
            EXPECT_EQ(sent[0].customSticker->id, u"st_m0"_s);
        } else {
            EXPECT_TRUE(sent.isEmpty());
        }
    }
}

TEST_P(StickerPackSheetTest, ScrimCloseAndASecondCloseDoNothingMore) {
    // No pack and no mates: the smallest sheet there is.
    showStickerPackSheet(&window, *state, received(QString(), 0));
    pump();
    ASSERT_TRUE(sheet());
    QWidget *close = sheet()->findChild<QWidget *>(u"StickerPackSheetClose"_s);
    QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
    pump();
    EXPECT_FALSE(sheet());

    QWidget *entry = showStickerPackSheet(&window, *state, received(QString(), 0));
    pump();
    // The card is centred and at most 460 wide, so in a window of 800 it starts no further left
    // than about 170, and this corner point misses it.
    QTest::mouseClick(entry, Qt::LeftButton, {}, QPoint(6, 6));  // the scrim
    pump();
    EXPECT_FALSE(sheet());
    RootOverlay::of(&window).remove(entry);  // already gone: nothing happens
    pump();
}

TEST_P(StickerPackSheetTest, TheSheetLiesAboveADialog) {
    // Covers the whole window and is raised before the sheet is opened, so the sheet has to come
    // out on top by itself.
    auto *dialog = new QWidget(&window);
    dialog->setObjectName(u"SomeDialog"_s);
    dialog->setGeometry(window.rect());
    dialog->show();
    dialog->raise();
    showStickerPackSheet(&window, *state, received(u"pack_p"_s, 0));
    pump();
    ASSERT_TRUE(sheet());
    QWidget *card = sheet()->findChild<QWidget *>(u"StickerPackCard"_s);
    ASSERT_TRUE(card);
    // childAt expects window coordinates and returns the innermost widget there, which may be the
    // sheet or something inside it. The dialog would be returned if it lay above.
    const QPoint inCard = card->mapTo(&window, card->rect().center());
    QWidget *top = window.childAt(inCard);
    ASSERT_TRUE(top);
    EXPECT_TRUE(top == sheet() || sheet()->isAncestorOf(top)) << top->objectName().toStdString();
    // The card sits at the bottom centre, 12 from the bottom.
    const QRect box(card->mapTo(&window, QPoint()), card->size());
    // QRect::bottom() is top + height - 1, hence the extra 1. In a window 700 high the last row of
    // the card is 687, and 700 - 687 - 1 = 12.
    EXPECT_EQ(window.height() - box.bottom() - 1, 12);
    // One pixel of play for the rounding of whole-number centres.
    EXPECT_NEAR(box.center().x(), window.width() / 2, 1);
    EXPECT_LE(box.width(), 460);
    testing_support::savePicture(window, u"pack_sheet_one_"_s + (GetParam() == AppTheme::dark ? "dark" : "light"));
}

// Every case runs twice, and its name ends in Dark or Light instead of an index.
INSTANTIATE_TEST_SUITE_P(Themes, StickerPackSheetTest, ::testing::Values(AppTheme::dark, AppTheme::light),
                         [](const auto &info) { return info.param == AppTheme::dark ? "Dark" : "Light"; });

}  // namespace sticker_pack_sheet_test
