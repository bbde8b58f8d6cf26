// Gallery views of the sign-in screens at 1280 × 800 and 400 × 800: every step of the card in its
// states (errors, red captions, the test code), the QR card in each status, both challenges by
// origin, the ban screen, the legal page loaded and failed, and the news panel shown and hidden.
// The sign-in screens are light on dark in every theme.

#include "gallery.h"

#include "src/features/auth/auth.h"
#include "src/features/auth/auth_sign_in.h"
#include "src/features/auth/qr_code.h"
#include "src/features/auth/sign_in_parts.h"
#include "src/features/legal/legal.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"

#include <QPainter>
#include <QVBoxLayout>

#include <functional>

namespace signin_views {

namespace {

// Owns a window state (motion reduced, so switches and panels stand still) and a gate filling it.
class GateHost : public QWidget {
public:
    // Sign-in pictures come from real screens put into a chosen state. This constructor sets the
    // auth status and runs prepare before it creates the gate, so the gate's first screen already
    // matches. Card views then drive the sign-in card through its own fields and steps, while
    // challenge views set everything in prepare. The QR card and the legal page are built
    // directly. signInViews() collects all entries, and a static initialiser hands them to the
    // gallery.
    explicit GateHost(AuthStatus status, std::function<void(AppState &)> prepare = {},
                      AppTheme theme = AppTheme::dark) {
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->appearance.themeMode = theme == AppTheme::dark ? "dark" : "light";
        AuthController &auth = state->auth();
        auth.status = status;
        if (prepare) prepare(*state);
        gate = new AuthGate(*state, this);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(gate);
    }
    // Returns null when the gate shows something other than the sign-in card, such as a challenge
    // or the ban screen. Callers that use the result unchecked must create the host with
    // signedOut.
    AuthSignIn *card() const { return dynamic_cast<AuthSignIn *>(gate->screen()); }
    AppState *state;
    AuthGate *gate;
};

using CardStep = std::function<void(AuthSignIn &, AppState &)>;

QWidget *cardView(CardStep drive, AppTheme theme = AppTheme::dark) {
    auto *host = new GateHost(AuthStatus::signedOut, {}, theme);
    AuthSignIn *card = host->card();
    card->finishLoading();
    if (drive) drive(*card, *host->state);
    return host;
}

// The helpers form a chain: each one first runs the step before it, so a state is reached by the
// same path a user would take. toRegisterPassword, for example, enters the email, starts
// registration, fills in the name and moves on.
void toEmail(AuthSignIn &card, AppState &) { card.emailCtrl().setText("ada.lovelace@example.com"); }
void toProfile(AuthSignIn &card, AppState &s) {
    toEmail(card, s);
    card.startRegisterFromEmail();
}
void toRegisterPassword(AuthSignIn &card, AppState &s) {
    toProfile(card, s);
    card.nameCtrl().setText("Ада");
    card.next();
}

// Each entry gives two views, a desktop and a phone one, so the ten states here make twenty. The
// table must stay above kRegistered, which reads it during static initialisation.
const std::vector<std::pair<QString, CardStep>> kCardStates = {
    {"loading", nullptr},
    {"email", [](AuthSignIn &, AppState &) {}},
    {"email_valid", &toEmail},
    {"email_error",
     [](AuthSignIn &card, AppState &s) {
         toEmail(card, s);
         // The error is written directly into the auth state after the gate was built, so notify()
         // is needed for the card to pick it up.
         s.auth().error = QStringLiteral("Нет соединения с сервером");
         s.notify();
     }},
    {"profile", &toProfile},
    {"profile_tried",
     [](AuthSignIn &card, AppState &s) {
         toProfile(card, s);
         // The step is submitted with a two-letter tag and no name entered, so the captions of a
         // tried form can be seen.
         card.tagCtrl().setText("ad");
         card.next();
     }},
    {"password_login",
     [](AuthSignIn &card, AppState &s) {
         toEmail(card, s);
         card.next();
     }},
    {"password_register_short",
     [](AuthSignIn &card, AppState &s) {
         toRegisterPassword(card, s);
         card.passwordCtrl().setText("abc");
     }},
    {"confirm_tried",
     [](AuthSignIn &card, AppState &s) {
         toRegisterPassword(card, s);
         // Both fields get the same text, so the picture does not show a mismatch. The first
         // next() leaves the password step; the second submits the confirmation.
         card.passwordCtrl().setText("password-1");
         card.next();
         card.confirmCtrl().setText("password-1");
         card.next();
     }},
    {"reset_code",
     [](AuthSignIn &card, AppState &s) {
         toEmail(card, s);
         card.next();
         // The code step as a sent reset leaves it.
         s.auth().devCode = QStringLiteral("424242");
         s.auth().resetToken = QStringLiteral("reset");
         // The card is moved straight to the code step, with no request to a server. The code and
         // token are set beforehand so that they are present when the step appears, and only two
         // of the six digits are then typed.
         card.showStepForPicture(signin::Step::resetCode);
         card.codeCtrl().setText("42");
     }},
};

// The token is empty while no code exists, in the preparing and error cases; the status string
// selects the card's look.
struct QrCase {
    const char *name;
    std::optional<QString> token;
    QString status;
};

// Uses the gate only as a backdrop: its sign-in card is hidden and a separate QR card is placed
// over it by hand.
QWidget *qrView(const QrCase &c) {
    auto *host = new GateHost(AuthStatus::signedOut);
    host->card()->hide();
    auto *card = new signin::QrCodeCard(host);
    card->setState(c.token, c.status, [] {});
    // The card is at least 240 by 280. At that size it starts at x = (320 - 240) / 2 = 40 and ends
    // at y = 320, inside the 320 by 360 view; the 320 repeats the registered width.
    const QSize size = card->sizeHint().expandedTo({240, 280});
    card->setGeometry((320 - size.width()) / 2, 40, size.width(), size.height());
    return host;
}

QWidget *challengeView(AuthStatus status, bool login, QString email, std::optional<QString> code,
                       std::optional<QString> error) {
    // The arguments are copied into the closure, which the GateHost constructor runs before it
    // creates the gate. The challenge is therefore complete when its screen is first built.
    return new GateHost(status, [=](AppState &s) {
        AuthController &auth = s.auth();
        auth.loginChallenge = login;
        // The user is optional, so it must be given a value before its email can be set through
        // the arrow.
        auth.user = AuthUser{};
        auth.user->email = email;
        auth.devCode = code;
        auth.error = error;
    });
}

QWidget *legalView(LegalDoc doc, bool failed) {
    if (!failed) return new LegalScreen(doc, [] {});
    // An asset that is an HTML page shows the failure and the web link.
    const auto saved = LegalScreen::setAssetReader([](const QString &) { return QStringLiteral("<!doctype html>"); });
    auto *screen = new LegalScreen(doc, [] {});
    // The reader is a static setting shared by all legal screens. The previous one is put back at
    // once, so other views do not inherit the failing reader.
    LegalScreen::setAssetReader(saved);
    return screen;
}

QWidget *newsHiddenView() {
    auto *view = cardView(&toEmail);
    // The cast holds because cardView() creates a GateHost in every case; it has to change if that
    // function ever returns another type.
    auto *host = static_cast<GateHost *>(view);
    signin::toggleFrameNews(host->card()->frame());
    return view;
}

std::vector<GalleryView> signInViews() {
    std::vector<GalleryView> views;
    for (const auto &state : kCardStates) {
        // The step is copied so that the factory owns what it runs later. Both closures below take
        // their own copy.
        const CardStep drive = state.second;
        views.push_back({"signin_" + state.first, {1280, 800}, [drive] { return cardView(drive); }});
        views.push_back({"signin_" + state.first + "_phone", {400, 800}, [drive] { return cardView(drive); }});
    }
    views.push_back({"signin_news_hidden", {1280, 800}, &newsHiddenView});
    // The sign-in screens keep their own light-on-dark look in the light theme too.
    for (const auto &state : kCardStates) {
        // Two states are enough to show that the light theme leaves these screens unchanged, so
        // the others are skipped.
        if (state.first != "email_valid" && state.first != "reset_code") continue;
        const CardStep drive = state.second;
        views.push_back(
            {"signin_" + state.first + "_light", {1280, 800}, [drive] { return cardView(drive, AppTheme::light); }});
    }
    views.push_back({"challenge_totp_light", {1280, 800}, [] {
                         return new GateHost(AuthStatus::awaitingTotp, {}, AppTheme::light);
                     }});
    for (const QrCase &c :
         {QrCase{"qr_preparing", std::nullopt, ""}, QrCase{"qr_code", "tolvar-qr:demo", "PENDING"},
          QrCase{"qr_scanned", "tolvar-qr:demo", "SCANNED"}, QrCase{"qr_expired", "tolvar-qr:demo", "EXPIRED"},
          QrCase{"qr_error", std::nullopt, "ERROR"}})
        views.push_back({QString::fromLatin1(c.name), {320, 360}, [c] { return qrView(c); }});
    // Returns a factory, not a widget. The inner closure copies all four arguments, since they are
    // gone once this call returns.
    const auto email = [](bool login, QString address, std::optional<QString> code, std::optional<QString> error) {
        return [=] { return challengeView(AuthStatus::awaitingEmail, login, address, code, error); };
    };
    views.push_back({"challenge_email_login", {1280, 800}, email(true, "ada@example.com", std::nullopt, std::nullopt)});
    views.push_back({"challenge_email_register", {1280, 800}, email(false, "ada@example.com", "654321", std::nullopt)});
    views.push_back({"challenge_email_generic_phone", {400, 800}, email(false, "", std::nullopt, "Неверный код")});
    views.push_back(
        {"challenge_totp", {1280, 800}, [] { return challengeView(AuthStatus::awaitingTotp, false, "", {}, {}); }});
    views.push_back({"challenge_totp_error_phone", {400, 800}, [] {
                         return challengeView(AuthStatus::awaitingTotp, false, "", {}, "Неверный код");
                     }});
    views.push_back({"ban", {1280, 800}, [] { return new GateHost(AuthStatus::permanentlyBanned); }});
    views.push_back({"ban_phone", {400, 800}, [] { return new GateHost(AuthStatus::permanentlyBanned); }});
    views.push_back({"legal_privacy", {1280, 800}, [] { return legalView(LegalDoc::privacy, false); }});
    views.push_back({"legal_terms_phone", {400, 800}, [] { return legalView(LegalDoc::terms, false); }});
    views.push_back({"legal_failed", {1280, 800}, [] { return legalView(LegalDoc::privacy, true); }});
    return views;
}

const bool kRegistered = [] {
    // Each view is moved out of the temporary vector, which stays alive until the loop ends.
    for (GalleryView &view : signInViews()) Gallery::add(std::move(view));
    return true;
}();

}  // namespace

}  // namespace signin_views
