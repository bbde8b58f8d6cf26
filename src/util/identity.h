#pragma once
// Identity colours and initials that stand in for a missing avatar, and the normalisation and
// comparison of user handles. Pure functions shared by many screens.

#include <QString>
#include <QStringList>

struct Identity {
    QString gradient;   // "linear-gradient(135deg,#7C5CFF,#5B3BE8)" form, read with Css::linear
    QString initials;   // one or two upper-case letters (code points), or "?"
    QString nameColor;  // "#" and six lower-case hexadecimal digits

    bool operator==(const Identity &) const = default;
};

/// The identity of a display name. The palette entry depends on the name exactly as given
/// (surrounding spaces included); the initials on its trimmed words.
Identity displayFor(const QString &name);

/// The handle without any leading at signs (full-width ones included) and surrounding spaces;
/// case is kept.
QString bareHandle(const QString &handle);
/// "@" + bareHandle(handle), or an empty text when the bare handle is empty.
QString atHandle(const QString &handle);
/// The distinct non-empty bare handles, compared ignoring case, in first-seen order and spelling.
QStringList uniqueHandles(const QStringList &handles);
/// uniqueHandles written with atHandle and joined by ", "; empty when there are none.
QString extraHandlesCaption(const QStringList &handles);
/// Whether the bare forms of `a` and `b` are equal ignoring case.
bool sameHandle(const QString &a, const QString &b);
