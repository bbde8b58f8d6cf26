// Opening the feather wallet: the page made, shown, loaded from an in-memory facade and drawn
// once, with 2,000 history entries against 20 (only the rows in view are laid out, so the two
// should cost about the same), and the floor, a wallet without any entries.

#include "src/features/gifts/gift_routes.h"
#include "src/features/gifts/gift_theme.h"
#include "src/features/gifts/wallet_page.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"
#include "tests/fakes/fake_tolvar_families.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace wallet_bench {

constexpr qint64 kDay = 86'400;

WalletResponse walletOf(int entries) {
    WalletResponse w;
    w.balance = 1500;
    w.topupEnabled = true;
    for (int i = 0; i < 6; ++i) w.packs.append(FeatherPack{100 * (i + 1), 15000 * (i + 1), i * 5, {}});
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (int i = 0; i < entries; ++i)
        w.history.append(LedgerEntry{i % 3 == 0 ? 500 : -25, i % 2 ? QStringLiteral("buy") : QStringLiteral("topup"),
                                     QStringLiteral("Вороны · #%1").arg(i), now - i * kDay / 4});
    return w;
}

/// A narrow window (the history under the packs) with its state over the in-memory facade.
struct Window {
    QWidget host;
    fakes::FakeTolvarService facade;
    AppState *state;
    GiftPageStack *stack;
    QImage frame{420, 900, QImage::Format_ARGB32_Premultiplied};

    Window() {
        host.resize(420, 900);
        state = new AppState(&host);
        state->settings.reduceMotion = true;
        state->auth().user = AuthUser{"me", "Demo"};
        state->service = &facade;
        stack = new GiftPageStack(&host);
        stack->setGeometry(host.rect());
        host.show();
        QCoreApplication::processEvents();
    }
    ~Window() {
        delete stack;
        state->dispose();
    }
};

void openWallet(benchmark::State &run, int entries) {
    Window window;
    const WalletResponse wallet = walletOf(entries);
    for (auto _ : run) {
        window.facade.reply(QStringLiteral("getWallet"), wallet);
        auto *page = new WalletPage;
        window.stack->setFirst(page);
        QCoreApplication::processEvents();
        if (!page->wallet()) run.SkipWithError("the wallet did not load");
        QPainter painter(&window.frame);
        window.host.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(window.frame.constBits());
        delete page;
    }
}

void open2000Entries(benchmark::State &run) { openWallet(run, 2000); }
void open20Entries(benchmark::State &run) { openWallet(run, 20); }
void openNoEntries(benchmark::State &run) { openWallet(run, 0); }

BENCHMARK(open2000Entries)->Unit(benchmark::kMillisecond);
BENCHMARK(open20Entries)->Unit(benchmark::kMillisecond);
BENCHMARK(openNoEntries)->Unit(benchmark::kMillisecond);

}  // namespace wallet_bench
