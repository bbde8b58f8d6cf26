#pragma once
// ChatPhotoPreview: a photo attachment drawn from its bytes in memory, else a local file (read
// on a worker, 1 byte to 16 MiB), else its server address through the window's media path,
// else the fallback box. The rules and the paint step serve the album's painted tiles; the
// widget serves the media viewer's photo pages.

#include "models/message_media.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;
class QThread;
struct ThemeTokens;

enum class PhotoSource { bytes, path, url, broken };
enum class PhotoFit { cover, contain };

class ChatPhotoPreview : public QWidget {
    Q_OBJECT
public:
    /// Where the file's picture comes from, first match: bytes, a path (only without an
    /// address), an address, else none.
    static PhotoSource sourceOf(const MediaFile &file);
    /// The key the picture is kept under: "mem:" and a digest of the bytes, "file:" and the
    /// path, the address; empty for none.
    static QString pictureKey(const MediaFile &file);
    /// The file's bytes, read on a worker; none unless it holds 1 to 16,777,216 bytes.
    static QCoro::Task<std::optional<QByteArray>> readLocal(QString path);
    /// A picture decoded from `bytes` at `decodeWidth` pixels wide (none: full size), upright;
    /// null when it does not decode. Safe on a worker.
    static QImage decode(QByteArray bytes, std::optional<int> decodeWidth);
    /// The local picture of `key` ("mem:" with `bytes`, or "file:" + path), read and decoded on a
    /// worker; null when it cannot be had.
    static QCoro::Task<QImage> loadLocal(QString key, QByteArray bytes, std::optional<int> decodeWidth);
    /// Draws `picture` into `box` by `fit`, cropped around its centre for cover.
    static void paintPicture(QPainter &p, const QRectF &box, const QImage &picture, PhotoFit fit);
    /// The fallback box: the card colour with a picture sign in the middle.
    static void paintBroken(QPainter &p, const QRectF &box, const ThemeTokens &t);
    /// The thread the last local read ran on (tests).
    static QThread *lastReadThread();

    explicit ChatPhotoPreview(MediaFile file, std::optional<int> cacheWidth = std::nullopt,
                              PhotoFit fit = PhotoFit::cover, QWidget *parent = nullptr);
    /// Another file: a new source drops the bytes read before and loads again.
    void setFile(MediaFile file);
    const MediaFile &file() const { return _file; }
    bool hasPicture() const { return !_picture.isNull(); }
    bool showsFallback() const;
    /// How many local loads finished (tests wait on it).
    int loadsDone() const { return _loadsDone; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> _loadLocal(QString key, QByteArray bytes);
    void _load();
    MediaFile _file;
    std::optional<int> _cacheWidth;
    PhotoFit _fit;
    QImage _picture;
    bool _failed = false;
    int _loadsDone = 0;
    quint64 _loadGeneration = 0;
};
