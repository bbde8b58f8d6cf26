#pragma once
// Preference keys of the window state, each with its default. No other file spells these names.

namespace appstate_keys {

inline constexpr auto kOwnOverrides = "own.overrides";  // JSON object of own-profile overrides; default: none
inline constexpr auto kOwnOverridesOwner =
    "own.overrides.owner";                               // user id the overrides belong to; default: none (any)
inline constexpr auto kWhatsNewSeen = "whats_new_seen";  // last what's-new sheet closed; default: none

// Device-wide lists shared by every account of the device (not prefixed by account).
inline constexpr auto kHiddenMessages = "hidden.messages";  // string list of hidden-message keys; default: empty
inline constexpr auto kDeletedChats = "deleted.chats";      // string list of chat ids; default: empty
inline constexpr auto kPendingReads =
    "chats.pendingReads";  // JSON: the read marks a closing window had not sent, with their user; default: none
inline constexpr auto kPinOrder =
    "tolvar_pin_order_v1";  // string list: this device's order of pinned chats; default: empty

}  // namespace appstate_keys

namespace appstate_keys {

inline constexpr auto kSettingsBlob = "settings.blob";      // the settings document as JSON text; default: none
inline constexpr auto kLocale = "l10n.locale";              // interface language code; default: "ru"
inline constexpr auto kCustomPack = "l10n.custom";          // installed translation pack as JSON text; default: none
inline constexpr auto kCustomPackName = "l10n.customName";  // its display name; default: ""

}  // namespace appstate_keys

namespace appstate_keys {

inline constexpr auto kRecentStickers = "stickers.recent";  // string list, newest first, 24 at most; default: empty

}  // namespace appstate_keys
