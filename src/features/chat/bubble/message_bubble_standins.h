#pragma once
// Boxes of the views that the bubble places but other topics build: link preview cards, member
// tag badges, and the people sheet.
// Each has its final name and its own size; the bubble lays them out and paints their boxes.

#include "models/media_kind.h"
#include "models/message.h"
#include "models/sticker.h"

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

class AppState;
class QPainter;
class QWidget;
struct ThemeTokens;

namespace standin {
/// The boxes of the tiles and cards; each painted as a quiet placeholder of its size.
QSizeF linkPreviewCard(double width);
void paintBox(QPainter &p, const QRectF &box, double radius, const ThemeTokens &t, const QString &label);
}  // namespace standin

/// Opens the sticker pack sheet of `stickerId` (recorded in `standInCalls` until it lands).
void showStickerPackSheet(AppState &state, const QString &stickerId);
/// Opens who reacted with `emoji` to message `messageId` (recorded until it lands).
void showMessagePeople(AppState &state, const QString &messageId, const QString &emoji);
