// Every settings section in English: no text the section shows is left in the source language.
// (Inside a widget an unqualified tr() is Qt's own, which returns the source text untouched.)

#include "features/settings/settings_internal.h"
#include "l10n/l10n.h"
#include "platform/files/app_folders.h"
#include "platform/preferences/preferences_store.h"
#include "state/app_state.h"
#include "support/ui_test.h"
#include "widgets/kit_rows.h"
#include "widgets/text_block.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace settings_english_test {

namespace {

using namespace Qt::StringLiterals;

bool cyrillic(const QString &text) {
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() >= 0x400 && c.unicode() <= 0x4FF; });
}

// The texts a section shows: its rows' titles and subtitles, labels, text blocks and buttons.
QStringList shownTexts(QWidget *root) {
    QStringList out;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (w->isHidden()) continue;
        if (auto *row = dynamic_cast<KitRow *>(w)) out << row->args().title << row->args().subtitle;
        if (auto *label = qobject_cast<QLabel *>(w)) out << label->text();
        if (auto *block = dynamic_cast<TextBlock *>(w)) out << block->text();
        if (auto *button = qobject_cast<QAbstractButton *>(w)) out << button->text();
    }
    out.removeAll(QString());
    return out;
}

class SettingsInEnglish : public ::testing::TestWithParam<const char *> {
protected:
    SettingsInEnglish() {
        platform::AppFolders::setApplicationSupportDirOverride(dir.filePath(u"support"_s));
        window.resize(700, 900);
        state = new AppState(AppStateEnv{.preferences = &prefs}, &window);
        state->settings.reduceMotion = true;
        // The window's state brings the catalogue; its language is switched after.
        l10n::L10n::current().setLocale(u"en"_s);
    }
    ~SettingsInEnglish() override {
        l10n::L10n::current().setLocale(u"ru"_s);
        platform::AppFolders::setApplicationSupportDirOverride({});
    }
    QTemporaryDir dir;
    platform::PreferencesStore prefs{QString()};
    QWidget window;
    AppState *state = nullptr;
};

TEST_P(SettingsInEnglish, NoShownTextStaysInTheSourceLanguage) {
    QWidget *body = settings::sectionBody(*state, QString::fromLatin1(GetParam()));
    body->setParent(&window);
    body->resize(640, 860);
    window.show();
    body->show();
    testing_support::pump();
    QStringList left;
    for (const QString &text : shownTexts(body))
        if (cyrillic(text) && text != u"Русский"_s) left << text;  // a language is named in its own tongue
    EXPECT_TRUE(left.isEmpty()) << left.join(u" | "_s).toStdString();
    state->dispose();
}

INSTANTIATE_TEST_SUITE_P(Sections, SettingsInEnglish,
                         ::testing::Values("notif", "privacy", "connections", "appearance", "data", "language", "help",
                                           "sessions", "blocked", "password", "deleteAccount"));

}  // namespace

}  // namespace settings_english_test
