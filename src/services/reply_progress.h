#pragma once
// Waiting on a network reply from a coroutine: resume at its next sign of progress (head, data,
// end, error) or after a timeout, or at its end. The attachment reader and the media cache use it.

#include <QCoreApplication>
#include <QMetaObject>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>
#include <utility>

/// Resumes the awaiting coroutine from the event loop once the reply makes any progress (head,
/// data, end, error) or `timeout` has passed; gives false on the timeout. Signals that fire after
/// the first one are ignored; the watcher object deletes itself.
class ReplyProgress {
public:
    ReplyProgress(QNetworkReply *reply, std::chrono::milliseconds timeout)
        : _reply(reply),
          _timeout(timeout) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle) {
        auto *watcher = new QObject();
        std::shared_ptr<State> state = _state;
        auto wake = [watcher, handle, state](bool hasProgressed) {
            if (state->isWoken) return;
            state->isWoken = true;
            state->hasProgressed = hasProgressed;
            // Resume outside the reply's signal, so that the coroutine may drop the reply.
            QTimer::singleShot(0, watcher, [watcher, handle] {
                watcher->deleteLater();
                handle.resume();
            });
        };
        QObject::connect(_reply, &QNetworkReply::metaDataChanged, watcher, [wake] { wake(true); });
        QObject::connect(_reply, &QNetworkReply::readyRead, watcher, [wake] { wake(true); });
        QObject::connect(_reply, &QNetworkReply::finished, watcher, [wake] { wake(true); });
        QObject::connect(_reply, &QNetworkReply::errorOccurred, watcher, [wake] { wake(true); });
        auto *timer = new QTimer(watcher);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, watcher, [wake] { wake(false); });
        timer->start(_timeout);
    }

    bool await_resume() const noexcept { return _state->hasProgressed; }

private:
    struct State {
        bool isWoken = false;
        bool hasProgressed = false;
    };

    QNetworkReply *_reply;
    std::chrono::milliseconds _timeout;
    std::shared_ptr<State> _state = std::make_shared<State>();
};

/// Resumes the awaiting coroutine from the event loop once the reply has finished or has been
/// destroyed: a closing network manager deletes its replies without finishing them, and a
/// coroutine that waited for the finish alone would stay suspended for ever. The coroutine tells
/// the two apart by a QPointer to the reply.
class ReplyEnd {
public:
    explicit ReplyEnd(QNetworkReply *reply)
        : _reply(reply) {}

    bool await_ready() const noexcept { return !_reply || _reply->isFinished(); }

    void await_suspend(std::coroutine_handle<> handle) {
        auto *watcher = new QObject();
        auto wake = [watcher, handle, isWoken = std::make_shared<bool>(false)] {
            if (std::exchange(*isWoken, true)) return;
            // Resume outside the reply's signal or destructor, so that the coroutine may drop
            // the reply and nothing resumes inside the manager's teardown.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [watcher, handle] {
                    delete watcher;
                    handle.resume();
                },
                Qt::QueuedConnection);
        };
        QObject::connect(_reply, &QNetworkReply::finished, watcher, wake);
        QObject::connect(_reply, &QObject::destroyed, watcher, wake);
    }

    void await_resume() const noexcept {}

private:
    QPointer<QNetworkReply> _reply;
};

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const {
        reply->abort();
        reply->deleteLater();
    }
};
using ReplyHandle = std::unique_ptr<QNetworkReply, ReplyDeleter>;
