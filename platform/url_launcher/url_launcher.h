#pragma once
// The URL launcher: hands an address to the system to open in an outside application (browser,
// mail, dialler). Every address goes through a check the caller passes in (the app's external
// address check), so that nothing unchecked leaves the application.

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace platform {

class UrlLauncher {
public:
    /// Gives the address to open, or nothing when it must not be opened.
    using Check = std::function<std::optional<QUrl>(const QString &)>;

    virtual ~UrlLauncher() = default;

    /// Runs `check` on `address` and opens what it gives. Returns whether an address was handed
    /// to the system; false when the check refused it. A failure of the system is not reported.
    bool openExternal(const QString &address, const Check &check);

    /// The process-wide launcher: the system's, unless a test set another.
    static UrlLauncher &instance();
    /// Replaces the process-wide launcher (not owned); nullptr brings the system's back.
    static void setInstance(UrlLauncher *launcher);

protected:
    /// Opens a checked address.
    virtual void launch(const QUrl &url) = 0;
};

/// Opens addresses with the desktop's handlers.
class SystemUrlLauncher : public UrlLauncher {
protected:
    void launch(const QUrl &url) override;
};

}  // namespace platform
