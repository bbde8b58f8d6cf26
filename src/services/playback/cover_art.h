#pragma once
// The title, artist and cover picture of an audio file, read straight from its bytes (ID3v2,
// FLAC and MP4 tags, no media library). The playback service's tag cache and the music views use it.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

/// What an audio file's tags say. `cover` shares the file's bytes (a Base64 picture of a Vorbis
/// comment is the one that has bytes of its own).
struct TrackTags {
    std::optional<QString> title{};
    std::optional<QString> artist{};
    std::optional<QByteArray> cover{};  // a JPEG or PNG picture

    bool isEmpty() const { return !title && !artist && !cover; }
    bool operator==(const TrackTags &) const = default;
};

/// The tags of `bytes`; the empty tags when nothing is found. Never throws; any input is safe.
/// `whole`, when given, is the array `bytes` views: the cover then shares its data.
TrackTags extractTrackTags(QByteArrayView bytes, const QByteArray *whole = nullptr);
inline TrackTags extractTrackTags(const QByteArray &bytes) { return extractTrackTags(QByteArrayView(bytes), &bytes); }
