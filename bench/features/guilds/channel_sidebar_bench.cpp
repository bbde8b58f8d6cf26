// The channel column with 500 channels in 25 categories at 300 x 800: opening a guild to the
// first painted frame against a reference that sorts and groups the same channels into a vector
// and paints the visible rows from text layouts made in the run; a live unread change in one
// channel to the next frame against a repaint of that row alone (with the rows laid out again
// counted); collapsing a category of 20 against the reference's rebuild; and the floor, blitting
// the visible rows' cached pictures.

#include "bench/support/list_rows.h"
#include "src/features/guilds/sidebar/channel_sidebar.h"
#include "src/state/app_state.h"
#include "src/state/guild_state.h"
#include "src/widgets/virtual_list.h"

#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace channel_sidebar_bench {

constexpr int kCategories = 25;
constexpr int kPerCategory = 20;
constexpr QSize kColumn{300, 800};
const QString kGuild = QStringLiteral("g_bench");

GuildSnapshot snapshot() {
    GuildSnapshot s;
    s.guild = Guild{.id = kGuild, .name = QStringLiteral("Bench guild")};
    for (int c = 0; c < kCategories; ++c) {
        s.categories.append(
            GuildCategory{QStringLiteral("cat%1").arg(c), QStringLiteral("Category %1").arg(c), kCategories - c});
        for (int i = 0; i < kPerCategory; ++i) {
            Chat ch;
            ch.id = QStringLiteral("gch_%1_%2").arg(c).arg(i);
            ch.name = QStringLiteral("channel-number-%1-%2").arg(c).arg(i);
            ch.kind = i % 7 == 6 ? QStringLiteral("guild_voice") : QStringLiteral("guild_text");
            ch.guildId = kGuild;
            ch.parentId = QStringLiteral("cat%1").arg(c);
            ch.position = kPerCategory - i;
            ch.unread = i % 5 == 0 ? i : 0;
            s.channels.append(ch);
        }
    }
    // Stored in a shuffled order, as the server may send them.
    std::reverse(s.channels.begin(), s.channels.end());
    return s;
}

struct Column {
    Column() {
        state.settings.reduceMotion = true;
        state.guilds()._adoptSnapshot(snapshot());
        image = QImage(kColumn, QImage::Format_ARGB32_Premultiplied);
    }
    void open() {
        state.guilds().activeGuildId = kGuild;
        sidebar = std::make_unique<ChannelSidebar>(state);
        sidebar->resize(kColumn);
        sidebar->show();
        render();
    }
    // A frame of the channel list (the rows' viewport), as the window paints it.
    void render() {
        image.fill(Qt::transparent);
        sidebar->list()->viewport()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    // The frame after one row changed: only that row's box is painted again.
    void renderRow(const QString &key) {
        const QRect box = sidebar->list()->rowRect(sidebar->source().indexOf(key)).toAlignedRect();
        sidebar->list()->viewport()->render(&image, box.topLeft(), QRegion(box));
        benchmark::DoNotOptimize(image.constBits());
    }
    AppState state;
    std::unique_ptr<ChannelSidebar> sidebar;
    QImage image;
};

// The reference: sort and group into a vector, then lay out and paint the rows that fit.
void referenceFrame(const GuildSnapshot &s, QImage &image, const ThemeTokens &t) {
    struct Item {
        QString name;
        bool header;
    };
    std::vector<const GuildCategory *> cats;
    for (const GuildCategory &c : s.categories) cats.push_back(&c);
    std::sort(cats.begin(), cats.end(), [](auto *a, auto *b) { return a->position < b->position; });
    QHash<QString, std::vector<const Chat *>> groups;
    for (const Chat &c : s.channels) groups[c.parentId].push_back(&c);
    for (auto &g : groups) std::sort(g.begin(), g.end(), [](auto *a, auto *b) { return a->position < b->position; });
    std::vector<Item> items;
    for (const GuildCategory *c : cats) {
        items.push_back({c->name.toUpper(), true});
        for (const Chat *ch : groups.value(c->id)) items.push_back({ch->name, false});
    }
    image.fill(Qt::transparent);
    QPainter p(&image);
    QFont font;
    font.setPixelSize(14);
    double y = 52;
    for (const Item &item : items) {
        const double h = item.header ? 34 : 36;
        if (y > image.height()) break;
        QTextLayout layout(item.name, font);
        layout.beginLayout();
        layout.createLine().setLineWidth(240);
        layout.endLayout();
        p.setPen(t.text);
        layout.draw(&p, QPointF(40, y + 8));
        y += h;
    }
}

void BM_OpenGuildToFirstFrame(benchmark::State &s) {
    Column c;
    for (auto _ : s) {
        c.open();
        s.PauseTiming();
        c.sidebar.reset();
        c.state.guilds().activeGuildId.reset();
        s.ResumeTiming();
    }
}
BENCHMARK(BM_OpenGuildToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_OpenGuildReference(benchmark::State &s) {
    Column c;
    const GuildSnapshot snap = *c.state.guilds().snapshots.find(kGuild);
    const auto tokens = c.state.tokens();
    for (auto _ : s) {
        referenceFrame(snap, c.image, *tokens);
        benchmark::DoNotOptimize(c.image.constBits());
    }
}
BENCHMARK(BM_OpenGuildReference)->Unit(benchmark::kMillisecond);

// A visible channel's unread count moves; the state notifies; the next frame.
void BM_UnreadChangeToFrame(benchmark::State &s) {
    Column c;
    c.open();
    const QString id = c.sidebar->source().rows().at(3).key;
    Chat *channel = c.state.guilds().mutableChannelById(id);
    const int before = c.sidebar->source().layoutCount();
    qint64 n = 0;
    for (auto _ : s) {
        channel->unread = 1 + (++n % 50);
        c.state.notify();
        c.renderRow(id);
    }
    s.counters["rows_laid_out_per_change"] = double(c.sidebar->source().layoutCount() - before) / double(n);
}
BENCHMARK(BM_UnreadChangeToFrame)->Unit(benchmark::kMillisecond);

void BM_UnreadRowRepaintReference(benchmark::State &s) {
    Column c;
    c.open();
    channelsidebar::ChannelList &rows = c.sidebar->source();
    VirtualList *list = c.sidebar->list();
    const RowLayout layout = rows.layoutRow(3, list->viewport()->width());
    const QRectF box = list->rowRect(3);
    const auto tokens = c.state.tokens();
    for (auto _ : s) {
        QPainter p(&c.image);
        p.fillRect(box, Qt::transparent);
        rows.paintRow(p, 3, box, layout, RowPaintState{.tokens = *tokens});
        p.end();
        benchmark::DoNotOptimize(c.image.constBits());
    }
}
BENCHMARK(BM_UnreadRowRepaintReference)->Unit(benchmark::kMillisecond);

// The first category (20 channels) collapses and expands, a frame each.
void BM_CollapseCategoryToFrame(benchmark::State &s) {
    Column c;
    c.open();
    for (auto _ : s) {
        c.state.guilds().toggleCatCollapsed(kGuild, QStringLiteral("cat24"));
        c.render();
    }
}
BENCHMARK(BM_CollapseCategoryToFrame)->Unit(benchmark::kMillisecond);

// The floor: the visible rows' pictures, made once, blitted.
void BM_FloorBlitVisibleRows(benchmark::State &s) {
    Column c;
    c.open();
    const auto pictures = bench_rows::visiblePictures(*c.sidebar->list());
    for (auto _ : s) bench_rows::blit(c.image, pictures);
    s.counters["visible_rows"] = double(pictures.size());
}
BENCHMARK(BM_FloorBlitVisibleRows)->Unit(benchmark::kMillisecond);

}  // namespace channel_sidebar_bench
