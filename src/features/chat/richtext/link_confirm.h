#pragma once
// confirmOpenLink: the one way an outside address is opened from the chat views. It shows a card
// over the whole window that names the app being left and the full address; only "Открыть"
// hands the address, through the external-address check, to the system's URL launcher.

#include <QString>

class QWidget;

/// Shows the card in the root overlay of the window holding `place` and returns at once. The
/// card takes the theme from the window's AppState (a default dark theme without one).
void confirmOpenLink(QWidget *place, const QString &address);
