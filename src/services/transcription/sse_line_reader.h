#pragma once
// The reader of the service's transcription event stream: bytes in, transcript pieces and the
// end out. Pure (QtCore only), so the fuzz target links it alone.

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

/// Splits a server-sent event body into lines, however the bytes were cut into chunks: a line
/// (and a character) split across chunks counts once. A "data:" line gives its rest, trimmed,
/// as one piece when that is not empty; a line that begins with "event: done" ends the stream;
/// every other line is skipped. Text that is not valid UTF-8 ends the stream quietly.
class SseLineReader {
public:
    struct Output {
        QStringList pieces;
        bool ended = false;  // "event: done", invalid UTF-8, or the body's end
    };

    /// The next bytes of the body; nothing more comes out once the stream has ended.
    Output push(QByteArrayView bytes);
    /// The body ended: a last line without a line break still counts.
    Output finish();
    bool ended() const { return _ended; }

private:
    void _line(QByteArrayView line, Output &out);

    QByteArray _pending;
    bool _ended = false;
};
