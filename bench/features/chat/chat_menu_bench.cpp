// A folder toggle in the chat menu's folder picker to the next painted frame of the menu and the
// sidebar (which shows that folder), with 10k and 20k chats and 20 folders, against a floor that
// filters the same chats by the folder's lists and types into a vector and paints the same
// visible rows from layouts made once, and the menu as it stands.

#include "src/features/chat/menus/chat_menu.h"
#include "src/features/chat/sidebar/sidebar.h"
#include "src/state/app_state.h"
#include "src/widgets/virtual_list.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <memory>

namespace chat_menu_bench {

namespace {

constexpr int kFolders = 20;

struct Picker {
    explicit Picker(int chats) {
        state.settings.reduceMotion = true;
        state.sync.chatsLoaded = true;
        for (int i = 0; i < chats; ++i) {
            Chat c;
            c.id = QString("c%1").arg(i);
            c.name = QString("Chat number %1 with a longer name").arg(i);
            c.av = "#3478F6";
            c.txt = "C";
            c.prev = "The last message of this chat, long enough to be cut at the end";
            c.time = "12:34";
            c.timeUnix = 1'700'000'000 - i * 60;
            c.group = i % 4 == 0;
            c.kind = c.group ? "group" : QString();
            state.chats << c;
        }
        QList<Folder> folders{AppState::seedFolders().first()};
        for (int k = 0; k < kFolders; ++k) {
            Folder f;
            f.id = QString("f%1").arg(k);
            f.name = QString("Folder %1").arg(k);
            if (k == 0) f.types = {"groups"};
            for (int i = k; i < chats; i += 50) f.included << QString("c%1").arg(i);
            folders << f;
        }
        state._installFolders(folders);
        state.setFolder("f0");
        state._bumpChats();
        sidebar = std::make_unique<Sidebar>(state);
        sidebar->resize(332, 720);
        sidebar->show();
        list = sidebar->list();
        state.openChatCtx("c1", {});
        menu = std::make_unique<ChatMenu>(state, "c1", 240);
        menu->resize(menu->sizeHint());
        menu->show();
        menu->chooseRow("Добавить в папку");
        menu->resize(menu->sizeHint());
        listImage = QImage(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        menuImage = QImage(QSize(240, 720), QImage::Format_ARGB32_Premultiplied);
        render();
    }
    void render() {
        listImage.fill(Qt::transparent);
        list->viewport()->render(&listImage);
        menuImage.fill(Qt::transparent);
        menu->render(&menuImage);
        benchmark::DoNotOptimize(listImage.constBits());
        benchmark::DoNotOptimize(menuImage.constBits());
    }

    AppState state;
    std::unique_ptr<Sidebar> sidebar;
    std::unique_ptr<ChatMenu> menu;
    VirtualList *list = nullptr;
    QImage listImage, menuImage;
};

void BM_FolderToggleToFrame(benchmark::State &s) {
    Picker p(int(s.range(0)));
    for (auto _ : s) {
        p.menu->chooseRow("Folder 0");
        p.render();
    }
    s.counters["chats"] = double(s.range(0));
}
BENCHMARK(BM_FolderToggleToFrame)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

// The floor: the folder's chats found by its lists and types into a vector, the same visible
// rows painted from layouts made once, and the menu painted as it stands.
void BM_FolderToggleReference(benchmark::State &s) {
    Picker p(int(s.range(0)));
    auto &rows = const_cast<SidebarRows &>(p.sidebar->rows());
    const auto [first, last] = p.list->visibleRows();
    struct Cached {
        int row;
        QRectF rect;
        RowLayout layout;
    };
    std::vector<Cached> cached;
    for (int row = first; row <= last; ++row)
        cached.push_back({row, p.list->rowRect(row), rows.layoutRow(row, p.list->viewport()->width())});
    const auto tokens = p.state.tokens();
    Folder folder = *p.state.folderById("f0");
    bool in = false;
    for (auto _ : s) {
        in = !in;
        if (in) folder.included << "c1";
        else folder.included.removeAll("c1");
        std::vector<const Chat *> shown;
        shown.reserve(p.state.chats.size());
        for (const Chat &c : p.state.chats) {
            if (folder.excluded.contains(c.id)) continue;
            if (folder.included.contains(c.id) || AppState::_matchesTypes(folder, c)) shown.push_back(&c);
        }
        benchmark::DoNotOptimize(shown.data());
        p.listImage.fill(Qt::transparent);
        QPainter painter(&p.listImage);
        for (const Cached &c : cached)
            rows.paintRow(painter, c.row, c.rect, c.layout, RowPaintState{.tokens = *tokens});
        painter.end();
        p.menuImage.fill(Qt::transparent);
        p.menu->render(&p.menuImage);
        benchmark::DoNotOptimize(p.listImage.constBits());
    }
    s.counters["chats"] = double(s.range(0));
}
BENCHMARK(BM_FolderToggleReference)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace chat_menu_bench
