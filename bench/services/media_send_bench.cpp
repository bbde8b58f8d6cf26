// Sending photos: n photos of 4000 × 3000 through the state's upload-and-send run (compression on
// a worker, metadata stripping, presigned slot and streamed PUT to a loopback HTTPS server)
// against the same work in bare Qt (per photo a QImageReader decode scaled to 2560, JPEG 92 on a
// worker, then a plain PUT), at 10 and 20 photos. The message itself is not sent (no facade):
// the run's cost is its preparation and uploads.

#include "fakes/fake_https_server.h"
#include "platform/files/app_folders.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "services/presigned_upload.h"
#include "state/app_state.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <benchmark/benchmark.h>

#include <vector>

namespace media_send_bench {

namespace {

// Draws a smooth gradient with hard-edged coloured squares on it, so the JPEG has both even areas
// and detail to code. The result is the same in each run.
QByteArray photo() {
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 4000, 3000);
    gradient.setColorAt(0, QColor(230, 140, 40));
    gradient.setColorAt(1, QColor(60, 20, 140));
    painter.fillRect(image.rect(), gradient);
    // The remainders keep the squares inside the picture: the left edge is at most 3899, and 3899
    // + 100 still fits into 4000. For i = 50 the square is at (950, 150) with hue 50.
    for (int i = 0; i < 400; ++i)
        painter.fillRect((i * 97) % 3900, (i * 61) % 2900, 100, 100, QColor::fromHsv((i * 37) % 360, 160, 200));
    // The painter has to let go of the image before it is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

// Member order matters: `prefs` takes its path from `folder`, so `folder` must be initialised
// first. The photo is made once here and reused by both sides.
struct SendBench {
    QTemporaryDir folder;
    fakes::FakeHttpsServer server;
    QByteArray jpeg = photo();
    platform::PreferencesStore prefs{folder.filePath(QStringLiteral("prefs.json"))};
    platform::MemorySecureStore secure;

    SendBench() {
        platform::AppFolders::setApplicationSupportDirOverride(folder.path());
        // Captured by value below, since the handler stays in the server after this constructor's
        // locals are gone.
        const QString put = server.url(QStringLiteral("/put"));
        server.setHandler([put](const fakes::FakeHttpsServer::Request &r) {
            // The slot request is answered with an address on this same server, so the following
            // PUT comes back here and falls through to the plain 200 below.
            if (r.path == "/upload-url") {
                const QJsonObject slot{{"uploadUrl", put}, {"path", "/media/up.jpg"}, {"contentType", "image/jpeg"}};
                return fakes::FakeHttpsServer::Response{.body = QJsonDocument(slot).toJson(QJsonDocument::Compact)};
            }
            return fakes::FakeHttpsServer::Response{.status = 200};
        });
    }
    UploadEnv env() const {
        UploadEnv e;
        e.serviceBase = server.base();
        e.rootCertificates = server.rootCertificates();
        // Supplies no token, so the uploads run as they would without a signed-in user's one.
        e.token = [] { return noToken(); };
        return e;
    }
    // A static coroutine with no captures or parameters: its task refers to nothing that could end
    // before it is awaited.
    static QCoro::Task<std::optional<QString>> noToken() { co_return std::nullopt; }
};

SendBench &bench() {
    static SendBench value;
    return value;
}

// Takes its arguments by value and awaits inside, so that the copies in this frame, `env` among
// them, last until the upload ends. Returning the inner task directly would leave nothing here to
// hold them.
QCoro::Task<std::optional<QString>> upload(UploadEnv env, QByteArray bytes, QString ext, UploadProgress onProgress,
                                           std::optional<UploadCancel> cancel) {
    const std::optional<QString> path = co_await uploadBytesProgress(bytes, ext, onProgress, cancel, env);
    co_return path;
}

// One run of `n` photos through the state's upload-and-send.
void sendPhotos(SendBench &b, int n, benchmark::State *timing) {
    // `timing` is null for the warm-up run. Otherwise the timer is running on entry and must be
    // running again on return, so each pause below has its resume.
    if (timing) timing->PauseTiming();
    // Each run gets a state of its own, so messages and upload entries of an earlier run aren't
    // carried over in it; the preferences and the secure store are shared.
    auto state = std::make_unique<AppState>(
        AppStateEnv{.preferences = &b.prefs, .secureStore = &b.secure, .supportDir = b.folder.path()});
    const UploadEnv env = b.env();
    // Points the state's upload hook at the loopback server. `env` is captured by value because
    // the hook is stored in the state.
    state->mediaSend.uploadBytesProgress = [env](QByteArray bytes, QString ext, UploadProgress p,
                                                 std::optional<UploadCancel> c) {
        return upload(env, bytes, ext, p, c);
    };
    Message m;
    m.out = true;
    QList<MediaFile> files;
    for (int i = 0; i < n; ++i) {
        MediaFile f;
        f.name = QStringLiteral("p%1.jpg").arg(i);
        f.isImage = true;
        // QByteArray shares its data, so 20 files still refer to one copy of the JPEG in memory.
        f.bytes = b.jpeg;
        files.append(f);
    }
    m.media = files;
    m.status = QStringLiteral("uploading");
    // The cancel token is filed under this key and also passed to the run, so the upload entry
    // exists before the run starts. The key is taken after the message's fields are filled in.
    const QString key = m.viewKey();
    state->msgs[QStringLiteral("c1")] = {m};
    UploadCancel token;
    state->mediaSend.uploads.insert(key, token);
    if (timing) timing->ResumeTiming();
    // The only timed statement: waits until the whole run for the n photos has finished.
    QCoro::waitFor(state->_uploadAndSendMedia(QStringLiteral("c1"), m, files, QString(), std::nullopt, false, token));
    if (timing) timing->PauseTiming();
    benchmark::DoNotOptimize(b.server.countOf("/put"));
    // The state is destroyed while the timer is paused, so its teardown isn't counted.
    state.reset();
    // Drops the recorded requests, which would otherwise pile up from run to run.
    b.server.clearRequests();
    if (timing) timing->ResumeTiming();
}

void BM_UploadAndSend(benchmark::State &s) {
    SendBench &b = bench();
    const int n = static_cast<int>(s.range(0));
    // A first run loads the image plugins, starts the worker threads, faults in their heaps for
    // the decoded pictures and makes the first TLS connections; neither side is timed with those.
    sendPhotos(b, n, nullptr);
    for (auto _ : s) sendPhotos(b, n, &s);
    // Counts photos and not runs, which makes the rows for 10 and 20 comparable per photo.
    s.SetItemsProcessed(s.iterations() * n);
}
BENCHMARK(BM_UploadAndSend)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(3);

// `size` is read ahead of the decode, and setting the scaled size before `read` lets the reader
// scale while decoding. The longer side becomes 2560 with the ratio kept: 4000 × 3000 gives 2560 ×
// 1920. `bytes` is the worker's own copy and backs the buffer throughout.
QByteArray scaleAndEncode(QByteArray bytes) {
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    const QSize size = reader.size();
    reader.setScaledSize(size.scaled(2560, 2560, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    QByteArray out;
    QBuffer target(&out);
    target.open(QIODevice::WriteOnly);
    image.save(&target, "JPG", 92);
    return out;
}

QCoro::Task<int> putOne(QNetworkAccessManager *client, QUrl url, QSslConfiguration ssl, QByteArray body) {
    QNetworkRequest request(url);
    request.setSslConfiguration(ssl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("image/jpeg"));
    QNetworkReply *reply = client->put(request, body);
    co_await qCoro(reply).waitForFinished();
    // Without an HTTP response the attribute is empty and `toInt` gives 0, so a failed connection
    // isn't taken for a 200.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    co_return status;
}

// Photos are encoded one after another, since each worker result is awaited before the next
// starts. The PUTs begin as soon as `putOne` is called, so earlier uploads go on while the next
// photo is encoded.
QCoro::Task<int> referenceRun(QNetworkAccessManager *client, QUrl url, QSslConfiguration ssl, QByteArray jpeg, int n) {
    std::vector<QCoro::Task<int>> puts;
    for (int i = 0; i < n; ++i) {
        QFuture<QByteArray> work = QtConcurrent::run(scaleAndEncode, jpeg);
        const QByteArray encoded = co_await work;
        puts.push_back(putOne(client, url, ssl, encoded));
    }
    int ok = 0;
    // The comparison adds 1 for a 200 and 0 for any other status, so the result equals n when all
    // uploads succeeded.
    for (auto &put : puts) ok += (co_await std::move(put)) == 200;
    co_return ok;
}

void BM_BareQtReference(benchmark::State &s) {
    SendBench &b = bench();
    const int n = static_cast<int>(s.range(0));
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // Replaces the accepted authorities with the loopback server's own, without which its
    // certificate would be refused.
    ssl.setCaCertificates(b.server.rootCertificates());
    {
        QNetworkAccessManager warm;  // as above: the first run's one-time costs stay untimed
        QCoro::waitFor(referenceRun(&warm, QUrl(b.server.url(QStringLiteral("/put"))), ssl, b.jpeg, n));
        b.server.clearRequests();
    }
    for (auto _ : s) {
        // The warm-up's manager and its connections ended with the block above, so a timed run
        // opens its own.
        QNetworkAccessManager client;
        const int ok =
            QCoro::waitFor(referenceRun(&client, QUrl(b.server.url(QStringLiteral("/put"))), ssl, b.jpeg, n));
        benchmark::DoNotOptimize(ok);
        s.PauseTiming();
        b.server.clearRequests();
        s.ResumeTiming();
    }
    s.SetItemsProcessed(s.iterations() * n);
}
// Arguments, unit and iteration count match `BM_UploadAndSend`, so that the rows can be set side
// by side.
BENCHMARK(BM_BareQtReference)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

}  // namespace media_send_bench
