#pragma once
// A call service for the call engine's tests: records every request as one line ("StartCall
// dm_a video", "HangupCall c1"), answers from queued replies or failures per method (else a
// default reply), and can hold a method's replies until the test releases them.

#include "services/call_signaling.h"
#include "services/rpc_error.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QSet>
#include <QCoro/QCoroTimer>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

namespace testing_support {

class ScriptedCallSignaling final : public CallSignaling {
public:
    using Reply = std::variant<tolvar::CallJoin, RpcError>;

    QStringList sent;
    /// Replies of StartCall, JoinCall and AcceptCall, first in first out; `defaultJoin` after.
    QHash<QString, QList<Reply>> replies;
    tolvar::CallJoin defaultJoin;
    /// Failures of the methods without a reply of their own (DeclineCall, HangupCall, …).
    QHash<QString, QList<RpcError>> failures;
    QList<tolvar::CallInfo> activeCalls;
    /// Methods whose replies wait for `release`.
    QSet<QString> held;

    int count(const QString &prefix) const {
        int n = 0;
        for (const QString &line : sent)
            if (line.startsWith(prefix)) ++n;
        return n;
    }
    /// Lets the held calls of `method` answer (on the next turn of the event loop).
    void release(const QString &method) {
        held.remove(method);
        const QList<std::shared_ptr<bool>> waiting = _waiting.take(method);
        for (const auto &open : waiting) *open = true;
    }

    QCoro::Task<tolvar::CallJoin> start(QString chatId, bool video) override {
        sent << QStringLiteral("StartCall ") + chatId + (video ? QStringLiteral(" video") : QString());
        return _join(QStringLiteral("StartCall"));
    }
    QCoro::Task<tolvar::CallJoin> join(QString callId) override {
        sent << QStringLiteral("JoinCall ") + callId;
        return _join(QStringLiteral("JoinCall"));
    }
    QCoro::Task<tolvar::CallJoin> accept(QString callId) override {
        sent << QStringLiteral("AcceptCall ") + callId;
        return _join(QStringLiteral("AcceptCall"));
    }
    QCoro::Task<> decline(QString callId) override {
        sent << QStringLiteral("DeclineCall ") + callId;
        return _ack(QStringLiteral("DeclineCall"));
    }
    QCoro::Task<> hangup(QString callId) override {
        sent << QStringLiteral("HangupCall ") + callId;
        return _ack(QStringLiteral("HangupCall"));
    }
    QCoro::Task<> invite(QString callId, QStringList userIds) override {
        sent << QStringLiteral("InviteToCall ") + callId + QLatin1Char(' ') + userIds.join(QLatin1Char(','));
        return _ack(QStringLiteral("InviteToCall"));
    }
    QCoro::Task<> mute(QString callId, QString userId) override {
        sent << QStringLiteral("MuteParticipant ") + callId + QLatin1Char(' ') + userId;
        return _ack(QStringLiteral("MuteParticipant"));
    }
    QCoro::Task<> kick(QString callId, QString userId) override {
        sent << QStringLiteral("KickParticipant ") + callId + QLatin1Char(' ') + userId;
        return _ack(QStringLiteral("KickParticipant"));
    }
    QCoro::Task<QList<tolvar::CallInfo>> active() override {
        sent << QStringLiteral("ActiveCalls");
        return _active();
    }
    QCoro::Task<> registerVoipToken(QString token, QString platform) override {
        sent << QStringLiteral("RegisterVoipToken ") + token + QLatin1Char(' ') + platform;
        return _ack(QStringLiteral("RegisterVoipToken"));
    }

private:
    QCoro::Task<> _gate(QString method) {
        if (!held.contains(method)) co_return;
        auto open = std::make_shared<bool>(false);
        _waiting[method].append(open);
        while (!*open) co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    }
    QCoro::Task<tolvar::CallJoin> _join(QString method) {
        co_await _gate(method);
        QList<Reply> &queue = replies[method];
        if (queue.isEmpty()) co_return defaultJoin;
        const Reply reply = queue.takeFirst();
        if (const RpcError *error = std::get_if<RpcError>(&reply)) throw *error;
        co_return std::get<tolvar::CallJoin>(reply);
    }
    QCoro::Task<> _ack(QString method) {
        co_await _gate(method);
        QList<RpcError> &queue = failures[method];
        if (!queue.isEmpty()) throw queue.takeFirst();
    }
    QCoro::Task<QList<tolvar::CallInfo>> _active() {
        co_await _gate(QStringLiteral("ActiveCalls"));
        QList<RpcError> &queue = failures[QStringLiteral("ActiveCalls")];
        if (!queue.isEmpty()) throw queue.takeFirst();
        co_return activeCalls;
    }

    QHash<QString, QList<std::shared_ptr<bool>>> _waiting;
};

}  // namespace testing_support
