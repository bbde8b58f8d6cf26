#pragma once
// The gifts feature's public header: how a gift or trade view reaches its window's gifts
// gateway (GiftsApi, state/gifts_api.h), whose records, texts and retry rule it uses as they are.

#include "state/gifts_api.h"

class QWidget;

/// The gifts gateway of the window that holds `widget`; the widget must be in a window that has
/// an AppState.
GiftsApi &giftsApi(const QWidget *widget);
