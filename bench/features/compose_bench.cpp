// The compose modal: a keystroke into its search field while 50 hits are shown (the edit, the
// state machine and the paint of the field's area) against a keystroke into a bare field of the
// same size holding the same text, each drawing only the field's pixels; and the hits landing,
// 100 against 50, to the next frame of the list (only the rows in view are laid out, so the two
// cost about the same).

#include "features/modals/compose/compose_modal.h"
#include "features/modals/compose/compose_parts.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "state/app_state.h"
#include "util/selectable_editable_text.h"
#include "util/text_style.h"
#include "widgets/virtual_list.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <benchmark/benchmark.h>

namespace compose_bench {

namespace {

QList<UserResult> hits(int count, int round) {
    QList<UserResult> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        UserResult u;
        u.id = QStringLiteral("u_%1_%2").arg(round).arg(i);
        u.name = QStringLiteral("Мира Кузнецова %1").arg(i);
        u.initials = QStringLiteral("М");
        u.avatar = QStringLiteral("linear-gradient(135deg,#FF8A65,#F4511E)");
        out << u;
    }
    return out;
}

// `target` has the size of `area`, so both sides clear and draw the same number of pixels.
void typeAndPaint(QWidget *editor, QWidget *painted, const QRect &area, QImage &target) {
    QTest::keyClick(editor, Qt::Key_A);
    QTest::keyClick(editor, Qt::Key_Backspace);
    target.fill(Qt::transparent);
    painted->render(&target, -area.topLeft(), QRegion(area));
}

struct Fixture {
    platform::PreferencesStore prefs{QString()};
    platform::MemorySecureStore secure;
    AppState app{AppStateEnv{.preferences = &prefs, .secureStore = &secure}};
    compose::ComposeModal *modal = nullptr;

    Fixture() {
        app.settings.reduceMotion = true;
        app.openCompose();
        modal = new compose::ComposeModal(app);
        modal->resize(1000, 800);
        modal->show();
        modal->field()->setValue({QStringLiteral("мир"), TextSelection::collapsed(3)});
        QApplication::processEvents();
    }
    ~Fixture() {
        delete modal;
        app.dispose();
    }
    void land(int count, int round) { land(hits(count, round)); }
    /// An answer lands: the state takes the hits and notifies.
    void land(const QList<UserResult> &found) {
        app.search.userResults = found;
        ++app.search._searchGeneration;
        app.notify();
    }
};

void BM_KeystrokeWithFiftyHits(benchmark::State &state) {
    Fixture f;
    f.land(50, 0);
    QApplication::processEvents();
    QWidget *editor = f.modal->field()->editor();
    editor->setFocus();
    const QRect area(f.modal->field()->mapTo(f.modal, QPoint()), f.modal->field()->size());
    QImage target(area.size(), QImage::Format_ARGB32_Premultiplied);
    const int layoutsBefore = f.modal->rows().layouts();
    for (auto _ : state) {
        typeAndPaint(editor, f.modal, area, target);
        f.modal->model().debounce().stop();  // the search would run 300 ms later
    }
    state.counters["rows_laid_out"] = f.modal->rows().layouts() - layoutsBefore;
}
BENCHMARK(BM_KeystrokeWithFiftyHits)->Unit(benchmark::kMicrosecond);

void BM_KeystrokeIntoABareField(benchmark::State &state) {
    SelectableEditableText field({.style = ts(QColor(255, 255, 255), {.size = 14}), .maxLines = 1});
    field.resize(360, 18);
    field.show();
    // The same text as the modal's field, so both shape the same line.
    field.setValue({QStringLiteral("мир"), TextSelection::collapsed(3)});
    QApplication::processEvents();
    field.editor()->setFocus();
    QImage target(field.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) typeAndPaint(field.editor(), &field, field.rect(), target);
}
BENCHMARK(BM_KeystrokeIntoABareField)->Unit(benchmark::kMicrosecond);

void BM_HitsLand(benchmark::State &state) {
    Fixture f;
    const int count = int(state.range(0));
    VirtualList *list = f.modal->list();
    QImage target(list->size(), QImage::Format_ARGB32_Premultiplied);
    int round = 0;
    const int layoutsBefore = f.modal->rows().layouts();
    for (auto _ : state) {
        // Every landing brings other people; the answer is made off the clock (it is the
        // facade's work, not the view's).
        state.PauseTiming();
        const QList<UserResult> found = hits(count, ++round);
        state.ResumeTiming();
        f.land(found);
        target.fill(Qt::transparent);
        f.modal->render(&target, -list->geometry().topLeft(), QRegion(list->geometry()));
    }
    state.counters["rows_laid_out_per_landing"] =
        double(f.modal->rows().layouts() - layoutsBefore) / double(std::max<qint64>(1, state.iterations()));
}
BENCHMARK(BM_HitsLand)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace compose_bench
