// A keystroke in the forward picker over 10k and 20k chats to the next painted frame of its
// visible rows, against a floor that filters the same names, lower-cased beforehand, into a
// vector and paints the same visible rows from layouts made once.

#include "src/features/chat/forward/forward.h"
#include "src/state/app_state.h"
#include "src/widgets/virtual_list.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <memory>

namespace forward_picker_bench {

namespace {

// Two queries that each match a different tenth of the chats, so every keystroke changes the rows.
const QString kQueries[2] = {QStringLiteral("number 1"), QStringLiteral("number 2")};

struct Picker {
    explicit Picker(int chats) {
        state.settings.reduceMotion = true;
        state.sync.chatsLoaded = true;
        state.openChat.savedChatId = QStringLiteral("dm_me_me");
        for (int i = 0; i < chats; ++i) {
            Chat c;
            c.id = QStringLiteral("c%1").arg(i);
            c.name = QStringLiteral("Chat number %1 with a longer name").arg(i);
            c.av = QStringLiteral("#3478F6");
            c.txt = QStringLiteral("C");
            c.prev = QStringLiteral("The last message of this chat, long enough to be cut at the end");
            c.group = i % 4 == 0;
            c.kind = c.group ? QStringLiteral("group") : QString();
            state.chats << c;
        }
        state._bumpChats();
        state.beginForward({Message{}}, QStringLiteral("c1"));
        picker = std::make_unique<ForwardPicker>(state);
        picker->resize(900, 800);
        picker->show();
        list = picker->list();
        picker->setQuery(kQueries[1]);
        image = QImage(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        render();
    }
    void render() {
        image.fill(Qt::transparent);
        list->viewport()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }

    AppState state;
    std::unique_ptr<ForwardPicker> picker;
    VirtualList *list = nullptr;
    QImage image;
};

void BM_PickerKeystrokeToFrame(benchmark::State &s) {
    Picker p(int(s.range(0)));
    int k = 0;
    for (auto _ : s) {
        p.picker->setQuery(kQueries[k ^= 1]);
        p.render();
    }
    s.counters["chats"] = double(s.range(0));
}
BENCHMARK(BM_PickerKeystrokeToFrame)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMicrosecond);

// The floor: the pre-lowered names filtered into a vector, and the visible rows of each query
// painted from layouts made once.
void BM_PickerKeystrokeReference(benchmark::State &s) {
    Picker p(int(s.range(0)));
    QStringList lowered;
    for (const Chat &c : p.state.chats) lowered << c.name.toLower();
    struct Cached {
        QRectF rect;
        RowLayout layout;
    };
    ForwardPickerRows rows(p.state);
    std::vector<Cached> cached[2];
    for (int q = 0; q < 2; ++q) {
        p.picker->setQuery(kQueries[q]);
        const auto [first, last] = p.list->visibleRows();
        for (int r = first; r <= last; ++r) {
            rows.rows = {{p.picker->rowIds()[r].mid(1).toInt(), false}};  // ids are "c" and the index
            cached[q].push_back({p.list->rowRect(r), rows.layoutRow(0, p.list->viewport()->width())});
        }
    }
    const auto tokens = p.state.tokens();
    int k = 0;
    for (auto _ : s) {
        k ^= 1;
        const QString q = kQueries[k].toLower();
        std::vector<int> found;
        found.reserve(size_t(lowered.size()));
        for (int i = 0; i < lowered.size(); ++i)
            if (lowered[i].contains(q)) found.push_back(i);
        benchmark::DoNotOptimize(found.data());
        p.image.fill(Qt::transparent);
        QPainter painter(&p.image);
        for (const Cached &c : cached[k]) rows.paintRow(painter, 0, c.rect, c.layout, RowPaintState{.tokens = *tokens});
        painter.end();
        benchmark::DoNotOptimize(p.image.constBits());
    }
    s.counters["chats"] = double(s.range(0));
}
BENCHMARK(BM_PickerKeystrokeReference)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace forward_picker_bench
