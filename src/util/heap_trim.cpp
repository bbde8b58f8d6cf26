#include "util/heap_trim.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace heap_trim {

void soon(std::chrono::milliseconds delay) {
#if defined(__GLIBC__)
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) return;
    // One timer for the process, owned by the application: it ends with it.
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(app);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, app, [] {
            // A trim walks every pool of the allocator: a few milliseconds that the window
            // does not wait for.
            QThreadPool::globalInstance()->start([] { malloc_trim(0); });
        });
    }
    timer->start(delay);
#else
    (void)delay;
#endif
}

}  // namespace heap_trim
