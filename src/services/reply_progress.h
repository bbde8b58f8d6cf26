#pragma once
// Waiting on a network reply from a coroutine: resume at its next sign of progress (head, data,
// end, error) or after a timeout. The attachment reader and the media cache use it.

#include <QNetworkReply>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>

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

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const {
        reply->abort();
        reply->deleteLater();
    }
};
using ReplyHandle = std::unique_ptr<QNetworkReply, ReplyDeleter>;
