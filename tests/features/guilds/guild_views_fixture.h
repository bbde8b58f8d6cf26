/*
 * Gives the guild tests a signed-in window state whose service is an in-memory fake, so a test can
 * queue replies and count calls. Tests build a snapshot with the free helpers, hand it to the
 * guild state with hold, show a view with place and then read back widgets, state or recorded
 * calls. Work that a click or a save starts needs settle before its result is checked, while run
 * waits for a task and settles by itself. The state, navigator and views share one host widget,
 * which sets the order of teardown.
 */
#pragma once
// The guild views' fixture: a window state signed in as "u_me" over the in-memory facade, with
// preferences of its own, a root navigator for the dialogs and a few builders of guild records.

#include "app/root_navigator.h"
#include "fakes/fake_tolvar_families.h"
#include "platform/preferences/preferences_store.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/guild_state.h"
#include "support/toast_log.h"
#include "support/ui_test.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QList>
#include <QWidget>
#include <QTemporaryDir>

#include <memory>

namespace guild_views_fixture {

inline const QString kMe = QStringLiteral("u_me");

inline Chat channel(const QString &id, const QString &guildId, const QString &parent = {}, qint64 position = 0,
                    const QString &kind = QStringLiteral("guild_text")) {
    Chat c;
    c.id = id;
    // Drops the four characters of the "gch_" prefix, so "gch_t1" is named "t1". An id without
    // such a prefix loses its first four characters too.
    c.name = id.mid(4);
    c.kind = kind;
    c.guildId = guildId;
    c.parentId = parent;
    c.position = position;
    return c;
}

/// The shown views of kind T under `root` (the kit's rows have no meta-object of their own, so
/// findChildren<T> would take any widget).
template <class T>
QList<T *> shown(QWidget *root) {
    QList<T *> out;
    for (QWidget *w : root->findChildren<QWidget *>())
        if (auto *t = dynamic_cast<T *>(w); t && w->isVisible()) out.append(t);
    return out;
}
template <class T>
T *firstShown(QWidget *root) {
    // Order is that of findChildren, and no match gives null, so callers can test for absence.
    const QList<T *> found = shown<T>(root);
    return found.isEmpty() ? nullptr : found.first();
}

inline GuildSnapshot snapshot(const QString &guildId, QList<Chat> channels = {}, QList<GuildCategory> categories = {},
                              QList<GuildRole> roles = {}) {
    GuildSnapshot s;
    // Field tests rely on this form of the name: "g1" becomes "Guild g1".
    s.guild = Guild{.id = guildId, .name = QStringLiteral("Guild ") + guildId};
    s.channels = std::move(channels);
    s.categories = std::move(categories);
    s.roles = std::move(roles);
    return s;
}

class GuildViewsTest : public ::testing::Test {
protected:
    GuildViewsTest() {
        prefs = std::make_unique<platform::PreferencesStore>(dir.filePath(QStringLiteral("prefs.json")));
        host.resize(1000, 800);
        makeState();
        home = new QWidget;
        navigator = new RootNavigator(home, &host);
        navigator->setGeometry(host.rect());
    }
    ~GuildViewsTest() override {
        // The navigator and the state go first, while host, the facade and the preferences still
        // exist; those are members and are destroyed only after this body. The state holds plain
        // pointers to the last two.
        delete navigator;
        if (state) state->dispose();
        delete state;
    }
    void makeState() {
        AppStateEnv env;
        env.preferences = prefs.get();
        state = new AppState(env, &host);
        state->settings.reduceMotion = true;
        state->service = &facade;
        facade.fakeUserId = kMe;
        AuthUser me;
        me.id = kMe;
        state->auth().user = me;
        state->auth().status = AuthStatus::signedIn;
        toasts.watch(*state);
    }
    GuildState &g() { return state->guilds(); }
    void hold(const GuildSnapshot &s) { g()._adoptSnapshot(s); }
    void settle() {
        // Several rounds, because handling one event may queue another, as when a finished reply
        // resumes a coroutine that then updates a view.
        for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
    }
    template <class T>
    T run(QCoro::Task<T> task) {
        // Blocks until the task is done while events keep running, then settles so that views have
        // caught up before the value is returned.
        T value = QCoro::waitFor(std::move(task));
        settle();
        return value;
    }
    void run(QCoro::Task<> task) {
        QCoro::waitFor(std::move(task));
        settle();
    }
    /// Shows `view` in the navigator's home at `size`.
    template <class View>
    View *place(View *view, QSize size) {
        view->setParent(home);
        view->setGeometry(QRect(QPoint(10, 10), size));
        view->show();
        host.show();
        testing_support::pump();
        return view;
    }

    // Declared before prefs, so the folder outlives the store whose file lies in it.
    QTemporaryDir dir;
    std::unique_ptr<platform::PreferencesStore> prefs;
    fakes::FakeTolvarService facade;
    QWidget host;
    AppState *state = nullptr;
    QWidget *home = nullptr;
    RootNavigator *navigator = nullptr;
    testing_support::ToastLog toasts;
};

}  // namespace guild_views_fixture
