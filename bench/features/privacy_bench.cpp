// One privacy pick in the settings: a tap on a row's dropdown, a tap on the other choice, the
// settings document (with 200 custom stickers) saved into a preferences store of about 1 MB and
// the row painted again; against a bare QSaveFile write of the same store bytes.

#include "src/features/settings/privacy_section.h"
#include "platform/preferences/preferences_store.h"
#include "src/state/app_state.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace privacy_bench {

namespace {

struct Fixture {
    Fixture()
        : prefs(dir.filePath(QStringLiteral("prefs.json"))) {
        // Filler that brings the store to about 1 MB beside the settings document.
        prefs.setString(QStringLiteral("bench.filler"), QString(700 * 1024, u'x'));
        state = std::make_unique<AppState>(AppStateEnv{.preferences = &prefs});
        state->settings.reduceMotion = true;
        state->settings.stickersReady = true;
        const QString svg =
            QStringLiteral("<svg viewBox='0 0 64 64'>") + QString(1200, u'p') + QStringLiteral("</svg>");
        // Each SVG has 25 + 1200 + 6 = 1231 characters, so 200 stickers add about 246,000 to the
        // filler's 716,800, roughly 963,000 before the JSON around them.
        for (int i = 0; i < 200; ++i)
            state->stickerState.customStickers.append(
                CustomSticker{.id = QStringLiteral("s%1").arg(i), .format = QStringLiteral("svg"), .data = svg});
        host = std::make_unique<QWidget>();
        host->resize(700, 900);
        section = settings::privacySection(*state);
        section->setParent(host.get());
        section->setGeometry(0, 0, 700, 900);
        host->show();
        QCoreApplication::processEvents();
        // The cast is unchecked and rests on the object name: a widget named Dropdown with this
        // key must be a settings::Dropdown.
        for (QWidget *w : section->findChildren<QWidget *>(QStringLiteral("Dropdown")))
            if (w->property("privacyKey").toString() == QLatin1String("online"))
                online = static_cast<settings::Dropdown *>(w);
    }

    // Takes a point in the widget's own coordinates. sendEvent delivers at once, so the handlers
    // for press and release have run when this returns. The release carries no held buttons, as
    // the left one is already up.
    void tap(QWidget *w, QPointF at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(w, &release);
    }

    // The order of the members matters: prefs builds its path from dir, and state keeps a pointer
    // to prefs. Destruction runs backwards, so the host goes first with its child section, then
    // the state, the store and last the directory with its files.
    QTemporaryDir dir;
    platform::PreferencesStore prefs;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> host;
    QWidget *section = nullptr;
    settings::Dropdown *online = nullptr;
};

void BM_PrivacyPick(benchmark::State &s) {
    Fixture f;
    QImage image(QSize(700, 60), QImage::Format_ARGB32_Premultiplied);
    // The picks go 1, 0, 1, 0, so no pass repeats the choice of the one before.
    int pick = 1;
    for (auto _ : s) {
        f.tap(f.online, f.online->fieldRect().center());
        // Fetched after the first tap in every pass, since that tap opens the menu; a pointer from
        // an earlier pass may be stale.
        settings::DropMenu *menu = f.online->menu();
        f.tap(menu, QRectF(menu->optionRect(pick)).center());
        pick = 1 - pick;
        image.fill(Qt::transparent);
        QWidget *row = f.online->parentWidget();
        row->render(&image);
        benchmark::DoNotOptimize(image.constBits());
        // No event loop runs here, so widgets released with deleteLater would pile up from pass to
        // pass without this call.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    s.counters["store_bytes"] = double(QFile(f.dir.filePath(QStringLiteral("prefs.json"))).size());
}
BENCHMARK(BM_PrivacyPick)->Unit(benchmark::kMillisecond);

void BM_RawSaveOfTheStore(benchmark::State &s) {
    Fixture f;
    // The file is read right after this call with no events processed between, so the save has to
    // be on disk when it returns.
    f.state->setPrivacyPref(QStringLiteral("online"), QStringLiteral("nobody"));
    QFile stored(f.dir.filePath(QStringLiteral("prefs.json")));
    stored.open(QIODevice::ReadOnly);
    const QByteArray bytes = stored.readAll();
    const QString target = f.dir.filePath(QStringLiteral("raw.json"));
    for (auto _ : s) {
        // QSaveFile writes to a temporary file and renames it over the target in commit, which
        // also closes it, so each pass needs a new object.
        QSaveFile file(target);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        benchmark::DoNotOptimize(file.commit());
    }
    s.counters["store_bytes"] = double(bytes.size());
}
BENCHMARK(BM_RawSaveOfTheStore)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace privacy_bench
