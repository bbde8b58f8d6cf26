// The photo tile: bytes in memory first, a local file read off the UI thread up to 16 MiB, and
// the fallback for a file one byte larger, an unreadable one, or a photo with nothing to show.

#include "features/chat/bubble/chat_photo_preview.h"
#include "support/ui_test.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace chat_photo_preview_test {

using testing_support::waitUntil;

namespace {

QByteArray png(QColor color) {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A PNG padded with bytes after its end to `size` bytes: readers stop at the image's end.
QString writePadded(const QTemporaryDir &dir, const QString &name, qint64 size) {
    QByteArray bytes = png(Qt::red);
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

MediaFile onDisk(const QString &path) {
    MediaFile f;
    f.name = "p.png";
    f.kind = "photo";
    f.path = path;
    return f;
}

TEST(ChatPhotoPreview, SourcesInOrder) {
    MediaFile f = onDisk("/tmp/p.png");
    EXPECT_EQ(ChatPhotoPreview::sourceOf(f), PhotoSource::path);
    f.url = "/media/p.png";
    EXPECT_EQ(ChatPhotoPreview::sourceOf(f), PhotoSource::url);  // the path is read only without an address
    f.bytes = png(Qt::blue);
    EXPECT_EQ(ChatPhotoPreview::sourceOf(f), PhotoSource::bytes);
    EXPECT_TRUE(ChatPhotoPreview::pictureKey(f).startsWith("mem:"));
    EXPECT_EQ(ChatPhotoPreview::sourceOf(MediaFile{.name = "x", .kind = "photo"}), PhotoSource::broken);
}

TEST(ChatPhotoPreview, ALocalPhotoUpTo16MiBShowsLargerOrUnreadableFallsBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char *what;
        QString path;
        bool shows;
    };
    const Case cases[] = {
        {"exactly 16 MiB", writePadded(dir, "fits.png", 16'777'216), true},
        {"one byte more", writePadded(dir, "over.png", 16'777'217), false},
        {"missing", dir.filePath("none.png"), false},
        {"not a picture",
         [&] {
             const QString path = dir.filePath("text.png");
             QFile file(path);
             file.open(QIODevice::WriteOnly);
             file.write("plain words");
             return path;
         }(),
         false},
    };
    for (const Case &c : cases) {
        ChatPhotoPreview preview(onDisk(c.path), 200);
        ASSERT_TRUE(waitUntil([&] { return preview.loadsDone() == 1; })) << c.what;
        EXPECT_EQ(preview.hasPicture(), c.shows) << c.what;
        EXPECT_EQ(preview.showsFallback(), !c.shows) << c.what;
        EXPECT_NE(ChatPhotoPreview::lastReadThread(), QThread::currentThread()) << c.what;
    }
    ChatPhotoPreview nothing(MediaFile{.name = "x", .kind = "photo"});
    EXPECT_TRUE(nothing.showsFallback());
}

TEST(ChatPhotoPreview, BytesInMemoryAndAnotherFile) {
    MediaFile f = onDisk("/nonexistent/p.png");
    f.bytes = png(Qt::blue);
    ChatPhotoPreview preview(f, 4);
    ASSERT_TRUE(waitUntil([&] { return preview.hasPicture(); }));
    EXPECT_EQ(preview.grab().toImage().isNull(), false);
    // Another file drops the picture before its own arrives.
    MediaFile other = onDisk("/nonexistent/q.png");
    preview.setFile(other);
    EXPECT_FALSE(preview.hasPicture());
    ASSERT_TRUE(waitUntil([&] { return preview.loadsDone() == 2; }));
    EXPECT_TRUE(preview.showsFallback());
}

}  // namespace

}  // namespace chat_photo_preview_test
