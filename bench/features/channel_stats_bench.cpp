// The channel statistics page inside the chat info modal, scrolled to its end: appending one page
// of 50 posts while 250 and 500 are shown (the rows shown are never rebuilt, so the two should
// cost about the same), against appending a form of 50 bare rows to the same page at 250 shown.
// Both sides time the same steps: the rows made, added under the posts, laid out and the window's
// next frame painted. The answer's records are made before the timing starts.

#include "src/features/modals/chat_admin/chat_admin_pages.h"
#include "src/features/modals/modals.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"
#include "src/widgets/kit_form.h"

#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <memory>

namespace channel_stats_bench {

namespace {

constexpr QSize kStatsWindow{1000, 860};
constexpr int kPagePosts = 50;
constexpr int kReferenceShown = 250;

QList<ChannelStatistics::Post> statsPosts(int from, int count) {
    QList<ChannelStatistics::Post> posts;
    posts.reserve(count);
    for (int i = from; i < from + count; ++i)
        posts << ChannelStatistics::Post{QStringLiteral("p%1").arg(i), 0, i % 40, QStringLiteral("Пост %1").arg(i),
                                         1000 + i};
    return posts;
}

struct StatsWindow {
    StatsWindow() {
        state.settings.reduceMotion = true;
        state.auth().user = AuthUser{"u0", "Owner"};
        Chat chat;
        chat.id = QStringLiteral("ch");
        chat.name = QStringLiteral("Channel");
        chat.kind = QStringLiteral("channel");
        chat.ownerId = QStringLiteral("u0");
        state.chats = {chat};
        ChatAdminState admin;
        admin.myRole = QStringLiteral("owner");
        state.admin.adminStates.insert(chat.id, admin);
        state.admin.chatInfoChatId = chat.id;
        state.admin.chatInfoView = QStringLiteral("stats");
        state.overlays.modal = QStringLiteral("chatInfo");
        host.resize(kStatsWindow);
        host.show();
    }
    AppState state;
    QWidget host;
};

// The modal on the statistics page with `shown` posts in pages of 50, scrolled to its end (where
// "Ещё" is tapped) and painted.
struct ShownPage {
    ShownPage(StatsWindow &w, int shown)
        : modal(std::make_unique<ChatInfoModal>(w.state, &w.host)) {
        modal->setGeometry(w.host.rect());
        modal->show();
        view = dynamic_cast<chatadmin::ChannelStatisticsView *>(modal->page());
        for (int at = 0; at < shown; at += kPagePosts) view->appendPosts(statsPosts(at, kPagePosts));
        settle();
        QScrollBar *bar = view->scroll()->verticalScrollBar();
        bar->setValue(bar->maximum());
        settle();
    }
    // Layouts post their follow-ups, and the frame its paint, to later turns of the event loop: a
    // few turns run them all (in the setup, so that the timed turns pay for none of its work).
    static void settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    std::unique_ptr<ChatInfoModal> modal;
    chatadmin::ChannelStatisticsView *view = nullptr;
};

// Deletes what the page handed to deleteLater (the pieces it rebuilt while it was made). A window's
// event loop does that at once; processEvents outside one never does, so without this every
// processEvents of a later timed turn would walk all the earlier iterations' leftovers again.
void dropDeferred() {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The timed steps of either side, apart so that a profiler can collect them alone.
[[gnu::noinline]] void statsAppendAndPaint(chatadmin::ChannelStatisticsView &view,
                                           const QList<ChannelStatistics::Post> &posts) {
    view.appendPosts(posts);
    ShownPage::settle();
}

[[gnu::noinline]] void statsAppendBareAndPaint(chatadmin::ChannelStatisticsView &view, TokenSource &tokens) {
    QList<QWidget *> rows;
    rows.reserve(kPagePosts);
    for (int i = 0; i < kPagePosts; ++i) {
        auto *row = new KitRowBase;
        row->setMinimumHeight(52);
        rows << row;
    }
    view.appendPostBlock(new KitForm(tokens, rows));
    ShownPage::settle();
}

void BM_StatsAppendPage(benchmark::State &s) {
    StatsWindow w;
    const int shown = int(s.range(0));
    const QList<ChannelStatistics::Post> next = statsPosts(shown, kPagePosts);
    for (auto _ : s) {
        s.PauseTiming();
        auto page = std::make_unique<ShownPage>(w, shown);
        s.ResumeTiming();
        statsAppendAndPaint(*page->view, next);
        s.PauseTiming();
        page.reset();
        dropDeferred();
        s.ResumeTiming();
    }
}
BENCHMARK(BM_StatsAppendPage)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);

// The reference: the same page at 250 shown, given a form of 50 bare rows of the posts' height.
void BM_StatsReferenceForm(benchmark::State &s) {
    StatsWindow w;
    for (auto _ : s) {
        s.PauseTiming();
        auto page = std::make_unique<ShownPage>(w, kReferenceShown);
        s.ResumeTiming();
        statsAppendBareAndPaint(*page->view, w.state);
        s.PauseTiming();
        page.reset();
        dropDeferred();
        s.ResumeTiming();
    }
}
BENCHMARK(BM_StatsReferenceForm)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace channel_stats_bench
