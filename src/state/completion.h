#pragma once
// A one-shot completion that several coroutines can wait for: the "done" flag of a restore or a
// save chain. Made either pending or already completed; completing it twice changes nothing.

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

class Completion : public QObject {
    Q_OBJECT
public:
    explicit Completion(bool done = false, QObject *parent = nullptr)
        : QObject(parent),
          _done(done) {}

    bool isDone() const { return _done; }
    void complete() {
        if (_done) return;
        _done = true;
        Q_EMIT completed();
    }

    /// Resumes once the completion is done (at once when it already is).
    static QCoro::Task<> wait(QPointer<Completion> completion) {
        if (!completion || completion->isDone()) co_return;
        co_await qCoro(completion.data(), &Completion::completed);
    }

Q_SIGNALS:
    void completed();

private:
    bool _done;
};
