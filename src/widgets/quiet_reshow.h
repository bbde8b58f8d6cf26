#pragma once
// The children of a widget that is put away and shown again later. Shown with it, each child
// would post a repaint request of its own box, although the widget's own repaint on that show
// covers them all (an event per widget). While the widget is put away its children are marked not
// to show on screen, so that they mark their boxes dirty in place instead; its show event gives
// them their state back, and a child shown on its own later asks for its repaint as usual.

#include <QList>
#include <QPointer>
#include <QWidget>

#include <utility>

class QuietReshow {
public:
    /// Marks the children of `owner` (windows and children marked so already aside) until restore().
    void quiet(QWidget *owner) {
        for (QWidget *child : owner->findChildren<QWidget *>()) {
            if (child->isWindow() || child->testAttribute(Qt::WA_DontShowOnScreen)) continue;
            _children.append({child, child->testAttribute(Qt::WA_Mapped)});
            child->setAttribute(Qt::WA_DontShowOnScreen);
        }
    }
    /// Called from the owner's showEvent after QWidget::showEvent, when the children are shown.
    /// (A child shown while marked also counts as mapped, which only windows are otherwise.)
    void restore() {
        for (const auto &[child, mapped] : std::as_const(_children)) {
            if (!child) continue;
            child->setAttribute(Qt::WA_DontShowOnScreen, false);
            child->setAttribute(Qt::WA_Mapped, mapped);
        }
        _children.clear();
    }

private:
    QList<std::pair<QPointer<QWidget>, bool>> _children;
};
