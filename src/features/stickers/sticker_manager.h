#pragma once
// StickerManager: the full-window layer in which the user organises the own sticker catalogue:
// one section per pack (the built-in one too) and one for stickers of no pack, the active pack,
// renaming and deleting packs, moving and removing stickers, and adding files by drop or picker.
// Shown by the shells while the state's sticker-manager flag is set; every action is an AppState
// operation and the view rebuilds from the state.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class AppState;
class HoverButton;
class QLabel;
class QScrollArea;

namespace sticker_manager {
class PackSection;
class SectionColumn;
}  // namespace sticker_manager

class StickerManager : public QWidget {
public:
    explicit StickerManager(AppState &state, QWidget *parent = nullptr);

    void refresh();
    /// The panel's rectangle in this widget.
    QRectF panelRect() const { return _panel; }
    QList<sticker_manager::PackSection *> sections() const;
    QScrollArea *scrollArea() const { return _scroll; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void _layout();
    void _rebuildSections();

    AppState &_state;
    QLabel *_title = nullptr;
    QLabel *_counts = nullptr;
    HoverButton *_close = nullptr;
    QScrollArea *_scroll = nullptr;
    sticker_manager::SectionColumn *_column = nullptr;
    QStringList _sectionKeys;  // pack ids in order, "" for the orphan section
    QRectF _panel;
};

/// The view table's factory.
QWidget *makeStickerManager(AppState &state, QWidget *parent);
