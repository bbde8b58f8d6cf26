#include "platform/clipboard/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace platform {

namespace {
Clipboard *gOverride = nullptr;
}

Clipboard &Clipboard::instance() {
    static SystemClipboard system;
    return gOverride ? *gOverride : system;
}

void Clipboard::setInstance(Clipboard *clipboard) { gOverride = clipboard; }

void SystemClipboard::setText(const QString &text) {
    if (QClipboard *board = QGuiApplication::clipboard()) board->setText(text);
}

QString SystemClipboard::text() const {
    QClipboard *board = QGuiApplication::clipboard();
    return board ? board->text() : QString();
}

}  // namespace platform
