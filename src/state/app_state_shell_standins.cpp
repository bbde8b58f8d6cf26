// Stand-ins for the operations the window shell calls before their own topics land. Handlers
// record "name:arg|arg" in `standInCalls`; the field-change operations change exactly their
// fields and notify only on a change.

#include "state/app_state.h"

#include "l10n/l10n.h"
#include "models/guild.h"
#include "platform/preferences/preferences_store.h"
#include "state/call_engine.h"
#include "state/shell_prefs.h"
#include "state/stand_in_args.h"
#include "state/value_notifier.h"

#include <algorithm>

// ---- Live events --------------------------------------------------------------------------------

void AppState::onCallEvent(const tolvar::CallEvent &) { standInCalls.append(QStringLiteral("onCallEvent")); }

// ---- Sub-objects --------------------------------------------------------------------------------

QCoro::Task<> CallEngine::resync() {
    standInCalls.append(QStringLiteral("resync"));
    co_return;
}
QCoro::Task<> CallEngine::invite(QStringList userIds) {
    // Without a current call or anyone to invite, nothing is recorded and no signal is sent.
    if (userIds.isEmpty() || !current) co_return;
    standInCalls.append(QStringLiteral("invite:") + userIds.join(QLatin1Char('|')));
    current->group = true;
    Q_EMIT changed();
}
QCoro::Task<> CallEngine::accept(QString callId, std::optional<bool> video) {
    // An empty callId means whichever call is coming in. An id that differs from it is ignored, so
    // a late answer to an earlier call does not accept the present one.
    if (!incoming || (!callId.isEmpty() && callId != incoming->callId)) co_return;
    // Copied because the reset below destroys the call it comes from.
    const QString id = incoming->callId;
    // An explicit video choice wins; without one the call's mode decides. Call 7 in mode "video"
    // gives "accept:7|true", and with video set to false "accept:7|false".
    standInCalls.append(
        QStringLiteral("accept:") + id + QLatin1Char('|') +
        (video.value_or(incoming->mode == QLatin1String("video")) ? QStringLiteral("true") : QStringLiteral("false")));
    incoming.reset();
    Q_EMIT changed();
}
QCoro::Task<> CallEngine::decline(QString callId) {
    if (!incoming || (!callId.isEmpty() && callId != incoming->callId)) co_return;
    standInCalls.append(QStringLiteral("decline:") + incoming->callId);
    // Cleared before the signal, so listeners already see no incoming call.
    incoming.reset();
    Q_EMIT changed();
}
void CallEngine::reshowIncoming() { standInCalls.append(QStringLiteral("reshowIncoming")); }

void CallEngine::onPush(const QMap<QString, QString> &data) {
    // Only the keys are recorded, in QMap's sorted order: b and a give "onPush:a,b".
    standInCalls.append(QStringLiteral("onPush:") + QStringList(data.keys()).join(QLatin1Char(',')));
}
