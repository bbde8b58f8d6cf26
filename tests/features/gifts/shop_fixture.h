#pragma once
// The gift shop's fixture: a window state signed in over the in-memory facade with preferences of
// its own, a gift page stack filling a host window of a chosen width, detached gift pictures, and
// builders of homes, collections and wallets.

#include "features/gifts/gift_test_assets.h"

#include "app/window_media.h"
#include "fakes/fake_tolvar_families.h"
#include "features/gifts/gift_routes.h"
#include "platform/preferences/preferences_store.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/gifts_api.h"
#include "support/ui_test.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <memory>

namespace shop_fixture {

inline GiftCollection collection(const QString &id, GiftCollectionStatus status, int total = 100, int sold = 37) {
    GiftCollection c;
    c.id = id;
    c.title = QStringLiteral("Коллекция ") + id;
    c.price = 250;
    c.total = total;
    c.sold = sold;
    c.startsAt = 1'790'000'000;
    c.status = status;
    c.cover = id + QStringLiteral("/cover.webp");
    return c;
}

inline GiftsHome home(QList<GiftCollection> collections, qint64 balance = 1500) {
    GiftsHome h;
    h.balance = balance;
    h.collections = std::move(collections);
    return h;
}

inline GiftItem ownGift(const QString &id, const QString &tier = QStringLiteral("rare")) {
    GiftItem g;
    g.id = id;
    g.model.tier = tier;
    g.model.colors = {QStringLiteral("#7C3AED"), QStringLiteral("#1E1B4B")};
    g.model.asset = QStringLiteral("models/") + id + QStringLiteral(".webp");
    return g;
}

inline FeatherPack pack(qint64 feathers, qint64 kopecks, int discount = 0, QString label = {}) {
    return FeatherPack{feathers, kopecks, discount, std::move(label)};
}

inline WalletResponse wallet(int packs, bool topup = false, QList<LedgerEntry> history = {}, qint64 balance = 1500) {
    WalletResponse w;
    w.balance = balance;
    w.topupEnabled = topup;
    w.history = std::move(history);
    for (int i = 0; i < packs; ++i) w.packs.append(pack(100 * (i + 1), 15000 * (i + 1)));
    return w;
}

class ShopTest : public ::testing::Test {
protected:
    ShopTest() {
        setDetachedGiftAssets(&assets);
        prefs = std::make_unique<platform::PreferencesStore>(dir.filePath(QStringLiteral("prefs.json")));
        host.resize(1280, 860);
        AppStateEnv env;
        env.preferences = prefs.get();
        state = new AppState(env, &host);
        state->settings.reduceMotion = true;
        state->service = &facade;
        facade.fakeUserId = QStringLiteral("u_me");
        AuthUser me;
        me.id = QStringLiteral("u_me");
        state->auth().user = me;
        state->auth().status = AuthStatus::signedIn;
        stack = new GiftPageStack(&host);
        stack->setGeometry(host.rect());
        // The window is up and the application active before a page is made, as a person finds
        // it, so that no activation lands in the middle of a test.
        host.show();
        testing_support::waitUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; },
                                   std::chrono::milliseconds(500));
        settle();
    }
    ~ShopTest() override {
        delete stack;
        state->dispose();
        delete state;
        setDetachedGiftAssets(nullptr);
    }
    /// Resizes the host window (the gift layouts follow the window's width).
    void resizeHost(int width, int height = 860) {
        host.resize(width, height);
        stack->setGeometry(host.rect());
        settle();
    }
    void showHost() {
        host.show();
        settle();
    }
    void settle() {
        for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
    }

    CountingAssetSource source;
    GiftAssets assets{source};
    QTemporaryDir dir;
    std::unique_ptr<platform::PreferencesStore> prefs;
    fakes::FakeTolvarService facade;
    QWidget host;
    AppState *state = nullptr;
    GiftPageStack *stack = nullptr;
};

}  // namespace shop_fixture
