#include "features/chat/update/update_install.h"

#include "features/chat/update/update_views.h"
#include "l10n/l10n.h"
#include "services/update_service.h"
#include "state/app_state.h"
#include "util/log.h"
#include "util/text_style.h"

#include <QLabel>

QString updateFailedToastText() { return l10n::tr("Не удалось скачать обновление — попробуйте позже"); }

namespace update_views {
namespace {

QCoro::Task<> install(QPointer<QWidget> view, QPointer<AppState> state, QPointer<UpdateService> updates) {
    if (!updates) co_return;
    bool installed = false;
    try {
        installed = co_await updates->apply();
    } catch (...) {
        installed = false;
    }
    // On success the program is ending; a failure is told only while its button is on screen.
    if (installed || !view || !view->isVisible() || !state || state->disposed) co_return;
    state->showToast(updateFailedToastText());
}

}  // namespace

void startInstall(QPointer<QWidget> view, QPointer<AppState> state, QPointer<UpdateService> updates) {
    install(std::move(view), std::move(state), std::move(updates));
}

QFont font(double size, int weight) { return ts(QColor(), {.size = size, .weight = weight}).font(); }

QLabel *plainLabel(QWidget *parent, const char *objectName) {
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(objectName));
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

}  // namespace update_views
