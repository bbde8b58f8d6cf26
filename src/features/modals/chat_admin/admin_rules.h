#pragma once
// The rules of the member administration pages as plain values: the right and permission
// tables, the values the rights editor and the two permission pages start from, the length rule
// of the people search, the picked users in picking order and the add button's label. The
// pages only show these; tests check them without widgets.

#include "models/chat_admin.h"
#include "models/lookup.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace chatadmin {

/// One toggle of a bit table: the bit and its label (Russian source text, shown through tr).
struct BitRow {
    qint64 bit = 0;
    const char *label = "";
};

/// The bit that lets an administrator appoint others; only the owner grants it.
inline constexpr qint64 kAppointAdminsBit = 32;
/// Every member permission together.
inline constexpr qint64 kAllPerms = 255;

/// The administrator rights of the chat's kind, in the order the editor shows them.
const QList<BitRow> &adminRightRows(const QString &chatKind);
/// The member permissions, in the order both permission pages show them.
const QList<BitRow> &permissionRows();
/// The rows of the rights editor: the bit-32 row only for the owner.
QList<BitRow> visibleRightRows(const QString &chatKind, bool isOwner);

/// Sets or clears `bit` in `bits`.
qint64 withBit(qint64 bits, qint64 bit, bool on);

/// The first member of `members` whose id is `id`; none when there is none.
std::optional<ChatMember> findMember(const QList<ChatMember> &members, const QString &id);

/// What the rights editor starts from, read once when it opens.
struct AdminEditStart {
    bool wasAdmin = false;
    qint64 rights = 0;
    bool anon = false;
    QString title;
    bool operator==(const AdminEditStart &) const = default;
};
/// An administrator's own rights when they are not 0, else the defaults of the kind (211 for a
/// channel, 31 for any other chat); anonymity and title as stored.
AdminEditStart adminEditStart(const std::optional<ChatMember> &member, const QString &chatKind);

/// The permission page's start value: the stored defaults as they are (0 included), 255 when no
/// state is stored.
qint64 permissionsStart(const std::optional<ChatAdminState> &state);

struct RestrictStart {
    bool restricted = false;
    qint64 perms = 0;
    bool operator==(const RestrictStart &) const = default;
};
/// A restricted member keeps the bits stored for them (0 included); anyone else starts from the
/// chat's defaults (permissionsStart).
RestrictStart restrictStart(const std::optional<ChatMember> &member, const std::optional<ChatAdminState> &state);

/// The number of Unicode code points of the text with surrounding blanks removed.
qsizetype searchLength(const QString &text);
/// Whether a search runs for the text: 3 code points or more after trimming.
bool searchable(const QString &text);

/// The add button's label: "Добавить", or "Добавить (n)" with only the word translated.
QString addLabel(int picked);

/// The picked users in the order they were picked; picking a picked user again un-picks them.
class PickedUsers {
public:
    /// Adds the user at the end, or removes them when picked.
    void toggle(const UserResult &user);
    bool contains(const QString &id) const { return _index.contains(id); }
    const QList<UserResult> &list() const { return _list; }
    int size() const { return int(_list.size()); }
    bool isEmpty() const { return _list.isEmpty(); }

private:
    QList<UserResult> _list;
    QHash<QString, int> _index;  // id -> position in _list
};

}  // namespace chatadmin
