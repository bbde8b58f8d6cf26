#pragma once
// The one table of the views that the root and the shell show but that other topics build: for
// each its name, its place in its stack, the condition it is shown under, its flags and its
// factory. A view whose topic has not landed yet has no factory and is shown as a named, inert
// placeholder (objectName = its final name); that topic swaps the factory here.

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class AppState;

namespace views {

enum class Host { root, shell, phone, single };

enum Flag : unsigned {
    none = 0,
    reveal = 1u << 0,      // wrapped in a dialog RevealOverlay, present always, revealed by the condition
    notFilling = 1u << 1,  // placed at the top-left corner, sized by its own size hint
    always = 1u << 2,      // present whatever the state (its own view draws open and closed)
    panel = 1u << 3,       // a placeholder that stands for a glass panel of the base layer
    modal = 1u << 4,       // takes the keyboard while shown (modal_focus): reveal layers always do
};

using Factory = std::function<QWidget *(AppState &state, QWidget *parent)>;

struct Entry {
    const char *name;
    Host host;
    int order;  // bottom to top within its host; 0 for the single views
    std::function<bool(const AppState &)> condition;
    unsigned flags;
    Factory factory;  // null: the placeholder
};

/// Every entry, root layers and shell layers in their stacking order.
const QList<Entry> &table();
/// The layers of one host in stacking order.
QList<const Entry *> layersOf(Host host);
/// The entry called `name`, or null.
const Entry *find(const char *name);
/// Whether the view called `name` has landed (has a factory), so that it shows something real.
bool hasView(const char *name);
/// Builds the view called `name`: its factory's view, or its placeholder.
QWidget *make(const char *name, AppState &state, QWidget *parent);
QWidget *make(const Entry &entry, AppState &state, QWidget *parent);
/// Replaces the factory of `name` (a landing topic, or a test).
void setFactory(const char *name, Factory factory);

}  // namespace views

/// A stack of layers that each fill it (or sit at its top-left corner), bottom to top in the
/// order of their entries; each layer is made while its condition holds and removed when it
/// stops, reveal layers stay and are revealed. `refresh()` re-reads the conditions. Modal layers
/// hold the window's keyboard (modal_focus) from their making or reveal until they go.
class LayerStack : public QWidget {
public:
    LayerStack(AppState &state, views::Host host, QWidget *parent = nullptr);
    /// A layer present always that is made only once `need` first holds and kept after (its own
    /// view draws open and closed), so that a window does not build it before it is used.
    struct Deferred {
        const char *name;
        std::function<bool(const AppState &)> need;
    };
    /// A stack of the given entries, bottom to top in the list's order (a sub-window's own set).
    LayerStack(AppState &state, QList<const views::Entry *> entries, QWidget *parent = nullptr);
    LayerStack(AppState &state, QList<const views::Entry *> entries, const QList<Deferred> &deferred,
               QWidget *parent = nullptr);
    /// A widget under every layer, filling the stack (the main content or the shell's base).
    void setBase(QWidget *base);
    QWidget *base() const { return _base; }
    void refresh();
    /// The names of the layers on screen, bottom to top.
    QStringList visibleLayers() const;
    QWidget *layer(const char *name) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Slot {
        const views::Entry *entry;
        QPointer<QWidget> widget;
        std::function<bool(const AppState &)> need;  // set while the layer waits for its first use
    };
    void _place(QWidget *widget, const views::Entry &entry);
    static bool _isModal(const views::Entry &entry);
    void _restack();

    AppState &_state;
    QPointer<QWidget> _base;
    QList<Slot> _slots;
};
