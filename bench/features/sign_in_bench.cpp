// A keystroke into the e-mail field of the mounted sign-in card (the edit, the card's model and
// refresh, and the offscreen paint of the field's area) against a keystroke into a lone QLineEdit
// of the same size painted alone. Each iteration types a letter and deletes it again, so the text
// does not grow. A frame of the name's looping wave: the band it moves in, painted at the next
// controller value.

#include "features/auth/auth.h"
#include "features/auth/auth_decorations.h"
#include "features/auth/auth_fields.h"
#include "features/auth/auth_sign_in.h"
#include "features/auth/sign_in_parts.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include <QLineEdit>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <benchmark/benchmark.h>

namespace sign_in_bench {

namespace {

void typeAndPaint(QWidget *editor, QWidget *painted, const QRect &area, QImage &target) {
    QTest::keyClick(editor, Qt::Key_A);
    QTest::keyClick(editor, Qt::Key_Backspace);
    target.fill(Qt::transparent);
    painted->render(&target, QPoint(), QRegion(area));
}

void BM_KeystrokeIntoTheMountedCard(benchmark::State &state) {
    platform::PreferencesStore prefs{QString()};
    platform::MemorySecureStore secure;
    AppState app(AppStateEnv{.preferences = &prefs, .secureStore = &secure});
    app.settings.reduceMotion = true;
    app.auth().status = AuthStatus::signedOut;
    AuthSignIn card(app);
    card.resize(1280, 800);
    card.show();
    card.finishLoading();
    QApplication::processEvents();
    auto *field = signin::stepFormOf(card.frame())->current()->findChild<signin::GlassField *>("auth-email");
    QWidget *editor = field->input()->editor();
    editor->setFocus();
    const QRect area(field->mapTo(&card, QPoint(0, 0)), field->size());
    QImage target(card.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) typeAndPaint(editor, &card, area, target);
    state.counters["field_w"] = field->width();
}
BENCHMARK(BM_KeystrokeIntoTheMountedCard)->Unit(benchmark::kMicrosecond);

void BM_KeystrokeIntoALoneLineEdit(benchmark::State &state) {
    QLineEdit edit;
    edit.resize(420, 52);
    edit.show();
    edit.setFocus();
    QApplication::processEvents();
    QImage target(edit.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) typeAndPaint(&edit, &edit, edit.rect(), target);
}
BENCHMARK(BM_KeystrokeIntoALoneLineEdit)->Unit(benchmark::kMicrosecond);

void BM_WaveFrameOnTheMountedCard(benchmark::State &state) {
    platform::PreferencesStore prefs{QString()};
    platform::MemorySecureStore secure;
    AppState app(AppStateEnv{.preferences = &prefs, .secureStore = &secure});
    app.settings.reduceMotion = true;
    app.auth().status = AuthStatus::signedOut;
    // The gate: the backdrop, the title bar and the card, as the window shows them.
    AuthGate gate(app);
    gate.resize(1280, 800);
    gate.show();
    QApplication::processEvents();
    auto *card = dynamic_cast<AuthSignIn *>(gate.screen());
    if (!card) {
        state.SkipWithError("no card in the gate");
        return;
    }
    card->finishLoading();
    QApplication::processEvents();
    TolvarUnderline *name = nullptr;
    for (QWidget *child : card->findChildren<QWidget *>())
        if (!name) name = dynamic_cast<TolvarUnderline *>(child);
    if (!name) {
        state.SkipWithError("no name on the card");
        return;
    }
    // The band below the name's text box that a frame of the loop repaints.
    const QRect band(name->mapTo(&gate, QPoint(0, name->textSize().height() - 3)), QSize(name->width(), 14));
    QImage target(gate.size(), QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::black);
    int frame = 0;
    for (auto _ : state) {
        name->setValue((frame++ % 360) / 360.0);
        gate.render(&target, band.topLeft(), QRegion(band));
    }
}
BENCHMARK(BM_WaveFrameOnTheMountedCard)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace sign_in_bench
