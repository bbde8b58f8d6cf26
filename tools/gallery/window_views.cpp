// Gallery views of the desktop window: the wide shell in both themes and the sign-in chrome.

#include "gallery.h"

#include "src/app/app_state_provider.h"
#include "src/app/shell.h"
#include "src/app/title_bar.h"
#include "src/state/app_state.h"

#include <QWidget>

namespace window_views {

namespace {

// The provider is the root widget that is returned. It makes the state through the factory, under
// the owner it passes in, and the shell then takes a reference to that state, so the provider has
// to come first.
QWidget *wideShell(AppTheme theme) {
    auto *provider = new AppStateProvider([theme](QObject *owner) {
        auto *state = new AppState(owner);
        state->appearance.theme = theme;
        state->appearance.themeMode = theme == AppTheme::light ? QStringLiteral("light") : QStringLiteral("dark");
        // A second folder brings the rail in.
        state->folders.append(Folder{});
        return state;
    });
    provider->setChild(new TolvarShell(*provider->state()));
    return provider;
}

// The column has no layout, so the bar is placed by hand. Its width must follow the sizes
// registered below: 480 when compact, 1280 otherwise. The caption buttons do nothing.
QWidget *authChrome(bool compact) {
    auto *titleBar = new AuthTitleBar(nullptr, CaptionActions{[] {}, [] {}, [] {}, [] {}});
    auto *column = new QWidget;
    titleBar->setParent(column);
    titleBar->setGeometry(0, 0, compact ? 480 : 1280, titlebar::kHeight);
    return new AuthBackground(column, compact);
}

// Factories again: a widget is built when its view is asked for.
const GalleryRegistration kWindowViews{
    {QStringLiteral("shell_wide_dark"), {1280, 800}, [] { return wideShell(AppTheme::dark); }},
    {QStringLiteral("shell_wide_light"), {1280, 800}, [] { return wideShell(AppTheme::light); }},
    {QStringLiteral("auth_title_bar"), {1280, 720}, [] { return authChrome(false); }},
    {QStringLiteral("auth_title_bar_compact"), {480, 720}, [] { return authChrome(true); }},
};

}  // namespace

}  // namespace window_views
