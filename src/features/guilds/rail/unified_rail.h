#pragma once
// The unified rail at the desktop shell's left edge (the drawer button, the chats cell, the
// folder buttons in chats mode, one button per guild, "+" and the folder settings button) and
// GuildMenuForm, the list of actions on one guild that the channel column's menu and the phone's
// guild sheet show.

#include "models/folder.h"
#include "models/guild.h"
#include "theme/theme_tokens.h"
#include "widgets/kit_form.h"

#include <QImage>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppState;
class AvatarPhotoSource;
class FolderRailButton;
class HoverButton;
class QScrollArea;
class SvgIcon;

namespace guildrail {

/// The corner mark's text for `count`: "@" or "@N" in mention mode, else the count up to "99+";
/// none at 0 or while in voice (the voice mark takes the corner).
std::optional<QString> badgeText(qint64 count, bool mention, bool inVoice);

/// What a cell shows besides its picture.
struct CellFace {
    std::shared_ptr<const ThemeTokens> tokens;
    bool selected = false;
    bool attention = false;  // something unread: the short indicator
    QColor color;            // the cell's accent
    qint64 count = 0;
    bool mention = false;
    bool inVoice = false;
    bool operator==(const CellFace &) const = default;
};

/// One cell of the rail: the indicator at its left edge (32 high when selected, 8 for unread
/// or under the pointer, none otherwise, moving over 160 ms), the picture and the corner mark.
/// A click runs the tap callback.
class RailCell : public QWidget {
public:
    RailCell(AppState &state, std::function<void()> onTap, QWidget *parent = nullptr);

    const CellFace &face() const { return _face; }
    bool isHovered() const { return _hovered; }
    /// The indicator's height at rest for the current face and pointer.
    double indicatorTarget() const;
    /// The indicator's height now.
    double indicatorHeight() const;
    std::optional<QString> badge() const { return badgeText(_face.count, _face.mention, _face.inVoice); }
    /// How many times the face was applied (the first time included).
    int faceCount() const { return _faces; }

    QSize sizeHint() const override;

protected:
    void setFace(const CellFace &face);
    /// Draws the picture into `box` (the rounded square).
    virtual void paintPicture(QPainter &p, const QRectF &box, const ThemeTokens &t) = 0;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

    AppState &_state;

private:
    void _retarget();

    std::function<void()> _onTap;
    CellFace _face;
    bool _hovered = false;
    int _faces = 0;
    QVariantAnimation _indicator;
};

/// The cell of all chats: the unread total, selected in chats mode, back to the chats on a tap.
class ChatsCell : public RailCell {
public:
    explicit ChatsCell(AppState &state, QWidget *parent = nullptr);

protected:
    void paintPicture(QPainter &p, const QRectF &box, const ThemeTokens &t) override;
};

/// One guild: its initials on its gradient, or its icon; its mention or unread count.
class GuildBtn : public RailCell {
public:
    GuildBtn(AppState &state, Guild guild, AvatarPhotoSource *photos, QWidget *parent = nullptr);

    const Guild &guild() const { return _guild; }
    /// Takes a newer record of the same guild (a new name or icon).
    void setGuild(const Guild &guild);
    /// Whether the icon (rather than the initials) is drawn now.
    bool showsIcon() const { return !_icon.isNull(); }

protected:
    void paintPicture(QPainter &p, const QRectF &box, const ThemeTokens &t) override;
    void showEvent(QShowEvent *event) override;

private:
    void _loadIcon();

    Guild _guild;
    QPointer<QObject> _photosGuard;
    AvatarPhotoSource *_photos = nullptr;
    QString _requested;  // the icon address asked for
    QImage _icon;
};

}  // namespace guildrail

class UnifiedRail : public QWidget {
public:
    /// `photos` gives the guild icons; none: the window's own, found when the rail is shown.
    explicit UnifiedRail(AppState &state, AvatarPhotoSource *photos = nullptr, QWidget *parent = nullptr);

    QWidget *drawerButton() const;
    guildrail::RailCell *chatsCell() const { return _chats; }
    const QList<FolderRailButton *> &folderButtons() const { return _folders; }
    const QList<guildrail::GuildBtn *> &guildButtons() const { return _guildButtons; }
    guildrail::GuildBtn *guildButton(const QString &guildId) const;
    QWidget *addButton() const;
    /// Hidden in guild mode.
    QWidget *folderSettingsButton() const;

    /// What decides the rail's structure; public for the slice.
    struct Structure {
        bool chatsMode = true;
        QList<Folder> folders;  // shown only in chats mode with folders of the user's own
        QList<Guild> guilds;    // visibleGuilds
        bool operator==(const Structure &) const = default;
    };

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _rebuild(const Structure &structure);
    void _style(const ThemeTokens &t);
    void _layout();

    AppState &_state;
    AvatarPhotoSource *_photos = nullptr;
    Structure _structure;
    HoverButton *_drawer = nullptr;
    SvgIcon *_drawerIcon = nullptr;
    guildrail::ChatsCell *_chats = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_column = nullptr;
    QList<FolderRailButton *> _folders;
    QList<guildrail::GuildBtn *> _guildButtons;
    HoverButton *_add = nullptr;
    SvgIcon *_addIcon = nullptr;
    HoverButton *_settings = nullptr;
    SvgIcon *_settingsIcon = nullptr;
    QList<double> _dividerTops;  // in the rail (the first) and in the scrolling column
};

/// What the guild menu offers, in order: the rows shown for the user's rights in the guild, its
/// owner flag, whether its snapshot has channels and which callbacks the caller gives.
enum class GuildMenuAction {
    invite,
    members,
    settings,
    createChannel,
    createCategory,
    reorder,
    rename,
    changeIcon,
    toggleMute,
    archive,
    remove,
    leave,
};
struct GuildMenuEntry {
    GuildMenuAction action;
    QString title;  // translated
    bool red = false;
    bool gapBefore = false;
    bool operator==(const GuildMenuEntry &) const = default;
};
QList<GuildMenuEntry> guildMenuEntries(AppState &state, const Guild &guild, bool hasReorder, bool hasMembers);

class GuildMenuForm : public KitForm {
public:
    /// Every row runs `onClose` first, then its action. `onReorder` and `onMembers` add the
    /// "Порядок каналов" and "Участники" rows (the phone layout gives them).
    GuildMenuForm(AppState &state, Guild guild, std::function<void()> onClose, std::function<void()> onReorder = {},
                  std::function<void()> onMembers = {}, QWidget *parent = nullptr);

    const QList<GuildMenuEntry> &entries() const { return _entries; }
    /// Runs the row of `action` as a tap does; false when the form has none.
    bool trigger(GuildMenuAction action);

private:
    GuildMenuForm(AppState &state, Guild guild, std::function<void()> onClose, std::function<void()> onReorder,
                  std::function<void()> onMembers, QList<GuildMenuEntry> entries, QWidget *parent);
    void _run(GuildMenuAction action);

    AppState &_state;
    Guild _guild;
    std::function<void()> _onClose, _onReorder, _onMembers;
    QList<GuildMenuEntry> _entries;
};

QWidget *makeUnifiedRail(AppState &state, QWidget *parent);
