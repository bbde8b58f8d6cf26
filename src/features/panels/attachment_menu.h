#pragma once
// AttachmentMenu: the composer's attachment panel above its left end while the attach menu is
// open: recent files with a live camera tile, the sources (gallery, file, music, a clipboard
// image and, by chat, article, poll or trade) and, once recents are selected, a caption with a
// send button. The chat panel makes it when the menu opens and deletes it when it closes, which
// discards the selection and the caption. The recent files are one list per window.

#include "models/message_media.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppState;
class QScrollArea;
class RoundIconButton;
class SelectableEditableText;

/// The window's recent attachments, newest first (a value of the window's ModuleScope).
struct RecentAttachments {
    QList<MediaFile> files;
};

/// Puts `files` at the front of `recent`, in order: only files whose bytes are in memory and
/// at most 12 MiB; an earlier entry with the same key (its path, else its name) goes; at most 9.
void rememberRecent(QList<MediaFile> &recent, const QList<MediaFile> &files);

// ---- The camera the tile previews ------------------------------------------------------------
// What the camera tile needs of the camera layer: the cameras there are, and a preview at the
// low preset without audio. The default layer is the platform's cameras (platform_tile_camera.h);
// tests install one of their own.

struct TileCameraInfo {
    QString name;
    bool frontFacing = false;
    QString id;  // the platform's identifier of the camera
};

class TileCamera {
public:
    virtual ~TileCamera() = default;
    virtual QCoro::Task<> initialize() = 0;
    virtual bool initialized() const = 0;
    /// The newest preview frame; null before the first.
    virtual QImage frame() const = 0;
    /// Calls `repaint` on each new frame while `context` lives.
    virtual void onFrame(QObject *context, std::function<void()> repaint) {
        (void)context;
        (void)repaint;
    }
    /// Closes the camera; errors are the caller's to ignore.
    virtual void dispose() = 0;
};

class TileCameraLayer {
public:
    virtual ~TileCameraLayer() = default;
    virtual QCoro::Task<QList<TileCameraInfo>> cameras() = 0;
    /// A camera at the low resolution preset, with audio when asked.
    virtual std::unique_ptr<TileCamera> open(const TileCameraInfo &camera, bool audio) = 0;

    /// The process-wide layer: the platform's, unless a test set another.
    static TileCameraLayer &instance();
    static void setInstance(TileCameraLayer *layer);
};

// ---- The menu -------------------------------------------------------------------------------

class AttachmentMenu : public QWidget {
public:
    enum class Source { gallery, file, audio, paste, article, poll, trade };

    explicit AttachmentMenu(AppState &state, QWidget *parent = nullptr);
    ~AttachmentMenu() override;

    /// The panel's maximum height (none: unbounded); the grid area follows it.
    void setMaxPanelHeight(std::optional<double> height);
    /// The grid area's fixed height for a panel of at most `maxHeight`.
    static double gridHeight(std::optional<double> maxHeight);
    QSize sizeHint() const override;

    /// The window's recent files this menu shows.
    QList<MediaFile> &recent() const { return *_recent; }
    const QList<int> &selection() const { return _selection; }
    /// The 1-based place of `index` in the selection; 0 when not selected.
    int selectionNumber(int index) const;
    /// The sources shown for the active chat, in order.
    QList<Source> sources() const;
    QWidget *cameraTile() const;
    SelectableEditableText *captionField() const { return _caption; }
    /// Where the recent tile `index` lies in the grid's coordinates (an empty place past the end
    /// has one too); null rectangle when the grid holds no such place.
    QRectF tileRect(int index) const;
    QWidget *grid() const;

    void _toggle(int index);
    QCoro::Task<> _pick(QString kind);
    void _paste();
    QCoro::Task<> _camera();
    void _remember(const QList<MediaFile> &files);
    void _send();
    void _runSource(Source source);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    class Grid;
    class CameraTile;
    class SourcesBar;
    class CaptionBar;

    void _refresh();
    void _layout();
    double _barHeight() const;

    AppState &_state;
    QList<MediaFile> *_recent = nullptr;
    QList<int> _selection;
    std::optional<double> _maxHeight;
    RoundIconButton *_close = nullptr;
    QWidget *_recentButton = nullptr;
    QWidget *_count = nullptr;
    QScrollArea *_scroll = nullptr;
    Grid *_grid = nullptr;
    SourcesBar *_sources = nullptr;
    CaptionBar *_captionBar = nullptr;
    SelectableEditableText *_caption = nullptr;
};

/// The stand-in of a later topic the menu's sources open; it records its call in `standInCalls`.
void openTradeWith(AppState &state, const QString &avatarUrl, const QString &peerId, const QString &name);
