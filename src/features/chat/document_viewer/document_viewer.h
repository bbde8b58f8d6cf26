#pragma once
// The document page: a file attachment that is no viewer page opens full screen on the window's
// root navigator with a preview of PDF files, photos and plain text within their bounds, and a
// button that saves the whole file. Videos go to the media viewer instead.

#include "features/chat/document_viewer/document_rules.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class AppState;
class QLabel;
class QPdfDocument;
class QBuffer;

/// Opens `file`: a video in the media viewer (as a "video" copy), anything else on the document
/// page. Completes when the page has closed, at once for a video or without a navigator.
QCoro::Task<> openDocument(QWidget *context, MediaFile file);

/// The photo preview: fitted, zoomed by the wheel up to 8 times and panned by dragging.
class DocumentPhotoView : public QWidget {
public:
    static constexpr double kMaxZoom = 8.0;
    explicit DocumentPhotoView(QImage image, QWidget *parent = nullptr);
    double zoom() const { return _zoom; }
    void setZoom(double zoom, QPointF anchor);

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRectF _fitted() const;
    void _clampPan();

    QImage _image;
    double _zoom = 1.0;
    QPointF _pan;  // offset of the zoomed picture's centre from the view's
    QPointF _dragFrom;
};

class DocumentPage : public QWidget {
public:
    enum class LoadState { none, running, failed, done };

    DocumentPage(AppState &state, MediaFile file, QWidget *parent = nullptr);
    ~DocumentPage() override;

    const MediaFile &file() const { return _file; }
    const DocumentTraits &traits() const { return _traits; }
    LoadState loadState() const { return _load; }
    /// What the body shows now: "none" (no preview), "retry", "progress", "pdf", "photo",
    /// "photoFailed" or "text".
    QString bodyKind() const;
    bool isSaving() const { return _saving; }
    /// The "Не удалось сохранить" bar is on screen.
    bool showsSaveError() const;
    QWidget *body() const { return _body; }
    QWidget *downloadButton() const { return _download; }

    /// Starts a new load of the preview with the same bound (the retry button's action).
    void retry();
    /// Saves the whole file; ignored while a save runs.
    void save();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QCoro::Task<> _loadPreview(qint64 token);
    QCoro::Task<> _save();
    QCoro::Task<> _decodePhoto(qint64 token, QByteArray bytes);
    void _rebuildBody();
    void _layout();
    void _showSaveError();

    AppState &_state;
    MediaFile _file;
    DocumentTraits _traits;
    LoadState _load = LoadState::none;
    qint64 _loadToken = 0;
    std::optional<QByteArray> _bytes;  // the preview's bytes once loaded
    std::optional<QImage> _photo;      // decoded (null: could not be decoded); none while decoding
    bool _saving = false;
    QWidget *_bar = nullptr;  // the top bar
    QWidget *_back = nullptr;
    QLabel *_title = nullptr;
    QWidget *_download = nullptr;
    QWidget *_body = nullptr;
    QLabel *_errorBar = nullptr;
    QTimer _errorTimer;
    QPdfDocument *_pdf = nullptr;
    QBuffer *_pdfBuffer = nullptr;
};
