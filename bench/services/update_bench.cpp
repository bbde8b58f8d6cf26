// The installer's way through the update service: applyPlatformUpdate (the streamed download into
// a private part file, its SHA-256 on a worker, the rename and a recording launcher) of 100 and
// 200 MiB from a loopback HTTPS server, against a plain QNetworkAccessManager GET streamed to a
// file plus an OpenSSL SHA-256 of it. The service's run also reports the UI thread's longest
// stall while an update banner follows the download ("stall_ms").

#include "fakes/fake_https_server.h"
#include "features/chat/update/update_views.h"
#include "platform/files/app_folders.h"
#include "platform/updater/recording_updater.h"
#include "services/update_service.h"
#include "state/app_state.h"

#include <QCoro/QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <functional>
#include <memory>

namespace update_bench {

namespace {

constexpr qint64 kMiB = 1'048'576;

QCoro::Task<> noPause(std::chrono::milliseconds) { co_return; }

// The server answers from a thread of its own: in the UI thread its one 100 MiB TLS write
// would be counted as the client's stall, and would hold the client's reads back.
struct UpdateBench {
    QTemporaryDir folder;
    QThread serverThread;
    QObject serverContext;  // lives in serverThread; the server is made, used and destroyed there
    std::unique_ptr<fakes::FakeHttpsServer> server;
    QString serverBase;
    QList<QSslCertificate> serverRoots;
    platform::RecordingInstallerLauncher launcher;
    platform::RecordingProgramEnd end;
    QHash<qint64, QString> digests;  // size in MiB -> SHA-256 of that many 'x'

    UpdateBench() {
        platform::AppFolders::setApplicationSupportDirOverride(folder.path());
        serverThread.start();
        serverContext.moveToThread(&serverThread);
        onServerThread([this] {
            server = std::make_unique<fakes::FakeHttpsServer>();
            for (const qint64 mib : {100, 200}) {
                server->route("/releases/HadrelSetup-" + QByteArray::number(mib) + ".0.0.exe",
                              {.fillBytes = mib * kMiB});
            }
            serverBase = server->base();
            serverRoots = server->rootCertificates();
        });
        for (const qint64 mib : {100, 200}) {
            digests.insert(
                mib, QString::fromLatin1(
                         QCryptographicHash::hash(QByteArray(mib * kMiB, 'x'), QCryptographicHash::Sha256).toHex()));
        }
    }
    ~UpdateBench() {
        onServerThread([this] { server.reset(); });
        serverThread.quit();
        serverThread.wait();
    }
    void onServerThread(const std::function<void()> &work) {
        QMetaObject::invokeMethod(&serverContext, work, Qt::BlockingQueuedConnection);
    }
    QString url(qint64 mib) const { return serverBase + QStringLiteral("/releases/HadrelSetup-%1.0.0.exe").arg(mib); }
    UpdateEnv env() {
        UpdateEnv e;
        e.base = serverBase;
        e.rootCertificates = serverRoots;
        e.build = QStringLiteral("0.24.24");
        e.pause = noPause;
        e.launcher = &launcher;
        e.programEnd = &end;
        return e;
    }
    void clear() {
        QDir(platform::AppFolders::privateTempDir()).removeRecursively();
        clearRequests();
    }
    void clearRequests() {
        onServerThread([this] { server->clearRequests(); });
    }
};

UpdateBench &bench() {
    static UpdateBench value;
    return value;
}

void BM_ApplyPlatformUpdate(benchmark::State &s) {
    UpdateBench &b = bench();
    const qint64 mib = s.range(0);
    UpdateService service(b.env());
    AppState state;
    state.settings.reduceMotion = true;
    QWidget window;
    window.resize(340, 200);
    auto *banner = new UpdateBanner(state, service, &window);
    service.available.setValue(UpdateInfo{QStringLiteral("%1.0.0").arg(mib), b.url(mib), b.digests.value(mib), {}});
    banner->setGeometry(8, 8, 320, 160);
    window.show();
    // The UI thread's longest gap between two turns of a 1 ms timer while the download runs.
    QElapsedTimer sinceTick;
    qint64 stallMs = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] { stallMs = std::max(stallMs, sinceTick.restart()); });
    const std::function<void(qint64, qint64)> onProgress = [&service](qint64 received, qint64 total) {
        service.progress.setValue(
            UpdateProgress{UpdateStage::downloading, double(received) / double(total), received, total});
    };
    const UpdateInfo info = *service.available.value();
    for (auto _ : s) {
        sinceTick.start();
        ticker.start();
        const bool installed = QCoro::waitFor(service.applyPlatformUpdate(info, {}, onProgress));
        ticker.stop();
        if (!installed) {
            s.SkipWithError("the installation failed");
            break;
        }
        s.PauseTiming();
        service.progress.setValue(std::nullopt);
        b.clear();
        s.ResumeTiming();
    }
    s.counters["stall_ms"] = double(stallMs);
    s.SetBytesProcessed(s.iterations() * mib * kMiB);
}
BENCHMARK(BM_ApplyPlatformUpdate)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

QString sha256OfFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    QByteArray block(kMiB, Qt::Uninitialized);
    for (qint64 n; (n = file.read(block.data(), block.size())) > 0;)
        EVP_DigestUpdate(context, block.constData(), size_t(n));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

void BM_PlainGetToFileAndHash(benchmark::State &s) {
    UpdateBench &b = bench();
    const qint64 mib = s.range(0);
    const QString path = b.folder.filePath(QStringLiteral("plain.bin"));
    for (auto _ : s) {
        QNetworkAccessManager manager;
        QNetworkRequest request{QUrl(b.url(mib))};
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates(b.serverRoots);
        request.setSslConfiguration(configuration);
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QNetworkReply *reply = manager.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] { file.write(reply->readAll()); });
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        file.write(reply->readAll());
        file.close();
        delete reply;
        if (sha256OfFile(path) != b.digests.value(mib)) {
            s.SkipWithError("the digest differs");
            break;
        }
        s.PauseTiming();
        QFile::remove(path);
        b.clearRequests();
        s.ResumeTiming();
    }
    s.SetBytesProcessed(s.iterations() * mib * kMiB);
}
BENCHMARK(BM_PlainGetToFileAndHash)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

}  // namespace update_bench
