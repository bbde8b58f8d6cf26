// Gallery views of the encrypted-history recovery page inside the settings screen's stand-in:
// every sub-state of every stage, the vault-full notice, a failure message and a running
// operation, each in the dark and the light theme. The vault calls are the tests' scripted fake.

#include "gallery.h"

#include "src/crypto/vault_pairing.h"
#include "src/features/auth/history_recovery.h"
#include "src/features/auth/recovery_panel.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"
#include "tests/fakes/fake_tolvar_families.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace recovery_views {

namespace {

// Puts the recovery page into each of its states by scripting a fake service and then pressing the
// panel's real buttons and filling its real input. kStates holds a name, a starting stage and an
// optional drive step for each picture; view() opens a Host at that stage and runs the step before
// the host is shown. Requests and the panel share one constant clock. The registration at the end
// crosses the table with both themes, so kStates must be defined above it to be initialised first.
const QSize kSize(560, 820);
// Used both when a request is made and by the panel's clock, so a request has no age when it is
// checked, whatever the real date.
constexpr qint64 kNow = 1'800'000'000'000;

qint64 fixedNow() { return kNow; }

class Host : public QWidget {
public:
    explicit Host(AppTheme theme) {
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->service = &facade;
        facade.fakeUserId = QStringLiteral("u_ada");
        state->auth().token = QStringLiteral("token");
        state->screens.settingsOpen = true;
        state->screens.settingsSection = QStringLiteral("historyRecovery");
        resize(kSize);
    }
    ~Host() override {
        // The held call of the busy picture ends, and its waiters resume, before anything goes.
        facade.release("unlockWithRecoveryCode");
        QCoreApplication::processEvents();
        delete screen;  // the panel goes before the fake it calls
        // The event processing above may leave objects waiting on deleteLater(); they are deleted
        // here, while the fake service still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The state is a child and outlives the facade member, so it must not keep a pointer to
        // it.
        state->service = nullptr;
    }
    // The stage is set before the screen is built, so the panel finds it on its first load. The
    // clock can only be set afterwards, when the panel exists.
    void open(RecoveryStage stage) {
        facade.fakeStage = stage;
        screen = new SettingsScreenStandIn(*state, this);
        screen->setGeometry(rect());
        panel()->setClock(&fixedNow);
    }
    RecoveryPanel *panel() const { return screen->recovery()->panel(); }
    // Labels must match exactly; when no button fits, nothing happens and the picture stays in its
    // earlier state. isHidden() is tested rather than isVisible(), because before the host is
    // shown isVisible() is false for every button.
    void press(const QString &text) {
        for (QPushButton *b : panel()->findChildren<QPushButton *>())
            if (b->text() == text && !b->isHidden()) {
                b->click();
                return;
            }
    }
    // setText() emits textChanged but not textEdited, so only handlers of the former react.
    void type(const QString &text) { panel()->input()->setText(text); }

    FakeTolvarService facade;
    AppState *state;
    SettingsScreenStandIn *screen = nullptr;
};

// The user id is the same as the facade's fakeUserId, so the request belongs to the signed-in
// account. Only the token of the session is kept.
QString request() { return VaultPairingSession::create("u_ada", &fixedNow).request.token; }

using Drive = std::function<void(Host &)>;

// An empty step shows the stage as it opens. In the others the reply, failure or hold is scripted
// before the press that makes the call, since the click starts it at once.
const std::vector<std::tuple<const char *, RecoveryStage, Drive>> kStates = {
    {"setup", RecoveryStage::setup, nullptr},
    {"setup_code", RecoveryStage::setup,
     [](Host &h) {
         h.facade.reply("prepareRecoveryCode", QStringLiteral("K7PQ-2MZX-9WLD-4RTB-HC3N-VY6F"));
         h.press("Создать код восстановления");
     }},
    {"setup_confirm", RecoveryStage::setup,
     [](Host &h) {
         h.facade.reply("prepareRecoveryCode", QStringLiteral("K7PQ-2MZX-9WLD-4RTB-HC3N-VY6F"));
         h.press("Создать код восстановления");
         h.press("Я сохранил код");
         // Types only the first two groups of the code, in lower case.
         h.type("k7pq-2mzx");
     }},
    {"legacy", RecoveryStage::legacyPassword,
     [](Host &h) {
         h.facade.fakeLegacyTotal = 12;
         h.facade.fakeLegacyOpened = 7;
         // The fake's numbers changed after the panel was built, so it must load them again: seven
         // of twelve opened.
         h.panel()->refresh();
     }},
    {"locked_failed", RecoveryStage::locked,
     [](Host &h) {
         h.type("wrong-code");
         h.facade.reply("unlockWithRecoveryCode", false);
         h.press("Восстановить по коду");
     }},
    {"locked_request", RecoveryStage::locked,
     [](Host &h) {
         h.facade.reply("makeDeviceRequest", request());
         h.press("Через доверенное устройство");
     }},
    {"ready", RecoveryStage::ready, nullptr},
    {"ready_request", RecoveryStage::ready,
     [](Host &h) {
         h.type(request());
         h.press("Проверить запрос");
     }},
    {"ready_approval", RecoveryStage::ready,
     [](Host &h) {
         h.type(request());
         h.press("Проверить запрос");
         // The reply goes in before the second press, and that press finds its button only if the
         // first one has already brought it up.
         h.facade.reply("approveDeviceRequest",
                        QStringLiteral("HDT1.dTVfYWRh.b2tfYXBwcm92YWxfdGV4dF9mb3JfdGhlX2dhbGxlcnk"));
         h.press("Отпечатки совпадают. Подтвердить");
     }},
    {"unavailable_full", RecoveryStage::unavailable,
     [](Host &h) {
         h.facade.fakeVaultFull = true;
         h.panel()->refresh();
     }},
    {"busy", RecoveryStage::locked,
     [](Host &h) {
         h.type("K7PQ");
         // The call stays open, which keeps the panel busy until the Host destructor releases it.
         h.facade.hold("unlockWithRecoveryCode");
         h.press("Восстановить по коду");
     }},
};

QWidget *view(RecoveryStage stage, const Drive &drive, AppTheme theme) {
    auto *host = new Host(theme);
    host->open(stage);
    if (drive) drive(*host);
    return host;
}

const bool kRegistered = [] {
    for (const auto &[name, stage, drive] : kStates) {
        for (const auto &[suffix, theme] : {std::pair{"dark", AppTheme::dark}, std::pair{"light", AppTheme::light}}) {
            // Structured bindings cannot be captured by lambdas in C++17, so plain copies are
            // captured; the factory owns them after the loop has ended.
            const RecoveryStage s = stage;
            const Drive d = drive;
            const AppTheme t = theme;
            Gallery::add({QStringLiteral("recovery_%1_%2").arg(QLatin1String(name), QLatin1String(suffix)), kSize,
                          [s, d, t] { return view(s, d, t); }});
        }
    }
    return true;
}();

}  // namespace

}  // namespace recovery_views
