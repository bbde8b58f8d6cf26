// The call engine's live events, ends by the server, resync, the call screen's mirror, invites,
// moderation and the lobby.

#include "state/call_engine.h"

#include "l10n/l10n.h"
#include "services/facade_failure.h"
#include "state/app_call_host.h"
#include "state/app_state_background.h"
#include "state/call_engine_detail.h"

void CallEngine::onEvent(const tolvar::CallEvent &event) {
    const tolvar::CallInfo &record = event.call();
    const QString id = call_engine_detail::qstr(record.call_id());
    if (id.isEmpty()) return;
    const QString kind = call_engine_detail::qstr(event.kind());
    call_engine_detail::log(QStringLiteral("event ") + kind + QLatin1Char(' ') + id);
    const bool elsewhere = kind == QLatin1String("answered_elsewhere") || kind == QLatin1String("declined_elsewhere");
    const bool gone = kind == QLatin1String("ended") || elsewhere;

    if (info && _infoId() == id) {
        if (kind == QLatin1String("ended") || record.state() == tolvar::CALL_ENDED) _remoteEnded(record);
        else if (!elsewhere) _apply(record);
        return;
    }
    if (!incoming || incoming->callId != id) {
        if (kind == QLatin1String("ringing")) _ring(record);
        else if (gone) _dismissElsewhere(id);
        return;
    }
    // The pending ring.
    if (gone) {
        _clearRing(id);
    } else if (kind == QLatin1String("missed") || kind == QLatin1String("declined")) {
        const std::optional<QString> self = _selfId();
        if (self && call_engine_detail::qstr(event.actor_id()) == *self) _clearRing(id);
    } else if (record.state() == tolvar::CALL_ENDED || !_ringsMe(record)) {
        _clearRing(id);
    }
}

QString CallEngine::_endText(const tolvar::CallInfo &record) {
    switch (record.end_reason()) {
    case tolvar::CALL_END_DECLINED: return l10n::tr("Вызов отклонён");
    case tolvar::CALL_END_BUSY: return l10n::tr("Занят");
    case tolvar::CALL_END_MISSED: return l10n::tr("Не отвечает");
    case tolvar::CALL_END_FAILED: return l10n::tr("Не удалось соединиться. Проверьте интернет");
    default: return {};
    }
}

void CallEngine::_remoteEnded(const tolvar::CallInfo &record) {
    if (!_running()) return;
    const std::optional<QString> self = _selfId();
    const bool unansweredCaller =
        self && call_engine_detail::qstr(record.caller_id()) == *self && record.answered_at_ms() == 0;
    const QString text =
        unansweredCaller || record.end_reason() == tolvar::CALL_END_FAILED ? _endText(record) : QString();
    call_engine_detail::log(QStringLiteral("ended by server: ") +
                            QString::fromStdString(tolvar::CallEndReason_Name(record.end_reason())));
    _finish(true);
    if (!text.isEmpty()) _host.toast(text);
}

QCoro::Task<> CallEngine::resync() {
    std::weak_ptr<int> life = _life;
    QList<tolvar::CallInfo> calls;
    const QString currentId = _infoId();
    try {
        calls = co_await _signaling->active();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (life.expired()) co_return;
        call_engine_detail::log(QStringLiteral("resync: ") + errorText(error));
        co_return;
    }
    if (life.expired()) co_return;
    const auto listed = [&calls](const QString &id) -> const tolvar::CallInfo * {
        for (const tolvar::CallInfo &c : calls)
            if (call_engine_detail::qstr(c.call_id()) == id) return &c;
        return nullptr;
    };
    if (_running() && info && !listed(_infoId())) {
        tolvar::CallInfo ended = *info;
        ended.set_state(tolvar::CALL_ENDED);
        _remoteEnded(ended);
    }
    if (incoming) {
        const QString ringId = incoming->callId;
        const tolvar::CallInfo *c = listed(ringId);
        if (!c || !_ringsMe(*c)) _clearRing(ringId);
    }
    for (const tolvar::CallInfo &c : std::as_const(calls)) {
        if (!currentId.isEmpty() && call_engine_detail::qstr(c.call_id()) == currentId) _apply(c);
        else _ring(c);
    }
}

QString CallEngine::_sig() const {
    if (!call) return {};
    const QChar field(0x0001);
    const QChar inner(0x0002);
    QStringList parts{call->phase, call_engine_detail::flag(call->muted), call_engine_detail::flag(call->group),
                      call_engine_detail::flag(call->lobby)};
    for (const Participant &p : call->participants)
        parts << p.id + inner + call_engine_detail::flag(p.micOn) + inner + p.name;
    return parts.join(field);
}

void CallEngine::mirror(const CallSnapshot &snapshot) {
    if (!call || snapshot.chatId != call->chatId) return;
    const QString before = _sig();
    const std::optional<QString> self = _selfId();
    call->muted = snapshot.muted;
    QList<Participant> participants;
    participants.reserve(snapshot.participants.size());
    for (const CallPartInfo &line : snapshot.participants) {
        QString id = line.identity.section(QLatin1Char('#'), 0, 0);
        if (self && id == *self) id = QStringLiteral("me");
        participants.append({.id = id, .name = line.name, .micOn = line.micOn, .speaking = line.speaking});
    }
    call->participants = participants;
    if (_sig() != before) _changed();
}

QCoro::Task<> CallEngine::invite(QStringList userIds) {
    const QString id = _infoId();
    if (id.isEmpty() || userIds.isEmpty()) co_return;
    std::weak_ptr<int> life = _life;
    try {
        co_await _signaling->invite(id, userIds);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (life.expired()) co_return;
        _host.toast(LiveKitRoom::friendlyCallError(error));
        co_return;
    }
    if (life.expired()) co_return;
    if (call) call->group = true;
    _changed();
}

QCoro::Task<> CallEngine::moderate(QString userId, bool kick) {
    const QString id = _infoId();
    if (id.isEmpty()) co_return;
    std::weak_ptr<int> life = _life;
    try {
        if (kick) co_await _signaling->kick(id, userId);
        else co_await _signaling->mute(id, userId);
    } catch (...) {
        if (life.expired()) co_return;
        _host.toast(kick ? l10n::tr("Не удалось исключить") : l10n::tr("Не удалось выключить микрофон"));
    }
}

QCoro::Task<> CallEngine::joinFromLobby(bool camera, bool microphone) {
    if (!call || !_room) co_return;
    LiveKitRoom *room = _room.get();
    room->prepare(camera, microphone);
    call->lobby = false;
    _changed();
    std::weak_ptr<int> life = _life;
    co_await room->connect();
    if (life.expired() || _room.get() != room) co_return;
    if (microphone && room->phase() == LkPhase::connected) co_await room->publishDeferredMic();
}
