// The user multi-picker: a search reply of 200 (and 400) hits applied with 10,000 excluded ids
// and 50 picked users, up to the next frame of its hit list, against filtering the same hits
// through a hash set into a vector and painting the visible rows from layouts made once.

#include "src/features/modals/chat_admin/picker_parts.h"
#include "src/features/modals/chat_admin/user_multi_picker.h"
#include "src/state/app_state.h"
#include "src/widgets/virtual_list.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <memory>

namespace picker_bench {

namespace {

constexpr int kExcluded = 10'000;
constexpr int kPicked = 50;

UserResult hit(int i) {
    UserResult u;
    u.id = QStringLiteral("u%1").arg(i);
    u.name = QStringLiteral("Person number %1 with a longer name").arg(i);
    u.initials = QStringLiteral("P");
    u.avatar = QStringLiteral("linear-gradient(135deg,#64B5F6,#1E88E5)");
    return u;
}

// Every fourth hit is a member already (excluded); the first 50 ids beyond the hits are picked.
QList<UserResult> hits(int count) {
    QList<UserResult> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) list << hit(i);
    return list;
}

QSet<QString> excluded() {
    QSet<QString> ids;
    ids.reserve(kExcluded);
    for (int i = 0; i < kExcluded; ++i) ids.insert(QStringLiteral("u%1").arg(i % 4 == 0 ? i : 100'000 + i));
    return ids;
}

struct Picker {
    Picker() {
        state.settings.reduceMotion = true;
        host.resize(420, 700);
        picker = new chatadmin::UserMultiPicker(state, excluded(), {}, &host);
        for (int i = 0; i < kPicked; ++i) picker->toggle(hit(50'000 + i));
        // The page gives the picker its height: the chips and the field, then a list 600 high.
        host.resize(420, picker->preferredHeight(420) + 600);
        picker->setGeometry(host.rect());
        host.show();
        // The list's viewport gets its size from the layout once the shown window's events run.
        QCoreApplication::processEvents();
        list = picker->list();
        frame = QImage(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    }
    // The list's next frame as the window paints it: its rows over what lies below. Rendered
    // with the default flags, Qt would first fill the viewport with the window colour, as it
    // does for the root of a render: a full-frame fill that neither the window (the viewport
    // fills no background) nor the reference makes.
    void render() {
        frame.fill(Qt::transparent);
        list->viewport()->render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(frame.constBits());
    }

    AppState state;
    QWidget host;
    chatadmin::UserMultiPicker *picker = nullptr;
    VirtualList *list = nullptr;
    QImage frame;
};

void BM_PickerApplyReply(benchmark::State &s) {
    Picker p;
    if (p.frame.isNull()) return s.SkipWithError("the hit list has no size");
    const QList<UserResult> reply = hits(int(s.range(0)));
    const QList<UserResult> other = hits(int(s.range(0)) + 1);  // a new list each time, as a reply is
    bool flip = false;
    const int paintsBefore = p.list->rowPaints();
    for (auto _ : s) {
        p.picker->applyReply(0, flip ? other : reply);
        flip = !flip;
        p.render();
    }
    s.counters["shown"] = double(p.picker->results().size());
    // Both sides paint the same rows in a frame.
    s.counters["rows"] = double(p.list->rowPaints() - paintsBefore) / double(s.iterations());
}
BENCHMARK(BM_PickerApplyReply)->Arg(200)->Arg(400)->Unit(benchmark::kMicrosecond);

// The floor: the hash-set filter into a vector, and the visible rows painted from cached layouts.
void BM_PickerReference(benchmark::State &s) {
    Picker p;
    if (p.frame.isNull()) return s.SkipWithError("the hit list has no size");
    const QSet<QString> left = excluded();
    const QList<UserResult> reply = hits(int(s.range(0)));
    p.picker->applyReply(0, reply);
    p.render();
    chatadmin::HitRows &rows = p.picker->rows();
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
    for (auto _ : s) {
        std::vector<const UserResult *> kept;
        kept.reserve(reply.size());
        for (const UserResult &u : reply)
            if (!left.contains(u.id)) kept.push_back(&u);
        benchmark::DoNotOptimize(kept.data());
        p.frame.fill(Qt::transparent);
        QPainter painter(&p.frame);
        for (const Cached &c : cached)
            rows.paintRow(painter, c.row, c.rect, c.layout, RowPaintState{.tokens = *tokens});
        painter.end();
        benchmark::DoNotOptimize(p.frame.constBits());
    }
    s.counters["rows"] = double(cached.size());
}
BENCHMARK(BM_PickerReference)->Arg(200)->Arg(400)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace picker_bench
