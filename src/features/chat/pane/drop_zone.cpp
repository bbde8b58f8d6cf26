/*
 * Draws the two-halved drop target and filters the paths of a drop. The overlay holds one flag,
 * the chosen half; setPhotoZone changes it and schedules a repaint, and painting highlights that
 * half and dims the other's label. droppedFiles is independent of the widget and keeps no state.
 */
#include "features/chat/pane/drop_zone.h"

#include "l10n/l10n.h"
#include "models/message_media.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

namespace drop_zone {
constexpr double kRadius = 18;
}  // namespace drop_zone

namespace {
constexpr double kMargin = 12;
}  // namespace

DropOverlay::DropOverlay(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("DropOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DropOverlay::setPhotoZone(bool photo) {
    // Calls that repeat the current half cost no repaint.
    if (photo == _photo) return;
    _photo = photo;
    update();
}

void DropOverlay::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    p.setPen(QPen(t.accentBord, 1));
    p.setBrush(t.accentSoft);
    p.drawRoundedRect(box, drop_zone::kRadius, drop_zone::kRadius);
    const QRectF left(box.left(), box.top(), box.width() / 2, box.height());
    // The halves meet at the centre line. In a widget 424 wide the box spans 12 to 412, so they
    // cover 12 to 212 and 212 to 412.
    const QRectF right(box.center().x(), box.top(), box.width() / 2, box.height());
    p.setPen(QPen(t.accentBord, 1));
    p.drawLine(QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom()));
    // Text is placed around the half's vertical centre: with the centre at 150, the emoji takes
    // 106 to 150 and the label 154 to 178.
    const auto half = [&](const QRectF &r, bool on, const QString &emoji, const QString &label) {
        if (on) {
            p.setPen(QPen(t.accentBord, 1.5));
            p.setBrush(t.accentSoft);
            p.drawRoundedRect(r.adjusted(6, 6, -6, -6), drop_zone::kRadius - 4, drop_zone::kRadius - 4);
        }
        QFont big;
        big.setPixelSize(34);
        p.setFont(big);
        p.setPen(t.text);
        p.drawText(QRectF(r.left(), r.center().y() - 44, r.width(), 44), Qt::AlignCenter, emoji);
        QFont f;
        f.setPixelSize(16);
        f.setBold(true);
        p.setFont(f);
        p.setPen(on ? t.text : t.dim);
        p.drawText(QRectF(r.left(), r.center().y() + 4, r.width(), 24), Qt::AlignCenter, label);
    };
    half(left, _photo, QStringLiteral("📷"), l10n::tr("Как фото"));
    half(right, !_photo, QStringLiteral("📎"), l10n::tr("Как файл"));
}

QStringList droppedFiles(const QStringList &paths) {
    QStringList out;
    for (const QString &p : paths) {
        // The limit counts kept files, so folders use up no place: 3 folders followed by 12 files
        // still give 10 files.
        if (out.size() == 10) break;
        // isDir() is also false for a path that does not exist, so such a path stays in the list.
        if (QFileInfo(p).isDir()) continue;
        out << p;
    }
    return out;
}
