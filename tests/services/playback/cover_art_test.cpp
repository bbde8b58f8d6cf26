// Reading title, artist and cover straight from ID3v2, FLAC and MP4 bytes, with fixtures built in
// the test; and that no prefix or damaged copy of a file trips a reader.

#include "services/playback/cover_art.h"
#include "services/playback/cover_source_io.h"
#include "support/audio_clip_writer.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace cover_art_test {

using namespace clipwriter;

namespace {

QByteArray utf16Apic(const QByteArray &picture) {
    // Encoding 1, a UTF-16 description with BOM ending in two zero bytes.
    QByteArray body(1, char(1));
    body += "image/png";
    body += '\0';
    body += char(3);
    body += QByteArray(
        "\xFF\xFE"
        "c\0o\0",
        6);
    body += QByteArray(2, 0);
    return body + picture;
}

TEST(CoverArt, Id3FramesOfEachVersion) {
    const QByteArray pic = png();
    // v2.3 with a UTF-16 description: the picture starts right after the two-byte terminator.
    TrackTags t =
        extractTrackTags(id3Tag(3, id3Frame(3, "TIT2", id3TextBody("Song")) + id3Frame(3, "APIC", utf16Apic(pic))));
    EXPECT_EQ(t.title, QString("Song"));
    EXPECT_EQ(t.cover, pic);

    // v2.2: three-letter frames, "PIC" with a three-byte image format.
    QByteArray pic22(1, char(0));
    pic22 += "PNG";
    pic22 += char(3);
    pic22 += "desc";
    pic22 += '\0';
    pic22 += pic;
    t = extractTrackTags(id3Tag(2, id3Frame(2, "TT2", id3TextBody("Old", 0)) + id3Frame(2, "TP1", id3TextBody("Band")) +
                                       id3Frame(2, "PIC", pic22)));
    EXPECT_EQ(t.title, QString("Old"));
    EXPECT_EQ(t.artist, QString("Band"));
    EXPECT_EQ(t.cover, pic);

    // Texts are cleaned of NULs and blanks; an empty one is absent.
    t = extractTrackTags(id3Tag(4, id3Frame(4, "TIT2", id3TextBody(QString::fromUtf8("  A\0B  ", 7))) +
                                       id3Frame(4, "TPE1", id3TextBody("   "))));
    EXPECT_EQ(t.title, QString("AB"));
    EXPECT_FALSE(t.artist);
}

TEST(CoverArt, FrameSizesAreSynchsafeFromVersionFour) {
    // Size bytes 00 00 02 01: 257 in v2.4, 513 in v2.3. A 257-byte title frame followed by an
    // artist frame is read whole only when the size is read the version's way.
    const QByteArray body = id3TextBody(QString(256, 'x'), 0);
    ASSERT_EQ(body.size(), 257);
    auto tagWith = [&](int v) {
        QByteArray frame = QByteArray("TIT2") + QByteArray("\x00\x00\x02\x01", 4) + QByteArray(2, 0) + body;
        return id3Tag(v, frame + id3Frame(v, "TPE1", id3TextBody("After")), 300);
    };
    EXPECT_EQ(extractTrackTags(tagWith(4)).artist, QString("After"));
    const TrackTags v3 = extractTrackTags(tagWith(3));
    EXPECT_FALSE(v3.artist) << "in v2.3 the frame claims 513 bytes and swallows the artist";
}

TEST(CoverArt, Utf16Encodings) {
    // Encoding 1 without a byte order mark: its first two bytes go, the rest is big-endian.
    QByteArray noBom(1, char(1));
    noBom += QByteArray("\0X\0h\0i", 6);
    EXPECT_EQ(extractTrackTags(id3Tag(3, id3Frame(3, "TIT2", noBom))).title, QString("hi"));
    QByteArray le(1, char(1));
    le += QByteArray("\xFF\xFEh\0i\0", 6);
    EXPECT_EQ(extractTrackTags(id3Tag(3, id3Frame(3, "TIT2", le))).title, QString("hi"));
    QByteArray be(1, char(2));
    be += QByteArray("\0h\0i", 4);
    EXPECT_EQ(extractTrackTags(id3Tag(3, id3Frame(3, "TIT2", be))).title, QString("hi"));
}

TEST(CoverArt, PicturesMustLookLikeJpegOrPng) {
    QByteArray gif("GIF89a-and-more-bytes");
    const QByteArray tiny = png().left(8);
    for (const QByteArray &bad : {gif, tiny}) {
        const TrackTags t = extractTrackTags(id3Tags("T", "A", bad));
        EXPECT_FALSE(t.cover);
        EXPECT_EQ(t.title, QString("T"));
    }
    EXPECT_TRUE(extractTrackTags(id3Tags("T", "A", jpeg())).cover);
}

TEST(CoverArt, TheCoverSharesTheFileBytes) {
    const QByteArray file = id3Tags("T", "A", png());
    const TrackTags t = extractTrackTags(file);
    ASSERT_TRUE(t.cover);
    EXPECT_GE(t.cover->constData(), file.constData());
    EXPECT_LT(t.cover->constData(), file.constData() + file.size());
}

TEST(CoverArt, FlacAfterAnEmptyId3TagAndVorbisNamesInAnyCase) {
    const QByteArray pic = png();
    const QByteArray flac =
        flacStream({{0, QByteArray(34, 0)},
                    {4, vorbisComments({"title=Lower", "Artist=Mixed", "TITLE=Second", "=x", "noequals"})},
                    {6, flacPicture(pic)}});
    const QByteArray withTag = id3Tag(3, QByteArray(), 16) + flac;
    const TrackTags t = extractTrackTags(withTag);
    EXPECT_EQ(t.title, QString("Lower"));
    EXPECT_EQ(t.artist, QString("Mixed"));
    EXPECT_EQ(t.cover, pic);

    // A picture in a Vorbis comment, Base64 of a PICTURE body.
    const QString b64 = QString::fromLatin1(flacPicture(pic).toBase64());
    const TrackTags c = extractTrackTags(flacStream({{4, vorbisComments({"METADATA_BLOCK_PICTURE=" + b64})}}));
    EXPECT_EQ(c.cover, pic);
    EXPECT_FALSE(extractTrackTags(flacStream({{4, vorbisComments({"METADATA_BLOCK_PICTURE=!!notb64"})}})).cover);
}

TEST(CoverArt, Mp4ItemsAndCovr) {
    const QByteArray pic = jpeg();
    const QByteArray items = ilstItem("\xA9nam", "Tune") +
                             ilstItem(
                                 "\xA9"
                                 "ART",
                                 "Artist") +
                             ilstItem("covr", "GIF89a-not-taken") + ilstItem("covr", pic);
    const TrackTags t = extractTrackTags(mp4WithItems(items));
    EXPECT_EQ(t.title, QString("Tune"));
    EXPECT_EQ(t.artist, QString("Artist"));
    EXPECT_EQ(t.cover, pic) << "a later covr that passes replaces an earlier one";

    // "moov" with a 64-bit size of 2^32 or more gives no tags.
    QByteArray big = atom("ftyp", "M4A " + be32(0)) + be32(1) + "moov" + be32(1) + be32(0) + atom("udta", QByteArray());
    EXPECT_TRUE(extractTrackTags(big).isEmpty());
}

TEST(CoverArt, EveryPrefixAndDamagedCopyReadsCleanly) {
    const QByteArray pic = png(6);
    const QList<QByteArray> files = {
        id3Tags("Title", "Artist", pic),
        id3Tag(3, QByteArray(), 8) + flacStream({{4, vorbisComments({"TITLE=x"})}, {6, flacPicture(pic)}}),
        mp4WithItems(ilstItem("\xA9nam", "Tune") + ilstItem("covr", pic)),
    };
    for (const QByteArray &file : files) {
        for (qsizetype n = 0; n <= file.size(); ++n) extractTrackTags(file.left(n));
    }
    QRandomGenerator random(49);
    for (int round = 0; round < 10'000; ++round) {
        QByteArray copy = files[round % files.size()];
        copy.detach();
        const int flips = 1 + random.bounded(4);
        for (int i = 0; i < flips; ++i) {
            const auto at = random.bounded(static_cast<int>(copy.size()));
            copy[at] = char(copy[at] ^ (1 << random.bounded(8)));
        }
        const TrackTags t = extractTrackTags(copy);
        if (t.cover) {
            EXPECT_GT(t.cover->size(), 8);
        }
    }
}

TEST(CoverSourceIo, LocalFilesUpToTheLimit) {
    QTemporaryDir dir;
    const QString small = dir.filePath("a.mp3");
    QFile f(small);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ID3");
    f.close();
    EXPECT_EQ(readLocalCoverFileNow(small), QByteArray("ID3"));
    EXPECT_FALSE(readLocalCoverFileNow("a.mp3")) << "relative";
    EXPECT_FALSE(readLocalCoverFileNow("file://" + small));
    EXPECT_FALSE(readLocalCoverFileNow(dir.path())) << "a folder";

    const QString large = dir.filePath("big.flac");
    QFile g(large);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    ASSERT_TRUE(g.resize(kTagFileLimitBytes + 1));
    g.close();
    EXPECT_FALSE(readLocalCoverFileNow(large));
    ASSERT_TRUE(QFile::resize(large, kTagFileLimitBytes));
    EXPECT_EQ(readLocalCoverFileNow(large)->size(), kTagFileLimitBytes);
}

}  // namespace

}  // namespace cover_art_test
