// The voice note's tile: its pure rules (seconds, bar count, bar heights, clock), the waveform
// painter, the tile's block and the transcript's dots, caret and spinner.

#include "features/chat/bubble/voice_tile.h"

#include "features/chat/bubble/bubble_paint.h"
#include "features/chat/bubble/message_bubble_blocks.h"
#include "features/chat/bubble/message_bubble_metrics.h"
#include "features/chat/bubble/tile_rules.h"
#include "features/chat/bubble/tiles_metrics.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "util/log.h"

#include <QPainter>
#include <QPainterPath>
#include <QHash>
#include <QStaticText>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

// Lays out and paints a voice note inside a bubble and decides what its play button does.
// VoiceTile::block measures the tile once into a shared VoiceLook, which the paint closure it
// returns keeps alive; each repaint takes the changing parts (player, seen mark, theme and tile
// clock) from MessageRowPaint. _mine links the two sides: progress, pause icon and running clock
// appear just on a row whose message the player holds. The animations are computed from the tile
// clock in milliseconds and keep no state of their own.
const char *kPauseIcon = "M7 5v14M17 5v14";
const char *kSpinArc = "M21 12a9 9 0 1 1-6.2-8.6";
const char *kChevronUp = "M18 15l-6-6-6 6";
const char *kChevronDown = "M6 9l6 6 6-6";

// The path wins over the url, and a path that is set but empty counts as missing. With neither,
// the result is empty, which _mine takes as unknown rather than as a mismatch.
QString voiceSource(const Message &m) {
    if (!m.voice) return {};
    if (m.voice->path && !m.voice->path->isEmpty()) return *m.voice->path;
    return m.voice->url.value_or(QString());
}

// One paragraph of the transcript: wrapped once at layout, drawn in every frame.
struct Paragraph {
    std::shared_ptr<QTextLayout> layout;
    QSizeF size;
    QPointF end;  // where the last line ends: the caret's place
};
// Gives each line a slot of the same height, the font's height times the factor, rounded up: a 16
// px high font at 1.4 gets slots of 23 px. The paragraph's height is therefore a whole number of
// slots, even where a line's own height differs.
Paragraph wrap(const QString &text, const QFont &font, double width, double lineHeightFactor) {
    Paragraph para;
    para.layout = std::make_shared<QTextLayout>(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    para.layout->setTextOption(option);
    const double line = std::ceil(QFontMetricsF(font).height() * lineHeightFactor);
    double y = 0, widest = 0;
    para.layout->beginLayout();
    for (QTextLine l = para.layout->createLine(); l.isValid(); l = para.layout->createLine()) {
        l.setLineWidth(width);
        // Centres the line in its slot; the offset is negative when the line is taller than the
        // slot.
        l.setPosition(QPointF(0, y + (line - l.height()) / 2));
        widest = std::max(widest, l.naturalTextWidth());
        // Overwritten on each pass, so that the last line's end remains. Its y is the top of the
        // slot, not of the glyphs.
        para.end = QPointF(l.naturalTextWidth(), y);
        y += line;
    }
    para.layout->endLayout();
    // At least one slot high, so that an empty text still takes up a line.
    para.size = QSizeF(std::ceil(widest), std::max(y, line));
    return para;
}

// The digits of the clock each take the widest digit's cell, so that a running clock does not
// wobble.
double clockWidth(const QString &text, const QFont &font) {
    const QFontMetricsF &fm = bubblepaint::metricsOf(font);
    static const QString digits = QStringLiteral("0123456789");
    double cell = 0;
    for (QChar d : digits) cell = std::max(cell, fm.horizontalAdvance(d));
    double w = 0;
    // Has to add up the same advances as drawClock, or the running clock would not match the room
    // that block reserves for it.
    for (QChar c : text) w += c.isDigit() ? cell : fm.horizontalAdvance(c);
    return std::ceil(w);
}
// One character shaped once per font and drawn from then on without shaping: the clock redraws
// on every position tick.
const QStaticText &shapedChar(QChar c, const QFont &font) {
    // The map is never freed, so its texts are not destroyed at exit. It holds pointers, so a
    // returned reference stays valid when a later insert rehashes it.
    static auto &cache = *new QHash<QString, QStaticText *>;
    const QString key = font.key() + QLatin1Char('|') + c;
    auto it = cache.find(key);
    if (it == cache.end()) {
        auto *text = new QStaticText(QString(c));
        text->setTextFormat(Qt::PlainText);
        text->setPerformanceHint(QStaticText::AggressiveCaching);
        text->prepare(QTransform(), font);
        it = cache.insert(key, text);
    }
    return **it;
}

void drawClock(QPainter &p, QPointF at, const QString &text, const QFont &font, const QColor &color) {
    const QFontMetricsF &fm = bubblepaint::metricsOf(font);
    double cell = 0;
    for (char d = '0'; d <= '9'; ++d) cell = std::max(cell, fm.horizontalAdvance(QLatin1Char(d)));
    p.setFont(font);
    p.setPen(color);
    double x = at.x();
    for (QChar c : text) {
        const double adv = c.isDigit() ? cell : fm.horizontalAdvance(c);
        // A digit narrower than the cell is centred in it: 5 px wide in a 7 px cell, it starts 1
        // px in. Other characters have no slack and start at x.
        p.drawStaticText(QPointF(x + (adv - fm.horizontalAdvance(c)) / 2, at.y()), shapedChar(c, font));
        x += adv;
    }
}

void drawPlayTriangle(QPainter &p, const QRectF &box, const QColor &color) {
    // The corners are given on a 24-unit grid, so a 15 px box scales them by 0.625.
    const double s = box.width() / 24;
    QPainterPath path;
    path.moveTo(box.left() + 7 * s, box.top() + 4.5 * s);
    path.lineTo(box.left() + 19 * s, box.top() + 12 * s);
    path.lineTo(box.left() + 7 * s, box.top() + 19.5 * s);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(path);
}

void drawSpinner(QPainter &p, const QRectF &box, const QColor &color, qint64 clockMs) {
    // One turn takes kSpinMs: 200 ms into a period of 800 the angle is 90 degrees.
    const double turn = double(clockMs % tiles::kSpinMs) / tiles::kSpinMs * 360.0;
    p.save();
    // The origin moves to the centre before the rotation, so that the arc turns in place instead
    // of swinging around the painter's origin.
    p.translate(box.center());
    p.rotate(turn);
    bubblepaint::drawIcon(p, QRectF(-box.width() / 2, -box.height() / 2, box.width(), box.height()), kSpinArc, color,
                          2);
    p.restore();
}

// A triangle wave over kCaretMs: 0 at the start, 0.5 at 450 ms, 1 at 900 ms and back to 0.5 at
// 1350 ms.
double caretOpacity(qint64 clockMs) {
    const double phase = double(clockMs % tiles::kCaretMs) / (tiles::kCaretMs / 2.0);  // 0..2
    return phase <= 1 ? phase : 2 - phase;
}

}  // namespace

// ---- BubbleWavePainter -------------------------------------------------------------------------

QRectF BubbleWavePainter::barRect(int i, double value, double height) {
    // Quiet bars keep a minimum height and each bar is centred vertically. In a 28 px wave the
    // lowest value, 0.16, gives 4.48 px and a top of 11.76.
    const double h = std::max(value * height, tiles::kBarMinHeight);
    return {tiles::kBarStep * i, (height - h) / 2, tiles::kBarWidth, h};
}

void BubbleWavePainter::paint(QPainter &p, const QRectF &box) const {
    const qsizetype n = bars.size();
    if (n == 0) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (qsizetype i = 0; i < n; ++i) {
        // A bar counts as played once progress reaches its middle. With 40 bars at 0.5, bar 19
        // (0.4875) is played and bar 20 (0.5125) is not; at 0 none is, at 1 all are.
        const bool isPlayed = (double(i) + 0.5) / double(n) <= progress;
        p.setBrush(isPlayed ? played : unplayed);
        p.drawRoundedRect(barRect(int(i), bars[i], box.height()).translated(box.topLeft()), tiles::kBarRadius,
                          tiles::kBarRadius);
    }
    p.restore();
}

// Lets a caller start a playback step without awaiting it: a QCoro task starts running at once,
// and a std::exception from it ends here as a debug line instead of being left in a task that
// nobody reads.
QCoro::Task<> runQuietly(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        qCDebug(lcMedia) << "playback step failed:" << e.what();
    }
}

// ---- The rules -------------------------------------------------------------------------------

int VoiceTile::_secs(const QString &dur) { return tilerules::secs(dur); }

int VoiceTile::barCount(double windowWidth, bool transcribable, double textScale, int seconds) {
    return tilerules::barCount(windowWidth, transcribable, textScale, seconds);
}

QList<double> VoiceTile::_bars(const std::optional<QList<double>> &wave, int n) { return tilerules::bars(wave, n); }

QString VoiceTile::_clock(ClipTime position) { return tilerules::clock(position); }

// Shows the stated length until playback has moved by at least one tick, then the elapsed time: at
// 3.4 s the text is "0:03".
QString VoiceTile::clockText(bool mine, ClipTime position, const QString &dur) {
    if (!mine || position < ClipTime(1)) return dur;
    return _clock(position);
}

// Decides whether the player holds this very message. The checks run from strongest to weakest:
// both must be voice notes, two known but different sources rule a match out even with equal ids,
// and equal non-empty ids confirm it. Two empty ids prove nothing, so those messages go on to the
// row key.
bool VoiceTile::_mine(const NowPlaying *now, const Message &m) {
    if (!now || now->kind != PlaybackKind::voice || !m.voice || !now->message.voice) return false;
    const QString a = voiceSource(m), b = voiceSource(now->message);
    if (!a.isEmpty() && !b.isEmpty() && a != b) return false;
    const QString id = m.id.value_or(QString());
    if (!id.isEmpty() && id == now->message.id.value_or(QString())) return true;
    // Messages are values: the same message is the one with the same row key.
    return m.viewKey() == now->message.viewKey();
}

// True just while sound is running; a paused note is still _mine but not _playing.
bool VoiceTile::_playing(const PlaybackService *player, const Message &m) {
    return player && player->playing && _mine(player->nowPlaying ? &*player->nowPlaying : nullptr, m);
}

// Either source is enough here, whereas _toggle needs the path.
bool VoiceTile::transcribable(const VoiceData &voice) {
    return (voice.path && !voice.path->isEmpty()) || (voice.url && !voice.url->isEmpty());
}

// A note without a path is ignored. If the player already holds this note, the tap pauses or
// resumes it through toggle; otherwise, or when there is no playback service yet, the app state is
// asked to play it.
void VoiceTile::_toggle(AppState &state, const Message &m) {
    if (!m.voice || !m.voice->path || m.voice->path->isEmpty()) return;
    if (state.hasPlayback()) {
        PlaybackService &player = state.playback();
        if (_mine(player.nowPlaying ? &*player.nowPlaying : nullptr, m)) {
            runQuietly(player.toggle());
            return;
        }
    }
    state.playVoiceMessage(m);
}

// ---- The transcript's animations ------------------------------------------------------------

double transcribeDotOpacity(int i, qint64 clockMs) {
    // Each dot runs 0.18 of a period behind the one before it, rising and falling between 0.3 and
    // 1. At clock 0, dot 0 has phase 0 and opacity 0.3, while dot 1 has phase 0.82, level 0.36 and
    // opacity 0.552.
    const double value = double(clockMs % tiles::kDotsMs) / tiles::kDotsMs;
    double phase = std::fmod(value - 0.18 * i, 1.0);
    // fmod keeps the sign of its first argument, so the later dots are below zero early in the
    // period and need wrapping.
    if (phase < 0) phase += 1;
    const double level = phase < 0.5 ? 2 * phase : 2 * (1 - phase);
    return 0.3 + 0.7 * level;
}

void paintTranscribeDots(QPainter &p, QPointF at, const QColor &color, qint64 clockMs) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        p.setBrush(scaledAlpha(color, transcribeDotOpacity(i, clockMs)));
        p.drawEllipse(QRectF(at.x() + i * (tiles::kDot + tiles::kDotGap), at.y() + (tiles::kDotsH - tiles::kDot) / 2,
                             tiles::kDot, tiles::kDot));
    }
    p.restore();
}

// ---- The block -------------------------------------------------------------------------------

namespace {

// Everything the tile's paint step reads besides the player: fixed at layout.
struct VoiceLook {
    // A copy, so that painting does not depend on the caller's message outliving the layout. A
    // changed transcript state therefore shows up only after a new layout.
    Message message;
    bool own = false;  // on the user's own bubble
    bool checks = false;
    bool transcribable = false;
    QList<double> bars;
    QRectF button, wave, transcribe;
    QPointF clockAt, timeAt;
    QRectF checkBox;
    QString time;
    std::shared_ptr<QStaticText> timeShaped;  // shaped once at layout
    QColor metaColor;
    // The transcript block, when it is shown.
    bool transcriptShown = false;
    QRectF transcript;  // the block with its top line
    Paragraph text;
    bool error = false, dots = false, caret = false;
};

QColor playedColor(const VoiceLook &v, const ThemeTokens &t) { return v.own ? bubble::kWhite : t.accent; }
QColor unplayedColor(const VoiceLook &v, const ThemeTokens &t) {
    if (v.own) return scaledAlpha(bubble::kWhite, 0.4);
    return scaledAlpha(t.accent, t.isDark() ? 0.32 : 0.26);
}

void paintTranscribeButton(QPainter &p, const VoiceLook &v, const ThemeTokens &t, qint64 clockMs) {
    const Message &m = v.message;
    const bool loading = m.transcriptState == TranscriptState::loading;
    // Loading, a failed transcript and an open one all highlight the button, with a stronger
    // colour and a denser background.
    const bool active = loading || m.transcriptState == TranscriptState::error || m.transcriptOpen;
    const QColor color =
        active ? (v.own ? bubble::kWhite : t.accentText) : (v.own ? scaledAlpha(bubble::kWhite, 0.6) : t.faint);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(scaledAlpha(color, active ? 0.22 : 0.14));
    p.drawRoundedRect(v.transcribe, tiles::kTranscribeRadius, tiles::kTranscribeRadius);
    p.restore();
    // The spinner takes the place of the letter and chevron, so nothing further is drawn while
    // loading.
    if (loading) {
        drawSpinner(p, QRectF(v.transcribe.center() - QPointF(6.5, 6.5), QSizeF(13, 13)), color, clockMs);
        return;
    }
    const QFont &f = bubblepaint::fontOf(12, 700);
    const double letter = bubblepaint::textWidth(QStringLiteral("A"), f);
    // The letter and the 10 px chevron are centred as one group.
    const double x = v.transcribe.center().x() - (letter + 10) / 2;
    p.setFont(f);
    p.setPen(color);
    p.drawStaticText(QPointF(x, v.transcribe.center().y() - bubblepaint::lineHeight(f) / 2),
                     shapedChar(QLatin1Char('A'), f));
    bubblepaint::drawIcon(p, QRectF(x + letter, v.transcribe.center().y() - 5, 10, 10),
                          m.transcriptOpen ? kChevronUp : kChevronDown, color, 2);
}

void paintTranscript(QPainter &p, const VoiceLook &v, const ThemeTokens &t, qint64 clockMs) {
    const QRectF &box = v.transcript;
    const QColor textColor = v.own ? bubble::kWhite : t.text;
    p.save();
    p.setPen(QPen(v.own ? scaledAlpha(bubble::kWhite, 0.25) : t.border, 1));
    // The half pixel puts the 1 px line over a single pixel row rather than across two, as long as
    // the painter is at whole pixels and unscaled.
    p.drawLine(QPointF(box.left(), box.top() + 0.5), QPointF(box.right(), box.top() + 0.5));
    p.restore();
    const QPointF at = box.topLeft() + QPointF(0, tiles::kTranscriptPadTop);
    // Dots mean that there is no text yet, so the paragraph was never laid out and both text and
    // caret are skipped.
    if (v.dots) {
        paintTranscribeDots(p, at, v.own ? bubble::kWhite80 : t.dim, clockMs);
        return;
    }
    if (v.text.layout) {
        p.setPen(v.error ? tiles::kTranscriptError : textColor);
        v.text.layout->draw(&p, at);
    }
    if (v.caret) {
        // Follows the last line's end with a 2 px gap; together with its own 2 px this is the 4 px
        // that block adds to the content width.
        const QRectF caret(at.x() + v.text.end.x() + 2, at.y() + v.text.end.y() + 2, 2, 13);
        p.fillRect(caret, scaledAlpha(textColor, caretOpacity(clockMs)));
    }
}

void paintVoice(QPainter &p, QPointF at, const VoiceLook &v, const MessageRowPaint &mp) {
    const ThemeTokens &t = *mp.tokens;
    PlaybackService *player = mp.playback;
    // mine implies a non-null player, which the later reads of fraction and position rely on.
    const bool mine = player && VoiceTile::_mine(player->nowPlaying ? &*player->nowPlaying : nullptr, v.message);
    const bool playing = mine && player->playing;
    p.save();
    p.translate(at);
    p.setRenderHint(QPainter::Antialiasing);
    // The play button: white on own bubbles with the icon in the accent, the other way round elsewhere.
    const QColor face = v.own ? bubble::kWhite : t.accent;
    const QColor glyph = v.own ? t.accent : bubble::kWhite;
    p.setPen(Qt::NoPen);
    p.setBrush(face);
    p.drawEllipse(v.button);
    const QRectF icon(v.button.center() - QPointF(tiles::kPlayIcon / 2, tiles::kPlayIcon / 2),
                      QSizeF(tiles::kPlayIcon, tiles::kPlayIcon));
    if (playing) bubblepaint::drawIcon(p, icon, kPauseIcon, glyph, 2.6);
    else drawPlayTriangle(p, icon.translated(2, 0), glyph);

    // Another message's playback leaves this wave at 0, so no bar is coloured as played.
    BubbleWavePainter wave{v.bars, mine ? player->fraction() : 0.0, playedColor(v, t), unplayedColor(v, t)};
    wave.paint(p, v.wave);
    if (v.transcribable) paintTranscribeButton(p, v, t, mp.tileClockMs);

    const ClipTime position = mine ? player->position().value() : ClipTime(0);
    drawClock(p, v.clockAt, VoiceTile::clockText(mine, position, v.message.voice->dur),
              bubblepaint::fontOf(tiles::kClockSize * t.fontScale), v.metaColor);
    p.setFont(bubblepaint::fontOf(tiles::kVoiceTimeSize));
    p.setPen(v.metaColor);
    // The text was shaped with this same font in block; the two choices have to stay alike, or the
    // width measured there no longer fits.
    p.drawStaticText(v.timeAt, *v.timeShaped);
    if (v.checks)
        bubblepaint::drawIcon(p, v.checkBox, mp.seen ? bubblepaint::kDoubleCheck : bubblepaint::kSingleCheck,
                              v.metaColor, 2);
    if (v.transcriptShown) paintTranscript(p, v, t, mp.tileClockMs);
    p.restore();
}

}  // namespace

// Measures the tile and returns its size, hit areas and paint closure. m.voice must be set and
// env.tokens non-null, as both are dereferenced unchecked. The play button stands on the left,
// with the wave above a row of clock, time and checks beside it; an open transcript goes below
// them all.
Block VoiceTile::block(const Message &m, const BubbleEnv &env, const QColor &metaColor, double maxWidth) {
    const ThemeTokens &t = *env.tokens;
    auto v = std::make_shared<VoiceLook>();
    v->message = m;
    v->own = m.out;
    v->checks = isOwnMessage(m, env.myUserId);
    v->transcribable = transcribable(*m.voice);
    v->metaColor = metaColor;
    const int n = barCount(env.windowWidth, v->transcribable, t.fontScale, _secs(m.voice->dur));
    v->bars = _bars(m.voice->wave, n);
    // The last bar ends at 5(n - 1) + 3 = 5n - 2, so the gap after it is not counted.
    const double waveW = tiles::kBarStep * n - 2;

    const QFont &clockFont = bubblepaint::fontOf(tiles::kClockSize * t.fontScale);
    const QFont &timeFont = bubblepaint::fontOf(tiles::kVoiceTimeSize);
    v->time = bubblepaint::timeText(m);
    v->timeShaped = std::make_shared<QStaticText>(v->time);
    v->timeShaped->setTextFormat(Qt::PlainText);
    v->timeShaped->setPerformanceHint(QStaticText::AggressiveCaching);
    v->timeShaped->prepare(QTransform(), timeFont);
    // The clock is as wide as the stated length or the widest running time of that length.
    const double clockW = std::max(clockWidth(m.voice->dur, clockFont), clockWidth(QStringLiteral("00:00"), clockFont));
    const double endW =
        bubblepaint::textWidth(v->time, timeFont) + (v->checks ? tiles::kClockGap + tiles::kVoiceChecks : 0);
    // The column is as wide as the wider of its two rows, with at least 8 px between the clock and
    // the time.
    const double rowW =
        std::max(waveW + (v->transcribable ? tiles::kTranscribeW + tiles::kTranscribeGap : 0), clockW + 8 + endW);
    const double rowH = std::max(
        {bubblepaint::lineHeight(clockFont), bubblepaint::lineHeight(timeFont), v->checks ? tiles::kVoiceChecks : 0.0});
    const double columnH = tiles::kWaveHeight + tiles::kClockGap + rowH;
    // Whichever is lower, button or column, is centred against the other. A 15 px text row makes
    // the column 28 + 3 + 15 = 46 px high, so the 42 px button starts at y = 2.
    const double tileH = std::max(tiles::kPlayButton, columnH);
    const double x = tiles::kPlayButton + tiles::kPlayGap;
    const double y = (tileH - columnH) / 2;
    v->button = QRectF(0, (tileH - tiles::kPlayButton) / 2, tiles::kPlayButton, tiles::kPlayButton);
    v->wave = QRectF(x, y, waveW, tiles::kWaveHeight);
    if (v->transcribable)
        v->transcribe =
            QRectF(v->wave.right() + tiles::kTranscribeGap, y + (tiles::kWaveHeight - tiles::kTranscribeH) / 2,
                   tiles::kTranscribeW, tiles::kTranscribeH);
    const double rowY = y + tiles::kWaveHeight + tiles::kClockGap;
    v->clockAt = QPointF(x, rowY + (rowH - bubblepaint::lineHeight(clockFont)) / 2);
    // Aligns the time and checks with the column's right edge; any spare width falls between them
    // and the clock.
    const double endX = x + rowW - endW;
    v->timeAt = QPointF(endX, rowY + (rowH - bubblepaint::lineHeight(timeFont)) / 2);
    if (v->checks)
        v->checkBox = QRectF(x + rowW - tiles::kVoiceChecks, rowY + (rowH - tiles::kVoiceChecks) / 2,
                             tiles::kVoiceChecks, tiles::kVoiceChecks);
    double width = x + rowW;
    double height = tileH;

    Block b;
    if (m.transcriptOpen) {
        v->transcriptShown = true;
        // At least 40 px even for a tiny maxWidth, so that the wrapping width below stays
        // positive.
        const double blockW = std::min(tiles::kTranscriptMaxW, std::max(maxWidth, 40.0));
        const QString text = m.transcript ? *m.transcript : QString();
        switch (m.transcriptState) {
        case TranscriptState::error:
            v->error = true;
            v->text = wrap(l10n::tr("Не удалось распознать. Нажмите, чтобы повторить."),
                           bubblepaint::fontOf(tiles::kTranscriptErrorSize * t.fontScale), blockW, 1.4);
            break;
        case TranscriptState::loading:
            // Text that arrives while loading is shown with a blinking caret; the dots are there
            // just until the first of it.
            if (text.isEmpty()) v->dots = true;
            else v->caret = true;
            break;
        default: break;
        }
        if (!v->error && !v->dots)
            v->text = wrap(text, bubblepaint::fontOf(tiles::kTranscriptSize * t.fontScale), blockW - 6, 1.4);
        const QSizeF content = v->dots ? QSizeF(3 * tiles::kDot + 2 * tiles::kDotGap, tiles::kDotsH) : v->text.size;
        // The transcript is at least as wide as the tile above, so that its top line spans it, but
        // not beyond blockW.
        const double w = std::min(blockW, std::max(width, content.width() + (v->caret ? 4 : 0)));
        v->transcript = QRectF(0, tileH + tiles::kTranscriptGap, w, tiles::kTranscriptPadTop + content.height());
        width = std::max(width, w);
        height = v->transcript.bottom();
        // The whole error text acts as a retry button, with the same action as the transcribe
        // button.
        if (v->error) b.hits.append({v->transcript, RowAction{RowAction::Kind::voiceTranscribe}});
        b.transcriptAnimates = v->dots || v->caret;
    }
    // The button's spinner needs repaints even while the transcript is closed.
    b.transcriptAnimates = b.transcriptAnimates || m.transcriptState == TranscriptState::loading;
    b.size = QSizeF(width, height);
    b.hits.append({v->button, RowAction{RowAction::Kind::voicePlay}});
    b.hits.append({v->wave, RowAction{RowAction::Kind::voiceWave}});
    if (v->transcribable) b.hits.append({v->transcribe, RowAction{RowAction::Kind::voiceTranscribe}});
    b.voiceBox = QRectF(QPointF(0, 0), b.size);
    b.voiceWave = v->wave;
    // The closure shares ownership of the layout and captures neither m nor env, so it may outlive
    // this call.
    b.paint = [v](QPainter &p, QPointF at, const MessageRowPaint &mp) { paintVoice(p, at, *v, mp); };
    return b;
}
