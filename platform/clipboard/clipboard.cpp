#include "platform/clipboard/clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QGuiApplication>

namespace platform {

namespace {
Clipboard *gClipboardOverride = nullptr;
}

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

}  // namespace platform
