#pragma once
// StickerCell: the cell of the sticker grids. It draws one sticker, fills with the hover colour
// and animates the sticker while the pointer rests on it, runs its action on a tap, and shows a
// large preview over the whole window for as long as it is pressed and held.
//
// StickerCellBehaviour is the cell's behaviour without a widget: hover (with its 120 ms fade),
// the press-and-hold timer and the preview entry in the window's RootOverlay. The widget uses
// one; a painted grid (the panel's stickers tab) uses one for all its cells, keyed by cell.

#include "models/sticker.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class MediaCache;
class StickerImage;
class TokenSource;

namespace stickercell {
inline constexpr double kRadius = 12;
inline constexpr double kPadding = 6;
inline constexpr int kHoverMs = 120;
inline constexpr int kPreviewMs = 220;
inline constexpr double kPreviewFraction = 0.62;
inline constexpr double kPreviewMin = 160;
inline constexpr double kPreviewMax = 320;
}  // namespace stickercell

/// The preview's side for a window whose shorter side is `shortest`: 62 % of it, 160 to 320.
double stickerPreviewSide(double shortest);

class StickerCellBehaviour : public QObject {
    Q_OBJECT
public:
    /// `host` is the widget whose window receives the preview.
    StickerCellBehaviour(QWidget *host, TokenSource &tokens);
    ~StickerCellBehaviour() override;

    /// The pointer rests on the cell `key` (empty: on none).
    void setHovered(const QString &key);
    const QString &hoveredKey() const { return _hovered; }
    /// The hover fill of `key`, 0 to 1 (the fade of the cell under the pointer, else 0).
    double hoverAmount(const QString &key) const;
    /// Whether `key`'s sticker animates: hovered and not previewing.
    bool animates(const QString &key) const { return !_hovered.isEmpty() && _hovered == key && !previewing(); }

    /// A press on cell `key` of `sticker`: a release before the platform's press-and-hold
    /// interval runs `tap`; holding longer shows the preview until the release.
    void press(const QString &key, CustomSticker sticker, std::function<void()> tap);
    void release();
    /// The press ends without a tap (the pointer left, the grid scrolled or was rebuilt).
    void cancel();
    bool pressed() const { return !_pressedKey.isEmpty(); }
    bool previewing() const { return _preview != nullptr; }
    QWidget *preview() const { return _preview; }

    /// Shows the preview of `sticker` (nothing when one is shown) and hides it.
    void showPreview(const CustomSticker &sticker);
    void hidePreview();

    /// Runs the hold timer's end at once (tests).
    void fireHoldForTests();

Q_SIGNALS:
    /// Something the cells draw changed (hover fade, previewing).
    void changed();

private:
    QPointer<QWidget> _host;
    TokenSource &_tokens;
    QString _hovered;
    QVariantAnimation _fade;  // 0..1 over 120 ms, towards 1 while hovered
    QTimer _hold;
    QString _pressedKey;
    CustomSticker _pressedSticker;
    std::function<void()> _tap;
    QPointer<QWidget> _preview;
};

class StickerCell : public QWidget {
    Q_OBJECT
public:
    /// `box`: the side of the sticker drawing (the cell measures box + 12); `hover`: the fill
    /// while the pointer is over it.
    StickerCell(CustomSticker sticker, double box, QColor hover, std::function<void()> onTap, TokenSource &tokens,
                QWidget *parent = nullptr);
    ~StickerCell() override;

    const StickerCellBehaviour &behaviour() const { return *_behaviour; }
    StickerCellBehaviour &behaviour() { return *_behaviour; }
    bool stickerAnimates() const;
    /// The window's media cache for hosted stickers, for a cell whose parents do not lead to the
    /// window's state (an overlay entry).
    void setMedia(MediaCache *media);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void _sync();

    CustomSticker _sticker;
    double _box;
    QColor _hover;
    std::function<void()> _onTap;
    StickerCellBehaviour *_behaviour;  // child
    StickerImage *_image;              // child
};
