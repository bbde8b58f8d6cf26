#pragma once
// The picker's wrapping grid of square cells: glyphs, custom emoji drawn by the sticker renderer,
// and the add cell. Painted as one widget; taps hit the cells' rectangles from its layout.

#include "models/sticker.h"

#include <QList>
#include <QRectF>
#include <QWidget>

#include <functional>

class AppState;

class EmojiStatusGrid : public QWidget {
    Q_OBJECT
public:
    struct Cell {
        enum class Kind { glyph, custom, add };
        Kind kind = Kind::glyph;
        QString glyph;          // a glyph cell's text
        CustomSticker sticker;  // a custom cell's drawing
        QString status;         // the status a tap chooses (none for the add cell)
        bool selected = false;
        bool operator==(const Cell &o) const {
            return kind == o.kind && glyph == o.glyph && sticker.id == o.sticker.id &&
                   sticker.format == o.sticker.format && sticker.data == o.sticker.data && status == o.status &&
                   selected == o.selected;
        }
    };

    EmojiStatusGrid(AppState &state, QString name, QWidget *parent = nullptr);

    void setCells(QList<Cell> cells);
    const QList<Cell> &cells() const { return _cells; }
    /// Runs on a tap on a cell, with a copy of it.
    void setOnTap(std::function<void(Cell)> onTap) { _onTap = std::move(onTap); }
    /// The grid's height at `width`.
    double heightFor(double width) const;
    /// Where cell `index` sits at the current width.
    QRectF cellRect(int index) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int _columns(double width) const;
    int _cellAt(QPointF pos) const;

    AppState &_state;
    QList<Cell> _cells;
    std::function<void(Cell)> _onTap;
    int _pressed = -1;
};
