#pragma once
// VoiceTile: the body of a voice message in its bubble, a block of the painted message row: the
// play button, the waveform that fills with the progress and seeks, the transcribe button, the
// clock, the time with read marks and the transcript block. What follows the player (progress,
// clock, play state) and the transcript's animations is read at paint through MessageRowPaint.
// BubbleWavePainter draws the bars; the transcript's dots, caret and spinner run on the row's
// tile clock.

#include "models/message.h"
#include "state/playback_service.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

class AppState;
class QPainter;
struct Block;
struct BubbleEnv;
struct NowPlaying;

/// The bars of a waveform: bar i is 3 wide at x = 5i, `value × height` high (at least 4),
/// centred, and played while (i + 0.5) / n ≤ progress.
struct BubbleWavePainter {
    QList<double> bars;  // fractions of the box height
    double progress = 0;
    QColor played, unplayed;

    static QRectF barRect(int i, double value, double height);
    void paint(QPainter &p, const QRectF &box) const;
};

class VoiceTile {
public:
    /// The stated length "m:ss" in seconds; anything but exactly two parts is 0, an unreadable
    /// part counts as 0.
    static int _secs(const QString &dur);
    /// The number of bars for the window's width: what fits beside the button (and the transcribe
    /// button when the note has a source), fewer for larger text, at least 8, at most
    /// clamp(2 × seconds + 16, 18, 40).
    static int barCount(double windowWidth, bool transcribable, double textScale, int seconds);
    /// The n bar heights, 0.16 … 1. Samples that are not finite count as 0; all are clamped to
    /// 0 … 1. No samples: the built-in pattern.
    static QList<double> _bars(const std::optional<QList<double>> &wave, int n);
    /// Whole minutes, ":" and two-digit seconds.
    static QString _clock(ClipTime position);
    /// The clock's text: the stated length until the current clip's position leaves 0.
    static QString clockText(bool mine, ClipTime position, const QString &dur);
    /// Whether the player's current clip is this voice note.
    static bool _mine(const NowPlaying *now, const Message &m);
    static bool _playing(const PlaybackService *player, const Message &m);
    /// The note has a path or an address: it can be transcribed.
    static bool transcribable(const VoiceData &voice);
    /// The play button: nothing without a path; the current clip pauses or resumes, any other
    /// note starts from the beginning.
    static void _toggle(AppState &state, const Message &m);

    /// The tile's block at the bubble's content width `maxWidth`; `metaColor` paints the time.
    static Block block(const Message &m, const BubbleEnv &env, const QColor &metaColor, double maxWidth);
};

/// Awaits a player step, logging a failure instead of letting it escape (taps start these).
QCoro::Task<> runQuietly(QCoro::Task<> task);

/// The three pulsing dots of a transcript or a translation that loads, at `clockMs` of the
/// row's tile clock. 16 high, 6 + 5 + 6 + 5 + 6 wide.
void paintTranscribeDots(QPainter &p, QPointF at, const QColor &color, qint64 clockMs);
/// The opacity of dot `i` at `clockMs`.
double transcribeDotOpacity(int i, qint64 clockMs);
