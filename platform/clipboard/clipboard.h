#pragma once
// The clipboard: plain text in and out, the image on it as PNG bytes, and encoded image bytes put on it. Callers ignore
// failures (a clipboard another program holds may refuse a write); tests install a recording clipboard instead of the
// system's.

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QString>

namespace platform {

class Clipboard {
public:
    virtual ~Clipboard() = default;

    /// Puts `text` on the clipboard as plain text.
    virtual void setText(const QString &text) = 0;
    /// The clipboard's plain text, or an empty text.
    virtual QString text() const = 0;
    /// The image on the clipboard encoded as PNG, or empty bytes when it holds none.
    virtual QByteArray imagePng() const { return {}; }
    /// Puts the image that `encoded` holds (any format Qt reads) on the clipboard. Decoded off
    /// the UI thread under the media decode limit, set on the UI thread; the future gives false
    /// when the bytes do not decode. Resolve it on the UI thread.
    virtual QFuture<bool> setImage(QByteArray encoded);

    /// The image of `encoded`, decoded under the decode limit; a null image when it does not decode.
    static QImage decodeImage(const QByteArray &encoded);

    /// The process-wide clipboard: the system's, unless a test set another.
    static Clipboard &instance();
    /// Replaces the process-wide clipboard (not owned); nullptr brings the system's back.
    static void setInstance(Clipboard *clipboard);
};

/// The desktop's clipboard through Qt.
class SystemClipboard : public Clipboard {
public:
    void setText(const QString &text) override;
    QString text() const override;
    QByteArray imagePng() const override;
};

/// A clipboard for tests: keeps the text in memory and installs itself while it lives.
class RecordingClipboard : public Clipboard {
public:
    RecordingClipboard() { setInstance(this); }
    ~RecordingClipboard() override { setInstance(nullptr); }
    void setText(const QString &text) override { _text = text; }
    QString text() const override { return _text; }
    QByteArray imagePng() const override { return image; }
    /// Records the bytes and answers at once whether they decode.
    QFuture<bool> setImage(QByteArray encoded) override;
    QByteArray image;          // what imagePng answers
    QList<QByteArray> images;  // every setImage, in order

private:
    QString _text;
};

}  // namespace platform
