#pragma once
// MobileFolderMenu: the phone folder tabs' context menu, a small panel placed at the long press
// over a transparent layer that closes it on a tap: edit, add chats, mute or unmute, share the
// public links, delete (folders of the user's own) and arranging the tabs.

#include "models/folder.h"

#include <QList>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class AppState;

class MobileFolderMenu : public QWidget {
public:
    struct Args {
        Folder folder{};
        QPoint anchor{};  // global position of the long press
        std::function<void()> onClose{};
        std::function<void()> onEdit{};
        std::function<void()> onAddChats{};
        std::function<void()> onManage{};
    };
    struct Entry {
        QString label;  // translated
        QString icon;   // a 0 0 24 24 path
        std::function<void()> onTap;
        bool danger = false;
        bool divider = false;
    };
    MobileFolderMenu(AppState &state, Args args, QWidget *parent = nullptr);
    /// The menu of the phone shell that shows `parent`, for its open folder and anchor; an empty
    /// widget outside a shell or when that folder is gone.
    static QWidget *makeForShell(AppState &state, QWidget *parent);

    /// The panel's top-left corner for a press at `anchor` (this widget's coordinates) on a
    /// screen of `screen`: at the finger, kept 10 inside the edges; the left and top edges win
    /// where the screen is too small for the panel.
    static QPoint placeFor(QPoint anchor, QSize screen);

    const QList<Entry> &entries() const { return _entries; }
    /// The panel's box in this widget (its final size, before the entrance's scale).
    QRect panelRect() const;
    /// The box of entry `index` in this widget.
    QRect entryRect(int index) const;
    /// Runs the entry's effect, as a tap on it does.
    void activate(int index);
    QVariantAnimation &entrance() { return _in; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _share();
    int _entryAt(QPoint at) const;
    int _rowHeight() const;
    int _panelHeight() const;

    AppState &_state;
    Args _args;
    QList<Entry> _entries;
    QVariantAnimation _in;
    int _pressed = -1;
    bool _pressOutside = false;
};
