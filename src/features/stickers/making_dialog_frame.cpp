#include "features/stickers/making_dialog_frame.h"

#include "features/stickers/sticker_making_metrics.h"
#include "features/stickers/sticker_making_tokens.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"

#include <QDropEvent>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace making_dialog {

QRectF layoutFrame(const QWidget &host, const Frame &frame, double headerHeight, double maxHeight) {
    const double availW = std::max(0.0, host.width() - 2 * sticker_making_metrics::kWindowMargin);
    const double availH = std::max(0.0, host.height() - 2 * sticker_making_metrics::kWindowMargin);
    const double panelW = std::min(sticker_making_metrics::kDialogMaxWidth, availW);
    const int bodyW = std::max(0, int(panelW));
    frame.body->setFixedWidth(bodyW);
    frame.body->layout()->activate();
    const double bodyH = frame.body->layout()->hasHeightForWidth() ? frame.body->layout()->heightForWidth(bodyW)
                                                                   : frame.body->sizeHint().height();
    const double panelH = std::min({maxHeight, availH, headerHeight + bodyH + sticker_making_metrics::kFooterHeight});
    const QRectF panel((host.width() - panelW) / 2, (host.height() - panelH) / 2, panelW, panelH);
    frame.title->setGeometry(int(panel.left() + sticker_making_metrics::kDialogPad), int(panel.top()),
                             int(panelW - 2 * sticker_making_metrics::kDialogPad - 32), int(headerHeight));
    frame.close->setGeometry(int(panel.right() - sticker_making_metrics::kDialogPad - 28),
                             int(panel.top() + (headerHeight - 32) / 2), 32, 32);
    frame.scroll->setGeometry(int(panel.left()), int(panel.top() + headerHeight), int(panelW),
                              std::max(0, int(panelH - headerHeight - sticker_making_metrics::kFooterHeight)));
    const double buttonW = (panelW - 2 * sticker_making_metrics::kDialogPad - 10) / 2;
    const double buttonY = panel.bottom() - sticker_making_metrics::kFooterHeight +
                           (sticker_making_metrics::kFooterHeight - sticker_making_metrics::kButtonHeight) / 2;
    frame.cancel->setGeometry(int(panel.left() + sticker_making_metrics::kDialogPad), int(buttonY), int(buttonW),
                              int(sticker_making_metrics::kButtonHeight));
    frame.create->setGeometry(int(panel.left() + sticker_making_metrics::kDialogPad + buttonW + 10), int(buttonY),
                              int(buttonW), int(sticker_making_metrics::kButtonHeight));
    return panel;
}

void paintPanel(QPainter &p, const QRect &all, const QRectF &panel, bool dragging, const ThemeTokens &t) {
    p.fillRect(all, sticker_making_tokens::kScrim);
    p.setPen(QPen(dragging ? t.accentBord : t.borderHi, dragging ? 2 : 1));
    p.setBrush(t.panelStrong);
    p.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), sticker_making_metrics::kPanelRadius,
                      sticker_making_metrics::kPanelRadius);
}

void tintLabel(QLabel *label, const TextStyle &style) {
    label->setFont(style.font());
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, style.color);
    label->setPalette(pal);
}

void styleFooterButton(QPushButton *b, const ThemeTokens &t, bool primary, bool enabled) {
    b->setFont(ts(t.text, {.size = 14 * t.fontScale, .weight = 600}).font());
    QColor fill = primary ? t.accent : t.hover;
    QColor ink = primary ? sticker_making_tokens::kBadgeInk : t.text;
    if (!enabled) {
        fill.setAlphaF(fill.alphaF() * float(sticker_making_metrics::kDisabledOpacity));
        ink.setAlphaF(ink.alphaF() * float(sticker_making_metrics::kDisabledOpacity));
    }
    b->setStyleSheet(u"QPushButton { background: %1; color: %2; border: none; border-radius: 12px; }"_s.arg(
        fill.name(QColor::HexArgb), ink.name(QColor::HexArgb)));
    b->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QStringList acceptLocalFiles(QDropEvent *event) {
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile()) paths.append(url.toLocalFile());
    event->acceptProposedAction();
    return paths;
}

}  // namespace making_dialog
