// The window's desktop notifications over the fake notifier: set-up once or never, nothing shown
// or queued before it, one service per window engine, the body escaped for markup-reading
// notifiers only, route payloads and stacked notifications.

#include "platform/engine/engine.h"
#include "platform/notifications/desktop_notifier.h"
#include "services/notify_service.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <stdexcept>

namespace notify_service_test {

namespace {

using Post = platform::FakeDesktopNotifier::Post;

// Keeps a plain pointer to the fake, taken before ownership moves into the service, so notifier is
// valid only while service lives. An answer of std::nullopt plays a notifier whose set-up fails.
struct FakeService {
    explicit FakeService(std::optional<platform::NotifierTraits> answer = platform::NotifierTraits{}) {
        auto made = std::make_unique<platform::FakeDesktopNotifier>();
        made->answer = answer;
        notifier = made.get();
        service = std::make_unique<NotifyService>(std::move(made));
    }
    platform::FakeDesktopNotifier *notifier;
    std::unique_ptr<NotifyService> service;
};

TEST(NotifyServiceTest, ShowsNothingBeforeSetUpAndQueuesNothing) {
    FakeService f;
    // This call comes too early and must be dropped. The posts are still empty after setUp(),
    // which shows that it was not kept for later.
    f.service->show("Мира", "привет", {.chatId = "c1"});
    EXPECT_FALSE(f.service->ready());
    QCoro::waitFor(f.service->setUp());
    EXPECT_TRUE(f.service->ready());
    EXPECT_EQ(f.notifier->appName, "Hadrel Chat");
    EXPECT_TRUE(f.notifier->posts.isEmpty());
    // The chat, channel and route do not alter what is posted: the notifier gets the title and the
    // body alone.
    f.service->show("Мира", "👍", {.chatId = "c1", .channel = "calls", .route = "route:support"});
    EXPECT_EQ(f.notifier->posts, QList<Post>({{"Мира", "👍"}}));
}

TEST(NotifyServiceTest, AFailedSetUpStaysSilentForGood) {
    FakeService f(std::nullopt);
    QCoro::waitFor(f.service->setUp());
    // The second call must not try again: setUps stays at 1, so the first failure is final for
    // this service.
    QCoro::waitFor(f.service->setUp());
    f.service->show("t", "b");
    EXPECT_FALSE(f.service->ready());
    EXPECT_EQ(f.notifier->setUps, 1);
    EXPECT_TRUE(f.notifier->posts.isEmpty());
}

// A notifier whose posts fail, as a broken system service would.
class FailingNotifier final : public platform::DesktopNotifier {
public:
    // Succeeds with default traits, so the service becomes ready and show() gets as far as post().
    QCoro::Task<std::optional<platform::NotifierTraits>> setUp(QString) override {
        co_return platform::NotifierTraits{};
    }
    void post(const QString &, const QString &) override {
        // Counted before the throw, so that the test can see attempts that failed.
        ++posts;
        throw std::runtime_error("the notification server went away");
    }
    int posts = 0;
};

TEST(NotifyServiceTest, AFailingNotifierNeverThrowsIntoTheMessagePath) {
    auto made = std::make_unique<FailingNotifier>();
    FailingNotifier *notifier = made.get();
    NotifyService service(std::move(made));
    QCoro::waitFor(service.setUp());
    ASSERT_TRUE(service.ready());
    // Two shows are needed: the first proves that the exception stays inside the service, the
    // second that the service still tries to post after a failure.
    EXPECT_NO_THROW(service.show("Мира", "привет", {.chatId = "c1"}));
    EXPECT_NO_THROW(service.show("Мира", "ещё", {.chatId = "c1"}));
    EXPECT_EQ(notifier->posts, 2) << "one lost notification does not silence the next";
}

TEST(NotifyServiceTest, EscapesTheBodyOnlyForNotifiersThatReadMarkup) {
    // The title holds markup as well, but it is expected unchanged in both rounds; only the body
    // depends on the trait.
    const QString title = QStringLiteral("<b>Tom & Jerry</b>");
    const QString body = QStringLiteral("<img src=\"x\"> & \"q\"");
    for (const bool markup : {false, true}) {
        SCOPED_TRACE(markup);
        FakeService f(platform::NotifierTraits{.bodyMarkup = markup});
        QCoro::waitFor(f.service->setUp());
        f.service->show(title, body);
        // Only the angle brackets and the ampersand are replaced, and the quotes stay as they are.
        // QString::toHtmlEscaped() would turn the quotes into &quot; too and not match.
        const QString shown = markup ? QStringLiteral("&lt;img src=\"x\"&gt; &amp; \"q\"") : body;
        EXPECT_EQ(f.notifier->posts, QList<Post>({{title, shown}}));
    }
}

TEST(NotifyServiceTest, OnlyTheWindowThatWasSetUpShows) {
    QList<platform::FakeDesktopNotifier *> made;
    // The maker is set for the whole process, not for one service. Recording each notifier it
    // makes lets the test count how many windows asked for one.
    NotifyService::setNotifierMaker([&made]() -> std::unique_ptr<platform::DesktopNotifier> {
        auto notifier = std::make_unique<platform::FakeDesktopNotifier>();
        made << notifier.get();
        return notifier;
    });
    {
        // The block ends both engines before the maker is put back, and the recorded pointers are
        // read only while the engines are alive.
        platform::Engine mainWindow(platform::EngineProject{}, QString(), 0);
        platform::Engine subWindow(platform::EngineProject{}, QStringLiteral("{}"), 1);
        QCoro::waitFor(NotifyService::init(&mainWindow));
        // The sub-window was never set up, so its text must vanish instead of reaching the main
        // window's notifier.
        NotifyService::of(subWindow).show("t", "from the sub-window");
        NotifyService::of(mainWindow).show("t", "from the main window");
        EXPECT_TRUE(NotifyService::of(mainWindow).ready());
        EXPECT_FALSE(NotifyService::of(subWindow).ready());
        ASSERT_EQ(made.size(), 1);  // the sub-window never made a notifier
        EXPECT_EQ(made.constFirst()->posts, QList<Post>({{"t", "from the main window"}}));
    }
    // The maker above refers to the local list made, so leaving it in place would give later tests
    // a dangling reference.
    NotifyService::setNotifierMaker([] { return platform::DesktopNotifier::create(); });
}

TEST(NotifyServiceTest, RoutesAndStackedNotifications) {
    // Only the start of the payload counts: "route:" with nothing after it is a route, while "x
    // route:y" is not.
    const std::vector<std::pair<QString, bool>> routes = {
        {"route:", true}, {"route:support", true}, {"x route:y", false}, {"", false}, {"c1", false}};
    for (const auto &[payload, isRoute] : routes)
        EXPECT_EQ(NotifyService::isRoute(payload), isRoute) << payload.toStdString();

    NotifyService service(std::make_unique<platform::FakeDesktopNotifier>());
    // The stacks are filled directly, keyed by chat, so no set-up is needed. Cancelling "c1" drops
    // both of its entries at once, and cancelling the unknown "c3" changes nothing, which leaves
    // "c2".
    service._stacked.insert("c1", {"a", "b"});
    service._stacked.insert("c2", {"c"});
    service.cancel("c1");
    service.cancel("c3");
    EXPECT_EQ(service._stacked.keys(), QStringList({"c2"}));
}

}  // namespace

}  // namespace notify_service_test
