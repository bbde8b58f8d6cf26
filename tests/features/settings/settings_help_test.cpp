// The notification, language and help pages and the support form, offscreen in both themes:
// what each row calls, the language list around an imported pack, the probe's toasts, the legal
// pages, and the form's sending of attachments and the report against the fake backend over TLS.

#include "app/root_navigator.h"
#include "features/legal/legal.h"
#include "features/settings/settings_internal.h"
#include "features/settings/support_form.h"
#include "l10n/l10n.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "services/auth_token_store.h"
#include "services/call_diag_log.h"
#include "services/call_probe.h"
#include "services/grpc_channel.h"
#include "services/secret_store.h"
#include "services/update_service.h"
#include "state/upload_recorder.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/settings_files.h"
#include "widgets/kit_choice.h"
#include "widgets/kit_rows.h"

#include "fakes/fake_backend.h"
#include "fakes/test_certificate.h"
#include "support/probe_servers.h"
#include "support/session_bus.h"
#include "support/toast_log.h"
#include "support/ui_test.h"

#include "auth.pb.h"
#include "build_info.h"
#include "support/app_state_test_access.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace settings_help_test {

// The freedesktop file manager's ShowItems, recording the addresses it was asked to show.
class FileManagerStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &) { shown = uris; }
};

namespace {

using namespace Qt::StringLiterals;
using testing_support::waitUntil;

void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

std::string path(const char *method) { return std::string("/tolvar.AuthService/") + method; }

/// Hands out the next picked file; saving is not used here.
class PickedFiles : public SettingsFiles {
public:
    QCoro::Task<std::optional<QString>> saveFile(QByteArray, QString, QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<Picked>> pickJsonFile() override {
        std::optional<Picked> next = picked;
        co_return next;
    }
    std::optional<Picked> picked;
};

MediaFile media(const char *name, const char *kind, qint64 size, QByteArray bytes = {}) {
    MediaFile file;
    file.name = QString::fromUtf8(name);
    file.kind = QString::fromLatin1(kind);
    file.size = size;
    if (!bytes.isEmpty()) file.bytes = bytes;
    return file;
}

// ---- Pure rules ----------------------------------------------------------------------------

TEST(SupportRules, UploadExtensionKeepsOnlyShortLettersAndDigits) {
    struct Case {
        const char *name;
        const char *kind;
        const char *ext;
    };
    const Case cases[] = {
        {"clip", "video", "mp4"},      {"photo", "photo", "jpg"},  {"photo.", "photo", "jpg"},
        {"IMG.JPEG", "photo", "jpeg"}, {"a.tar.gz", "file", "gz"}, {"movie.mpeg4x", "video", "mp4"},
        {"a.p%3", "photo", "jpg"},     {"x.m/v", "video", "mp4"},  {"shot.Png", "photo", "png"},
        {"doc.h264", "video", "h264"}, {"x.jp g", "photo", "jpg"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(supportMediaExt(media(c.name, c.kind, 1)), QString::fromLatin1(c.ext));
    }
}

TEST(SupportRules, PickKeepsSuitableMediaUpToTheFreePlaces) {
    const qint64 limit = kSupportMaxBytes;
    struct Case {
        const char *name;
        QList<MediaFile> chosen;
        qsizetype held;
        QStringList added;
        bool dropped;
    };
    const Case cases[] = {
        {"four held, three chosen: the first only",
         {media("a.jpg", "photo", 1), media("b.jpg", "photo", 1), media("c.mp4", "video", 1)},
         4,
         {"a.jpg"},
         false},
        {"exactly the limit is kept, a byte more is dropped",
         {media("ok.mp4", "video", limit), media("big.mp4", "video", limit + 1)},
         0,
         {"ok.mp4"},
         true},
        {"size unknown: the byte length counts", {media("tiny.jpg", "photo", 0, "abc")}, 0, {"tiny.jpg"}, false},
        {"not a photo or video", {media("notes.pdf", "file", 10), media("p.png", "photo", 10)}, 0, {"p.png"}, true},
        {"full: nothing", {media("a.jpg", "photo", 1)}, 5, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SupportPick pick = supportPick(c.chosen, c.held);
        QStringList names;
        for (const MediaFile &f : pick.added) names << f.name;
        EXPECT_EQ(names, c.added);
        EXPECT_EQ(pick.dropped, c.dropped);
    }
}

TEST(SupportRules, TopicsAndTheirLooks) {
    EXPECT_EQ(supportTopic(u"bug"_s).fieldLabel, u"Описание бага"_s);
    EXPECT_EQ(supportTopic(u"admin"_s).label, u"Админам"_s);
    EXPECT_EQ(supportTopic(u"question"_s).fieldLabel, u"Сообщение"_s);
    EXPECT_EQ(supportTopic(u"nonsense"_s).key, u"question"_s);
    EXPECT_NE(supportTopic(u"bug"_s).color, supportTopic(u"question"_s).color);
    EXPECT_EQ(settings::versionText(), u"Hadrel Chat "_s + QString::fromLatin1(buildinfo::version()));
}

// ---- Pages and form --------------------------------------------------------------------------

class SettingsHelpTest : public ::testing::TestWithParam<AppTheme> {
protected:
    SettingsHelpTest()
        : prefs(std::make_unique<platform::PreferencesStore>(dir.filePath(u"prefs.json"_s))) {
        window = std::make_unique<QWidget>();
        state = new AppState(AppStateEnv{.preferences = prefs.get(),
                                         .secureStore = &secure,
                                         .l10n = &l10n,
                                         .files = &files,
                                         .updates = &updates},
                             window.get());
        state->appearance.theme = GetParam();
        state->settings.reduceMotion = true;
        AppStateTestAccess::setAuth(
            *state, AuthControllerEnv{
                        .channel = makeChannel(backend.address(), fakes::sharedTestCertificate().certificatePem),
                        .tokenStore = AuthTokenStore(SecretStore(secure, *prefs, "tolvar_token")),
                        .preferences = prefs.get(),
                    });
        l10n.bindWindow(window.get());
        toasts.watch(*state);
        // A picker that is reached adds a third file (and never opens a dialog).
        standInPickedFiles = [] { return QList<MediaFile>{media("three.png", "photo", 3, "three")}; };
        home = new QWidget;
        navigator = new RootNavigator(home, window.get());
        window->resize(900, 800);
        navigator->resize(900, 800);
        // The file manager the call-log row reaches, on a connection of its own.
        if (testing_support::SharedBus::ready()) {
            fileManagerBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"filemanager"_s);
            fileManagerBus->registerObject(u"/org/freedesktop/FileManager1"_s, &fileManager,
                                           QDBusConnection::ExportAllSlots);
            fileManagerBus->registerService(u"org.freedesktop.FileManager1"_s);
        }
    }
    ~SettingsHelpTest() override {
        if (fileManagerBus) {
            fileManagerBus->unregisterService(u"org.freedesktop.FileManager1"_s);
            QDBusConnection::disconnectFromBus(u"filemanager"_s);
        }
        callProbeTargets() = CallProbeTargets{};
        qunsetenv("HADREL_DEV_CALL_MEDIA");
        standInPickedFiles = nullptr;
        window.reset();
        flushDeletes();
    }

    QWidget *page(const char *id) {
        QWidget *body = settings::sectionBody(*state, QString::fromLatin1(id));
        body->setParent(home);
        body->resize(700, 760);
        window->show();
        body->show();
        flushDeletes();
        return body;
    }
    template <class Row>
    QList<Row *> rows(QWidget *root) const {
        QList<Row *> out;
        // The rows have no meta-object of their own, so findChild cannot tell them apart.
        for (QWidget *w : root->findChildren<QWidget *>())
            if (auto *row = dynamic_cast<Row *>(w); row && !row->isHidden()) out.append(row);
        return out;
    }
    template <class Row>
    Row *row(QWidget *root, const QString &title) const {
        for (Row *r : rows<Row>(root))
            if (r->args().title == title) return r;
        return nullptr;
    }
    void tap(QWidget *w) {
        ASSERT_NE(w, nullptr);
        if (auto *kit = dynamic_cast<KitRow *>(w); kit && kit->pressable()) w = kit->pressable();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        flushDeletes();
    }
    void signIn() {
        state->auth().token = u"tok"_s;
        state->auth().status = AuthStatus::signedIn;
        AuthUser user;
        user.id = u"u1"_s;
        user.name = u"Анна"_s;
        state->auth().user = user;
    }
    SupportForm *openForm(const char *topic) {
        openSupportForm(home, QString::fromLatin1(topic));
        flushDeletes();
        return navigator->depth() > 1 ? dynamic_cast<SupportForm *>(navigator->viewAt(navigator->depth() - 1))
                                      : nullptr;
    }

    QTemporaryDir dir;
    std::unique_ptr<platform::PreferencesStore> prefs;
    platform::MemorySecureStore secure;
    l10n::L10n l10n;
    PickedFiles files;
    // Nothing answers on port 1: a check finds no release.
    UpdateService updates{UpdateEnv{.base = u"https://127.0.0.1:1"_s}};
    fakes::FakeBackend backend;
    std::unique_ptr<QWidget> window;
    AppState *state = nullptr;
    QWidget *home = nullptr;
    RootNavigator *navigator = nullptr;
    testing_support::ToastLog toasts;
    FileManagerStandIn fileManager;
    std::optional<QDBusConnection> fileManagerBus;
};

TEST_P(SettingsHelpTest, NotificationTogglesStoreTheFlippedValue) {
    QWidget *notif = page("notif");
    const QList<KitToggle *> toggles = rows<KitToggle>(notif);
    ASSERT_EQ(toggles.size(), 2);
    tap(row<KitToggle>(notif, u"Уведомления"_s));
    EXPECT_FALSE(state->settings.notifPrefs.value(u"private"_s));
    EXPECT_TRUE(prefs->getString(u"settings.blob"_s).value_or(QString()).contains(u"\"private\":false"_s));
    // The page shows the new value at once, and the other switch stays as it was.
    EXPECT_FALSE(row<KitToggle>(notif, u"Уведомления"_s)->value());
    tap(row<KitToggle>(notif, u"Превью текста"_s));
    EXPECT_FALSE(state->settings.notifPrefs.value(u"preview"_s));
    EXPECT_FALSE(state->settings.notifPrefs.value(u"private"_s));
    tap(row<KitToggle>(notif, u"Превью текста"_s));
    EXPECT_TRUE(state->settings.notifPrefs.value(u"preview"_s));
}

TEST_P(SettingsHelpTest, LanguageRowsFollowTheInstalledPack) {
    QWidget *language = page("language");
    auto choices = [&] {
        QStringList out;
        for (KitValueRow *r : rows<KitValueRow>(language))
            out << r->args().title + (r->mark() == KitValueRow::Mark::check ? u" ✓"_s : QString());
        return out;
    };
    EXPECT_EQ(choices(), (QStringList{u"Русский ✓"_s, u"English"_s}));

    // The current row does nothing; another one switches.
    const qint64 version = state->language.localeVersion;
    tap(row<KitValueRow>(language, u"Русский"_s));
    EXPECT_EQ(state->language.localeVersion, version);
    tap(row<KitValueRow>(language, u"English"_s));
    EXPECT_EQ(state->language.locale, u"en"_s);
    EXPECT_EQ(prefs->getString(u"l10n.locale"_s), u"en"_s);

    // A settings backup is not a translation.
    files.picked = SettingsFiles::Picked{R"({"settings":{"reduceMotion":true}})", u"backup.json"_s};
    tap(rows<KitLinkRow>(language).value(1));
    ASSERT_TRUE(waitUntil([&] { return !toasts.texts().isEmpty(); }));
    EXPECT_EQ(toasts.texts().constLast(), l10n.tr(u"Неверный файл"_s));
    EXPECT_EQ(choices().size(), 2);

    files.picked = SettingsFiles::Picked{R"({"Язык":"Hol"})", u"Klingon.json"_s};
    tap(rows<KitLinkRow>(language).value(1));
    ASSERT_TRUE(waitUntil([&] { return choices().size() == 3; }));
    EXPECT_EQ(choices(), (QStringList{u"Русский"_s, u"English"_s, u"Klingon ✓"_s}));
}

TEST_P(SettingsHelpTest, HelpRowsProbeAndOpenTheirPages) {
    QWidget *help = page("help");
    EXPECT_EQ(row<KitValueRow>(help, u"Версия"_s)->shownValue(), settings::versionText());
    tap(row<KitValueRow>(help, u"Версия"_s));
    ASSERT_TRUE(waitUntil([&] { return toasts.texts().size() >= 2; }));
    EXPECT_EQ(toasts.texts(),
              (QStringList{u"Проверяем обновления…"_s,
                           u"У вас последняя версия ("_s + QString::fromLatin1(buildinfo::version()) + u")"_s}));
    toasts.clear();

    tap(row<KitLinkRow>(help, u"Журнал звонков"_s));
    if (testing_support::SharedBus::ready()) {
        ASSERT_TRUE(waitUntil([&] { return !fileManager.shown.isEmpty(); }));
        const std::optional<QString> log = QCoro::waitFor(CallDiagLog::path());
        ASSERT_TRUE(log);
        EXPECT_TRUE(log->endsWith(u"/calls.log"_s)) << log->toStdString();
        EXPECT_EQ(fileManager.shown, QStringList{QUrl::fromLocalFile(*log).toString()});
    }

    tap(row<KitLinkRow>(help, u"Условия использования"_s));
    ASSERT_EQ(navigator->depth(), 2);
    auto *legal = dynamic_cast<LegalScreen *>(navigator->viewAt(1));
    ASSERT_NE(legal, nullptr);
    EXPECT_EQ(legal->doc(), LegalDoc::terms);
    navigator->maybePop();
    flushDeletes();
    tap(row<KitLinkRow>(help, u"Политика конфиденциальности"_s));
    ASSERT_EQ(navigator->depth(), 2);
    EXPECT_EQ(dynamic_cast<LegalScreen *>(navigator->viewAt(1))->doc(), LegalDoc::privacy);
    navigator->maybePop();
    flushDeletes();

    tap(row<KitLinkRow>(help, u"Сообщить о баге"_s));
    ASSERT_EQ(navigator->depth(), 2);
    auto *form = dynamic_cast<SupportForm *>(navigator->viewAt(1));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->topic(), u"bug"_s);
    EXPECT_EQ(navigator->kindAt(1), RootNavigator::RouteKind::popup);
    EXPECT_EQ(form->accessibleName(), u"support"_s);
}

TEST_P(SettingsHelpTest, TheCallCheckShowsTheProbesSummary) {
    QWidget *help = page("help");
    testing_support::ProbeServers servers;
    callProbeTargets() = servers.targets();
    qputenv("HADREL_DEV_CALL_MEDIA", "ws://127.0.0.1");
    tap(row<KitLinkRow>(help, u"Проверить связь со звонками"_s));
    ASSERT_TRUE(waitUntil([&] { return toasts.texts().size() >= 2; }, std::chrono::seconds(30)));
    ASSERT_EQ(toasts.texts().size(), 2);
    EXPECT_EQ(toasts.texts()[0], u"Проверяем связь…"_s);
    EXPECT_TRUE(toasts.texts()[1].startsWith(u"adapters: "_s)) << toasts.texts()[1].toStdString();
    EXPECT_TRUE(toasts.texts()[1].endsWith(u", HTTPS 204, TLS issuer localhost"_s)) << toasts.texts()[1].toStdString();
    toasts.clear();

    // Without an address of the build's own nothing is probed.
    qunsetenv("HADREL_DEV_CALL_MEDIA");
    callProbeTargets() = CallProbeTargets{};
    if (!settings::callMediaAddress().isEmpty()) GTEST_SKIP() << "this build names a media server";
    tap(row<KitLinkRow>(help, u"Проверить связь со звонками"_s));
    ASSERT_TRUE(waitUntil([&] { return toasts.texts().size() >= 2; }));
    EXPECT_EQ(toasts.texts(), (QStringList{u"Проверяем связь…"_s, u"no call server address"_s}));
}

TEST_P(SettingsHelpTest, SupportFormTopicChangesTheLookNotTheText) {
    signIn();
    SupportForm *form = openForm("question");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->name().value().text, u"Анна"_s);
    form->body().setValue({.text = u"Не грузятся фото"_s, .selection = {}});
    auto plateTopic = [&] { return form->findChild<QWidget *>(u"SupportPlate"_s)->property("topic").toString(); };
    auto bodyLabel = [&] {
        for (QWidget *w : form->findChildren<QWidget *>(u"SupportBody"_s))
            if (auto *f = dynamic_cast<KitField *>(w); f && f->isVisibleTo(form)) return f;
        return static_cast<KitField *>(nullptr);
    };
    EXPECT_EQ(plateTopic(), u"question"_s);
    form->setTopic(u"bug"_s);
    flushDeletes();
    EXPECT_EQ(plateTopic(), u"bug"_s);
    ASSERT_NE(bodyLabel(), nullptr);
    EXPECT_EQ(bodyLabel()->input()->value().text, u"Не грузятся фото"_s);
    EXPECT_EQ(form->body().value().text, u"Не грузятся фото"_s);

    // Escape and a tap on the barrier close without sending; a tap on the panel does not.
    QTest::mouseClick(form->panel(), Qt::LeftButton, {}, QPoint(30, 30));
    flushDeletes();
    EXPECT_EQ(navigator->depth(), 2);
    QTest::keyClick(form, Qt::Key_Escape);
    flushDeletes();
    EXPECT_EQ(navigator->depth(), 1);
    form = openForm("admin");
    ASSERT_NE(form, nullptr);
    QTest::mouseClick(form, Qt::LeftButton, {}, QPoint(3, 3));
    flushDeletes();
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_TRUE(backend.calls(path("FileReport")).empty());
}

TEST_P(SettingsHelpTest, SupportFormSpeaksTheChosenLanguage) {
    signIn();
    QCoro::waitFor(state->setLocale(u"en"_s));
    ASSERT_EQ(state->language.locale, u"en"_s);
    SupportForm *form = openForm("question");
    ASSERT_NE(form, nullptr);
    QCoro::waitFor(form->send());
    EXPECT_EQ(toasts.texts().constLast(), u"Write a message"_s);
}

TEST_P(SettingsHelpTest, SupportFormUploadsInOrderThenFilesOneReport) {
    signIn();
    backend.reply(path("FileReport"), tolvar::FileReportResponse());
    backend.reply(path("ListMyReports"), tolvar::ListMyReportsResponse());
    SupportForm *form = openForm("admin");
    ASSERT_NE(form, nullptr);
    QPointer<SupportForm> alive(form);

    const auto uploads = upload_testing::recordUploads(*state);

    // A blank message uploads nothing.
    form->setAttachments({media("one.JPG", "photo", 3, "one"), media("two.mov", "video", 3, "two")});
    form->body().setValue({.text = u"   "_s, .selection = {}});
    QCoro::waitFor(form->send());
    EXPECT_EQ(toasts.texts().constLast(), u"Напишите сообщение"_s);
    EXPECT_TRUE(state->standInCalls.filter(u"uploadBytes"_s).isEmpty());

    // An upload failure keeps everything and sends nothing; while busy nothing changes.
    form->body().setValue({.text = u"Привет"_s, .selection = {}});
    uploads->bytes = std::nullopt;
    form->setBusy(true);
    form->removeAttachment(0);
    QCoro::waitFor(form->attach());
    QCoro::waitFor(form->send());
    EXPECT_EQ(form->attachments().size(), 2);
    EXPECT_TRUE(state->standInCalls.filter(u"pickFiles"_s).isEmpty());
    form->setBusy(false);
    QCoro::waitFor(form->send());
    EXPECT_EQ(toasts.texts().constLast(), u"Не удалось загрузить вложение"_s);
    EXPECT_FALSE(form->busy());
    EXPECT_EQ(form->attachments().size(), 2);
    EXPECT_EQ(form->body().value().text, u"Привет"_s);
    EXPECT_TRUE(backend.calls(path("FileReport")).empty());

    // The retry uploads both, in order, with their extensions, then files one report.
    uploads->bytes = u"/media/x"_s;
    state->standInCalls.clear();
    QCoro::waitFor(form->send());
    const QStringList uploaded = state->standInCalls.filter(u"uploadBytes"_s);
    ASSERT_EQ(uploaded.size(), 2);
    EXPECT_TRUE(uploaded.at(0).contains(u"jpg"_s));
    EXPECT_TRUE(uploaded.at(1).contains(u"mov"_s));
    ASSERT_EQ(backend.calls(path("FileReport")).size(), 1u);
    const auto request = backend.calls(path("FileReport")).back().requestAs<tolvar::FileReportRequest>();
    EXPECT_EQ(request.kind(), "support");
    EXPECT_EQ(request.category(), "admin");
    EXPECT_EQ(request.media_size(), 2);
    EXPECT_EQ(request.snapshot(), "Анна: Привет");
    flushDeletes();
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(navigator->depth(), 1);
}

INSTANTIATE_TEST_SUITE_P(Themes, SettingsHelpTest, ::testing::Values(AppTheme::dark, AppTheme::light),
                         [](const auto &info) { return info.param == AppTheme::dark ? "Dark" : "Light"; });

}  // namespace

}  // namespace settings_help_test

#include "settings_help_test.moc"
