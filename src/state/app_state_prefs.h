#pragma once
// Preference keys of the window state, each with its default. No other file spells these names.

namespace appstate_keys {

inline constexpr auto kOwnOverrides = "own.overrides";  // JSON object of own-profile overrides; default: none
inline constexpr auto kOwnOverridesOwner = "own.overrides.owner";  // user id the overrides belong to; default: none (any)
inline constexpr auto kWhatsNewSeen = "whats_new_seen";  // last what's-new sheet closed; default: none

// Device-wide lists shared by every account of the device (not prefixed by account).
inline constexpr auto kHiddenMessages = "hidden.messages";  // string list of hidden-message keys; default: empty
inline constexpr auto kDeletedChats = "deleted.chats";      // string list of chat ids; default: empty
inline constexpr auto kPinOrder = "tolvar_pin_order_v1";  // string list: this device's order of pinned chats; default: empty

}  // namespace appstate_keys
