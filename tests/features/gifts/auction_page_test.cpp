// The auction page over the in-memory facade: its numbers, the sections a home gives in either
// layout, the switch at 900 px, the first load's retry and the kept page on a failed reload, the
// remind toggle beside another writer, the reload after a pushed page or a purchase, and
// overlapping loads.

#include "shop_fixture.h"

#include "features/gifts/auction_page.h"
#include "features/gifts/auction_parts.h"
#include "features/gifts/gift_kit.h"
#include "features/gifts/gift_prefs.h"
#include "features/gifts/gift_reminders.h"
#include "features/gifts/gift_scroll.h"
#include "features/gifts/gifts.h"
#include "services/rpc_error.h"

#include <QTest>

namespace auction_page_test {

using namespace Qt::Literals::StringLiterals;
using shop_fixture::collection;
using shop_fixture::home;
using shop_fixture::ownGift;
using testing_support::waitUntil;
using Status = GiftCollectionStatus;

namespace {

// Both parameters are taken by value, so the coroutine frame owns them for as long as it lives. A
// QCoro task starts running when it is called, so the id is already recorded when the call
// returns.
QCoro::Task<> recordBuy(std::shared_ptr<QStringList> bought, GiftCollection collection) {
    bought->append(collection.id);
    co_return;
}

class AuctionTest : public shop_fixture::ShopTest {
protected:
    // The page openers are shared by the whole process. Resetting them keeps the buy flow set by
    // one test from being used in another.
    ~AuctionTest() override { giftPageOpeners() = {}; }

    /// Opens the page in a window `width` wide over `shown`, once its first load has ended.
    AuctionPage *open(int width, const GiftsHome &shown, QList<GiftItem> mine = {}) {
        // The width is set before the page exists, so the first layout is already the narrow or
        // the wide one under test.
        resizeHost(width);
        facade.reply("getGiftsHome", shown);
        facade.reply("listMyGifts", mine);
        auto *page = new AuctionPage;
        // A second call within a test replaces the earlier page, so pointers to that page or its
        // parts must not be used afterwards.
        if (stack->depth() > 0) delete stack->pageAt(0);
        stack->setFirst(page);
        settle();
        // Having a home marks the end of the first load. The settling after it lets the sections
        // built from that home take their sizes.
        EXPECT_TRUE(waitUntil([&] { return page->home().has_value(); }));
        settle();
        return page;
    }
    // This reads the store itself and not the page, so a test can tell a flipped button from a
    // saved reminder. A missing key gives an empty list.
    QStringList storedReminders() const {
        return prefs->getStringList(QString::fromLatin1(gift_keys::kGiftReminders)).value_or(QStringList{});
    }
};

}  // namespace

TEST(AuctionNumbers, ProgressRemainingPercentAndTheBannerLine) {
    // Two of three sold is 66.7 percent and rounds to 67. A total of zero must give 0 rather than
    // divide by zero.
    const struct {
        int total, sold;
        qint64 remaining;
        int percent;
    } cases[] = {{100, 33, 67, 33}, {3, 2, 1, 67}, {0, 0, 0, 0}, {100, 100, 0, 100}};
    for (const auto &c : cases) {
        const GiftCollection g = collection(u"c"_s, Status::OnSale, c.total, c.sold);
        EXPECT_EQ(auction::remaining(g), c.remaining) << c.total << "/" << c.sold;
        EXPECT_EQ(auction::percent(g), c.percent) << c.total << "/" << c.sold;
    }
    EXPECT_EQ(auction::progress(collection(u"c"_s, Status::OnSale, 0, 0)), 0.0);

    QList<GiftItem> five;
    // Two legendary gifts and three rare ones, which the subtitle counts as "5" and "2". With no
    // legendary gift, as in the single-gift case, the second part is left out.
    for (int i = 0; i < 5; ++i) five.append(ownGift(QString::number(i), i < 2 ? u"leg"_s : u"rare"_s));
    EXPECT_EQ(auction::myGiftsSubtitle({}), u"Пока пусто"_s);
    EXPECT_EQ(auction::myGiftsSubtitle({ownGift(u"a"_s)}), u"1 подарок"_s);
    EXPECT_EQ(auction::myGiftsSubtitle(five), u"5 подарков · 2 легенд."_s);

    // Three minis stack with the middle on top and turn outwards; one stands upright.
    Minis three(five.mid(0, 3), true);
    // The order lists indexes from first painted to last, so index 1, the middle gift, covers its
    // neighbours.
    EXPECT_EQ(three.paintOrder(), (QList<int>{0, 2, 1}));
    EXPECT_EQ(three.tiltOf(0), -10);
    EXPECT_EQ(three.tiltOf(2), 10);
    Minis one({five.first()}, false);
    EXPECT_EQ(one.paintOrder(), QList<int>{0});
    EXPECT_EQ(one.tiltOf(0), 0);
}

TEST_F(AuctionTest, StoredRemindersReadAsASetInTheirOrderAndAnythingElseAsEmpty) {
    const QString key = QString::fromLatin1(gift_keys::kGiftReminders);
    // Loading is a coroutine, so the helper blocks until it finishes and hands back a plain list.
    const auto load = [this] { return QCoro::waitFor(GiftReminders::load(*prefs)); };
    EXPECT_TRUE(load().isEmpty()) << "no key";
    // The key holds a string where a list is expected. That must read as no reminders instead of
    // failing.
    prefs->setString(key, u"s1"_s);
    EXPECT_TRUE(load().isEmpty()) << "a value of another kind";
    prefs->setStringList(key, {u"b"_s, u"a"_s, u"b"_s});
    EXPECT_EQ(load(), (QStringList{u"b"_s, u"a"_s})) << "repeats drop, the order stays";
    QCoro::waitFor(GiftReminders::save(*prefs, {u"z"_s, u"a"_s}));
    EXPECT_EQ(storedReminders(), (QStringList{u"z"_s, u"a"_s}));
}

// The third collection has an unspecified status. It must give neither a row nor a section, which
// is why only two rows are expected from three collections.
TEST_F(AuctionTest, SoldOutOnlyShowsTheBannerItsRowsAndTheNote) {
    AuctionPage *page =
        open(420, home({collection(u"a"_s, Status::SoldOut, 100, 100), collection(u"b"_s, Status::SoldOut, 50, 50),
                        collection(u"x"_s, Status::Unspecified)}));
    ASSERT_NE(page->banner(), nullptr);
    EXPECT_EQ(page->banner()->subtitle(), u"Пока пусто"_s);
    EXPECT_EQ(page->banner()->minis(), nullptr);
    EXPECT_EQ(page->captions(), QStringList{u"Распродано"_s});
    ASSERT_EQ(page->soldRows().size(), 2);
    EXPECT_EQ(page->soldRows()[0]->collection().id, u"a"_s);
    EXPECT_TRUE(page->noteShown());
    EXPECT_EQ(page->soonGrid(), nullptr);
    EXPECT_EQ(page->carousel(), nullptr);
    EXPECT_TRUE(page->heroes().isEmpty());
}

TEST_F(AuctionTest, TheNarrowCarouselHasPagerAndDotsOnlyForTwoOrMore) {
    AuctionPage *page = open(420, home({collection(u"a"_s, Status::OnSale)}));
    ASSERT_NE(page->carousel(), nullptr);
    EXPECT_EQ(page->carousel()->cards().size(), 1);
    EXPECT_EQ(page->carousel()->pager(), nullptr);
    EXPECT_TRUE(page->carousel()->dotWidths().isEmpty());
    EXPECT_EQ(page->carousel()->cards()[0]->soldText(), u"Продано 37 из 100"_s);
    EXPECT_EQ(page->carousel()->cards()[0]->percentText(), u"37%"_s);

    page = open(420, home({collection(u"a"_s, Status::OnSale), collection(u"b"_s, Status::OnSale)}));
    HeroCarousel *carousel = page->carousel();
    ASSERT_NE(carousel, nullptr);
    ASSERT_NE(carousel->pager(), nullptr);
    // The dot of the current page is 20 wide and the others 6, so the widths tell which page is
    // shown.
    EXPECT_EQ(carousel->dotWidths(), (QList<double>{20, 6}));
    // The height follows the card's width: a card 300 wide gives 300 + 178 + 22 = 500.
    EXPECT_EQ(carousel->height(), carousel->cards()[0]->width() + 178 + 22);
    // The page shown survives a reload.
    carousel->pager()->setPage(1, false);
    EXPECT_EQ(carousel->dotWidths(), (QList<double>{6, 20}));
    // The balance of 900 serves as a marker: once the page reports it, the new home has been
    // applied.
    facade.reply("getGiftsHome", home({collection(u"a"_s, Status::OnSale), collection(u"b"_s, Status::OnSale)}, 900));
    // The pill pushes the wallet page, and coming back from it is what starts the reload.
    QTest::mouseClick(page->balancePill(), Qt::LeftButton);
    stack->maybePop();
    ASSERT_TRUE(waitUntil([&] { return page->home()->balance == 900; }));
    // The old pointer is only compared here, never followed, because the reload replaces the
    // carousel.
    ASSERT_NE(page->carousel(), carousel) << "built anew for the new home";
    settle();
    EXPECT_EQ(page->carousel()->pager()->page(), 1) << "the pager shows the kept page";
    EXPECT_EQ(page->carousel()->index(), 1);
}

TEST_F(AuctionTest, TheLayoutSwitchesAtNineHundredPixels) {
    // The list is shared because both the opener and the coroutine it starts hold on to it.
    auto bought = std::make_shared<QStringList>();
    // The lambda is not a coroutine itself. It passes its capture on by value, so the running task
    // does not depend on the lambda staying alive.
    giftPageOpeners().buyFlow = [bought](QWidget *, GiftCollection c) { return recordBuy(bought, std::move(c)); };
    const GiftsHome shown = home({collection(u"a"_s, Status::OnSale), collection(u"s1"_s, Status::Soon),
                                  collection(u"s2"_s, Status::Soon), collection(u"z"_s, Status::SoldOut)});
    // The two widths lie on either side of the switch: 899 is still narrow and 900 is already
    // wide.
    const struct {
        int width;
        bool wide;
        int columns, gap;
    } cases[] = {{899, false, 2, 12}, {900, true, 4, 16}};
    for (const auto &c : cases) {
        AuctionPage *page = open(c.width, shown);
        EXPECT_EQ(page->wideLayout(), c.wide) << c.width;
        ASSERT_NE(page->soonGrid(), nullptr);
        EXPECT_EQ(page->soonGrid()->columns(), c.columns) << c.width;
        EXPECT_EQ(page->soonGrid()->gap(), c.gap) << c.width;
        // The gaps are taken off before dividing. With four columns there are three gaps of 16, so
        // a grid 848 wide gives cards of (848 - 48) / 4 = 200.
        EXPECT_EQ(page->soonGrid()->cardWidth(), (page->soonGrid()->width() - (c.columns - 1) * c.gap) / c.columns);
        // Collections on sale appear in one form only: a carousel in the narrow layout, hero cards
        // in the wide one.
        EXPECT_EQ(page->carousel() != nullptr, !c.wide) << c.width;
        EXPECT_EQ(page->heroes().size(), c.wide ? 1 : 0) << c.width;
        ASSERT_NE(page->balancePill(), nullptr);
        EXPECT_EQ(page->balancePill()->chipShown(), c.wide) << c.width;
        // Thousands are separated by U+202F, a narrow no-break space, so an ordinary space in the
        // expected text would not match.
        EXPECT_EQ(page->balancePill()->accessibleName(), u"Баланс перьев: 1\u202F500"_s);
        EXPECT_EQ(page->captions(), (QStringList{u"Скоро"_s, u"Распродано"_s}));
    }

    // A purchase from the hero card reloads the page when its flow ends.
    AuctionPage *page = static_cast<AuctionPage *>(stack->pageAt(0));
    // Both passes of the loop have already loaded, so the count is taken now and only the
    // difference is checked.
    const int loads = facade.callCount("getGiftsHome");
    facade.reply("getGiftsHome", home({collection(u"a"_s, Status::OnSale, 100, 38)}, 1250));
    GiftButton *buy = page->heroes().first()->buyButton();
    ASSERT_TRUE(buy->isActive());
    QTest::mouseClick(buy, Qt::LeftButton);
    // No waiting is needed, as the buy flow runs within the click.
    EXPECT_EQ(*bought, QStringList{u"a"_s});
    ASSERT_TRUE(waitUntil([&] { return page->home()->balance == 1250; }));
    EXPECT_EQ(facade.callCount("getGiftsHome"), loads + 1);
    // The same base count fits the second method because each load asks for the home and the gifts
    // together.
    EXPECT_EQ(facade.callCount("listMyGifts"), loads + 1);
    // Pages still to come leave their controls inert: no hand cursor, nothing to open.
    EXPECT_FALSE(page->heroes().first()->viewButton()->isActive());
    EXPECT_EQ(page->banner()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(AuctionTest, AFailedFirstLoadOffersRetryAndAFailedReloadKeepsThePage) {
    facade.fail("getGiftsHome", std::make_exception_ptr(RpcError(RpcCode::Unavailable, u"down"_s)));
    // The page is made by hand because open() waits for a home, which a failed load never
    // delivers.
    auto *page = new AuctionPage;
    stack->setFirst(page);
    ASSERT_TRUE(waitUntil([&] { return page->retryView() != nullptr; }));
    EXPECT_FALSE(page->spinnerShown());
    EXPECT_EQ(page->balancePill(), nullptr) << "no balance before a home is known";

    // The reply is prepared before the click, since retrying starts the load at once.
    facade.reply("getGiftsHome", home({collection(u"a"_s, Status::SoldOut)}));
    QTest::mouseClick(page->retryView()->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->home().has_value(); }));
    EXPECT_EQ(page->retryView(), nullptr);
    EXPECT_EQ(page->soldRows().size(), 1);

    // A reload that fails (here on the way back from the wallet) keeps what is shown.
    facade.fail("listMyGifts", std::make_exception_ptr(RpcError(RpcCode::Unavailable, u"down"_s)));
    QTest::mouseClick(page->balancePill(), Qt::LeftButton);
    ASSERT_EQ(stack->depth(), 2);
    stack->maybePop();
    // The error mark is the only sign of a failed reload, because the retry view is kept for a
    // page that has nothing to show.
    ASSERT_TRUE(waitUntil([&] { return page->hasError(); }));
    EXPECT_EQ(page->retryView(), nullptr);
    EXPECT_EQ(page->soldRows().size(), 1);
}

TEST_F(AuctionTest, TheRemindToggleFlipsAtOnceStoresAndKeepsAnotherWritersReminder) {
    AuctionPage *page = open(420, home({collection(u"s1"_s, Status::Soon), collection(u"s2"_s, Status::Soon)}));
    ASSERT_NE(page->soonGrid(), nullptr);
    SoonCard *first = page->soonGrid()->cards()[0];
    EXPECT_EQ(first->remindButton()->accessibleName(), u"Напомнить"_s);
    QTest::mouseClick(first->remindButton(), Qt::LeftButton);
    EXPECT_TRUE(first->reminded());
    EXPECT_EQ(first->remindButton()->accessibleName(), u"Напомним"_s);
    // The store already holds the id right after the click, without any waiting.
    EXPECT_EQ(storedReminders(), QStringList{u"s1"_s});

    // The collection page stores a reminder of its own while this page is open.
    prefs->setStringList(QString::fromLatin1(gift_keys::kGiftReminders), {u"s1"_s, u"other"_s});
    SoonCard *second = page->soonGrid()->cards()[1];
    QTest::mouseClick(second->remindButton(), Qt::LeftButton);
    // The toggle has to work from what is stored at that moment. Writing the page's own list would
    // give s1 and s2 and lose "other". The new id goes to the end.
    EXPECT_EQ(storedReminders(), (QStringList{u"s1"_s, u"other"_s, u"s2"_s}));
    // Switching off takes out only this card's id and leaves the others in their order.
    QTest::mouseClick(first->remindButton(), Qt::LeftButton);
    EXPECT_FALSE(first->reminded());
    EXPECT_EQ(storedReminders(), (QStringList{u"other"_s, u"s2"_s}));
}

TEST_F(AuctionTest, ReturningFromAPushedPageReloads) {
    AuctionPage *page = open(1280, home({collection(u"a"_s, Status::OnSale)}));
    const int loads = facade.callCount("getGiftsHome");
    // The new reply is in place before the wallet opens. A reload at the wrong moment would
    // therefore show up in the call count.
    facade.reply("getGiftsHome", home({collection(u"a"_s, Status::OnSale)}, 3000));
    QTest::mouseClick(page->balancePill(), Qt::LeftButton);
    ASSERT_EQ(stack->depth(), 2);
    EXPECT_EQ(stack->top()->objectName(), u"WalletPage"_s);
    settle();
    // Pushing a page must not reload by itself; the load belongs to the return.
    EXPECT_EQ(facade.callCount("getGiftsHome"), loads);
    stack->maybePop();
    ASSERT_TRUE(waitUntil([&] { return page->home()->balance == 3000; }));
    // Exactly one more request: returning must not start the load twice.
    EXPECT_EQ(facade.callCount("getGiftsHome"), loads + 1);
    EXPECT_EQ(page->balancePill()->accessibleName(), u"Баланс перьев: 3\u202F000"_s);
}

TEST_F(AuctionTest, OnlyTheLatestStartedLoadApplies) {
    // The three homes are told apart by balance: 1 is the remembered one, 2000 answers the later
    // load and 100 the earlier.
    state->gifts().lastHome = home({collection(u"a"_s, Status::OnSale)}, 1);
    // Holding keeps the first load unanswered, so whatever the page shows now can only come from
    // the remembered home.
    facade.hold("getGiftsHome");
    auto *page = new AuctionPage;
    stack->setFirst(page);
    settle();
    ASSERT_TRUE(page->home().has_value()) << "the last home shows at once";
    EXPECT_FALSE(page->spinnerShown());
    facade.stopHolding("getGiftsHome");  // the first load waits on
    facade.hold("getGiftsHome");
    QTest::mouseClick(page->balancePill(), Qt::LeftButton);
    // Popping the wallet starts the second load while the first is still waiting.
    stack->maybePop();
    settle();
    ASSERT_EQ(facade.callCount("getGiftsHome"), 2);
    // Released newest first: the later load answers first, the earlier one last.
    facade.reply("getGiftsHome", home({collection(u"a"_s, Status::OnSale)}, 2000));
    // Replies are handed out in the order they are released, so this one goes to the first load.
    // Its sold-out collection would leave a visible row if it were applied.
    facade.reply("getGiftsHome", home({collection(u"a"_s, Status::SoldOut)}, 100));
    facade.release("getGiftsHome");
    // Any change from the remembered balance ends the wait, so a wrong winner is caught by the
    // check below instead of a timeout.
    ASSERT_TRUE(waitUntil([&] { return page->home()->balance != 1; }));
    // This gives the outdated answer time to arrive, without which the test could pass before the
    // overwrite it guards against.
    settle();
    EXPECT_EQ(page->home()->balance, 2000);
    EXPECT_TRUE(page->soldRows().isEmpty());
}

}  // namespace auction_page_test
