#pragma once
// The identity of this installation: the install id sent with every call to the service, and
// the mark that this device was locked by a permanent ban. Each window keeps its own copy,
// loaded from the shared preferences by ensure(). Never throws.

#include <QString>

namespace platform {
class PreferencesStore;
}

class DeviceInstall {
public:
    /// `preferences` must outlive this object.
    explicit DeviceInstall(platform::PreferencesStore &preferences);

    /// Loads both values. A missing or malformed install id is replaced by a fresh one, which
    /// is stored; when it cannot be stored the fresh id still serves this run.
    void ensure();

    /// Sets the mark at once, then stores it; a failed write only loses it for later runs.
    void markPermanentlyBanned();
    /// Clears the mark at once, then removes it from the preferences.
    void clearPermanentlyBanned();

    /// Empty until ensure() has run.
    const QString &installId() const { return _installId; }
    bool permanentlyBanned() const { return _permanentlyBanned; }

    /// 8 to 64 letters, digits, "_" or "-".
    static bool _valid(const QString &id);
    /// 32 lower-case hexadecimal digits from 16 secure random bytes.
    static QString _mint();

private:
    platform::PreferencesStore &_preferences;
    QString _installId;
    bool _permanentlyBanned = false;
};
