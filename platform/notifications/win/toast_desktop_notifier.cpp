// The desktop notifier on Windows: toasts of the notification centre (toast_notifier_win.*),
// called on the UI thread, whose apartment the host set up.

#include "platform/notifications/desktop_notifier.h"
#include "platform/notifications/win/toast_notifier_win.h"

namespace platform {
namespace {

class ToastDesktopNotifier final : public DesktopNotifier {
public:
    QCoro::Task<std::optional<NotifierTraits>> setUp(QString appName) override {
        if (!win::setUpToasts(appName.toStdWString())) co_return std::nullopt;
        co_return NotifierTraits{};
    }
    void post(const QString &title, const QString &body) override {
        win::showToast(title.toStdWString(), body.toStdWString());
    }
};

}  // namespace

std::unique_ptr<DesktopNotifier> DesktopNotifier::create() { return std::make_unique<ToastDesktopNotifier>(); }

}  // namespace platform
