#pragma once
// Bytes from the cryptographically secure random source, for keys, nonces and identifiers.

#include <QByteArray>
#include <QString>

/// `count` bytes from OpenSSL's generator (the system's generator should it ever fail).
QByteArray secureRandomBytes(int count);

/// `count` secure random bytes written as lower-case hexadecimal, two digits each.
QString secureRandomHex(int count);
