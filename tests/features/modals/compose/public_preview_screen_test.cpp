// The public preview offscreen in both themes: the count format and its word, the name badges a
// channel shows and a group hides, the handle and description lines left out when empty, the
// loading text alone, and both buttons leading to the sign-in gate.

#include "compose_fixture.h"

#include "app/title_bar.h"
#include "features/modals/compose/compose_parts.h"
#include "features/modals/compose/public_preview_screen.h"
#include "l10n/l10n.h"
#include "widgets/name_badge_icons.h"
#include "widgets/name_cluster.h"
#include "widgets/text_block.h"

namespace public_preview_screen_test {

using namespace compose;
using namespace compose_testing;
using namespace Qt::Literals::StringLiterals;

namespace {

// Checks the count texts as plain functions first, then the public preview screen built from them.
// The screen tests run with no service and no user; each puts a preview, or just the request for
// one, into the state, opens the screen and looks up its parts by object name. A part that should
// be left out must not exist at all, so a null lookup is the expected result there.
TEST(PublicPreviewFormat, CountsReadAsDigitsThousandsOrMillions) {
    // Below ten of a unit one decimal is kept, above that none: 1500 gives "1.5K" and 12345 gives
    // "12K". The unit is chosen before rounding, so 9960 becomes "10.0K" and 999999 becomes
    // "1000K" instead of "1.0M".
    const struct {
        qint64 n;
        const char *shown;
    } cases[] = {{0, "0"},       {999, "999"},      {1000, "1.0K"},    {1500, "1.5K"},     {9960, "10.0K"},
                 {12345, "12K"}, {999999, "1000K"}, {1000000, "1.0M"}, {9990000, "10.0M"}, {25400000, "25M"}};
    for (const auto &c : cases) EXPECT_EQ(fmt(c.n), QString::fromLatin1(c.shown)) << c.n;
}

TEST(PublicPreviewFormat, TheWordFollowsTheKindNotTheNumber) {
    // Even a count of 1 keeps the plural word, and an empty or "dm" kind gets the group's word.
    EXPECT_EQ(publicPreviewCountLine(u"channel"_s, 1), u"1 "_s + l10n::tr("подписчиков"));
    for (const QString &kind : {QString(), u"group"_s, u"dm"_s})
        EXPECT_EQ(publicPreviewCountLine(kind, 1500), u"1.5K "_s + l10n::tr("участников"));
}

class PublicPreviewScreenTest : public ModalTest {
protected:
    // Both the service and the user are cleared, so the screen is seen as by a visitor who has not
    // signed in.
    PublicPreviewScreenTest() {
        state.service = nullptr;
        state.auth().user.reset();
    }
    PublicPreviewScreen *open() { return show(new PublicPreviewScreen(state, &window)); }
    template <class T = QWidget>
    T *find(const char *name) const {
        // Null means either that no child has this name or that it is of another type, so callers
        // that need the part assert it first.
        return dynamic_cast<T *>(view->findChild<QWidget *>(QString::fromLatin1(name)));
    }
    /// The screen's buttons (the kit's views carry no meta-object of their own).
    QList<GradientButton *> buttons() const {
        QList<GradientButton *> out;
        for (QWidget *w : view->findChildren<QWidget *>())
            if (auto *b = dynamic_cast<GradientButton *>(w)) out << b;
        return out;
    }
};

TEST_P(PublicPreviewScreenTest, LoadingShowsOnlyItsText) {
    // The preview is requested but none is held, which is the loading state.
    state.previews.publicPreviewRequested = true;
    open();
    auto *spinner = find<TextBlock>("previewSpinner");
    ASSERT_TRUE(spinner);
    EXPECT_EQ(spinner->text(), l10n::tr("Загрузка…"));
    EXPECT_FALSE(find("previewTopBar"));
    EXPECT_FALSE(find("previewInfoCard"));
    EXPECT_TRUE(buttons().isEmpty());
}

TEST_P(PublicPreviewScreenTest, AChannelShowsItsBadgesAndAGroupHidesThem) {
    const struct {
        const char *kind;
        bool group;
        bool badgesShown;
        const char *username, *description;
    } cases[] = {
        {"channel", false, true, "hadrel_news", "Новости"},
        {"group", true, false, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        InvitePreview p = invite("c", "Новости Hadrel", c.kind, 25'400'000);
        p.chat.group = c.group;
        // Both cases carry the same verified mark and name badge. Only the badge icons may differ
        // between them; the verified mark stays for the group too.
        p.chat.verified = true;
        p.chat.nameBadges = {u"identity"_s};
        p.chat.username = QString::fromLatin1(c.username);
        p.chat.description = QString::fromUtf8(c.description);
        state.holdPublicPreview(p);
        open();
        ASSERT_TRUE(find("previewTopBar"));
        auto *name = find<NameCluster>("previewName");
        ASSERT_TRUE(name);
        EXPECT_TRUE(name->verifiedBadge());
        EXPECT_EQ(name->badgeIcons() != nullptr, c.badgesShown);
        EXPECT_EQ(find("previewUsername") != nullptr, !QString::fromLatin1(c.username).isEmpty());
        EXPECT_EQ(find("previewDescription") != nullptr, !QString::fromUtf8(c.description).isEmpty());
        auto *count = find<TextBlock>("previewCount");
        ASSERT_TRUE(count);
        // 25,400,000 reads as "25M", followed by the word for the kind.
        EXPECT_EQ(count->text(), publicPreviewCountLine(QString::fromLatin1(c.kind), 25'400'000));
        testing_support::savePicture(*view, u"public_preview_%1_%2"_s.arg(QLatin1String(c.kind)).arg(int(GetParam())));
    }
}

TEST_P(PublicPreviewScreenTest, AWideWindowKeepsItsCaptionAboveThePage) {
    state.holdPublicPreview(invite("c", "Новости", "channel", 3));
    open();
    auto *screen = static_cast<PublicPreviewScreen *>(view);
    ASSERT_TRUE(screen->captionBar());
    EXPECT_EQ(screen->captionBar()->geometry(), QRect(0, 0, window.width(), titlebar::kHeight));
    QWidget *bar = find("previewTopBar");
    ASSERT_TRUE(bar);
    // The bar's position is mapped into the screen's coordinates, since its own y is relative to
    // its parent.
    EXPECT_EQ(bar->mapTo(view, QPoint()).y(), titlebar::kHeight);

    // A narrow window is the phone's layout: no caption, the bar at the top.
    window.resize(600, 800);
    // The view is resized by hand to match the window, so that it lays itself out for the narrow
    // width.
    view->setGeometry(window.rect());
    pump();
    EXPECT_FALSE(screen->captionBar());
    // Looked up again by name, because the earlier pointer may belong to the wide layout.
    EXPECT_EQ(find("previewTopBar")->mapTo(view, QPoint()).y(), 0);
}

TEST_P(PublicPreviewScreenTest, BothButtonsLeaveForTheGate) {
    for (int which : {0, 1}) {
        // Held afresh for each button, since the first press already leaves the preview.
        state.holdPublicPreview(invite("c", "Новости", "channel", 3));
        open();
        const QList<GradientButton *> shown = buttons();
        // An assertion, because at() below needs both buttons to exist.
        ASSERT_EQ(shown.size(), 2);
        click(shown.at(which));
        EXPECT_FALSE(state.previews.publicPreviewRequested) << which;
    }
}

INSTANTIATE_TEST_SUITE_P(Themes, PublicPreviewScreenTest, ::testing::Values(AppTheme::dark, AppTheme::light));

}  // namespace

}  // namespace public_preview_screen_test
