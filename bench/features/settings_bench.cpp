// The settings screen: opening it at 1280 x 800 on a section of 12 rows to its first painted
// frame, against the same 12 rows as a bare KitForm made and painted in a plain widget; one
// search keystroke in the rail to its painted results; and a scroll step of the phone root page
// against painting the cached aurora and the same rows without the page.

#include "src/features/settings/settings.h"
#include "src/features/settings/settings_internal.h"
#include "src/features/settings/settings_root_page.h"
#include "src/state/app_state.h"
#include "src/util/selectable_editable_text.h"
#include "src/widgets/kit_form.h"
#include "src/widgets/kit_rows.h"

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <benchmark/benchmark.h>

#include <memory>

namespace settings_bench {

namespace {

const QString kIcon = QStringLiteral("M6 16V11a6 6 0 0 1 12 0v5l2 2H4zM10 20a2 2 0 0 0 4 0");

QList<QWidget *> twelveRows(AppState &state) {
    QList<QWidget *> rows;
    for (int i = 0; i < 12; ++i) {
        const QString title = QStringLiteral("Настройка номер %1").arg(i + 1);
        if (i % 3 == 0)
            rows.append(new KitToggle(
                state, title, i % 2 == 0, [](bool) {}, kIcon));
        else if (i % 3 == 1)
            rows.append(new KitValueRow(
                state, {.title = title, .value = QStringLiteral("Значение"), .onTap = [] {}, .icon = kIcon}));
        else
            rows.append(new KitLinkRow(
                state, title, [] {}, kIcon));
        if (i == 5) rows.append(new KitSpacer);
    }
    return rows;
}

struct Fixture {
    Fixture() {
        state.settings.reduceMotion = true;
        state.overlays.own.name = QStringLiteral("Ада Лавлейс");
        state.overlays.own.initials = QStringLiteral("АЛ");
        settings::overrideSectionBodies([](AppState &s, const QString &) {
            QList<QWidget *> children{new KitTitle(s, QStringLiteral("Уведомления"))};
            children += twelveRows(s);
            return new KitForm(s, children);
        });
        state.openSettings();
    }
    ~Fixture() { settings::overrideSectionBodies({}); }
    AppState state;
};

void render(QWidget &widget, QImage &image) {
    image.fill(Qt::transparent);
    widget.render(&image);
    benchmark::DoNotOptimize(image.constBits());
}

void BM_SettingsOpen(benchmark::State &s) {
    Fixture f;
    QImage image(QSize(1280, 800), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : s) {
        auto screen = std::make_unique<SettingsScreen>(f.state);
        screen->resize(1280, 800);
        screen->show();
        render(*screen, image);
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_SettingsOpen)->Unit(benchmark::kMillisecond);

// The floor: the section's rows as a bare form at the content area's size, made and painted.
void BM_SettingsOpenReference(benchmark::State &s) {
    Fixture f;
    QImage image(QSize(1280, 800), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : s) {
        auto plain = std::make_unique<QWidget>();
        QList<QWidget *> children{new KitTitle(f.state, QStringLiteral("Уведомления"))};
        children += twelveRows(f.state);
        auto *form = new KitForm(f.state, children, plain.get());
        plain->resize(1280, 800);
        form->setGeometry(36, 34, 556, 742);
        plain->show();
        render(*plain, image);
    }
}
BENCHMARK(BM_SettingsOpenReference)->Unit(benchmark::kMillisecond);

// One key into the rail's search field (adding and removing a letter in turn), then the frame.
void BM_SettingsSearchKeystroke(benchmark::State &s) {
    Fixture f;
    SettingsScreen screen(f.state);
    screen.resize(1280, 800);
    screen.show();
    QCoreApplication::processEvents();  // the field's editor is made after the first frame
    auto *field = screen.findChild<SelectableEditableText *>(QStringLiteral("SettingsSearchInput"));
    QWidget *rail = screen.findChild<QWidget *>(QStringLiteral("SettingsRail"));
    field->ensureFocus();
    for (const QChar c : QStringLiteral("па")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field->editor(), &press);
    }
    QImage image(rail->size(), QImage::Format_ARGB32_Premultiplied);
    bool add = true;
    for (auto _ : s) {
        QKeyEvent press(QEvent::KeyPress, add ? Qt::Key_unknown : Qt::Key_Backspace, Qt::NoModifier,
                        add ? QStringLiteral("р") : QString());
        QCoreApplication::sendEvent(field->editor(), &press);
        add = !add;
        render(*rail, image);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_SettingsSearchKeystroke)->Unit(benchmark::kMillisecond);

struct Phone {
    Phone() {
        screen = std::make_unique<SettingsScreen>(f.state);
        screen->resize(420, 860);
        screen->show();
        QCoreApplication::processEvents();
        scroll = screen->findChild<QScrollArea *>(QStringLiteral("SettingsRootScroll"));
        image = QImage(screen->size(), QImage::Format_ARGB32_Premultiplied);
        render(*screen, image);
    }
    Fixture f;
    std::unique_ptr<SettingsScreen> screen;
    QScrollArea *scroll = nullptr;
    QImage image;
};

void BM_SettingsRootScrollStep(benchmark::State &s) {
    Phone p;
    int at = 40;
    bool down = true;
    for (auto _ : s) {
        at += down ? 12 : -12;
        down = !down;
        p.scroll->verticalScrollBar()->setValue(at);
        render(*p.screen, p.image);
    }
}
BENCHMARK(BM_SettingsRootScrollStep)->Unit(benchmark::kMillisecond);

// The floor: the cached aurora and the same group cards painted straight, without the page.
void BM_SettingsRootReference(benchmark::State &s) {
    Phone p;
    QList<QWidget *> cards;
    for (QWidget *w : p.screen->findChildren<QWidget *>())
        if (dynamic_cast<KitGroupCard *>(w)) cards.append(w);
    const QColor accent = p.f.state.tokens()->accent, base = p.f.state.tokens()->panelStrong;
    for (auto _ : s) {
        p.image.fill(Qt::transparent);
        QPainter painter(&p.image);
        settings::paintAurora(painter, QSizeF(420, 206), accent, base, 1.0);
        painter.end();
        for (QWidget *card : cards) card->render(&p.image, card->mapTo(p.screen.get(), QPoint(0, 0)));
        benchmark::DoNotOptimize(p.image.constBits());
    }
}
BENCHMARK(BM_SettingsRootReference)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace settings_bench
