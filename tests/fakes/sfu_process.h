#pragma once
// The SFU of the media tests: the system's Janus server in the foreground, with a private
// configuration in a temporary folder (only the video-room plug-in and the WebSocket and HTTP
// transports, everything on 127.0.0.1, stored tokens, string ids), and `SfuControl` over its HTTP
// API for what whoever hands out tokens does: rooms, tokens, kicks and stream moderation.

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

/// One Janus process on free loopback ports; restartable on the same ports.
class SfuProcess {
public:
    SfuProcess();
    ~SfuProcess();
    SfuProcess(const SfuProcess &) = delete;
    SfuProcess &operator=(const SfuProcess &) = delete;

    /// Whether /usr/bin/janus and its video-room plug-in are installed.
    static bool installed();

    /// Starts the server and waits until "/janus/info" answers; false (with `lastError`) else.
    bool start();
    /// Ends it by its own process id and waits for it to exit.
    void stop();
    bool restart();
    bool running() const;

    /// "ws://127.0.0.1:<port>" of the WebSocket transport.
    QString wsUrl() const;
    /// "http://127.0.0.1:<port>/janus" of the HTTP transport.
    QString httpUrl() const;
    QString adminUrl() const;
    QString adminSecret() const { return _adminSecret; }
    QString lastError() const { return _lastError; }
    /// The server's output so far.
    QString output() const;

private:
    bool _writeConfig();

    QTemporaryDir _dir;
    std::unique_ptr<QProcess> _process;
    int _wsPort = 0;
    int _httpPort = 0;
    int _adminPort = 0;
    int _rtpFrom = 0;
    QString _adminSecret;
    QString _lastError;
    QString _output;
};

/// The HTTP API of an `SfuProcess`. Calls block (with a running event loop) for at most 5 s.
class SfuControl {
public:
    explicit SfuControl(const SfuProcess &sfu);

    /// Stores `token` for the video-room plug-in; false on failure.
    bool addToken(const QString &token);
    bool removeToken(const QString &token);
    /// Creates a room (string id) that announces joiners, VP8 and Opus.
    bool createRoom(const QString &room);
    bool kick(const QString &room, const QString &participantId);
    /// Mutes (or unmutes) one stream of a publisher on the server.
    bool moderate(const QString &room, const QString &participantId, const QString &mid, bool mute);

private:
    /// Sends `body` as a video-room request over a fresh session; the plug-in's answer or empty.
    QJsonObject _videoRoom(const QJsonObject &body);
    QJsonObject _post(const QString &url, const QJsonObject &body);

    const SfuProcess &_sfu;
    QString _token;  // the control's own stored token
};
