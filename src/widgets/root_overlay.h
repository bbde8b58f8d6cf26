#pragma once
// RootOverlay: the window's layer of full-window entries (link confirmation, format menu, delete
// choice and other cards). Entries are children of the window's top-level widget, cover it, and
// stack in insertion order above everything that was there; removal is idempotent.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

class RootOverlay : public QObject {
    Q_OBJECT
public:
    /// The overlay of the window that holds `place` (made on first use as a child of the window's
    /// top-level widget). `place` must not be null.
    static RootOverlay &of(QWidget *place);

    /// Makes `entry` a child of the window, covering it, on top of every earlier entry, and
    /// shows it. Returns the entry.
    QWidget *insert(QWidget *entry);
    /// Removes and deletes `entry`; does nothing when it is not (or no longer) inserted.
    void remove(QWidget *entry);
    /// Takes `entry` out and hides it without deleting it: it stays a child of the window, and
    /// its owner may insert it again (or delete it). Does nothing when it is not inserted.
    void release(QWidget *entry);
    /// Whether `entry` is currently inserted.
    bool contains(const QWidget *entry) const;
    /// The inserted entries, oldest first.
    QList<QWidget *> entries() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit RootOverlay(QWidget *window);

    QWidget *_window;
    QList<QPointer<QWidget>> _entries;
};
