#pragma once
// The rules of what a valid e-mail address and a valid tag are, used by the sign-in card both to
// enable its buttons and to shape what it sends. Pure functions.

#include <QString>

/// The canonical form of an e-mail address: trimmed, lower case, the full-width at sign made
/// plain, blanks, zero-width characters and commas removed, the domain's outer dots dropped, and
/// the special mail provider's local part reduced to its canonical name (dots and a plus suffix
/// go, its alias domain becomes its main domain).
QString normalizeEmail(const QString &text);
/// Whether the normalised address has the shape local@domain.tld.
bool isEmailValid(const QString &text);
/// Trimmed, lower case, one leading at sign dropped.
QString normalizeTag(const QString &text);
/// True for the empty tag (a tag is optional) and for 3 to 32 of a-z, 0-9 and "_".
bool isValidTag(const QString &text);

/// The special provider's domain pair, a build setting.
QString specialMailDomain();
QString specialMailAlias();
