/*
 * Turns media addresses into bytes or playable paths: the disk store is asked first, then the
 * object is downloaded and written back. Loads of bytes and assets meet in _shared, where callers
 * with the same key join one running load, and their downloads pass through _getInSlot, which
 * limits how many run at once. Clips are streamed to disk in the background, outside those slots.
 * A 403 sends _load through freshMediaUrl once before the forbidden hook is run. Coroutines may
 * resume after the cache is destroyed, so those that use members after a co_await test a QPointer
 * to it first.
 */
#include "services/media_cache.h"

#include "services/auth_token_store.h"
#include "services/grpc_channel.h"
#include "services/media_cache_parts.h"
#include "services/media_store_io.h"
#include "services/presigned_upload.h"
#include "services/reply_progress.h"
#include "services/signed_media_url.h"
#include "util/log.h"

#include <QCoro/QCoroFuture>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

namespace {

constexpr qint64 kClipReadBufferBytes = 1 << 20;  // back-pressure while a piece goes to disk

/// Media downloads carry no cookies, whatever the server sets.
class NoCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

qint64 systemNowSecs() { return QDateTime::currentSecsSinceEpoch(); }

bool isHttpsUrl(const QUrl &url) {
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

/// Ends the reply however the coroutine that holds it leaves; safe when the reply is gone.
struct ReplyGuard {
    QPointer<QNetworkReply> reply;
    ~ReplyGuard() {
        if (!reply) return;
        // Signals are cut first because abort() emits finished, which must not reach handlers of a
        // coroutine that is being destroyed.
        reply->disconnect();
        reply->abort();
        // Deleted later, not here, since this may run inside one of the reply's own signals.
        reply->deleteLater();
    }
};

/// The next piece of a streamed clip, nothing at its end; throws when the download breaks,
/// stalls or passes `limit`.
QCoro::Task<std::optional<QByteArray>> nextClipChunk(QPointer<QNetworkReply> reply, std::shared_ptr<qint64> received,
                                                     qint64 limit, std::chrono::milliseconds timeout) {
    for (;;) {
        if (!reply) throw std::runtime_error("clip download closed");
        // Buffered bytes are taken before the end is tested; otherwise the last piece of a reply
        // that has already finished would be lost.
        if (reply->bytesAvailable() > 0) {
            QByteArray chunk = reply->readAll();
            *received += chunk.size();
            // The count is shared by all calls for one clip, so it caps the total even when the
            // server announced no length. The piece that passes the limit is not handed out.
            if (*received > limit) throw std::runtime_error("clip above the size limit");
            co_return chunk;
        }
        if (reply->isFinished()) {
            // A broken download must throw here: a plain end would make the part received so far
            // look like a whole clip.
            if (reply->error() != QNetworkReply::NoError) throw std::runtime_error(reply->errorString().toStdString());
            co_return std::nullopt;
        }
        const bool hasProgressed = co_await ReplyProgress(reply.data(), timeout);
        if (!hasProgressed) throw std::runtime_error("clip download stalled");
    }
}

}  // namespace

// The base class is initialised before url, so the text is built before failedUrl is moved from.
// The status is filled in ahead of the address, so a %20 in the address is not taken for a
// placeholder.
MediaFetchException::MediaFetchException(QString failedUrl, int failedStatus)
    : std::runtime_error(QStringLiteral("MediaFetchException(%1): %2").arg(failedStatus).arg(failedUrl).toStdString()),
      url(std::move(failedUrl)),
      status(failedStatus) {}

QString mediaCacheKeyOf(const QString &address) {
    const qsizetype at = address.indexOf(kMediaMarker);
    if (at < 0) return {};
    const QString rest = address.mid(at + kMediaMarker.size());
    const qsizetype queryAt = rest.indexOf(QLatin1Char('?'));
    const QString name = queryAt < 0 ? rest : rest.left(queryAt);
    if (name.isEmpty() || name.contains(QLatin1Char('/'))) return {};
    if (queryAt < 0) return name;
    const QStringList items = rest.mid(queryAt + 1).split(QLatin1Char('&'));
    for (const QString &item : items) {
        // The item must begin with v=, so rev=2 does not count; the first match wins.
        if (item.startsWith(QLatin1String("v="))) return name + QLatin1Char('@') + item.mid(2);
    }
    return name;
}

MediaCacheEnv MediaCacheEnv::standard() {
    MediaCacheEnv env;
    env.serviceBase = serverHttpBase();
    env.credentialBase = env.serviceBase;
#ifndef NDEBUG
    // The development backend's own certificate, beside the system roots (scripts/run).
    const QString caPath = QString::fromLocal8Bit(qgetenv("HADREL_DEV_BACKEND_CA"));
    if (!caPath.isEmpty()) {
        const QList<QSslCertificate> development = QSslCertificate::fromPath(caPath);
        // requestFor replaces the trusted list when this one is not empty, so the system roots
        // have to be in it too. A path that yields no certificate leaves it empty and the system's
        // roots in force.
        if (!development.isEmpty()) env.rootCertificates = QSslConfiguration::systemCaCertificates() + development;
    }
#endif
    return env;
}

MediaCache::MediaCache()
    : MediaCache(MediaCacheEnv::standard()) {}

MediaCache::MediaCache(MediaCacheEnv env, QObject *parent)
    : QObject(parent),
      _env(std::move(env)) {
    setObjectName(QStringLiteral("MediaCache"));
    // The service base is settled first because the credential base falls back to it. The token
    // and clock functions are filled in as well, since the other methods call them without a test.
    if (_env.serviceBase.isEmpty()) _env.serviceBase = serverHttpBase();
    if (_env.credentialBase.isEmpty()) _env.credentialBase = _env.serviceBase;
    if (!_env.token) _env.token = AuthTokenStore::loadStored;
    if (!_env.nowSecs) _env.nowSecs = systemNowSecs;
    _signTimer = new QTimer(this);
    _signTimer->setSingleShot(true);
    connect(_signTimer, &QTimer::timeout, this, [this] { _flushSign(); });
}

MediaCache::~MediaCache() {
    // Loads waiting for a slot or a signature end with what they have: nothing resumes into a
    // closed window's cache after this.
    for (const auto &gate : _waiting) gate->open();
    _waiting.clear();
    // These are the addresses no flush has taken yet; a running _flushSign opens the gates it took
    // itself. The result stays empty, so each caller gets its own address back.
    for (const auto &waiter : std::as_const(_signWaiting)) waiter->gate.open();
}

QString MediaCache::absoluteUrl(const QString &path) const { return absoluteUploadUrl(path, _env.serviceBase); }

qint64 MediaCache::_now() const { return _env.nowSecs(); }

bool MediaCache::mediaUrlStale(const QString &address) const { return ::mediaUrlStale(address, _now()); }

// For example, abc.jpg@3 is stored as abc.jpg_v3.
QString MediaCache::_fileNameFor(const QString &key) {
    QString name = key;
    return name.replace(QLatin1Char('@'), QLatin1String("_v"));
}

std::optional<QString> MediaCache::_originalOf(const QString &address) {
    // The first group is greedy, so only the last number goes: abc_2_160.jpg becomes abc_2.jpg.
    // The extension must follow the digits directly, and the query is kept, so a version in it
    // survives.
    static const QRegularExpression variant(QStringLiteral("^(.*/media/[^/?]+)_\\d+(\\.[A-Za-z0-9]+)(\\?.*)?$"));
    const QRegularExpressionMatch match = variant.match(address);
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1) + match.captured(2) + match.captured(3);
}

void MediaCache::setOnForbidden(QObject *owner, ForbiddenHook hook) {
    _forbiddenOwner = owner;
    _onForbidden = std::move(hook);
}

void MediaCache::clearOnForbidden(const QObject *owner) {
    // Another owner may have installed its hook since; the earlier owner's clean-up must not
    // remove that one.
    if (_forbiddenOwner.data() != owner) return;
    _forbiddenOwner = nullptr;
    _onForbidden = nullptr;
}

// Without the null test, a null owner would equal the empty pointer and count as holding the hook.
bool MediaCache::holdsOnForbidden(const QObject *owner) const { return owner && _forbiddenOwner.data() == owner; }

// Unlike _runForbidden, this calls the hook directly, so an exception from it reaches the caller.
void MediaCache::recoverMedia() {
    if (_forbiddenOwner && _onForbidden) _onForbidden();
}

void MediaCache::_runForbidden() {
    if (!_forbiddenOwner || !_onForbidden) return;
    // Run apart from the failing load, in its owner's context, so that the owner closing first
    // cancels it; its own failure is only logged.
    ForbiddenHook hook = _onForbidden;
    // The hook is captured by value because _onForbidden may be replaced before the timer fires.
    QTimer::singleShot(0, _forbiddenOwner.data(), [hook] {
        // Nothing may escape from here, since the caller is the Qt event loop.
        try {
            hook();
        } catch (const std::exception &e) {
            qCWarning(lcMedia) << "media recovery hook failed:" << e.what();
        } catch (...) {
            qCWarning(lcMedia) << "media recovery hook failed";
        }
    });
}

// The manager is created on first use as a child of the cache, so it and its unfinished replies go
// when the cache does.
QNetworkAccessManager &MediaCache::_client() {
    if (!_network) {
        _network = new QNetworkAccessManager(this);
        _network->setCookieJar(new NoCookieJar(_network));
        _network->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    }
    return *_network;
}

QNetworkRequest media_cache_parts::requestFor(const QUrl &url, const MediaCacheEnv &env) {
    QNetworkRequest request(url);
    // With this policy a redirect waits for redirectAllowed, which _prepare emits; a reply that
    // never goes through _prepare does not get past one.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(static_cast<int>(env.transferTimeout.count()));
    if (!env.rootCertificates.isEmpty()) {
        // Starts from the default configuration so that only the trusted roots differ.
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates(env.rootCertificates);
        request.setSslConfiguration(configuration);
    }
    return request;
}

void MediaCache::_prepare(QNetworkReply *reply) const {
    // A redirect is followed only to another https address; the request it makes is built from
    // ours, so it carries no credentials and no cookies either.
    connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl &target) {
        if (isHttpsUrl(target)) {
            Q_EMIT reply->redirectAllowed();
        } else {
            reply->abort();
        }
    });
}

QCoro::Task<MediaCache::Got> MediaCache::_get(QString address, qint64 limitBytes) {
    const QUrl url(address);
    if (!isHttpsUrl(url)) throw std::runtime_error("media address refused: only https is fetched");
    // A caller can lower the environment's limit but not raise it: with 128 MiB set, asking for
    // 1000 bytes gives 1000 and asking for 200 MiB gives 128 MiB. A negative value means no wish
    // of its own.
    const qint64 limit = limitBytes < 0 ? _env.bodyLimitBytes : std::min(limitBytes, _env.bodyLimitBytes);
    ReplyGuard guard{_client().get(media_cache_parts::requestFor(url, _env))};
    QNetworkReply *reply = guard.reply.data();
    _prepare(reply);
    // Tells our own abort for size from other failures after the wait; shared because both
    // handlers and this coroutine use it.
    auto tooLarge = std::make_shared<bool>(false);
    // An announced length above the limit ends the download before the body is read.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, limit, tooLarge] {
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && announced.toLongLong() > limit) {
            *tooLarge = true;
            reply->abort();
        }
    });
    // Covers bodies that come without an announced length.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit, tooLarge](qint64 received, qint64) {
        if (received > limit && !*tooLarge) {
            *tooLarge = true;
            reply->abort();
        }
    });
    co_await ReplyEnd(reply);
    // The reply can be destroyed with its manager during the wait, so the raw pointer may be used
    // again only after this test.
    if (!guard.reply) throw std::runtime_error("media download closed");
    if (*tooLarge) throw std::runtime_error("media object above the size limit");
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no HTTP answer came, as when the connection fails. An answer such as 403 or
    // 404 is not an exception here; it is returned for the caller to judge.
    if (!status.isValid()) throw std::runtime_error(reply->errorString().toStdString());
    Got got{status.toInt(), reply->readAll()};
    // Measured once more on the body itself, because progress signals can lag behind the data.
    if (got.body.size() > limit) throw std::runtime_error("media object above the size limit");
    co_return got;
}

// Takes a free slot at once or queues for one. A queued caller does not raise _running when it
// resumes, because _release passes the slot on still counted. Every successful return must be
// matched by one _release.
QCoro::Task<> MediaCache::_acquire() {
    if (_running < kMediaFetchSlots) {
        ++_running;
        co_return;
    }
    auto gate = std::make_shared<Gate>();
    _waiting.push_back(gate);
    co_await gate->opened();
}

// For example, with 8 running and 3 waiting, a release opens the oldest gate and leaves 8 running
// and 2 waiting. Lowering the count here would let a newcomer take the slot before the waiter
// resumes.
void MediaCache::_release() {
    if (_waiting.empty()) {
        --_running;
        return;
    }
    // The first waiter takes over the slot, so _running stays.
    const std::shared_ptr<Gate> next = _waiting.front();
    _waiting.pop_front();
    next->open();
}

void MediaCache::_countWrite() {
    // Writes 1 to 49 return here; the 50th resets the count and trims the store.
    if (++_writesSinceTrim < kMediaWritesPerTrim) return;
    _writesSinceTrim = 0;
    trimMediaCache();
}

QCoro::Task<MediaCache::Got> MediaCache::_getInSlot(QString address, qint64 limitBytes) {
    QPointer self(this);
    co_await _acquire();
    // The destructor opens the queued gates, so the wait can end with no cache and no slot to give
    // back.
    if (!self) throw std::runtime_error("media cache closed");
    Got got;
    try {
        got = co_await _get(address, limitBytes);
    } catch (...) {
        // A failed download must give its slot back too, or the slots would run out one by one.
        if (self) _release();
        throw;
    }
    if (!self) throw std::runtime_error("media cache closed");
    _release();
    co_return got;
}

// Goes past the store and the shared loads, so two calls for one address make two downloads.
QCoro::Task<QByteArray> MediaCache::bytesWithin(QString address, qint64 limitBytes) {
    Got got = co_await _getInSlot(address, limitBytes);
    if (got.status != 200 || got.body.isEmpty()) throw MediaFetchException(address, got.status == 200 ? 0 : got.status);
    co_return std::move(got.body);
}

QCoro::Task<QByteArray> MediaCache::bytes(QString address) {
    QPointer self(this);
    std::exception_ptr failure;
    std::optional<QByteArray> fetched;
    try {
        QByteArray body = co_await _fetch(address);
        fetched = std::move(body);
    } catch (...) {
        // The failure is kept and handled below because co_await is not allowed inside a catch
        // block.
        failure = std::current_exception();
    }
    if (fetched) co_return *fetched;
    const std::optional<QString> original = _originalOf(address);
    // The full picture goes through _fetch under its own key, with its own store lookup. If it
    // fails as well, the caller sees that second error, not the first.
    if (self && original && *original != address) co_return co_await _fetch(*original);
    std::rethrow_exception(failure);
}

QCoro::Task<QByteArray> MediaCache::asset(QString address, QString storeKey) {
    // The store key is also the sharing key, so calls with the same key join one load even if
    // their addresses differ. It must not be empty: _shared takes an empty one for server media.
    co_return co_await _shared(storeKey, address, storeKey);
}

QCoro::Task<QByteArray> MediaCache::_fetch(QString address) {
    const QString key = mediaCacheKeyOf(absoluteUrl(address));
    // Without a key there is nothing to share or store under; unrelated addresses would otherwise
    // meet under the same empty key.
    if (key.isEmpty()) co_return co_await _load(address, false);
    co_return co_await _shared(key, address, QString());
}

QCoro::Task<QByteArray> MediaCache::_shared(QString key, QString address, QString storeKey) {
    // The shared pointer keeps the load and its gate alive for this caller after the entry has
    // left the table.
    const std::shared_ptr<SharedLoad> running = _inflight.value(key);
    if (running) {
        while (!running->gate.isOpen()) co_await running->gate.opened();
        if (running->error) std::rethrow_exception(running->error);
        co_return running->value.value_or(QByteArray());
    }
    QPointer self(this);
    auto shared = std::make_shared<SharedLoad>();
    // Entered before the first co_await, so a caller arriving during the load finds it.
    _inflight.insert(key, shared);
    try {
        // Two plain statements: a conditional around co_await is miscompiled by g++ 12.
        if (storeKey.isEmpty()) {
            QByteArray loaded = co_await _load(address, false);
            shared->value = std::move(loaded);
        } else {
            QByteArray loaded = co_await _loadAsset(address, storeKey);
            shared->value = std::move(loaded);
        }
    } catch (...) {
        // Errors are stored rather than thrown at once, so that the gate below opens in either
        // case and joined callers get the same error.
        shared->error = std::current_exception();
    }
    // The entry goes before the gate opens, after success and failure alike, so a later caller
    // starts a new load instead of joining a finished one.
    if (self && _inflight.value(key) == shared) _inflight.remove(key);
    shared->gate.open();
    if (shared->error) std::rethrow_exception(shared->error);
    // A copy: co_return of an lvalue moves from it in our coroutine library, and the callers
    // that joined this load read the same value after us.
    QByteArray result = *shared->value;
    co_return result;
}

QCoro::Task<QByteArray> MediaCache::_load(QString address, bool retried) {
    QPointer self(this);
    const QString absolute = absoluteUrl(address);
    const QString key = mediaCacheKeyOf(absolute);
    if (!key.isEmpty()) {
        const std::optional<QByteArray> stored = co_await readMedia(_fileNameFor(key));
        // An empty stored file counts as a miss and is downloaded again.
        if (stored && !stored->isEmpty()) co_return *stored;
        if (!self) throw std::runtime_error("media cache closed");
    }
    const Got got = co_await _getInSlot(absolute);
    if (!self) throw std::runtime_error("media cache closed");
    if (got.status == 403) {
        if (!retried) {
            // freshMediaUrl hands the same address back when it has nothing newer, and a retry
            // would then be pointless. The slot is already released, so waiting for a signature
            // blocks no other download.
            const QString answer = co_await freshMediaUrl(address);
            if (!self) throw std::runtime_error("media cache closed");
            // The flag limits this to one retry. If that also gets 403, the inner call runs the
            // hook and its exception passes through here, so the hook is not run twice.
            if (!answer.isEmpty() && answer != address) co_return co_await _load(answer, true);
        }
        _runForbidden();
        throw MediaFetchException(absolute, 403);
    }
    if (got.status != 200) throw MediaFetchException(absolute, got.status);
    if (!key.isEmpty() && !got.body.isEmpty()) {
        // The bytes are returned only after the write ends; _loadAsset does not wait for its
        // write.
        co_await writeMedia(_fileNameFor(key), got.body);
        if (self) _countWrite();
    }
    co_return got.body;
}

QCoro::Task<QByteArray> MediaCache::_loadAsset(QString address, QString storeKey) {
    QPointer self(this);
    const std::optional<QByteArray> stored = co_await readMedia(storeKey);
    if (stored && !stored->isEmpty()) co_return *stored;
    if (!self) throw std::runtime_error("media cache closed");
    const Got got = co_await _getInSlot(address);
    if (!self) throw std::runtime_error("media cache closed");
    // A 403 is treated like any other status here: no new signature and no forbidden hook.
    if (got.status != 200) throw MediaFetchException(address, got.status);
    if (!got.body.isEmpty()) _writeAndCount(storeKey, got.body);
    co_return got.body;
}

QCoro::Task<> MediaCache::_writeAndCount(QString name, QByteArray body) {
    QPointer self(this);
    co_await writeMedia(name, body);  // never throws
    if (self) _countWrite();
}

QCoro::Task<QString> MediaCache::playable(QString address) {
    QPointer self(this);
    const QString key = mediaCacheKeyOf(absoluteUrl(address));
    if (!key.isEmpty()) {
        const std::optional<QString> path = co_await mediaPath(_fileNameFor(key));
        if (path) co_return *path;
    }
    // The cache closed during the lookup, so the address goes back as it came.
    if (!self) co_return address;
    const QString source = co_await playableMediaUrl(address);
    // Not awaited: the player gets its address at once while the clip is saved beside it.
    if (self && !key.isEmpty()) _saveClip(key, source);
    co_return source;
}

QCoro::Task<> MediaCache::_saveClip(QString key, QString source) {
    if (_saving.contains(key)) co_return;
    // Marked before the first co_await, so playing the same clip again during the download does
    // not start a second one.
    _saving.insert(key);
    QPointer self(this);
    try {
        const bool kept = co_await _streamClip(key, source);
        if (self && kept) _countWrite();
    } catch (const std::exception &e) {
        // Logged at debug level only, since the caller already has an address to play from.
        qCDebug(lcMedia) << "clip not stored:" << e.what();
    } catch (...) {}
    // Removed after failure too, so the next playable call can try again.
    if (self) _saving.remove(key);
}

QCoro::Task<bool> MediaCache::_streamClip(QString key, QString source) {
    const QUrl url(source);
    if (!isHttpsUrl(url)) co_return false;
    QPointer self(this);
    ReplyGuard guard{_client().get(media_cache_parts::requestFor(url, _env))};
    guard.reply->setReadBufferSize(kClipReadBufferBytes);
    _prepare(guard.reply.data());
    const auto timeout = _env.transferTimeout;
    const qint64 limit = _env.clipLimitBytes;
    // Waits for the response head alone, so that status and length are judged before anything is
    // written.
    while (guard.reply && !guard.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() &&
           !guard.reply->isFinished()) {
        const bool hasProgressed = co_await ReplyProgress(guard.reply.data(), timeout);
        if (!hasProgressed) co_return false;
    }
    if (!self || !guard.reply) co_return false;
    const QVariant status = guard.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QVariant announced = guard.reply->header(QNetworkRequest::ContentLengthHeader);
    // Only a 200 is stored; a 206, for example, would be just part of the clip.
    if (!status.isValid() || status.toInt() != 200) co_return false;
    if (announced.isValid() && announced.toLongLong() > limit) co_return false;
    const QPointer<QNetworkReply> reply = guard.reply;
    auto received = std::make_shared<qint64>(0);
    // A plain lambda that calls a coroutine taking its arguments by value. A lambda that was
    // itself a coroutine would read its captures through the lambda object, which may be gone when
    // it resumes.
    MediaChunkSource next = [reply, received, limit, timeout] {
        return nextClipChunk(reply, received, limit, timeout);
    };
    // Awaited here, so that the guard keeps the reply alive until the last piece is written.
    co_return co_await writeMediaStream(_fileNameFor(key), std::move(next));
}
