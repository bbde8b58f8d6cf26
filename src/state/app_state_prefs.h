#pragma once
// Preference keys of the window state, each with its default. No other file spells these names.

namespace appstate_keys {

inline constexpr auto kOwnOverrides = "own.overrides";  // JSON object of own-profile overrides; default: none
inline constexpr auto kPinOrder = "tolvar_pin_order_v1";  // string list: this device's order of pinned chats; default: empty

}  // namespace appstate_keys
