#include "services/update_service.h"

#include "build_info.h"
#include "platform/files/app_folders.h"
#include "platform/updater/installer_launcher.h"
#include "platform/updater/program_end.h"
#include "services/grpc_channel.h"
#include "services/presigned_upload.h"
#include "services/reply_progress.h"
#include "util/log.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QtConcurrent>

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

const QStringList kInstallerSwitches{QStringLiteral("/VERYSILENT"), QStringLiteral("/NORESTART"),
                                     QStringLiteral("/CLOSEAPPLICATIONS"), QStringLiteral("/RESTARTAPPLICATIONS")};

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kPollEvery = 600s;
constexpr std::chrono::milliseconds kAutoApplyDelay = 2s;
constexpr std::chrono::milliseconds kBusyStep = 3s;
constexpr std::chrono::milliseconds kInstallingPause = 900ms;
constexpr qint64 kDigestBlock = 1 << 20;
constexpr qint64 kInstallerReadBuffer = 1 << 20;
constexpr qint64 kProgressEvery = 16;  // ms

QCoro::Task<> sleepFor(std::chrono::milliseconds duration) { co_await QCoro::sleepFor(duration); }

// A request of its own: no cookies, no logins, no redirects (an installer that moves elsewhere is
// refused), the environment's roots. Nothing here ever carries the sign-in token.
QNetworkRequest requestFor(const QUrl &url, const UpdateEnv &env) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    if (!env.rootCertificates.isEmpty()) {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates(env.rootCertificates);
        request.setSslConfiguration(configuration);
    }
    return request;
}

struct ReplyOwner {
    QPointer<QNetworkReply> reply;
    ~ReplyOwner() {
        if (!reply) return;
        reply->disconnect();
        reply->abort();
        delete reply.data();
    }
};

int statusOf(QNetworkReply *reply) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : 0;
}

std::chrono::milliseconds remainingOf(const QDeadlineTimer &deadline) {
    return std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime()));
}

// The SHA-256 of a file as 64 lower-case hexadecimal digits, read in blocks; empty when it cannot
// be read. Runs on a worker.
QString sha256HexOfFile(QString path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return {};
    QByteArray block(kDigestBlock, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(block.data(), block.size());
        if (n < 0) return {};
        if (n == 0) break;
        if (EVP_DigestUpdate(context.get(), block.constData(), size_t(n)) != 1) return {};
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

// Writes one block of the download. Runs on a worker: a write may wait for the disk (the kernel
// holds back a writer with many pages not yet on disk), which must not hold up the UI thread.
// One block is in flight at a time, so the file is never used from two threads at once.
bool writeBlock(QFile *file, const char *data, qint64 size) { return file->write(data, size) == size; }

// Deletes a file on every path that does not release it, closing it first where it is still
// open (Windows deletes no open file).
struct FileRemover {
    QString path;
    QFile *open = nullptr;
    ~FileRemover() {
        if (open) open->close();
        if (!path.isEmpty()) QFile::remove(path);
    }
};

// Streams the installer at `url` into a new part file of the private folder (0600 in a 0700
// folder) and gives its path, or nothing on any failure (the part file is gone then). The network
// client is this call's own and closes with it.
QCoro::Task<QString> downloadInstaller(QUrl url, UpdateEnv env, std::function<void(qint64, qint64)> onProgress) {
    const auto manager = std::make_unique<QNetworkAccessManager>();
    ReplyOwner owner{manager->get(requestFor(url, env))};
    // A bounded buffer keeps each turn's read and write small: the network thread waits while
    // the UI thread is behind, instead of handing it one block of many megabytes at once.
    owner.reply->setReadBufferSize(kInstallerReadBuffer);
    const QDeadlineTimer headersBy(env.headersLimit);
    while (owner.reply && !owner.reply->isFinished() && statusOf(owner.reply.data()) == 0) {
        if (headersBy.hasExpired()) {
            qCWarning(lcHttp) << "[Update] installer: no answer within" << env.headersLimit.count() << "ms";
            co_return QString();
        }
        co_await ReplyProgress(owner.reply.data(), remainingOf(headersBy));
    }
    if (!owner.reply) co_return QString();
    const int status = statusOf(owner.reply.data());
    if (status != 200) {
        qCWarning(lcHttp) << "[Update] installer: HTTP" << status;
        co_return QString();
    }
    const QVariant length = owner.reply->header(QNetworkRequest::ContentLengthHeader);
    const qint64 total = length.isValid() ? std::max<qint64>(0, length.toLongLong()) : 0;

    const std::unique_ptr<QFile> file = platform::AppFolders::newTempFile(QStringLiteral(".part"));
    if (!file) {
        qCWarning(lcStore) << "[Update] installer: no private file to download into";
        co_return QString();
    }
    FileRemover remover{file->fileName(), file.get()};
    if (!file->setPermissions(QFile::ReadOwner | QFile::WriteOwner)) co_return QString();
    qint64 received = 0;
    if (onProgress) onProgress(0, total);
    // One block for every read: a fresh allocation per read costs page faults on each turn. It is
    // filled again only after the worker's write of it has ended.
    QByteArray block(kInstallerReadBuffer, Qt::Uninitialized);
    QElapsedTimer sinceReport;
    qint64 reported = 0;
    for (;;) {
        if (!owner.reply) co_return QString();
        qint64 read = owner.reply->read(block.data(), block.size());
        // Past the end of a finished reply read() gives -1; a broken one is told apart below.
        if (read < 0) read = 0;
        if (read > 0) {
            QFuture<bool> writing = QtConcurrent::run(writeBlock, file.get(), block.constData(), read);
            const bool wrote = co_await writing;
            if (!wrote) {
                qCWarning(lcStore) << "[Update] installer: writing the part file failed";
                co_return QString();
            }
            received += read;
            // The banner shows a frame's worth at most: one report per 16 ms, and the last.
            if (onProgress && (!sinceReport.isValid() || sinceReport.hasExpired(kProgressEvery))) {
                onProgress(received, total);
                reported = received;
                sinceReport.start();
            }
        }
        // The buffer may hold more than one block, and no new signal comes while it is full: the
        // rest is read on the next turn, so that other work runs in between.
        if (owner.reply->bytesAvailable() > 0) {
            co_await QCoro::sleepFor(0ms);
            continue;
        }
        if (owner.reply->isFinished()) break;
        const bool moved = co_await ReplyProgress(owner.reply.data(), env.installerIdle);
        if (!moved) {
            qCWarning(lcHttp) << "[Update] installer: the download stalled";
            co_return QString();
        }
    }
    if (owner.reply->error() != QNetworkReply::NoError || (total > 0 && received != total)) {
        qCWarning(lcHttp) << "[Update] installer: download broke off after" << received << "bytes";
        co_return QString();
    }
    if (onProgress && reported != received) onProgress(received, total);
    if (!file->flush()) co_return QString();
    file->close();
    const QString path = remover.path;
    remover.path.clear();
    co_return path;
}

}  // namespace

UpdateEnv UpdateEnv::standard() {
    UpdateEnv env;
    env.base = serverHttpBase();
    env.rootCertificates = UploadEnv::standard().rootCertificates;
    env.build = QString::fromLatin1(buildinfo::version());
    QStringList keyTexts{QString::fromLatin1(buildinfo::updateKey())};
#ifndef NDEBUG
    // The local backend signs its demo releases with a key of its own (scripts/run).
    keyTexts.append(qEnvironmentVariable("HADREL_DEV_UPDATE_KEY"));
#endif
    for (const QString &text : keyTexts) {
        if (text.isEmpty()) continue;
        if (const std::optional<QByteArray> key = updateKeyFromBase64(text)) env.keys.append(*key);
        else qCWarning(lcApp) << "[Update] an update key is not 44 characters of Base64 of 32 bytes";
    }
    return env;
}

UpdateService::UpdateService(UpdateEnv env, QObject *parent)
    : QObject(parent),
      _env(std::move(env)) {
    _pollTimer.setInterval(kPollEvery);
    connect(&_pollTimer, &QTimer::timeout, this, [this] { poll(); });
}

UpdateService::~UpdateService() {
    available.dispose();
    forced.dispose();
    progress.dispose();
}

UpdateService &UpdateService::instance() {
    static UpdateService *service = [] {
        auto *made = new UpdateService(UpdateEnv::standard(), QCoreApplication::instance());
        // Its connections close while the application still stands: torn down with the application
        // object, the TLS sockets would reach for a backend that is already gone.
        if (QCoreApplication::instance())
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, made, [made] {
                made->_pollTimer.stop();
                made->_network.reset();
            });
        return made;
    }();
    return *service;
}

QCoro::Task<> UpdateService::checkOnce() {
    if (_started) co_return;
    _started = true;
    _pollTimer.start();
    co_await poll();
}

QCoro::Task<> UpdateService::poll() { co_await _check(true); }

QCoro::Task<> UpdateService::recheck() { co_await _check(false); }

void UpdateService::resumePoll() {
    if (_started) poll();
}

QCoro::Task<> UpdateService::_check(bool isPoll) {
    if (_checking || (isPoll && _dismissed)) co_return;
    _checking = true;
    QPointer<UpdateService> self(this);
    std::optional<QJsonObject> manifest;
    try {
        manifest = co_await _fetchManifest();
    } catch (const std::exception &e) {
        qCWarning(lcHttp).noquote() << "[Update] check failed:" << e.what();
    } catch (...) {
        qCWarning(lcHttp) << "[Update] check failed";
    }
    if (!self) co_return;
    _checking = false;
    if (manifest) _adopt(*manifest, isPoll);
}

QCoro::Task<std::optional<QJsonObject>> UpdateService::_fetchManifest() {
    const QUrl url(_env.base + QStringLiteral("/releases/latest.json"));
    if (!url.isValid() || url.scheme() != QLatin1String("https")) co_return std::nullopt;
    if (!_network) _network = std::make_unique<QNetworkAccessManager>();
    const UpdateEnv env = _env;
    QPointer<UpdateService> self(this);
    ReplyOwner owner{_network->get(requestFor(url, env))};
    // One limit for the whole answer, however slowly it trickles in.
    const QDeadlineTimer deadline(env.manifestLimit);
    QByteArray body;
    while (owner.reply && !owner.reply->isFinished()) {
        if (deadline.hasExpired()) {
            qCWarning(lcHttp) << "[Update] manifest: no whole answer within" << env.manifestLimit.count() << "ms";
            co_return std::nullopt;
        }
        co_await ReplyProgress(owner.reply.data(), remainingOf(deadline));
        if (!self || !owner.reply) co_return std::nullopt;
        body += owner.reply->readAll();
        if (body.size() > env.manifestMaxBytes) {
            qCWarning(lcHttp) << "[Update] manifest: answer above" << env.manifestMaxBytes << "bytes";
            co_return std::nullopt;
        }
    }
    if (!owner.reply) co_return std::nullopt;
    body += owner.reply->readAll();
    const int status = statusOf(owner.reply.data());
    if (status != 200) {
        if (status != 0) qCInfo(lcHttp) << "[Update] manifest: HTTP" << status;
        co_return std::nullopt;
    }
    if (body.size() > env.manifestMaxBytes) co_return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qCWarning(lcHttp) << "[Update] manifest: not a JSON object";
        co_return std::nullopt;
    }
    co_return document.object();
}

void UpdateService::_adopt(const QJsonObject &manifest, bool isPoll) {
    const std::optional<UpdateInfo> release = verifiedUpdate(manifest);
    if (!release) qCWarning(lcApp) << "[Update] manifest refused: it does not verify";
    forced.setValue(release && mustUpdate(*release) ? release : std::nullopt);
    if (!release || !isNewer(release->version)) {
        available.setValue(std::nullopt);
        return;
    }
    if (forced.value() || !isPoll) _dismissed = false;
    if (_dismissed) return;
    available.setValue(release);
    _scheduleAutoApply();
}

void UpdateService::_scheduleAutoApply() {
    if (_autoApplying || _dismissed) return;
    _autoApplying = true;
    _autoApply();
}

QCoro::Task<> UpdateService::_pause(std::chrono::milliseconds duration) {
    if (_env.pause) co_await _env.pause(duration);
    else co_await sleepFor(duration);
}

QCoro::Task<> UpdateService::_autoApply() {
    QPointer<UpdateService> self(this);
    co_await _pause(kAutoApplyDelay);
    if (!self) co_return;
    while (busy && busy()) {
        co_await _pause(kBusyStep);
        if (!self) co_return;
        if (!available.value() || _dismissed) {
            _autoApplying = false;
            co_return;
        }
    }
    if (!available.value() || _dismissed) {
        _autoApplying = false;
        co_return;
    }
    const bool installed = co_await apply();
    if (!self) co_return;
    // The next check that finds the release schedules it again.
    if (!installed) _autoApplying = false;
}

QCoro::Task<bool> UpdateService::apply() {
    const std::optional<UpdateInfo> release = available.value();
    if (!release || progress.value()) co_return false;
    // Whatever announced it, nothing older than or equal to this build is installed.
    if (!isNewer(release->version)) co_return false;
    progress.setValue(UpdateProgress{});
    QPointer<UpdateService> self(this);
    const std::function<void()> onInstalling = [self] {
        if (self) self->progress.setValue(UpdateProgress{.stage = UpdateStage::installing});
    };
    const std::function<void(qint64, qint64)> onProgress = [self](qint64 received, qint64 total) {
        if (!self) return;
        std::optional<double> fraction;
        if (total >= 1) fraction = double(received) / double(total);
        self->progress.setValue(UpdateProgress{UpdateStage::downloading, fraction, received, total});
    };
    bool installed = false;
    try {
        installed = co_await applyPlatformUpdate(*release, onInstalling, onProgress);
    } catch (...) {
        installed = false;
    }
    if (!self) co_return installed;
    // Once the installer runs the program is ending: the installing cover stays until it does.
    if (!installed) progress.setValue(std::nullopt);
    co_return installed;
}

void UpdateService::dismiss() {
    _dismissed = true;
    _autoApplying = false;
    available.setValue(std::nullopt);
}

std::optional<UpdateInfo> UpdateService::verifiedUpdate(const QJsonObject &manifest) const {
    return ::verifiedUpdate(manifest, _env.keys, QUrl(_env.base));
}

bool UpdateService::isNewer(const QString &version) const { return ::isNewer(version, _env.build); }

bool UpdateService::mustUpdate(const UpdateInfo &info) const { return ::mustUpdate(info, _env.build); }

platform::InstallerLauncher &UpdateService::_launcher() const {
    return _env.launcher ? *_env.launcher : platform::InstallerLauncher::instance();
}

platform::ProgramEnd &UpdateService::_programEnd() const {
    return _env.programEnd ? *_env.programEnd : platform::ProgramEnd::instance();
}

QCoro::Task<bool> UpdateService::applyPlatformUpdate(UpdateInfo info, std::function<void()> onInstalling,
                                                     std::function<void(qint64, qint64)> onProgress) {
    // The version names the file: only digits and dots reach a path.
    if (info.windows.isEmpty() || info.windowsSha256.size() != 64 || !isPlainVersion(info.version)) co_return false;
    QPointer<UpdateService> self(this);
    const QUrl url(info.windows);
    const UpdateEnv env = _env;
    QString partPath;
    try {
        partPath = co_await downloadInstaller(url, env, onProgress);
    } catch (const std::exception &e) {
        qCWarning(lcHttp).noquote() << "[Update] installer download failed:" << e.what();
    } catch (...) {
        qCWarning(lcHttp) << "[Update] installer download failed";
    }
    if (partPath.isEmpty()) co_return false;
    FileRemover remover{partPath};
    if (!self) co_return false;

    QFuture<QString> hashing = QtConcurrent::run(sha256HexOfFile, partPath);
    const QString digest = co_await hashing;
    if (!self) co_return false;
    if (digest != info.windowsSha256) {
        qCWarning(lcApp) << "[Update] installer refused: its SHA-256 differs from the signed one";
        co_return false;
    }
    // Renamed only now, inside our own folder, so that what starts is the file that was checked.
    const QString installer =
        QFileInfo(partPath).absolutePath() + QStringLiteral("/HadrelSetup-") + info.version + QStringLiteral(".exe");
    QFile::remove(installer);
    if (!QFile::rename(partPath, installer)) {
        qCWarning(lcStore) << "[Update] installer: the checked file could not be renamed";
        co_return false;
    }
    remover.path = installer;
    if (onInstalling) onInstalling();
    co_await _pause(kInstallingPause);
    if (!self) co_return false;
    if (!_launcher().startDetached(installer, kInstallerSwitches)) {
        qCWarning(lcApp) << "[Update] the installer did not start";
        co_return false;
    }
    remover.path.clear();
    qCInfo(lcApp).noquote() << "[Update] installer of" << info.version << "started; ending the program";
    _programEnd().quit();
    co_return true;
}
