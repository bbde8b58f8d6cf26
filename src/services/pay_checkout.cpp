/*
 * Starts a plan purchase: posts the tier and number of months to the service, takes the payment
 * address from the answer and opens it in the external browser. startPlanCheckout drives the steps
 * in that order, with the token loaded first, and turns a failure at any of them into a text for
 * the user. An empty result means only that the browser was started; whether the payment went
 * through is not learned here.
 */
#include "services/pay_checkout.h"

#include "l10n/l10n.h"
#include "platform/url_launcher/url_launcher.h"
#include "services/auth_token_store.h"
#include "services/presigned_upload.h"
#include "services/reply_progress.h"
#include "services/safe_external_uri.h"
#include "util/log.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace {

QString notConnectedText() { return l10n::tr("Оплата пока не подключена. Подключим чуть позже."); }
QString couldNotOpenText() { return l10n::tr("Не удалось открыть оплату"); }

QCoro::Task<std::optional<QString>> checkoutStoredToken() {
    const AuthTokenStore store;
    const std::optional<QString> token = co_await store.load();
    co_return token;
}

// The client belongs to the application object and dies with it. The QPointer then turns null, so
// a later call makes a new client instead of using a dangling one.
QNetworkAccessManager &checkoutClient() {
    static QPointer<QNetworkAccessManager> client;
    if (!client) client = new QNetworkAccessManager(QCoreApplication::instance());
    return *client;
}

// {"tier": code, "months": n} with the members in this order.
QByteArray checkoutBody(const QString &code, int months) {
    // ordered_json keeps insertion order, while plain nlohmann::json sorts its keys and would put
    // "months" first. Code "PRO" with 12 gives {"tier":"pro","months":12}.
    nlohmann::ordered_json body;
    body["tier"] = code.toLower().toStdString();
    body["months"] = months;
    return QByteArray::fromStdString(body.dump());
}

QNetworkRequest checkoutRequest(const PayCheckoutEnv &env, const std::optional<QString> &token) {
    QNetworkRequest request(QUrl(env.base + QStringLiteral("/api/pay/start")));
    // A redirect is not followed, so the token goes to no other address; the 3xx status comes back
    // and counts as a failure.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The client is shared, so its cookie jar is kept out of this request in both directions.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(static_cast<int>(env.timeout.count()));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (token && !token->isEmpty()) request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    // A non-empty list replaces the default authorities for this request instead of adding to
    // them.
    if (!env.rootCertificates.isEmpty()) {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates(env.rootCertificates);
        request.setSslConfiguration(configuration);
    }
    return request;
}

// The payment address of a 200 answer, or nothing when the body names none that is https.
std::optional<QString> paymentAddress(const QByteArray &body) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    // A missing member reads as undefined, which the string test below also turns away.
    const QJsonValue url = document.object().value(QLatin1String("url"));
    if (!url.isString() || url.toString().isEmpty()) return std::nullopt;
    const QUrl parsed(url.toString(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
        parsed.host().isEmpty())
        return std::nullopt;
    return url.toString();
}

// Narrows what safeExternalUri accepts to https; openExternal receives it along with the address.
std::optional<QUrl> httpsOnly(const QString &address) {
    std::optional<QUrl> url = safeExternalUri(address);
    if (!url || url->scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) return std::nullopt;
    return url;
}

// Owns the reply through every exit of the coroutine. Signals are disconnected first because
// abort() emits finished at once, and the QPointer covers a reply already deleted with its client.
struct CheckoutReply {
    QPointer<QNetworkReply> reply;
    ~CheckoutReply() {
        if (!reply) return;
        reply->disconnect();
        reply->abort();
        delete reply.data();
    }
};

}  // namespace

// Shares the address and certificates of uploads. The token source is not set here, and
// startPlanCheckout falls back to the stored token when it is empty.
PayCheckoutEnv PayCheckoutEnv::standard() {
    const UploadEnv upload = UploadEnv::standard();
    PayCheckoutEnv env;
    env.base = upload.serviceBase;
    env.rootCertificates = upload.rootCertificates;
    return env;
}

QCoro::Task<std::optional<QString>> startPlanCheckout(QString code, int months, PayCheckoutEnv env) {
    if (env.base.isEmpty()) env.base = kServerHttpBase();
    if (!env.token) env.token = checkoutStoredToken;
    try {
        const std::optional<QString> token = co_await env.token();
        CheckoutReply owner{checkoutClient().post(checkoutRequest(env, token), checkoutBody(code, months))};
        co_await ReplyEnd(owner.reply.data());
        // The reply may have been deleted during the wait, so it is checked before use.
        if (!owner.reply) throw std::runtime_error("the request was dropped");
        const QVariant statusAttribute = owner.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // No status means that no HTTP answer came, as after a failed connection or a timeout. An
        // answer such as 404 has one and is handled below.
        if (!statusAttribute.isValid()) throw std::runtime_error(owner.reply->errorString().toStdString());
        const int status = statusAttribute.toInt();
        if (status == 503) co_return notConnectedText();
        if (status != 200) {
            qCWarning(lcHttp) << "pay: status" << status;
            co_return couldNotOpenText();
        }
        const std::optional<QString> address = paymentAddress(owner.reply->readAll());
        if (!address) {
            qCWarning(lcHttp) << "pay: the answer names no https payment address";
            co_return couldNotOpenText();
        }
        if (!platform::UrlLauncher::instance().openExternal(*address, httpsOnly)) {
            qCWarning(lcHttp) << "pay: the browser could not be started";
            co_return couldNotOpenText();
        }
        co_return std::nullopt;
    } catch (const std::exception &e) {
        // Exceptions end here and fall through to the general text, so the caller needs no handler
        // for them.
        qCDebug(lcHttp) << "pay:" << e.what();
    } catch (...) {
        qCDebug(lcHttp) << "pay: unknown error";
    }
    co_return couldNotOpenText();
}
