#pragma once
// FolderRailButton: one chat folder on the rail at the window's left edge (its emoji, its name
// and its unread count); a tap shows its chats, a right click or long press opens the folder
// editor. The guilds' unified rail places them.

#include "models/folder.h"
#include "theme/theme_tokens.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class AppState;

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
