// The pure rules of a media file's kind: names and extensions, the kind of a received item, the
// album and viewer tests; and for picked files pictures, upload extensions and audio types.

#include "models/media_kind.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace media_kind_test {

namespace {

// Runs the pure rules of a media file's kind over small tables of names, types, addresses and
// bytes, with no server involved. Picked files come first, then the parsing of names and
// extensions, then the kind given to a received item. The album and viewer rules are checked on a
// few hand-made files and then against each other over 5000 random ones, so a change made to just
// one of the two shows up.
TEST(MediaKindTest, PicturesExtensionsAndAudio) {
    struct Picture {
        QByteArray bytes;
        std::optional<QString> mime;
        QString name;
        bool image;
    };
    // A declared type outweighs the name, so a.jpg typed video/mp4 is no picture. Without a type
    // the name can tell, or the first bytes, as with the PNG signature under a name that has no
    // extension. SVG, TIFF and DNG do not count as pictures here.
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

    // The result is the name's extension in lower case, or without one an extension drawn from the
    // type, or with neither of them bin.
    EXPECT_EQ(uploadExtFor(MediaFile{.name = "Song.MP3"}), "mp3");
    EXPECT_EQ(uploadExtFor(MediaFile{.name = "voice", .mime = "audio/x-m4a"}), "m4a");
    EXPECT_EQ(uploadExtFor(MediaFile{.name = "blob"}), "bin");
    EXPECT_EQ(inferredAudioMime("a.oga", std::nullopt), "audio/ogg");
    // A type that is given comes back as it stands; the name is used when there is none.
    EXPECT_EQ(inferredAudioMime("a.flac", "audio/x-flac"), "audio/x-flac");
    EXPECT_EQ(inferredAudioMime("a.jpg", std::nullopt), std::nullopt);
    EXPECT_TRUE(isAudioFile(MediaFile{.name = "track.AIFF"}));
    EXPECT_TRUE(isAudioFile(MediaFile{.name = "x", .mime = "audio/wav"}));
    EXPECT_FALSE(isAudioFile(MediaFile{.name = "clip.mp4"}));
}

TEST(MediaKindTest, NamesAndAddresses) {
    struct Case {
        QString text, base, ext;
    };
    // The text is trimmed and cut at the first ? or #, so the .png in a#b?c.png is lost with the
    // rest. When nothing follows the last slash the whole text is the base name. The base name
    // keeps its case, the extension does not, and a final dot gives an empty extension.
    const Case cases[] = {
        {"/media/a1/Clip.MP4?sig=1#t=5", "Clip.MP4", "mp4"},
        {"  report.pdf  ", "report.pdf", "pdf"},
        {"name.", "name.", ""},
        {"noext", "noext", ""},
        {"/media/folder/", "/media/folder/", ""},
        {"a#b?c.png", "a", ""},
        {"https://h/x.tar.gz", "x.tar.gz", "gz"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(mediaBasename(c.text), c.base) << c.text.toStdString();
        EXPECT_EQ(mediaExt(c.text), c.ext) << c.text.toStdString();
    }
    EXPECT_TRUE(nameLooksLikeVideo("x.WebM"));
    EXPECT_FALSE(nameLooksLikeVideo("x.webp"));
    EXPECT_TRUE(nameLooksLikePhoto("/media/p.HEIF?v=2"));
    EXPECT_TRUE(mimeLooksLikePhoto("IMAGE/PNG"));
    EXPECT_FALSE(mimeLooksLikePhoto(std::nullopt));
    EXPECT_FALSE(mimeLooksLikePhoto("image/x-adobe-dng"));
}

TEST(MediaKindTest, KindOfAnItemAndTheAlbumAndViewerTests) {
    struct Case {
        const char *what;
        QString kind;
        std::optional<QString> mime;
        QString name;
        std::optional<QString> url;
        QString expected;
    };
    // A kind that is already set stays, even "file" on a photo name; an empty one is worked out.
    // In the last two rows the name blob tells nothing, so the address decides, with its query
    // ignored.
    const Case kinds[] = {
        {"a declared file stays", "file", std::nullopt, "a.jpg", std::nullopt, "file"},
        {"no kind, a photo name", "", std::nullopt, "a.jpg", std::nullopt, "photo"},
        {"another kind stays", "document", "application/pdf", "a.pdf", std::nullopt, "document"},
        {"TIFF is a file", "", "image/tiff", "scan.tiff", std::nullopt, "file"},
        {"SVG is a file", "", "image/svg+xml", "logo.svg", std::nullopt, "file"},
        {"a video name wins over an image type", "", "image/jpeg", "clip.mov", std::nullopt, "video"},
        {"the address tells a video", "", std::nullopt, "blob", "/media/x.mp4?sig=1", "video"},
        {"the address tells a photo", "", std::nullopt, "blob", "/media/x.png", "photo"},
    };
    for (const Case &c : kinds) EXPECT_EQ(inferredAttachmentKind(c.kind, c.mime, c.name, c.url), c.expected) << c.what;

    // This photo has no address, path or bytes, so there is nothing to draw and it is neither a
    // tile nor a page, though its kind still makes it show as a photo.
    const MediaFile bare{.name = "p.jpg", .kind = "photo"};
    EXPECT_FALSE(mosaicTile(bare));
    EXPECT_FALSE(viewerPage(bare));
    EXPECT_TRUE(attachmentShowsAsPhoto(bare));
    // Unlike a photo, a video is a tile and a page even with no source at all.
    const MediaFile video{.name = "v", .kind = "video"};
    EXPECT_TRUE(mosaicTile(video));
    EXPECT_TRUE(viewerPage(video));
    EXPECT_FALSE(attachmentShowsAsPhoto(video));
    MediaFile held = bare;
    held.bytes = QByteArray();  // bytes in memory, even empty ones, are something to draw
    EXPECT_TRUE(hasRenderablePhoto(held));
    EXPECT_TRUE(mosaicTile(held));
    // The kind "file" keeps a picture out of both, although its name and address would qualify.
    const MediaFile file{.name = "p.jpg", .url = "/media/p.jpg", .kind = "file"};
    EXPECT_FALSE(mosaicTile(file));
    EXPECT_FALSE(viewerPage(file));
}

TEST(MediaKindTest, ViewerPageAgreesWithMosaicTileForAnyFile) {
    // Seeded, so a failure names a file that can be replayed.
    QRandomGenerator random(20261217);
    // The lists hold absent as well as empty values, and pairs that clash, such as a.jpg with
    // video/mp4, because the two rules could part on such files.
    const QStringList kinds{"", "photo", "video", "file", "audio", "document"};
    const QStringList names{"", "a.jpg", "b.MOV", "c.pdf", "d.png?x", "e.", "f.svg", "g.webp#t"};
    const QList<std::optional<QString>> mimes{std::nullopt,    "",          "image/jpeg",
                                              "image/svg+xml", "video/mp4", "audio/mpeg"};
    const QList<std::optional<QString>> texts{std::nullopt, "", "/media/x.jpg", "/media/y.bin", "/tmp/z.heic"};
    for (int i = 0; i < 5000; ++i) {
        MediaFile f;
        // The order and number of draws decide which file each round gets, so adding or moving one
        // changes the files that follow.
        f.kind = kinds[random.bounded(int(kinds.size()))];
        f.name = names[random.bounded(int(names.size()))];
        f.mime = mimes[random.bounded(int(mimes.size()))];
        f.url = texts[random.bounded(int(texts.size()))];
        f.path = texts[random.bounded(int(texts.size()))];
        f.isImage = random.bounded(2) == 1;
        // About one file in four holds bytes, so photos are met both with and without something in
        // memory to draw.
        if (random.bounded(4) == 0) f.bytes = QByteArray("x");
        ASSERT_EQ(viewerPage(f), mosaicTile(f))
            << "kind " << f.kind.toStdString() << " name " << f.name.toStdString() << " image " << f.isImage;
    }
}

}  // namespace

}  // namespace media_kind_test
