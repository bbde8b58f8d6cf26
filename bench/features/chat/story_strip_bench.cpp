// The sidebar's story strip: one frame at 332 x 78 with 20 and with 2,000 authors (only the
// items in view are painted), against a loop that paints the same items from rings, photos and
// labels prepared once; and the strip's work on a notification that is not about stories,
// against comparing a plain struct of the same fields.

#include "src/features/chat/sidebar/story_strip.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"
#include "src/state/story_state.h"
#include "src/util/text_style.h"
#include "src/widgets/grad_avatar.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace story_strip_bench {

struct Strip {
    explicit Strip(int authors) {
        state.settings.reduceMotion = true;
        AuthUser me;
        me.id = "u_me";
        state.auth().user = me;
        state.overlays.own.initials = "Я";
        QList<StoryAuthor> list;
        for (int i = 0; i < authors; ++i) {
            StoryAuthor a;
            a.id = QString("u%1").arg(i);
            a.name = QString("Автор номер %1").arg(i);
            a.initials = "А";
            a.avatar = i % 2 ? "#3478F6" : "linear-gradient(135deg, #FF8A65, #F4511E)";
            StorySlide s;
            s.id = a.id + "-s";
            s.seen = i % 2 == 1;
            a.slides = {s};
            list << a;
        }
        state.stories().storyAuthors = list;
        ++state.stories().storiesRevision;
        strip = std::make_unique<StoryStrip>(state);
        strip->resize(332, 78);
        strip->show();
        strip->follow();
        image = QImage(strip->size(), QImage::Format_ARGB32_Premultiplied);
        render();
    }
    void render() {
        image.fill(Qt::transparent);
        strip->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    }

    AppState state;
    std::unique_ptr<StoryStrip> strip;
    QImage image;
};

void BM_StoryStripFrame(benchmark::State &s) {
    Strip f(int(s.range(0)));
    for (auto _ : s) f.render();
    s.counters["items"] = double(f.strip->items().size());
}
BENCHMARK(BM_StoryStripFrame)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The floor: the same visible items painted from their rings' brushes, their avatars and their
// elided labels, all prepared once.
void BM_StoryStripReferenceFrame(benchmark::State &s) {
    Strip f(int(s.range(0)));
    struct Prepared {
        QRectF ring;
        QBrush brush;
        bool hasRing;
        GradAvatarArgs avatar;
        QPointF avatarAt;
        QRectF label;
        QString text;
    };
    std::vector<Prepared> items;
    const QFont font = textFont(10);
    const QFontMetricsF metrics(font);
    for (const StoryStrip::Item &item : f.strip->items()) {
        if (item.box.left() > f.strip->width()) break;
        GradAvatarArgs args;
        args.av = item.item.av;
        args.txt = item.item.initials;
        args.size = 49;
        args.fontSize = 15;
        const QPointF at(item.ring.center().x() - 24.5, item.ring.center().y() - 24.5);
        items.push_back({item.ring, QBrush(storyRingGradient(item.item.ring).toQt(item.ring)),
                         item.item.ring != kStoryRingNone, args, at,
                         QRectF(item.box.left(), item.ring.bottom() + 4, item.box.width(), metrics.height()),
                         metrics.elidedText(item.item.label, Qt::ElideRight, item.box.width())});
    }
    const QColor labelColour = f.state.tokens()->dim;
    for (auto _ : s) {
        f.image.fill(Qt::transparent);
        QPainter p(&f.image);
        p.setRenderHint(QPainter::Antialiasing);
        for (const Prepared &item : items) {
            if (item.hasRing) {
                p.setPen(Qt::NoPen);
                p.setBrush(item.brush);
                p.drawEllipse(item.ring);
            }
            GradAvatar::paintFallback(p, item.avatarAt, item.avatar);
            p.setFont(font);
            p.setPen(labelColour);
            p.drawText(item.label, Qt::AlignHCenter | Qt::AlignTop, item.text);
        }
        p.end();
        benchmark::DoNotOptimize(f.image.constBits());
    }
    s.counters["items"] = double(items.size());
}
BENCHMARK(BM_StoryStripReferenceFrame)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);

// A notification about something else: the strip reads its selector and finds it unchanged.
void BM_StoryStripUnrelatedNotification(benchmark::State &s) {
    Strip f(int(s.range(0)));
    const int rebuilds = f.strip->rebuilds();
    for (auto _ : s) f.strip->follow();
    if (f.strip->rebuilds() != rebuilds) s.SkipWithError("an unrelated notification rebuilt the strip");
}
BENCHMARK(BM_StoryStripUnrelatedNotification)->Arg(20)->Arg(2000)->Unit(benchmark::kNanosecond);

// The floor: comparing a plain struct of the same fields, read from the state the same way.
void BM_StoryStripSelectorReference(benchmark::State &s) {
    Strip f(int(s.range(0)));
    struct Plain {
        quint64 revision = 0;
        QString id, url, initials, av;
        int locale = 0;
        bool operator==(const Plain &) const = default;
    };
    const auto read = [&f] {
        return Plain{f.state.stories().storiesRevision, f.state.myUserId(),      f.state.overlays.own.avatarUrl,
                     f.state.overlays.own.initials,     f.state.overlays.own.av, f.state.localeVersion()};
    };
    const Plain last = read();
    for (auto _ : s) {
        const bool same = read() == last;
        benchmark::DoNotOptimize(same);
    }
}
BENCHMARK(BM_StoryStripSelectorReference)->Arg(20)->Arg(2000)->Unit(benchmark::kNanosecond);

}  // namespace story_strip_bench
