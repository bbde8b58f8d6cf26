#pragma once
// Preference keys of the gift screens, each with its default. No other file spells these names.

namespace gift_keys {

inline constexpr auto kGiftReminders =
    "gift_reminders";  // string list of collection ids with a start reminder, in the order set; default: empty

}  // namespace gift_keys
