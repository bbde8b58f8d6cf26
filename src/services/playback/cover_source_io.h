#pragma once
// Reading an audio file's bytes for its tags: local files on a worker thread, at most 64 MiB.
// The playback service's tag cache uses it.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

inline constexpr qint64 kTagFileLimitBytes = 67'108'864;  // 64 MiB

/// The bytes of the regular file at the absolute `path` when it holds at most 64 MiB; nothing
/// otherwise or on any failure. Reads at most the limit plus one byte.
QCoro::Task<std::optional<QByteArray>> readLocalCoverFile(QString path);
/// The same, synchronously (the worker's body).
std::optional<QByteArray> readLocalCoverFileNow(const QString &path);
