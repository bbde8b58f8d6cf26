#pragma once
// The signed auto-update: one service per process that fetches the release manifest from the
// service host (at start, every 10 minutes and when the app comes back to the front), announces a
// verified newer release, installs it automatically a moment later (or when no call runs) and
// ends the program so that the installer can replace it. A signed minimum version forces the
// update. The main window's bootstrap starts it; the update views follow its notifiers.

#include "services/update_manifest.h"
#include "util/value_notifier.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QJsonObject;
class QNetworkAccessManager;

namespace platform {
class InstallerLauncher;
class ProgramEnd;
}  // namespace platform

/// The silent installer's four switches, in the order they are passed.
extern const QStringList kInstallerSwitches;

/// What the service takes from its surroundings; tests point it at a loopback server, give it a
/// key of their own and hold its pauses.
struct UpdateEnv {
    QString base{};                             // the service's web base ("https://host[:port]")
    QList<QSslCertificate> rootCertificates{};  // empty trusts the system's
    QList<QByteArray> keys{};                   // the update keys (32 bytes each); none verifies nothing
    QString build{};                            // this build's version
    /// The schedule's pauses: 2 s before an automatic installation, 3 s steps while a call runs,
    /// 900 ms before the installer starts. Unset sleeps on a timer.
    std::function<QCoro::Task<>(std::chrono::milliseconds)> pause{};
    std::chrono::milliseconds manifestLimit{10'000};  // for the manifest's whole answer
    std::chrono::milliseconds headersLimit{30'000};   // until the installer's answer head arrives
    std::chrono::milliseconds installerIdle{30'000};  // an installer body that stalls this long fails
    qint64 manifestMaxBytes = 65'536;
    platform::InstallerLauncher *launcher = nullptr;  // InstallerLauncher::instance() when null
    platform::ProgramEnd *programEnd = nullptr;       // ProgramEnd::instance() when null

    /// serverHttpBase(), the system roots (plus the development backend's), the build's update
    /// key (HADREL_UPDATE_KEY; builds without NDEBUG also HADREL_DEV_UPDATE_KEY from the
    /// environment) and buildinfo::version().
    static UpdateEnv standard();
};

class UpdateService : public QObject {
    Q_OBJECT
public:
    explicit UpdateService(UpdateEnv env, QObject *parent = nullptr);
    ~UpdateService() override;

    /// The process's service, made on first use with UpdateEnv::standard().
    static UpdateService &instance();

    /// A verified release newer than this build, or none.
    ValueNotifier<std::optional<UpdateInfo>> available;
    /// A verified release whose signed minimum version is above this build, or none.
    ValueNotifier<std::optional<UpdateInfo>> forced;
    /// Set while an installation runs.
    ValueNotifier<std::optional<UpdateProgress>> progress;
    /// Answers true while automatic installation must wait (a call is in progress).
    std::function<bool()> busy;

    /// Starts the schedule once per process (later calls do nothing) and waits for the first poll.
    QCoro::Task<> checkOnce();
    /// One check; none after a dismissal.
    QCoro::Task<> poll();
    /// One check that runs even after a dismissal.
    QCoro::Task<> recheck();
    /// Installs `available`. False when there is nothing newer to install, an installation is
    /// already running or any step fails; true once the installer has started and the program
    /// has been asked to end.
    QCoro::Task<bool> apply();
    /// The user closed the banner: no more polls or automatic installation in this process.
    void dismiss();
    /// The application came back to the front: polls once the schedule has started.
    void resumePoll();

    std::optional<UpdateInfo> verifiedUpdate(const QJsonObject &manifest) const;
    bool isNewer(const QString &version) const;
    bool mustUpdate(const UpdateInfo &info) const;
    /// Downloads the installer of `info` into a private part file, checks its SHA-256, renames
    /// it to "HadrelSetup-<version>.exe" beside it, reports `onInstalling`, pauses 900 ms, starts
    /// it with kInstallerSwitches and asks the program to end. False on any refusal (the file is
    /// deleted); never throws.
    QCoro::Task<bool> applyPlatformUpdate(UpdateInfo info, std::function<void()> onInstalling,
                                          std::function<void(qint64, qint64)> onProgress);

    const UpdateEnv &env() const { return _env; }
    /// The 600 s poll timer; tests fire its timeout by hand.
    QTimer &pollTimer() { return _pollTimer; }
    bool started() const { return _started; }
    bool checking() const { return _checking; }
    bool dismissed() const { return _dismissed; }
    bool autoApplying() const { return _autoApplying; }

private:
    QCoro::Task<> _check(bool isPoll);
    /// The manifest's JSON object; none for a failure, an answer other than 200 or bad JSON.
    QCoro::Task<std::optional<QJsonObject>> _fetchManifest();
    void _adopt(const QJsonObject &manifest, bool isPoll);
    void _scheduleAutoApply();
    QCoro::Task<> _autoApply();
    QCoro::Task<> _pause(std::chrono::milliseconds duration);
    platform::InstallerLauncher &_launcher() const;
    platform::ProgramEnd &_programEnd() const;

    UpdateEnv _env;
    QTimer _pollTimer;
    std::unique_ptr<QNetworkAccessManager> _network;
    bool _started = false;
    bool _checking = false;
    bool _dismissed = false;
    bool _autoApplying = false;
};
