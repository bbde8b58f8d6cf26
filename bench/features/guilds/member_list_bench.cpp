// The member column with 10,000 members (and 1,000), 6 hoisted roles and a third online: from
// the members answer to the first painted frame against a reference that groups by the same rule
// (a hash set of placed ids) into vectors and paints the visible rows; one presence change to the
// next frame against the reference's regroup and paint; a scroll frame against painting the same
// rows from cached layouts; and the floor, blitting the visible rows.

#include "bench/support/list_rows.h"
#include "src/features/guilds/members/guild_member_list.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"
#include "src/state/guild_state.h"
#include "src/state/presence_state.h"
#include "src/widgets/virtual_list.h"
#include "tests/fakes/fake_tolvar_families.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTextLayout>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace member_list_bench {

constexpr QSize kColumn{240, 800};
constexpr int kHoisted = 6;
const QString kGuild = QStringLiteral("g_bench");

QList<GuildRole> roles() {
    // The role that shares the guild's id is the one referenceGroup() leaves out; the hoisted ones
    // take positions 1 to 6.
    QList<GuildRole> out{GuildRole{.id = kGuild, .name = QStringLiteral("@everyone")}};
    for (int r = 0; r < kHoisted; ++r)
        out.append(GuildRole{.id = QStringLiteral("r%1").arg(r),
                             .name = QStringLiteral("Role %1").arg(r),
                             .color = QStringLiteral("#5B8DEF"),
                             .hoist = true,
                             .position = r + 1});
    return out;
}

QList<GuildMemberInfo> members(int count) {
    QList<GuildMemberInfo> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        GuildMemberInfo m;
        m.userId = QStringLiteral("u%1").arg(i);
        m.name = QStringLiteral("Member number %1").arg(i);
        // Every 20th member gets one hoisted role and every 40th a second one, so 500 of 10,000
        // have a role and 250 of them have two. Member 40 has r4 and r5 and must still be listed
        // once, under r5, which has the higher position.
        if (i % 20 == 0) m.roleIds = {QStringLiteral("r%1").arg(i % kHoisted)};
        if (i % 40 == 0) m.roleIds.append(QStringLiteral("r%1").arg((i + 1) % kHoisted));
        out.append(m);
    }
    return out;
}

// Owns the state, the facade and the view for one run. The view is declared after the state and
// the facade, so it is destroyed before them.
struct Column {
    explicit Column(int count)
        : list(members(count)) {
        state.settings.reduceMotion = true;
        state.service = &facade;
        GuildSnapshot s;
        s.guild = Guild{.id = kGuild, .name = QStringLiteral("Bench guild")};
        s.roles = roles();
        state.guilds()._adoptSnapshot(s);
        state.guilds().activeGuildId = kGuild;
        // Members u0, u3, u6 and so on go online, 3,334 of 10,000, before a view exists, so this
        // costs the timed part nothing.
        for (int i = 0; i < count; i += 3) state.presence().set(list[i].userId, true);
        image = QImage(kColumn, QImage::Format_ARGB32_Premultiplied);
    }
    void open() {
        // The answer is set before the view is made, and the events are then run so that the list
        // is filled before the frame is painted.
        facade.reply(QStringLiteral("getGuildMembers"), list);
        view = std::make_unique<GuildMemberList>(state);
        view->resize(kColumn);
        view->show();
        QCoreApplication::processEvents();
        render();
    }
    void render() {
        image.fill(Qt::transparent);
        view->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    AppState state;
    fakes::FakeTolvarService facade;
    QList<GuildMemberInfo> list;
    std::unique_ptr<GuildMemberList> view;
    QImage image;
};

// The reference grouping: hoisted roles by position, a hash set of placed ids, then presence.
std::vector<const GuildMemberInfo *> referenceGroup(const QList<GuildMemberInfo> &list, const QList<GuildRole> &rs,
                                                    const PresenceState &presence) {
    // The result points into the caller's list and is valid only while that list lives unchanged.
    // A null entry marks a header, and a header is added even when its group is empty.
    std::vector<const GuildRole *> hoisted;
    for (const GuildRole &r : rs)
        if (r.hoist && r.id != kGuild) hoisted.push_back(&r);
    std::sort(hoisted.begin(), hoisted.end(), [](auto *a, auto *b) { return a->position > b->position; });
    QSet<QString> placed;
    std::vector<const GuildMemberInfo *> out;
    // Room for each member plus 8 headers: six roles, online and offline.
    out.reserve(list.size() + 8);
    for (const GuildRole *r : hoisted) {
        out.push_back(nullptr);  // the header
        for (const GuildMemberInfo &m : list)
            if (!placed.contains(m.userId) && m.roleIds.contains(r->id)) {
                // Roles are visited from the highest position down, so the first match wins and
                // the set keeps the member out of the later groups.
                placed.insert(m.userId);
                out.push_back(&m);
            }
    }
    std::vector<const GuildMemberInfo *> offline;
    out.push_back(nullptr);
    for (const GuildMemberInfo &m : list) {
        // A role outranks presence: u20 is offline but stays under r2, and only members without a
        // hoisted role are split by presence.
        if (placed.contains(m.userId)) continue;
        if (presence.isOnline(m.userId)) out.push_back(&m);
        else offline.push_back(&m);
    }
    out.push_back(nullptr);
    out.insert(out.end(), offline.begin(), offline.end());
    return out;
}

void referencePaint(const std::vector<const GuildMemberInfo *> &rows, QImage &image, const ThemeTokens &t) {
    image.fill(Qt::transparent);
    QPainter p(&image);
    QFont font;
    font.setPixelSize(15);
    double y = 12;
    for (const GuildMemberInfo *m : rows) {
        // Text is laid out only for rows that start inside the image. With 10,000 members that is
        // the first header at 12 and 17 members at 42 to 778; the next, at 824, ends the loop. The
        // painting therefore does not grow with the list, while the grouping does.
        if (y > image.height()) break;
        QTextLayout layout(m ? m->name : QStringLiteral("ROLE — 1"), font);
        layout.beginLayout();
        layout.createLine().setLineWidth(180);
        layout.endLayout();
        p.setPen(t.text);
        layout.draw(&p, QPointF(52, y + 12));
        y += m ? 46 : 30;
    }
}

void BM_AnswerToFirstFrame(benchmark::State &s) {
    Column c(int(s.range(0)));
    for (auto _ : s) {
        c.open();
        s.PauseTiming();
        // Destroyed with the clock stopped. Left to the assignment in open(), the old view would
        // be torn down inside the timed part.
        c.view.reset();
        s.ResumeTiming();
    }
}
BENCHMARK(BM_AnswerToFirstFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_AnswerReference(benchmark::State &s) {
    Column c(int(s.range(0)));
    const QList<GuildRole> rs = roles();
    const auto tokens = c.state.tokens();
    // No view is opened here, so only the grouping and the painting are timed.
    for (auto _ : s) referencePaint(referenceGroup(c.list, rs, c.state.presence()), c.image, *tokens);
}
BENCHMARK(BM_AnswerReference)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One member goes online or offline; the list regroups on the next turn and paints.
void BM_PresenceChangeToFrame(benchmark::State &s) {
    Column c(10000);
    c.open();
    bool online = true;
    for (auto _ : s) {
        // u1 has no role, so a change of presence moves it between the online and offline groups.
        c.state.presence().set(QStringLiteral("u1"), online = !online);
        QCoreApplication::processEvents();
        c.render();
    }
    // Read once after the loop and not divided by the iterations, so compare it with the iteration
    // count.
    s.counters["regroups"] = c.view->presenceRegroups();
}
BENCHMARK(BM_PresenceChangeToFrame)->Unit(benchmark::kMillisecond);

void BM_PresenceReference(benchmark::State &s) {
    Column c(10000);
    const QList<GuildRole> rs = roles();
    const auto tokens = c.state.tokens();
    bool online = true;
    for (auto _ : s) {
        c.state.presence().set(QStringLiteral("u1"), online = !online);
        referencePaint(referenceGroup(c.list, rs, c.state.presence()), c.image, *tokens);
    }
}
BENCHMARK(BM_PresenceReference)->Unit(benchmark::kMillisecond);

// A scroll step down or up by one row, then the frame.
void BM_ScrollFrame(benchmark::State &s) {
    Column c(10000);
    c.open();
    VirtualList *list = c.view->list();
    // 46 is the height referencePaint() gives a member row, so this starts about 200 rows down,
    // well away from the top.
    list->scrollTo(46 * 200);
    double at = list->scrollPosition();
    bool down = true;
    for (auto _ : s) {
        // Alternating the step keeps the list between two neighbouring positions, so it cannot
        // drift to an end however many iterations run.
        at += down ? 46 : -46;
        down = !down;
        list->scrollTo(at);
        c.render();
    }
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond);

void BM_ScrollReferenceCachedLayouts(benchmark::State &s) {
    Column c(10000);
    c.open();
    c.view->list()->scrollTo(46 * 200);
    // The layouts are collected once, at the offset where BM_ScrollFrame starts, so the loop
    // paints without scrolling or laying out text.
    const auto rows = bench_rows::visibleLayouts(*c.view->list(), c.view->source());
    const auto tokens = c.state.tokens();
    for (auto _ : s) bench_rows::paintCached(c.image, c.view->source(), rows, *tokens);
}
BENCHMARK(BM_ScrollReferenceCachedLayouts)->Unit(benchmark::kMillisecond);

void BM_FloorBlitVisibleRows(benchmark::State &s) {
    Column c(10000);
    c.open();
    // The pictures are made before the loop, which leaves only the copying to be timed.
    const auto pictures = bench_rows::visiblePictures(*c.view->list());
    for (auto _ : s) bench_rows::blit(c.image, pictures);
}
BENCHMARK(BM_FloorBlitVisibleRows)->Unit(benchmark::kMillisecond);

}  // namespace member_list_bench
