#pragma once
// PickerEmoji: one emoji cell of the pickers. Country flags are drawn from the flag sprite sheet
// so that they look the same on every system; every other emoji is drawn as text.

#include <QWidget>

#include <optional>

inline constexpr auto kFlagSheetAsset = "assets/emoji/flags.png";

/// The sheet cell (column, row) of a flag emoji, or nothing when the text is drawn as text.
struct FlagCell {
    int column = 0;
    int row = 0;
    bool operator==(const FlagCell &) const = default;
};
std::optional<FlagCell> flagCellFor(const QString &emoji);

class PickerEmoji : public QWidget {
public:
    PickerEmoji(QString emoji, double size, QWidget *parent = nullptr);

    void setEmoji(QString emoji);
    const QString &emoji() const { return _emoji; }
    /// Whether the emoji is drawn from the flag sheet.
    bool drawsFlag() const { return _cell.has_value(); }

    /// Paints `emoji` into a `size` square at `topLeft`; text in `textColor`.
    static void paint(QPainter &painter, QPointF topLeft, double size, const QString &emoji, const QColor &textColor);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _emoji;
    double _size;
    std::optional<FlagCell> _cell;
};
