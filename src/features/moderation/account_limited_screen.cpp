/*
 * Shows the page of a limited account and builds it anew whenever the notices, the locale version
 * or the theme tokens change. The slice observer stores the notices in _notices and calls _build,
 * which replaces the scroll area's whole page. Only the appeal form is carried from one page to
 * the next, as long as its case stays the one to appeal. Loading notices, re-checking the account
 * and signing out go through small helpers that first make sure the state is still usable.
 */
#include "features/moderation/account_limited_screen.h"

#include "features/moderation/appeal_form.h"
#include "features/moderation/moderation_metrics.h"
#include "features/moderation/moderation_parts.h"
#include "features/moderation/staff_icons.h"
#include "features/moderation/staff_kit.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "state/auth_controller.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/kit_form.h"
#include "widgets/kit_rows.h"
#include "widgets/slice_builder.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace account_limited_screen {

// Started from the screen's timers and taps without waiting; each logs its own failure.
void quietNoticeLoad(QPointer<AppState> state) {
    // The guard is null once the state is destroyed; the disposed flag covers a state that still
    // exists but must not start new work.
    if (state && !state->disposed) appstate::logged(state->auth().loadMyNotices(), "load notices");
}

void signOut(QPointer<AppState> state) {
    if (state && !state->disposed) appstate::logged(state->auth().logout(), "sign out");
}

void recheck(QPointer<AppState> state) {
    if (state && !state->disposed) appstate::logged(state->auth().refreshMe(), "refresh account");
}

}  // namespace account_limited_screen

AccountLimitedScreen::Slice AccountLimitedScreen::_select(const AppState &state) {
    // The notices are copied into the slice, so a later comparison sees their old value. The
    // locale version is there to make a language change alone count as a difference, which
    // rebuilds the translated texts.
    return {const_cast<AppState &>(state).auth().myNotices, state.localeVersion()};
}

QString AccountLimitedScreen::explanation(const QList<StaffNoticeView> &notices) {
    // Only the first notice counts: if its rule is empty, the default text is shown even when a
    // later notice has one.
    if (notices.isEmpty() || notices.first().rule.isEmpty()) return l10n::tr("Модерация ограничила аккаунт на срок.");
    return notices.first().rule;
}

// The result points into the list passed in, so it is valid only while that list lives unchanged.
// _build passes the member _notices, not a temporary, for this reason.
const StaffNoticeView *AccountLimitedScreen::appealTarget(const QList<StaffNoticeView> &notices) {
    for (const StaffNoticeView &notice : notices)
        if (notice.appeal.isEmpty()) return &notice;
    return nullptr;
}

AccountLimitedScreen::AccountLimitedScreen(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("AccountLimitedScreen"));
    setFocusPolicy(Qt::StrongFocus);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(_scroll);
    observeSlice(this, &state, &AccountLimitedScreen::_select, [this](const Slice &slice) {
        // Stored before the build, because _build reads the member. A token change can then
        // rebuild from the last known notices without a new slice.
        _notices = slice.notices;
        _build();
    });
    watchTokens(this, state, [this](const ThemeTokens &) { _build(); });
    // One quiet reload once the first frame is up, while the screen is still there.
    QPointer<AppState> guard(&state);
    QTimer::singleShot(0, this, [guard] { account_limited_screen::quietNoticeLoad(guard); });
}

void AccountLimitedScreen::_build() {
    const auto tokens = _state.tokens();
    const ThemeTokens &t = *tokens;
    // The form survives the rebuild while its case stays the target; a new target starts empty.
    const StaffNoticeView *target = appealTarget(_notices);
    // Deleting the form clears the QPointer, so the check further down makes a fresh one. If case
    // A has just been appealed and B is the next without an appeal, A's form goes here and B
    // starts with an empty field; with no target left, no form is made.
    if (_form && (!target || target->caseId != _form->caseId())) delete _form.data();
    // The form is still a child of the old page, which setWidget deletes below. Moving it to the
    // screen first keeps it alive along with the words typed so far.
    if (_form) _form->setParent(this);

    auto *page = new QWidget;
    auto *centre = new QVBoxLayout(page);
    centre->setContentsMargins(modm::kListPadding, 48, modm::kListPadding, 32);
    auto *content = new QWidget(page);
    content->setObjectName(QStringLiteral("LimitedContent"));
    _content = content;
    // Needed on every build, since a new page does not bring a resize of the screen, and
    // resizeEvent is the only other caller.
    _placeContent();
    centre->addStretch(1);
    centre->addWidget(content, 0, Qt::AlignHCenter);
    centre->addStretch(1);
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(14);

    _column->addWidget(
        staffPlateView({QString::fromLatin1(staff_icons::kLockClock), modm::kOrange}, modm::kPlateLimited, content), 0,
        Qt::AlignHCenter);
    QLabel *title =
        moderation::plainLabel(l10n::tr("Аккаунт ограничен"), ts(t.text, {.size = 22, .weight = 700}), true, content);
    title->setAlignment(Qt::AlignHCenter);
    _column->addWidget(title);
    _explanation = moderation::plainLabel(explanation(_notices), ts(t.dim, {.size = modm::kBodySize, .height = 1.4}),
                                          true, content);
    _explanation->setObjectName(QStringLiteral("LimitedExplanation"));
    _explanation->setAlignment(Qt::AlignHCenter);
    _column->addWidget(_explanation);

    if (target) {
        if (!_form)
            _form = new moderation::AppealForm(
                _state, target->caseId,
                {.hint = "Напишите, с чем не согласны", .minLines = 3, .maxLines = 6, .onSurface = true});
        _form->applyTokens(t);
        _column->addWidget(_form);
        // Changing a widget's parent hides it, so a form carried over from the old page would stay
        // invisible without this. It comes after addWidget, which has given the form its parent;
        // shown before that, a new form would open as a window of its own.
        _form->show();
    }

    // The row callbacks hold this guard instead of the screen, and their timers are tied to the
    // state, so the delayed call still runs if the screen is gone by then.
    QPointer<AppState> guard(&_state);
    // Both run after the tap: a sign-out drops this screen at once.
    auto *check = new KitLinkRow(
        _state, l10n::tr("Проверить"),
        [guard] { QTimer::singleShot(0, guard.data(), [guard] { account_limited_screen::recheck(guard); }); },
        QString::fromLatin1(staff_icons::kRefresh), modm::kBlue);
    check->setObjectName(QStringLiteral("LimitedCheck"));
    auto *leave = new KitLinkRow(
        _state, l10n::tr("Выйти"),
        [guard] { QTimer::singleShot(0, guard.data(), [guard] { account_limited_screen::signOut(guard); }); },
        QString::fromLatin1(staff_icons::kSignOut), modm::kRed, true);
    leave->setObjectName(QStringLiteral("LimitedSignOut"));
    _rows = new KitForm(_state, {check, leave}, content);
    _column->addSpacing(10);
    _column->addWidget(_rows);

    _scroll->setWidget(page);  // drops the previous page; the form was taken out of it above
    // setWidget switches the page's automatic background on, so this must follow it. With page and
    // viewport unfilled, the panel colour from paintEvent shows through.
    page->setAutoFillBackground(false);
    _scroll->viewport()->setAutoFillBackground(false);
    update();
}

void AccountLimitedScreen::_placeContent() {
    // The content takes the width less the padding on both sides, up to the maximum: a screen 400
    // wide gives 400 - 32 = 368, one 1000 wide gives 440, and one narrower than 32 gives 0 instead
    // of a negative width. _content is null until the first build.
    if (_content) _content->setFixedWidth(std::clamp(width() - 2 * modm::kListPadding, 0, modm::kLimitedMaxWidth));
}

void AccountLimitedScreen::resizeEvent(QResizeEvent *) { _placeContent(); }

void AccountLimitedScreen::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), _state.tokens()->panel);
}
