// Gallery views of the privacy section and its pages in both themes: the section with a menu
// open, the password page with an error, the sessions page loading, empty and with three
// sessions, the blocked users, the deletion page and the two-factor page (spinner, enrolment,
// on, turning off with an error).

#include "gallery.h"

#include "src/features/settings/privacy_section.h"
#include "src/features/settings/totp_setup.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"
#include "src/theme/theme_tokens.h"

#include <QDateTime>
#include <QPainter>
#include <QVBoxLayout>

namespace privacy_views {

namespace {

// Holds a signed-in state and paints the panel colour behind a settings page. The state is a child
// object of the host, so it is freed along with it.
class PrivacyHost : public QWidget {
public:
    PrivacyHost(AppTheme theme, QSize size, bool totp = false) {
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        AuthUser user;
        user.id = QStringLiteral("u_demo");
        user.name = QStringLiteral("Ада Лавлейс");
        // Set before any page exists, because totp() relies on this flag to tell two of its views
        // apart.
        user.totpEnabled = totp;
        state->auth().user = user;
        state->screens.settingsOpen = true;
        resize(size);
    }
    AppState *state;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), state->tokens()->panel);
    }
};

// `make`'s page inside the host, padded like the settings content.
QWidget *hosted(AppTheme theme, QSize size, const std::function<QWidget *(AppState &)> &make) {
    auto *host = new PrivacyHost(theme, size);
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(36, 34, 44, 24);
    // `make` is called right here and not stored, so a reference to it is enough. It may also
    // change the state before it builds its page, as blocked() does.
    column->addWidget(make(*host->state));
    // The stretch takes up the spare height, so the page stays at the top instead of being pulled
    // apart.
    column->addStretch(1);
    return host;
}

// Does the same layout as hosted() by hand, because it needs the host and the section afterwards
// to show the one and search the other.
QWidget *privacyWithMenu(AppTheme theme) {
    auto *host = new PrivacyHost(theme, {700, 1000});
    host->state->sync.blockedIds = {QStringLiteral("u_oleg"), QStringLiteral("u_lev")};
    // Stored before the section is built, so the dropdown opened below starts out with this
    // choice.
    host->state->settings.privacyPrefs[QStringLiteral("lastSeen")] = QStringLiteral("nobody");
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(36, 34, 44, 24);
    QWidget *section = settings::privacySection(*host->state);
    column->addWidget(section);
    column->addStretch(1);
    // Showing the host and activating its layout gives the dropdown its real position now. Opened
    // earlier, the menu would be placed from geometry that is not final.
    host->show();
    host->layout()->activate();
    // The search goes by object name and the cast below is unchecked, so that name must belong to
    // settings::Dropdown objects only. The `privacyKey` property then picks the one for "lastSeen"
    // and skips the rest.
    for (auto *drop : section->findChildren<QWidget *>(QStringLiteral("Dropdown"))) {
        if (drop->property("privacyKey").toString() != QLatin1String("lastSeen")) continue;
        static_cast<settings::Dropdown *>(drop)->_open();
    }
    return host;
}

// Fills the form and calls its save handler, so the error comes from the page itself and is not
// painted in. The new password and its repeat are equal, so a mismatch is not what gets reported.
QWidget *passwordWithError(AppTheme theme) {
    return hosted(theme, {700, 520}, [](AppState &s) {
        auto *page = new settings::PasswordSection(s);
        page->current().setValue({QStringLiteral("secret one"), {}});
        page->next().setValue({QStringLiteral("short"), {}});
        page->repeat().setValue({QStringLiteral("short"), {}});
        page->_save();
        return page;
    });
}

// Covers a full record, one seen an hour ago, and one with most details missing: the web session
// has no version, address or place, and its last-seen time is 0.
QList<SessionInfo> threeSessions() {
    // A fixed moment, noon local time, keeps the stored times the same on each run. The others are
    // offsets in seconds: 40 * 86400 puts the phone's sign-in on 24 January 2025, and 9 * 86400
    // puts the browser's on 24 February.
    const qint64 now = QDateTime(QDate(2025, 3, 5), QTime(12, 0)).toSecsSinceEpoch();
    return {
        SessionInfo{.id = QStringLiteral("s_local"),
                    .device = QStringLiteral("This computer"),
                    .createdAt = now,
                    .current = true,
                    .platform = QStringLiteral("Windows"),
                    .appVersion = QStringLiteral("1.0"),
                    .ip = QStringLiteral("127.0.0.1"),
                    .location = {},
                    .lastSeen = now},
        SessionInfo{.id = QStringLiteral("s_android"),
                    .device = QStringLiteral("Pixel 8"),
                    .createdAt = now - 40 * 86400,
                    .current = false,
                    .platform = QStringLiteral("android"),
                    .appVersion = QStringLiteral("2.4.1"),
                    .ip = QStringLiteral("10.0.0.7"),
                    .location = QStringLiteral("Москва"),
                    .lastSeen = now - 3600},
        SessionInfo{.id = QStringLiteral("s_web"),
                    .device = QStringLiteral("Firefox"),
                    .createdAt = now - 9 * 86400,
                    .current = false,
                    .platform = QStringLiteral("web"),
                    .appVersion = {},
                    .ip = {},
                    .location = {},
                    .lastSeen = 0},
    };
}

// Kind 0 never calls showSessions(), so the page stays in the loading state it starts with. Kind 1
// passes an empty list, which counts as a finished load without sessions, and kind 2 passes three.
QWidget *sessions(AppTheme theme, int kind) {
    return hosted(theme, {700, 520}, [kind](AppState &s) {
        auto *page = new settings::SessionsSection(s);
        if (kind == 1) page->showSessions(QList<SessionInfo>());
        if (kind == 2) page->showSessions(threeSessions());
        return page;
    });
}

QWidget *blocked(AppTheme theme) {
    return hosted(theme, {700, 360}, [](AppState &s) {
        // Two blocked ids show two cases: the first user's details are put in the cache below,
        // while the second is only marked as being fetched. All of this is set before
        // blockedSection() builds its rows from the state.
        s.sync.blockedIds = {QStringLiteral("u_oleg"), QStringLiteral("u_zz")};
        UserResult oleg;
        oleg.id = QStringLiteral("u_oleg");
        oleg.name = QStringLiteral("Олег");
        oleg.initials = QStringLiteral("О");
        oleg.username = QStringLiteral("oleg");
        oleg.avatar = QStringLiteral("linear-gradient(135deg,#134E5E,#71B280)");
        s.paging.users.insert(oleg.id, oleg);
        s.paging._usersFetching.insert(QStringLiteral("u_zz"));  // still on its way
        return settings::blockedSection(s);
    });
}

QWidget *deletion(AppTheme theme) {
    return hosted(theme, {700, 360}, [](AppState &s) { return new settings::DeleteAccountSection(s); });
}

// Kinds 0 and 2 make the same call and differ only in the user, who has two-factor sign-in
// switched on from kind 2 upwards. That is what separates the spinner from the "on" page.
QWidget *totp(AppTheme theme, int kind) {
    auto *host = new PrivacyHost(theme, {900, 820}, kind >= 2);
    auto *page = new settings::TotpSetup(*host->state, host);
    // No layout is used here; the page is given the whole host once, at the size set in the
    // constructor.
    page->setGeometry(host->rect());
    if (kind == 0) page->showForPicture(std::nullopt, false, std::nullopt);
    // Passing enrolment data is what sets this view apart from the spinner of kind 0; the user
    // still has two-factor sign-in off.
    if (kind == 1)
        page->showForPicture(
            TotpEnrollment{.secret = QStringLiteral("JBFHX9CSUMMI2IFV"),
                           .otpauthUrl = QStringLiteral("otpauth://totp/Hadrel%20Chat:ada?secret=JBFHX9CSUMMI2IFV&"
                                                        "issuer=Hadrel%20Chat")},
            false, std::nullopt);
    if (kind == 2) page->showForPicture(std::nullopt, false, std::nullopt);
    // The middle argument switches the page to turning off, and the text is the error shown there.
    // The user must already have two-factor sign-in on, which this kind ensures.
    if (kind == 3) page->showForPicture(std::nullopt, true, QStringLiteral("Неверный код"));
    return host;
}

// Static initialisation runs the lambda, which adds the views for both themes. The stored `true`
// only gives the constant something to hold.
const bool kPrivacyRegistered = [] {
    for (const auto &[suffix, theme] : {std::pair{"dark", AppTheme::dark}, std::pair{"light", AppTheme::light}}) {
        // A named copy for the lambdas to capture by value: they outlive the loop, and before
        // C++20 a structured binding cannot be captured at all.
        const AppTheme t = theme;
        const QString s = QLatin1String(suffix);
        Gallery::add({QStringLiteral("privacy_menu_") + s, {700, 1000}, [t] { return privacyWithMenu(t); }});
        Gallery::add({QStringLiteral("privacy_password_error_") + s, {700, 520}, [t] { return passwordWithError(t); }});
        Gallery::add({QStringLiteral("privacy_sessions_loading_") + s, {700, 520}, [t] { return sessions(t, 0); }});
        Gallery::add({QStringLiteral("privacy_sessions_empty_") + s, {700, 520}, [t] { return sessions(t, 1); }});
        Gallery::add({QStringLiteral("privacy_sessions_three_") + s, {700, 520}, [t] { return sessions(t, 2); }});
        Gallery::add({QStringLiteral("privacy_blocked_") + s, {700, 360}, [t] { return blocked(t); }});
        Gallery::add({QStringLiteral("privacy_delete_") + s, {700, 360}, [t] { return deletion(t); }});
        Gallery::add({QStringLiteral("totp_spinner_") + s, {900, 820}, [t] { return totp(t, 0); }});
        Gallery::add({QStringLiteral("totp_enrol_") + s, {900, 820}, [t] { return totp(t, 1); }});
        Gallery::add({QStringLiteral("totp_on_") + s, {900, 820}, [t] { return totp(t, 2); }});
        Gallery::add({QStringLiteral("totp_off_error_") + s, {900, 820}, [t] { return totp(t, 3); }});
    }
    return true;
}();

}  // namespace

}  // namespace privacy_views
