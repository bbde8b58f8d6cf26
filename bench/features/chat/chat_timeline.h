#pragma once
// The benchmarks' conversation of `n` short messages, about 900 a day, every third the user's own
// and the others from five senders; and the floor of a frame of its first 50 rows: the same texts
// drawn from cached QTextLayouts on plain rounded rectangles.

#include "models/message.h"
#include "util/text_style.h"

#include <QDateTime>
#include <QList>
#include <QPainter>
#include <QTextLayout>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace chat_timeline {

inline QList<Message> timeline(int n) {
    const qint64 start = QDateTime(QDate(2024, 1, 1), QTime(9, 0)).toSecsSinceEpoch();
    QList<Message> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        Message m;
        m.id = "m" + QString::number(i);
        m.out = i % 3 == 0;
        m.seq = i + 1;
        m.timeUnix = start + qint64(i) * 97;  // about 900 a day
        m.time = "12:34";
        if (!m.out) {
            m.sender = QString("Sender %1").arg(i % 5);
            m.senderId = QString("u%1").arg(i % 5);
        }
        m.text = i % 4 == 0 ? QString("ok %1").arg(i) : QString("A short line number %1").arg(i);
        rows << m;
    }
    return rows;
}

inline void sameTextsOnRoundedRects(benchmark::State &state) {
    const QList<Message> rows = timeline(50);
    TextStyle style = ts(QColor(255, 255, 255), {.size = 13.5});
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    for (const Message &m : rows) {
        auto layout = std::make_unique<QTextLayout>(*m.text, style.font());
        layout->beginLayout();
        QTextLine line = layout->createLine();
        line.setLineWidth(380);
        layout->endLayout();
        layouts.push_back(std::move(layout));
    }
    QImage target(1000, 2300, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing);
        for (size_t i = 0; i < layouts.size(); ++i) {
            const QRectF box(i % 3 == 0 ? 560 : 18, 12 + i * 45.0, 420, 40);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(60, 60, 80));
            p.drawRoundedRect(box, 16, 16);
            p.setPen(Qt::white);
            layouts[i]->draw(&p, box.topLeft() + QPointF(12, 10));
        }
    }
}

}  // namespace chat_timeline
