#pragma once
// What a refreshed chat list changes of the shown one, found while the two are compared place by
// place: whether the views would show anything new, whether every place still holds the same
// chat, and which places changed, so that a refresh changing a few rows can change just those.

#include "models/chat.h"
#include "state/chat_rows.h"

#include <QList>

#include <vector>

struct ChatListDiff {
    /// More changed rows than this are taken as a new list.
    static constexpr qsizetype kFewRows = 64;

    bool sameShown = true;           // every row agrees on what the views show
    bool sameRows = true;            // one length, and each place holds the same chat (id and peer)
    std::vector<qsizetype> changed;  // places whose rows differ in any value (kept while few)
    std::vector<qsizetype> marked;   // places whose new row is archived, has a pin or a draft

    /// The new list may be taken row by row: its rows are the shown ones, few of them changed.
    bool few() const { return sameRows && qsizetype(changed.size()) <= kFewRows; }
    /// Whether comparing further can still tell anything: no view change yet, or still few rows.
    bool worthReading() const { return sameShown || few(); }

    /// Compares places `from` to `to` of `shown` and `next` (of one length) into this diff.
    void read(const ChatRows &shown, const QList<Chat> &next, qsizetype from, qsizetype to);
};
