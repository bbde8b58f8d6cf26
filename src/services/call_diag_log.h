#pragma once
// The call diagnostics log: "calls.log" in the application-support folder, one masked line per
// call event, shared by every window of the process, and the network probe of the media server
// that the help page and the media room start. UI thread only.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

/// One record of the real-time media client's own logger.
struct MediaLogRecord {
    QString level;
    QString logger;
    QString message;
    QString error;  // empty when the record carries none
};

class CallDiagLog {
public:
    /// Receives the media client's records on the UI thread and writes each with the tag "lk".
    using MediaLogSink = std::function<void(const MediaLogRecord &)>;
    /// Switches the media client's logger to its fine level and hands every record to the sink.
    using MediaLogSource = std::function<void(MediaLogSink)>;

    /// Writes one line (`tag` as given, `text` masked) when the log is open; nothing otherwise.
    /// Synchronous: the line is on disk when this returns. Never throws.
    static void i(const QString &tag, const QString &text);
    /// Opens the log on the first call (rotation, the media client's logger, the start line);
    /// every later call finds it done. Never fails: a failed open leaves the log closed for the
    /// rest of the process.
    static QCoro::Task<> init();
    /// The full path of the log file after `init`; none when the log is closed.
    static QCoro::Task<std::optional<QString>> path();
    /// Shows the log file in the system's file manager; a failure is written with the tag "app".
    static QCoro::Task<> openFolder();
    /// Runs the network probe against the host of `serverUrl` and gives its summary, or "no call
    /// server address" when the address has no host. `reason` says why ("settings", "connect
    /// failed"); a non-empty `token` adds the signalling check. Never fails.
    static QCoro::Task<QString> probe(QString serverUrl, QString reason, QString token = {});
    /// Runs `probe` with the reason "connect failed" on the first call of the process only.
    static QCoro::Task<> probeOnce(QString serverUrl, QString token = {});

    /// The media client registers its logger here; the first `init` attaches to it, or at once
    /// when the log is already open.
    static void setMediaLogSource(MediaLogSource source);
    /// The "lk" text of one record: "<level> <logger>: <message>[ | <error>]".
    static QString mediaLogText(const MediaLogRecord &record);

    /// Forgets the open file, the first `init` and `probeOnce` (tests only).
    static void resetForTests();
};
