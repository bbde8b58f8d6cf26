// The member pages of the chat info modal: MembersView ("members" and "admins") and BannedView
// ("banned"), both painted lists over MemberRows.

#include "app/window_media.h"
#include "features/modals/chat_admin/chat_admin_metrics.h"
#include "features/modals/chat_admin/mod_kit.h"
#include "features/modals/chat_info/chat_info_pages.h"
#include "features/chat/member_tag/member_tag.h"
#include "features/modals/chat_info/chat_info_standins.h"
#include "features/modals/chat_info/member_rows.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "widgets/virtual_list.h"

using namespace Qt::Literals::StringLiterals;

namespace chatinfo {

namespace {

// Gathers all that the rows need from the state, so that `setData` can compare one value and see
// whether something changed. `membersPage` is false for the admins and banned pages, which have no
// add row.
MemberRowsContext contextFor(AppState &state, const Chat &chat, bool membersPage) {
    MemberRowsContext c;
    c.chatOwnerId = chat.ownerId;
    c.myId = state.myUserId();
    c.manage = state.canIManage(chat);
    c.canInvite = membersPage && state.canIInvite(chat);
    // The first check matters when both ids are empty: they would compare equal and make the
    // viewer pass for the owner.
    c.canTag = !chat.ownerId.isEmpty() && chat.ownerId == c.myId && chat.guildId.isEmpty() && chat.kind != "channel"_L1;
    c.isChannel = chat.kind == "channel"_L1;
    // A language change alters this number, which makes the contexts differ and so has the rows
    // laid out again with the new texts.
    c.localeVersion = state.localeVersion();
    return c;
}

// The list works on `rows` by reference and does not take ownership; the page holds them.
VirtualList *makeList(AppState &state, MemberRows &rows, QWidget *parent) {
    auto *list = new VirtualList(rows, state, VirtualList::Mode::Top, parent);
    list->setObjectName(u"memberList"_s);
    list->setFrameShape(QFrame::NoFrame);
    // A photo never changes a row's height, so repainting the viewport is enough when one arrives.
    // The row's paint stamp then shows which picture has to be redrawn.
    rows.setPhotoSource(avatarPhotosFor(parent), list, [list](const QString &) { list->viewport()->update(); });
    return list;
}

// The height at which the page shows every row without scrolling. It changes with the open action
// row, so toggling that row has to be followed by `_heightChanged()`.
int listPageHeight(const MemberRows &rows) { return int(modkit::kHeaderHeight + rows.contentHeight()); }

// The header keeps its height and the list takes the rest. On a page shorter than the header the
// list gets a height of 0 instead of a negative one.
void placeListPage(QWidget *page, QWidget *header, VirtualList *list) {
    header->setGeometry(0, 0, page->width(), int(modkit::kHeaderHeight));
    list->setGeometry(0, int(modkit::kHeaderHeight), page->width(),
                      std::max(0, page->height() - int(modkit::kHeaderHeight)));
}

}  // namespace

// ---- Members and admins -----------------------------------------------------------------------

MembersView::MembersView(AppState &state, Chat chat, bool adminsOnly, QWidget *parent)
    : ChatInfoPage(state, std::move(chat), parent),
      _adminsOnly(adminsOnly),
      _rows(std::make_unique<MemberRows>(adminsOnly ? MemberRows::Kind::admins : MemberRows::Kind::members)) {
    setObjectName(u"MembersView"_s);
    const QString title = adminsOnly                   ? l10n::tr("Администраторы")
                          : _chat.kind == "channel"_L1 ? l10n::tr("Подписчики")
                                                       : l10n::tr("Участники");
    _header = modBackHeader(
        state, title, [this] { _back(); }, this);
    // The rows are filled before the list is built over them. A chat with no stored members yields
    // an empty list, which shows as the empty row.
    _rows->setData(state.admin.members.value(_chat.id), contextFor(state, _chat, !adminsOnly));
    _list = makeList(state, *_rows, this);
    connect(_list, &VirtualList::rowActivated, this,
            [this](int row, const QString &, int element) { _onActivated(row, element); });
}

MembersView::~MembersView() = default;

// The chat is replaced first, because the member lookup and the context both read `_chat`. The
// list is told only when `setData` reports a change, so frequent refreshes cost little.
void MembersView::refresh(const Chat &chat) {
    _chat = chat;
    if (_rows->setData(_state.admin.members.value(_chat.id), contextFor(_state, _chat, !_adminsOnly)))
        _list->rowsChanged();
}

int MembersView::preferredHeight(int) const { return listPageHeight(*_rows); }

void MembersView::resizeEvent(QResizeEvent *) { placeListPage(this, _header, _list); }

void MembersView::_back() {
    // The admins row replaced the stored list with the admins alone: bring every member back.
    if (_adminsOnly) appstate::logged(_state.fetchMembers(_chat.id, u"all"_s), "fetchMembers");
    _state.setChatInfoView(u"info"_s);
}

void MembersView::_onActivated(int row, int element) {
    const ChatMember *found = _rows->memberAt(row);
    using namespace member_hit;
    // Handled before the null check below, as the add row has no member and `memberAt` returns
    // null for it.
    if (element == kAdd) {
        _state.setChatInfoView(u"addMembers"_s);
        return;
    }
    if (!found) return;
    // A copy, because `found` points into the rows' list, which a later `setData` may replace
    // while the steps below still need the member.
    const ChatMember member = *found;
    switch (element) {
    case kCard: _state.openProfile(member.id, member.name); return;
    case kTag: editMemberTag(this, _chat.id, member); return;
    // Opening or closing adds or removes a row, so the list is updated first and then the page's
    // height.
    case kDots:
        _rows->toggleExpanded(member.id);
        _list->rowsChanged();
        _heightChanged();
        return;
    default: break;
    }
    if (element != kRights && element != kRestrict && element != kBan) return;
    // The action row closes before the chosen action starts, so it is no longer open whatever the
    // outcome.
    _rows->closeExpanded();
    _list->rowsChanged();
    _heightChanged();
    if (element == kBan) {
        appstate::logged(_state.banMember(_chat.id, member.id), "banMember");
        return;
    }
    // The rights and restriction pages read the picked member from the state.
    _state.admin.adminEditMemberId = member.id;
    // The member id is stored before the view switches, so the page that opens finds it.
    _state.setChatInfoView(element == kRights ? u"adminEdit"_s : u"restrict"_s);
}

// ---- Banned -----------------------------------------------------------------------------------

BannedView::BannedView(AppState &state, Chat chat, QWidget *parent)
    : ChatInfoPage(state, std::move(chat), parent),
      _rows(std::make_unique<MemberRows>(MemberRows::Kind::banned)) {
    setObjectName(u"BannedView"_s);
    _header = modBackHeader(
        state, l10n::tr("Заблокированные"),
        [this] {
            // This page reads the same stored list as the members page, so all members are
            // requested again on leaving.
            appstate::logged(_state.fetchMembers(_chat.id, u"all"_s), "fetchMembers");
            _state.setChatInfoView(u"info"_s);
        },
        this);
    _rows->setData(state.admin.members.value(_chat.id), contextFor(state, _chat, false));
    _list = makeList(state, *_rows, this);
    connect(_list, &VirtualList::rowActivated, this,
            [this](int row, const QString &, int element) { _onActivated(row, element); });
}

BannedView::~BannedView() = default;

void BannedView::refresh(const Chat &chat) {
    _chat = chat;
    if (_rows->setData(_state.admin.members.value(_chat.id), contextFor(_state, _chat, false))) _list->rowsChanged();
}

int BannedView::preferredHeight(int) const { return listPageHeight(*_rows); }

void BannedView::resizeEvent(QResizeEvent *) { placeListPage(this, _header, _list); }

// Only the unban button acts; the empty row has no member and ends at the null check. The row is
// not removed here: it goes when `refresh` receives a list in which the member is no longer
// banned.
void BannedView::_onActivated(int row, int element) {
    const ChatMember *found = _rows->memberAt(row);
    if (!found || element != member_hit::kUnban) return;
    appstate::logged(_state.unbanMember(_chat.id, found->id), "unbanMember");
}

}  // namespace chatinfo
