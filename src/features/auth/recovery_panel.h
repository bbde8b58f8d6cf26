#pragma once
// The encrypted-history recovery page's panel: it sequences the facade's vault calls (create and
// confirm a recovery code, open an older password vault, unlock by code, pair with a trusted
// device, approve another device, retry) and shows their tokens as QR codes and copyable text.
// It holds no vault logic of its own. One operation runs at a time; results that arrive after the
// panel stopped being current (another section, account, token or facade) are dropped.

#include "crypto/vault_pairing.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class TolvarVaultCalls;

class RecoveryPanel : public QWidget {
public:
    /// What the content shows; within a stage in the order the panel tests them.
    enum class Sub {
        setupCreate,
        setupShowCode,
        setupConfirm,
        legacy,
        lockedCode,
        lockedRequest,
        readyApproval,
        readyPaste,
        readyRequest,
        unavailable,
    };

    RecoveryPanel(AppState &state, TolvarVaultCalls &facade, QString userId, QWidget *parent = nullptr);
    /// Abandons this device's pending pairing request.
    ~RecoveryPanel() override;

    /// Follows the facade's stage and flags; called on every notification of the window state.
    void refresh();
    /// Marks the panel as taken off the page: nothing that finishes afterwards is applied.
    void unmount() { _mounted = false; }
    /// The clock requests are checked against (tests move it).
    void setClock(PairingClock clock) { _clock = std::move(clock); }

    Sub sub() const;
    bool busy() const { return _busy; }
    std::optional<QString> message() const { return _message; }
    QLineEdit *input() const { return _input; }
    std::optional<QString> recoveryCode() const { return _recoveryCode; }
    std::optional<QString> requestToken() const { return _requestToken; }
    std::optional<QString> approvalToken() const { return _approvalToken; }
    /// Whether results are applied now.
    bool current() const;

private:
    enum class Unlock { confirm, code };
    struct Shown {
        Sub sub;
        bool vaultFull;
        int legacyOpened, legacyTotal;
        const void *tokens;
        bool operator==(const Shown &) const = default;
    };

    Shown _shown() const;
    void _rebuild();
    void _applyBusy();
    void _setMessage(std::optional<QString> text);

    // Controls of the content.
    QLabel *_text(const QString &source);
    QPushButton *_action(const QString &label, std::function<void()> onPress);
    QPushButton *_secondary(const QString &label, std::function<void()> onPress);
    void _inputField(const QString &label, bool secret);
    void _shareToken(const QString &text, const QString &label);
    void _fingerprint(const VaultPairingRequest &request);
    void _add(QWidget *widget);

    // Operations.
    void _start(std::function<QCoro::Task<>()> operation);
    QCoro::Task<> _run(std::function<QCoro::Task<>()> operation);
    QCoro::Task<> _createCode();
    QCoro::Task<> _unlock(Unlock kind, QString failure);
    QCoro::Task<> _openLegacy();
    QCoro::Task<> _makeRequest();
    QCoro::Task<> _acceptApproval();
    QCoro::Task<> _readRequest();
    QCoro::Task<> _approve();
    QCoro::Task<> _copy(QString text);
    void _backFromRequest();
    /// Leaves the page for the privacy section once the vault is open; the panel is done then.
    void _leaveWhenReady();

    AppState &_state;
    TolvarVaultCalls *_facade;
    QString _userId;
    std::optional<QString> _token;
    PairingClock _clock = pairingSystemNowMs;
    bool _mounted = true;

    std::optional<QString> _recoveryCode, _requestToken, _approvalToken, _message;
    std::optional<VaultPairingRequest> _request;
    bool _busy = false;
    bool _codeSaved = false;

    QVBoxLayout *_column;
    QLabel *_fullNotice;
    QWidget *_content = nullptr;
    QVBoxLayout *_contentColumn = nullptr;
    QLabel *_messageLabel;
    QWidget *_messageGap;
    QProgressBar *_progress;
    QLineEdit *_input;                   // one field shared by every stage; only one is on screen at a time
    QList<QPointer<QWidget>> _controls;  // disabled while busy
    std::optional<Shown> _built;
};
