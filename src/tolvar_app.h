#pragma once
// The root view of the main window, placed under the window's AppStateProvider by the entry
// point: the application frame (palette of both themes, Inter, the Qt locale), the window's
// lifecycle on behalf of the state, the root navigator, and AuthRoot, which switches between the
// boot splash, the sign-in gate and the shell by the sign-in state and hosts the full-window
// screens above them.

#include <QColor>
#include <QPalette>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class AppState;
class LayerStack;
class RootNavigator;

/// "en" when the localisation's language is English, otherwise "ru".
QString appMaterialLocale();
/// Whether the window that shows `view` has the light theme (the gift views read it). Outside
/// any engine's view the nearest holder of the flag answers (a gift theme scope, the root view).
bool giftLightTheme(const QWidget *view);
/// Writes the flag of `holder`'s window (and of `holder` itself, for views outside an engine).
void setGiftLightTheme(QWidget *holder, bool light);

namespace rootframe {
inline constexpr int kThemeChangeMs = 200;
inline constexpr int kContentSwitchMs = 380;
inline constexpr QColor kPageBackground{0x08, 0x08, 0x0C};
}  // namespace rootframe

/// Shows one child at a time, keyed: a new key cross-fades from the old child to the new one
/// (the old one as a picture, the new one live under the fade and interactive at once).
class ContentSwitch : public QWidget {
public:
    explicit ContentSwitch(QWidget *parent = nullptr);
    /// Takes `content` when `key` differs from the current one; otherwise deletes it.
    void setContent(int key, QWidget *content, bool instant);
    QWidget *current() const { return _current; }
    int key() const { return _key; }
    bool fading() const { return _fade.state() == QAbstractAnimation::Running; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _step(double t);
    void _finish();

    QWidget *_layer;
    int _key = -1;
    QPointer<QWidget> _current;
    QPointer<QWidget> _old;
    QVariantAnimation _fade;
};

class AuthRoot : public QWidget {
public:
    explicit AuthRoot(AppState &state, QWidget *parent = nullptr);
    ContentSwitch *content() const { return _content; }
    LayerStack *layers() const { return _layers; }
    bool giftsProbed() const { return _giftsProbed; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _refresh();

    AppState &_state;
    ContentSwitch *_content;
    LayerStack *_layers;
    bool _giftsProbed = false;
    bool _devPreviewHeld = false;  // the development public preview was shown once
};

class TolvarApp : public QWidget {
    Q_OBJECT
public:
    enum class Lifecycle { resumed, inactive, paused };

    explicit TolvarApp(QWidget *parent = nullptr);
    ~TolvarApp() override;

    /// Applies a lifecycle change of the window to the state.
    void onLifecycle(Lifecycle event);
    RootNavigator *navigator() const { return _navigator; }
    AuthRoot *authRoot() const { return _authRoot; }
    bool giftLight() const { return _giftLight; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _applyFrame(bool dark, bool animate);
    void _watchWindow();

    QPointer<AppState> _state;
    RootNavigator *_navigator = nullptr;
    AuthRoot *_authRoot = nullptr;
    QPointer<QWidget> _watchedWindow;
    bool _paused = false;
    bool _giftLight = false;
    QString _qtLocale;
    QPalette _paletteFrom, _paletteTo;
    QVariantAnimation _themeChange;
};
