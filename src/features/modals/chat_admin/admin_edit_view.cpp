// AdminEditView ("adminEdit"): makes the picked member an administrator or changes their rights,
// anonymity and title, takes the rights away, and lets the owner hand the chat over in two taps.

#include "features/modals/chat_admin/admin_pages.h"

#include "features/modals/chat_admin/admin_metrics.h"
#include "features/modals/chat_admin/mod_kit.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "widgets/kit_rows.h"
#include "widgets/text_block.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace chatadmin {

namespace {

// Hands the chat over and tells the user once the server has agreed; the page is gone by then.
QCoro::Task<> transferAndTell(QPointer<AppState> state, QString chatId, QString userId) {
    const bool done = co_await state->transferOwnership(chatId, userId);
    if (state && done) state->showToast(l10n::tr("Владение передано"));
}

}  // namespace

AdminEditView::AdminEditView(AppState &state, Chat chat, QWidget *parent)
    : FormPage(state, std::move(chat), l10n::tr("Права администратора"), u"members"_s, parent) {
    setObjectName(u"AdminEditView"_s);
    // Read once: later reloads of the member list do not change what is being edited.
    _start = adminEditStart(pickedMember(), _chat.kind);
    _rights = _start.rights;
    _anon = _start.anon;
    _title = std::make_unique<KitTextController>(_start.title);
    _isOwner = _ownsChat();
    const bool isChannel = _chat.kind == "channel"_L1;

    _name = addLine(QString());
    _toggles = _makeToggles();
    column()->addWidget(_toggles);
    if (!isChannel) {
        _anonHost = new QWidget(this);
        auto *anonLayout = new QVBoxLayout(_anonHost);
        anonLayout->setContentsMargins(0, 0, 0, 0);
        column()->addWidget(_anonHost);
        _rebuildAnon();
    }
    addLine(l10n::tr("Титул (показывается вместо «Админ»)"));
    _titleField = new ModTextField(state, *_title, l10n::tr("Напр. «Модератор»"), 1, QString(), this);
    column()->addWidget(_titleField);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(int(kFormGap));
    if (_start.wasAdmin) {
        _demote = new WideButton(state, l10n::tr("Снять права"), WideButton::Look::dangerText, [this] { _demote_(); });
        buttons->addWidget(_demote, 1);
    }
    _save = new WideButton(state, l10n::tr("Сохранить"), WideButton::Look::primary, [this] { _save_(); });
    buttons->addWidget(_save, 1);
    column()->addLayout(buttons);
    if (_isOwner) {
        _transfer = _makeTransfer();
        column()->addWidget(_transfer);
    }
    column()->addStretch(1);
    refresh(_chat);
}

AdminEditView::~AdminEditView() {
    delete _titleField;  // it lets go of the controller, which goes before the children
}

void AdminEditView::refresh(const Chat &chat) {
    _chat = chat;
    // The name line follows the stored list; the values being edited do not.
    const std::optional<ChatMember> member = pickedMember();
    _name->setVisible(member.has_value());
    if (member) _name->setText(member->name);
    _followOwner();
}

bool AdminEditView::_ownsChat() const { return _state.myRole(_chat) == "owner"_L1; }

BitToggles *AdminEditView::_makeToggles() {
    return new BitToggles(
        _state, visibleRightRows(_chat.kind, _isOwner), _rights, [this](qint64 bits) { _rights = bits; }, this);
}

WideButton *AdminEditView::_makeTransfer() {
    return new WideButton(
        _state,
        _transferArmed ? l10n::tr("Точно передать владение? Действие необратимо") : l10n::tr("Передать владение"),
        WideButton::Look::dangerText, [this] { _onTransfer(); });
}

void AdminEditView::_followOwner() {
    // The admin state may change while the page is open (a transfer, a reload): the owner's own
    // row and button come and go with it, the rights being edited stay as they are.
    const bool isOwner = _ownsChat();
    if (isOwner == _isOwner) return;
    _isOwner = isOwner;
    BitToggles *toggles = _makeToggles();
    delete column()->replaceWidget(_toggles, toggles);
    _toggles->hide();
    _toggles->deleteLater();
    _toggles = toggles;
    _toggles->show();
    if (_isOwner) {
        _transfer = _makeTransfer();
        column()->insertWidget(column()->count() - 1, _transfer);  // above the closing stretch
        _transfer->show();
    } else {
        _transfer->hide();
        _transfer->deleteLater();
        _transfer = nullptr;
    }
}

void AdminEditView::_rebuildAnon() {
    if (_anonRow) {
        _anonRow->hide();
        _anonRow->deleteLater();
    }
    _anonRow = new ModToggleRow(_state, l10n::tr("Анонимность (писать от имени группы)"), _anon, [this](bool on) {
        _anon = on;
        _rebuildAnon();
    });
    _anonHost->layout()->addWidget(_anonRow);
}

void AdminEditView::_save_() {
    appstate::logged(_state.promoteAdmin(_chat.id, pickedId(), _rights, _title->value().text.trimmed(), _anon),
                     "promoteAdmin");
    _state.setChatInfoView(u"members"_s);
}

void AdminEditView::_demote_() {
    appstate::logged(_state.demoteAdmin(_chat.id, pickedId()), "demoteAdmin");
    _state.setChatInfoView(u"members"_s);
}

void AdminEditView::_onTransfer() {
    if (!_transferArmed) {
        // The first tap only asks again; a new page starts unarmed.
        _transferArmed = true;
        _transfer->setLabel(l10n::tr("Точно передать владение? Действие необратимо"));
        return;
    }
    appstate::logged(transferAndTell(QPointer<AppState>(&_state), _chat.id, pickedId()), "transferOwnership");
    _state.setChatInfoView(u"members"_s);
}

}  // namespace chatadmin
