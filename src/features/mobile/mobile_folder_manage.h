#pragma once
// MobileFolderManage: the phone screen "Папки с чатами". The user's own folders in their tab
// order, reordered by dragging a row's grip, deleted by the trash button, opened in the editor
// by a tap; a row that creates a folder and two recommended folders to add. Painted in one
// widget that rebuilds from the window state on every change.

#include "models/folder.h"

#include <QWidget>

#include <functional>

class AppState;

class MobileFolderManage : public QWidget {
public:
    struct Args {
        std::function<void()> onClose{};
        std::function<void(const QString &)> onOpen{};  // the shell opens the editor on it
    };
    MobileFolderManage(AppState &state, Args args, QWidget *parent = nullptr);
    /// The screen for the phone shell that shows `parent`.
    static QWidget *makeForShell(AppState &state, QWidget *parent);

    /// The text under a folder's name: its chat count with the word for it.
    static QString countLabel(qint64 n);

    /// The listed folders: the user's own, in order.
    QList<Folder> listed() const;
    /// Boxes in this widget, for the pointer: a folder row, its grip and trash, the create row,
    /// a recommended row's "Добавить", the back chevron.
    QRect rowRect(int index) const;
    QRect gripRect(int index) const;
    QRect trashRect(int index) const;
    QRect createRect() const;
    QRect addRect(int rec) const;
    QRect backRect() const;
    /// The row being dragged and where it is drawn, or -1.
    int dragging() const { return _drag; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    int _listTop() const;
    int _createTop() const;
    int _recTop() const;
    int _contentHeight() const;
    int _dropIndex() const;
    void _add(int rec);

    AppState &_state;
    Args _args;
    double _scroll = 0;
    int _drag = -1;
    double _dragDy = 0;
    QPoint _pressAt;
    QPoint _pressGlobal;
    enum class Press { none, back, row, trash, create, add };
    Press _press = Press::none;
    int _pressIndex = -1;
};
