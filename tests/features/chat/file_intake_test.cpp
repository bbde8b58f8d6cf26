// The file intake: the picture, MIME and extension rules, picked files through the scripted
// picker (extension before bytes, sniffed types, the 16 MiB read bound) and dropped files read
// on a worker whatever their size.

#include "features/chat/file_intake.h"
#include "models/media_kind.h"
#include "platform/file_picker/file_picker.h"

#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace file_intake_test {

using namespace Qt::StringLiterals;
using platform::PickedFile;
using platform::PickType;

namespace {

// Only the leading signature bytes are real; the filler brings the array to 24 bytes, past the 12
// the sniffers need. That is enough to be recognised as a JPEG, but not to be decoded as one.
const QByteArray kJpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(20, 'j');
const QByteArray kPng = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(20, 'p');

// Returns the full path, or an empty string when the file can't be opened. The file is closed as
// `f` goes out of scope, so callers can read it straight away.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes, qint64 sparseSize = 0) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(bytes);
    // Growing the file after the write gives it a large stated size without writing that many
    // bytes from memory. A `sparseSize` smaller than `bytes` would cut the content short instead.
    if (sparseSize > 0) f.resize(sparseSize);
    return path;
}

// Both sniffers run over the same table, so the MIME answer and the raster answer must agree on
// each sample. The matching samples are at least 12 bytes long, padded with dots where the
// signature is shorter.
TEST(FileIntake, SniffersUseWholeSignatures) {
    struct Case {
        QByteArray bytes;
        std::optional<QString> mime;
        bool raster;
    };
    const Case cases[] = {
        {kJpeg, u"image/jpeg"_s, true},
        {kPng, u"image/png"_s, true},
        {"GIF89a......", u"image/gif"_s, true},
        {"BM..........", u"image/bmp"_s, true},
        {"RIFF....WEBPVP8 ", u"image/webp"_s, true},
        // Texts that share the first bytes of a signature are no pictures.
        {"GIxyz is a note", std::nullopt, false},
        {"\x89P not a png at all", std::nullopt, false},
        {"xxxxxxxxWEBP and more", std::nullopt, false},
        {"\xFF\xD8\xFF", std::nullopt, false},  // under 12 bytes
        {"", std::nullopt, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(_sniffImageMime(c.bytes), c.mime) << c.bytes.toStdString();
        EXPECT_EQ(_sniffRaster(c.bytes), c.raster) << c.bytes.toStdString();
    }
}

// Order of the rules: a stated MIME type wins, then the extension, and the bytes are consulted
// last. So JPEG bytes stated as video/mp4 are no picture, JPEG bytes named .TIFF are none either,
// and the same bytes with neither type nor extension are one.
TEST(FileIntake, PictureRulesInOrder) {
    struct Case {
        QByteArray bytes;
        std::optional<QString> mime;
        QString name;
        ImageHint hint;
        bool image;
    };
    const Case cases[] = {
        {"", u"image/png"_s, u"clip.mp4"_s, {.extension = u"mp4"_s}, true},  // the type decides first
        {"", u"image/svg+xml"_s, u"logo.svg"_s, {.extension = u"svg"_s}, false},
        {kJpeg, u"video/mp4"_s, u"x.jpg"_s, {.extension = u"jpg"_s}, false},
        {kJpeg, std::nullopt, u"scan.TIFF"_s, {.extension = u"TIFF"_s}, false},
        {"", std::nullopt, u"IMG.HEIC"_s, {.extension = u"HEIC"_s}, true},
        {kJpeg, std::nullopt, u"noext"_s, {}, true},
        {"", std::nullopt, u"report.pdf"_s, {.extension = u"pdf"_s}, false},
        {"", std::nullopt, u"report.pdf"_s, {.extension = u"pdf"_s, .mediaOnly = true}, true},
        {"", std::nullopt, u"film.MKV"_s, {.mediaOnly = true}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(looksLikeImage(c.bytes, c.mime, c.name, c.hint), c.image) << c.name.toStdString();

    struct Ext {
        MediaFile file;
        QString ext;
    };
    // The MIME type supplies the extension for names that have none, and an unmatched type falls
    // back to "bin". An extension in the name is lowercased but otherwise kept, so JPEG gives
    // "jpeg" and not "jpg".
    const Ext exts[] = {
        {{.name = u"voice"_s, .mime = u"audio/x-m4a"_s}, u"m4a"_s},
        {{.name = u"voice"_s, .mime = u"AUDIO/MP4"_s}, u"bin"_s},  // types compare exactly
        {{.name = u"PHOTO.JPEG"_s}, u"jpeg"_s},
        {{.name = u"pic"_s, .mime = u"image/heif"_s}, u"heic"_s},
        {{.name = u"raw"_s, .mime = u"image/x-adobe-dng"_s}, u"dng"_s},
    };
    for (const Ext &e : exts) EXPECT_EQ(uploadExtFor(e.file), e.ext) << e.file.name.toStdString();
    EXPECT_EQ(_mimeFromExt(u"MOV"_s), u"video/quicktime"_s);
    // An mkv has no MIME type here, yet it still counts as a video elsewhere, so a missing type
    // must not be read as "not a video".
    EXPECT_EQ(_mimeFromExt(u"mkv"_s), std::nullopt);
    EXPECT_EQ(_basename(u"C:\\docs\\a.txt"_s), u"a.txt"_s);
    // A path ending in a separator has no last part, so the whole input comes back rather than an
    // empty name.
    EXPECT_EQ(_basename(u"/tmp/dir/"_s), u"/tmp/dir/"_s);
}

TEST(FileIntake, PickedFilesTakeKindTypeAndBytes) {
    QTemporaryDir dir;
    const QString big = writeFile(dir, u"big.bin"_s, "B", 20 * 1024 * 1024);
    // Exactly at the bound, to pin it as inclusive: this file is read, while the 20 MiB one above
    // is listed without its bytes.
    const QString edge = writeFile(dir, u"edge.bin"_s, "E", intake::kReadLimitBytes);
    const QString note = writeFile(dir, u"noext"_s, kJpeg);
    struct Case {
        PickedFile picked;
        bool mediaOnly;
        QString kind;
        std::optional<QString> mime;
        bool hasBytes;
    };
    // The kind and the MIME type are settled separately. The SVG turns from file to photo under
    // `mediaOnly` while its type stays unset, and three JPEG signature bytes are kept as content
    // but are too short to be sniffed, leaving a plain file.
    const Case cases[] = {
        {{.name = u"shot.png"_s, .bytes = kJpeg}, false, u"photo"_s, u"image/png"_s, true},  // extension first
        {{.name = u"noext"_s, .path = note, .size = kJpeg.size()}, false, u"photo"_s, u"image/jpeg"_s, true},
        {{.name = u"tiny"_s, .bytes = QByteArray("\xFF\xD8\xFF", 3)}, false, u"file"_s, std::nullopt, true},
        {{.name = u"logo.svg"_s, .bytes = "<svg/>"}, false, u"file"_s, std::nullopt, true},
        {{.name = u"logo.svg"_s, .bytes = "<svg/>"}, true, u"photo"_s, std::nullopt, true},
        {{.name = u"Film.MkV"_s, .size = 5}, true, u"video"_s, std::nullopt, false},
        {{.name = u"clip.mov"_s, .size = 5}, false, u"video"_s, u"video/quicktime"_s, false},
        {{.name = u"doc.pdf"_s, .size = 5}, true, u"photo"_s, std::nullopt, false},
        {{.name = u"song.flac"_s, .size = 5}, false, u"file"_s, u"audio/flac"_s, false},
        {{.name = u"big.bin"_s, .path = big, .size = 20 * 1024 * 1024}, false, u"file"_s, std::nullopt, false},
        {{.name = u"edge.bin"_s, .path = edge, .size = intake::kReadLimitBytes}, false, u"file"_s, std::nullopt, true},
    };
    for (const Case &c : cases) {
        const QList<MediaFile> out =
            _fromPlatformFiles(QList<PickedFile>{c.picked}, {.mediaOnly = c.mediaOnly, .readBytesIfMissing = true});
        ASSERT_EQ(out.size(), 1);
        const MediaFile &f = out.first();
        const std::string what = c.picked.name.toStdString() + (c.mediaOnly ? " (media)" : "");
        EXPECT_EQ(f.kind, c.kind) << what;
        EXPECT_EQ(f.isImage, c.kind == "photo") << what;
        EXPECT_EQ(f.mime, c.mime) << what;
        EXPECT_EQ(f.bytes.has_value(), c.hasBytes) << what;
        // The picker marks a missing path with an empty string, which has to become an unset
        // optional and not a set but empty one.
        EXPECT_EQ(f.path.has_value(), !c.picked.path.isEmpty()) << what;
    }
    EXPECT_TRUE(_fromPlatformFiles(std::nullopt).isEmpty());
    // Without the read flag (music) a path is never read.
    const QList<MediaFile> audio = _fromPlatformFiles(QList<PickedFile>{{.name = u"noext"_s, .path = note}});
    EXPECT_FALSE(audio.first().bytes.has_value());
    // The picked entry stated no size, and the 24-byte file behind it isn't consulted, so the size
    // stays 0.
    EXPECT_EQ(audio.first().size, 0);
}

TEST(FileIntake, PickersAskTheirSetsAndAnswerCancelsWithNothing) {
    // The pick functions aren't handed this object, yet their requests land in it, so it has to
    // stay alive through the calls below.
    platform::ScriptedFilePicker picker;
    QTemporaryDir dir;
    const QString json = writeFile(dir, u"backup.json"_s, "{\"a\":1}");
    // Answers are used up one per call in this order: the media pick, the cancelled audio pick,
    // the JSON file, then the still. Reordering the calls means reordering this list and the
    // request indices checked further down.
    picker.answers = {QList<PickedFile>{{.name = u"a.jpg"_s, .bytes = kJpeg}, {.name = u"b.mp4"_s, .size = 9}},
                      std::nullopt, QList<PickedFile>{{.name = u"backup.json"_s, .path = json}},
                      QList<PickedFile>{{.name = u"big.png"_s, .bytes = QByteArray()}}};
    const auto media = testing_support::run(pickFiles(nullptr, true));
    ASSERT_EQ(media.value->size(), 2);
    EXPECT_EQ(media.value->at(0).kind, "photo");
    EXPECT_EQ(media.value->at(1).kind, "video");
    EXPECT_TRUE(testing_support::run(pickAudio(nullptr)).value->isEmpty());
    const auto backup = testing_support::run(pickJsonFile(nullptr));
    // Two levels are checked: the outer optional says the task finished with a value, the inner
    // one that a file was chosen. Only then is the pair of bytes and name safe to dereference.
    ASSERT_TRUE(backup.value && *backup.value);
    EXPECT_EQ((*backup.value)->first, "{\"a\":1}");
    EXPECT_EQ((*backup.value)->second, "backup.json");
    // A still without bytes or a path gives none.
    EXPECT_FALSE(*testing_support::run(pickStillBytes(nullptr)).value);

    ASSERT_EQ(picker.requests.size(), 4);
    EXPECT_EQ(picker.requests[0].type, PickType::media);
    EXPECT_TRUE(picker.requests[0].multiple);
    // Media picks don't ask the picker to load contents, whereas the still pick does, since bytes
    // are all it returns.
    EXPECT_FALSE(picker.requests[0].withData);
    EXPECT_EQ(picker.requests[1].type, PickType::custom);
    EXPECT_TRUE(picker.requests[1].extensions.contains(u"opus"_s));
    EXPECT_EQ(picker.requests[2].extensions, QStringList{u"json"_s});
    EXPECT_TRUE(picker.requests[3].withData);
    EXPECT_EQ(picker.requests[3].type, PickType::image);

    // With no camera the media picker stands in; cancelling it gives none.
    picker.answers = {QList<PickedFile>{{.name = u"c.png"_s, .bytes = kPng}}, std::nullopt};
    const auto captured = testing_support::run(capturePhoto(nullptr));
    ASSERT_TRUE(*captured.value);
    EXPECT_EQ((*captured.value)->name, "c.png");
    EXPECT_FALSE(*testing_support::run(capturePhoto(nullptr)).value);
    EXPECT_EQ(picker.requests.last().type, PickType::media);
}

TEST(FileIntake, DropsAreStattedAndReadOnAWorker) {
    QTemporaryDir dir;
    const QString huge = writeFile(dir, u"backup.iso"_s, "ISO", 200LL * 1024 * 1024);
    const QString photo = writeFile(dir, u"noname"_s, kJpeg);
    const QString text = writeFile(dir, u"memo"_s, "GIxyz, a plain note");
    const QString clip = writeFile(dir, u"clip.webm"_s, "....");
    QDir(dir.path()).mkdir(u"folder"_s);
    // The counters are shared across the process, so reads made by earlier tests have to be
    // cleared before this drop is measured.
    intake::readCount().onUiThread = 0;
    intake::readCount().onWorker = 0;

    // Five paths go in and four files come out: the folder is dropped from the list and the others
    // keep their order, which the indices below rely on.
    const auto out = testing_support::run(fromXFiles({huge, dir.filePath(u"folder"_s), photo, text, clip}));
    const QList<MediaFile> files = *out.value;
    ASSERT_EQ(files.size(), 4);
    EXPECT_EQ(files[0].size, 200LL * 1024 * 1024);
    // At 200 MiB the file is over the read bound, so it keeps its size and path for later use but
    // carries no bytes.
    EXPECT_FALSE(files[0].bytes.has_value());
    EXPECT_EQ(files[0].path, huge);
    EXPECT_EQ(files[0].kind, "file");
    EXPECT_EQ(files[1].kind, "photo");
    EXPECT_EQ(files[1].mime, u"image/jpeg"_s);
    EXPECT_EQ(files[1].bytes, kJpeg);
    EXPECT_EQ(files[2].kind, "file");
    EXPECT_EQ(files[2].mime, std::nullopt);
    EXPECT_EQ(files[3].kind, "video");
    EXPECT_EQ(intake::readCount().onUiThread.load(), 0);
    // A lower bound, one for each file kept, so additional worker reads don't break the test; the
    // zero on the UI thread is the strict part.
    EXPECT_GE(intake::readCount().onWorker.load(), 4);
}

}  // namespace

}  // namespace file_intake_test
