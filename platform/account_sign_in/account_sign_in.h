#pragma once
// The platform's account-provider sign-in (a third-party account used to sign in). The account
// controller initialises it once and listens to its events; nothing in the application starts a
// provider sign-in, so this platform's provider only initialises and signs out, doing nothing.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

namespace platform {

class AccountSignIn : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// Prepares the provider. May throw when the provider cannot start.
    virtual QCoro::Task<> initialize() = 0;
    /// Ends the provider's own session, if it has one. Never throws.
    virtual QCoro::Task<> signOut() = 0;

    /// The process-wide provider of this platform.
    static AccountSignIn &instance();

Q_SIGNALS:
    /// The provider authenticated an account (never emitted on this platform).
    void authenticated();
    /// The provider's event stream failed.
    void failed(QString reason);
};

/// The provider of platforms without one: both operations complete at once.
class NoAccountSignIn : public AccountSignIn {
    Q_OBJECT
public:
    using AccountSignIn::AccountSignIn;
    QCoro::Task<> initialize() override;
    QCoro::Task<> signOut() override;
};

}  // namespace platform
