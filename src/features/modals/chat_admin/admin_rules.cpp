/*
 * Turns a stored member and chat state into the starting values of the editing pages, and picks
 * the toggle rows they show. The row tables are built once and handed out by reference;
 * visibleRightRows filters them into a new list. restrictStart falls back on permissionsStart, so
 * both permission pages agree on a chat's defaults. PickedUsers alone keeps state, a list and an
 * index that must change together.
 */
#include "features/modals/chat_admin/admin_rules.h"

#include "l10n/l10n.h"
#include "models/moderation_vocabulary.h"

using namespace Qt::Literals::StringLiterals;

namespace chatadmin {

const QList<BitRow> &adminRightRows(const QString &chatKind) {
    static const QList<BitRow> channel{
        {1, "Менять инфо"},       {64, "Публиковать посты"},     {128, "Редактировать чужие"},
        {2, "Удалять сообщения"}, {16, "Добавлять подписчиков"}, {kAppointAdminsBit, "Назначать админов"}};
    static const QList<BitRow> group{
        {1, "Менять инфо"},          {2, "Удалять сообщения"},      {4, "Банить участников"},
        {8, "Закреплять сообщения"}, {16, "Приглашать участников"}, {kAppointAdminsBit, "Назначать админов"}};
    return chatKind == "channel"_L1 ? channel : group;
}

const QList<BitRow> &permissionRows() {
    // The eight bits add up to kAllPerms, 255; a row with a new bit needs that constant raised
    // too.
    static const QList<BitRow> rows{
        {1, "Писать сообщения"}, {2, "Отправлять медиа"},      {4, "Стикеры и GIF"},         {8, "Опросы"},
        {16, "Ссылки"},          {32, "Добавлять участников"}, {64, "Закреплять сообщения"}, {128, "Менять инфо чата"}};
    return rows;
}

QList<BitRow> visibleRightRows(const QString &chatKind, bool isOwner) {
    QList<BitRow> rows;
    for (const BitRow &row : adminRightRows(chatKind))
        if (isOwner || row.bit != kAppointAdminsBit) rows.append(row);
    return rows;
}

qint64 withBit(qint64 bits, qint64 bit, bool on) { return on ? (bits | bit) : (bits & ~bit); }

std::optional<ChatMember> findMember(const QList<ChatMember> &members, const QString &id) {
    for (const ChatMember &m : members)
        if (m.id == id) return m;
    return std::nullopt;
}

AdminEditStart adminEditStart(const std::optional<ChatMember> &member, const QString &chatKind) {
    AdminEditStart start;
    start.wasAdmin = member && member->role == "admin"_L1;
    // Rights of 0 count as not stored. The channel default 211 is 1 + 2 + 16 + 64 + 128, every
    // channel row except kAppointAdminsBit.
    start.rights = start.wasAdmin && member->rights != 0 ? member->rights : defaultAdminRights(chatKind);
    if (member) {
        start.anon = member->anon;
        start.title = member->title;
    }
    return start;
}

qint64 permissionsStart(const std::optional<ChatAdminState> &state) { return state ? state->defaultPerms : kAllPerms; }

RestrictStart restrictStart(const std::optional<ChatMember> &member, const std::optional<ChatAdminState> &state) {
    RestrictStart start;
    start.restricted = member && member->restrictedUntil != 0;
    start.perms = start.restricted ? member->perms : permissionsStart(state);
    return start;
}

// Counts code points, not UTF-16 units: an emoji outside the basic plane is 1, so " a😀 " has
// length 2 and starts no search.
qsizetype searchLength(const QString &text) { return text.trimmed().toUcs4().size(); }

bool searchable(const QString &text) { return searchLength(text) >= 3; }

QString addLabel(int picked) {
    const QString word = l10n::tr("Добавить");
    return picked > 0 ? word + u" ("_s + QString::number(picked) + u')' : word;
}

void PickedUsers::toggle(const UserResult &user) {
    if (const auto found = _index.constFind(user.id); found != _index.constEnd()) {
        // Copied out first, as erase invalidates the iterator.
        const int at = *found;
        _list.removeAt(at);
        _index.erase(found);
        // Later users move up one place: with A, B, C picked, removing A makes B 0 and C 1.
        for (int i = at; i < _list.size(); ++i) _index[_list.at(i).id] = i;
        return;
    }
    _index.insert(user.id, int(_list.size()));
    _list.append(user);
}

}  // namespace chatadmin
