// PermissionsView ("permissions") edits what every ordinary member may do; RestrictView
// ("restrict") limits one member to a subset of it for a chosen time, or lifts the limit.

#include "features/modals/chat_admin/admin_pages.h"

#include "features/modals/chat_admin/admin_metrics.h"
#include "features/modals/chat_admin/mod_kit.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "widgets/text_block.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace chatadmin {

// ---- Default permissions ----------------------------------------------------------------------

PermissionsView::PermissionsView(AppState &state, Chat chat, QWidget *parent)
    : FormPage(state, std::move(chat), l10n::tr("Разрешения"), u"info"_s, parent) {
    setObjectName(u"PermissionsView"_s);
    // Read once: a state that arrives later does not move the toggles.
    _perms = permissionsStart(state.adminState(_chat));
    addLine(l10n::tr("Что разрешено участникам"));
    // The callback only stores the new mask in _perms; the app state gets it when the save button
    // is tapped.
    _toggles = new BitToggles(
        state, permissionRows(), _perms, [this](qint64 bits) { _perms = bits; }, this);
    column()->addWidget(_toggles);
    // The mask is read from _perms at the tap, so it is the one the toggles last reported. The
    // switch back to the info page follows straight after the call and does not depend on its
    // outcome.
    _saveButton = modPrimaryButton(state, l10n::tr("Сохранить"), [this] {
        appstate::logged(_state.setDefaultPerms(_chat.id, _perms), "setDefaultPerms");
        _state.setChatInfoView(u"info"_s);
    });
    column()->addWidget(_saveButton);
    column()->addStretch(1);
}

// ---- One member's restriction -----------------------------------------------------------------

RestrictView::RestrictView(AppState &state, Chat chat, QWidget *parent)
    : FormPage(state, std::move(chat), l10n::tr("Ограничить участника"), u"members"_s, parent) {
    setObjectName(u"RestrictView"_s);
    // Taken once, here: the starting mask and whether a restriction is in force. refresh() leaves
    // both alone, so edits in progress survive a new chat state.
    _start = restrictStart(pickedMember(), state.adminState(_chat));
    _perms = _start.perms;
    _name = addLine(QString());
    addLine(l10n::tr("Что разрешено"));
    _toggles = new BitToggles(
        state, permissionRows(), _perms, [this](qint64 bits) { _perms = bits; }, this);
    column()->addWidget(_toggles);
    addLine(l10n::tr("На срок"));
    _segment = new DurationSegment(
        state, _durationIndex,
        [this](int index) {
            _durationIndex = index;
            _segment->setSelected(index);  // the choice shows what the page holds
        },
        this);
    column()->addWidget(_segment);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(int(kFormGap));
    // The lift button exists only if the member was restricted when the page was built. Without it
    // the other button takes the whole row.
    if (_start.restricted) {
        _lift = new WideButton(state, l10n::tr("Снять"), WideButton::Look::plain, [this] {
            appstate::logged(_state.liftRestriction(_chat.id, pickedId()), "liftRestriction");
            _state.setChatInfoView(u"members"_s);
        });
        buttons->addWidget(_lift, 1);
    }
    _restrict = new WideButton(state, l10n::tr("Ограничить"), WideButton::Look::danger, [this] {
        // The end is counted from the tap, not from the opening of the page: index 1 gives now
        // plus 604,800,000 ms, index 3 gives 0, no end.
        const qint64 until = durationUntilForIndex(_durationIndex, _state._nowMs());
        appstate::logged(_state.restrictMember(_chat.id, pickedId(), _perms, until), "restrictMember");
        _state.setChatInfoView(u"members"_s);
    });
    buttons->addWidget(_restrict, 1);
    column()->addLayout(buttons);
    column()->addStretch(1);
    // Has to come after _name is created, since refresh() fills it in.
    refresh(_chat);
}

// Only the name follows the new chat; the toggles and the duration stay as the user left them. The
// label hides while the picked member cannot be found.
void RestrictView::refresh(const Chat &chat) {
    _chat = chat;
    const std::optional<ChatMember> member = pickedMember();
    _name->setVisible(member.has_value());
    if (member) _name->setText(member->name);
}

}  // namespace chatadmin
