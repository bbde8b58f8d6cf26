// The text editor and the audience picker offscreen: finishing and cancelling, what an edited
// element keeps, trimming, an unknown style, the box's margin, the field's focus; ticking order,
// ids no row lists, searching, which chats are listed and the empty list.

#include "features/stories/creator/story_people_picker.h"
#include "features/stories/text/story_text_editor.h"
#include "models/chat.h"
#include "state/app_state.h"
#include "support/ui_test.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace story_creator_parts_test {

using namespace Qt::Literals::StringLiterals;
using testing_support::pump;
using testing_support::waitUntil;

namespace {

// ---- The text editor ------------------------------------------------------------------------

struct EditorRun {
    // Stays empty unless the editor finishes. Together with the count of cancels it shows which of
    // the two callbacks ran.
    std::optional<StoryTextElement> done;
    int cancels = 0;
};

// Both callbacks hold a reference to run, so it must still exist whenever the editor reports. The
// view is sized but not shown; cases that need layout or focus show it themselves.
std::unique_ptr<StoryTextEditor> editor(EditorRun &run, std::optional<StoryTextElement> initial = std::nullopt) {
    auto view = std::make_unique<StoryTextEditor>(
        std::move(initial), [&run](StoryTextElement e) { run.done = std::move(e); }, [&run] { ++run.cancels; });
    view->resize(384, 680);
    return view;
}

TEST(StoryTextEditorTest, FinishingTrimsTheTextAndEmptyTextCancels) {
    struct Case {
        const char *name;
        QString typed;
        std::optional<QString> expected;
    };
    // No expected text means that finishing must count as cancelling. The rows show that trimming
    // works on the ends only: "  a\nb  " becomes "a\nb", while text made of nothing but spaces and
    // breaks ends up empty.
    const Case cases[] = {
        {"spaces and line breaks", u"  \n \n  "_s, std::nullopt},
        {"outer spaces go, the inner break stays", u"  a\nb  "_s, u"a\nb"_s},
        {"leading line breaks go too", u"\n\nПривет\n"_s, u"Привет"_s},
    };
    for (const Case &c : cases) {
        EditorRun run;
        auto view = editor(run);
        view->field()->setPlainText(c.typed);
        view->_done();
        if (c.expected) {
            ASSERT_TRUE(run.done) << c.name;
            EXPECT_EQ(run.done->text, *c.expected) << c.name;
            EXPECT_EQ(run.cancels, 0) << c.name;
        } else {
            EXPECT_FALSE(run.done) << c.name;
            EXPECT_EQ(run.cancels, 1) << c.name;
        }
    }
}

TEST(StoryTextEditorTest, AnEditedElementKeepsItsPlaceAndANewOneTakesTheDefaults) {
    EditorRun fresh;
    auto view = editor(fresh);
    view->field()->setPlainText(u"Hi"_s);
    view->_done();
    ASSERT_TRUE(fresh.done);
    // Compares whole elements, so a new one may differ from a default element in its text alone.
    EXPECT_EQ(*fresh.done, (StoryTextElement{.text = u"Hi"_s}));

    EditorRun edited;
    // Every value here is set on purpose. The setters below change style, alignment and both
    // colours, while place, scale and rotation have to come through from this element unchanged.
    const StoryTextElement placed{
        .text = u"old"_s, .x = 0.2, .y = 0.7, .scale = 1.8, .rotation = 0.3, .style = u"mono"_s};
    view = editor(edited, placed);
    EXPECT_EQ(view->field()->toPlainText(), u"old"_s);
    view->field()->setPlainText(u"new"_s);
    view->setStyleKey(u"serif"_s);
    view->setAlignKey(u"left"_s);
    view->setBoxColor(4294956288);
    view->setTextColor(4278190080);
    view->_done();
    ASSERT_TRUE(edited.done);
    EXPECT_EQ(*edited.done, (StoryTextElement{.text = u"new"_s,
                                              .x = 0.2,
                                              .y = 0.7,
                                              .scale = 1.8,
                                              .rotation = 0.3,
                                              .align = u"left"_s,
                                              .style = u"serif"_s,
                                              .bgColor = 4294956288,
                                              .textColor = 4278190080}));
}

TEST(StoryTextEditorTest, AnUnknownStyleIsKeptAndNoBoxHasNoMargin) {
    EditorRun run;
    auto view = editor(run, StoryTextElement{.text = u"x"_s, .style = u"neon"_s, .bgColor = 4294925420});
    // Shown and pumped first, so that the box has its real width before the two widths are
    // compared.
    view->show();
    pump();
    EXPECT_GT(view->boxMargin(), 0);
    const int boxed = view->box()->width();
    // 0 means no box. The checks follow without a pump, so setBoxColor has to lay out the field
    // and the box before it returns.
    view->setBoxColor(0);
    EXPECT_EQ(view->boxMargin(), 0);
    EXPECT_EQ(view->field()->geometry().left(), 0);
    EXPECT_LT(view->box()->width(), boxed);
    view->_done();
    ASSERT_TRUE(run.done);
    // The key is handed back as it came, although the editor draws it with the regular font.
    // Replacing it would lose a style that this editor does not know.
    EXPECT_EQ(run.done->style, u"neon"_s);
    // The editing look of an unknown style is the regular one.
    EXPECT_EQ(storyEditingFont(u"neon"_s), storyEditingFont(u"regular"_s));
    // The hint is compared and not the family, since the installed fonts differ from one machine
    // to the next.
    EXPECT_EQ(storyEditingFont(u"serif"_s).styleHint(), QFont::Serif);
    EXPECT_EQ(storyEditingFont(u"mono"_s).styleHint(), QFont::TypeWriter);
    EXPECT_EQ(storyEditingFont(u"cursive"_s).styleHint(), QFont::Cursive);
}

TEST(StoryTextEditorTest, TheFieldHasTheFocusOnceShownAndTheCloseButtonCancels) {
    EditorRun run;
    auto view = editor(run);
    view->show();
    // Qt gives the keyboard focus only to widgets of the active window, and offscreen nobody else
    // activates it. The focus may come a little later, hence the wait.
    QApplication::setActiveWindow(view.get());
    EXPECT_TRUE(waitUntil([&] { return view->field()->hasFocus(); }));
    auto *close = view->findChild<QWidget *>(u"story-text-close"_s);
    ASSERT_TRUE(close);
    // With text in the field, the cancel can only come from the button and not from the rule for
    // empty text.
    view->field()->setPlainText(u"typed"_s);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(run.cancels, 1);
    EXPECT_FALSE(run.done);
}

// ---- The people picker ----------------------------------------------------------------------

Chat chat(const QString &id, const QString &name, const QString &peer) {
    Chat c;
    c.id = id;
    c.name = name;
    c.peerId = peer;
    return c;
}

class PeoplePickerTest : public ::testing::Test {
protected:
    PeoplePickerTest() {
        state = std::make_unique<AppState>();
        // The group, the bot and the two guild chats all have a peer id and "Мир" in their names.
        // Only their kind can keep them out, so each would show up in the list or in the search if
        // its own check were dropped.
        Chat group = chat(u"g"_s, u"Группа Мир"_s, u"pg"_s);
        group.group = true;
        Chat bot = chat(u"b"_s, u"Бот Мира"_s, u"pb"_s);
        bot.bot = true;
        Chat guild = chat(u"gc"_s, u"Мира в гильдии"_s, u"pgc"_s);
        guild.kind = u"guild_text"_s;
        Chat guildOwned = chat(u"go"_s, u"Мира в канале"_s, u"pgo"_s);
        guildOwned.guildId = u"guild1"_s;
        // Three of these belong in the list, in this order: mira, oleg, anna. The chat with an
        // empty peer is left out because there is nobody to return an id for.
        state->chats = {chat(u"c1"_s, u"Мира"_s, u"mira"_s),
                        group,
                        chat(u"c2"_s, u"Олег"_s, u"oleg"_s),
                        bot,
                        guild,
                        guildOwned,
                        chat(u"c3"_s, u"Без собеседника"_s, QString()),
                        chat(u"c4"_s, u"Анна Мирова"_s, u"anna"_s)};
        state->_bumpChats();
    }
    // The picker refers to the state, so it goes first, before the state is shut down.
    ~PeoplePickerTest() override {
        picker.reset();
        state->dispose();
    }
    // Replaces a picker opened earlier in the same case. result and reports are not reset, so a
    // second picker adds to the count of the first.
    StoryPeoplePicker *open(QStringList initial = {}) {
        picker = std::make_unique<StoryPeoplePicker>(*state, u"Кому показать"_s, std::move(initial),
                                                     [this](std::optional<QStringList> ids) {
                                                         result = std::move(ids);
                                                         ++reports;
                                                     });
        picker->resize(384, 600);
        picker->show();
        pump();
        return picker.get();
    }
    // Finds the row by its place among the ids shown now, so it follows the search. It does not
    // scroll, so the row must already be in view. A failed assertion here leaves only this helper
    // and not the calling case.
    void tapRow(const QString &peer) {
        VirtualList *list = picker->list();
        const int row = int(picker->shownIds().indexOf(peer));
        ASSERT_GE(row, 0) << peer.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->rowRect(row).center().toPoint());
    }
    void tap(const char *name) {
        auto *w = picker->findChild<QWidget *>(QLatin1String(name));
        ASSERT_TRUE(w) << name;
        QTest::mouseClick(w, Qt::LeftButton);
    }

    std::unique_ptr<AppState> state;
    std::unique_ptr<StoryPeoplePicker> picker;
    std::optional<QStringList> result;
    int reports = 0;
};

TEST_F(PeoplePickerTest, TicksKeepTheirOrderAndDoneReturnsThem) {
    open();
    // Ticks mira and oleg, then unticks mira, which leaves oleg alone. Ticking mira again puts her
    // at the end, not back in her first place: oleg, mira.
    tapRow(u"mira"_s);
    tapRow(u"oleg"_s);
    tapRow(u"mira"_s);
    EXPECT_EQ(picker->picked(), QStringList{u"oleg"_s});
    tapRow(u"mira"_s);
    tap("story-people-done");
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(result, (QStringList{u"oleg"_s, u"mira"_s}));
}

TEST_F(PeoplePickerTest, AnUnlistedInitialIdStaysTickedAndCancelReturnsNothing) {
    // The doubled id is kept once, in its first place, and "ghost" stays ticked although no chat
    // has that peer.
    open({u"ghost"_s, u"mira"_s, u"ghost"_s});
    EXPECT_EQ(picker->picked(), (QStringList{u"ghost"_s, u"mira"_s}));
    // Changes the ticks before cancelling, to show that cancelling reports no list at all, neither
    // the new one nor the initial one.
    tapRow(u"oleg"_s);
    tap("story-people-cancel");
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(result, std::nullopt);

    // Done returns the unlisted id too, so an audience chosen earlier does not shrink because a
    // chat is gone.
    open({u"ghost"_s});
    tap("story-people-done");
    EXPECT_EQ(result, QStringList{u"ghost"_s});
}

TEST_F(PeoplePickerTest, OnlyDirectChatsWithPeopleAreListedAndTheNameIsSearched) {
    open();
    EXPECT_EQ(picker->shownIds(), (QStringList{u"mira"_s, u"oleg"_s, u"anna"_s}));
    // The search ignores case and the spaces around the text, and it looks inside the name: "МИ"
    // finds "Мира" and also "Анна Мирова", but not "Олег".
    picker->search()->insert(u"  МИ  "_s);
    EXPECT_EQ(picker->shownIds(), (QStringList{u"mira"_s, u"anna"_s}));
    // Ticked while the list is filtered. The last check shows that the tick stays when the next
    // search hides the row.
    tapRow(u"anna"_s);
    picker->search()->setText(u"zzz"_s);
    EXPECT_TRUE(picker->shownIds().isEmpty());
    EXPECT_TRUE(picker->showsEmptyText());
    EXPECT_EQ(picker->picked(), QStringList{u"anna"_s});
}

TEST_F(PeoplePickerTest, WithNoChatsTheEmptyTextShowsAndDoneReturnsTheInitialIds) {
    // The chats are emptied before the picker is opened, so it starts without a single row and the
    // list gives way to the empty text.
    state->chats.clear();
    state->_bumpChats();
    open({u"a"_s, u"b"_s});
    EXPECT_TRUE(picker->showsEmptyText());
    EXPECT_FALSE(picker->list()->isVisible());
    // Without rows nothing can be ticked or unticked, so the initial ids must come back complete
    // and in their order.
    tap("story-people-done");
    EXPECT_EQ(result, (QStringList{u"a"_s, u"b"_s}));
}

}  // namespace

}  // namespace story_creator_parts_test
