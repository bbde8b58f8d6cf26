// Presigned uploads against a loopback HTTPS server: the slot request and its answer's rules, the
// "bin" retry, the streamed PUT with its progress and cancel, where the token goes, and the
// limits.

#include "fakes/fake_https_server.h"
#include "services/media_compress.h"
#include "services/presigned_upload.h"
#include "support/task_outcome.h"

#include <QJsonDocument>
#include <QCoreApplication>
#include <QJsonObject>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace presigned_upload_test {

namespace {

using fakes::FakeHttpsServer;
using testing_support::run;

// Runs both upload variants, uploadBytes and uploadBytesProgress, through their two steps: a POST
// to /upload-url for a slot, then a PUT of the bytes to the address in the answer. The fixture's
// server plays both roles, and tests judge a run by the returned path and by the request log,
// filtered into slot requests and PUTs. Since the log grows across runs, tests that count requests
// per run clear it in between; the installed handler survives that. In a result, the outer
// optional means the task finished and the inner one holds the stored path, empty when nothing was
// uploaded.
QCoro::Task<std::optional<QString>> tokenTask(std::optional<QString> token) { co_return token; }

QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

class PresignedUploadTest : public ::testing::Test {
protected:
    // Both bases name the same server, which is the condition for the token to be attached; a test
    // that wants it withheld changes credentialBase.
    UploadEnv env(std::optional<QString> token = QStringLiteral("secret-token")) const {
        UploadEnv e;
        e.serviceBase = server.base();
        e.credentialBase = server.base();
        e.rootCertificates = server.rootCertificates();
        e.token = [token] { return tokenTask(token); };
        return e;
    }
    // The slot answer names a PUT on the same server unless `slot` says otherwise.
    QJsonObject slot() const {
        return {{"uploadUrl", server.url("/put/obj")}, {"path", "/media/up_1.jpg"}, {"contentType", "image/jpeg"}};
    }
    // The handler outlives this call, so it captures its arguments by value. The slot body is sent
    // whatever slotStatus is, which means an error status has to be refused on the status itself,
    // not for want of an address.
    void serve(QJsonObject answer, int slotStatus = 200, int putStatus = 200) {
        server.setHandler([answer, slotStatus, putStatus](const FakeHttpsServer::Request &r) {
            if (r.path == "/upload-url") return FakeHttpsServer::Response{.status = slotStatus, .body = json(answer)};
            if (r.method == "PUT") return FakeHttpsServer::Response{.status = putStatus};
            return FakeHttpsServer::Response{.status = 404};
        });
    }
    int puts() const {
        int n = 0;
        // The comparison yields a bool, which adds 1 for a PUT and 0 for anything else.
        for (const auto &r : server.requests()) n += r.method == "PUT";
        return n;
    }
    // A body that is not a JSON object still adds an empty entry, so the count stays right and the
    // fault shows up as missing keys.
    QList<QJsonObject> slotRequests() const {
        QList<QJsonObject> out;
        for (const auto &r : server.requests())
            if (r.path == "/upload-url") out.append(QJsonDocument::fromJson(r.body).object());
        return out;
    }

    FakeHttpsServer server;
};

TEST_F(PresignedUploadTest, NothingIsAskedForEmptyBytesOrAnAlreadyCancelledToken) {
    serve(slot());
    QList<double> progress;
    UploadCancel cancelled;
    cancelled.cancel();
    EXPECT_EQ(run(uploadBytes({}, "jpg", env())).value->has_value(), false);
    EXPECT_EQ(run(uploadBytesProgress({}, "jpg", {}, std::nullopt, env())).value->has_value(), false);
    // This call has bytes to send, so the cancelled token alone must stop it, before even the
    // first progress report.
    EXPECT_FALSE(run(uploadBytesProgress(
                         "abc", "txt", [&](double p) { progress.append(p); }, cancelled, env()))
                     .value->has_value());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(progress.isEmpty());
}

TEST_F(PresignedUploadTest, SlotAnswersDecideWhetherThePutHappens) {
    struct Case {
        const char *name;
        QJsonObject answer;
        qint64 size;
        bool uploaded;
    };
    const QByteArray bytes(1000, 'x');
    // The payload is 1000 bytes, so maxBytes 1000 lets it through and 999 refuses it. With 999.9 a
    // comparison on the raw number would refuse it as well.
    QJsonObject noType = slot(), noUrl = slot(), noPath = slot(), exact = slot(), under = slot(), fractional = slot();
    noType.remove("contentType");
    noUrl.remove("uploadUrl");
    noPath.remove("path");
    exact["maxBytes"] = 1000;
    under["maxBytes"] = 999;
    fractional["maxBytes"] = 999.9;  // truncated to 999
    const Case cases[] = {
        {"complete", slot(), 1000, true},
        {"without contentType", noType, 1000, false},
        {"without uploadUrl", noUrl, 1000, false},
        {"without path", noPath, 1000, false},
        {"maxBytes equal", exact, 1000, true},
        {"maxBytes one less", under, 1000, false},
        {"maxBytes fractional", fractional, 1000, false},
    };
    for (const Case &c : cases) {
        // Both variants must follow the same slot rules, so each row runs twice, with the log
        // cleared before each run.
        for (const bool progressVariant : {false, true}) {
            server.clearRequests();
            serve(c.answer);
            const auto result = progressVariant ? run(uploadBytesProgress(bytes, "txt", {}, std::nullopt, env()))
                                                : run(uploadBytes(bytes, "txt", env()));
            ASSERT_TRUE(result.value) << c.name;
            EXPECT_EQ(result.value->has_value(), c.uploaded) << c.name << " progress=" << progressVariant;
            if (c.uploaded) {
                EXPECT_EQ(result.value->value(), "/media/up_1.jpg") << c.name;
            }
            EXPECT_EQ(puts(), c.uploaded ? 1 : 0) << c.name;
            // Refused rows also log one slot request: the answer is judged after it arrives and
            // before any PUT starts.
            ASSERT_EQ(slotRequests().size(), 1) << c.name;
            EXPECT_EQ(slotRequests()[0], (QJsonObject{{"ext", "txt"}, {"size", 1000}})) << c.name;
        }
    }
}

TEST_F(PresignedUploadTest, APlainHttpPutAddressIsNeverContacted) {
    // A real listener makes a wrongly sent PUT visible as a pending connection; with a closed port
    // the upload would fail either way and prove nothing.
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost));
    QJsonObject answer = slot();
    answer["uploadUrl"] = QStringLiteral("http://127.0.0.1:%1/put/obj").arg(plain.serverPort());
    serve(answer);
    UploadEnv e = env();
    e.putIdleTimeout = std::chrono::milliseconds(1500);  // bounds the wait should a PUT go out
    EXPECT_FALSE(run(uploadBytes("data", "txt", e)).value->has_value());
    EXPECT_FALSE(run(uploadBytesProgress("data", "txt", {}, UploadCancel{}, e)).value->has_value());
    // QTcpServer notices new connections through the event loop, so pending events are handled
    // before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(plain.hasPendingConnections());
}

TEST_F(PresignedUploadTest, A400IsAskedOnceMoreAsBinOnlyByTheProgressVariant) {
    // Refuses every extension but "bin", so an upload can succeed only through the second request.
    server.setHandler([this](const FakeHttpsServer::Request &r) {
        if (r.path != "/upload-url") return FakeHttpsServer::Response{.status = 200};
        const QString ext = QJsonDocument::fromJson(r.body).object().value("ext").toString();
        if (ext != "bin") return FakeHttpsServer::Response{.status = 400};
        return FakeHttpsServer::Response{.body = json(slot())};
    });
    EXPECT_EQ(run(uploadBytesProgress("data", "weird", {}, std::nullopt, env())).value->value_or(""),
              "/media/up_1.jpg");
    ASSERT_EQ(slotRequests().size(), 2);
    EXPECT_EQ(slotRequests()[1].value("ext").toString(), "bin");
    // The retry changes the extension and keeps the size, here the 4 bytes of "data".
    EXPECT_EQ(slotRequests()[1].value("size").toInt(), 4);

    server.clearRequests();
    server.setHandler([](const FakeHttpsServer::Request &) { return FakeHttpsServer::Response{.status = 400}; });
    // "BIN" already counts as bin in any letter case, so a second request would be pointless and
    // one is expected.
    EXPECT_FALSE(run(uploadBytesProgress("data", "BIN", {}, std::nullopt, env())).value->has_value());
    EXPECT_EQ(slotRequests().size(), 1);
    server.clearRequests();
    // The handler still answers 400, and the plain variant must give up after its single request.
    EXPECT_FALSE(run(uploadBytes("data", "weird", env())).value->has_value());
    EXPECT_EQ(slotRequests().size(), 1);
}

TEST_F(PresignedUploadTest, StatusesOfSlotAndPut) {
    struct Case {
        int slotStatus;
        int putStatus;
        bool uploaded;
    };
    // Only a 2xx answer to the PUT stores the file: a 3xx one stored nothing.
    const Case cases[] = {{200, 204, true}, {200, 300, false}, {200, 403, false}, {413, 200, false}, {500, 200, false}};
    for (const Case &c : cases) {
        server.clearRequests();
        serve(slot(), c.slotStatus, c.putStatus);
        EXPECT_EQ(run(uploadBytesProgress("data", "txt", {}, std::nullopt, env())).value->has_value(), c.uploaded)
            << c.slotStatus << "/" << c.putStatus;
        EXPECT_EQ(run(uploadBytes("data", "txt", env())).value->has_value(), c.uploaded)
            << c.slotStatus << "/" << c.putStatus;
        // Each row uploads once per variant, so a granted slot gives two PUTs, even where the PUT
        // is then refused.
        EXPECT_EQ(puts(), c.slotStatus == 200 ? 2 : 0);
    }
}

TEST_F(PresignedUploadTest, StreamedPutReportsRisingProgressAndSendsTheStrippedBytes) {
    serve(slot());
    // A JPEG with a comment segment: what travels is the copy without it.
    QByteArray jpeg = QByteArray::fromHex("ffd8fffe0005616263ffdb0004abcd");
    QByteArray body(200'000, 'p');
    jpeg += QByteArray::fromHex("ffda") + body;
    const QByteArray stripped = stripImageMetadata(jpeg, "jpg");
    ASSERT_LT(stripped.size(), jpeg.size());
    QList<double> progress;
    const auto result = run(uploadBytesProgress(
        jpeg, "jpg", [&](double p) { progress.append(p); }, UploadCancel{}, env()));
    ASSERT_EQ(result.value->value_or(""), "/media/up_1.jpg");
    // Four reports are the least that keep the checks below apart: the start, the first chunk, the
    // last chunk and the end.
    ASSERT_GE(progress.size(), 4);
    EXPECT_DOUBLE_EQ(progress.first(), 0.02);
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);
    // Sending covers the range 0.03 to 0.98 in proportion to the bytes written. With 200010 bytes,
    // the first 65536-byte chunk gives 0.03 + 0.95 * 0.3277, about 0.341, and the last chunk gives
    // 0.98; 1.0 is reported separately after it.
    EXPECT_NEAR(progress[1], 0.03 + 0.95 * 65536.0 / stripped.size(), 1e-9);
    EXPECT_NEAR(progress[progress.size() - 2], 0.98, 1e-9);
    for (qsizetype i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i], progress[i - 1]);
    const auto &put = server.requests().last();
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.body, stripped);
    EXPECT_EQ(put.headers.value("content-type"), "image/jpeg");
    // The slot is asked for the stripped size, so stripping has to come before the slot request,
    // or the announced size would not match the PUT body.
    EXPECT_EQ(slotRequests()[0].value("size").toInteger(), stripped.size());
}

TEST_F(PresignedUploadTest, TheTokenGoesOnlyOnTheSlotRequestToTheServiceOrigin) {
    serve(slot());
    ASSERT_TRUE(run(uploadBytesProgress("data", "txt", {}, UploadCancel{}, env())).value->has_value());
    ASSERT_TRUE(run(uploadBytes("data", "txt", env())).value->has_value());
    for (const auto &r : server.requests()) {
        // The PUT goes to this same server and must still carry no token, so matching the origin
        // is not enough to attach it.
        if (r.path == "/upload-url") EXPECT_EQ(r.headers.value("authorization"), "Bearer secret-token");
        else EXPECT_FALSE(r.hasHeader("authorization")) << r.target.constData();
    }
    server.clearRequests();
    // A missing token and an empty one both mean no header, and the upload itself still succeeds.
    ASSERT_TRUE(run(uploadBytes("data", "txt", env(std::nullopt))).value->has_value());
    ASSERT_TRUE(run(uploadBytes("data", "txt", env(QString()))).value->has_value());
    UploadEnv elsewhere = env();
    // Requests still go to serviceBase; only the origin allowed to see the token differs, so the
    // upload works without the header.
    elsewhere.credentialBase = "https://service.example";
    ASSERT_TRUE(run(uploadBytes("data", "txt", elsewhere)).value->has_value());
    for (const auto &r : server.requests()) EXPECT_FALSE(r.hasHeader("authorization")) << r.target.constData();
}

TEST_F(PresignedUploadTest, ACancelDuringThePutGivesNothingAndNeverReportsCompletion) {
    serve(slot());
    UploadCancel cancel;
    QList<double> progress;
    // The callback cancels through the local object while the upload was handed a copy, so copies
    // of UploadCancel must share their state.
    const auto result = run(uploadBytesProgress(
        QByteArray(1 << 20, 'v'), "mp4",
        [&](double p) {
            progress.append(p);
            if (p > 0.3) cancel.cancel();
        },
        cancel, env()));
    EXPECT_FALSE(result.value->has_value());
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_LT(progress.last(), 1.0);
    // 1 MiB is 16 chunks of 65536 bytes, each worth about 0.059. The fifth reports about 0.327 and
    // triggers the cancel; the bound of 0.5 leaves room for two more reports (0.446) but not a
    // third (0.505).
    EXPECT_LT(progress.last(), 0.5);
}

TEST_F(PresignedUploadTest, ASilentSlotAnswerEndsInNothing) {
    serve(slot());
    server.setHolding(true);
    UploadEnv quick = env();
    // Bounds each of the two waits below, as the held server answers neither request.
    quick.slotTimeout = std::chrono::milliseconds(300);
    EXPECT_FALSE(run(uploadBytesProgress("data", "txt", {}, UploadCancel{}, quick)).value->has_value());
    EXPECT_FALSE(run(uploadBytes("data", "txt", quick)).value->has_value());
    EXPECT_EQ(puts(), 0);
    server.releaseAll();
}

TEST(UploadRulesTest, OversizeAndAddresses) {
    // The limit itself is still allowed and one byte more is not. A file whose size was left unset
    // is not oversize, whether or not it holds bytes.
    MediaFile exact{.size = kUploadLimitBytes}, over{.size = kUploadLimitBytes + 1}, unknown{}, held{};
    held.bytes = QByteArray(16, 'x');
    EXPECT_FALSE(isOversizeUpload(exact));
    EXPECT_TRUE(isOversizeUpload(over));
    EXPECT_FALSE(isOversizeUpload(unknown));
    EXPECT_FALSE(isOversizeUpload(held));
    EXPECT_EQ(absoluteUploadUrl("https://cdn/x.jpg", "https://h"), "https://cdn/x.jpg");
    // An absolute address passes through unchanged, plain http included; just a bare path is
    // joined to the base.
    EXPECT_EQ(absoluteUploadUrl("http://cdn/x.jpg", "https://h"), "http://cdn/x.jpg");
    EXPECT_EQ(absoluteUploadUrl("/media/x.jpg", "https://h"), "https://h/media/x.jpg");
}

}  // namespace

}  // namespace presigned_upload_test
