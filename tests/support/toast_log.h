#pragma once
// Every toast a window's state showed while the log watched it, oldest first: the state keeps
// only the toast on screen, so tests that check a sequence of toasts (or that none came) read
// them here. Each toast has a life timer of its own, so the same text shown twice is logged
// twice.

#include "state/app_state.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <memory>

namespace testing_support {

class ToastLog {
public:
    ToastLog() = default;
    explicit ToastLog(AppState &state) { watch(state); }

    /// Watches `state` from now on (instead of an earlier one), starting with an empty log.
    void watch(AppState &state) {
        _context = std::make_unique<QObject>();
        _texts.clear();
        _timer = state.composer._toastTimer.data();
        QObject::connect(&state, &AppState::changed, _context.get(), [this, &state] {
            const QTimer *timer = state.composer._toastTimer.data();
            if (timer != _timer && state.composer.toast) _texts.append(*state.composer.toast);
            _timer = timer;
        });
    }
    void clear() { _texts.clear(); }
    const QStringList &texts() const { return _texts; }
    bool contains(const QString &text) const { return _texts.contains(text); }
    qsizetype count(const QString &text) const { return _texts.count(text); }

private:
    std::unique_ptr<QObject> _context;
    QStringList _texts;
    const QTimer *_timer = nullptr;  // the life timer of the toast last seen; only compared
};

}  // namespace testing_support
