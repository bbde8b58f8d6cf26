#pragma once
// TimelineChange: what an operation did to one chat's loaded timeline, published through
// AppState::timelineChanged so that a message list repaints or re-measures only those rows.

#include <QString>
#include <QStringList>

struct TimelineChange {
    enum What : quint32 {
        Inserted = 1u << 0,  // new messages (sent, received or a page of history)
        Removed = 1u << 1,
        Edited = 1u << 2,  // content of existing messages
        Reset = 1u << 3,   // the whole timeline was replaced; `messageIds` may be empty
    };

    QString chatId;
    QStringList messageIds;
    quint32 what = 0;

    bool operator==(const TimelineChange &) const = default;
};
