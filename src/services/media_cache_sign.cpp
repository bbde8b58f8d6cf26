// MediaCache, part: the signing batcher. Requests for new signatures that arrive within one short
// window are sent together, at most 16 addresses a request, one request after the other; the
// answers are remembered for the life of the cache.

#include "services/grpc_channel.h"
#include "services/media_cache_parts.h"
#include "services/reply_progress.h"
#include "services/signed_media_url.h"
#include "util/log.h"

#include <QCoro/QCoroFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

namespace {

// 4 << 20 is 4,194,304 bytes, or 4 MiB.
constexpr qint64 kSignResponseLimitBytes = 4 << 20;

/// The text form of one entry of the answer, whatever its JSON type.
QString textOf(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Whole numbers are written without a fraction or exponent: 3.0 gives 3, while 2.5 stays
        // 2.5.
        return number == static_cast<double>(static_cast<qint64>(number)) ? QString::number(static_cast<qint64>(number))
                                                                          : QString::number(number);
    }
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    // Null becomes empty text, which _flushSign takes as no signature for that address.
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    }
    return {};
}

// A free coroutine with its arguments by value: its frame holds the pointer and the address, so it
// can finish after the function object from freshUrlSource is gone.
QCoro::Task<QString> freshThrough(QPointer<MediaCache> cache, QString address) {
    if (!cache) co_return address;
    co_return co_await cache->freshMediaUrl(address);
}

}  // namespace

std::function<QCoro::Task<QString>(QString)> MediaCache::freshUrlSource() {
    QPointer<MediaCache> self(this);
    return [self](QString address) { return freshThrough(self, std::move(address)); };
}

QCoro::Task<QString> MediaCache::freshMediaUrl(QString address) {
    if (address.isEmpty() || !mediaUrlStale(address)) co_return address;
    const auto remembered = _signedCache.constFind(address);
    // A remembered signature can expire as well; then a new one is requested and replaces it in
    // the table.
    if (remembered != _signedCache.constEnd() && !mediaUrlStale(*remembered)) co_return *remembered;
    // Callers asking for the same address share one waiter, so the address takes one place in the
    // batch.
    std::shared_ptr<SignWaiter> waiter = _signWaiting.value(address);
    if (!waiter) {
        waiter = std::make_shared<SignWaiter>();
        _signWaiting.insert(address, waiter);
        _signOrder.append(address);
        // A running timer is not restarted, so the window counts from the first request: with 24
        // ms, requests at 0 and 20 ms both leave at 24 ms.
        if (!_signTimer->isActive()) _signTimer->start(_env.signWindow);
    }
    while (!waiter->gate.isOpen()) co_await waiter->gate.opened();
    // A copy: co_return of an lvalue moves from it, and other callers read the same answer.
    QString result = waiter->result.isEmpty() ? address : waiter->result;
    co_return result;
}

QCoro::Task<> MediaCache::_flushSign() {
    // Requests from now on open a new window with a new timer, beside this flush.
    const QList<QString> order = std::exchange(_signOrder, {});
    const QHash<QString, std::shared_ptr<SignWaiter>> waiting = std::exchange(_signWaiting, {});
    QPointer self(this);
    // For example, 40 addresses go out as requests of 16, 16 and 8. The loop runs to its end even
    // when the cache is gone, because every gate taken above must still open.
    for (qsizetype start = 0; start < order.size(); start += kSignBatchSize) {
        const QList<QString> batch = order.mid(start, kSignBatchSize);
        QList<QString> answers;
        if (self) answers = co_await resignMediaUrls(batch);
        for (qsizetype j = 0; j < batch.size(); ++j) {
            const QString &address = batch[j];
            // Answers are matched by position. A list that is too short, or empty after a failure,
            // gives an empty string here.
            const QString answer = answers.value(j);
            if (self && !answer.isEmpty()) {
                // The table is emptied as a whole once it holds more than 2000 entries; the cost
                // is signing again the addresses still in use.
                if (_signedCache.size() > kSignedCacheLimit) _signedCache.clear();
                _signedCache.insert(address, answer);
            }
            if (const std::shared_ptr<SignWaiter> waiter = waiting.value(address)) {
                // Set before the gate opens, since an open gate tells callers that the result is
                // final.
                waiter->result = answer;
                waiter->gate.open();
            }
        }
    }
}

QCoro::Task<QList<QString>> MediaCache::resignMediaUrls(QList<QString> addresses) {
    if (addresses.isEmpty()) co_return QList<QString>{};
    QPointer self(this);
    try {
        const std::optional<QString> token = co_await _env.token();
        // Without a token no request is sent, and callers keep their addresses.
        if (!self || !token || token->isEmpty()) co_return QList<QString>{};
        const QUrl url(_env.serviceBase + QStringLiteral("/media-sign"));
        if (!url.isValid() || url.scheme() != QLatin1String("https")) co_return QList<QString>{};

        QNetworkRequest request = media_cache_parts::requestFor(url, _env);
        // The token never follows a redirect: the answer must come from the service itself.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // When the target does not match the credential origin, the request still goes out, but
        // without the token.
        if (mayCarryCredentials(url, QUrl(_env.credentialBase)))
            request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
        QJsonArray paths;
        // The order must stay that of addresses, because _flushSign pairs answers with them by
        // index.
        for (const QString &address : addresses) paths.append(signingPathOf(address));
        const QByteArray body =
            QJsonDocument(QJsonObject{{QStringLiteral("paths"), paths}}).toJson(QJsonDocument::Compact);

        QPointer<QNetworkReply> reply = _client().post(request, body);
        connect(reply.data(), &QNetworkReply::downloadProgress, reply.data(), [reply](qint64 received, qint64) {
            if (received > kSignResponseLimitBytes && reply) reply->abort();
        });
        co_await ReplyEnd(reply.data());
        // The reply belongs to the cache's network manager and may have gone with it during the
        // wait.
        if (!self || !reply) co_return QList<QString>{};
        // Scheduled here once for all the returns below; the reply stays readable because no
        // co_await follows.
        reply->deleteLater();
        // A missing status converts to 0 and is refused too, as is a redirect, which is not
        // followed here.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) co_return QList<QString>{};
        const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
        if (!document.isObject() || !document.object().value(QStringLiteral("paths")).isArray())
            co_return QList<QString>{};
        QList<QString> signedForms;
        // Each entry adds exactly one text, even an empty one, so later answers do not shift to
        // the wrong address.
        for (const QJsonValue &entry : document.object().value(QStringLiteral("paths")).toArray())
            signedForms.append(textOf(entry));
        co_return signedForms;
    } catch (const std::exception &e) {
        // Failures end in the log and an empty list, so a flush can go on with its next batch.
        qCWarning(lcMedia).noquote() << "resignMediaUrls: " + QString::fromUtf8(e.what());
    } catch (...) {
        qCWarning(lcMedia) << "resignMediaUrls: unknown error";
    }
    co_return QList<QString>{};
}

QCoro::Task<QString> MediaCache::playableMediaUrl(QString address) {
    if (!address.contains(QStringLiteral("/media/"))) co_return address;
    QPointer self(this);
    const QString fresh = co_await freshMediaUrl(address);
    // absoluteUrl needs the cache's service base, so without the cache the address is returned as
    // it is.
    if (!self) co_return fresh;
    co_return absoluteUrl(fresh);
}

// Takes the address as it was asked for, not its signed form, since that is the table's key. A
// request already waiting for a signature is not affected.
void MediaCache::forgetSignedMediaUrl(const QString &address) { _signedCache.remove(address); }
