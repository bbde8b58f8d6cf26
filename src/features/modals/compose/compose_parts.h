#pragma once
// The parts the creation modals share: the gradient action button with its busy look, the close
// cross, the rows of found people, and the invite card of the compose and join preview modals.

#include "models/guild.h"
#include "models/lookup.h"
#include "widgets/grad_avatar.h"
#include "widgets/virtual_list.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QWidget>

#include <functional>

class AvatarPhotoSource;
class GradAvatar;
class TextBlock;
class TokenSource;

namespace compose {

/// A full-width button on a left-to-right gradient with a white label. While busy it is drawn at
/// 60 % and ignores taps, so one press sends one request.
class GradientButton : public QWidget {
public:
    /// `accentStart`: the gradient starts at the theme's accent colour, else at the fixed violet.
    GradientButton(TokenSource &tokens, bool accentStart, std::function<void()> onTap, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    const QString &label() const { return _label; }
    void setBusy(bool busy);
    bool busy() const { return _busy; }
    void setRadius(double radius);
    void setFontSize(double size);
    /// A plain fill of the theme's accent colour instead of the gradient.
    void setSolid(bool solid);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TokenSource &_tokens;
    bool _accentStart;
    std::function<void()> _onTap;
    QString _label;
    bool _busy = false;
    bool _pressed = false;
    bool _solid = false;
    double _radius;
    double _fontSize;
};

/// The cross that closes a modal. It acts on press-down, so the press never reaches what lies
/// behind it nor counts as a tap outside a focused field.
class CloseCross : public QWidget {
public:
    struct Look {
        double box = 30;
        double radius = 9;
        double glyph = 14;
        double stroke = 1.9;
        bool fixedDark = false;  // the compose card's own colours instead of the theme's
    };
    CloseCross(TokenSource &tokens, Look look, std::function<void()> onPress, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    TokenSource &_tokens;
    Look _look;
    std::function<void()> _onPress;
    bool _hovered = false;
};

/// The rows of found people: a 40 px avatar and the name on one line with an ellipsis. Rows are
/// laid out only when they come into view; photos come from the window's photo source.
class UserRows : public RowSource {
public:
    /// Replaces the people shown; bumps the versions so that the list lays the rows out again.
    void setUsers(QList<UserResult> users);
    const QList<UserResult> &users() const { return _users; }
    const UserResult *userAt(int row) const;
    /// Where photos come from, and who repaints when one arrives; a new source is asked again
    /// for the photos the old one could not give.
    void setPhotoSource(AvatarPhotoSource *source, QObject *context, std::function<void()> arrived);
    AvatarPhotoSource *photoSource() const { return _photoRows.source(); }
    /// How many rows were laid out so far (for tests and benchmarks).
    int layouts() const { return _layouts; }

    int rowCount() const override { return int(_users.size()); }
    QString rowKey(int row) const override;
    quint64 rowVersion(int row) const override;
    double estimateHeight(int row, double width) const override;
    RowLayout layoutRow(int row, double width) override;
    void paintRow(QPainter &painter, int row, const QRectF &rect, const RowLayout &layout,
                  const RowPaintState &state) override;
    QString rowAccessibleName(int row) const override;
    std::optional<quint64> rowPaintStamp(int row) const override;

private:
    QImage _photo(const QString &url);

    QList<UserResult> _users;
    quint64 _generation = 0;
    int _layouts = 0;
    RowPhotos _photoRows;
};

/// What an invite card shows; every text is plain.
struct InviteCardData {
    QString av;
    QString txt;
    QString avatarUrl;
    QString name;
    QString line;         // kind · count unit
    QString description;  // empty: no line, no gap
    QString button;       // "Открыть" or "Вступить"
    bool operator==(const InviteCardData &) const = default;
};

/// "Канал · 1280 подписч." for a channel, "Группа · 5 участн." for any other chat.
QString chatInviteLine(const Chat &chat, qint64 count);
/// The card of a chat invite: its avatar, name, kind line, description and "Открыть" for a
/// member, else "Вступить".
InviteCardData chatCardData(const InvitePreview &preview);
/// The card of a guild invite: the avatar derived from its name, "Сервер · N участн.".
InviteCardData guildCardData(const GuildInvitePreview &preview);

/// The centred card of a previewed group, channel or guild: avatar, name, the kind line, the
/// description cut at three lines, and the join or open button.
class InviteCard : public QWidget {
public:
    struct Look {
        double avatar = 72;
        double initials = 22;
        bool accentStart = true;  // the button's gradient starts at the theme's accent
        bool fixedDark = false;   // the compose card's own text colours
    };
    InviteCard(TokenSource &tokens, Look look, AvatarPhotoSource *photos, std::function<void()> onButton,
               QWidget *parent = nullptr);

    void setData(const InviteCardData &data);
    const InviteCardData &data() const { return _data; }
    /// Where the avatar's photo comes from (none: initials only); the card may be made before it
    /// joins its window.
    void setPhotoSource(AvatarPhotoSource *photos);
    void setBusy(bool busy);
    GradientButton *button() const { return _button; }
    TextBlock *description() const { return _description; }
    GradAvatar *avatar() const { return _avatar; }

    int preferredHeight(int width) const;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _applyTokens();
    void _applyAvatar();
    void _layout();

    TokenSource &_tokens;
    Look _look;
    AvatarPhotoSource *_photos;
    InviteCardData _data;
    GradAvatar *_avatar = nullptr;
    TextBlock *_name = nullptr;
    TextBlock *_line = nullptr;
    TextBlock *_description = nullptr;
    GradientButton *_button = nullptr;
};

}  // namespace compose
