// The privacy section and its security pages offscreen in both themes: the rules they show by,
// the dropdown and its menu, the password, sessions, blocked and deletion pages against the fake
// backend over TLS (one request per press, late answers), and the two-factor set-up page.

#include "features/settings/privacy_section.h"
#include "features/settings/settings_internal.h"
#include "features/settings/totp_setup.h"
#include "l10n/l10n.h"
#include "platform/clipboard/clipboard.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "services/auth_token_store.h"
#include "services/grpc_channel.h"
#include "services/secret_store.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "widgets/kit_choice.h"
#include "widgets/kit_rows.h"
#include "widgets/root_overlay.h"

#include "fakes/fake_backend.h"
#include "fakes/test_certificate.h"
#include "support/qr_decode.h"
#include "support/toast_log.h"
#include "support/ui_test.h"

#include "auth.pb.h"
#include "support/app_state_test_access.h"

#include <QMouseEvent>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace settings_privacy_test {

namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testing_support::waitUntil;

void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

std::string path(const char *method) { return std::string("/tolvar.AuthService/") + method; }

SessionInfo sessionOf(QString platform, QString device, QString version = {}, QString ip = {}, QString location = {},
                      qint64 created = 0, qint64 seen = 0) {
    return SessionInfo{.id = u"s"_s,
                       .device = std::move(device),
                       .createdAt = created,
                       .current = false,
                       .platform = std::move(platform),
                       .appVersion = std::move(version),
                       .ip = std::move(ip),
                       .location = std::move(location),
                       .lastSeen = seen};
}

// ---- Rules ------------------------------------------------------------------------------------

TEST(PrivacyRules, PasswordChecksLengthBeforeTheRepetition) {
    struct Case {
        int length;
        bool same;
        const char *error;  // nullptr: accepted
    };
    const Case cases[] = {
        {7, true, "Пароль должен быть не короче 8 символов"},
        {8, true, nullptr},
        {72, true, nullptr},
        {73, true, "Пароль: не длиннее 72 символов"},
        {5, false, "Пароль должен быть не короче 8 символов"},
        {9, false, "Пароли не совпадают"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        const QString next(c.length, u'a');
        const std::optional<QString> error = settings::passwordError(next, c.same ? next : next + u'b');
        if (c.error) {
            EXPECT_EQ(error, QString::fromUtf8(c.error));
        } else {
            EXPECT_FALSE(error);
        }
    }
    // Lengths count UTF-16 units: four emoji are eight units.
    EXPECT_FALSE(settings::passwordError(u"😀😀😀😀"_s, u"😀😀😀😀"_s));
}

TEST(PrivacyRules, SessionTitlesSubtitlesAndIcons) {
    const qint64 day = QDateTime(QDate(2025, 3, 5), QTime(12, 0)).toSecsSinceEpoch();
    const qint64 later = QDateTime(QDate(2025, 4, 9), QTime(12, 0)).toSecsSinceEpoch();
    struct Case {
        const char *name;
        SessionInfo session;
        QString title;
        QString subtitle;
        settings::DeviceIcon icon;
    };
    const Case cases[] = {
        {"nothing known", sessionOf({}, {}), u"Hadrel Chat"_s, QString(), settings::DeviceIcon::laptop},
        {"device only", sessionOf({}, u"iPhone"_s, {}, u"1.2.3.4"_s, {}, day), u"iPhone"_s, u"1.2.3.4 · 05.03.2025"_s,
         settings::DeviceIcon::phone},
        {"platform and version", sessionOf(u"Linux"_s, u"box"_s, u"2.0"_s, u"1.2.3.4"_s, u"Рига"_s, day, later),
         u"Hadrel Chat · Linux 2.0"_s, u"Рига · 09.04.2025"_s, settings::DeviceIcon::laptop},
        {"no place: the date alone", sessionOf(u"web"_s, u"Web browser"_s, {}, {}, {}, day), u"Hadrel Chat · web"_s,
         u"05.03.2025"_s, settings::DeviceIcon::globe},
        {"a time below 1 gives no date", sessionOf(u"android"_s, {}, {}, u"10.0.0.1"_s, {}, 0, 0),
         u"Hadrel Chat · android"_s, u"10.0.0.1"_s, settings::DeviceIcon::phone},
        {"browser in the device", sessionOf({}, u"Web browser"_s), u"Web browser"_s, QString(),
         settings::DeviceIcon::globe},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settings::sessionTitle(c.session), c.title);
        EXPECT_EQ(settings::sessionSubtitle(c.session), c.subtitle);
        EXPECT_EQ(settings::deviceIcon(c.session), c.icon);
    }
}

// Draws one label into its rect, shaped once or through drawText.
class LabelCanvas : public QWidget {
public:
    QString text;
    QRectF box;
    bool shaped = false;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        QFont font = p.font();
        font.setPixelSize(14);
        p.setPen(Qt::white);
        p.setOpacity(0.8);
        if (shaped) {
            settings::RightLabel(text, font, *this).draw(p, box);
        } else {
            p.setFont(font);
            p.drawText(box, Qt::AlignVCenter | Qt::AlignRight, text);
        }
    }
};

TEST(PrivacyRules, AShapedLabelDrawsWhatDrawTextDraws) {
    const QString labels[] = {u"Все"_s,  u"Никто"_s, u"Everyone & more"_s, u" spaced "_s, u"tab\tx"_s,
                              u"שלום"_s, QString()};
    // Wide, a fractional place (the label slides), and too narrow for the text (clipped).
    const QRectF boxes[] = {{3, 2, 120, 32}, {10.5, 4.25, 80.5, 31.5}, {20, 0, 12, 10}};
    LabelCanvas canvas;
    canvas.resize(140, 40);
    const auto drawn = [&canvas] {
        QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(30, 30, 40));
        canvas.render(&image);
        return image;
    };
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        canvas.setLayoutDirection(direction);
        for (const QString &label : labels) {
            for (const QRectF &box : boxes) {
                canvas.text = label;
                canvas.box = box;
                canvas.shaped = false;
                const QImage expected = drawn();
                canvas.shaped = true;
                EXPECT_TRUE(drawn() == expected) << label.toStdString() << " in " << box.width() << ", " << direction;
            }
        }
    }
}

TEST(PrivacyRules, HistoryRecoveryBlockedCountLabelsAndDigits) {
    struct Recovery {
        bool signedIn, service;
        std::optional<int> version;
        bool local, shown;
    };
    const Recovery recovery[] = {
        {true, true, std::nullopt, false, true},
        {true, true, 0, false, false},
        {true, true, 0, true, true},
        {true, true, 3, false, true},
        {false, true, 3, true, false},
        {true, false, 3, true, false},
    };
    for (const Recovery &r : recovery)
        EXPECT_EQ(settings::historyRecoveryShown(r.signedIn, r.service, r.version, r.local), r.shown)
            << r.signedIn << r.service << r.version.value_or(-1) << r.local;

    EXPECT_EQ(settings::blockedCountText(0), QString());
    EXPECT_EQ(settings::blockedCountText(3), u"3"_s);

    const QList<settings::DropOption> options = settings::privacyOptions();
    EXPECT_EQ(settings::labelOf(options, u"nobody"_s), u"Никто"_s);
    EXPECT_EQ(settings::labelOf(options, u"friends"_s), u"Все"_s);
    EXPECT_EQ(settings::privacyShown(u"friends"_s), u"all"_s);
    EXPECT_EQ(settings::privacyShown(u"nobody"_s), u"nobody"_s);

    EXPECT_EQ(settings::totpDigits(u"12 34 56"_s), u"123456"_s);
    EXPECT_EQ(settings::totpDigits(u"1234567"_s), u"123456"_s);
    EXPECT_EQ(settings::totpDigits(u"a1-2"_s), u"12"_s);
}

// ---- Pages ------------------------------------------------------------------------------------

class PrivacyTest : public ::testing::TestWithParam<AppTheme> {
protected:
    PrivacyTest()
        : prefs(std::make_unique<platform::PreferencesStore>(dir.filePath(u"prefs.json"_s))) {
        window = std::make_unique<QWidget>();
        state =
            new AppState(AppStateEnv{.preferences = prefs.get(), .secureStore = &secure, .l10n = &l10n}, window.get());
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
        window->resize(900, 800);
        signIn();
    }
    ~PrivacyTest() override {
        window.reset();
        flushDeletes();
    }

    void signIn(bool totp = false) {
        state->auth().token = u"tok"_s;
        state->auth().status = AuthStatus::signedIn;
        AuthUser user;
        user.id = u"u1"_s;
        user.name = u"Анна"_s;
        user.totpEnabled = totp;
        state->auth().user = user;
    }
    // Opens settings at `id` and shows its page inside a scroll area of the window.
    QWidget *page(const char *id) {
        state->screens.settingsOpen = true;
        state->screens.settingsSection = QString::fromLatin1(id);
        scroll = new QScrollArea(window.get());
        scroll->setWidgetResizable(true);
        scroll->setGeometry(0, 0, 700, 400);
        auto *holder = new QWidget;
        auto *column = new QVBoxLayout(holder);
        QWidget *body = settings::sectionBody(*state, QString::fromLatin1(id));
        column->addWidget(body);
        column->addSpacing(900);  // room to scroll
        scroll->setWidget(holder);
        window->show();
        scroll->show();
        QCoreApplication::processEvents();
        flushDeletes();
        return body;
    }
    template <class W>
    QList<W *> all(QWidget *root) const {
        QList<W *> out;
        for (QWidget *w : root->findChildren<QWidget *>())
            if (auto *x = dynamic_cast<W *>(w); x && !x->isHidden()) out.append(x);
        return out;
    }
    settings::Dropdown *dropdown(QWidget *root, const QString &key) const {
        for (auto *d : all<settings::Dropdown>(root))
            if (d->property("privacyKey").toString() == key) return d;
        return nullptr;
    }
    void click(QWidget *w, QPoint at = {-1, -1}) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, at.x() < 0 ? w->rect().center() : at);
        QCoreApplication::processEvents();
        flushDeletes();
    }
    void tapField(settings::Dropdown *d) { click(d, d->fieldRect().center().toPoint()); }
    std::optional<QString> storedPrivacy(const QString &key) const {
        const std::optional<QString> blob = prefs->getString(u"settings.blob"_s);
        if (!blob) return std::nullopt;
        return QJsonDocument::fromJson(blob->toUtf8()).object().value(u"privacy"_s).toObject().value(key).toString();
    }
    // Saves a picture of `w` for a person to look at.
    void grabbed(QWidget *w, const char *suffix = "") {
        const QString theme = GetParam() == AppTheme::dark ? u"dark"_s : u"light"_s;
        testing_support::savePicture(
            *w,
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()).section(u'/', 0, 0) +
                u'_' + QString::fromLatin1(suffix) + u'_' + theme);
    }
    QWidget *named(QWidget *root, const char *name) const {
        for (QWidget *w : root->findChildren<QWidget *>(QString::fromLatin1(name)))
            if (w->isVisibleTo(root)) return w;
        return nullptr;
    }

    QTemporaryDir dir;
    std::unique_ptr<platform::PreferencesStore> prefs;
    platform::MemorySecureStore secure;
    l10n::L10n l10n;
    fakes::FakeBackend backend;
    std::unique_ptr<QWidget> window;
    AppState *state = nullptr;
    QScrollArea *scroll = nullptr;
    testing_support::ToastLog toasts;
};

TEST_P(PrivacyTest, DefaultsAnUnknownValueAndTheBlockedCount) {
    state->settings.privacyPrefs[u"bio"_s] = u"contacts"_s;
    state->sync.blockedIds = {u"a"_s, u"b"_s};
    QWidget *privacy = page("privacy");
    for (const char *key : {"online", "lastSeen", "photo", "search", "calls", "groupCalls"})
        EXPECT_EQ(dropdown(privacy, QString::fromLatin1(key))->shownLabel(), u"Все"_s) << key;
    EXPECT_EQ(dropdown(privacy, u"groups"_s)->shownLabel(), u"Никто"_s);
    EXPECT_EQ(dropdown(privacy, u"bio"_s)->shownLabel(), u"Все"_s);
    EXPECT_EQ(state->settings.privacyPrefs.value(u"bio"_s), u"contacts"_s);  // kept until picked
    KitValueRow *blocked = nullptr;
    for (auto *row : all<KitValueRow>(privacy))
        if (row->args().title == u"Заблокированные пользователи"_s) blocked = row;
    ASSERT_NE(blocked, nullptr);
    EXPECT_EQ(blocked->shownValue(), u"2"_s);
    state->sync.blockedIds.clear();
    state->notify();
    EXPECT_EQ(blocked->shownValue(), QString());
}

TEST_P(PrivacyTest, TheTwoStepRowSaysOnExactlyWhileThePasswordIsSet) {
    const auto twoStep = [this](QWidget *root) -> KitValueRow * {
        for (auto *row : all<KitValueRow>(root))
            if (row->args().title == u"Облачный пароль (2FA)"_s) return row;
        return nullptr;
    };
    for (const bool set : {false, true}) {
        SCOPED_TRACE(set ? "set" : "not set");
        signIn(set);
        KitValueRow *row = twoStep(page("privacy"));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->shownValue(), set ? u"Вкл"_s : u"Выкл"_s) << "as built";
        signIn(!set);
        state->notify();
        EXPECT_EQ(row->shownValue(), set ? u"Выкл"_s : u"Вкл"_s) << "after a change";
    }
}

TEST_P(PrivacyTest, APickSavesOnceAndClosesTheSameValueSavesAgainAnOutsideTapChangesNothing) {
    QWidget *privacy = page("privacy");
    settings::Dropdown *online = dropdown(privacy, u"online"_s);
    ASSERT_NE(online, nullptr);
    tapField(online);
    ASSERT_TRUE(online->isOpen());
    settings::DropMenu *menu = online->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->highlighted(), 0);
    click(menu, menu->optionRect(1).center());
    EXPECT_FALSE(online->isOpen());
    EXPECT_EQ(state->settings.privacyPrefs.value(u"online"_s), u"nobody"_s);
    EXPECT_EQ(storedPrivacy(u"online"_s), u"nobody"_s);
    EXPECT_EQ(online->shownLabel(), u"Никто"_s);
    grabbed(privacy);

    // Picking the value shown saves the document again.
    prefs->remove(u"settings.blob"_s);
    tapField(online);
    ASSERT_NE(online->menu(), nullptr);
    EXPECT_EQ(online->menu()->highlighted(), 1);
    click(online->menu(), online->menu()->optionRect(1).center());
    EXPECT_EQ(storedPrivacy(u"online"_s), u"nobody"_s);

    // An outside tap and a second tap on the field close without a change; the menu opens
    // again on the value, wherever the pointer left its highlight.
    prefs->remove(u"settings.blob"_s);
    tapField(online);
    const QPointF over = online->menu()->optionRect(0).center();
    QMouseEvent hover(QEvent::MouseMove, over, online->menu()->mapToGlobal(over), Qt::NoButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(online->menu(), &hover);
    EXPECT_EQ(online->menu()->highlighted(), 0);
    QWidget *catcher = online->entry();
    ASSERT_NE(catcher, nullptr);
    click(catcher, QPoint(5, 5));
    EXPECT_FALSE(online->isOpen());
    EXPECT_EQ(online->menu(), nullptr);
    EXPECT_TRUE(RootOverlay::of(online).entries().isEmpty());
    tapField(online);
    ASSERT_TRUE(online->isOpen());
    EXPECT_EQ(online->menu()->highlighted(), 1);
    tapField(online);
    tapField(online);
    tapField(online);
    EXPECT_FALSE(online->isOpen());
    EXPECT_FALSE(prefs->getString(u"settings.blob"_s));
    EXPECT_EQ(state->settings.privacyPrefs.value(u"online"_s), u"nobody"_s);
}

TEST_P(PrivacyTest, TheFieldIsMeasuredAgainInALargerFont) {
    settings::Dropdown *online = dropdown(page("privacy"), u"online"_s);
    ASSERT_NE(online, nullptr);
    const int before = online->sizeHint().width();
    state->appearance.fontScale = 1.3;
    EXPECT_GT(online->sizeHint().width(), before);
}

TEST_P(PrivacyTest, AFieldDrawnBeforeAThemeChangeDrawsAsAFreshOneAfterIt) {
    settings::Dropdown *online = dropdown(page("privacy"), u"online"_s);
    ASSERT_NE(online, nullptr);
    const auto picture = [](settings::Dropdown *w) {
        QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        w->render(&image);
        // The chevron's square, clear of the outline and the label.
        const QRectF field = w->fieldRect();
        return image.copy(QRect(int(field.right()) - 24, int(field.center().y()) - 8, 14, 16));
    };
    const QImage before = picture(online);
    state->appearance.theme = GetParam() == AppTheme::dark ? AppTheme::light : AppTheme::dark;
    state->notify();
    QCoreApplication::processEvents();
    settings::Dropdown fresh(*state, online->value(), settings::privacyOptions(), {}, online->parentWidget());
    fresh.setGeometry(online->geometry());
    const QImage after = picture(online);
    EXPECT_NE(after, before);
    EXPECT_EQ(after, picture(&fresh));
}

TEST_P(PrivacyTest, TheMenuFollowsTheFieldWhileScrollingAndLeavesWithTheField) {
    QWidget *privacy = page("privacy");
    settings::Dropdown *photo = dropdown(privacy, u"photo"_s);
    tapField(photo);
    ASSERT_TRUE(photo->isOpen());
    auto anchored = [&] {
        const QPoint field = photo->mapTo(window.get(), photo->fieldRect().bottomRight().toPoint());
        const QWidget *menu = photo->menu();
        const QPoint corner = menu->mapTo(window.get(), QPoint(menu->width(), 0));
        return corner - field;
    };
    const QPoint before = anchored();
    EXPECT_EQ(before, QPoint(0, 6));
    scroll->verticalScrollBar()->setValue(120);
    QCoreApplication::processEvents();
    ASSERT_TRUE(photo->isOpen());
    EXPECT_EQ(anchored(), before);

    RootOverlay &overlay = RootOverlay::of(photo);
    QPointer<QWidget> entry = photo->entry();
    ASSERT_TRUE(overlay.contains(entry));
    delete scroll;
    flushDeletes();
    EXPECT_TRUE(!entry || !overlay.contains(entry));
    EXPECT_TRUE(overlay.entries().isEmpty());
}

TEST_P(PrivacyTest, OnlyTheCurrentSessionOffersNothingToEnd) {
    tolvar::SessionsResponse one;
    tolvar::SessionInfo *here = one.add_sessions();
    here->set_id("me");
    here->set_current(true);
    here->set_platform("Linux");
    backend.reply(path("ListSessions"), one);
    QWidget *sessions = page("sessions");
    auto *section = dynamic_cast<settings::SessionsSection *>(sessions);
    ASSERT_NE(section, nullptr);
    ASSERT_TRUE(waitUntil([&] { return section->sessions().has_value(); }));
    flushDeletes();
    for (auto *row : all<KitLinkRow>(sessions)) EXPECT_NE(row->args().title, u"Завершить все другие сессии"_s);
    // Rows just built are not shown yet, so look for any button, shown or not.
    EXPECT_TRUE(sessions->findChildren<QWidget *>(u"TextButton"_s).isEmpty());
    grabbed(sessions);
}

TEST_P(PrivacyTest, EndingAllOthersRevokesEachInOrderThenReloads) {
    tolvar::SessionsResponse three;
    for (const char *id : {"me", "b", "c"}) {
        tolvar::SessionInfo *s = three.add_sessions();
        s->set_id(id);
        s->set_current(std::string(id) == "me");
        s->set_device(id);
    }
    backend.reply(path("ListSessions"), three);
    backend.reply(path("RevokeSession"), three, 200ms);
    QWidget *sessions = page("sessions");
    auto *section = dynamic_cast<settings::SessionsSection *>(sessions);
    ASSERT_TRUE(waitUntil([&] { return section->sessions().has_value(); }));
    flushDeletes();

    // A double press on "Завершить" sends one request. The rebuilt rows are shown by the layout on
    // a later turn of the event loop, so wait for the button to become visible.
    QWidget *end = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (end = named(sessions, "TextButton")) != nullptr; }));
    click(end);
    click(end);
    ASSERT_TRUE(waitUntil([&] { return backend.calls(path("RevokeSession")).size() == 1; }));
    testing_support::pump(400ms);
    flushDeletes();
    EXPECT_EQ(backend.calls(path("RevokeSession")).size(), 1u);
    EXPECT_EQ(backend.calls(path("RevokeSession")).front().requestAs<tolvar::RevokeSessionRequest>().id(), "b");

    KitLinkRow *all = nullptr;
    for (auto *row : this->all<KitLinkRow>(sessions))
        if (row->args().title == u"Завершить все другие сессии"_s) all = row;
    ASSERT_NE(all, nullptr);
    backend.clearCalls();
    click(all->pressable());
    ASSERT_TRUE(waitUntil([&] { return backend.calls(path("ListSessions")).size() == 1; }));
    std::vector<std::string> order;
    for (const fakes::FakeCall &call : backend.calls())
        order.push_back(call.path == path("RevokeSession")
                            ? "revoke " + call.requestAs<tolvar::RevokeSessionRequest>().id()
                            : call.path);
    EXPECT_EQ(order, (std::vector<std::string>{"revoke b", "revoke c", path("ListSessions")}));
}

TEST_P(PrivacyTest, OnePressOneRequestOnThePasswordAndDeletionPages) {
    backend.reply(path("ChangePassword"), tolvar::ChangePasswordResponse(), 300ms);
    auto *password = dynamic_cast<settings::PasswordSection *>(page("password"));
    ASSERT_NE(password, nullptr);
    password->current().setValue({.text = u"old password"_s, .selection = {}});
    password->next().setValue({.text = u"new password"_s, .selection = {}});
    password->repeat().setValue({.text = u"new password"_s, .selection = {}});
    click(password->button());
    click(password->button());
    EXPECT_TRUE(password->busy());
    ASSERT_TRUE(waitUntil([&] { return toasts.contains(u"Пароль изменён"_s); }));
    EXPECT_EQ(backend.calls(path("ChangePassword")).size(), 1u);
    EXPECT_EQ(state->screens.settingsSection, u"privacy"_s);
    const auto request = backend.calls(path("ChangePassword")).front().requestAs<tolvar::ChangePasswordRequest>();
    EXPECT_EQ(request.old_password(), "old password");
    EXPECT_EQ(request.new_password(), "new password");

    backend.fail(path("DeleteAccount"), grpc::StatusCode::PERMISSION_DENIED, "wrong", 300ms);
    scroll->deleteLater();
    auto *deletion = dynamic_cast<settings::DeleteAccountSection *>(page("delete"));
    ASSERT_NE(deletion, nullptr);
    deletion->password().setValue({.text = u"nope"_s, .selection = {}});
    click(deletion->button());
    click(deletion->button());
    ASSERT_TRUE(waitUntil([&] { return !deletion->busy(); }));
    EXPECT_EQ(backend.calls(path("DeleteAccount")).size(), 1u);
    EXPECT_EQ(deletion->error(), u"Неверный пароль"_s);
    EXPECT_TRUE(state->auth().user.has_value());
    grabbed(deletion);
}

TEST_P(PrivacyTest, TheServersRefusalShowsUnderTheFieldsAndTheTextsStay) {
    struct Case {
        grpc::StatusCode code;
        const char *password;
        const char *deletion;
    };
    const Case cases[] = {
        {grpc::StatusCode::PERMISSION_DENIED, "Неверный текущий пароль", "Неверный пароль"},
        {grpc::StatusCode::UNAVAILABLE, "Нет соединения с сервером", "Нет соединения с сервером"},
        {grpc::StatusCode::INTERNAL, "Не удалось изменить пароль", "Не удалось удалить аккаунт"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.password);
        backend.fail(path("ChangePassword"), c.code, "no");
        backend.fail(path("DeleteAccount"), c.code, "no");
        auto *password = dynamic_cast<settings::PasswordSection *>(page("password"));
        password->current().setValue({.text = u"old password"_s, .selection = {}});
        password->next().setValue({.text = u"new password"_s, .selection = {}});
        password->repeat().setValue({.text = u"new password"_s, .selection = {}});
        click(password->button());
        ASSERT_TRUE(waitUntil([&] { return !password->busy(); }));
        EXPECT_EQ(password->error(), QString::fromUtf8(c.password));
        EXPECT_EQ(password->current().text(), u"old password"_s);
        delete scroll;
        auto *deletion = dynamic_cast<settings::DeleteAccountSection *>(page("delete"));
        deletion->password().setValue({.text = u"pw"_s, .selection = {}});
        click(deletion->button());
        ASSERT_TRUE(waitUntil([&] { return !deletion->busy(); }));
        EXPECT_EQ(deletion->error(), QString::fromUtf8(c.deletion));
        delete scroll;
        flushDeletes();
    }
}

TEST_P(PrivacyTest, ALatePasswordAnswerAfterLeavingShowsAndMovesNothing) {
    backend.reply(path("ChangePassword"), tolvar::ChangePasswordResponse(), 300ms);
    auto *password = dynamic_cast<settings::PasswordSection *>(page("password"));
    password->next().setValue({.text = u"new password"_s, .selection = {}});
    password->repeat().setValue({.text = u"new password"_s, .selection = {}});
    click(password->button());
    state->setSettingsSection(u"sessions"_s);
    ASSERT_TRUE(waitUntil([&] { return !state->auth().busy && backend.calls(path("ChangePassword")).size() == 1; }));
    testing_support::pump(500ms);
    EXPECT_FALSE(toasts.contains(u"Пароль изменён"_s));
    EXPECT_EQ(state->screens.settingsSection, u"sessions"_s);
}

TEST_P(PrivacyTest, ALateSuccessfulDeletionStillSignsOut) {
    backend.reply(path("DeleteAccount"), tolvar::DeleteAccountResponse(), 300ms);
    backend.reply(path("Logout"), tolvar::LogoutResponse());
    auto *deletion = dynamic_cast<settings::DeleteAccountSection *>(page("delete"));
    deletion->password().setValue({.text = u"right"_s, .selection = {}});
    click(deletion->button());
    state->closeSettings();
    delete scroll;
    flushDeletes();
    ASSERT_TRUE(waitUntil([&] { return !state->auth().user.has_value(); }));
    EXPECT_FALSE(state->screens.settingsOpen);
}

TEST_P(PrivacyTest, ABlockedUserShowsItsIdUntilTheProfileArrives) {
    state->sync.blockedIds = {u"zed"_s};
    QWidget *blocked = page("blocked");
    const QList<settings::BlockedUserRow *> rows = all<settings::BlockedUserRow>(blocked);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->shownName(), u"zed"_s);
    EXPECT_EQ(rows[0]->shownInitials(), u"z"_s);
    EXPECT_EQ(rows[0]->dividerInset(), 66);
    UserResult user;
    user.id = u"zed"_s;
    user.name = u"Зоя"_s;
    user.initials = u"З"_s;
    user.username = u"zoya"_s;
    state->paging.users.insert(u"zed"_s, user);
    state->notify();
    EXPECT_EQ(rows[0]->shownName(), u"Зоя"_s);
    EXPECT_EQ(rows[0]->shownInitials(), u"З"_s);
    grabbed(blocked);
}

// ---- Two-factor set-up ------------------------------------------------------------------------

class TotpTest : public PrivacyTest {
protected:
    settings::TotpSetup *open() {
        state->openTotpSetup();
        auto *page = new settings::TotpSetup(*state, window.get());
        page->setGeometry(window->rect());
        window->show();
        page->show();
        QCoreApplication::processEvents();
        return page;
    }
};

TEST_P(TotpTest, OpeningWhileOnSendsNoEnrolmentAndCancelClearsTheCodeAndError) {
    signIn(true);
    settings::TotpSetup *page = open();
    testing_support::pump(100ms);
    EXPECT_TRUE(backend.calls(path("EnrollTotp")).empty());
    click(named(page, "DangerButton"));
    ASSERT_TRUE(page->disabling());
    ASSERT_NE(page->codeField(), nullptr);
    page->codeField()->plainEditor()->insertPlainText(u"12"_s);
    click(named(page, "DangerButton"));
    EXPECT_EQ(page->error(), u"Введите 6 цифр"_s);
    EXPECT_TRUE(backend.calls(path("DisableTotp")).empty());
    grabbed(page, "error");
    QWidget *cancel = nullptr;
    for (QWidget *w : page->findChildren<QWidget *>(u"GhostButton"_s))
        if (w->isVisibleTo(page)) cancel = w;
    click(cancel);
    EXPECT_FALSE(page->disabling());
    EXPECT_EQ(page->code(), QString());
    EXPECT_FALSE(page->error());
}

TEST_P(TotpTest, AnEnrolmentFailureToastsAndCloses) {
    backend.fail(path("EnrollTotp"), grpc::StatusCode::INTERNAL, "boom");
    settings::TotpSetup *page = open();
    ASSERT_TRUE(waitUntil([&] { return !state->overlays.totpSetupOpen; }));
    EXPECT_TRUE(toasts.contains(u"Что-то пошло не так. Попробуйте ещё раз"_s));
    EXPECT_EQ(backend.calls(path("EnrollTotp")).size(), 1u);
    delete page;
}

TEST_P(TotpTest, TheQrCarriesTheAddressTheSecretCopiesAsSentAndCodesKeepDigits) {
    tolvar::EnrollTotpResponse enrolment;
    enrolment.set_secret("JBSWY3DPEHPK3PXP");
    enrolment.set_otpauth_url("otpauth://totp/Hadrel%20Chat:anna?secret=JBSWY3DPEHPK3PXP&issuer=Hadrel%20Chat");
    backend.reply(path("EnrollTotp"), enrolment);
    backend.reply(path("ConfirmTotp"), tolvar::AuthResponse(), 300ms);
    platform::RecordingClipboard clipboard;
    settings::TotpSetup *page = open();
    ASSERT_TRUE(waitUntil([&] { return page->enrollment().has_value(); }));
    testing_support::pump(50ms);  // a rebuilt body shows its views on the next turn
    flushDeletes();
    EXPECT_EQ(testing_support::decodeQr(page->qrImage()), QString::fromStdString(enrolment.otpauth_url()));
    click(named(page, "TotpSecret"));
    EXPECT_EQ(clipboard.text(), u"JBSWY3DPEHPK3PXP"_s);
    EXPECT_TRUE(toasts.contains(u"Ключ скопирован"_s));

    ASSERT_NE(page->codeField(), nullptr);
    page->codeField()->plainEditor()->insertPlainText(u"12 34 56"_s);
    EXPECT_EQ(page->code(), u"123456"_s);
    EXPECT_EQ(page->codeField()->value().text, u"123456"_s);
    page->codeField()->plainEditor()->insertPlainText(u"7"_s);
    EXPECT_EQ(page->code(), u"123456"_s);
    testing_support::pump(50ms);
    EXPECT_TRUE(backend.calls(path("ConfirmTotp")).empty());  // six digits do not submit alone
    grabbed(page, "enrol");
    click(named(page, "PrimaryButton"));
    click(named(page, "PrimaryButton"));
    ASSERT_TRUE(waitUntil([&] { return !state->overlays.totpSetupOpen; }));
    EXPECT_EQ(backend.calls(path("ConfirmTotp")).size(), 1u);
    EXPECT_EQ(backend.calls(path("ConfirmTotp")).front().requestAs<tolvar::ConfirmTotpRequest>().code(), "123456");
    EXPECT_TRUE(toasts.contains(u"2FA включена"_s));
    EXPECT_TRUE(state->auth().user->totpEnabled);
    delete page;
}

INSTANTIATE_TEST_SUITE_P(Themes, PrivacyTest, ::testing::Values(AppTheme::dark, AppTheme::light));
INSTANTIATE_TEST_SUITE_P(Themes, TotpTest, ::testing::Values(AppTheme::dark, AppTheme::light));

}  // namespace

}  // namespace settings_privacy_test
