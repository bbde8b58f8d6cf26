#pragma once
// ViewerPhotoPage: one photo page of the media viewer. The photo view fitted without cropping,
// moved and scaled by the page's zoom, the 120 × 120 "🖼" box when the picture cannot be drawn,
// and a sharper decode that replaces the fitted one once a deep zoom settles.

#include "models/message_media.h"

#include <QPointer>
#include <QTransform>
#include <QWidget>

class ChatPhotoPreview;

class ViewerPhotoPage : public QWidget {
    Q_OBJECT
public:
    ViewerPhotoPage(MediaFile file, int decodeWidth, QWidget *parent = nullptr);

    ChatPhotoPreview *photo() const { return _photo; }
    const MediaFile &file() const { return _file; }
    int decodeWidth() const { return _decodeWidth; }
    bool showsFallback() const { return _broken; }
    /// The zoom of this page (identity on every page but the current one).
    void setZoom(const QTransform &zoom, double pageScale);
    /// Where the picture is drawn, in the page's coordinates, zoom included.
    QRectF contentRect() const;
    /// Decodes the picture again `decodeWidth` wide (bounded by the source's width) and swaps
    /// it in once it is there; nothing when the current decode is as wide already.
    void sharpen(int decodeWidth);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _place();
    QRectF _pictureBox() const;

    MediaFile _file;
    int _decodeWidth;
    QTransform _zoom;
    ChatPhotoPreview *_photo;
    QPointer<ChatPhotoPreview> _sharp;
    int _sharpWidth = 0;
    bool _broken = false;
};
