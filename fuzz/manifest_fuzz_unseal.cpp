// The update manifest's fuzz build links the cryptographic core for its Ed25519 check, and the
// core's sealed-box opener refers to the snapshot cipher's AEAD. The manifest never opens a
// sealed box, so this build gets an opener that refuses everything instead of the snapshot
// cipher with its folder, lock and secure-store layers.

#include "crypto/offline_snapshot_cipher.h"

std::optional<QByteArray> OfflineSnapshotCipher::unseal(const QByteArray &, const QByteArray &, const QByteArray &,
                                                        const QByteArray &) {
    return std::nullopt;
}
