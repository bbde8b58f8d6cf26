#pragma once
// The fixed labels of the key derivations, checksums and bindings of end-to-end encryption and
// of the key vault. Every device of the system must use the same texts, byte for byte, or no
// message, vault entry, recovery code or pairing token opens; the tests' sender and vault
// builder read them from here.

namespace e2ee {

/// Info of the HKDF that turns the X3DH input into the shared secret (14 ASCII characters).
inline constexpr char kX3dhInfo[] = "hadrel-x3dh-v1";
/// Info of the HKDF of each root-chain step (20 ASCII characters).
inline constexpr char kRootChainInfo[] = "hadrel-ratchet-rk-v1";

/// Associated-data tag of every sealed vault entry (15 ASCII characters).
inline constexpr char kVaultEntryLabel[] = "hadrel-vault-v2";
/// Prefix of the SHA-256 whose first 4 bytes check a recovery code (29 ASCII characters).
inline constexpr char kRecoveryChecksumLabel[] = "hadrel-recovery-code-check-v1";
/// Prefix of the user id in the HMAC that proves a vault write (33 ASCII characters).
inline constexpr char kVaultWriteProofLabel[] = "hadrel-vault-write-proof-v2/user:";
/// Start of the transcript that binds a pairing approval to its request (21 ASCII characters).
inline constexpr char kPairingTranscriptLabel[] = "hadrel-pairing-tx-v1|";
/// Prefix of the request token in the pairing fingerprint (33 ASCII characters).
inline constexpr char kPairingFingerprintLabel[] = "hadrel-pairing-fingerprint-v1/rq:";
/// HKDF info of the key that carries the vault secret to a paired device (33 ASCII characters).
inline constexpr char kPairingTransferInfo[] = "hadrel-pairing-transfer-key-v1/k:";

static_assert(sizeof(kX3dhInfo) - 1 == 14);
static_assert(sizeof(kVaultEntryLabel) - 1 == 15);
static_assert(sizeof(kRecoveryChecksumLabel) - 1 == 29);
static_assert(sizeof(kVaultWriteProofLabel) - 1 == 33);
static_assert(sizeof(kPairingTranscriptLabel) - 1 == 21);
static_assert(sizeof(kPairingFingerprintLabel) - 1 == 33);
static_assert(sizeof(kPairingTransferInfo) - 1 == 33);
static_assert(sizeof(kRootChainInfo) - 1 == 20);

}  // namespace e2ee
