/*
 * Moves text and images between the program and the desktop clipboard, with a replaceable
 * process-wide instance. Encoded images pass through one size-limited decoder, whether bound for
 * the system clipboard or only recorded in memory.
 */
#include "platform/clipboard/clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QGuiApplication>
#include <QImageReader>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

namespace platform {

namespace {
Clipboard *gClipboardOverride = nullptr;
}

// The override is looked up on each call, so a reference kept from earlier does not follow a later
// setInstance().
Clipboard &Clipboard::instance() {
    static SystemClipboard system;
    return gClipboardOverride ? *gClipboardOverride : system;
}

void Clipboard::setInstance(Clipboard *clipboard) { gClipboardOverride = clipboard; }

void SystemClipboard::setText(const QString &text) {
    if (QClipboard *board = QGuiApplication::clipboard()) board->setText(text);
}

QString SystemClipboard::text() const {
    QClipboard *board = QGuiApplication::clipboard();
    return board ? board->text() : QString();
}

QByteArray SystemClipboard::imagePng() const {
    QClipboard *board = QGuiApplication::clipboard();
    if (!board) return {};
    const QImage image = board->image();
    if (image.isNull()) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return {};
    return bytes;
}

namespace {
constexpr int kDecodeLimitMb = 256;  // the media path's decode limit
}

QImage Clipboard::decodeImage(const QByteArray &encoded) {
    QBuffer buffer;
    buffer.setData(encoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // An image needing more memory than this fails to decode: 10000x8000 at 4 bytes a pixel is
    // about 305 MB, over the limit.
    reader.setAllocationLimit(kDecodeLimitMb);
    // Applies the orientation stored in the file, which would be lost once only pixels are passed
    // on.
    reader.setAutoTransform(true);
    return reader.read();
}

QFuture<bool> Clipboard::setImage(QByteArray encoded) {
    // The decode runs on the pool; the clipboard itself is only touched on the UI thread.
    return QtConcurrent::run([encoded] { return decodeImage(encoded); })
        .then(QCoreApplication::instance(), [](const QImage &image) {
            if (image.isNull()) return false;
            QClipboard *board = QGuiApplication::clipboard();
            if (!board) return false;
            board->setImage(image);
            return true;
        });
}

QFuture<bool> RecordingClipboard::setImage(QByteArray encoded) {
    // Bytes that do not decode are recorded too, but image keeps the last ones that did.
    images << encoded;
    const bool ok = !decodeImage(encoded).isNull();
    if (ok) image = encoded;
    return QtFuture::makeReadyFuture(ok);
}

}  // namespace platform
