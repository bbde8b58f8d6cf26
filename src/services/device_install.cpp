/*
 * Keeps the install id and the ban mark both in memory and in the preferences: `ensure` loads
 * them, and the ban methods change memory first, then the stored value.
 */
#include "services/device_install.h"

#include "platform/preferences/preferences_store.h"
#include "services/secure_random.h"
#include "services/store_keys.h"

DeviceInstall::DeviceInstall(platform::PreferencesStore &preferences)
    : _preferences(preferences) {}

void DeviceInstall::ensure() {
    const QString key = QLatin1String(store_keys::kInstallId);
    _permanentlyBanned = _preferences.getBool(QLatin1String(store_keys::kPermanentlyBanned)).value_or(false);
    QString id = _preferences.getString(key).value_or(QString());
    // A missing id arrives here as an empty string, whose size 0 is below the minimum of 8, so
    // absent and malformed ids take the same path.
    if (!_valid(id)) {
        id = _mint();
        _preferences.setString(key, id);
    }
    _installId = id;
}

void DeviceInstall::markPermanentlyBanned() {
    _permanentlyBanned = true;
    _preferences.setBool(QLatin1String(store_keys::kPermanentlyBanned), true);
}

void DeviceInstall::clearPermanentlyBanned() {
    _permanentlyBanned = false;
    _preferences.remove(QLatin1String(store_keys::kPermanentlyBanned));
}

bool DeviceInstall::_valid(const QString &id) {
    if (id.size() < 8 || id.size() > 64) return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool allowed =
            (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
        if (!allowed) return false;
    }
    return true;
}

// 16 bytes give 32 characters, which `_valid` accepts, so a stored id survives the next `ensure`.
QString DeviceInstall::_mint() { return secureRandomHex(16); }
