// The saved tag bar offscreen in both themes: no height without tags, chips on the pane itself,
// chips in order of first use
// with the selection following the filter (a stale filter selects nothing), taps set and clear
// the filter, a tag holding U+0000 stays one chip, and rebuilds happen only on its triple.

#include "features/chat/saved_tag_bar/saved_tag_bar.h"
#include "platform/preferences/preferences_store.h"
#include "state/app_state.h"
#include "support/ui_test.h"

#include <gtest/gtest.h>

#include <QTest>

namespace saved_tag_bar_test {

using namespace Qt::StringLiterals;
using testing_support::pump;

namespace {

Message saved(const QString &id, qint64 seq) {
    Message m;
    m.id = id;
    m.seq = seq;
    m.out = true;
    m.text = id;
    return m;
}

class SavedTagBarTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        state = new AppState(AppStateEnv{.preferences = &prefs}, &host);
        state->appearance.theme = GetParam() ? AppTheme::dark : AppTheme::light;
        state->settings.reduceMotion = true;
        state->openChat.savedChatId = u"saved"_s;
        state->openChat.activeChatId = u"saved"_s;
        state->msgs[u"saved"_s] = {saved(u"m1"_s, 1), saved(u"m2"_s, 2), saved(u"m3"_s, 3)};
        state->_bumpMsgs();
        host.resize(600, 100);
        bar = new SavedTagBar(*state, &host);
        bar->setGeometry(0, 0, 600, 44);
        host.show();
        pump();
    }
    QWidget *chip(const QString &text) const {
        for (QWidget *w : bar->findChildren<QWidget *>(u"SavedTagChip"_s))
            if (w->accessibleName() == text) return w;
        return nullptr;
    }

    platform::PreferencesStore prefs{QString()};  // tags are stored: none shared between tests
    QWidget host;
    AppState *state = nullptr;
    SavedTagBar *bar = nullptr;
};

TEST_P(SavedTagBarTest, TakesNoSpaceWithoutTags) {
    EXPECT_EQ(bar->sizeHint().height(), 0);
    EXPECT_TRUE(bar->tagChips().isEmpty());
    EXPECT_EQ(chip(u"Все"_s), nullptr);
    state->addSavedTag(u"m1"_s, u"идеи"_s);
    EXPECT_EQ(bar->sizeHint().height(), 44);
}

TEST_P(SavedTagBarTest, ChipsSitOnThePaneWithoutABackgroundOfTheirOwn) {
    state->addSavedTag(u"m1"_s, u"x"_s);
    state->addSavedTag(u"m2"_s, u"y"_s);
    QImage shot(bar->size(), QImage::Format_ARGB32_Premultiplied);
    const QColor pane(255, 0, 255);
    shot.fill(pane);
    bar->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    // In the gap between the two tag chips, inside the scrolling strip: the pane shows through.
    QWidget *first = chip(u"x"_s);
    ASSERT_NE(first, nullptr);
    const QPoint gap = first->mapTo(bar, QPoint(first->width() + 3, first->height() / 2));
    EXPECT_EQ(shot.pixelColor(gap), pane);
}

TEST_P(SavedTagBarTest, ChipsFollowFirstUseAndTheFilter) {
    // The older message carries x and y in that order, the newer y and x.
    state->addSavedTag(u"m1"_s, u"x"_s);
    state->addSavedTag(u"m1"_s, u"y"_s);
    state->addSavedTag(u"m2"_s, u"y"_s);
    state->addSavedTag(u"m2"_s, u"x"_s);
    EXPECT_EQ(bar->tagChips(), (QStringList{u"x"_s, u"y"_s}));
    EXPECT_EQ(bar->selection(), (QList<bool>{true, false, false}));

    QTest::mouseClick(chip(u"y"_s), Qt::LeftButton);
    EXPECT_EQ(state->openChat.savedTagFilter, u"y"_s);
    EXPECT_EQ(bar->selection(), (QList<bool>{false, false, true}));
    // The selected tag again keeps it; "Все" clears it.
    QTest::mouseClick(chip(u"y"_s), Qt::LeftButton);
    EXPECT_EQ(state->openChat.savedTagFilter, u"y"_s);
    QTest::mouseClick(chip(u"Все"_s), Qt::LeftButton);
    EXPECT_FALSE(state->openChat.savedTagFilter.has_value());

    // A filter no message uses any more selects nothing, "Все" neither.
    state->setSavedTagFilter(u"gone"_s);
    EXPECT_EQ(bar->selection(), (QList<bool>{false, false, false}));
    testing_support::savePicture(host, GetParam() ? u"saved_tag_bar_dark"_s : u"saved_tag_bar_light"_s);
}

TEST_P(SavedTagBarTest, TagWithANulCharacterStaysOneChip) {
    const QString odd = u"a"_s + QChar(u'\0') + u"b"_s;
    state->addSavedTag(u"m1"_s, odd);
    state->addSavedTag(u"m3"_s, u"c"_s);
    EXPECT_EQ(bar->tagChips(), (QStringList{odd, u"c"_s}));
    ASSERT_NE(chip(odd), nullptr);
    QTest::mouseClick(chip(odd), Qt::LeftButton);
    EXPECT_EQ(state->openChat.savedTagFilter, odd);
}

TEST_P(SavedTagBarTest, RebuildsOnlyWhenItsTripleChanges) {
    state->addSavedTag(u"m1"_s, u"x"_s);
    const int builds = bar->buildCount();
    state->openChat.draftText = u"набор"_s;  // unrelated
    state->notify();
    state->msgs[u"saved"_s].append(saved(u"m4"_s, 4));  // a message without tags
    state->_bumpMsgs();
    state->notify();
    EXPECT_EQ(bar->buildCount(), builds);
    state->setSavedTagFilter(u"x"_s);
    EXPECT_EQ(bar->buildCount(), builds + 1);
}

INSTANTIATE_TEST_SUITE_P(Themes, SavedTagBarTest, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "dark" : "light"; });

}  // namespace

}  // namespace saved_tag_bar_test
