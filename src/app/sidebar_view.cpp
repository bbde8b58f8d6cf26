#include "app/sidebar_view.h"

#include "app/desktop_keys.h"
#include "app/view_table.h"
#include "features/chat/push_prompt_banner.h"
#include "features/chat/sidebar/sidebar.h"
#include "features/chat/update/update_views.h"

#include <QEvent>
#include <QHash>
#include <QPointer>

namespace views {
namespace {

// Which sidebar each window's order hook belongs to.
QHash<const DesktopKeys *, const QObject *> &hookOwners() {
    static QHash<const DesktopKeys *, const QObject *> owners;
    return owners;
}

// Binds a sidebar to the keyboard registry of the window it is shown in. The shell builds its
// layout before that layout joins the window, so the registry is looked up again whenever the
// sidebar is shown or moves, and the old window's hook is let go.
class SidebarKeysBinding : public QObject {
public:
    explicit SidebarKeysBinding(Sidebar *sidebar)
        : QObject(sidebar),
          _sidebar(sidebar) {
        sidebar->installEventFilter(this);
        _bind();
    }
    ~SidebarKeysBinding() override { _unbind(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const QEvent::Type type = event->type();
        if (watched == _sidebar && (type == QEvent::Show || type == QEvent::ParentChange)) _bind();
        return false;
    }

private:
    void _bind() {
        if (!_sidebar) return;
        DesktopKeys &keys = DesktopKeys::of(_sidebar);
        if (_keys == &keys) return;
        _unbind();
        _keys = &keys;
        QPointer<Sidebar> weak(_sidebar);
        keys.chatOrder = [weak]() -> std::optional<QStringList> {
            if (!weak) return std::nullopt;
            return weak->_chatOrder();
        };
        hookOwners().insert(&keys, _sidebar);
        _search = QObject::connect(&keys, &DesktopKeys::searchRequested, _sidebar, &Sidebar::_focusSearch);
    }

    // Clears the hook only while it is still this sidebar's, so that a newer sidebar's stays.
    void _unbind() {
        QObject::disconnect(_search);
        if (!_keys) return;
        if (hookOwners().value(_keys.data()) == _sidebar) {
            hookOwners().remove(_keys.data());
            _keys->chatOrder = nullptr;
        }
        _keys = nullptr;
    }

    Sidebar *_sidebar;  // the parent: outlives this binding
    QPointer<DesktopKeys> _keys;
    QMetaObject::Connection _search;
};

}  // namespace

QWidget *makeSidebar(AppState &state, QWidget *parent) {
    auto *sidebar = new Sidebar(state, parent);
    new SidebarKeysBinding(sidebar);
    // Entry points whose screens have not landed do nothing rather than raise an empty layer.
    sidebar->setScreenAvailable([](const char *view) { return hasView(view); });
    sidebar->addHeaderBanner(new UpdateBanner(state));
    sidebar->addHeaderBanner(new PushPromptBanner());
    return sidebar;
}

}  // namespace views
