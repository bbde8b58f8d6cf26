#pragma once
// The guild settings screen: the full-window layer shown while GuildState::settingsGuildId is set,
// a centred window with a section rail on the desktop and a root list with a back button on the
// phone. Everything it shows comes from GuildState; every change goes through a GuildState write.

class AppState;
class QWidget;

QWidget *makeGuildSettingsScreen(AppState &state, QWidget *parent);
