/*
 * Cuts a byte stream into lines and makes at most one piece of each. push() keeps an unfinished
 * line for the next chunk, and finish() reads what is left as the last line. Once the end is
 * reached, neither gives further pieces.
 */
#include "services/transcription/sse_line_reader.h"

#include <QString>
#include <QStringDecoder>

SseLineReader::Output SseLineReader::push(QByteArrayView bytes) {
    Output out;
    if (_ended) {
        out.ended = true;
        return out;
    }
    _pending.append(bytes.data(), bytes.size());
    // A line break byte never occurs inside a UTF-8 sequence, so cutting at it keeps characters whole.
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = _pending.indexOf('\n', start);
        if (end < 0) break;
        _line(QByteArrayView(_pending).sliced(start, end - start), out);
        start = end + 1;
        if (_ended) {
            _pending.clear();
            out.ended = true;
            return out;
        }
    }
    // Only the unfinished tail stays: "data: he" followed by "llo\n" gives the one piece "hello".
    _pending.remove(0, start);
    return out;
}

SseLineReader::Output SseLineReader::finish() {
    Output out;
    if (!_ended && !_pending.isEmpty()) _line(_pending, out);
    _pending.clear();
    _ended = true;
    out.ended = true;
    return out;
}

void SseLineReader::_line(QByteArrayView line, Output &out) {
    if (line.endsWith('\r')) line.chop(1);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The type matters: decode() returns a lazy object, and turning it into a QString does the
    // decoding that hasError() reports on.
    const QString text = decoder.decode(line);
    if (decoder.hasError()) {
        _ended = true;
        out.ended = true;
        return;
    }
    if (text.startsWith(QLatin1String("event: done"))) {
        _ended = true;
        out.ended = true;
        return;
    }
    if (!text.startsWith(QLatin1String("data:"))) return;
    const QString piece = text.mid(5).trimmed();
    if (!piece.isEmpty()) out.pieces.append(piece);
}
