// Stand-ins of the views the bubble places: boxes of their own sizes.

#include "features/chat/bubble/message_bubble_standins.h"

#include "features/chat/bubble/message_bubble_metrics.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>

namespace standin {
QSizeF linkPreviewCard(double width) { return {width, bubble::kPreviewCardH}; }

void paintBox(QPainter &p, const QRectF &box, double radius, const ThemeTokens &t, const QString &label) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.border, 1));
    p.setBrush(t.cardBg);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    if (!label.isEmpty()) {
        p.setPen(t.dim);
        p.setFont(ts(t.dim, {.size = 11.5}).font());
        p.drawText(box.adjusted(8, 4, -8, -4), Qt::AlignCenter,
                   p.fontMetrics().elidedText(label, Qt::ElideMiddle, int(box.width() - 16)));
    }
    p.restore();
}
}  // namespace standin

void showStickerPackSheet(AppState &state, const QString &stickerId) {
    state.standInCalls << QStringLiteral("showStickerPackSheet:") + stickerId;
}

void showMessagePeople(AppState &state, const QString &messageId, const QString &emoji) {
    state.standInCalls << QStringLiteral("showMessagePeople:") + messageId + QLatin1Char('|') + emoji;
}
