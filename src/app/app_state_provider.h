#pragma once
// The root of a window that owns an AppState: it makes the state on first use and holds it for
// as long as it stays in the window, and disposes it when it goes away; the views below it find
// it by walking up their parents.

#include <QPointer>
#include <QWidget>

#include <functional>

class AppState;

class AppStateProvider : public QWidget {
    Q_OBJECT
public:
    /// Makes the window's state with the provider as its owner.
    using Create = std::function<AppState *(QObject *owner)>;

    explicit AppStateProvider(Create create, QWidget *parent = nullptr);
    ~AppStateProvider() override;

    /// Makes `child` the provider's one content view, filling it.
    void setChild(QWidget *child);
    QWidget *child() const { return _child; }

    /// The window's state, made on the first call; null when making it gave none.
    AppState *state();

    /// Takes ownership of the window's backend facade: it is deleted after the state's disposal
    /// and before the state, so that no callback of it reaches a half-destroyed state.
    void ownService(QObject *service);

    /// The nearest provider above `widget`, or nullptr.
    static AppStateProvider *of(const QWidget *widget);

private:
    Create _create;
    QPointer<AppState> _state;   // owned: a child of the provider
    QPointer<QObject> _service;  // owned: a child of the provider
    bool _made = false;
    QPointer<QWidget> _child;
};
