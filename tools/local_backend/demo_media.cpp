/*
 * Answers the demo's HTTPS requests: it signs media paths, takes and serves uploads, accepts
 * device key registrations and draws portraits and landscapes on request. The handler set in the
 * DemoMedia constructor first offers a request to an optional extra function, then passes it to
 * answer(), which chooses by method and path. An upload takes two calls in order: a POST to
 * /upload-url reserves a slot, and a PUT to that slot stores the bytes, after which a GET of the
 * media path returns them. Both steps share one Uploads object, guarded by its mutex.
 */
#include "demo_media.h"

#include "demo_clip_files.h"
#include "demo_albums.h"
#include "demo_story_files.h"
#include "demo_documents.h"
#include "demo_files.h"
#include "demo_sticker_files.h"
#include "demo_transcribe.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <memory>
#include <mutex>

namespace local_backend {
namespace {

using fakes::FakeHttpsServer;

// How long, in seconds, an address from sign() states that it lasts.
constexpr qint64 kSignedForSecs = 3600;

/// A round-ish portrait on a two-colour gradient, different for every user id.
QByteArray portrait(const QString &userId, int size) {
    // One hash gives both hues: a seed of 1000 makes 1000 % 360 = 280 for the first and (1000 /
    // 360) % 360 = 2 for the second. The same id thus keeps its colours in every size.
    const size_t seed = qHash(userId);
    const QColor from = QColor::fromHsv(static_cast<int>(seed % 360), 150, 235);
    const QColor to = QColor::fromHsv(static_cast<int>((seed / 360) % 360), 200, 150);
    QImage image(size, size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, size, size);
    background.setColorAt(0, from);
    background.setColorAt(1, to);
    painter.fillRect(image.rect(), background);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 210));
    painter.drawEllipse(QPointF(size / 2.0, size * 0.40), size * 0.18, size * 0.18);
    // The shoulders: the ellipse is centred just above the bottom edge and reaches from 0.66 to
    // 1.30 of the height, so the image cuts off its lower half. The head above ends at 0.58, which
    // leaves a gap between them.
    painter.drawEllipse(QPointF(size / 2.0, size * 0.98), size * 0.36, size * 0.32);
    // Ends the painting before the image is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/// A landscape picture for the demo photo messages: a sky gradient, a sun and hills, tinted
/// by the picture's name.
QByteArray landscape(const QString &name, int shortSide) {
    const int h = shortSide;
    // The sides are 3:2, so a short side of 160 gives 240 by 160 and one of 640 gives 960 by 640.
    const int w = shortSide * 3 / 2;
    const int hue = static_cast<int>(qHash(name) % 360);
    QImage image(w, h, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor::fromHsv(hue, 120, 240));
    // The modulo keeps the hue below 360, as fromHsv requires: 350 + 40 becomes 30.
    sky.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 160, 200));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 236, 170));
    painter.drawEllipse(QPointF(w * 0.72, h * 0.34), h * 0.12, h * 0.12);
    painter.setBrush(QColor::fromHsv((hue + 180) % 360, 120, 110));
    // Both hills are ellipses centred below the bottom edge, so only their tops show, this one
    // from 0.65 of the height and the next from 0.68. The darker one is drawn later and covers
    // this one where they overlap.
    painter.drawEllipse(QPointF(w * 0.25, h * 1.05), w * 0.45, h * 0.40);
    painter.setBrush(QColor::fromHsv((hue + 200) % 360, 140, 80));
    painter.drawEllipse(QPointF(w * 0.80, h * 1.10), w * 0.50, h * 0.42);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A device's key registration: accepted from a signed-in client with a body naming its owner.
FakeHttpsServer::Response registerDevice(const FakeHttpsServer::Request &request,
                                         const DemoMedia::DeviceKeys &deviceKeys) {
    // The name is looked up in lower case. The sign-in is checked before the body, so a request
    // lacking both gets 401, not 400.
    const QByteArray authorization = request.headers.value("authorization");
    if (!authorization.startsWith("Bearer ")) return {.status = 401};
    // A body that is not a JSON object becomes an empty one here, so it fails the field checks
    // below and gets 400.
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    if (body.value(QLatin1String("expectedOwnerUid")).toString().isEmpty() ||
        body.value(QLatin1String("deviceId")).toString().isEmpty())
        return {.status = 400};
    // The callback receives the whole header value, "Bearer " included, and its status decides the
    // answer: anything but 200 is returned without a body. With no callback set, a well-formed
    // registration is accepted.
    const int status = deviceKeys ? deviceKeys(authorization, body) : 200;
    if (status != 200) return {.status = status};
    return {.status = 200, .body = "{}", .headers = {{"Content-Type", "application/json"}}};
}

// Cuts the old query off before adding a new one, so signing an address again does not pile up
// queries: "/media/a.png?e=1&s=demo" becomes "/media/a.png" with a fresh e. The answers keep the
// order of the request's paths.
FakeHttpsServer::Response sign(const FakeHttpsServer::Request &request) {
    if (!request.headers.value("authorization").startsWith("Bearer ")) return {.status = 401};
    const qint64 expiresAt = QDateTime::currentSecsSinceEpoch() + kSignedForSecs;
    QJsonArray answers;
    for (const QJsonValue &path : QJsonDocument::fromJson(request.body).object().value("paths").toArray())
        answers.append(path.toString().section(QLatin1Char('?'), 0, 0) + QStringLiteral("?e=%1&s=demo").arg(expiresAt));
    return {.body = QJsonDocument(QJsonObject{{QStringLiteral("paths"), answers}}).toJson(QJsonDocument::Compact),
            .headers = {{"Content-Type", "application/json"}}};
}

// What the demo media store holds: uploads waiting for their PUT (by upload address path) and
// stored objects (by media path).
struct Uploads {
    QString storeDir;  // empty: memory only
    // Guards both tables below. The folder name is set before the handler exists and only read
    // afterwards.
    std::mutex mutex;
    QHash<QByteArray, QString> pending;                        // "/upload/<slot>" -> "/media/up_<id>.<ext>"
    QHash<QString, std::pair<QByteArray, QByteArray>> stored;  // media path -> bytes, content type
};

constexpr qint64 kUploadMaxBytes = 134'217'728;

// Expects a lower-case extension without its dot and returns an empty array for an unknown one.
// The table is therefore also the list of what uploadSlot accepts: a new entry here opens uploads
// of that kind.
QByteArray contentTypeFor(const QString &ext) {
    static const QHash<QString, QByteArray> types{{"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},
                                                  {"png", "image/png"},        {"gif", "image/gif"},
                                                  {"webp", "image/webp"},      {"mp4", "video/mp4"},
                                                  {"mov", "video/quicktime"},  {"webm", "video/webm"},
                                                  {"mkv", "video/x-matroska"}, {"m4a", "audio/mp4"},
                                                  {"mp3", "audio/mpeg"},       {"ogg", "audio/ogg"},
                                                  {"opus", "audio/opus"},      {"wav", "audio/wav"},
                                                  {"pdf", "application/pdf"},  {"txt", "text/plain"},
                                                  {"zip", "application/zip"},  {"json", "application/json"},
                                                  {"svg", "image/svg+xml"},    {"bin", "application/octet-stream"}};
    return types.value(ext);
}

// Two 64-bit numbers in lower-case hex without padding, so the length varies up to 32 digits.
// uploadedObject's pattern relies on these characters.
QString randomId() {
    return QString::number(QRandomGenerator::global()->generate64(), 16) +
           QString::number(QRandomGenerator::global()->generate64(), 16);
}

// A slot for one upload: bearer required, a known extension (400 otherwise, so the client asks
// again as "bin"), at most 128 MiB.
FakeHttpsServer::Response uploadSlot(const FakeHttpsServer::Request &request, const QString &base, Uploads &uploads) {
    if (!request.headers.value("authorization").startsWith("Bearer ")) return {.status = 401};
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // Lower-cased for the type lookup and for the stored path alike: "JPG" becomes "jpg", which
    // the pattern for reading from disk also needs.
    const QString ext = body.value(QLatin1String("ext")).toString().toLower();
    const QByteArray type = contentTypeFor(ext);
    if (type.isEmpty()) return {.status = 400};
    // This is the size the client declares. Exactly 134217728 passes and one byte more gets 413; a
    // missing size reads as 0 and passes.
    if (body.value(QLatin1String("size")).toInteger() > kUploadMaxBytes) return {.status = 413};
    // The upload address and the media path get separate random ids, and only the pending table
    // connects them.
    const QByteArray slot = "/upload/" + randomId().toLatin1();
    const QString path = QStringLiteral("/media/up_") + randomId() + QLatin1Char('.') + ext;
    {
        std::lock_guard lock(uploads.mutex);
        uploads.pending.insert(slot, path);
    }
    const QJsonObject answer{{"uploadUrl", base + QString::fromLatin1(slot)},
                             {"path", path},
                             {"contentType", QString::fromLatin1(type)},
                             {"maxBytes", kUploadMaxBytes}};
    return {.body = QJsonDocument(answer).toJson(QJsonDocument::Compact),
            .headers = {{"Content-Type", "application/json"}}};
}

// A slot works once: the entry is removed on the first PUT, so a second one to the same address
// gets 403, as does an unknown address.
FakeHttpsServer::Response storeUpload(const FakeHttpsServer::Request &request, Uploads &uploads) {
    std::lock_guard lock(uploads.mutex);
    const auto slot = uploads.pending.constFind(request.path);
    if (slot == uploads.pending.constEnd()) return {.status = 403};
    // Copied out before the erase, which invalidates the iterator.
    const QString path = slot.value();
    uploads.pending.erase(slot);
    // The type kept in memory is the one sent with the PUT. An object read back from the folder
    // gets its type from the extension instead.
    uploads.stored.insert(path, {request.body, request.headers.value("content-type")});
    if (!uploads.storeDir.isEmpty()) {
        // The name is the backend's own ("up_" and random hex, a known extension).
        QDir().mkpath(uploads.storeDir);
        // Only the last part of the path names the file: "/media/up_ab12.png" is written as
        // "up_ab12.png". If the file cannot be opened, the object is still served from memory
        // during this run.
        QFile file(uploads.storeDir + QLatin1Char('/') + path.section(QLatin1Char('/'), -1));
        if (file.open(QIODevice::WriteOnly)) file.write(request.body);
    }
    return {.status = 200};
}

// The fixed demo files are asked first, in this order, and the first one that knows the path
// answers. The drawn pictures come last.
FakeHttpsServer::Response media(const FakeHttpsServer::Request &request) {
    if (const auto clip = demoClipFile(QString::fromLatin1(request.path)))
        return {.body = clip->first, .headers = {{"Content-Type", clip->second}}};
    if (const auto sticker = demoStickerFile(QString::fromLatin1(request.path)))
        return {.body = sticker->first, .headers = {{"Content-Type", sticker->second}}};
    if (const auto story = demoStoryFile(QString::fromLatin1(request.path)))
        return {.body = story->first, .headers = {{"Content-Type", story->second}}};
    if (const auto album = demoAlbumFile(QString::fromLatin1(request.path)))
        return {.body = album->first, .headers = {{"Content-Type", album->second}}};
    if (const auto document = demoDocumentFile(QString::fromLatin1(request.path)))
        return {.body = document->first, .headers = {{"Content-Type", document->second}}};
    if (const auto file = demoFile(QString::fromLatin1(request.path)))
        return {.body = file->first, .headers = {{"Content-Type", file->second}}};
    // "/media/demo_<user id>.png" and its renditions "_160" and "_512".
    static const QRegularExpression avatar(QStringLiteral("^/media/demo_(u_[a-z]+?)(?:_(160|512))?\\.png$"));
    // "/media/demo_photo_<name>.png" and its renditions: the demo photo messages.
    static const QRegularExpression photo(QStringLiteral("^/media/demo_photo_([a-z]+?)(?:_(160|512))?\\.png$"));
    // "/media/demo_photo_sunset_160.png" gives the name "sunset" and a short side of 160. Without
    // a suffix the side is 640. The name alone sets the tint, so the renditions match in colour.
    const QRegularExpressionMatch picture = photo.match(QString::fromLatin1(request.path));
    if (picture.hasMatch()) {
        const int side = picture.captured(2).isEmpty() ? 640 : picture.captured(2).toInt();
        return {.body = landscape(picture.captured(1), side), .headers = {{"Content-Type", "image/png"}}};
    }
    const QRegularExpressionMatch match = avatar.match(QString::fromLatin1(request.path));
    // The pattern takes only lower-case letters after "u_", so a user id with digits in it gets
    // 404 here.
    if (!match.hasMatch()) return {.status = 404};
    const int size = match.captured(2).isEmpty() ? 640 : match.captured(2).toInt();
    return {.body = portrait(match.captured(1), size), .headers = {{"Content-Type", "image/png"}}};
}

// An uploaded object, from memory or, for one of an earlier run, from the store folder.
FakeHttpsServer::Response uploadedObject(const FakeHttpsServer::Request &request, Uploads &uploads) {
    // Held while the file is read too. storeUpload writes under the same mutex and closes its file
    // before releasing it, so a half-written object is not served.
    std::lock_guard lock(uploads.mutex);
    const QString path = QString::fromLatin1(request.path);
    const auto object = uploads.stored.constFind(path);
    if (object != uploads.stored.constEnd())
        return FakeHttpsServer::Response{.body = object->first, .headers = {{"Content-Type", object->second}}};
    // Only names this backend makes are read from disk.
    static const QRegularExpression ours(QStringLiteral("^/media/up_[0-9a-f]+\\.([a-z0-9]{1,8})$"));
    // A name with a further slash or with ".." does not match, so the path cannot lead out of the
    // store folder.
    const QRegularExpressionMatch match = ours.match(path);
    if (uploads.storeDir.isEmpty() || !match.hasMatch()) return FakeHttpsServer::Response{.status = 404};
    QFile file(uploads.storeDir + QLatin1Char('/') + path.section(QLatin1Char('/'), -1));
    if (!file.open(QIODevice::ReadOnly)) return FakeHttpsServer::Response{.status = 404};
    return FakeHttpsServer::Response{.body = file.readAll(),
                                     .headers = {{"Content-Type", contentTypeFor(match.captured(1))}}};
}

// The order of the GET lines matters: uploads must be picked out before the general one, since
// media() does not look in the uploads.
FakeHttpsServer::Response answer(const FakeHttpsServer::Request &request, const DemoMedia::DeviceKeys &deviceKeys,
                                 Uploads &uploads, const QString &base) {
    if (request.method == "POST" && request.path == "/media-sign") return sign(request);
    if (request.method == "POST" && request.path == "/e2ee-keys") return registerDevice(request, deviceKeys);
    if (request.method == "POST" && request.path == "/upload-url") return uploadSlot(request, base, uploads);
    if (request.method == "POST" && request.path == "/transcribe") return transcribeAnswer(request);
    if (request.method == "PUT" && request.path.startsWith("/upload/")) return storeUpload(request, uploads);
    if (request.method == "GET" && request.path.startsWith("/media/up_")) return uploadedObject(request, uploads);
    if (request.method == "GET") return media(request);
    return FakeHttpsServer::Response{.status = 404};
}

}  // namespace

// Gives other sources the built-in media alone, without uploads, signing or byte ranges.
FakeHttpsServer::Response demoMediaAnswer(const FakeHttpsServer::Request &request) { return media(request); }

// The handler outlives this constructor, so it shares ownership of the uploads. The server's base
// address is read once, here, and goes into every upload address handed out later.
DemoMedia::DemoMedia(DeviceKeys deviceKeys, QString storeDir) {
    auto uploads = std::make_shared<Uploads>();
    uploads->storeDir = std::move(storeDir);
    _server.setHandler([deviceKeys = std::move(deviceKeys), uploads, extra = _extra,
                        base = _server.base()](const FakeHttpsServer::Request &request) {
        // Looked up again on each request, so a function set after construction takes effect. What
        // it returns goes out unchanged, without the byte-range step below; an empty result lets
        // the request continue.
        if (*extra) {
            if (std::optional<FakeHttpsServer::Response> answer = (*extra)(request)) return *answer;
        }
        // This calls the function answer(); the variable of the same name above exists only inside
        // its own if.
        FakeHttpsServer::Response response = answer(request, deviceKeys, *uploads, base);
        // Players stream clips and videos by byte ranges, to start at once and to seek.
        if (request.method == "GET" && request.path.startsWith("/media/"))
            return withByteRange(request, std::move(response));
        return response;
    });
}

}  // namespace local_backend
