#pragma once
// MemberRows: the row source of the chat info member lists. The members page ("members", or
// "admins" keeping only roles above "member") shows the add row, each member's card, the one
// open action row and "Пусто"; the banned page shows the banned users with their unban buttons,
// or "Никто не заблокирован". Every row kind has a fixed height, so the whole list's height is
// known without measuring it.

#include "models/chat.h"
#include "models/chat_admin.h"
#include "widgets/grad_avatar.h"
#include "widgets/virtual_list.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>

#include <functional>
#include <vector>

class AvatarPhotoSource;

namespace chatinfo {

/// Element ids of the rows' hit areas.
namespace member_hit {
inline constexpr int kCard = 1;
inline constexpr int kTag = 2;
inline constexpr int kDots = 3;
inline constexpr int kRights = 4;
inline constexpr int kRestrict = 5;
inline constexpr int kBan = 6;
inline constexpr int kAdd = 7;
inline constexpr int kUnban = 8;
}  // namespace member_hit

/// What the rows show besides the list: the viewer's rights and the chat's facts.
struct MemberRowsContext {
    QString chatOwnerId;
    QString myId;
    bool manage = false;
    bool canInvite = false;  // the add row (members page only)
    bool canTag = false;     // the owner of a group outside guilds sets member tags
    bool isChannel = false;
    int localeVersion = 0;  // the rows' texts are read at paint
    bool operator==(const MemberRowsContext &) const = default;
};

class MemberRows : public RowSource {
public:
    enum class Kind { members, admins, banned };
    enum class RowType { add, card, actions, empty };

    explicit MemberRows(Kind kind);

    /// Takes the stored list and the context; false when nothing the rows show changed. The
    /// filter of the admins and banned pages runs once per list (a new list is a new array).
    bool setData(const QList<ChatMember> &list, const MemberRowsContext &context);
    const MemberRowsContext &context() const { return _context; }

    /// Whether `member` may be acted on: the viewer manages, the member is not the owner and not
    /// the viewer.
    bool actionable(const ChatMember &member) const;
    /// Opens the action row of `id`, or closes it when it was open; nothing for a member that is
    /// not actionable.
    void toggleExpanded(const QString &id);
    void closeExpanded() { _expandedId.clear(); }
    const QString &expandedId() const { return _expandedId; }

    /// The members shown, in stored order.
    int memberCount() const { return int(_kept ? _kept->size() : _list.size()); }
    const ChatMember &member(int index) const { return _list.at(_kept ? (*_kept)[index] : index); }
    RowType rowType(int row) const;
    /// The member a card or action row shows; null for the add and empty rows.
    const ChatMember *memberAt(int row) const;
    /// The list's whole height.
    double contentHeight() const;

    /// Where photos come from, and who repaints when one arrives.
    void setPhotoSource(AvatarPhotoSource *source, QObject *context, std::function<void(const QString &url)> arrived);

    int rowCount() const override;
    QString rowKey(int row) const override;
    quint64 rowVersion(int row) const override;
    double estimateHeight(int row, double width) const override;
    RowLayout layoutRow(int row, double width) override;
    void paintRow(QPainter &painter, int row, const QRectF &rect, const RowLayout &layout,
                  const RowPaintState &state) override;
    QString rowAccessibleName(int row) const override;
    /// Rows are kept as pictures while they stay; a member's photo arriving changes the stamp.
    std::optional<quint64> rowPaintStamp(int row) const override;

private:
    struct Slot {
        RowType type;
        int member;  // index among the shown members, -1 for none
    };
    Slot _slot(int row) const;
    int _expandedIndex() const;
    void _paintCard(QPainter &p, const ChatMember &m, const QRectF &rect, const RowLayout &layout,
                    const RowPaintState &state);
    void _paintActions(QPainter &p, const ChatMember &m, const QRectF &rect, const RowLayout &layout,
                       const RowPaintState &state);
    void _paintAvatar(QPainter &p, const ChatMember &m, const QRectF &box);
    QImage _photo(const QString &url);

    Kind _kind;
    QList<ChatMember> _list;
    std::optional<std::vector<int>> _kept;  // indexes kept by the filter; none shows every member
    MemberRowsContext _context;
    QString _expandedId;
    RowPhotos _photoRows;
    double _pixelRatio = 1;
};

}  // namespace chatinfo
