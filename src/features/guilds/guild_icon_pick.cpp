/*
 * Changes a guild's icon in one coroutine that picks, crops and uploads, holding the window and
 * its state through guarded pointers because either can go while a step is awaited.
 */
#include "features/guilds/guild_icon_pick.h"

#include "features/chat/file_intake.h"
#include "features/profile/profile.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/guild_state.h"
#include "util/log.h"

#include <QPointer>
#include <QWidget>

// guildId is taken by value so the coroutine frame owns it across the suspensions; a reference
// could outlive the caller's string.
QCoro::Task<> pickGuildIcon(QWidget *context, QString guildId) {
    // The menu that asked closes as the pick starts: the window carries the dialogs.
    QPointer<AppState> state(context ? AppState::of(context) : nullptr);
    QPointer<QWidget> view(context ? context->window() : nullptr);
    if (!state || !view) co_return;
    try {
        const std::optional<QByteArray> picked = co_await pickStillBytes(view);
        if (!picked || !view || !state) co_return;
        const std::optional<QByteArray> cropped = co_await showPhotoCrop(view, *picked, true, 1.0);
        if (!cropped || !state) co_return;
        const bool ok = co_await state->guilds().setGuildIcon(guildId, *cropped, imageExtFor(*cropped));
        if (!ok && state) state->showToast(l10n::tr("Не удалось обновить"));
    } catch (const std::exception &e) {
        // A failure thrown by a step ends here with a log entry and no toast.
        qCWarning(lcView) << "guild icon pick failed" << e.what();
    }
}
