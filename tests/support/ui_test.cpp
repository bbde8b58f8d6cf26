#include "support/ui_test.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QPixmap>
#include <QThread>
#include <QWidget>

namespace testing_support {

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void pump(std::chrono::milliseconds duration) {
    QDeadlineTimer deadline(duration);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    } while (!deadline.hasExpired());
}

QString savePicture(QWidget &widget, const QString &name) {
    QDir().mkpath(QStringLiteral(HADREL_TEST_PICTURE_DIR));
    const QString file = QDir(QStringLiteral(HADREL_TEST_PICTURE_DIR)).filePath(name + QStringLiteral(".png"));
    widget.grab().save(file);
    return file;
}

QString sourcePath(const QString &relative) { return QDir(QStringLiteral(HADREL_SOURCE_DIR)).filePath(relative); }

QString sharedDir() { return qEnvironmentVariable("HADREL_SHARED_DIR", QStringLiteral(HADREL_SHARED_DIR)); }

}  // namespace testing_support
