// The settings search over the section and label tables, and the pure rules of the phone root
// page: its value texts, the bar's reveal and the banner's version suffix.

#include "features/settings/settings_internal.h"
#include "features/settings/settings_search.h"
#include "l10n/l10n.h"
#include "state/app_state.h"

#include <gtest/gtest.h>

namespace settings_search_test {

namespace {

using settings::SearchResult;

// Calls the settings search and the root page helpers directly, with no widget built. Search
// results are compared whole as id, label and subtitle, where an empty subtitle marks a hit on a
// section title. The English case installs a small catalogue for its own scope, so the search runs
// against translated texts as well as the Russian ones. The root page cases change fields of one
// AppState and read the text back after each change.
QString u(const char *text) { return QString::fromUtf8(text); }

TEST(SettingsSearch, ResultsTable) {
    struct Case {
        const char *query;
        QList<SearchResult> results;
    };
    const Case cases[] = {
        {"пароль",
         {{"privacy", u("Облачный пароль (2FA)"), u("Приватность")},
          {"password", u("Изменить пароль"), u("Приватность")}}},
        {"группы",
         {{"notif", u("Группы"), u("Уведомления")}, {"privacy", u("Приглашения в группы"), u("Приватность")}}},
        // A title and a label of the same text both stay, the title first.
        {"Спонсорство", {{"sponsor", u("Спонсорство"), {}}, {"sponsor", u("Спонсорство"), u("Спонсорство")}}},
        {"НОВОСТИ", {{"news", u("Новости"), {}}}},
        // The query is not trimmed: a leading space matches nothing here.
        {" тема", {}},
    };
    // Comparing whole lists also pins the order of the hits and rules out extra ones.
    for (const Case &c : cases) EXPECT_EQ(settings::searchResults(u(c.query)), c.results) << c.query;
    // Adding or removing a searchable label means changing this count too.
    EXPECT_EQ(settings::searchLabels().size(), 37);
}

TEST(SettingsSearch, SpacesAloneAreNoSearch) {
    EXPECT_FALSE(settings::searchActive(QStringLiteral("   ")));
    EXPECT_FALSE(settings::searchActive(QString()));
    // Active does not mean matching: this query counts as a search, though the table above expects
    // no results for it.
    EXPECT_TRUE(settings::searchActive(u(" тема")));
}

TEST(SettingsSearch, EnglishMatchesBothLanguages) {
    l10n::L10n english;
    // Must be open before the lookups, and being declared after the translator it is closed before
    // that is destroyed.
    l10n::L10n::Scope scope(english);
    english.setEnglish(std::make_shared<const l10n::Catalogue>(l10n::Catalogue{
        {u("Изменить пароль"), QStringLiteral("Change password")}, {u("Приватность"), QStringLiteral("Privacy")}}));
    english.setLocale(QStringLiteral("en"));
    const QList<SearchResult> byEnglish = settings::searchResults(QStringLiteral("change pass"));
    ASSERT_EQ(byEnglish.size(), 1);
    EXPECT_EQ(byEnglish[0].id, QStringLiteral("password"));
    EXPECT_EQ(byEnglish[0].subtitle, QStringLiteral("Privacy"));  // translated at search time
    EXPECT_EQ(l10n::tr(byEnglish[0].label), QStringLiteral("Change password"));
    // The Russian text still matches under the English locale and gives an equal list, English
    // subtitle included.
    EXPECT_EQ(settings::searchResults(u("изменить пароль")), byEnglish);
}

TEST(SettingsRoot, ValueTexts) {
    AppState state;
    EXPECT_EQ(settings::rootValue(state, QStringLiteral("language")), u("Русский"));
    state.language.locale = QStringLiteral("en");
    EXPECT_EQ(settings::rootValue(state, QStringLiteral("language")), QStringLiteral("English"));
    state.language.locale = QStringLiteral("custom");
    EXPECT_EQ(settings::rootValue(state, QStringLiteral("language")), u("Пользовательский язык"));
    // Naming std::pair on the first entry fixes the element type for the bare braces after it.
    for (const auto &[mode, text] : {std::pair{"light", "Светлая"}, {"system", "Системная"}, {"dark", "Тёмная"}}) {
        state.appearance.themeMode = QString::fromLatin1(mode);
        EXPECT_EQ(settings::rootValue(state, QStringLiteral("appearance")), u(text)) << mode;
    }
    // Sections without a value to show give an empty text.
    EXPECT_EQ(settings::rootValue(state, QStringLiteral("privacy")), QString());
    EXPECT_EQ(settings::rootValue(state, QStringLiteral("notif")), QString());
}

TEST(SettingsRoot, RevealAndBannerAddress) {
    const double hero = 210;
    // With a hero of 210 the reveal runs from offset 120 to 170: at 145 it is (145 - 120) / 50 =
    // 0.5. Offsets outside that span are held at 0 or 1.
    EXPECT_DOUBLE_EQ(settings::revealFor(hero - 90, hero), 0);
    EXPECT_DOUBLE_EQ(settings::revealFor(hero - 65, hero), 0.5);
    EXPECT_DOUBLE_EQ(settings::revealFor(hero - 40, hero), 1);
    EXPECT_DOUBLE_EQ(settings::revealFor(-30, hero), 0);
    EXPECT_DOUBLE_EQ(settings::revealFor(hero, hero), 1);

    // The version joins with "?" or, when the address already has a query, with "&". Version 0
    // adds nothing, and an empty address stays empty whatever the version.
    EXPECT_EQ(settings::bannerAddress(QStringLiteral("https://h/b.jpg"), 3), QStringLiteral("https://h/b.jpg?v=3"));
    EXPECT_EQ(settings::bannerAddress(QStringLiteral("https://h/b.jpg?sig=x"), 3),
              QStringLiteral("https://h/b.jpg?sig=x&v=3"));
    EXPECT_EQ(settings::bannerAddress(QStringLiteral("https://h/b.jpg?sig=x"), 0),
              QStringLiteral("https://h/b.jpg?sig=x"));
    EXPECT_EQ(settings::bannerAddress(QString(), 5), QString());
}

}  // namespace

}  // namespace settings_search_test
