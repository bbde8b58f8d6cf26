#pragma once
// The per-account folder replica in the preferences store, and the one-time adoption of the
// single folder list that older versions kept for whoever was signed in. AppState decides when
// to load and save; saves of one window are chained by it.

#include "state/folder_replica.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace platform {
class PreferencesStore;
}

namespace folder_keys {

inline constexpr auto kReplicaPrefix = "folders.v2.";     // + user id: the replica document; default: none
inline constexpr auto kLegacyList = "tolvar_folders_v1";  // the old single folder list; read only
inline constexpr auto kLegacyOwner = "folders.v1.owner";  // the user id that adopted the old list

}  // namespace folder_keys

class FolderStore {
public:
    /// "folders.v2." followed by the owner's user id, as given.
    static QString _key(const QString &owner);
    /// The owner's stored replica. Without a document of its own, and with `allowLegacy`, the
    /// old list is adopted (legacy, revision 0, in both base and local) when no other account
    /// adopted it before; otherwise an empty replica. A malformed document or old list throws
    /// its decoding error. `prefs` is the process's store and outlives the call.
    static QCoro::Task<FolderReplica> load(platform::PreferencesStore &prefs, QString owner, bool allowLegacy);
    /// Writes an encoded replica document for the owner; throws std::runtime_error "could not
    /// save folder snapshot" when the store reports that the write did not succeed.
    static QCoro::Task<> save(platform::PreferencesStore &prefs, QString owner, QString text);
};
