#pragma once
// The bubbles of the two small chat views (the floating mini chat and the mini chat sub-window):
// a row source for the virtual list with one bubble per message, and how the bubbles look.

#include "widgets/virtual_list.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace mini {

/// One bubble: what it shows, read from a message when the rows are read.
struct Bubble {
    QString key;
    QString text;
    QString sender;               // empty: no sender line
    QString avatarKey, initials;  // of the sender line's avatar
    QString time;                 // empty: no time line
    bool out = false;
    quint64 version = 0;
    bool operator==(const Bubble &) const = default;
};

/// How the bubbles look. The defaults are the floating mini chat's: own bubbles on the violet
/// gradient with a tight bottom-right corner, others on a faint fill with a tight bottom-left.
struct BubbleLook {
    std::optional<QColor> outFill;  // none: the violet gradient
    std::optional<QColor> inFill;   // none: the theme's faint fill
    double radius = 13;
    std::optional<double> tail = 5;  // the tight corner; none: all corners alike
    bool senderAvatar = true;
};

/// The version of a bubble's content, for the list's height cache.
quint64 bubbleVersion(const Bubble &bubble);

class MiniRows : public RowSource {
public:
    explicit MiniRows(BubbleLook look = {})
        : _look(look) {}

    QList<Bubble> rows;

    int rowCount() const override { return int(rows.size()); }
    QString rowKey(int row) const override { return rows.at(row).key; }
    quint64 rowVersion(int row) const override { return rows.at(row).version; }
    double estimateHeight(int, double) const override { return 44; }
    QString rowAccessibleName(int row) const override;
    RowLayout layoutRow(int row, double width) override;
    void paintRow(QPainter &painter, int row, const QRectF &rect, const RowLayout &layout,
                  const RowPaintState &state) override;

private:
    BubbleLook _look;
};

}  // namespace mini
