/*
 * Keeps a list of widgets that each cover a whole window. The overlay object is a direct child of
 * that window, which is how the static lookup finds it again and how it gets deleted. insert adds
 * an entry on top, remove and release take it off the list, and an event filter on the window
 * passes its resizes on to the entries. The list holds guarded pointers, so an entry deleted
 * elsewhere turns null and is skipped.
 */
#include "widgets/root_overlay.h"

#include <QEvent>

#include <algorithm>

RootOverlay::RootOverlay(QWidget *window)
    : QObject(window),
      _window(window) {
    setObjectName(QStringLiteral("rootOverlay"));
    window->installEventFilter(this);
}

RootOverlay &RootOverlay::of(QWidget *place) {
    QWidget *window = place->window();
    // Direct children only: a dialog below this window may have an overlay of its own, which must
    // not be found here.
    if (auto *found = window->findChild<RootOverlay *>(QString(), Qt::FindDirectChildrenOnly)) return *found;
    return *new RootOverlay(window);
}

QWidget *RootOverlay::insert(QWidget *entry) {
    // An entry inserted again after a release is already the window's child.
    if (entry->parentWidget() != _window) entry->setParent(_window);
    entry->setGeometry(_window->rect());
    _entries.append(entry);
    entry->show();
    entry->raise();
    return entry;
}

void RootOverlay::remove(QWidget *entry) {
    for (qsizetype i = 0; i < _entries.size(); ++i) {
        if (_entries[i] == entry) {
            _entries.removeAt(i);
            entry->hide();
            // Deferred, so that an entry can be removed from within one of its own event handlers.
            entry->deleteLater();
            return;
        }
    }
}

void RootOverlay::release(QWidget *entry) {
    for (qsizetype i = 0; i < _entries.size(); ++i) {
        if (_entries[i] == entry) {
            _entries.removeAt(i);
            entry->hide();
            return;
        }
    }
}

bool RootOverlay::contains(const QWidget *entry) const {
    return std::any_of(_entries.begin(), _entries.end(), [entry](const QPointer<QWidget> &e) { return e == entry; });
}

QList<QWidget *> RootOverlay::entries() const {
    QList<QWidget *> out;
    for (const auto &e : _entries) {
        if (e) out.append(e);
    }
    return out;
}

bool RootOverlay::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _window && event->type() == QEvent::Resize) {
        for (const auto &e : _entries) {
            if (e) e->setGeometry(_window->rect());
        }
    }
    // The resize is only observed; the window still handles it itself.
    return QObject::eventFilter(watched, event);
}
