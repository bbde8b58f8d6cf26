/*
 * Turns the JSON body's tier into the address of a payment page. A request with another method or
 * path gets nullopt; a matching one is logged, then refused with 503 when payments are not
 * connected, and only after that judged by its tier, so without a connection even a malformed tier
 * sees 503.
 */
#include "demo_pay.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <cstdio>

namespace local_backend {

std::optional<fakes::FakeHttpsServer::Response> payStartAnswer(const fakes::FakeHttpsServer::Request &request,
                                                               bool connected) {
    if (request.method != "POST" || request.path != "/api/pay/start") return std::nullopt;
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QString tier = body.value(QLatin1String("tier")).toString();
    std::printf("pay start: tier %s, %d month(s)%s\n", qPrintable(tier), body.value(QLatin1String("months")).toInt(),
                connected ? "" : " (not connected: 503)");
    std::fflush(stdout);
    if (!connected) return fakes::FakeHttpsServer::Response{.status = 503};
    static const QRegularExpression product(QStringLiteral("^[a-z0-9]{1,32}$"));
    // A missing or non-text tier reads as an empty string, which {1,32} refuses with 400.
    if (!product.match(tier).hasMatch()) return fakes::FakeHttpsServer::Response{.status = 400};
    const QJsonObject answer{{QStringLiteral("url"), QStringLiteral("https://pay.hadrel.local/checkout/") + tier}};
    return fakes::FakeHttpsServer::Response{.body = QJsonDocument(answer).toJson(QJsonDocument::Compact),
                                            .headers = {{"Content-Type", "application/json"}}};
}

}  // namespace local_backend
