// The channel statistics page: appending one page of 50 posts while 250 and 500 are shown (the
// rows shown are never rebuilt, so the two should cost about the same), against a form of 50
// bare rows made and laid out alone.

#include "src/features/modals/chat_admin/chat_admin_pages.h"
#include "src/features/modals/modals.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"
#include "src/widgets/kit_form.h"

#include <QApplication>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr QSize kStatsWindow{1000, 860};
constexpr int kPagePosts = 50;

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

// `shown` posts in pages of 50, then one more page appended and laid out (timed).
void BM_StatsAppendPage(benchmark::State &s) {
    StatsWindow w;
    const int shown = int(s.range(0));
    for (auto _ : s) {
        s.PauseTiming();
        auto modal = std::make_unique<ChatInfoModal>(w.state, &w.host);
        modal->setGeometry(w.host.rect());
        modal->show();
        auto *view = dynamic_cast<chatadmin::ChannelStatisticsView *>(modal->page());
        for (int at = 0; at < shown; at += kPagePosts) view->appendPosts(statsPosts(at, kPagePosts));
        QApplication::processEvents();
        s.ResumeTiming();
        view->appendPosts(statsPosts(shown, kPagePosts));
        QApplication::processEvents();
        s.PauseTiming();
        modal.reset();
        QApplication::processEvents();
        s.ResumeTiming();
    }
}
BENCHMARK(BM_StatsAppendPage)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);

// The floor: a form of 50 bare rows added to a column and laid out.
void BM_StatsReferenceForm(benchmark::State &s) {
    StatsWindow w;
    for (auto _ : s) {
        s.PauseTiming();
        auto column = std::make_unique<QWidget>(&w.host);
        column->resize(400, 800);
        column->show();
        QApplication::processEvents();
        s.ResumeTiming();
        QList<QWidget *> rows;
        for (int i = 0; i < kPagePosts; ++i) {
            auto *row = new KitRowBase;
            row->setMinimumHeight(52);
            rows << row;
        }
        auto *form = new KitForm(w.state, rows, column.get());
        form->setGeometry(0, 0, 400, form->sizeHint().height());
        form->show();
        QApplication::processEvents();
        s.PauseTiming();
        column.reset();
        s.ResumeTiming();
    }
}
BENCHMARK(BM_StatsReferenceForm)->Unit(benchmark::kMillisecond);

}  // namespace
