#pragma once
// The gallery's demo chat rows, shared by the views that seed a window state with chats.

#include "src/models/chat.h"

namespace gallery {

/// A chat row with an id, a name, an avatar gradient, its initials and a kind ("" for a person).
inline Chat demoChat(const char *id, const char *name, const char *av, const char *initials, const char *kind = "") {
    Chat c;
    c.id = QString::fromLatin1(id);
    c.name = QString::fromUtf8(name);
    c.av = QString::fromLatin1(av);
    c.txt = QString::fromUtf8(initials);
    c.kind = QString::fromLatin1(kind);
    c.group = c.kind == QLatin1String("group");
    c.prev = QStringLiteral("…");
    c.timeUnix = 100;
    return c;
}

}  // namespace gallery
