// The donation page: the rouble formatting and the tiers, then the page offscreen in both
// themes: the choice and the rolling certificate, reduced motion, the payment start with its
// busy state and toast, a late answer after leaving, and the choice of layout.

#include "features/settings/sponsor_section.h"
#include "platform/preferences/preferences_store.h"
#include "state/app_state.h"
#include "support/ui_test.h"
#include "support/widget_picture.h"
#include "widgets/kit_rows.h"
#include "widgets/hologram.h"
#include "widgets/membership_card.h"
#include "widgets/rolling_amount.h"
#include "widgets/tilt_card.h"

#include <QCoro/QCoroTimer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace settings_sponsor_test {

namespace {

using namespace Qt::StringLiterals;
using testing_support::waitUntil;

// Checks the rouble texts and tiers as plain values, then drives real widgets in an offscreen
// window. The fixture builds an AppState and a shared checkout gate; a tap picks a tier, paying
// hands its code to the gate, and the section stays busy until the test releases the answer. That
// answer comes back through the event loop, so tests must wait for it before looking at the toast.
// The certificate test stands apart from the fixture and compares rendered pictures pixel by
// pixel.
const QString kNbsp(QChar(0x00A0));

TEST(SponsorFormat, GroupsThousandsWithNoBreakSpaces) {
    struct Case {
        qint64 n;
        QString thousands;
    };
    const Case cases[] = {{0, u"0"_s},
                          {100, u"100"_s},
                          {999, u"999"_s},
                          {1000, "1" + kNbsp + "000"},
                          {25000, "25" + kNbsp + "000"},
                          {1000000, "1" + kNbsp + "000" + kNbsp + "000"}};
    for (const Case &c : cases) {
        EXPECT_EQ(settings::formatThousands(c.n), c.thousands) << c.n;
        EXPECT_EQ(settings::formatRub(c.n), c.thousands + kNbsp + u"₽"_s) << c.n;
        // Reading a formatted amount back must give the same number, separators and sign ignored.
        EXPECT_EQ(settings::_rubles(settings::formatRub(c.n)), c.n);
    }
    // Ordinary spaces are accepted on reading too, and a text without digits reads as 0.
    EXPECT_EQ(settings::_rubles(u"1 000 ₽"_s), 1000);
    EXPECT_EQ(settings::_rubles(QString()), 0);
    EXPECT_EQ(settings::_rubles(u"₽"_s), 0);
}

TEST(SponsorFormat, TiersAreTheSevenAmountsInOrder) {
    const auto &tiers = settings::sponsorAmounts();
    // Stops the test on a wrong count, since the loop below indexes amounts by tier.
    ASSERT_EQ(tiers.size(), 7);
    const qint64 amounts[] = {100, 250, 500, 1000, 5000, 10000, 25000};
    for (int i = 0; i < tiers.size(); ++i) {
        EXPECT_EQ(QString::fromLatin1(tiers[i].code), u"sponsor"_s + QString::number(amounts[i]));
        EXPECT_EQ(tiers[i].priceLabel, settings::formatRub(settings::_rubles(tiers[i].priceLabel)));
        EXPECT_EQ(settings::_rubles(tiers[i].priceLabel), amounts[i]);
        EXPECT_FALSE(tiers[i].priceLabel.contains(QLatin1Char(' ')));
        // The icon of a made-up title stands for the fallback, so a tier title that loses its own
        // icon fails here.
        EXPECT_NE(settings::_amountIcon(QString::fromUtf8(tiers[i].title)), settings::_amountIcon(u"Что-то"_s));
    }
}

// A checkout that records the codes and answers `text` once the test releases it.
struct CheckoutGate {
    QStringList codes;
    bool released = false;
    std::optional<QString> text;
};

// The gate is taken by value so that the coroutine frame shares ownership and can go on polling
// after the section that started it is gone.
QCoro::Task<std::optional<QString>> gatedCheckout(std::shared_ptr<CheckoutGate> gate) {
    while (!gate->released) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    co_return gate->text;
}

// A tilt card drawn at pixel ratio 2, as on a high-density screen.
QImage sponsorShot(QWidget *w) { return testing_support::renderedAtRatio(w, 2); }

// The certificate leans from a picture of its face kept between pointer moves, repainting only
// the hologram on each step: texts changed while it leans must show as on a certificate built
// with them, and the steps' partial repaints must leave the rest of the face as it was.
TEST(SponsorCertificateTilt, TextsChangedWhileLeaningShowAsOnAFreshCertificate) {
    QTemporaryDir dir;
    platform::PreferencesStore prefs{dir.filePath(u"prefs.json"_s)};
    QWidget window;
    window.resize(800, 300);
    // The window owns the state, and the preferences are declared before the window, so they
    // outlive the state that points to them.
    auto *state = new AppState(AppStateEnv{.preferences = &prefs}, &window);
    state->settings.reduceMotion = false;
    const auto make = [&](const QString &title, const QString &owner, int x) {
        auto *c = new settings::SponsorCertificate(*state, {settings::formatRub(1000), title}, owner, 0, &window);
        c->setGeometry(x, 0, 352, c->heightForWidth(352));
        c->show();
        return c;
    };
    const auto lean = [](settings::SponsorCertificate *c, int step) {
        TiltCard *t = c->tiltCard();
        // Step 5 aims at 20 + 37 * 5 = 205 across and 10 + 23 * 5 = 125 down from the card's
        // corner. Equal steps give both certificates the same lean, which the comparison needs.
        t->_aim(t->cardRect().topLeft() + QPointF(20 + 37 * step, 10 + 23 * step));
    };
    settings::SponsorCertificate *leaning = make(u"Месяц машин"_s, u"Ада Лавлейс"_s, 0);
    window.show();
    // Delivers pending deleteLater calls now, because no event loop runs at this point.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(leaning->tiltCard(), nullptr);
    for (int step = 0; step < 5; ++step) {
        lean(leaning, step);
        // Drawing at each step gets the kept picture of the face in use before the texts change;
        // without it, a stale one could not show up.
        sponsorShot(leaning->tiltCard());
    }
    leaning->setValues({settings::formatRub(1000), u"Опора"_s}, u"Грейс Хоппер"_s);
    lean(leaning, 5);
    const QImage changed = sponsorShot(leaning->tiltCard());

    settings::SponsorCertificate *fresh = make(u"Опора"_s, u"Грейс Хоппер"_s, 400);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    lean(fresh, 5);
    EXPECT_EQ(changed, sponsorShot(fresh->tiltCard()));

    // The face repainted part by part, as the steps do it, comes out as repainted whole. (The
    // seal is repainted whole: the painter's clipped fills of it may round differently.)
    QWidget *face = static_cast<MembershipCard *>(fresh->tiltCard()->content())->child();
    ASSERT_NE(face, nullptr);
    const QRect seal = fresh->hologram()->geometry();
    QImage parts(face->size() * 2, QImage::Format_ARGB32_Premultiplied);
    parts.setDevicePixelRatio(2);
    // A new QImage holds undefined pixels, so it has to be cleared before parts are painted into
    // it.
    parts.fill(Qt::transparent);
    face->render(&parts, seal.topLeft(), QRegion(seal));
    for (int y = 0; y < face->height(); y += 30)
        for (int x = 0; x < face->width(); x += 44) {
            // Tiles of 44 by 30 cover the face, each with the seal cut out because that is already
            // painted.
            const QRegion part = QRegion(x, y, 44, 30) - seal;
            // A tile wholly inside the seal must be skipped: render takes an empty region to mean
            // the whole widget. The offset is the part's own corner, so each part lands where it
            // belongs.
            if (!part.isEmpty()) face->render(&parts, part.boundingRect().topLeft(), part);
        }
    EXPECT_EQ(parts, sponsorShot(face));
}

// Runs each TEST_P once per theme. Members are destroyed in reverse order, so the window goes
// first with its child state and section, then the preferences, then the directory.
class SponsorTest : public ::testing::TestWithParam<AppTheme> {
protected:
    SponsorTest() {
        state = new AppState(AppStateEnv{.preferences = &prefs}, &window);
        state->appearance.theme = GetParam();
        state->settings.reduceMotion = false;
        state->overlays.own.name = u"Ада Лавлейс"_s;
        // The hook is global and captures this fixture, so the destructor has to clear it.
        setKitSelectionClick([this] { ++clicks; });
    }
    ~SponsorTest() override { setKitSelectionClick({}); }

    // The defaults, 700 in a window of 1200, give the wide layout. Flags such as reduceMotion are
    // set by the tests before this call, so the page is built with them.
    settings::SponsorSection *open(int width = 700, int windowWidth = 1200) {
        window.resize(windowWidth, 900);
        // The callback captures this copy rather than the fixture, so a checkout in progress keeps
        // the gate alive by itself.
        std::shared_ptr<CheckoutGate> g = gate;
        section = new settings::SponsorSection(
            *state,
            [g](QString code) {
                g->codes.append(code);
                return gatedCheckout(g);
            },
            &window);
        section->resize(width, section->heightForWidth(width));
        window.show();
        section->show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return section;
    }
    // The row index is also the tier index, and the row is looked up anew on each tap.
    void tap(int row) {
        QWidget *w = section->view()->rows().at(row);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    QString shownAmount() const { return section->view()->certificate()->amount()->shownText(); }

    QTemporaryDir dir;
    platform::PreferencesStore prefs{dir.filePath(u"prefs.json"_s)};
    QWidget window;
    AppState *state;
    // Owned by the window unless a test deletes it first; Qt then takes it off the window's
    // children.
    settings::SponsorSection *section = nullptr;
    std::shared_ptr<CheckoutGate> gate = std::make_shared<CheckoutGate>();
    int clicks = 0;
};

TEST_P(SponsorTest, OpensOnTheMiddleTierAndRollsToAChosenOne) {
    open();
    // Index 2 in the tier table is the 500 rouble tier.
    EXPECT_EQ(section->selected(), 2);
    EXPECT_EQ(shownAmount(), "500" + kNbsp + u"₽"_s);
    EXPECT_EQ(section->view()->certificate()->nameText(), u"АДА ЛАВЛЕЙС"_s);
    EXPECT_NE(section->view()->certificate()->tiltCard(), nullptr);
    testing_support::savePicture(*section, GetParam() == AppTheme::dark ? u"sponsor_dark"_s : u"sponsor_light"_s);

    tap(2);  // the chosen tier: nothing
    EXPECT_EQ(clicks, 0);
    tap(6);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(section->selected(), 6);
    EXPECT_TRUE(section->view()->certificate()->amount()->isRolling());
    // Every amount shown while it rolls; a loaded machine may skip frames, never all of them.
    QList<qint64> shown;
    ASSERT_TRUE(waitUntil([&] {
        const qint64 now = settings::_rubles(shownAmount());
        if (shown.isEmpty() || shown.last() != now) shown << now;
        return !section->view()->certificate()->amount()->isRolling();
    }));
    // A value strictly between the two tiers shows that the amount passed through intermediate
    // numbers instead of jumping.
    EXPECT_TRUE(std::any_of(shown.cbegin(), shown.cend(), [](qint64 v) { return v > 500 && v < 25000; }))
        << shown.size();
    // Repeats were dropped while collecting, so this checks that the amount never ran backwards on
    // its way up.
    EXPECT_TRUE(std::is_sorted(shown.cbegin(), shown.cend()));
    EXPECT_EQ(shownAmount(), "25" + kNbsp + u"000"_s + kNbsp + u"₽"_s);
}

TEST_P(SponsorTest, ReducedMotionShowsAFlatCardThatDoesNotRoll) {
    state->settings.reduceMotion = true;
    state->overlays.own.name.clear();
    open();
    EXPECT_EQ(section->view()->certificate()->tiltCard(), nullptr);
    // An empty own name gives this fixed text in place of the owner.
    EXPECT_EQ(section->view()->certificate()->nameText(), u"HADREL MEMBER"_s);
    tap(6);
    EXPECT_FALSE(section->view()->certificate()->amount()->isRolling());
    // Read without waiting: with reduced motion the final amount is there right after the tap.
    EXPECT_EQ(shownAmount(), "25" + kNbsp + u"000"_s + kNbsp + u"₽"_s);
}

TEST_P(SponsorTest, PayIsBusyUntilTheAnswerAndToastsIt) {
    open();
    tap(0);
    PillButton *pay = section->view()->payButton();
    QTest::mouseClick(pay, Qt::LeftButton, {}, pay->rect().center());
    EXPECT_TRUE(section->busy());
    EXPECT_EQ(section->view()->payButton()->label(), u"Открываем оплату…"_s);
    QTest::mouseClick(section->view()->payButton(), Qt::LeftButton, {}, pay->rect().center());
    section->_pay();
    // One code after two clicks and a direct call shows that further payments are ignored while
    // one is busy.
    EXPECT_EQ(gate->codes, QStringList{u"sponsor100"_s});

    gate->text = u"Не удалось открыть оплату"_s;
    gate->released = true;
    // The gate is polled every 5 ms from the event loop, so busy clears only once that loop has
    // run.
    ASSERT_TRUE(waitUntil([&] { return !section->busy(); }));
    EXPECT_EQ(section->view()->payButton()->label(), u"Поддержать проект"_s);
    EXPECT_EQ(state->composer.toast, std::optional<QString>(u"Не удалось открыть оплату"_s));
    // Paying leaves the chosen tier as it was.
    EXPECT_EQ(section->selected(), 0);
}

TEST_P(SponsorTest, AnAnswerAfterLeavingShowsNoToast) {
    open();
    section->_pay();
    // Leaves the page while the checkout still waits; the gate lives on and answers with nobody to
    // show it.
    delete section;
    gate->text = u"Оплата пока не подключена. Подключим чуть позже."_s;
    gate->released = true;
    // 40 ms leaves room for several 5 ms polls, so the late answer has its chance to arrive before
    // the toast is checked.
    QTest::qWait(40);
    EXPECT_EQ(state->composer.toast, std::nullopt);
}

TEST_P(SponsorTest, WideLayoutFromFiveHundredTwentyInADesktopWindow) {
    struct Case {
        int width;
        int window;
        bool wide;
    };
    // The pair 519 and 520 pins the inclusive limit on the section's width. The last row has ample
    // width but a window of 999, and stays narrow because the window counts too.
    const Case cases[] = {{519, 1200, false}, {520, 1200, true}, {700, 1200, true}, {700, 999, false}};
    for (const Case &c : cases) {
        open(c.width, c.window);
        EXPECT_EQ(section->view()->isWide(), c.wide) << c.width << " in " << c.window;
        if (c.width == 700) testing_support::savePicture(*section, c.wide ? u"sponsor_wide"_s : u"sponsor_narrow"_s);
        // Removed so that the next case opens its section in a window without the previous one.
        delete section;
    }
}

INSTANTIATE_TEST_SUITE_P(Themes, SponsorTest, ::testing::Values(AppTheme::dark, AppTheme::light));

}  // namespace

}  // namespace settings_sponsor_test
