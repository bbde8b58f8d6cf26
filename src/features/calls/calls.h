#pragma once
// The call views' entry points for the view table, each made for a window's state.

class AppState;
class QWidget;

/// The invite picker of the running call (the shells' "CallInvitePicker" slot).
QWidget *makeCallInvitePicker(AppState &state, QWidget *parent);
/// The card of the pending ring (the shells' "IncomingCallOverlay" slot), answering through the
/// state's acceptIncoming and declineIncoming.
QWidget *makeIncomingCallOverlay(AppState &state, QWidget *parent);
