#pragma once
// Preference keys of the window state, each with its default. No other file spells these names.

namespace appstate_keys {

inline constexpr auto kOwnOverrides = "own.overrides";  // JSON object of own-profile overrides; default: none

}  // namespace appstate_keys
