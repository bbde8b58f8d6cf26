/*
 * Shows the notices held by the auth controller as a column of cards. A slice of the state
 * delivers the notice list, the screen stores it and rebuilds, and the fill step matches notices
 * to existing cards by case id. A card whose notice changed replaces its body but keeps its appeal
 * form for as long as the notice is open to an appeal, so typed text survives both a reload and a
 * theme change. A theme change takes a second path, in which the cards are rebuilt directly before
 * the list is.
 */
#include "features/moderation/staff_notices_screen.h"

#include "features/moderation/appeal_form.h"
#include "features/moderation/moderation_metrics.h"
#include "features/moderation/staff_kit.h"
#include "l10n/l10n.h"
#include "models/moderation_vocabulary.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "util/time_stamp.h"
#include "widgets/slice_builder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace staff_notices_screen {

struct Slice {
    QList<StaffNoticeView> notices;
    int localeVersion = 0;
    bool operator==(const Slice &) const = default;
};

// The cast only serves to reach `auth()` from a const state; nothing is changed through it.
Slice select(const AppState &state) { return {const_cast<AppState &>(state).auth().myNotices, state.localeVersion()}; }

}  // namespace staff_notices_screen

// ---- NoticeCard ----------------------------------------------------------------------------------

NoticeCard::Appeal NoticeCard::appealOf(const StaffNoticeView &notice) {
    // The reply is tested first because an answered notice may still carry the user's appeal: with
    // both texts set the state is answered, and in the other order it would be pending.
    if (!notice.appealReply.isEmpty()) return Appeal::answered;
    if (!notice.appeal.isEmpty()) return Appeal::pending;
    return Appeal::open;
}

NoticeCard::NoticeCard(AppState &state, StaffNoticeView notice, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _notice(std::move(notice)) {
    // The column must exist before `_build()`, which adds the body through `layout()`.
    setObjectName(QStringLiteral("NoticeCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(modm::kCardPadding, modm::kCardPadding, modm::kCardPadding, modm::kCardPadding);
    _build();
}

// Expects a notice of the same case, because a kept form was created with the case id of the first
// one. An equal notice leaves the card's widgets untouched.
void NoticeCard::setNotice(const StaffNoticeView &notice) {
    if (notice == _notice) return;
    _notice = notice;
    _build();
}

// The labels take their colours when they are created, so new tokens need a new body.
void NoticeCard::applyTokens() { _build(); }

void NoticeCard::_build() {
    const auto tokens = _state.tokens();
    const ThemeTokens &t = *tokens;
    const Appeal appeal = appealOf(_notice);
    setProperty("caseId", _notice.caseId);
    // Stored as the enum's number: 0 open, 1 pending, 2 answered.
    setProperty("appealState", int(appeal));
    // The form outlives a rebuild of the card while its case stays open to an appeal.
    if (_form && appeal != Appeal::open) {
        delete _form;
        _form = nullptr;
    }
    // The form is a child of the old body and would be deleted with it, so the card takes it over
    // first. Changing the parent also hides the form, hence the `show()` after it is placed again.
    if (_form) _form->setParent(this);
    delete _body;
    _body = new QWidget(this);
    layout()->addWidget(_body);
    auto *column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(staffPlateView(staffActionPlate(_notice.action), modm::kPlateRow, _body), 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel *label = moderation::plainLabel(l10n::tr(staffActionLabel(_notice.action)),
                                           ts(t.text, {.size = modm::kTitleSize, .weight = 600}), false, _body);
    label->setObjectName(QStringLiteral("NoticeAction"));
    titles->addWidget(label);
    // A notice with `until` at 0 or below gets no end line.
    if (_notice.until >= 1) {
        QLabel *until = moderation::plainLabel(l10n::tr("До") + u' ' + time_stamp::shortStamp(_notice.until),
                                               ts(t.kitSoftText, {.size = modm::kMetaSize}), false, _body);
        until->setObjectName(QStringLiteral("NoticeUntil"));
        titles->addWidget(until);
    }
    header->addLayout(titles, 1);
    column->addLayout(header);

    if (!_notice.rule.isEmpty()) {
        QLabel *rule = moderation::plainLabel(_notice.rule, ts(t.text, {.size = modm::kBodySize}), true, _body);
        rule->setObjectName(QStringLiteral("NoticeRule"));
        column->addWidget(rule);
    }
    switch (appeal) {
    case Appeal::answered:
        column->addWidget(moderation::answerBox(t, l10n::tr("Ответ на апелляцию"), _notice.appealReply, _body));
        break;
    case Appeal::pending: {
        QLabel *pending = moderation::plainLabel(l10n::tr("Апелляция на рассмотрении"),
                                                 ts(t.kitSoftText, {.size = modm::kBodySize}), false, _body);
        pending->setObjectName(QStringLiteral("NoticePending"));
        column->addWidget(pending);
        break;
    }
    case Appeal::open:
        if (!_form)
            _form = new moderation::AppealForm(_state, _notice.caseId,
                                               {.hint = "Апелляция в этом же деле", .minLines = 2, .maxLines = 4});
        // Runs for a new form and a kept one alike, so a form that outlived a theme change gets
        // the new colours too.
        _form->applyTokens(t);
        column->addWidget(_form);
        _form->show();
        break;
    }
    // A child created under a parent that is already visible stays hidden until it is shown.
    _body->show();
    update();
}

void NoticeCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), modm::kCardRadius, modm::kCardRadius);
    p.fillPath(shape, _state.tokens()->kitSurface);
}

// ---- StaffNoticesScreen --------------------------------------------------------------------------

StaffNoticesScreen::StaffNoticesScreen(AppState &state, QWidget *parent)
    : ModerationListScreen(state, QStringLiteral("StaffNoticesScreen"), "От модерации", &AppState::closeMyNotices,
                           parent) {
    observeSlice(this, &state, &staff_notices_screen::select, [this](const staff_notices_screen::Slice &slice) {
        _notices = slice.notices;
        _rebuild();
    });
    watchTokens(this, state, [this](const ThemeTokens &) {
        // The cards are recoloured here because the rebuild skips a card whose notice is
        // unchanged.
        for (const QPointer<NoticeCard> &card : std::as_const(_order))
            if (card) card->applyTokens();
        _rebuild();
    });
}

QList<NoticeCard *> StaffNoticesScreen::cards() const {
    QList<NoticeCard *> out;
    for (const QPointer<NoticeCard> &card : _order)
        if (card) out.append(card);
    return out;
}

// Moves the cards still needed from `_cards` to `kept`, in notice order. With cards A, B, C and
// notices C, A, D, the cards C and A are reused in that order, D is created, and B stays behind in
// `_cards` to be deleted. The result is false when there is no card to show.
bool StaffNoticesScreen::_fill(const ThemeTokens &, QWidget *list, QVBoxLayout *column) {
    QHash<QString, QPointer<NoticeCard>> kept;
    _order.clear();
    for (const StaffNoticeView &notice : std::as_const(_notices)) {
        // A case listed twice shows once.
        if (kept.contains(notice.caseId)) continue;
        // An unknown case and a card destroyed elsewhere both come back as null, so both lead to a
        // new card.
        QPointer<NoticeCard> card = _cards.take(notice.caseId);
        if (card) card->setNotice(notice);
        else card = new NoticeCard(_state, notice, list);
        column->addWidget(card);
        card->show();
        kept.insert(notice.caseId, card);
        _order.append(card);
    }
    for (const QPointer<NoticeCard> &gone : std::as_const(_cards)) delete gone.data();
    _cards = std::move(kept);
    return !_order.isEmpty();
}
