#pragma once
// Member tags: the short coloured label a group's owner gives a member, shown after the member's
// name on messages and in the member list. The badge is painted (rows draw it in place) or a
// widget; a tap shows the member's role. `editMemberTag` is the owner's editor: label and colour,
// saved on the server, then the member list is loaded again.

#include "models/chat_admin.h"
#include "models/member_tag.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QSizeF>
#include <QString>
#include <QWidget>

class QPainter;
class TokenSource;
struct ThemeTokens;

namespace membertag {

/// The role's name: "Владелец", "Администратор", else "Участник".
QString _role(const QString &role);
/// The badge's text: the label, or the role's name without one.
QString text(const MemberTag &tag);
/// The badge's colour: the tag's own, else the theme's accent.
QColor fill(const MemberTag &tag, const ThemeTokens &tokens);
/// The relative luminance of an sRGB colour (0 … 1).
double relativeLuminance(const QColor &colour);
/// Black on colours lighter than a luminance of 0.179, white on the others.
QColor textColour(const QColor &fill);
/// What the screen reader says: the text, " · " and the role's name.
QString accessibleName(const MemberTag &tag);

/// The badge's size at `fontScale`, at most `maxWidth` wide when that is positive.
QSizeF size(const MemberTag &tag, double fontScale, double maxWidth = 0);
/// Paints the badge with its top-left at `topLeft`.
void paint(QPainter &p, QPointF topLeft, const ThemeTokens &tokens, const MemberTag &tag, double maxWidth = 0);

/// The editor's colour rules: valid when empty or six hexadecimal digits; its value (0 for an
/// empty text); the start text of a colour (lower case, six digits; empty for 0).
bool colourValid(const QString &text);
quint32 colourValue(const QString &text);
QString colourText(qint64 rgb);

}  // namespace membertag

/// The badge as a widget (the member list's and the dialogs' form).
class MemberTagBadge : public QWidget {
public:
    MemberTagBadge(TokenSource &tokens, MemberTag tag, QWidget *parent = nullptr);
    const MemberTag &tag() const { return _tag; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TokenSource &_tokens;
    MemberTag _tag;
};

/// The alert a badge tap opens: the badge's text over "Роль в группе · <role>", and "Закрыть".
QCoro::Task<> showMemberTagAlert(QWidget *context, MemberTag tag);

/// The owner's editor of `member`'s tag in `chatId`: saves with SetMemberTag, then reloads the
/// members; "Не удалось сохранить" on any failure.
QCoro::Task<> editMemberTag(QWidget *context, QString chatId, ChatMember member);
