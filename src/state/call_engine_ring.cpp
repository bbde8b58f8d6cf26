// The call engine's ring slot: ringing, clearing, declining, native acceptance and call pushes.

#include "state/call_engine.h"

#include "services/facade_failure.h"
#include "state/app_call_host.h"
#include "state/app_state_background.h"
#include "state/call_engine_detail.h"
#include "state/call_time.h"

void CallEngine::_ring(const tolvar::CallInfo &record) {
    const QString id = call_engine_detail::qstr(record.call_id());
    if (id.isEmpty() || _isDone(id) || record.state() == tolvar::CALL_ENDED) return;
    const std::optional<QString> self = _selfId();
    const tolvar::CallMember *mine = nullptr;
    for (const tolvar::CallMember &member : record.members()) {
        if (self && call_engine_detail::qstr(member.user_id()) == *self) {
            mine = &member;
            break;
        }
    }
    if (!mine || mine->state() != tolvar::CALL_MEMBER_RINGING) return;
    if (incoming) return;
    if (_running() && record.group()) return;

    const QString chatId = call_engine_detail::qstr(record.chat_id());
    const CallChatLook look = _host.chatLook(chatId);
    const QString chatName = call_engine_detail::qstr(record.chat_name());
    const QString callerName = call_engine_detail::qstr(record.caller_name());
    IncomingRing ring;
    ring.callId = id;
    ring.chatId = chatId;
    ring.mode = record.video() ? QStringLiteral("video") : QStringLiteral("audio");
    ring.callerName =
        record.group() ? (chatName.isEmpty() ? look.name : chatName) : (callerName.isEmpty() ? look.name : callerName);
    ring.callerId = call_engine_detail::qstr(record.caller_id());
    ring.initials = look.initials;
    ring.group = record.group();
    incoming = ring;
    call_engine_detail::log(QStringLiteral("ringing ") + id + QStringLiteral(" from ") + ring.callerId);
    _platform->showIncoming(ring, _host.appForeground());
    appstate::logged(_platform->startIncomingRing(), "call ring");
    _ringTimer = _time.after(kRingTimeoutMs, [this, id] {
        if (!incoming || incoming->callId != id) return;
        _markDone(id);
        _clearIncoming();
        _changed();
    });
    _changed();
}

void CallEngine::_clearIncoming() {
    _ringTimer.reset();
    if (!incoming) return;
    const IncomingRing ring = *incoming;
    incoming.reset();
    _platform->hideIncoming(ring);
    appstate::logged(_env.platform.sounds.stopRing(), "call ring stop");
}

bool CallEngine::_ringsMe(const tolvar::CallInfo &record) const {
    const std::optional<QString> self = _selfId();
    for (const tolvar::CallMember &member : record.members()) {
        if (self && call_engine_detail::qstr(member.user_id()) == *self)
            return member.state() == tolvar::CALL_MEMBER_RINGING;
    }
    return true;
}

void CallEngine::_clearRing(const QString &callId) {
    _markDone(callId);
    _clearIncoming();
    _changed();
}

void CallEngine::_dismissElsewhere(const QString &callId) {
    _markDone(callId);
    if (_acceptingId != callId) _platform->dismissNative(callId);
}

QCoro::Task<> CallEngine::decline(QString callId) {
    if (!incoming || (!callId.isEmpty() && callId != incoming->callId)) co_return;
    const QString id = incoming->callId;
    _clearIncoming();
    _markDone(id);
    _changed();
    std::weak_ptr<int> life = _life;
    try {
        co_await _signaling->decline(id);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (life.expired()) co_return;
        call_engine_detail::log(QStringLiteral("decline ") + id + QStringLiteral(": ") + errorText(error));
    }
}

QCoro::Task<> CallEngine::acceptFromNative(QMap<QString, QString> payload) {
    const QString callId = payload.value(QStringLiteral("call_id"));
    if (callId.isEmpty()) co_return;
    if (!incoming || incoming->callId != callId) {
        if (_running() && _infoId() == callId) co_return;
        _done.remove(callId);
        IncomingRing ring;
        ring.callId = callId;
        ring.chatId = payload.value(QStringLiteral("chat_id"));
        ring.mode = payload.value(QStringLiteral("mode")) == QLatin1String("video") ? QStringLiteral("video")
                                                                                    : QStringLiteral("audio");
        ring.callerName = payload.value(QStringLiteral("caller_name"));
        ring.callerId = payload.value(QStringLiteral("caller_id"));
        ring.group = payload.value(QStringLiteral("group")) == QLatin1String("true");
        incoming = ring;
    }
    co_await accept(callId);
}

QCoro::Task<> CallEngine::declineFromNative(QString callId) {
    if (incoming && incoming->callId == callId) {
        co_await decline(callId);
        co_return;
    }
    _markDone(callId);
    std::weak_ptr<int> life = _life;
    try {
        co_await _signaling->decline(callId);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (life.expired()) co_return;
        call_engine_detail::log(QStringLiteral("decline ") + callId + QStringLiteral(": ") + errorText(error));
    }
}

void CallEngine::onPush(const QMap<QString, QString> &payload) {
    const QString callId = payload.value(QStringLiteral("call_id"));
    if (callId.isEmpty()) return;
    const QString event = payload.value(QStringLiteral("event"));
    const QString callerId = payload.value(QStringLiteral("caller_id"));
    if (info && _infoId() == callId) {
        if (event != QLatin1String("ended")) return;
        tolvar::CallInfo ended;
        ended.set_call_id(callId.toStdString());
        ended.set_caller_id(callerId.toStdString());
        ended.set_state(tolvar::CALL_ENDED);
        _remoteEnded(ended);
        return;
    }
    const bool ringing = event == QLatin1String("ringing");
    tolvar::CallEvent ev;
    ev.set_kind(event.toStdString());
    tolvar::CallInfo *record = ev.mutable_call();
    record->set_call_id(callId.toStdString());
    record->set_caller_id(callerId.toStdString());
    record->set_state(ringing ? tolvar::CALL_RINGING : tolvar::CALL_ENDED);
    record->set_chat_id(payload.value(QStringLiteral("chat_id")).toStdString());
    record->set_chat_name(payload.value(QStringLiteral("chat_name")).toStdString());
    record->set_group(payload.value(QStringLiteral("group")) == QLatin1String("true"));
    record->set_video(payload.value(QStringLiteral("mode")) == QLatin1String("video"));
    record->set_caller_name(payload.value(QStringLiteral("caller_name")).toStdString());
    record->set_caller_avatar_url(payload.value(QStringLiteral("avatar_url")).toStdString());
    if (const std::optional<QString> self = _selfId()) {
        tolvar::CallMember *me = record->add_members();
        me->set_user_id(self->toStdString());
        me->set_state(ringing ? tolvar::CALL_MEMBER_RINGING : tolvar::CALL_MEMBER_MISSED);
    }
    onEvent(ev);
    if (ringing) appstate::logged(resync(), "call resync");
}

void CallEngine::reshowIncoming() {
    if (incoming) _platform->showIncoming(*incoming, _host.appForeground());
}

QCoro::Task<> CallEngine::registerVoipToken(QString token) {
    std::weak_ptr<int> life = _life;
    try {
        co_await _signaling->registerVoipToken(token, QStringLiteral("ios"));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (life.expired()) co_return;
        call_engine_detail::log(QStringLiteral("voip token: ") + errorText(error));
    }
}
