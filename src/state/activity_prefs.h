#pragma once
// Preference keys of activity sharing, each with its default. No other file spells these names.

namespace activity_keys {

inline constexpr auto kShareMedia = "act.spotify";  // bool: share the media that plays; default: true
inline constexpr auto kShareGames = "act.games";    // bool: share games; default: false
inline constexpr auto kApps = "act.apps";           // JSON array of DetectedApp objects; default: empty

}  // namespace activity_keys
