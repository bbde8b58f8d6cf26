/*
 * Keeps one load monitor per engine, made on first request and found again among the engine's
 * direct children, and turns a mark into a deadline on that monitor's clock.
 */
#include "services/perf_monitor.h"

#include "platform/engine/engine.h"

#include <QWidget>

PerfMonitor &PerfMonitor::forEngine(platform::Engine *engine) {
    if (!engine) {
        static PerfMonitor *process = new PerfMonitor;  // lives for the process
        return *process;
    }
    if (auto *own = engine->findChild<PerfMonitor *>(QString(), Qt::FindDirectChildrenOnly)) return *own;
    return *new PerfMonitor(engine);
}

PerfMonitor &PerfMonitor::of(const QWidget *widget) { return forEngine(platform::Engine::of(widget)); }

PerfMonitor::PerfMonitor(QObject *parent)
    : QObject(parent) {
    _clock.start();
}

// A repeated mark replaces the deadline: marked at 100 ms it is 1600, marked again at 500 ms it is
// 2000.
void PerfMonitor::markChatOpened() { _chatOpenedUntil = nowMs() + kChatOpenedMs; }
void PerfMonitor::markChatScrolling() { _chatScrollingUntil = nowMs() + kChatScrollingMs; }
void PerfMonitor::markKeyboardMoving() { _keyboardMovingUntil = nowMs() + kKeyboardMovingMs; }
