#pragma once
// The document page: a file attachment that is no viewer page opens full screen on the window's
// root navigator with a preview of PDF files, photos and plain text within their bounds, and a
// button that saves the whole file. Videos go to the media viewer instead.

#include "features/chat/document_viewer/document_rules.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class AppState;
class QLabel;
class QTextLayout;
class QPdfDocument;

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

/// The PDF preview: the pages one under another, as wide as the view less its margins. A page is
/// rendered at the size it is shown at when it comes into view: the rows of page 1 on screen as
/// the view first paints, so that it opens showing it, anything else on a worker thread while its
/// place stays white. The sizes of the pages past the first are read a few at a time once the
/// view has painted (until then they are taken to be the first page's).
class DocumentPdfView : public QAbstractScrollArea {
public:
    static constexpr int kMargin = 6;   // around the pages
    static constexpr int kSpacing = 3;  // below each page
    static constexpr int kScrollStep = 20;

    /// `name` is the document's object name.
    DocumentPdfView(QByteArray bytes, const QString &name, QWidget *parent = nullptr);
    ~DocumentPdfView() override;

    QPdfDocument *document() const;
    int pageCount() const { return int(_geometry.size()); }
    /// Where page `page` sits in the document's coordinates (the view's at scroll 0).
    QRect pageGeometry(int page) const { return _geometry.value(page); }
    /// The size page `page` was last rendered at (empty while it has not been), whether all of
    /// it or only its top rows are held.
    QSize renderedSize(int page) const { return _pictures.value(page).size; }
    /// The rows of page `page`'s last render that are held, from its top (0 while none).
    int renderedRows(int page) const { return _pictures.value(page).image.height(); }
    /// The number of pages whose own size has been read.
    int measuredPages() const { return _measured; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Source;
    struct Picture {
        // From the top, all rows or the first ones: opaque, the page laid on its paper (RGB32), or
        // as the document rendered it (straight ARGB32), laid on the paper as it is painted.
        QImage image;
        QSize size;  // the size the page was rendered at
    };

    void _layout();
    void _measureSome();
    QRect _visible() const;
    QSize _renderSize(int page) const;
    bool _needsRender(int page, const QRect &view) const;
    void _renderNext();
    QCoro::Task<> _renderLater(int page, QSize size);

    std::shared_ptr<Source> _source;  // shared with a render running on a worker
    QList<QSizeF> _points;            // each page's size in points
    int _measured = 0;                // pages whose size has been read; the rest are estimates
    QList<QRect> _geometry;
    QSize _documentSize;
    QHash<int, Picture> _pictures;
    QHash<int, QSize> _tried;    // the size each page's whole render was last asked for at
    bool _firstPainted = false;  // page 1's rows on screen were rendered as the view first painted
    int _rendering = -1;         // the page on the worker, if any
    QTimer _measureTimer;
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
    /// The title as the bar shows it: the file's name, cut short with an ellipsis to its room.
    const QString &titleText() const { return _titleText; }
    /// Where the title sits in the bar (its room between the buttons).
    QRect titleRect() const { return _titleRect; }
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
    void _applyTokens();
    void _layout();
    void _showSaveError();
    void _styleErrorBar();
    void _shapeTitle(int room);

    AppState &_state;
    MediaFile _file;
    DocumentTraits _traits;
    LoadState _load = LoadState::none;
    qint64 _loadToken = 0;
    std::optional<QByteArray> _bytes;  // the preview's bytes once loaded
    std::optional<QImage> _photo;      // decoded (null: could not be decoded); none while decoding
    bool _saving = false;
    QWidget *_back = nullptr;
    // The title is painted in the bar: the name as it fits its room, that room, and the name
    // shaped on one line in the title's font.
    QString _titleText;
    QRect _titleRect;
    QFont _titleFont;
    std::unique_ptr<QTextLayout> _titleLine;
    int _titleWidth = -1;  // the width the title was elided to
    bool _placed = false;  // the page has had its first resize
    QWidget *_download = nullptr;
    QWidget *_body = nullptr;
    QLabel *_errorBar = nullptr;
    QTimer _errorTimer;
};
