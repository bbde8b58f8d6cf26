#pragma once
// Writers of small audio and video files for tests, the playback benchmark and the local
// backend's demo clips: tag blocks (ID3v2, FLAC metadata, MP4 atoms), PCM WAV, playable FLAC and
// MP3 (LAME, when it was found at configure time) and a Motion-JPEG AVI. Built byte by byte.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

namespace clipwriter {

QByteArray be32(quint32 v);
QByteArray le32(quint32 v);
QByteArray synchsafe(quint32 v);

/// A tiny PNG or JPEG picture of `size` pixels.
QByteArray png(int size = 4);
QByteArray jpeg(int size = 4);

/// One ID3 frame of version `v` (2, 3 or 4) with the right size field.
QByteArray id3Frame(int v, const QByteArray &id, const QByteArray &body);
/// A text frame body of encoding 0 (Latin-1) or 3 (UTF-8).
QByteArray id3TextBody(const QString &text, quint8 encoding = 3);
/// An APIC body (versions 3 and 4): encoding, MIME, picture type, description, picture.
QByteArray apicBody(const QByteArray &picture, quint8 encoding = 0, const QByteArray &description = "cover");
/// An ID3 tag of version `v` around `frames`, with `padding` zero bytes after them.
QByteArray id3Tag(int v, const QByteArray &frames, int padding = 0);
/// An ID3v2.3 tag with title, artist and an optional picture.
QByteArray id3Tags(const QString &title, const QString &artist, const QByteArray &picture = {});

/// "fLaC" and metadata blocks; the last one is marked.
QByteArray flacStream(const QList<QPair<int, QByteArray>> &blocks);
QByteArray vorbisComments(const QStringList &comments);
QByteArray flacPicture(const QByteArray &picture);

/// An MP4 atom.
QByteArray atom(const QByteArray &type, const QByteArray &body);
/// An "ilst" item whose first "data" child holds `value`.
QByteArray ilstItem(const QByteArray &type, const QByteArray &value);
/// ftyp + moov/udta/meta/ilst around `items`.
QByteArray mp4WithItems(const QByteArray &items);

/// A mono 16-bit PCM WAV of a tone, `ms` long at `rate` Hz.
QByteArray wavTone(int ms, int rate = 8000, double hz = 440);

/// One note of a melody: start and length in milliseconds, pitch, loudness 0..1.
struct Note {
    int startMs = 0;
    int lengthMs = 0;
    double hz = 440;
    double gain = 0.3;
};
/// Mono 16-bit samples of `notes` (soft attack, exponential decay) over `ms` at `rate` Hz.
QList<qint16> melody(const QList<Note> &notes, int ms, int rate);
/// A mono 16-bit PCM WAV of `samples`.
QByteArray wav(const QList<qint16> &samples, int rate);
/// A FLAC stream of `samples` (verbatim subframes, blocks of 4096) after STREAMINFO and `blocks`
/// (metadata blocks as for flacStream, for example vorbisComments and flacPicture).
QByteArray flac(const QList<qint16> &samples, int rate, const QList<QPair<int, QByteArray>> &blocks = {});
/// MP3 frames of `samples` at 96 kbit/s, without tags; empty when the build has no LAME.
QByteArray mp3(const QList<qint16> &samples, int rate);
/// An MP3-like file: an ID3 tag followed by `audio` (for example a WAV's bytes).
QByteArray taggedAudio(const QByteArray &tag, const QByteArray &audio);
/// A Motion-JPEG AVI of `frames` frames of `w`×`h`, at 10 frames a second.
QByteArray mjpegAvi(int frames, int w = 32, int h = 32);
/// The same from pictures made by `frame(index)`.
QByteArray mjpegAvi(const QList<QImage> &frames);

}  // namespace clipwriter
