// The guild settings screen at 1200 x 760 on the desktop frame: the audit page with 500 entries
// and the bans page with 1,000 bans, each from opening to the first painted frame, against a
// reference that lays out the same lines with QTextLayout and paints the visible ones; an
// unrelated AppState::notify() with the role editor open (with the layouts and paints it caused
// counted) against one without the screen; and the floor, blitting the visible rows.

#include "src/features/guilds/settings/guild_settings.h"
#include "src/features/guilds/settings/guild_settings_internal.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"
#include "src/state/guild_state.h"
#include "src/util/text_style.h"
#include "tests/fakes/fake_tolvar_families.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace guild_settings_bench {

constexpr QSize kWindow{1200, 760};
constexpr int kAuditEntries = 500;
constexpr int kBans = 1000;
constexpr int kVisibleRows = 12;  // the lines a 640 high page shows
const QString kGuild = QStringLiteral("g_bench");

QList<AuditEntry> entries(int count = kAuditEntries) {
    static const char *actions[] = {"ban", "role_update", "channel_create", "username", "kick", "invite_create"};
    QList<AuditEntry> out;
    for (int i = 0; i < count; ++i)
        out.append(AuditEntry{.actor = QStringLiteral("Moderator %1").arg(i % 17),
                              .action = QString::fromLatin1(actions[i % 6]),
                              .target = QStringLiteral("target-%1").arg(i),
                              .detail = i % 3 == 0 ? QStringLiteral("a short reason %1").arg(i) : QString(),
                              .at = 1767225600000 + qint64(i) * 60000});
    return out;
}

QList<GuildBan> bans() {
    QList<GuildBan> out;
    for (int i = 0; i < kBans; ++i)
        out.append(GuildBan{.userId = QStringLiteral("u%1").arg(i),
                            .name = QStringLiteral("Banned user %1").arg(i),
                            .reason = i % 2 ? QStringLiteral("spam in every channel") : QString(),
                            .by = QStringLiteral("Moderator %1").arg(i % 5),
                            .at = 1767225600000 + qint64(i) * 60000});
    return out;
}

// Counts the paint and layout events of the widgets it watches.
class EventCounter : public QObject {
public:
    int paints = 0;
    int layouts = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched->isWidgetType()) {
            if (event->type() == QEvent::Paint) ++paints;
            if (event->type() == QEvent::LayoutRequest) ++layouts;
        }
        return false;
    }
};

struct Window {
    Window() {
        state.settings.reduceMotion = true;
        state.service = &facade;
        facade.fakeUserId = QStringLiteral("u_me");
        AuthUser me;
        me.id = QStringLiteral("u_me");
        state.auth().user = me;
        state.auth().status = AuthStatus::signedIn;
        GuildSnapshot s;
        s.guild = Guild{.id = kGuild, .name = QStringLiteral("Bench guild"), .memberCount = 5000, .iAmOwner = true};
        s.roles = {GuildRole{.id = kGuild, .guildId = kGuild, .name = QStringLiteral("@everyone"), .perms = 1},
                   GuildRole{.id = QStringLiteral("r_mod"),
                             .guildId = kGuild,
                             .name = QStringLiteral("Moderator"),
                             .color = QStringLiteral("#5B8DEF"),
                             .perms = 8192,
                             .position = 2}};
        state.guilds()._adoptSnapshot(s);
        host.resize(kWindow);
        host.show();
        image = QImage(kWindow, QImage::Format_ARGB32_Premultiplied);
    }
    // Opens the screen on `section` and paints its first frame.
    void open(const QString &section) {
        state.guilds().openSettings(kGuild, section);
        screen.reset(makeGuildSettingsScreen(state, &host));
        screen->setGeometry(host.rect());
        screen->show();
        QCoreApplication::processEvents();
        render();
    }
    void close() {
        state.guilds().closeSettings();
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void render() {
        image.fill(Qt::transparent);
        host.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    AppState state;
    fakes::FakeTolvarService facade;
    QWidget host;
    std::unique_ptr<QWidget> screen;
    QImage image;
};

// The reference: every line's texts made as the page makes them and laid out with QTextLayout in
// the page's fonts, the visible ones painted.
struct ReferenceLine {
    std::unique_ptr<QTextLayout> main;
    std::unique_ptr<QTextLayout> below;
};

ReferenceLine layOut(const QString &main, const QString &below, double width) {
    // The page's own fonts (the family with its fallbacks), as its lines use them.
    static const QFont font = textFont(15);
    static const QFont small = textFont(13);
    ReferenceLine line{std::make_unique<QTextLayout>(main, font), std::make_unique<QTextLayout>(below, small)};
    for (QTextLayout *layout : {line.main.get(), line.below.get()}) {
        layout->beginLayout();
        double y = 0;
        for (QTextLine l = layout->createLine(); l.isValid(); l = layout->createLine()) {
            l.setLineWidth(width);
            l.setPosition(QPointF(0, y));
            y += l.height();
        }
        layout->endLayout();
    }
    return line;
}

void paintReference(QImage &image, const std::vector<ReferenceLine> &lines) {
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(Qt::white);
    double y = 130;
    for (int i = 0; i < kVisibleRows && i < int(lines.size()); ++i) {
        lines[i].main->draw(&p, QPointF(500, y));
        lines[i].below->draw(&p, QPointF(500, y + 22));
        y += 62;
    }
    p.end();
    benchmark::DoNotOptimize(image.constBits());
}

void BM_AuditOpenToFirstFrame(benchmark::State &s) {
    Window w;
    const QList<AuditEntry> list = entries(int(s.range(0)));
    for (auto _ : s) {
        w.facade.reply(QStringLiteral("getGuildAuditLog"), list);
        w.open(QStringLiteral("audit"));
        s.PauseTiming();
        w.close();
        s.ResumeTiming();
    }
}
// 0 entries: the screen's own opening, the part that is not the list.
BENCHMARK(BM_AuditOpenToFirstFrame)->Arg(0)->Arg(kAuditEntries)->Unit(benchmark::kMillisecond);

void BM_AuditReference(benchmark::State &s) {
    Window w;
    const QList<AuditEntry> list = entries();
    for (auto _ : s) {
        std::vector<ReferenceLine> lines;
        lines.reserve(list.size());
        for (const AuditEntry &e : list) {
            const guildsettings::AuditText text = guildsettings::auditText(e);
            lines.push_back(layOut(text.main, text.below, 520));
        }
        paintReference(w.image, lines);
    }
}
BENCHMARK(BM_AuditReference)->Unit(benchmark::kMillisecond);

void BM_BansOpenToFirstFrame(benchmark::State &s) {
    Window w;
    const QList<GuildBan> list = bans();
    for (auto _ : s) {
        w.facade.reply(QStringLiteral("listGuildBans"), list);
        w.open(QStringLiteral("bans"));
        s.PauseTiming();
        w.close();
        s.ResumeTiming();
    }
}
BENCHMARK(BM_BansOpenToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_BansReference(benchmark::State &s) {
    Window w;
    const QList<GuildBan> list = bans();
    for (auto _ : s) {
        std::vector<ReferenceLine> lines;
        lines.reserve(list.size());
        for (const GuildBan &b : list) lines.push_back(layOut(b.name, guildsettings::banDetail(b), 420));
        paintReference(w.image, lines);
    }
}
BENCHMARK(BM_BansReference)->Unit(benchmark::kMillisecond);

// An unrelated notification with the role editor open: nothing of the screen may lay out or
// paint again.
void BM_NotifyWithRoleEditor(benchmark::State &s) {
    Window w;
    w.open(QStringLiteral("roles"));
    w.state.guilds().selectRole(QStringLiteral("r_mod"));
    QCoreApplication::processEvents();
    w.render();
    // What opening left pending (a deferred layout, a first paint) is done before counting.
    for (int i = 0; i < 5; ++i) {
        w.state.notify();
        QCoreApplication::processEvents();
    }
    EventCounter counter;
    const QList<QWidget *> watched = w.screen->findChildren<QWidget *>();
    for (QWidget *widget : watched) widget->installEventFilter(&counter);
    w.screen->installEventFilter(&counter);
    for (auto _ : s) {
        w.state.notify();
        QCoreApplication::processEvents();
    }
    s.counters["layouts"] = counter.layouts;
    s.counters["paints"] = counter.paints;
    s.counters["widgets"] = double(watched.size());
}
BENCHMARK(BM_NotifyWithRoleEditor)->Unit(benchmark::kMicrosecond);

void BM_NotifyWithoutScreen(benchmark::State &s) {
    Window w;
    for (auto _ : s) {
        w.state.notify();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_NotifyWithoutScreen)->Unit(benchmark::kMicrosecond);

// The floor of the opening rows: blitting the visible rows' pictures.
void BM_FloorBlitVisibleRows(benchmark::State &s) {
    Window w;
    QImage row(590, 62, QImage::Format_ARGB32_Premultiplied);
    row.fill(Qt::transparent);
    for (auto _ : s) {
        w.image.fill(Qt::transparent);
        QPainter p(&w.image);
        for (int i = 0; i < kVisibleRows; ++i) p.drawImage(QPointF(440, 130 + i * 62), row);
        p.end();
        benchmark::DoNotOptimize(w.image.constBits());
    }
}
BENCHMARK(BM_FloorBlitVisibleRows)->Unit(benchmark::kMillisecond);

}  // namespace guild_settings_bench
