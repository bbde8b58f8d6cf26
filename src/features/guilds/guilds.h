#pragma once
// The guild views' entry points for the view table: the unified rail, the channel column and
// the member column and the create-or-join modal, each made for a window's state.

class AppState;
class QWidget;

QWidget *makeUnifiedRail(AppState &state, QWidget *parent);
QWidget *makeChannelSidebar(AppState &state, QWidget *parent);
QWidget *makeGuildMemberList(AppState &state, QWidget *parent);
QWidget *makeGuildCreateModal(AppState &state, QWidget *parent);
