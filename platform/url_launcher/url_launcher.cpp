/*
 * Passes an address through the caller's check and launches only the URL the check returns, not
 * the original text.
 */
#include "platform/url_launcher/url_launcher.h"

#include <QDesktopServices>

namespace platform {

namespace {
UrlLauncher *gLauncherOverride = nullptr;
}

bool UrlLauncher::openExternal(const QString &address, const Check &check) {
    // An empty check refuses the address; calling it would throw std::bad_function_call.
    if (!check) return false;
    const std::optional<QUrl> url = check(address);
    if (!url) return false;
    launch(*url);
    return true;
}

UrlLauncher &UrlLauncher::instance() {
    static SystemUrlLauncher system;
    return gLauncherOverride ? *gLauncherOverride : system;
}

void UrlLauncher::setInstance(UrlLauncher *launcher) { gLauncherOverride = launcher; }

void SystemUrlLauncher::launch(const QUrl &url) { QDesktopServices::openUrl(url); }

}  // namespace platform
