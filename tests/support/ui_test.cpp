#include "support/ui_test.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QPixmap>
#include <QThread>
#include <QWidget>

namespace ui_test {

// Event loop passes that one turn makes at most while each still handles something.
constexpr int kMaxPassesPerTurn = 100;

// One turn of the event loop: all that is waiting, and what the events handled in it post in
// turn (a relayout, a repaint, the deletion of a replaced widget), however long a busy machine
// takes over them. A time cap per turn would leave those for after the test has looked; the
// passes are bounded against a source that never rests.
void drainEvents() {
    QAbstractEventDispatcher *dispatcher = QCoreApplication::eventDispatcher();
    for (int pass = 0; pass < kMaxPassesPerTurn && dispatcher->processEvents(QEventLoop::AllEvents); ++pass) {}
}

}  // namespace ui_test

namespace testing_support {

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        ui_test::drainEvents();
        QThread::msleep(1);
    }
    return true;
}

void pump(std::chrono::milliseconds duration) {
    QDeadlineTimer deadline(duration);
    do {
        ui_test::drainEvents();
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
