#pragma once
// The sheets the bubble opens that are built elsewhere: until they land each records its call.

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
