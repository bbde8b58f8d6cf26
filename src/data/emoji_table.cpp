/*
 * Gives read-only views of a compile-time emoji table, whole or by category; the spans point into
 * static storage and stay valid.
 */
#include "data/emoji_table.h"

#include <algorithm>

namespace {

constexpr EmojiTableRow kEmojiRows[] = {
#include "data/emoji_table_rows.inc"
};

}  // namespace

std::span<const EmojiTableRow> emojiTableRows() { return kEmojiRows; }

std::span<const EmojiTableRow> emojiCategoryRows(EmojiCategory category) {
    // The rows are grouped by category in enum order.
    const auto lower = std::lower_bound(std::begin(kEmojiRows), std::end(kEmojiRows), category,
                                        [](const EmojiTableRow &row, EmojiCategory c) { return row.category < c; });
    // Searching from lower suffices because the rows are sorted. A category without rows gives two
    // equal bounds, hence an empty span.
    const auto upper = std::upper_bound(lower, std::end(kEmojiRows), category,
                                        [](EmojiCategory c, const EmojiTableRow &row) { return c < row.category; });
    return {lower, upper};
}
