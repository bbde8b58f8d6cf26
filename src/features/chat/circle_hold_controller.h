#pragma once
// CircleHoldController: the shared state of one round-video hold. The composer's record gesture
// writes into it, the round video recorder reads it and writes the time label back. One per hold;
// every operation notifies only when it changed something.

#include <QObject>
#include <QString>

class CircleHoldController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    double progress() const { return _progress; }
    bool locked() const { return _locked; }
    bool cancelled() const { return _cancelled; }
    bool finished() const { return _finished; }
    const QString &timeLabel() const { return _timeLabel; }
    bool paused() const { return _paused; }
    /// Neither locked, cancelled nor finished.
    bool inProgress() const { return !_locked && !_cancelled && !_finished; }

    /// Ignored once locked, cancelled or finished; a progress of 1 or more locks.
    void update(double progress);
    void tick(const QString &label);
    void cancelNow();
    /// The pointer was released: unless locked, cancelled or finished.
    void finish();
    /// The send button of a locked hold: unless cancelled or finished.
    void finishNow();
    void pauseToggle();
    /// The recorder turns an early finish into a locked hold.
    void lockAfterEarlyFinish();
    /// Tells the listeners without a change (recording started).
    void notify() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();

private:
    double _progress = 0;
    bool _locked = false;
    bool _cancelled = false;
    bool _finished = false;
    QString _timeLabel = QStringLiteral("0:00");
    bool _paused = false;
};
