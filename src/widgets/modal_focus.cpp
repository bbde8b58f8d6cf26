#include "widgets/modal_focus.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>

namespace modal_focus {
namespace {

bool inside(const QWidget *widget, const QWidget *surface) {
    return widget && surface && (widget == surface || surface->isAncestorOf(widget));
}

// The chain of `widget` and its parents, the window first.
QList<const QWidget *> lineage(const QWidget *widget) {
    QList<const QWidget *> chain;
    for (const QWidget *w = widget; w; w = w->parentWidget()) chain.prepend(w);
    return chain;
}

// Whether `a` is painted over `b` (neither inside the other): at the first parent they share,
// the branch of `a` comes later among its children, which is the stacking order of widgets.
bool stackedAbove(const QWidget *a, const QWidget *b) {
    const QList<const QWidget *> la = lineage(a), lb = lineage(b);
    qsizetype i = 0;
    while (i < la.size() && i < lb.size() && la[i] == lb[i]) ++i;
    if (i == 0 || i >= la.size() || i >= lb.size()) return false;
    const QObjectList &siblings = la[i - 1]->children();
    return siblings.indexOf(la[i]) > siblings.indexOf(lb[i]);
}

// Whether the place the surface sits in is on screen: a dialog hidden while its reveal runs is
// held all the same.
bool placed(const QWidget *surface) {
    const QWidget *parent = surface->parentWidget();
    return parent ? parent->isVisible() : surface->isVisible();
}

// Qt gives no focus to a widget hidden itself: a dialog behind its reveal picture is one, while
// its fields, hidden only through it, take the focus (and the keys typed meanwhile).
bool takesTab(const QWidget *w, const QWidget *surface) {
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && !w->focusProxy() &&
           (w == surface ? !w->isHidden() : w->isVisibleTo(surface));
}

// The views of `surface` that take the focus, in the order of the window's focus chain.
QList<QWidget *> focusablesOf(QWidget *surface) {
    QList<QWidget *> found;
    QWidget *w = surface;
    // The chain is a ring over the window; the bound only guards against a broken one.
    for (int guard = 0; guard < 100000; ++guard) {
        w = w->nextInFocusChain();
        if (!w || w == surface) break;
        if (inside(w, surface) && takesTab(w, surface)) found.append(w);
    }
    return found;
}

// Where the focus goes when it enters `surface`: its first text field, else the surface itself
// when it takes the focus (a viewer with keys of its own), else its first focusable view, else
// the surface anyway, so that keys reach it rather than what lies under it.
QWidget *entryOf(QWidget *surface) {
    const QList<QWidget *> focusables = focusablesOf(surface);
    const auto field = std::find_if(focusables.cbegin(), focusables.cend(), [](QWidget *w) { return isTextField(w); });
    if (field != focusables.cend()) return *field;
    if (surface->focusPolicy() != Qt::NoFocus && !surface->isHidden()) return surface;
    return focusables.isEmpty() ? surface : focusables.first();
}

struct Held {
    QPointer<QWidget> surface;
    QPointer<QWidget> before;  // where the focus was when the surface was held
    QPointer<QWidget> last;    // the last view inside it that had the focus
};

// One per process, a child of the application: watches focus, show and key events while any
// surface is held, and nothing at rest.
class Keeper : public QObject {
public:
    static Keeper &instance() {
        static QPointer<Keeper> keeper;
        if (!keeper) keeper = new Keeper(qApp);
        return *keeper;
    }

    void hold(QWidget *surface) {
        _prune();
        QWidget *focus = QApplication::focusWidget();
        Held *held = _find(surface);
        if (!held) {
            _held.append({surface, nullptr, nullptr});
            held = &_held.last();
        }
        if (focus && !inside(focus, surface)) held->before = focus;
        if (!_filtering) {
            qApp->installEventFilter(this);
            _filtering = true;
        }
        if (_topOf(surface->window()) == surface) _enter(*held);
    }

    void release(QWidget *surface) {
        Held gone;
        for (qsizetype i = 0; i < _held.size(); ++i) {
            if (_held[i].surface != surface) continue;
            gone = _held.takeAt(i);
            break;
        }
        _prune();
        if (_held.isEmpty() && _filtering) {
            qApp->removeEventFilter(this);
            _filtering = false;
        }
        if (!surface) return;
        QWidget *focus = QApplication::focusWidget();
        if (focus && !inside(focus, surface)) return;
        if (QWidget *next = _topOf(surface->window())) {
            if (Held *held = _find(next)) _enter(*held);
            return;
        }
        QWidget *before = gone.before;
        if (before && before->window() == surface->window() && before->isVisible() && before->isEnabled() &&
            !inside(before, surface)) {
            before->setFocus(Qt::OtherFocusReason);
        } else if (focus) {
            focus->clearFocus();
        }
    }

    QWidget *top(const QWidget *window) { return _topOf(window); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::FocusIn && type != QEvent::Show && type != QEvent::KeyPress && type != QEvent::KeyRelease)
            return false;
        if (!watched->isWidgetType()) return false;
        auto *widget = static_cast<QWidget *>(watched);
        QWidget *surface = _topOf(widget->window());
        if (!surface) return false;
        Held &held = *_find(surface);
        if (type == QEvent::FocusIn) return _onFocusIn(held, widget, static_cast<QFocusEvent *>(event)->reason());
        if (type == QEvent::Show) {
            // A surface shown (or a field of it shown while it holds the focus itself) draws the
            // focus in.
            QWidget *focus = QApplication::focusWidget();
            if (inside(widget, surface) && (!inside(focus, surface) || focus == surface)) _enter(held);
            return false;
        }
        // A key on its way to a view under the surface (its first receiver is the focus widget,
        // or the window when nothing has the focus) goes to the surface's focus instead.
        QWidget *focus = QApplication::focusWidget();
        const QWidget *first = focus && focus->window() == widget->window() ? focus : widget->window();
        if (widget != first || inside(widget, surface) || stackedAbove(widget, surface)) return false;
        _enter(held);
        QWidget *target = QApplication::focusWidget();
        if (!target || !inside(target, surface)) return true;
        auto *key = static_cast<QKeyEvent *>(event);
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                       ushort(key->count()));
        QCoreApplication::sendEvent(target, &copy);
        return true;
    }

private:
    using QObject::QObject;

    bool _onFocusIn(Held &held, QWidget *widget, Qt::FocusReason reason) {
        QWidget *surface = held.surface;
        if (inside(widget, surface)) {
            held.last = widget;
            return false;
        }
        const bool tab = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
        // A menu or a card opened above the surface may take the focus; Tab never leaves it.
        if (!tab && stackedAbove(widget, surface)) return false;
        QWidget *target = nullptr;
        if (tab) {
            // Tab walked out of the surface: on along the chain from where it left until it comes
            // back in, which cycles through the surface's own views (Qt's own walk skips the
            // fields of a dialog still behind its reveal picture).
            QWidget *from = inside(held.last, surface) ? held.last.data() : widget;
            QWidget *w = from;
            for (int guard = 0; guard < 100000 && !target; ++guard) {
                w = reason == Qt::TabFocusReason ? w->nextInFocusChain() : w->previousInFocusChain();
                if (!w || w == from) break;
                if (inside(w, surface) && takesTab(w, surface)) target = w;
            }
        }
        if (!target) target = held.last && held.last->isEnabled() ? held.last.data() : entryOf(surface);
        target->setFocus(reason);
        // A target Qt refuses (hidden itself) leaves the keys nowhere rather than under the surface.
        if (QApplication::focusWidget() == widget) widget->clearFocus();
        return true;  // the view under the surface never sees the focus
    }

    void _enter(Held &held) {
        QWidget *surface = held.surface;
        if (!surface || !placed(surface)) return;
        QWidget *focus = QApplication::focusWidget();
        if (inside(focus, surface) && focus != surface) return;
        QWidget *target = entryOf(surface);
        if (target == focus) return;
        target->setFocus(Qt::OtherFocusReason);
    }

    Held *_find(const QWidget *surface) {
        for (Held &held : _held)
            if (held.surface == surface) return &held;
        return nullptr;
    }

    void _prune() {
        _held.removeIf([](const Held &held) { return !held.surface; });
    }

    QWidget *_topOf(const QWidget *window) {
        QWidget *top = nullptr;
        for (const Held &held : _held) {
            QWidget *surface = held.surface;
            if (!surface || surface->window() != window || !placed(surface)) continue;
            if (!top || inside(surface, top) || stackedAbove(surface, top)) top = surface;
        }
        return top;
    }

    QList<Held> _held;
    bool _filtering = false;
};

}  // namespace

void hold(QWidget *surface) {
    if (surface) Keeper::instance().hold(surface);
}

void release(QWidget *surface) {
    if (surface) Keeper::instance().release(surface);
}

QWidget *top(const QWidget *window) { return Keeper::instance().top(window); }

bool isTextField(const QWidget *widget) {
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)) return true;
    if (auto *edit = qobject_cast<const QTextEdit *>(widget)) return !edit->isReadOnly();
    if (auto *edit = qobject_cast<const QPlainTextEdit *>(widget)) return !edit->isReadOnly();
    return false;
}

}  // namespace modal_focus
