#include "app/sidebar_view.h"

#include "app/desktop_keys.h"
#include "features/chat/sidebar/sidebar.h"

#include <QHash>
#include <QPointer>

namespace views {
namespace {

// Which sidebar each window's order hook belongs to.
QHash<const DesktopKeys *, const QObject *> &hookOwners() {
    static QHash<const DesktopKeys *, const QObject *> owners;
    return owners;
}

}  // namespace

QWidget *makeSidebar(AppState &state, QWidget *parent) {
    auto *sidebar = new Sidebar(state, parent);
    DesktopKeys &keys = DesktopKeys::of(parent ? parent : sidebar);
    QPointer<Sidebar> weak(sidebar);
    keys.chatOrder = [weak]() -> std::optional<QStringList> {
        if (!weak) return std::nullopt;
        return weak->_chatOrder();
    };
    hookOwners().insert(&keys, sidebar);
    QPointer<DesktopKeys> keysRef(&keys);
    QObject::connect(&keys, &DesktopKeys::searchRequested, sidebar, &Sidebar::_focusSearch);
    QObject::connect(sidebar, &QObject::destroyed, [keysRef, sidebar] {
        if (!keysRef || hookOwners().value(keysRef.data()) != sidebar) return;
        hookOwners().remove(keysRef.data());
        keysRef->chatOrder = nullptr;
    });
    return sidebar;
}

}  // namespace views
