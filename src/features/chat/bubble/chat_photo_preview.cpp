// ChatPhotoPreview: the photo tile's source rules, the worker-side read and decode of local
// pictures, the cover drawing and the fallback box, and the widget that shows one photo.

#include "features/chat/bubble/chat_photo_preview.h"

#include "features/chat/bubble/attachments_metrics.h"
#include "features/chat/bubble/message_bubble.h"
#include "features/chat/bubble/message_bubble_metrics.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"
#include "widgets/emoji_picture.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QtConcurrent>

#include <atomic>

namespace {

// Turns a message file into a picture and shows it in a widget. The file's fields select one
// source. Bytes and paths are read and decoded on a worker thread, while addresses go to the
// picture loader found for the widget. Both routes end in the same picture and failed flag, which
// painting reads. A generation counter shared by the loads drops results that arrive for an
// earlier file. The atomic pointer here is written by the reading thread and may be read from
// another.
std::atomic<QThread *> lastRead{nullptr};

std::optional<QByteArray> readLocalSync(const QString &path) {
    lastRead.store(QThread::currentThread());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // One byte past the limit tells a file that is too large without reading all of it.
    QByteArray bytes = file.read(attach::kLocalPhotoMaxBytes + 1);
    // An empty file counts as unreadable, and a file of exactly the limit still passes.
    if (bytes.isEmpty() || bytes.size() > attach::kLocalPhotoMaxBytes) return std::nullopt;
    return bytes;
}

// For a "file:" key the path follows the five-character prefix and `bytes` is ignored; any other
// key decodes `bytes`.
QImage loadLocalSync(const QString &key, const QByteArray &bytes, std::optional<int> decodeWidth) {
    if (key.startsWith(QLatin1String("file:"))) {
        const std::optional<QByteArray> read = readLocalSync(key.mid(5));
        return read ? ChatPhotoPreview::decode(*read, decodeWidth) : QImage();
    }
    return ChatPhotoPreview::decode(bytes, decodeWidth);
}

}  // namespace

// Bytes win over everything, even an empty array, which then fails in decode. A non-empty address
// wins over a path, so a path is used only without one.
PhotoSource ChatPhotoPreview::sourceOf(const MediaFile &file) {
    if (file.bytes) return PhotoSource::bytes;
    const bool hasUrl = file.url && !file.url->isEmpty();
    if (!hasUrl && file.path && !file.path->isEmpty()) return PhotoSource::path;
    if (hasUrl) return PhotoSource::url;
    return PhotoSource::broken;
}

// In-memory pictures are keyed by a digest of their content, so equal bytes give the same key.
QString ChatPhotoPreview::pictureKey(const MediaFile &file) {
    switch (sourceOf(file)) {
    case PhotoSource::bytes:
        return QStringLiteral("mem:") +
               QString::fromLatin1(QCryptographicHash::hash(*file.bytes, QCryptographicHash::Sha1).toHex());
    case PhotoSource::path: return QStringLiteral("file:") + *file.path;
    case PhotoSource::url: return *file.url;
    case PhotoSource::broken: return {};
    }
    return {};
}

// Null until the first local read. The pointer is good only for comparing identity, since a pool
// thread may have ended since.
QThread *ChatPhotoPreview::lastReadThread() { return lastRead.load(); }

QCoro::Task<std::optional<QByteArray>> ChatPhotoPreview::readLocal(QString path) {
    auto read = QtConcurrent::run(readLocalSync, path);
    std::optional<QByteArray> bytes = co_await read;
    co_return bytes;
}

QImage ChatPhotoPreview::decode(QByteArray bytes, std::optional<int> decodeWidth) {
    if (bytes.isEmpty()) return {};
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The size is checked before any pixels are decoded, so a huge picture costs no memory. The
    // limit is on the area: 16384 × 4096 just passes. A format that reports no size is refused
    // too.
    if (!size.isValid() || qint64(size.width()) * size.height() > qint64(8192) * 8192) return {};
    // Only shrinks: 4000 × 3000 at a decode width of 1000 becomes 1000 × 750. The height stays at
    // least 1, as 5000 × 2 at width 100 would otherwise round down to 0.
    if (decodeWidth && *decodeWidth > 0 && size.width() > *decodeWidth)
        reader.setScaledSize(
            QSize(*decodeWidth, std::max(1, int(qint64(size.height()) * *decodeWidth / size.width()))));
    QImage image = reader.read();
    return image;
}

// Reading and decoding share one worker task, so the caller's thread does neither.
QCoro::Task<QImage> ChatPhotoPreview::loadLocal(QString key, QByteArray bytes, std::optional<int> decodeWidth) {
    auto load = QtConcurrent::run(loadLocalSync, key, bytes, decodeWidth);
    QImage image = co_await load;
    co_return image;
}

void ChatPhotoPreview::paintPicture(QPainter &p, const QRectF &box, const QImage &picture, PhotoFit fit) {
    if (picture.isNull() || box.isEmpty()) return;
    const QSizeF src = picture.size();
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (fit == PhotoFit::cover) {
        // The larger ratio fills the box and the overflow is cropped equally on both sides. A 400
        // × 400 picture in a 200 × 100 box has scale 0.5, so the source is 400 × 200 starting at y
        // = 100.
        const double scale = std::max(box.width() / src.width(), box.height() / src.height());
        const QSizeF take(box.width() / scale, box.height() / scale);
        const QRectF source(QPointF((src.width() - take.width()) / 2, (src.height() - take.height()) / 2), take);
        p.drawImage(box, picture, source);
    } else {
        // The smaller ratio keeps the whole picture visible: the same 400 × 400 picture is drawn
        // at 100 × 100, centred.
        const double scale = std::min(box.width() / src.width(), box.height() / src.height());
        const QSizeF shown = src * scale;
        p.drawImage(QRectF(box.center() - QPointF(shown.width() / 2, shown.height() / 2), shown), picture);
    }
    p.restore();
}

void ChatPhotoPreview::paintBroken(QPainter &p, const QRectF &box, const ThemeTokens &t) {
    p.fillRect(box, t.cardBg);
    static const QFont font = ts(QColor(), {.size = attach::kBrokenGlyph}).font();
    EmojiPicture::drawCentred(p, box, QStringLiteral("🖼"), font, t.dim);
}

// ---- The widget --------------------------------------------------------------------------------

ChatPhotoPreview::ChatPhotoPreview(MediaFile file, std::optional<int> cacheWidth, PhotoFit fit, QWidget *parent)
    : QWidget(parent),
      _file(std::move(file)),
      _cacheWidth(cacheWidth),
      _fit(fit) {
    _load();
}

void ChatPhotoPreview::setFile(MediaFile file) {
    // Compared before the move below overwrites the old file. Unchanged sources keep the picture
    // and any running load.
    const bool same = file.bytes == _file.bytes && file.url == _file.url && file.path == _file.path;
    _file = std::move(file);
    if (same) return;
    _picture = QImage();
    _failed = false;
    _load();
    update();
}

bool ChatPhotoPreview::showsFallback() const {
    return _picture.isNull() && (_failed || sourceOf(_file) == PhotoSource::broken);
}

void ChatPhotoPreview::_load() {
    // Raised before the early returns, so a switch to a broken file also invalidates a load still
    // running.
    ++_loadGeneration;
    const PhotoSource source = sourceOf(_file);
    if (source == PhotoSource::broken) return;
    if (source == PhotoSource::url) {
        const MessageRowPictures pictures =
            MessageRowPictures::forWidget ? MessageRowPictures::forWidget(this) : MessageRowPictures{};
        if (!pictures.photo) {
            _failed = true;
            return;
        }
        QPointer<ChatPhotoPreview> self(this);
        const quint64 generation = _loadGeneration;
        // The answer may come after the widget is gone or has another file; the guard and the
        // generation cover both.
        pictures.photo(*_file.url, _cacheWidth.value_or(0), this, [self, generation](const QImage &image) {
            if (!self || self->_loadGeneration != generation) return;
            self->_picture = image;
            self->_failed = image.isNull();
            self->update();
        });
        return;
    }
    _loadLocal(pictureKey(_file), _file.bytes.value_or(QByteArray()));
}

QCoro::Task<> ChatPhotoPreview::_loadLocal(QString key, QByteArray bytes) {
    // Both are captured before the suspension, because `this` may be destroyed by the time the
    // coroutine resumes.
    QPointer<ChatPhotoPreview> self(this);
    const quint64 generation = _loadGeneration;
    QImage image = co_await loadLocal(key, bytes, _cacheWidth);
    if (!self || self->_loadGeneration != generation) co_return;
    ++_loadsDone;
    // A read that failed leaves a local file without a picture: the fallback.
    _picture = image;
    _failed = image.isNull();
    update();
}

void ChatPhotoPreview::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (!_picture.isNull()) {
        paintPicture(p, QRectF(rect()), _picture, _fit);
        return;
    }
    // While a load is running nothing is drawn, so the fallback doesn't flash before the picture.
    if (!showsFallback()) return;
    const AppState *state = AppState::of(this);
    static const auto fallbackTokens =
        std::make_shared<const ThemeTokens>(bubble::kSampleAccent, AppTheme::dark, 1, QString(), 1.0);
    const std::shared_ptr<const ThemeTokens> tokens = state ? state->tokens() : fallbackTokens;
    // The fallback view is 100 × 100, centred in the tile.
    const QSizeF box(std::min(100, width()), std::min(100, height()));
    // A 300 × 60 widget gets a 100 × 60 box at (100, 0).
    paintBroken(p, QRectF(QPointF((width() - box.width()) / 2, (height() - box.height()) / 2), box), *tokens);
}
