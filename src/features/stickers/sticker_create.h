#pragma once
// StickerCreate: the dialog in which the user builds a new sticker pack: a name, a cover and
// further stickers, from dropped files, the file picker or the sticker editor. Nothing is stored
// while it is open; "Создать" hands the name and the files (cover first) to
// AppState::createPackWithStickers and closes once a pack came back. The whole window takes
// drops. Shown by the shells while the state's sticker-create flag is set.

#include "features/stickers/making_dialog_frame.h"
#include "models/message_media.h"
#include "models/sticker.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class HoverButton;
class QLabel;
class QPushButton;
class StickerImage;

namespace sticker_create {
class CoverPicker;
class StagedGrid;
}  // namespace sticker_create

class StickerCreate : public making_dialog::MakingDialog {
public:
    explicit StickerCreate(AppState &state, QWidget *parent = nullptr);

    // File kinds.
    /// The lower-cased name ends with ".png", ".jpg", ".jpeg", ".gif" or ".webp".
    static bool _isRasterName(const QString &name);
    /// `_isRasterName`, or the file looks like a picture by its bytes, MIME type or name.
    static bool _isRasterFile(const MediaFile &file);
    /// An SVG, Lottie or raster file; a ".tgs" whose gzip is broken is none.
    static bool _isStickerFile(const MediaFile &file);
    /// The preview sticker of a file: a raster as Base64 "image", else Lottie (".json", ".tgs",
    /// gzip inflated) or SVG text.
    static CustomSticker _previewOf(const MediaFile &file);

    const std::optional<MediaFile> &cover() const { return _cover; }
    const QList<MediaFile> &staged() const { return _staged; }
    bool isBusy() const { return _busy; }
    /// Whether "Создать" acts: a trimmed name, a cover, and no creation running.
    bool canCreate() const;
    QPushButton *editCoverButton() const { return _editCover; }
    QPushButton *drawButton() const { return _draw; }
    sticker_create::StagedGrid *stagedGrid() const { return _grid; }
    QLabel *caption() const { return _caption; }
    QLabel *dropHint() const { return _dropHint; }

    /// Applies files read from a drop.
    void _takeDropped(const QList<MediaFile> &files) override;
    QCoro::Task<> _addStickers();
    QCoro::Task<> _pickCover();
    /// Opens the editor; its file replaces the staged file at `index`, is appended, or becomes
    /// the cover by the dialog's rules.
    QCoro::Task<> _edit(bool cover = false, std::optional<int> index = std::nullopt,
                        std::optional<MediaFile> initial = std::nullopt);
    /// Applies a file the editor gave.
    void _applyEdited(MediaFile file, bool cover, std::optional<int> index);
    QCoro::Task<> _create() override;
    void removeStaged(int index);

    void refresh() override;

protected:
    void _dismiss() override;
    bool _createEnabled() const override { return canCreate(); }
    void _draggingChanged() override { refresh(); }
    void _paintOverPanel(QPainter &p, const ThemeTokens &t) override;

private:
    std::optional<MediaFile> _cover;
    QList<MediaFile> _staged;
    bool _busy = false;
    int _stagedRevision = 0;
    int _tilesRevision = -1;

    sticker_create::CoverPicker *_coverPicker = nullptr;
    QPushButton *_draw = nullptr;
    QPushButton *_editCover = nullptr;
    QLabel *_coverHint = nullptr;
    QLabel *_caption = nullptr;
    QLabel *_dropHint = nullptr;
    sticker_create::StagedGrid *_grid = nullptr;
};

namespace sticker_create {

/// The cover tile: a plus over "Обложка", or the cover's preview.
class CoverPicker : public QWidget {
public:
    CoverPicker(AppState &state, std::function<void()> onTap, QWidget *parent);
    void setCover(const std::optional<CustomSticker> &preview);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    AppState &_state;
    std::function<void()> _onTap;
    StickerImage *_image = nullptr;
};

/// One staged file: its preview, a remove badge and, for a raster file, an edit button.
class StagedTile : public QWidget {
public:
    StagedTile(AppState &state, CustomSticker preview, std::function<void()> onRemove, std::function<void()> onEdit,
               QWidget *parent);
    HoverButton *removeButton() const { return _remove; }
    HoverButton *editButton() const { return _edit; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppState &_state;
    HoverButton *_remove = nullptr;
    HoverButton *_edit = nullptr;
};

/// The wrapping grid of staged tiles and the add tile.
class StagedGrid : public QWidget {
public:
    StagedGrid(AppState &state, std::function<void()> onAdd, QWidget *parent);
    void setTiles(QList<StagedTile *> tiles);
    QList<StagedTile *> tiles() const { return _tiles; }
    QWidget *addTile() const { return _add; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _place();

    QList<StagedTile *> _tiles;
    QWidget *_add = nullptr;
};

}  // namespace sticker_create

/// The view table's factory.
QWidget *makeStickerCreate(AppState &state, QWidget *parent);
