#pragma once
// The window side of the call engine: who the user is, how a chat looks on the call screens,
// toasts, the app-wide player and the guild voice channel. `AppCallHost` is the window's, over
// its AppState.

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class AppState;

/// How a chat looks on the call screens: its avatar gradient, avatar text and name.
struct CallChatLook {
    QString gradient{};
    QString initials{};
    QString name{};

    bool operator==(const CallChatLook &) const = default;
};

class CallHost {
public:
    virtual ~CallHost() = default;
    /// The signed-in user's id; none when nobody is signed in.
    virtual std::optional<QString> selfId() const = 0;
    /// The account's display name, else the own profile's name.
    virtual QString selfName() const = 0;
    /// From the chat list, else from the cached profile of a direct chat's peer, else empty.
    virtual CallChatLook chatLook(const QString &chatId) const = 0;
    virtual void toast(const QString &text) = 0;
    /// Stops the app-wide player.
    virtual QCoro::Task<> pauseMedia() = 0;
    /// Leaves the guild voice channel when connected to one.
    virtual QCoro::Task<> leaveVoice() = 0;
    /// Whether the window is in the foreground.
    virtual bool appForeground() const = 0;
};

class AppCallHost final : public CallHost {
public:
    explicit AppCallHost(AppState &state)
        : _state(state) {}

    std::optional<QString> selfId() const override;
    QString selfName() const override;
    CallChatLook chatLook(const QString &chatId) const override;
    void toast(const QString &text) override;
    QCoro::Task<> pauseMedia() override;
    QCoro::Task<> leaveVoice() override;
    bool appForeground() const override;

private:
    AppState &_state;
};
