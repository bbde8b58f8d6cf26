/*
 * Hosts a window's content view and makes the window's state through the given factory when it is
 * first asked for. Destruction is done by hand instead of being left to Qt's child deletion,
 * because the content, the state and the service depend on one another.
 */
#include "app/app_state_provider.h"

#include "state/app_state.h"

#include <QVBoxLayout>

AppStateProvider::AppStateProvider(Create create, QWidget *parent)
    : QWidget(parent),
      _create(std::move(create)) {
    setObjectName(QStringLiteral("AppStateProvider"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

AppStateProvider::~AppStateProvider() {
    // The content goes first, so that no view outlives the state it reads; then the state ends
    // its timers and sub-objects before it is deleted.
    delete _child.data();
    if (_state) _state->dispose();
    delete _service.data();
    delete _state.data();
}

void AppStateProvider::setChild(QWidget *child) {
    // Setting the same view again keeps it; a different one deletes the old view.
    if (child == _child) return;
    delete _child.data();
    _child = child;
    if (child) layout()->addWidget(child);
}

void AppStateProvider::ownService(QObject *service) {
    if (service) service->setParent(this);
    _service = service;
}

AppState *AppStateProvider::state() {
    // Marked before the factory runs, so a nested call gets null instead of making a second state,
    // and a factory that gave null is not tried again.
    if (!_made) {
        _made = true;
        if (_create) _state = _create(this);
    }
    return _state.data();
}

AppStateProvider *AppStateProvider::of(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *provider = qobject_cast<const AppStateProvider *>(w)) return const_cast<AppStateProvider *>(provider);
    }
    return nullptr;
}
