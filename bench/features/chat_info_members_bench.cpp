// The chat info members page: opening it to its first paint in a chat of 10,000 members against
// one of 100 (the list lays out only the rows in view, so the two should cost about the same),
// and a scroll frame of the list against a loop painting the same visible rows from layouts made
// once, without the list.

#include "src/features/modals/chat_info/chat_info_pages.h"
#include "src/features/modals/chat_info/member_rows.h"
#include "src/features/modals/modals.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"
#include "src/widgets/virtual_list.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <memory>

namespace chat_info_members_bench {

namespace {

constexpr QSize kWindow{1000, 860};

QList<ChatMember> members(int count) {
    static const char *const gradients[] = {"linear-gradient(135deg,#FF8A65,#F4511E)",
                                            "linear-gradient(135deg,#4DB6AC,#00897B)",
                                            "linear-gradient(135deg,#64B5F6,#1E88E5)"};
    QList<ChatMember> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        ChatMember m;
        m.id = QStringLiteral("u%1").arg(i);
        m.name = QStringLiteral("Member number %1 with a longer name").arg(i);
        m.initials = QStringLiteral("M");
        m.avatar = QString::fromLatin1(gradients[i % 3]);
        m.role = i == 0 ? QStringLiteral("owner") : i % 50 == 1 ? QStringLiteral("admin") : QStringLiteral("member");
        if (i % 37 == 5) m.restrictedUntil = 1'900'000'000'000;
        list << m;
    }
    return list;
}

// A window whose state holds one owned group of `count` members, with chat info on "members".
struct Window {
    explicit Window(int count) {
        state.settings.reduceMotion = true;
        state.auth().user = AuthUser{"u0", "Owner"};
        Chat chat;
        chat.id = QStringLiteral("g");
        chat.name = QStringLiteral("Group");
        chat.kind = QStringLiteral("group");
        chat.group = true;
        chat.ownerId = QStringLiteral("u0");
        state.chats = {chat};
        ChatAdminState admin;
        admin.myRole = QStringLiteral("owner");
        admin.myRights = 0x3f;
        state.admin.adminStates.insert(chat.id, admin);
        state.admin.members.insert(chat.id, members(count));
        state.admin.chatInfoChatId = chat.id;
        state.admin.chatInfoView = QStringLiteral("members");
        state.overlays.modal = QStringLiteral("chatInfo");
        host.resize(kWindow);
        host.show();
        image = QImage(kWindow, QImage::Format_ARGB32_Premultiplied);
    }

    AppState state;
    QWidget host;
    QImage image;
};

void BM_MembersOpenToFirstPaint(benchmark::State &s) {
    Window w(int(s.range(0)));
    for (auto _ : s) {
        auto modal = std::make_unique<ChatInfoModal>(w.state, &w.host);
        modal->setGeometry(w.host.rect());
        modal->show();
        w.image.fill(Qt::transparent);
        modal->render(&w.image);
        benchmark::DoNotOptimize(w.image.constBits());
    }
}
BENCHMARK(BM_MembersOpenToFirstPaint)->Arg(100)->Arg(10'000)->Unit(benchmark::kMillisecond);

struct Open : Window {
    explicit Open(int count)
        : Window(count) {
        modal = std::make_unique<ChatInfoModal>(state, &host);
        modal->setGeometry(host.rect());
        modal->show();
        view = dynamic_cast<chatinfo::MembersView *>(modal->page());
        list = view->list();
        list->scrollTo(60 * 2000);
        frame = QImage(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        render();
    }
    void render() {
        frame.fill(Qt::transparent);
        list->viewport()->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }

    std::unique_ptr<ChatInfoModal> modal;
    chatinfo::MembersView *view = nullptr;
    VirtualList *list = nullptr;
    QImage frame;
};

// One row down or up, then the frame.
void BM_MembersScrollFrame(benchmark::State &s) {
    Open o(10'000);
    double at = o.list->scrollPosition();
    bool down = true;
    for (auto _ : s) {
        at += down ? 60 : -60;
        down = !down;
        o.list->scrollTo(at);
        o.render();
    }
    const auto [first, last] = o.list->visibleRows();
    s.counters["visible_rows"] = last - first + 1;
}
BENCHMARK(BM_MembersScrollFrame)->Unit(benchmark::kMillisecond);

// The floor: the same visible rows painted straight from their layouts, made once.
void BM_MembersReferenceFrame(benchmark::State &s) {
    Open o(10'000);
    chatinfo::MemberRows &rows = o.view->rows();
    const auto [first, last] = o.list->visibleRows();
    struct Cached {
        int row;
        QRectF rect;
        RowLayout layout;
    };
    std::vector<Cached> cached;
    for (int row = first; row <= last; ++row)
        cached.push_back({row, o.list->rowRect(row), rows.layoutRow(row, o.list->viewport()->width())});
    const auto tokens = o.state.tokens();
    for (auto _ : s) {
        o.frame.fill(Qt::transparent);
        QPainter p(&o.frame);
        for (const Cached &c : cached) rows.paintRow(p, c.row, c.rect, c.layout, RowPaintState{.tokens = *tokens});
        p.end();
        benchmark::DoNotOptimize(o.frame.constBits());
    }
}
BENCHMARK(BM_MembersReferenceFrame)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace chat_info_members_bench
