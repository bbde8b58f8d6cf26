// The bytes of an attachment: in memory, from a local file and from a plain HTTP server on
// loopback, under a size limit, with no credentials for an address outside the service host.

#include "services/attachment_bytes.h"
#include "fakes/fake_https_server.h"
#include "support/task_outcome.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace attachment_bytes_test {

namespace {

using namespace std::chrono_literals;
using testing_support::run;

/// Answers each request with the raw response scripted for its path (404 otherwise) and records
/// every request head. A response may be left open to stall the body.
class TinyHttpServer : public QObject {
public:
    // The bytes go out exactly as scripted, status line and headers included. With isClosedAfter
    // false the socket stays open after them, which is how a body stalls.
    struct Response {
        QByteArray raw;
        bool isClosedAfter = true;
    };

    TinyHttpServer() {
        // Port 0 lets the system pick a free one, so parallel runs do not collide; url() asks the
        // server which it got.
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, this, &TinyHttpServer::_accept);
    }

    QString url(const QString &path) const {
        // The port is filled in first. It is digits alone, so the path goes in last and a percent
        // sequence of its own is not taken for a marker.
        return QStringLiteral("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(path);
    }

    // Keyed by the request target as sent, query included: "/signed?sig=new" and "/signed" are
    // different entries.
    QHash<QByteArray, Response> responses;
    QList<QByteArray> heads;

private:
    void _accept() {
        // One signal can stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket *socket = _server.nextPendingConnection()) {
            socket->setParent(this);
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _read(socket); });
        }
    }

    void _read(QTcpSocket *socket) {
        // A request may arrive in pieces. They are gathered in a property on the socket, so each
        // connection has its own buffer, and nothing is answered before the blank line that ends
        // the head.
        QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
        socket->setProperty("buffer", buffer);
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        // One answer per connection: bytes that arrive after it are collected but get no second
        // response and add no second head.
        if (end < 0 || socket->property("answered").toBool()) return;
        socket->setProperty("answered", true);
        const QByteArray head = buffer.left(end);
        heads.append(head);
        // "GET /ok HTTP/1.1" splits at the spaces into GET, /ok and HTTP/1.1, so index 1 is the
        // path. value() gives an empty array when there is no second part, and that falls through
        // to the 404.
        const QByteArray path = head.split(' ').value(1);
        const Response response =
            responses.value(path, {"HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n"});
        socket->write(response.raw);
        // disconnectFromHost() lets the pending bytes go out before it closes; abort() would drop
        // them and cut the body short.
        if (response.isClosedAfter) socket->disconnectFromHost();
    }

    QTcpServer _server;
};

// Without a Content-Length the body ends where the connection closes, so the client cannot know
// the size beforehand and has to count what arrives.
QByteArray ok(const QByteArray &body, bool announcesLength = true) {
    QByteArray raw = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
    if (announcesLength) raw += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return raw + "\r\n" + body;
}

/// The error text of a failed outcome ("" when it did not fail), and whether it was an
/// AttachmentError.
std::pair<std::string, bool> failureOf(const testing_support::Outcome<QByteArray> &outcome) {
    if (!outcome.error) return {"", false};
    try {
        // An exception_ptr can be looked into only by throwing it again. The AttachmentError
        // handler comes before the general one so that the flag can tell the two apart.
        std::rethrow_exception(outcome.error);
    } catch (const AttachmentError &e) {
        return {e.what(), true};
    } catch (const std::exception &e) {
        return {e.what(), false};
    }
    return {"?", false};
}

TEST(AttachmentBytesTest, ReadsFromMemoryFileOrAddressUnderTheLimit) {
    TinyHttpServer server;
    server.responses["/ok"] = {ok("hello")};
    server.responses["/big"] = {ok(QByteArray(40, 'x'))};
    server.responses["/unannounced"] = {ok(QByteArray(40, 'x'), false)};
    server.responses["/exact"] = {ok(QByteArray(16, 'x'), false)};
    // The Location is relative and has to be resolved against the address that was asked for.
    server.responses["/moved"] = {
        "HTTP/1.1 302 Found\r\nLocation: /ok\r\nConnection: close\r\nContent-Length: 0\r\n\r\n"};
    server.responses["/away"] = {
        "HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x\r\nConnection: close\r\nContent-Length: 0\r\n\r\n"};
    // Announces 10 bytes, sends 3 and keeps the connection open, so neither the length nor a close
    // ends the transfer; the idle timeout must.
    server.responses["/stall"] = {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", false};
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString smallFile = folder.filePath("small.bin");
    {
        // The inner block closes the file, which flushes the 10 bytes to disk before any case
        // reads them.
        QFile file(smallFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("0123456789");
    }

    const qint64 limit = 16;
    const auto address = [&](const char *path) { return MediaFile{.url = server.url(path)}; };
    struct Case {
        const char *name;
        MediaFile file;
        qint64 limit;
        QByteArray bytes;   // expected when it succeeds
        std::string error;  // expected failure text; "" for success
        // Read together with error. An empty text with true means success; an empty text with
        // false means a failure whose wording is not fixed, such as one from the file system; a
        // text with false means that exact wording in another exception type.
        bool isAttachmentError = true;
    };
    // The limit itself is allowed: 16 bytes pass and 17 fail, and the 10-byte file fails under a
    // limit of 9. A declared size counts even when the bytes in memory are few. The same 40-byte
    // body fails with different texts: "unavailable" when its length is announced, "too large"
    // when it is found out while reading.
    const Case cases[] = {
        {"declared size above the limit",
         MediaFile{.size = 200'000'000, .bytes = QByteArray("x")},
         kAttachmentLimitBytes,
         {},
         "Attachment too large"},
        {"memory of exactly the limit", MediaFile{.bytes = QByteArray(16, 'm')}, limit, QByteArray(16, 'm'), ""},
        {"memory above the limit", MediaFile{.bytes = QByteArray(17, 'm')}, limit, {}, "Attachment too large"},
        {"address", address("/ok"), limit, "hello", ""},
        {"address after a redirect", address("/moved"), limit, "hello", ""},
        {"unannounced body of exactly the limit", address("/exact"), limit, QByteArray(16, 'x'), ""},
        {"announced length above the limit", address("/big"), limit, {}, "Attachment unavailable"},
        {"unannounced body above the limit", address("/unannounced"), limit, {}, "Attachment too large"},
        {"not found", address("/missing"), limit, {}, "Attachment unavailable"},
        {"file transfer scheme", MediaFile{.url = "ftp://127.0.0.1/file"}, limit, {}, "Invalid attachment URL"},
        {"web address without a host", MediaFile{.url = "https://"}, limit, {}, "Invalid attachment URL"},
        {"redirect to another scheme", address("/away"), limit, {}, "Invalid attachment URL"},
        {"stalled body", address("/stall"), limit, {}, "Attachment download stalled", false},
        {"local file", MediaFile{.path = smallFile}, limit, "0123456789", ""},
        {"local file above the limit", MediaFile{.path = smallFile}, 9, {}, "Attachment too large"},
        {"no path", MediaFile{.name = "a.txt"}, limit, {}, "Missing file"},
        {"missing local file", MediaFile{.path = folder.filePath("gone.bin")}, limit, {}, "", false},
    };
    // Short, so the stalled case ends after about 300 ms without data. The loopback answers in the
    // other cases come well within it.
    const AttachmentFetchEnv env{.idleTimeout = 300ms};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = run(attachmentBytes(c.file, c.limit, env));
        const auto [error, isAttachmentError] = failureOf(outcome);
        if (c.error.empty() && c.isAttachmentError) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(outcome.value.value_or(QByteArray()), c.bytes);
        } else if (c.error.empty()) {
            EXPECT_FALSE(error.empty());  // the file system's own error
            EXPECT_FALSE(isAttachmentError);
        } else {
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(isAttachmentError, c.isAttachmentError);
        }
    }
}

TEST(AttachmentBytesTest, AForeignAddressGetsNoCredentials) {
    TinyHttpServer server;
    // The redirect makes two requests, so the check covers the headers of the second hop as well
    // as the first.
    server.responses["/moved"] = {
        "HTTP/1.1 307 Temporary Redirect\r\nLocation: /file\r\nConnection: close\r\nContent-Length: 0\r\n\r\n"};
    server.responses["/file"] = {ok("bytes")};
    int tokenReads = 0;
    // Counts its calls, so the test can tell a token that was never asked for from one that was
    // read and then left out.
    const AttachmentFetchEnv env{.token = [&tokenReads] {
        ++tokenReads;
        return std::optional<QString>("secret-token");
    }};
    const auto outcome = run(attachmentBytes(MediaFile{.url = server.url("/moved")}, kAttachmentLimitBytes, env));
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(outcome.value.value(), QByteArray("bytes"));
    // Stops here unless both requests were recorded; over an empty list the loop below would pass
    // without checking anything.
    ASSERT_EQ(server.heads.size(), 2);
    for (const QByteArray &head : server.heads) {
        // Header names are case-insensitive, so the head is lowered before the search. The token
        // is a value and is searched for as written.
        EXPECT_FALSE(head.toLower().contains("authorization")) << head.toStdString();
        EXPECT_FALSE(head.contains("secret-token"));
        EXPECT_FALSE(head.toLower().contains("cookie"));
    }
    EXPECT_EQ(tokenReads, 0);  // not even read for a host that may not have it
}

TEST(AttachmentBytesTest, ASignatureIsRefreshedBeforeTheDownload) {
    TinyHttpServer server;
    server.responses["/signed?sig=new"] = {ok("fresh")};
    // The server knows only the address with ?sig=new. Fetching the unsigned address would get the
    // 404, so success shows that the refreshed one was used.
    const AttachmentFetchEnv env{
        .freshUrl = [](QString address) -> QCoro::Task<QString> { co_return address + "?sig=new"; }};
    const auto outcome = run(attachmentBytes(MediaFile{.url = server.url("/signed")}, kAttachmentLimitBytes, env));
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(outcome.value.value(), QByteArray("fresh"));
}

}  // namespace

// A server whose certificate only the given roots vouch for (the local backend's, in a
// development run) is reached with them and refused without.
TEST(AttachmentBytesTest, TrustsTheRootsItIsGiven) {
    fakes::FakeHttpsServer server;
    server.route("/doc.txt", {.body = "signed by our own root"});
    const MediaFile file{.url = server.url("/doc.txt")};
    // The default environment names no extra roots, so the TLS handshake fails and there is no
    // value. The second fetch differs in the roots alone.
    const auto refused = run(attachmentBytes(file, kAttachmentLimitBytes, AttachmentFetchEnv{}));
    EXPECT_FALSE(refused.value.has_value());
    const auto fetched = run(attachmentBytes(file, kAttachmentLimitBytes,
                                             AttachmentFetchEnv{.rootCertificates = server.rootCertificates()}));
    EXPECT_EQ(fetched.value.value_or(QByteArray()), QByteArray("signed by our own root"));
}

#ifndef NDEBUG
// A development run names the local backend's certificate in HADREL_DEV_BACKEND_CA. It is read
// when a download starts: a default environment (built inside callers' co_await expressions, where
// GCC 12 destroys it twice) holds nothing of its own.
TEST(AttachmentBytesTest, ADevelopmentRunTrustsTheLocalBackend) {
    fakes::FakeHttpsServer server;
    server.route("/doc.txt", {.body = "from the local backend"});
    QTemporaryDir folder;
    QFile pem(folder.filePath("ca.pem"));
    ASSERT_TRUE(pem.open(QIODevice::WriteOnly));
    // PEM blocks can simply follow one another, so one file holds all the roots.
    for (const QSslCertificate &root : server.rootCertificates()) pem.write(root.toPem());
    // Closed before the download, which opens the file by name: bytes still in the buffer would be
    // missing from it.
    pem.close();
    qputenv("HADREL_DEV_BACKEND_CA", pem.fileName().toLocal8Bit());
    // Checked while the variable is set, to show that the environment object stays empty and the
    // trust comes from the download itself.
    EXPECT_TRUE(AttachmentFetchEnv{}.rootCertificates.isEmpty());
    const auto fetched = run(attachmentBytes(MediaFile{.url = server.url("/doc.txt")}));
    // Unset once the download has finished and before the checks. The variable belongs to the
    // process, so later tests would otherwise see it.
    qunsetenv("HADREL_DEV_BACKEND_CA");
    EXPECT_EQ(failureOf(fetched).first, "");
    EXPECT_EQ(fetched.value.value_or(QByteArray()), QByteArray("from the local backend"));
}
#endif

}  // namespace attachment_bytes_test
