#pragma once
// Preference keys of the window state, each with its default. No other file spells these names.

namespace appstate_keys {

inline constexpr auto kOwnOverrides = "own.overrides";  // JSON object of own-profile overrides; default: none
inline constexpr auto kOwnOverridesOwner = "own.overrides.owner";  // user id the overrides belong to; default: none (any)
inline constexpr auto kWhatsNewSeen = "whats_new_seen";  // last what's-new sheet closed; default: none

}  // namespace appstate_keys
