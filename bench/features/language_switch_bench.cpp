// Switching the interface language in an open settings window: `setLocale("en")` to the next
// painted frame of a signed-in window at 1280 x 800 (200 chats in the sidebar, the settings open
// on the language page), against the same window made anew in English and painted once.

#include "app/app_state_provider.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "tolvar_app.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

namespace language_switch_bench {

namespace {

struct SettingsWindow {
    SettingsWindow() {
        provider = new AppStateProvider([](QObject *owner) { return new AppState(owner); });
        provider->setChild(new TolvarApp(provider));
        AppState &s = *provider->state();
        s.settings.reduceMotion = true;
        s.auth().user =
            AuthUser{.id = QStringLiteral("me"), .name = QStringLiteral("Я"), .initials = QStringLiteral("Я")};
        s.sync.chatsLoaded = true;
        for (int i = 0; i < 200; ++i) {
            Chat c;
            c.id = QStringLiteral("c%1").arg(i);
            c.name = QStringLiteral("Чат номер %1").arg(i);
            c.txt = QStringLiteral("Ч");
            c.prev = QStringLiteral("Последнее сообщение этого чата, достаточно длинное, чтобы его обрезать");
            c.time = QStringLiteral("12:34");
            c.unread = i % 7;
            s.chats << c;
        }
        s._bumpChats();
        s.auth().status = AuthStatus::signedIn;
        s.notify();
        provider->resize(1280, 800);
        provider->show();
        settle();
        s.openSettings();
        s.setSettingsSection(QStringLiteral("language"));
        settle();
        image = QImage(provider->size(), QImage::Format_ARGB32_Premultiplied);
        paint();
    }
    ~SettingsWindow() { delete provider; }

    AppState &state() { return *provider->state(); }
    static void settle() {
        for (int i = 0; i < 10; ++i) QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void paint() {
        image.fill(Qt::transparent);
        provider->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    void setLocale(const QString &code) {
        auto task = state().setLocale(code);  // finishes at once: the language is stored synchronously
        benchmark::DoNotOptimize(task);
    }

    AppStateProvider *provider = nullptr;
    QImage image;
};

void BM_LanguageSwitch(benchmark::State &s) {
    SettingsWindow w;
    for (auto _ : s) {
        s.PauseTiming();
        w.setLocale(QStringLiteral("ru"));
        SettingsWindow::settle();
        w.paint();
        s.ResumeTiming();
        w.setLocale(QStringLiteral("en"));
        SettingsWindow::settle();
        w.paint();
    }
    s.counters["english"] = w.state().language.locale == QLatin1String("en") ? 1 : 0;
}
BENCHMARK(BM_LanguageSwitch)->Unit(benchmark::kMillisecond);

// The reference: the window's view made anew over the same state, already in English, and
// painted once.
void BM_LanguageSwitchReference(benchmark::State &s) {
    SettingsWindow w;
    w.setLocale(QStringLiteral("en"));
    SettingsWindow::settle();
    for (auto _ : s) {
        w.provider->setChild(new TolvarApp(w.provider));  // the old view goes with it
        SettingsWindow::settle();
        w.paint();
    }
}
BENCHMARK(BM_LanguageSwitchReference)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace language_switch_bench
