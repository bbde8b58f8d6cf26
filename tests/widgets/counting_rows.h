#pragma once
// A row source for list tests: rows "r0", "r1", … of settable heights that counts every layout
// and paint per key. Narrow widths make rows taller, so a resize changes heights.

#include "theme/theme_tokens.h"
#include "widgets/virtual_list.h"

#include <QHash>
#include <QPainter>
#include <QStringList>

class CountingRows : public RowSource {
public:
    static constexpr double kEstimate = 40;
    static constexpr double kNarrow = 300;  // below this width every row is kNarrowExtra taller
    static constexpr double kNarrowExtra = 20;
    static constexpr int kAvatar = 1;  // the element at (8, 4) of 32 x 32

    struct Row {
        QString key;
        double height = 50;
        quint64 version = 1;
    };

    explicit CountingRows(int count = 0, double height = 50) { append(count, height); }

    /// Adds `count` rows at the end (or the start) with fresh keys.
    void append(int count, double height = 50) {
        for (int i = 0; i < count; ++i) rows.append(Row{QStringLiteral("r%1").arg(_next++), height});
    }
    void prepend(int count, double height = 50) {
        QList<Row> added;
        for (int i = 0; i < count; ++i) added.append(Row{QStringLiteral("p%1").arg(_next++), height});
        rows = added + rows;
    }
    int indexOf(const QString &key) const {
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].key == key) return i;
        }
        return -1;
    }
    void resetCounts() {
        layouts.clear();
        paints.clear();
        reads = 0;
    }
    int totalLayouts() const {
        int n = 0;
        for (int v : layouts) n += v;
        return n;
    }

    int rowCount() const override { return int(rows.size()); }
    QString rowKey(int row) const override {
        ++reads;
        return rows[row].key;
    }
    quint64 rowVersion(int row) const override {
        ++reads;
        return rows[row].version;
    }
    double estimateHeight(int, double) const override {
        ++reads;
        return kEstimate;
    }
    RowLayout layoutRow(int row, double width) override {
        ++layouts[rows[row].key];
        RowLayout layout;
        layout.height = rows[row].height + (width < kNarrow ? kNarrowExtra : 0);
        layout.elements.append(RowElement{kAvatar, QRectF(8, 4, 32, 32)});
        return layout;
    }
    void paintRow(QPainter &p, int row, const QRectF &rect, const RowLayout &, const RowPaintState &state) override {
        ++paints[rows[row].key];
        p.fillRect(rect.adjusted(0, 1, 0, -1), state.hovered ? state.tokens.hover : state.tokens.panel);
        if (!detailed) return;
        // Edges that fall between pixels, so a picture painted a fraction off would show it.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(state.tokens.text, 1.3));
        p.setBrush(state.tokens.accent);
        p.drawRoundedRect(rect.adjusted(10.25, 3.5, -60.75, -4.25), 9.5, 9.5);
        p.drawText(rect.adjusted(20, 0, 0, 0), Qt::AlignVCenter, rows[row].key);
    }
    std::optional<quint64> rowPaintStamp(int row) const override {
        if (!stamped) return std::nullopt;
        return stamps.value(rows[row].key);
    }
    QString rowAccessibleName(int row) const override { return QStringLiteral("Name %1").arg(rows[row].key); }
    QString rowAccessibleText(int row) const override { return QStringLiteral("Text %1").arg(rows[row].key); }

    QList<Row> rows;
    QHash<QString, int> layouts;
    QHash<QString, int> paints;
    mutable int reads = 0;  // rowKey, rowVersion and estimateHeight calls
    bool detailed = false;  // paint antialiased shapes and the key, not only a fill
    bool stamped = false;   // give paint stamps, so the list keeps pictures of the rows
    QHash<QString, quint64> stamps;

private:
    int _next = 0;
};
