#pragma once
// Names under which the facade's local stores keep their values: preference keys and secure
// store entries. No other file spells these names.

namespace store_keys {

// Preferences.
inline constexpr auto kInstallId = "tolvar_install_id";                  // text; default: none (one is minted)
inline constexpr auto kPermanentlyBanned = "tolvar_permanently_banned";  // bool; default false
inline constexpr auto kOutboxPrefix = "outbox_v1_";                      // + user id; default: empty outbox

// Secure store entries.
inline constexpr auto kToken = "tolvar_token";                      // the sign-in token
inline constexpr auto kSnapshotWrapKey = "tolvar.offline.wrap.v1";  // Base64 of the snapshot key

}  // namespace store_keys
