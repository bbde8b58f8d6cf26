/*
 * Turns each secure store operation into one QtKeychain job and a coroutine that waits for it. An
 * operation builds the job, sets up the wait for its finished signal, starts it, and then maps the
 * job's error to a result or a SecureStoreError. The coroutine is responsible for deleting the job
 * when it ends; after a timeout the job is left to delete itself. A separate static check asks the
 * session bus whether a keychain service can be reached.
 */
#include "platform/secure_store/keychain_secure_store.h"

#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <qt6keychain/keychain.h>

namespace platform {
namespace {

// Prepares a job that the caller starts and deletes itself (never with autoDelete, so that the
// job is still alive when the awaiting coroutine reads its result).
template <typename Job>
Job *newJob(const QString &service, const QString &key) {
    auto *job = new Job(service);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// A job that did not answer in time keeps running; it deletes itself when it ends.
void abandon(QKeychain::Job *job) { QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater); }

std::string describe(const QKeychain::Job &job) {
    return QStringLiteral("%1 (%2)").arg(job.errorString()).arg(int(job.error())).toStdString();
}

}  // namespace

KeychainSecureStore::KeychainSecureStore(QString service)
    : _service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key, std::chrono::milliseconds timeout) {
    auto *job = newJob<QKeychain::ReadPasswordJob>(_service, key);
    // The wait is set up before start(): a QCoro task runs eagerly up to its first suspension, so
    // it is already connected when the job begins and cannot miss an early finish. An empty result
    // means that the time ran out.
    auto finished = qCoro(job, &QKeychain::Job::finished, timeout);
    job->start();
    if (!(co_await std::move(finished))) {
        abandon(job);
        throw SecureStoreError("secure store read timed out");
    }
    // deleteLater() takes effect only back in the event loop, so the job can still be read below,
    // and the exits that follow, the throw included, need no cleanup of their own.
    job->deleteLater();
    if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
    if (job->error() != QKeychain::NoError) throw SecureStoreError(describe(*job));
    co_return job->textData();
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value, std::chrono::milliseconds timeout) {
    auto *job = newJob<QKeychain::WritePasswordJob>(_service, key);
    job->setTextData(value);
    auto finished = qCoro(job, &QKeychain::Job::finished, timeout);
    job->start();
    // A timeout does not undo the write: the job runs on and may still store the value, so after
    // this error the entry may hold either the old or the new one.
    if (!(co_await std::move(finished))) {
        abandon(job);
        throw SecureStoreError("secure store write timed out");
    }
    job->deleteLater();
    if (job->error() != QKeychain::NoError) throw SecureStoreError(describe(*job));
}

QCoro::Task<> KeychainSecureStore::remove(QString key, std::chrono::milliseconds timeout) {
    auto *job = newJob<QKeychain::DeletePasswordJob>(_service, key);
    auto finished = qCoro(job, &QKeychain::Job::finished, timeout);
    job->start();
    if (!(co_await std::move(finished))) {
        abandon(job);
        throw SecureStoreError("secure store delete timed out");
    }
    job->deleteLater();
    if (job->error() == QKeychain::EntryNotFound) co_return;
    if (job->error() != QKeychain::NoError) throw SecureStoreError(describe(*job));
}

QString KeychainSecureStore::description() const { return QStringLiteral("system keychain"); }

bool KeychainSecureStore::isAvailable() {
#ifdef Q_OS_WIN
    return true;
#else
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    const QStringList services = {QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                                  QStringLiteral("org.kde.kwalletd5")};
    // Activatable names are services the bus can start on demand, so a keychain that is installed
    // but not yet running counts as reachable.
    const QStringList activatable = bus.interface()->activatableServiceNames().value();
    for (const QString &service : services) {
        if (bus.interface()->isServiceRegistered(service).value() || activatable.contains(service)) return true;
    }
    return false;
#endif
}

}  // namespace platform
