// The settings vocabulary: titles, parents, the section dispatch and the back steps.

#include "state/app_state.h"
#include "state/settings_nav.h"

#include <gtest/gtest.h>

namespace settings_nav_test {

namespace {

using settingsnav::Body;

// A page below a section has that section as its parent, for example password under privacy, while
// a section is its own parent. An unknown id behaves like a section in this respect, and the empty
// id stays empty.
TEST(SettingsNav, TitlesParentsAndBodies) {
    struct Case {
        const char *id;
        const char *title;
        const char *parent;
        Body body;
    };
    const Case cases[] = {
        {"account", "Аккаунт", "account", Body::account},
        {"privacy", "Приватность", "privacy", Body::privacy},
        {"help", "Помощь", "help", Body::help},
        {"password", "Изменить пароль", "privacy", Body::password},
        {"sessions", "Активные сессии", "privacy", Body::sessions},
        {"historyRecovery", "Восстановление переписки", "privacy", Body::historyRecovery},
        {"delete", "Удалить аккаунт", "account", Body::deleteAccount},
        // No section of its own: the account body under the generic title.
        {"", "Настройки", "", Body::account},
        {"news", "Новости", "news", Body::account},
        {"nonsense", "Настройки", "nonsense", Body::account},
    };
    for (const Case &c : cases) {
        // The literals hold Cyrillic text, so they are decoded as UTF-8; reading them as Latin-1
        // would garble every title.
        const QString id = QString::fromUtf8(c.id);
        EXPECT_EQ(settingsnav::titleFor(id), QString::fromUtf8(c.title)) << c.id;
        EXPECT_EQ(settingsnav::parentSection(id), QString::fromUtf8(c.parent)) << c.id;
        EXPECT_EQ(settingsnav::bodyFor(id), c.body) << c.id;
    }
    // An id outside the tables is its own label and gets the plain circle on grey.
    EXPECT_EQ(settingsnav::labelFor(QStringLiteral("zzz")), QStringLiteral("zzz"));
    EXPECT_EQ(settingsnav::iconFor(QStringLiteral("zzz")), QString::fromLatin1(settingsnav::icons::kCircle));
    EXPECT_EQ(settingsnav::colorFor(QStringLiteral("zzz")), QColor(0x8E, 0x8E, 0x93));
}

// Both lists are sorted before the comparison, so the order within and between groups is free, but
// a section that is missing, or listed in two groups, makes them differ.
TEST(SettingsNav, RailAndRootGroupsListEveryShownSectionButAccountOnce) {
    for (const auto *groups : {&settingsnav::railGroups(), &settingsnav::rootGroups()}) {
        QStringList ids;
        for (const QStringList &g : *groups) ids += settingsnav::shownOf(g);
        QStringList expected;
        // The expectation is built from the section table itself, so a section added there without
        // a place in both sets of groups fails this test.
        for (const auto &s : settingsnav::sections())
            if (s.id != QLatin1String("account")) expected.append(s.id);
        std::sort(ids.begin(), ids.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ids, expected);
    }
}

TEST(SettingsNav, TheBackChainStepsOutOfSettingsOneLevelAtATime) {
    // Built without any environment, so these steps have to work with no preferences or
    // translations passed in.
    AppState state;
    state.openSettings();
    // The parent of delete is account, so the first step back must land there and not leave
    // settings.
    state.setSettingsSection(QStringLiteral("delete"));
    EXPECT_TRUE(state.closeTopOverlay());
    EXPECT_EQ(state.screens.settingsSection, QStringLiteral("account"));
    // Each call has to report that it closed something. After account it takes two more steps
    // until settings are closed.
    EXPECT_TRUE(state.closeTopOverlay());
    EXPECT_TRUE(state.closeTopOverlay());
    EXPECT_FALSE(state.screens.settingsOpen);
}

}  // namespace

}  // namespace settings_nav_test
