// The pure rules of a picked file's kind: pictures, upload extensions and audio types.

#include "models/media_kind.h"

#include <gtest/gtest.h>

namespace {

TEST(MediaKindTest, PicturesExtensionsAndAudio) {
    struct Picture {
        QByteArray bytes;
        std::optional<QString> mime;
        QString name;
        bool image;
    };
    const Picture pictures[] = {
        {"", "image/jpeg", "x", true},
        {"", "image/svg+xml", "logo", false},
        {"", "image/tiff", "scan", false},
        {"", std::nullopt, "IMG.HEIC", true},
        {"", "video/mp4", "a.jpg", false},
        {"", std::nullopt, "photo.dng", false},
        {"\x89PNG\r\n\x1a\n....", std::nullopt, "noext", true},
        {"plain text", std::nullopt, "notes", false},
    };
    for (const Picture &p : pictures)
        EXPECT_EQ(looksLikeImage(p.bytes, p.mime, p.name), p.image) << p.name.toStdString();

    EXPECT_EQ(uploadExtFor(MediaFile{.name = "Song.MP3"}), "mp3");
    EXPECT_EQ(uploadExtFor(MediaFile{.name = "voice", .mime = "audio/x-m4a"}), "m4a");
    EXPECT_EQ(uploadExtFor(MediaFile{.name = "blob"}), "bin");
    EXPECT_EQ(inferredAudioMime("a.oga", std::nullopt), "audio/ogg");
    EXPECT_EQ(inferredAudioMime("a.flac", "audio/x-flac"), "audio/x-flac");
    EXPECT_EQ(inferredAudioMime("a.jpg", std::nullopt), std::nullopt);
    EXPECT_TRUE(isAudioFile(MediaFile{.name = "track.AIFF"}));
    EXPECT_TRUE(isAudioFile(MediaFile{.name = "x", .mime = "audio/wav"}));
    EXPECT_FALSE(isAudioFile(MediaFile{.name = "clip.mp4"}));
}

}  // namespace
