#pragma once
// FolderRailButton: one chat folder on the rail at the window's left edge (its emoji, its name
// and its unread count); a tap shows its chats, a right click or long press opens the folder
// editor. FolderRailColumn stands in for the guilds' rail until it lands: the drawer button at its
// top (the chat list has none while the rail shows), then one button per folder while no guild is
// open and the user has folders of their own.

#include "models/folder.h"
#include "theme/theme_tokens.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class AppState;
class HoverButton;
class SvgIcon;

/// What a rail button shows besides its folder: selected and the unread sum.
struct FolderRailFace {
    std::shared_ptr<const ThemeTokens> tokens;
    bool selected = false;
    qint64 unread = 0;
    bool operator==(const FolderRailFace &) const = default;
};

class FolderRailButton : public QWidget {
public:
    FolderRailButton(AppState &state, Folder folder, QWidget *parent = nullptr);

    const Folder &folder() const { return _folder; }
    const FolderRailFace &face() const { return _face; }
    /// Whether the badge shows, and its text (the count in full).
    bool showsBadge() const { return _face.unread > 0; }
    QString badgeText() const { return QString::number(_face.unread); }
    /// How many times the face was re-applied (the first time included).
    int buildCount() const { return _builds; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void _apply(const FolderRailFace &face);
    void _tap();
    void _secondary();

    AppState &_state;
    Folder _folder;
    FolderRailFace _face;
    int _builds = 0;
    bool _hovered = false;      // the pointer is over the block
    bool _longPressed = false;  // the press in progress already ran the secondary action
    QTimer _longPress;
};

/// The rail's stand-in: a column of FolderRailButtons, "all" first, in folder order. Empty while
/// a guild is open or the user has no folders of their own.
class FolderRailColumn : public QWidget {
public:
    explicit FolderRailColumn(AppState &state, QWidget *parent = nullptr);
    QList<FolderRailButton *> buttons() const { return _buttons; }
    QWidget *drawerButton() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _rebuild(const QList<Folder> &folders);
    void _style(const ThemeTokens &t);
    void _layout();

    AppState &_state;
    HoverButton *_drawerButton = nullptr;
    SvgIcon *_drawerIcon = nullptr;
    QList<FolderRailButton *> _buttons;
};

QWidget *makeFolderRail(AppState &state, QWidget *parent);
