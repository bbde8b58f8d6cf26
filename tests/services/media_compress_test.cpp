// Preparing media for upload: the byte-level metadata filter on PNG and JPEG files built here,
// the JPEG size reader, photo compression (sizes, formats, the stored orientation), and video
// preparation through a fake ffmpeg (folders, playlists, cancel) and, when the machine has it,
// the real one.

#include "platform/files/app_folders.h"
#include "services/media_compress.h"
#include "support/task_outcome.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace media_compress_test {

namespace {

using testing_support::run;

// Encodes in memory. A quality of -1 leaves the choice to Qt.
QByteArray encoded(const QImage &image, const char *format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// A new QImage has undefined pixels until it is filled. The default format has no alpha channel,
// so a test about transparency has to pass ARGB32.
QImage filled(int w, int h, QColor colour, QImage::Format format = QImage::Format_RGB32) {
    QImage image(w, h, format);
    image.fill(colour);
    return image;
}

// Highest byte first, as PNG lengths and the big-endian EXIF block need it: be32(100) gives 00 00
// 00 64.
QByteArray be32(quint32 v) {
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = char((v >> (24 - 8 * i)) & 0xFF);
    return out;
}

QByteArray pngChunk(const QByteArray &type, const QByteArray &data) {
    // The length counts the data alone, not the type or the CRC, so a chunk takes 12 bytes more
    // than its data.
    return be32(quint32(data.size())) + type + data + QByteArray(4, '\x11');  // the filter ignores the CRC
}

// A segment of marker `m` with `payload`.
QByteArray jpegSegment(int m, const QByteArray &payload) {
    // A JPEG length includes its own two bytes but not the marker: the payload "iptc" has 4 bytes,
    // so FF ED is followed by 00 06.
    const int length = int(payload.size()) + 2;
    return QByteArray{"\xFF"} + char(m) + char(length >> 8) + char(length & 0xFF) + payload;
}

// An EXIF segment that holds only an orientation tag.
QByteArray exifOrientation(int orientation) {
    // The explicit length keeps the zero byte inside the literal, where a plain C string would
    // end. The offset 8 points right behind this 8-byte header.
    QByteArray tiff = QByteArray("MM\0*", 4) + be32(8);
    tiff += QByteArray::fromHex("0001");  // one entry
    // One 12-byte entry: tag 0112, type 3 (a 16-bit number), count 1, then a 4-byte value field.
    // The number fills the first half of the field, so orientation 6 is written as 00 06 00 00.
    tiff += QByteArray::fromHex("011200030000000100") + char(orientation) + QByteArray(2, '\0');
    tiff += be32(0);
    return jpegSegment(0xE1, QByteArray("Exif\0\0", 6) + tiff);
}

TEST(ImageMetadataTest, PngLosesExactlyItsTextAndTimeChunks) {
    const QByteArray clean = encoded(filled(8, 8, Qt::red), "PNG");
    ASSERT_TRUE(clean.startsWith("\x89PNG"));
    // IHDR takes 25 bytes: 4 for the length, 4 for the type, 13 of data and 4 for the CRC. It must
    // stay the first chunk, so the extra ones go in behind it.
    const qsizetype afterHeader = 8 + 25;  // signature and IHDR
    QByteArray tagged = clean;
    tagged.insert(afterHeader, pngChunk("tEXt", "Comment\0GPS 55.75 37.61") + pngChunk("tIME", QByteArray(7, '\1')) +
                                   pngChunk("eXIf", "MM\0*") + pngChunk("iTXt", "x") + pngChunk("zTXt", "y"));
    // Comparing with the untouched file shows both that the added chunks are gone and that the
    // others were copied byte for byte.
    EXPECT_EQ(stripImageMetadata(tagged, "png"), clean);
    EXPECT_EQ(stripImageMetadata(tagged, "PNG"), clean);
    // Whatever follows the final IEND chunk is dropped as well.
    EXPECT_EQ(stripImageMetadata(tagged + "trailing garbage", "png"), clean);
    EXPECT_EQ(stripImageMetadata(tagged, "gif"), tagged);  // other extensions pass through

    // A last chunk that claims more than remains, and one of length 0xFFFFFFFF, leave the file as it is.
    QByteArray overrun = tagged;
    // IEND has no data, so it is exactly 12 bytes long. In its place comes a chunk that claims 100
    // bytes and has 5.
    overrun.chop(12);  // IEND
    overrun += be32(100) + "IDAT" + "short";
    // The filter gives back all or nothing: when it can't follow the structure, the input is
    // returned whole, with the added chunks still in it.
    EXPECT_EQ(stripImageMetadata(overrun, "png"), overrun);
    QByteArray huge = tagged;
    // Read as a signed number this length would be -1, and adding to it in 32 bits would wrap
    // round, so it tests the arithmetic as well as the bounds check.
    huge.insert(afterHeader, be32(0xFFFFFFFFu) + "tEXt");
    EXPECT_EQ(stripImageMetadata(huge, "png"), huge);
    EXPECT_EQ(stripImageMetadata("\x89PN", "png"), "\x89PN");
}

TEST(ImageMetadataTest, JpegLosesExifAndCommentsButKeepsItsPicture) {
    const QByteArray clean = encoded(filled(16, 16, Qt::blue), "JPG", 90);
    ASSERT_EQ(quint8(clean[2]), 0xFF);
    ASSERT_EQ(quint8(clean[3]), 0xE0);  // APP0 (JFIF) first
    // The length field starts at byte 4 and counts itself, so the next segment begins at 4 plus
    // its value; a length of 16 gives 20.
    const qsizetype afterApp0 = 4 + (quint8(clean[4]) << 8 | quint8(clean[5]));
    QByteArray tagged = clean;
    // The count of 23 covers "Exif", two zero bytes and the 17 characters behind them; without it
    // the text would end at the first zero.
    tagged.insert(afterApp0, jpegSegment(0xE1, QByteArray("Exif\0\0GPSLatitude 55.75", 23)) +
                                 jpegSegment(0xFE, "shot on a phone") + jpegSegment(0xED, "iptc"));
    const QByteArray stripped = stripImageMetadata(tagged, "jpeg");
    // APP0 must survive, since the result is compared with the clean file, which still has it.
    EXPECT_EQ(stripped, clean);
    EXPECT_FALSE(stripped.contains("GPSLatitude"));
    EXPECT_EQ(stripImageMetadata(stripped, "jpg"), stripped);  // twice equals once

    QByteArray broken = clean;
    // The length includes its own two bytes, so 2 is the smallest possible value. A reader that
    // moved on by 1 would land in the middle of the field.
    broken.insert(afterApp0, QByteArray::fromHex("fffe0001"));  // a segment length of 1
    EXPECT_EQ(stripImageMetadata(broken, "jpg"), broken);
    // Claims 65,535 bytes where only 5 follow the length.
    QByteArray overrun = QByteArray::fromHex("ffd8ffe1ffff") + "short";
    EXPECT_EQ(stripImageMetadata(overrun, "jpg"), overrun);
}

TEST(ImageMetadataTest, JpegDimensionsReadTheFrameHeader) {
    const QByteArray soi = QByteArray::fromHex("ffd8");
    // C4 lies among the frame header markers by number but is none itself, so the reader has to
    // skip it by its length and not take its payload for a size.
    const QByteArray dht = jpegSegment(0xC4, QByteArray::fromHex("00112233"));
    // The frame header stores the height before the width: 01e0 is 480 and 0280 is 640, yet the
    // result is width first.
    const QByteArray sof2 = jpegSegment(0xC2, QByteArray::fromHex("08"
                                                                  "01e0"
                                                                  "0280"
                                                                  "03"));  // 640 × 480
    struct Case {
        const char *name;
        QByteArray bytes;
        std::optional<std::pair<int, int>> size;
    };
    // In the second case FF D0 is a marker without a length field, and the single FF after it is
    // padding before the real marker. Treating either as a normal segment would lose the frame
    // header. A width of zero counts as no size at all.
    const Case cases[] = {
        {"progressive after DHT", soi + dht + sof2, std::pair{640, 480}},
        {"fill bytes and RST", soi + QByteArray::fromHex("ffd0ff") + sof2, std::pair{640, 480}},
        {"zero width",
         soi + jpegSegment(0xC0, QByteArray::fromHex("08"
                                                     "01e0"
                                                     "0000"
                                                     "03")),
         std::nullopt},
        {"no frame", soi + dht, std::nullopt},
        {"not a JPEG", "GIF89a....", std::nullopt},
        {"length below 2", soi + QByteArray::fromHex("ffe10001aaaa"), std::nullopt},
    };
    for (const Case &c : cases) EXPECT_EQ(jpegDimensions(c.bytes), c.size) << c.name;
    EXPECT_EQ(jpegDimensions(encoded(filled(33, 17, Qt::green), "JPG")), (std::pair{33, 17}));
}

TEST(ImageCompressTest, SizesAndFormats) {
    QImage translucent = filled(300, 200, Qt::white, QImage::Format_ARGB32);
    // A single half-transparent pixel is enough to keep the picture a PNG, since JPEG would lose
    // the transparency.
    translucent.setPixelColor(5, 5, QColor(0, 0, 0, 128));
    struct Case {
        const char *name;
        QByteArray source;
        int width, height;
        std::optional<QString> ext;
    };
    // The longer side is brought down to 2560 and the other follows: 3000 × 2560 / 4000 = 1920,
    // and 1000 × 2560 / 3000 = 853.3, which becomes 853. Smaller pictures are not enlarged. The
    // first source has an alpha channel but only opaque pixels and still becomes a JPEG, so the
    // pixels decide and not the format.
    const Case cases[] = {
        {"large opaque PNG", encoded(filled(4000, 3000, Qt::darkCyan, QImage::Format_ARGB32), "PNG"), 2560, 1920,
         "jpg"},
        {"portrait", encoded(filled(1000, 3000, Qt::darkCyan), "JPG"), 853, 2560, "jpg"},
        {"one translucent pixel", encoded(translucent, "PNG"), 300, 200, "png"},
        {"exactly 2560", encoded(filled(2560, 100, Qt::gray), "PNG"), 2560, 100, "jpg"},
        {"text", "just some words, not a picture", 0, 0, std::nullopt},
    };
    for (const Case &c : cases) {
        const CompressedImage result = *run(compressImage(c.source)).value;
        EXPECT_EQ(result.width, c.width) << c.name;
        EXPECT_EQ(result.height, c.height) << c.name;
        EXPECT_EQ(result.ext, c.ext) << c.name;
        if (!c.ext) {
            // Data that can't be read as a picture comes back untouched, with a size of 0 × 0 and
            // no extension.
            EXPECT_EQ(result.bytes, c.source) << c.name;
        } else {
            // Decodes the result, so the reported size is checked against the actual picture.
            EXPECT_EQ(QImage::fromData(result.bytes).size(), QSize(c.width, c.height)) << c.name;
        }
    }
}

TEST(ImageCompressTest, AStoredOrientationIsAppliedAndNotCarriedOn) {
    // Stored on its side: red on top, blue below; orientation 6 turns it a quarter clockwise.
    QImage stored = filled(3200, 2400, Qt::blue);
    // The painter is a temporary and ends with this statement, so the drawing is complete before
    // the image is encoded.
    QPainter(&stored).fillRect(0, 0, 3200, 1200, Qt::red);
    QByteArray jpeg = encoded(stored, "JPG", 90);
    // Offset 2 is right behind the two-byte start marker, ahead of the other segments.
    jpeg.insert(2, exifOrientation(6));
    const CompressedImage result = *run(compressImage(jpeg)).value;
    // A quarter turn makes 2400 × 3200 out of 3200 × 2400, and scaling by 0.8 gives 1920 × 2560.
    // Without the turn, the width would be the longer side.
    EXPECT_EQ(result.width, 1920);
    EXPECT_EQ(result.height, 2560);
    const QImage upright = QImage::fromData(result.bytes);
    ASSERT_EQ(upright.size(), QSize(1920, 2560));
    // Both points lie at half height near the edges, away from the border between the colours; the
    // threshold of 200 allows for JPEG losses.
    EXPECT_GT(upright.pixelColor(1800, 1280).red(), 200);  // the stored top is now on the right
    EXPECT_GT(upright.pixelColor(100, 1280).blue(), 200);
    // If the tag stayed in the file, a viewer would turn the already upright picture a second
    // time.
    EXPECT_EQ(_stripJpeg(result.bytes), result.bytes);  // no EXIF left to remove
}

TEST(VideoRulesTest, ExtensionsDurationsAndLists) {
    EXPECT_TRUE(isVideoExt("MOV"));
    EXPECT_TRUE(isVideoExt("Ts"));
    EXPECT_FALSE(isVideoExt("gif"));
    // Fractions of a second are dropped, and the hours appear only when there are some.
    EXPECT_EQ(durationFromFfmpegLog("  Duration: 00:02:05.31, start: 0.000000"), "2:05");
    EXPECT_EQ(durationFromFfmpegLog("Duration: 01:02:03.00"), "1:02:03");
    EXPECT_EQ(durationFromFfmpegLog("Duration: N/A"), "");
    // ffmpeg follows the entries of such a list, so a playlist sent as a video could pull in other
    // local files or addresses. The third sample is the start of an ordinary MP4 file.
    EXPECT_TRUE(looksLikeMediaList("#EXTM3U\n#EXTINF:1,\nfile:///etc/passwd\n"));
    EXPECT_TRUE(looksLikeMediaList("ffconcat version 1.0\nfile '/home/me/secret.mp4'\n"));
    EXPECT_FALSE(looksLikeMediaList(QByteArray::fromHex("000000186674797069736f6d")));
    EXPECT_EQ(safeTempExt("MP4"), "mp4");
    // The result becomes part of a file name, so a path, an empty text or nine letters give "bin"
    // instead.
    EXPECT_EQ(safeTempExt("../x"), "bin");
    EXPECT_EQ(safeTempExt(""), "bin");
    EXPECT_EQ(safeTempExt("abcdefghi"), "bin");
}

// A stand-in ffmpeg: copies its input to its output (so each result shows which source it came
// from), writes a fixed poster for the poster run, prints a duration and logs its arguments.
class VideoPrepTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_dir.isValid());
        // Must be set before any video is prepared; leftovers() looks in the private temp folder
        // under this setting.
        platform::AppFolders::setApplicationSupportDirOverride(_dir.filePath("support"));
        poster = encoded(filled(320, 180, Qt::yellow), "JPG");
        QFile posterFile(_dir.filePath("poster.jpg"));
        ASSERT_TRUE(posterFile.open(QIODevice::WriteOnly));
        posterFile.write(poster);
        // Closing writes out what is buffered; the script copies this file from another process.
        posterFile.close();
        env.program = _dir.filePath("fake-ffmpeg");
        QFile script(env.program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script takes the argument after -i as its input and the last one as its output, and
        // knows the poster run by -frames:v. The duration goes to stderr. The pause comes after
        // the log line, so a run that is killed while sleeping is still logged.
        script.write(QStringLiteral(R"(#!/bin/sh
echo "$@" >> '%1'
sleep "${FAKE_FFMPEG_SLEEP:-0}"
in=""; prev=""; for a in "$@"; do [ "$prev" = "-i" ] && in="$a"; prev="$a"; out="$a"; done
case " $* " in
  *" -frames:v "*) cp '%2' "$out" ;;
  *) echo "  Duration: 00:00:02.00, start: 0.000000" >&2; cp "$in" "$out" ;;
esac
)")
                         .arg(log(), _dir.filePath("poster.jpg"))
                         .toUtf8());
        // Has to be closed before it is run: Linux refuses to execute a file that is still open
        // for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void TearDown() override {
        // The variable belongs to the whole process and would slow down the tests that follow.
        qunsetenv("FAKE_FFMPEG_SLEEP");
        platform::AppFolders::setApplicationSupportDirOverride({});
    }
    QString log() const { return _dir.filePath("ffmpeg.log"); }
    // One entry for each start of the fake, with its arguments. The log exists only after a first
    // start, so a missing file means none.
    QStringList runs() const {
        QFile f(log());
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QStringList leftovers() const {
        return QDir(platform::AppFolders::privateTempDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    VideoPrepEnv env;
    QByteArray poster;

private:
    // Removes the script, the log and the support folder when the fixture goes.
    QTemporaryDir _dir;
};

TEST_F(VideoPrepTest, ATranscodeGivesItsPosterSizeAndDurationAndLeavesNothingBehind) {
    const PreparedVideo v = *run(prepareVideo("movie-bytes", "MOV", std::nullopt, env)).value;
    EXPECT_TRUE(v.transcoded);
    EXPECT_EQ(v.bytes, "movie-bytes");
    EXPECT_EQ(v.poster, poster);
    // The fake prints a duration but no size, so 320 × 180 can only come from the poster.
    EXPECT_EQ(v.width, 320);
    EXPECT_EQ(v.height, 180);
    EXPECT_EQ(v.duration, "0:02");
    const QStringList calls = runs();
    // One run for the transcode and one for the poster.
    ASSERT_EQ(calls.size(), 2);
    for (const QString &call : calls) {
        // The protocol list has to stand before -i to apply to the input; it keeps ffmpeg from
        // opening network addresses. -nostdin stops it from waiting for keyboard input.
        EXPECT_TRUE(call.startsWith("-nostdin -hide_banner -protocol_whitelist file,pipe -y -i "))
            << call.toStdString();
        // "movie-bytes" is 11 bytes long, and a name built from that number would be the same for
        // two clips of equal size.
        EXPECT_FALSE(call.contains("_11")) << "named by size: " << call.toStdString();
    }
    EXPECT_TRUE(calls[0].contains("source.mov "));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
}

TEST_F(VideoPrepTest, TwoSameSizeClipsAtOnceEachGetTheirOwnResult) {
    // The pause makes the two runs overlap. Both tasks are started before either is awaited, and
    // both sources have 12 bytes, so a shared working file would show as a wrong result.
    qputenv("FAKE_FFMPEG_SLEEP", "0.3");
    auto first = prepareVideo("clip-A-bytes", "mp4", std::nullopt, env);
    auto second = prepareVideo("clip-B-bytes", "mp4", std::nullopt, env);
    const PreparedVideo a = *run(std::move(first)).value;
    const PreparedVideo b = *run(std::move(second)).value;
    EXPECT_EQ(a.bytes, "clip-A-bytes");
    EXPECT_EQ(b.bytes, "clip-B-bytes");
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(VideoPrepTest, SourcesThatCannotOrMustNotBeTranscodedGoUnchanged) {
    const QByteArray playlist = "#EXTM3U\n#EXTINF:10,\nhttps://elsewhere.example/a.ts\n";
    PreparedVideo v = *run(prepareVideo(playlist, "mp4", std::nullopt, env)).value;
    EXPECT_EQ(v.bytes, playlist);
    EXPECT_FALSE(v.transcoded);
    // The log is still empty, so the source was turned away by its content before any process was
    // started.
    EXPECT_TRUE(runs().isEmpty());  // ffmpeg never started

    VideoPrepEnv missing;
    missing.program = "/nonexistent/ffmpeg";
    // Without a working ffmpeg the upload can still go on: the source is returned as it came, with
    // no poster and an empty duration.
    v = *run(prepareVideo("movie", "mp4", std::nullopt, missing)).value;
    EXPECT_EQ(v.bytes, "movie");
    EXPECT_FALSE(v.poster);
    EXPECT_EQ(v.duration, "");
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(VideoPrepTest, ACancelOrTheRunLimitKillsFfmpeg) {
    qputenv("FAKE_FFMPEG_SLEEP", "30");
    UploadCancel cancel;
    // The lambda cancels its own copy, while prepareVideo got another, so this relies on copies of
    // UploadCancel sharing one state.
    QTimer::singleShot(200, [cancel]() mutable { cancel.cancel(); });
    QElapsedTimer elapsed;
    elapsed.start();
    PreparedVideo v = *run(prepareVideo("movie", "mp4", cancel, env)).value;
    EXPECT_FALSE(v.transcoded);
    EXPECT_EQ(v.bytes, "movie");
    // No cancel is passed to the second run, so only the run limit can end it.
    VideoPrepEnv limited = env;
    limited.runLimit = std::chrono::milliseconds(300);
    v = *run(prepareVideo("movie", "mp4", std::nullopt, limited)).value;
    EXPECT_FALSE(v.transcoded);
    // Covers both runs together and is well below the 30 seconds a single sleep would take, so
    // neither process was waited out.
    EXPECT_LT(elapsed.elapsed(), 10'000);
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(VideoPrepTest, TheRealFfmpegMakesASmallClipWithItsPoster) {
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (ffmpeg.isEmpty()) GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir work;
    const QString clip = work.filePath("clip.mp4");
    // The source is larger than the width allowed below, so the result shows that the clip was
    // really scaled down.
    ASSERT_EQ(QProcess::execute(ffmpeg, {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                         "testsrc=duration=2:size=1280x720:rate=10", "-pix_fmt", "yuv420p", clip}),
              0);
    QFile file(clip);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    VideoPrepEnv real;
    real.program = ffmpeg;
    const PreparedVideo v = *run(prepareVideo(file.readAll(), "mp4", std::nullopt, real)).value;
    EXPECT_TRUE(v.transcoded);
    ASSERT_TRUE(v.poster);
    EXPECT_LE(v.width, 848);
    EXPECT_GT(v.width, 0);
    // The yuv420p format stores colour at half the width, so encoders commonly need an even number
    // of columns.
    EXPECT_EQ(v.width % 2, 0);
    EXPECT_EQ(v.duration, "0:02");
    EXPECT_TRUE(leftovers().isEmpty());
}

}  // namespace

}  // namespace media_compress_test
