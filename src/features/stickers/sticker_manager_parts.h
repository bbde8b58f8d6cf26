#pragma once
// The parts of the sticker manager, open to its tests: a pack section, its painted grid of
// tiles (hundreds of stickers are one widget with hit areas), the active-pack chip and the
// column that stacks the sections.

#include "models/message_media.h"
#include "models/sticker.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class HoverButton;
class QLabel;
class QMenu;
class StickerImage;

namespace sticker_manager {

/// Whether a section of this inner width puts its controls on the title's line.
bool controlsShareTitleLine(double innerWidth);

/// A chip: "Новые сюда" with a check when the pack is active, "Сделать активным" otherwise.
class ActiveToggle : public QWidget {
public:
    ActiveToggle(AppState &state, QWidget *parent);
    void setActive(bool active);
    bool isActive() const { return _active; }
    void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    AppState &_state;
    bool _active = false;
    std::function<void()> _onTap;
};

/// The wrapping grid of one section: a tile per sticker (remove badge, move badge), the add
/// tile of a pack, or the drop zone when the section is empty. Painted, with the hit areas of its
/// layout step.
class ManagerGrid : public QWidget {
public:
    struct Tile {
        QString stickerId;
        QRectF rect, remove;
        std::optional<QRectF> move;  // only when another pack exists
    };

    ManagerGrid(AppState &state, QWidget *parent);
    /// `packId` empty for the orphan section; `otherPacks` are the move targets in catalogue order.
    void setData(QString packId, QList<CustomSticker> stickers, QList<StickerPack> otherPacks, bool dragging,
                 std::function<void()> onAdd);
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

    const QList<Tile> &tiles() const { return _tiles; }
    std::optional<QRectF> addRect() const { return _add; }
    std::optional<QRectF> dropZoneRect() const { return _zone; }
    int hovered() const { return _hovered; }
    /// The move menu a tap on a tile's move badge opened, while it is open.
    QMenu *moveMenu() const;
    /// The texts a tile's move menu offers.
    QStringList moveTargets() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;

private:
    void _layout(double width);
    void _setHovered(int index);
    void _syncClock();
    void _openMoveMenu(const QString &stickerId, QPoint globalPos);
    void _paintTile(QPainter &p, int index);
    void _paintDropZone(QPainter &p);
    void _paintAddTile(QPainter &p);

    AppState &_state;
    QString _packId;
    QList<CustomSticker> _stickers;
    QList<StickerPack> _otherPacks;
    bool _dragging = false;
    std::function<void()> _onAdd;
    QList<Tile> _tiles;
    std::optional<QRectF> _add, _zone;
    int _hovered = -1;
    QVariantAnimation _fade;   // the hovered tile's badges, 0..1
    QVariantAnimation _clock;  // the hovered tile's animation clock
    QPointer<QMenu> _menu;
};

/// One section: a pack, or (no pack) the stickers whose pack is gone. A pack section takes file
/// drops from the system.
class PackSection : public QWidget {
public:
    PackSection(AppState &state, std::optional<StickerPack> pack, QWidget *parent);
    /// Re-reads the section's stickers, cover and active flag from the state.
    void refresh();
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

    const std::optional<StickerPack> &pack() const { return _pack; }
    QString packId() const { return _pack ? _pack->id : QString(); }
    bool isDragging() const { return _dragging; }
    bool controlsOnTitleLine() const;
    ManagerGrid *grid() const { return _grid; }
    ActiveToggle *toggle() const { return _toggle; }
    HoverButton *renameButton() const { return _renameButton; }
    HoverButton *deleteButton() const { return _deleteButton; }
    QLabel *titleLabel() const { return _title; }

    /// Reads the dropped files (folders and unreadable files left out) and adds them to the pack.
    QCoro::Task<> _onDrop(QStringList paths);
    QCoro::Task<> _pick();
    QCoro::Task<> _rename();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void _layout();
    void _setDragging(bool dragging);

    AppState &_state;
    std::optional<StickerPack> _pack;
    bool _dragging = false;
    StickerImage *_cover = nullptr;
    QLabel *_title = nullptr;
    QLabel *_count = nullptr;
    ActiveToggle *_toggle = nullptr;
    HoverButton *_renameButton = nullptr;
    HoverButton *_deleteButton = nullptr;
    ManagerGrid *_grid = nullptr;
    std::function<void()> _renameTap, _deleteTap;
    bool _hasCover = false;
};

/// The scrolled column: the sections stacked 16 apart.
class SectionColumn : public QWidget {
public:
    using QWidget::QWidget;
    /// Lays the sections out at `width` and takes their total height.
    void layoutAt(int width);
    QList<PackSection *> sections;
};

/// "В набор «name»", through the translation of its first words.
QString moveItemText(const QString &packName);

}  // namespace sticker_manager
