#pragma once
// The chat rows the phone home's tests fill the list with.

#include "models/chat.h"

namespace home_tests {

/// A chat named by its id, with a one-letter avatar and a stored preview.
inline Chat homeChat(const QString &id, bool group = false, const QString &kind = {}, qint64 unread = 0) {
    Chat c;
    c.id = id;
    c.name = id;
    c.txt = id.left(1);
    c.group = group;
    c.kind = kind;
    c.unread = unread;
    c.prev = QStringLiteral("привет");
    return c;
}

}  // namespace home_tests
