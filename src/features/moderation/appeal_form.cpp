/*
 * Sends the appeal for one case and keeps the button inactive while the request runs. A tap starts
 * the coroutine _send, which copies what it needs out of the form, waits for the auth controller,
 * and afterwards touches the form only if it still exists and the service's generation is
 * unchanged. A failure is logged and leaves the typed text in place.
 */
#include "features/moderation/appeal_form.h"

#include "features/moderation/moderation_metrics.h"
#include "features/moderation/moderation_parts.h"
#include "features/moderation/staff_kit.h"
#include "l10n/l10n.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "theme/fixed_tokens.h"
#include "theme/theme_tokens.h"
#include "util/log.h"

#include <QPointer>
#include <QVBoxLayout>

namespace appeal_form {

// Outside the coroutine: a logging statement inside one puts a file-local type into its frame.
void logFailure(const char *what) { qCWarning(lcView) << "appeal failed:" << what; }

}  // namespace appeal_form

namespace moderation {

AppealForm::AppealForm(AppState &state, QString caseId, Args args, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _caseId(std::move(caseId)),
      _args(args) {
    setObjectName(QStringLiteral("AppealForm"));
    setProperty("caseId", _caseId);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // No limit and no emptiness check: the service decides what an appeal may say.
    _field = new StaffTextArea(
        {.hint = l10n::tr(QString::fromUtf8(_args.hint)), .minLines = _args.minLines, .maxLines = _args.maxLines},
        this);
    column->addWidget(_field);
    _button = new ModerationButton(
        l10n::tr("Отправить апелляцию"), {}, [this] { _send(); }, this);
    column->addWidget(_button);
    // Must come last, as it uses both the field and the button.
    applyTokens(*state.tokens());
}

void AppealForm::applyTokens(const ThemeTokens &t) {
    _field->setColours(_args.onSurface ? t.kitSurface : staffFieldFill(t), t.text, t.kitSoftText);
    _button->setLook(
        {.fill = t.accent, .text = fixed::kOnColor, .offFill = staffFieldFill(t), .offText = t.kitSoftText});
}

QCoro::Task<> AppealForm::_send() {
    // The flag is set before the first wait, so a second call during a request ends here.
    if (_sending) co_return;
    QPointer<AppealForm> self(this);
    AppState *state = &_state;
    // 0 stands for having no service. The same expression is evaluated again after the wait to
    // tell whether the reply still belongs to this generation.
    const qint64 generation = state->service ? state->service->generation() : 0;
    const QString caseId = _caseId;
    const QString text = _field->text();
    _sending = true;
    _button->setActive(false);
    try {
        QCoro::Task<bool> appeal = state->auth().appealStaffCase(caseId, text);
        co_await std::move(appeal);
    } catch (const std::exception &e) {
        appeal_form::logFailure(e.what());
    }
    // The reloaded notices may have dropped this form (its case is appealed now).
    if (!self || (state->service ? state->service->generation() : 0) != generation) co_return;
    // Reached after success and after a caught failure alike, so a failed appeal can be sent
    // again.
    _sending = false;
    _button->setActive(true);
}

}  // namespace moderation
