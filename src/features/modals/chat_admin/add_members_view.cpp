// AddMembersView ("addMembers"): people picked through the user multi-picker, added to the
// group or channel in one call. The page waits for the server's answer: on success it goes back
// to the members with a toast; on a refusal it stays with the selection.

#include "features/modals/chat_admin/admin_pages.h"

#include "features/modals/chat_admin/admin_metrics.h"
#include "features/modals/chat_admin/mod_kit.h"
#include "features/modals/chat_admin/user_multi_picker.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/app_state_background.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace chatadmin {

AddMembersView::AddMembersView(AppState &state, Chat chat, QWidget *parent)
    : FormPage(state, chat,
               chat.kind == "channel"_L1 ? l10n::tr("Добавить подписчиков") : l10n::tr("Добавить участников"),
               u"members"_s, parent) {
    setObjectName(u"AddMembersView"_s);
    _updateLeftOut();
    _picker = new UserMultiPicker(state, _leftOut, [this](const QList<UserResult> &users) {
        _picked = users;
        _rebuildButton();
    });
    _picker->setOnHeightChanged([this] {
        _picker->updateGeometry();
        _heightChanged();
    });
    column()->addWidget(_picker);
    _buttonHost = new QWidget(this);
    auto *hostLayout = new QVBoxLayout(_buttonHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    column()->addWidget(_buttonHost);
    column()->addStretch(1);
    _rebuildButton();
}

void AddMembersView::refresh(const Chat &chat) {
    _chat = chat;
    _updateLeftOut();
}

void AddMembersView::_updateLeftOut() {
    // Rebuilt only when the stored member list is another list: a large chat has thousands.
    const QList<ChatMember> members = _state.admin.members.value(_chat.id);
    const QString me = _state.myUserId();
    if (_leftOutSource && members.constData() == _leftOutSource->constData() &&
        members.size() == _leftOutSource->size() && me == _leftOutMe)
        return;
    _leftOutMe = me;
    QSet<QString> ids;
    ids.reserve(members.size() + 1);
    for (const ChatMember &m : members) ids.insert(m.id);
    ids.insert(me);
    _leftOut = std::move(ids);
    _leftOutSource = members;  // shares the stored list's array: a const walk never detaches
    ++_leftOutBuilds;
    if (_picker) _picker->setExcluded(_leftOut);
}

QString AddMembersView::addButtonLabel() const { return addLabel(int(_picked.size())); }

bool AddMembersView::dimmed() const { return _busy || _picked.isEmpty(); }

void AddMembersView::_rebuildButton() {
    // The kit's button takes its label once: a new count is a new button.
    if (_button) {
        _button->hide();
        _button->deleteLater();
    }
    _button = modPrimaryButton(_state, addButtonLabel(), [this] { appstate::logged(_add(), "addMembers"); });
    auto *effect = new QGraphicsOpacityEffect(_button);
    effect->setOpacity(dimmed() ? kBusyOpacity : 1.0);
    _button->setGraphicsEffect(effect);
    _buttonHost->layout()->addWidget(_button);
}

QCoro::Task<> AddMembersView::_add() {
    if (_busy || _picked.isEmpty()) co_return;
    _busy = true;
    _rebuildButton();
    QStringList ids;
    ids.reserve(_picked.size());
    for (const UserResult &u : _picked) ids.append(u.id);
    QPointer self(this);
    QPointer<AppState> state(&_state);
    const QString chatId = _chat.id;
    const bool isChannel = _chat.kind == "channel"_L1;
    const bool added = co_await _state.addMembersToChat(chatId, ids);
    // The page may have been left, or the modal closed, while the server answered.
    if (!self || !state || state->overlays.modal != "chatInfo"_L1 || state->admin.chatInfoView != "addMembers"_L1 ||
        state->admin.chatInfoChatId.value_or(chatId) != chatId)
        co_return;
    _busy = false;
    if (!added) {
        _rebuildButton();
        co_return;
    }
    state->setChatInfoView(u"members"_s);
    state->showToast(isChannel ? l10n::tr("Подписчики добавлены") : l10n::tr("Участники добавлены"));
}

}  // namespace chatadmin
