#pragma once
// A row source of mixed rows for the gallery and the list benchmarks: day separators, incoming
// and outgoing text bubbles and chat-list rows (avatar, name, preview). Texts are laid out once
// per width into QTextLayouts kept in the row's layout. A day pill or a bubble is painted once
// into a bitmap kept beside them and drawn from there: its text lies on its own opaque box, and
// glyphs blended onto an opaque colour go through gamma-corrected blending, several times the
// cost of copying the finished pixels.

#include "src/widgets/virtual_list.h"

#include <QList>
#include <QString>

class MixedRows : public RowSource {
public:
    enum class Kind { Day, Incoming, Outgoing, Chat };
    struct Row {
        Kind kind = Kind::Incoming;
        QString key;
        QString title;  // the day, or the chat's name
        QString text;   // the message, or the chat's last message
        QString time;
        quint64 version = 1;
    };

    /// `count` rows: a conversation (days and bubbles) or a chat list, from a fixed text set.
    static QList<Row> conversation(int count);
    static QList<Row> chatList(int count);

    explicit MixedRows(QList<Row> rows)
        : rows(std::move(rows)) {}

    int rowCount() const override { return int(rows.size()); }
    QString rowKey(int row) const override { return rows[row].key; }
    quint64 rowVersion(int row) const override { return rows[row].version; }
    double estimateHeight(int row, double width) const override;
    RowLayout layoutRow(int row, double width) override;
    void paintRow(QPainter &painter, int row, const QRectF &rect, const RowLayout &layout,
                  const RowPaintState &state) override;
    QString rowAccessibleName(int row) const override;
    QString rowAccessibleText(int row) const override { return rows[row].text; }

    QList<Row> rows;
    /// Off: every row is painted from its layouts each time (a reference to measure against).
    bool rasterRows = true;
};
