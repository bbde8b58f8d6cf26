// AppState: the help page's update check, on the process's update service.

#include "build_info.h"
#include "l10n/l10n.h"
#include "services/update_service.h"
#include "state/app_state.h"

#include <QPointer>

QCoro::Task<> AppState::checkForUpdates() {
    showToast(l10n::tr("Проверяем обновления…"));
    QPointer<AppState> self(this);
    QPointer<UpdateService> updates(_env.updates ? _env.updates : &UpdateService::instance());
    co_await updates->recheck();
    if (!self || disposed || !updates) co_return;
    // A newer release shows itself through the update views; only "none" is said here.
    if (!updates->available.value())
        showToast(l10n::tr("У вас последняя версия") + QStringLiteral(" (") +
                  QString::fromLatin1(buildinfo::version()) + QLatin1Char(')'));
}
