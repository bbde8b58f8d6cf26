// Gallery views of the application shell's start-up.

#include "gallery.h"

#include "src/main.h"

#include <QWidget>

namespace shell_views {

namespace {

// Two start-up screens of the shell are registered at 1280 by 720, each built only when its
// factory is called. The error screen gets a fixed message, fixed stack lines and an empty
// callback, so no real failure is needed.
const GalleryRegistration kShellViews{
    {QStringLiteral("boot_splash"), {1280, 720}, [] { return app::makeDesktopBootSplash(); }},
    {QStringLiteral("startup_error"),
     {1280, 720},
     [] {
         return app::makeStartupError(QStringLiteral("std::runtime_error: the chat list could not be read"),
                                      QStringLiteral("#0 TolvarApp::TolvarApp()\n#1 app::makeMainRootView()\n"
                                                     "#2 ErrorPaths::buildView()"),
                                      [] {});
     }},
};

}  // namespace

}  // namespace shell_views
