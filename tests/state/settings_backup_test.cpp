// The settings backup, the interface language with translation packs and the sidebar width,
// with files in a temporary folder of the test's own.

#include "l10n/l10n.h"
#include "platform/preferences/preferences_store.h"
#include "state/app_state.h"
#include "state/settings_files.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace settings_backup_test {

namespace {

using namespace Qt::StringLiterals;

/// Saves into the test's folder under the suggested name and hands out the next picked file.
class FolderFiles : public SettingsFiles {
public:
    explicit FolderFiles(QString folder)
        : _folder(std::move(folder)) {}

    // The parameters come by value, so the coroutine frame owns them. The title is recorded before
    // the file is opened, so a failed open still leaves its title in the list; the exception then
    // reaches whoever awaits the task.
    QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, QString title, QString suggestedName) override {
        titles.append(title);
        const QString path = QDir(_folder).filePath(suggestedName);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write");
        file.write(bytes);
        co_return path;
    }
    // Returns a copy and leaves picked set, so every later import gets the same file until pick()
    // replaces it. With nothing picked the result is an empty optional.
    QCoro::Task<std::optional<Picked>> pickJsonFile() override {
        std::optional<Picked> next = picked;
        co_return next;
    }

    std::optional<Picked> picked;
    // Dialog titles in the order of the saves, the newest last; windows built on the same
    // FolderFiles share the list.
    QStringList titles;

private:
    QString _folder;
};

/// One window state with its own preferences and translations.
struct Window {
    // The state gets bare pointers to prefs, l10n and files, so all three must outlive it. The
    // counter is connected after construction, so signals sent while the state was being built are
    // not counted.
    explicit Window(const QString &folder, FolderFiles &files)
        : prefs(QDir(folder).filePath(u"prefs.json"_s)),
          state(std::make_unique<AppState>(AppStateEnv{.preferences = &prefs, .l10n = &l10n, .files = &files})) {
        QObject::connect(state.get(), &AppState::changed, state.get(), [this] { ++notifications; });
    }
    // dispose() runs in the body, while the preferences and translations the state points to still
    // exist; the members are destroyed only afterwards.
    ~Window() { state->dispose(); }

    // A missing toast reads as an empty string, so a comparison fails with a readable message
    // instead of dereferencing an empty optional.
    QString toast() const { return state->composer.toast.value_or(QString()); }

    // prefs and l10n must stay declared above state: members are built in this order and destroyed
    // in reverse.
    platform::PreferencesStore prefs;
    l10n::L10n l10n;
    std::unique_ptr<AppState> state;
    int notifications = 0;
};

class SettingsBackupTest : public ::testing::Test {
protected:
    // Runs the export to its end and reads back what FolderFiles wrote. The path assumes the name
    // the export suggests, so a different name shows up here as a failed open.
    QByteArray exported(Window &w) {
        QCoro::waitFor(w.state->exportSettingsBackup());
        QFile file(dir.filePath(u"hadrel_settings.json"_s));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    void pick(const QByteArray &bytes, const QString &name = u"file.json"_s) {
        files.picked = SettingsFiles::Picked{bytes, name};
    }

    QTemporaryDir dir;
    // Gives the importing window an empty prefs.json of its own, while exports still land in dir.
    QTemporaryDir otherDir;
    // Initialised from dir, so it has to stay declared below it.
    FolderFiles files{dir.path()};
};

TEST_F(SettingsBackupTest, BackupRoundTripsOntoACleanState) {
    Window from(dir.path(), files);
    AppState &a = *from.state;
    a.setNotifPref(u"groups"_s, false);
    a.appearance.accent = QColor(0x20, 0x40, 0x60);
    Folder work;
    work.id = u"f1"_s;
    work.name = u"Работа"_s;
    work.included = {u"c1"_s};
    a.folders.append(work);
    QCoro::waitFor(a.setLocale(u"en"_s));
    // Set directly with nothing saving it afterwards, so the "own" key expected below can come
    // only from the live field at the time of the export.
    a.settings.ownOverrides = {{u"name"_s, u"Neo"_s}};

    const QByteArray bytes = exported(from);
    EXPECT_EQ(from.toast(), u"Файл сохранён"_s);
    EXPECT_EQ(files.titles, QStringList({u"Экспорт настроек"_s}));
    // Checked on the raw bytes because QJsonObject sorts its keys: keys() below gives locale, own,
    // settings whatever order the file has. In the file itself settings comes first, with notif
    // first inside it.
    EXPECT_TRUE(bytes.startsWith("{\n  \"settings\": {\n    \"notif\""));
    const QJsonObject file = QJsonDocument::fromJson(bytes).object();
    EXPECT_EQ(file.keys(), QStringList({"locale", "own", "settings"}));

    Window to(otherDir.path(), files);
    pick(bytes);
    QCoro::waitFor(to.state->importSettingsBackup());
    AppState &b = *to.state;
    EXPECT_EQ(to.toast(), u"Настройки импортированы"_s);
    EXPECT_EQ(b._settingsJson(true, true), a._settingsJson(true, true));
    // The test added only f1; the "all" entry belongs to the state and must stay in front, neither
    // lost nor doubled by the import.
    QStringList folderIds;
    for (const Folder &f : b.folders) folderIds << f.id;
    EXPECT_EQ(folderIds, QStringList({"all", "f1"}));
    EXPECT_EQ(b.language.locale, u"en"_s);
    EXPECT_EQ(to.l10n.locale(), u"en"_s);
    EXPECT_EQ(b.settings.ownOverrides.value(u"name"_s), u"Neo"_s);
    // The import has to reach the preferences as well as the live fields, otherwise it would be
    // gone after a restart.
    EXPECT_TRUE(to.prefs.getString(u"settings.blob"_s)->contains(uR"("groups":false)"_s));
}

// Two failure texts are told apart. Valid JSON of the wrong shape gives "Неверный файл"; bytes
// that do not parse (0xFF never occurs in UTF-8) and an entry that fails midway give "Не удалось
// загрузить". Every case gets a window on a folder of its own, so no import affects the next.
TEST_F(SettingsBackupTest, ImportsEndInTheirToasts) {
    struct Case {
        const char *name;
        QByteArray bytes;
        bool asPack;
        QString toast;
        std::function<void(Window &)> check;
    };
    const Case cases[] = {
        {"a pack is no backup", R"({"Привет":"Hi"})", false, u"Неверный файл"_s, {}},
        {"a backup is no pack", R"({"settings":{},"locale":"ru"})", true, u"Неверный файл"_s,
         [](Window &w) {
             // A refused pack must not leave "custom" among the choices.
             EXPECT_EQ(w.state->availableLocales(), QStringList({"ru", "en"}));
         }},
        {"malformed bytes", "{\"own\":\"\xff\"}", false, u"Не удалось загрузить"_s, {}},
        {"a folder entry that is no object fails after the settings applied",
         R"({"settings":{"reduceMotion":true,"folders":[5]}})", false, u"Не удалось загрузить"_s,
         [](Window &w) { EXPECT_TRUE(w.state->settings.reduceMotion); }},
        {"a null override becomes its text", R"({"own":{"name":null}})", false, u"Настройки импортированы"_s,
         [](Window &w) { EXPECT_EQ(w.state->settings.ownOverrides.value(u"name"_s), u"null"_s); }},
        {"custom without a pack shows English", R"({"locale":"custom"})", false, u"Настройки импортированы"_s,
         [](Window &w) {
             // The locale is kept as custom although no pack is stored; lookups then fall back to
             // English.
             EXPECT_EQ(w.state->language.locale, u"custom"_s);
             EXPECT_EQ(w.l10n.tr(u"Все"_s), u"All"_s);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        Window w(folder.path(), files);
        pick(c.bytes);
        QCoro::waitFor(c.asPack ? w.state->importLanguage() : w.state->importSettingsBackup());
        EXPECT_EQ(w.toast(), c.toast);
        // A case without a check holds an empty std::function, and calling that would throw.
        if (c.check) c.check(w);
    }
}

// The inner scope ends the first window before the second opens the same prefs.json, so the pack
// can survive only through what was stored.
TEST_F(SettingsBackupTest, LanguagePackInstallsUnderItsFileNameAndSurvivesARestart) {
    {
        Window w(dir.path(), files);
        EXPECT_EQ(w.state->availableLocales(), QStringList({"ru", "en"}));
        pick(R"({"Все":"Tutti","Отменено":5})", u"my.json.json"_s);
        QCoro::waitFor(w.state->importLanguage());
        EXPECT_EQ(w.toast(), u"Язык загружен"_s);
        EXPECT_EQ(w.state->availableLocales(), QStringList({"ru", "en", "custom"}));
        // "my.json.json" becomes "my": both suffixes go, not just the last.
        EXPECT_EQ(w.state->localeLabel(u"custom"_s), u"my"_s);
        EXPECT_EQ(w.l10n.tr(u"Все"_s), u"Tutti"_s);
        // A value that is no string is taken as its text, here the number 5 as "5".
        EXPECT_EQ(w.l10n.tr(u"Отменено"_s), u"5"_s);

        QCoro::waitFor(w.state->exportLanguage());
        EXPECT_EQ(files.titles.constLast(), u"Скачать перевод"_s);
        EXPECT_TRUE(QFile::exists(dir.filePath(u"hadrel_custom.json"_s)));
    }
    Window again(dir.path(), files);
    EXPECT_EQ(again.state->language.locale, u"custom"_s);
    EXPECT_EQ(again.l10n.tr(u"Все"_s), u"Tutti"_s);
    EXPECT_EQ(again.state->localeLabel(u"en"_s), u"English"_s);
    // A locale without a known name is its own label.
    EXPECT_EQ(again.state->localeLabel(u"xx"_s), u"xx"_s);
}

TEST_F(SettingsBackupTest, SidebarWidthIsClampedAndAnEqualWidthDoesNothing) {
    Window w(dir.path(), files);
    // The bounds are 84 and 520: 40 is raised to the lower one and 900 cut to the upper.
    w.state->setSidebarWidth(40);
    EXPECT_EQ(w.prefs.getDouble(u"ui.sidebarWidth"_s), 84.0);
    w.state->setSidebarWidth(900);
    EXPECT_EQ(w.state->openChat.sidebarWidth, 520.0);
    EXPECT_EQ(w.prefs.getDouble(u"ui.sidebarWidth"_s), 520.0);

    // With the key removed, even a write of the same number would show. 520 equals the current
    // width, so the setter must neither store nor notify.
    w.prefs.remove(u"ui.sidebarWidth"_s);
    const int before = w.notifications;
    w.state->setSidebarWidth(520);
    EXPECT_EQ(w.notifications, before);
    EXPECT_FALSE(w.prefs.contains(u"ui.sidebarWidth"_s));

    // Written past the setter, so only the clamp on loading can bring 1000 down to 520.
    w.prefs.setDouble(u"ui.sidebarWidth"_s, 1000);
    Window again(dir.path(), files);
    EXPECT_EQ(again.state->openChat.sidebarWidth, 520.0) << "a stored width is clamped too";
}

}  // namespace

}  // namespace settings_backup_test
