#pragma once
// Card checkout: asks the service's "/api/pay/start" for a payment page and opens it in the
// system's browser. Used by the donation section of the settings and the wallet's top-up. Holds
// no state; a caller that must not start two payments at once guards that itself.

#include <QCoro/QCoroTask>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

/// What a checkout takes from its surroundings; tests point it at a loopback server.
struct PayCheckoutEnv {
    QString base{};                             // "https://host[:port]"; kServerHttpBase() when empty
    QList<QSslCertificate> rootCertificates{};  // empty trusts the system's
    /// The sign-in token; unset reads AuthTokenStore.
    std::function<QCoro::Task<std::optional<QString>>()> token{};
    /// A service that sends nothing for this long fails the start, so a stalled answer cannot
    /// leave a pay button busy for ever.
    std::chrono::milliseconds timeout{30'000};

    /// kServerHttpBase(), the system roots (plus the development backend's in builds without
    /// NDEBUG), AuthTokenStore.
    static PayCheckoutEnv standard();
};

/// Starts the card payment of product `code` (sent in lower case) for `months`. Completes with
/// nothing once the payment page was handed to the external browser, otherwise with the user
/// text of the failure, already translated. Never throws.
QCoro::Task<std::optional<QString>> startPlanCheckout(QString code, int months = 1,
                                                      PayCheckoutEnv env = PayCheckoutEnv::standard());
