#pragma once
// MediaCache: the one way a window gets the bytes of a media address (photos, posters, avatars,
// stickers, backgrounds, clips). Disk store first, then a download through eight fetch slots,
// one shared download per object, re-signing of expired server addresses in batches. One per
// window, as a value of the window's ModuleScope; every window shares the disk store.
// Parts: media_cache.cpp (loads, slots, clips), media_cache_sign.cpp (the signing batcher).

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSslCertificate>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class QUrl;

inline constexpr int kMediaFetchSlots = 8;
inline constexpr qint64 kMediaBodyLimitBytes = 134'217'728;  // 128 MiB for bytes and asset
inline constexpr qint64 kMediaClipLimitBytes = 209'715'200;  // 200 MiB for stored clips
inline constexpr int kMediaWritesPerTrim = 50;
inline constexpr int kSignBatchSize = 16;
inline constexpr int kSignedCacheLimit = 2000;

/// A download that gave no usable object. `status` is the HTTP status, 0 for a 200 with an
/// empty body (or no answer at all).
class MediaFetchException : public std::runtime_error {
public:
    MediaFetchException(QString url, int status);
    QString url;
    int status = 0;
};

/// The store identity of a server media object: the name after the first "/media/" (cut at "?";
/// empty when it is empty or has a "/"), with "@" and the version when the query has "v=". The
/// empty key means "not server media": such objects are never stored.
QString mediaCacheKeyOf(const QString &address);

/// What the cache takes from its surroundings. The defaults are the application's; tests point
/// it at a loopback server.
struct MediaCacheEnv {
    /// The service's web base: media paths are made absolute against it and "/media-sign" is
    /// called there.
    QString serviceBase{};
    /// The origin that may receive the sign-in token (compared by mayCarryCredentials).
    QString credentialBase{};
    /// Roots trusted for every download; empty trusts the system's.
    QList<QSslCertificate> rootCertificates{};
    /// The sign-in token; unset reads AuthTokenStore.
    std::function<QCoro::Task<std::optional<QString>>()> token{};
    /// Seconds since 1970 UTC; unset uses the system clock.
    std::function<qint64()> nowSecs{};
    std::chrono::milliseconds transferTimeout{30'000};  // to the head, and between two pieces
    std::chrono::milliseconds signWindow{24};
    qint64 bodyLimitBytes = kMediaBodyLimitBytes;
    qint64 clipLimitBytes = kMediaClipLimitBytes;

    /// The application's surroundings: serverHttpBase(), the system roots (plus the development
    /// backend's in builds without NDEBUG), AuthTokenStore.
    static MediaCacheEnv standard();
};

class MediaCache : public QObject {
    Q_OBJECT
public:
    /// The application's cache (MediaCacheEnv::standard()).
    MediaCache();
    explicit MediaCache(MediaCacheEnv env, QObject *parent = nullptr);
    ~MediaCache() override;

    const MediaCacheEnv &env() const { return _env; }

    /// The object's bytes. Throws MediaFetchException, or std::runtime_error for a network
    /// failure. A size variant that fails is tried once more as the full picture.
    QCoro::Task<QByteArray> bytes(QString address);
    /// One download of `address` (https, no credentials, the cache's time limits) that ends as
    /// soon as more than `limitBytes` arrive; not stored. Throws as `bytes` does.
    QCoro::Task<QByteArray> bytesWithin(QString address, qint64 limitBytes);
    /// The same disk-first download for an object that is not server media, kept under the
    /// caller's own store name (no re-signing).
    QCoro::Task<QByteArray> asset(QString address, QString storeKey);
    /// A local path when the clip is stored, else an address a player can open; in the latter
    /// case the clip is streamed into the store in the background.
    QCoro::Task<QString> playable(QString address);

    /// An address of the service that can be fetched now: the address itself, a remembered
    /// signature or a new one. Never fails; falls back to the address.
    QCoro::Task<QString> freshMediaUrl(QString address);
    /// One signing request for `addresses`; an empty list on any failure. Never throws.
    QCoro::Task<QList<QString>> resignMediaUrls(QList<QString> addresses);
    /// For server media the fresh signed address made absolute; any other address unchanged.
    QCoro::Task<QString> playableMediaUrl(QString address);
    /// Drops the remembered signature, so that the next freshMediaUrl asks again.
    void forgetSignedMediaUrl(const QString &address);
    /// freshMediaUrl as a function value (the `freshUrl` of attachmentBytes); once the cache is
    /// gone it gives every address back unchanged.
    std::function<QCoro::Task<QString>(QString)> freshUrlSource();
    /// mediaUrlStale against the cache's clock.
    bool mediaUrlStale(const QString &address) const;

    /// `path` made absolute against the cache's service base.
    QString absoluteUrl(const QString &path) const;

    using ForbiddenHook = std::function<void()>;
    /// Installs the hook run when a download stays forbidden after re-signing; `owner` (the
    /// window's AppState) holds it, and it is never called once `owner` is gone. The hook starts
    /// its own work; it runs apart from the failing load and its failure is ignored.
    void setOnForbidden(QObject *owner, ForbiddenHook hook);
    /// Removes the hook, but only while `owner` holds it.
    void clearOnForbidden(const QObject *owner);
    bool holdsOnForbidden(const QObject *owner) const;
    /// Runs the hook now when one is installed and its owner lives; UI thread only.
    void recoverMedia();

    /// The disk file name of a cache key: every "@" becomes "_v".
    static QString _fileNameFor(const QString &key);
    /// The full-size address of a size variant (".../media/abc_160.jpg?q" → ".../media/abc.jpg?q"),
    /// or nothing when the address names no variant.
    static std::optional<QString> _originalOf(const QString &address);

    /// Fetch slots in use and loads waiting for one (for tests and diagnostics).
    int runningFetches() const { return _running; }
    int waitingFetches() const { return static_cast<int>(_waiting.size()); }
    int signedCacheSize() const { return static_cast<int>(_signedCache.size()); }
    int savingClips() const { return static_cast<int>(_saving.size()); }

private:
    struct Gate;
    struct SharedLoad;
    struct SignWaiter;

    QCoro::Task<QByteArray> _fetch(QString address);
    /// One load per key at a time: later callers share the running one. An empty `storeKey`
    /// loads server media (_load), else an asset kept under `storeKey`.
    QCoro::Task<QByteArray> _shared(QString key, QString address, QString storeKey);
    QCoro::Task<QByteArray> _load(QString address, bool retried);
    QCoro::Task<QByteArray> _loadAsset(QString address, QString storeKey);
    QCoro::Task<> _writeAndCount(QString name, QByteArray body);
    QCoro::Task<> _saveClip(QString key, QString source);
    QCoro::Task<bool> _streamClip(QString key, QString source);
    QCoro::Task<> _flushSign();
    void _runForbidden();

    struct Got {
        int status = 0;
        QByteArray body;
    };
    /// GET over https under the body limit, with no credentials; throws for transport failures
    /// and for an object above the limit.
    QCoro::Task<Got> _get(QString address, qint64 limitBytes = -1);
    /// _get inside a fetch slot.
    QCoro::Task<Got> _getInSlot(QString address, qint64 limitBytes = -1);
    QCoro::Task<> _acquire();
    void _release();
    void _countWrite();
    qint64 _now() const;
    QNetworkAccessManager &_client();
    void _prepare(QNetworkReply *reply) const;

    MediaCacheEnv _env;
    QNetworkAccessManager *_network = nullptr;

    QHash<QString, std::shared_ptr<SharedLoad>> _inflight;
    int _running = 0;
    std::deque<std::shared_ptr<Gate>> _waiting;
    QSet<QString> _saving;
    int _writesSinceTrim = 0;

    QHash<QString, QString> _signedCache;
    QList<QString> _signOrder;  // insertion order of _signWaiting
    QHash<QString, std::shared_ptr<SignWaiter>> _signWaiting;
    QTimer *_signTimer = nullptr;

    QPointer<QObject> _forbiddenOwner;
    ForbiddenHook _onForbidden;
};
