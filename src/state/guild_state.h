#pragma once
// Guild list, navigation and voice channels of one window.
// Owned by the window's AppState, UI thread only.

#include "models/chat.h"

#include <QObject>
#include <optional>

class AppState;

class GuildState : public QObject {
    Q_OBJECT
public:
    explicit GuildState(AppState &state, QObject *parent = nullptr);

    /// The guild channel with `id` as a chat row (ids beginning "gch_"), or none.
    std::optional<Chat> channelById(const QString &id) const;

private:
    AppState &_state;
};
