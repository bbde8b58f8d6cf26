/*
 * Fills buffers from a secure generator and renders them as hex.
 */
#include "services/secure_random.h"

#include <QRandomGenerator>

#include <openssl/rand.h>

QByteArray secureRandomBytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    // The buffer starts uninitialised, so a failed call must overwrite each byte.
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count) != 1) {
        for (char &byte : bytes) byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
    }
    return bytes;
}

QString secureRandomHex(int count) { return QString::fromLatin1(secureRandomBytes(count).toHex()); }
