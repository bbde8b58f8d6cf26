// Part of Composer: hold to record (see composer_record.h).

#include "features/chat/composer/composer_record.h"

#include "features/chat/circle_recorder.h"
#include "features/chat/composer/composer.h"
#include "features/chat/composer/composer_bars.h"
#include "features/chat/composer/composer_metrics.h"
#include "features/chat/composer/composer_record_tokens.h"
#include "features/chat/composer/composer_round_btn.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/fixed_tokens.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"
#include "widgets/svg_icon.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr double kRecordRowPi = 3.14159265358979323846;
// Length of the fade that brings a recording row in. With reduced motion the duration is set to 0
// instead, the animation is not started and the row stands at full opacity at once.
constexpr int kMorphForwardMs = 420;
constexpr int kMorphBackMs = 300;
constexpr int kWavePeriodMs = 1200;
// Share of the cancel distance past which a release discards the recording. kind() and
// _onRecPointerUp both compare with it, so the text on the row and the effect of letting go agree.
// The comparison is strict: at exactly 0.45 the row still shows the holding state and a release
// can still send.
constexpr double kDiscardHint = 0.45;
constexpr double kRowBtn = 40;
constexpr double kRowIcon = 19;
constexpr double kRowStroke = 1.9;
constexpr double kDot = 10;
constexpr double kWaveH = 30;

const char *const kMicIcon = "M12 3a3 3 0 0 0-3 3v6a3 3 0 0 0 6 0V6a3 3 0 0 0-3-3zM5 11a7 7 0 0 0 14 0M12 18v3";
const char *const kRoundVideoIcon = "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18zM10 8.5v7l6-3.5z";
const char *const kTrashIcon = "M4 7h16M10 11v6M14 11v6M6 7l1 13h10l1-13M9 7V4h6v3";
const char *const kPauseIcon = "M9 5v14M15 5v14";
const char *const kArrowUpIcon = "M12 19V5M5 12l7-7 7 7";
const char *const kCameraIcon = "M15 10l5-3v10l-5-3zM3 7h12v10H3z";

}  // namespace

// ---- the row ---------------------------------------------------------------------------------------

RecordRow::RecordRow(AppState &state, ComposerRecording &owner, QWidget *parent)
    : QWidget(parent),
      _s(state),
      _owner(owner) {
    setObjectName(QStringLiteral("recordRow"));
    setMinimumHeight(composerm::kFieldRowMinHeight);
    hide();
}

// Worked out anew from the owner on each call, so painting and hit testing can't fall out of step
// with the recorder. A round hold is asked first and wins over any voice phase.
RecordRow::Kind RecordRow::kind() const {
    if (CircleHoldController *hold = _owner.roundHold())
        return hold->inProgress() ? Kind::circleHolding : Kind::circleLocked;
    switch (_owner.recorder().phase()) {
    case VoicePhase::idle: return Kind::none;
    case VoicePhase::locked: return Kind::locked;
    case VoicePhase::recording: return _owner.cancelProgress() > kDiscardHint ? Kind::discardHint : Kind::holding;
    }
    return Kind::none;
}

void RecordRow::setOpacityValue(double opacity) {
    if (opacity == _opacity) return;
    _opacity = opacity;
    update();
}

// These rectangles serve both paintEvent and mouseReleaseEvent, so a change here moves the picture
// and its click area together. In a row 400 wide and 48 high the discard button spans x 4 to 44,
// the send button 356 to 396, the pause button 312 to 352 and the cancel text 278 to 348, all from
// y 4 to 44.
QRectF RecordRow::discardRect() const { return {4, (height() - kRowBtn) / 2, kRowBtn, kRowBtn}; }
QRectF RecordRow::sendRect() const { return {width() - 4 - kRowBtn, (height() - kRowBtn) / 2, kRowBtn, kRowBtn}; }
QRectF RecordRow::pauseRect() const { return sendRect().translated(-kRowBtn - 4, 0); }
QRectF RecordRow::cancelTextRect() const {
    const QRectF send = sendRect();
    return {send.left() - 8 - 70, send.top(), 70, kRowBtn};
}

// On a narrow row the right limit can fall left of the left one; the width then becomes 0 instead
// of negative.
QRectF RecordRow::_waveRect(double left, double right) const {
    return {left, (height() - kWaveH) / 2, std::max(0.0, right - left), kWaveH};
}

void RecordRow::_paintButton(QPainter &p, const QRectF &box, const char *icon, const QColor &fill, const QColor &ink,
                             double scale) const {
    p.save();
    const QPointF c = box.center();
    // Moving the origin to the centre, scaling and moving back makes the button grow around its
    // own middle; scaling alone would also push it away from the row's left top corner.
    p.translate(c);
    p.scale(scale, scale);
    p.translate(-c);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(box);
    const QRectF iconBox(c.x() - kRowIcon / 2, c.y() - kRowIcon / 2, kRowIcon, kRowIcon);
    SvgIcon::paint(
        p, iconBox,
        SvgIconArgs{.path = QString::fromLatin1(icon), .size = kRowIcon, .color = ink, .strokeWidth = kRowStroke});
    p.restore();
}

void RecordRow::paintEvent(QPaintEvent *) {
    const Kind k = kind();
    if (k == Kind::none || _opacity <= 0) return;
    const auto tokens = _s.tokens();
    const ThemeTokens &t = *tokens;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(_opacity);
    const double wave = _owner.waveT();
    // The sine is brought from -1..1 to 0..1 first, so the button's scale runs between 1 and 1.05
    // and the dot's opacity between 0.4 and 1. At wave 0.25 both are at their peak, at 0.75 at
    // their lowest; with the ticker stopped wave is 0, which gives 1.025 and 0.7.
    const double breathe = 1 + 0.05 * (0.5 + 0.5 * std::sin(2 * kRecordRowPi * wave));
    const double pulse = 0.4 + 0.6 * (0.5 + 0.5 * std::sin(2 * kRecordRowPi * wave));
    const double mid = height() / 2.0;
    const auto dot = [&](double x) {
        p.save();
        // QPainter::setOpacity replaces the current value and does not multiply it, so the row's
        // own opacity has to be a factor here too.
        p.setOpacity(_opacity * pulse);
        p.setPen(Qt::NoPen);
        p.setBrush(t.accent);
        p.drawEllipse(QPointF(x + kDot / 2, mid), kDot / 2, kDot / 2);
        p.restore();
    };
    // Returns the right edge of the drawn text, from which the caller places what follows; the
    // recorded time can grow wider without running into it.
    const auto label = [&](double x, const QString &text) {
        const TextStyle style = ts(t.text, {.size = 14 * t.fontScale, .weight = 600});
        p.setFont(style.font());
        p.setPen(t.text);
        const double w = QFontMetricsF(p.font()).horizontalAdvance(text) + 2;
        p.drawText(QRectF(x, 0, w, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
        return x + w;
    };
    const auto waveform = [&](const QRectF &box) {
        const VoiceRecorderController &rec = _owner.recorder();
        LiveWaveformPainter painter{&rec.levels(), rec.subFrac(), t.accent};
        p.save();
        // The waveform is painted from the origin in a given size, so the painter is moved to the
        // box first.
        p.translate(box.topLeft());
        painter.paint(p, box.size());
        p.restore();
    };
    const VoiceRecorderController &rec = _owner.recorder();
    switch (k) {
    case Kind::discardHint: {
        const QString text = l10n::tr("Отпустите для отмены");
        const TextStyle style = ts(t.text, {.size = 13 * t.fontScale, .weight = 600});
        p.setFont(style.font());
        const double tw = QFontMetricsF(p.font()).horizontalAdvance(text);
        // Icon (20), gap (8) and text are centred as one block. With a text 152 wide in a row of
        // 400 the block is 180 wide and starts at 110, and the text starts 28 further, at 138.
        const double total = 20 + 8 + tw;
        const double x = (width() - total) / 2;
        SvgIcon::paint(
            p, QRectF(x, mid - 10, 20, 20),
            SvgIconArgs{.path = QString::fromLatin1(kTrashIcon), .size = 20, .color = t.text, .strokeWidth = 1.8});
        p.setPen(t.text);
        p.drawText(QRectF(x + 28, 0, tw + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
        break;
    }
    case Kind::holding: {
        const double cancel = _owner.cancelProgress();
        p.save();
        // The contents slide left with the pointer as a sign that this way leads to cancelling. At
        // a cancel share of 0.25 they stand 9 pixels to the left and the label has lost a quarter
        // of its opacity. Past kDiscardHint another kind takes over, so the shift stays within
        // about 16 pixels.
        p.translate(-cancel * 36, 0);
        p.setOpacity(_opacity * (1 - cancel));
        dot(16);
        const double after = label(34, rec.durLabel());
        waveform(_waveRect(after + 10, sendRect().left() - 10));
        p.restore();
        // Drawn after the restore, so the button neither slides nor fades with the rest and stays
        // where the pointer pressed it.
        _paintButton(p, sendRect(), kMicIcon, t.accent, fixed::kOnColor, breathe);
        break;
    }
    case Kind::locked: {
        _paintButton(p, discardRect(), kTrashIcon, t.hover, t.dim, 1);
        const QString text = rec.durLabel();
        const TextStyle style = ts(t.text, {.size = 14 * t.fontScale, .weight = 600});
        p.setFont(style.font());
        const double tw = QFontMetricsF(p.font()).horizontalAdvance(text) + 2;
        // Laid out from the right: the time ends 10 before the pause button and the waveform gets
        // what is left. In a row of 400 with a time 40 wide, the time starts at 262 and the
        // waveform spans 52 to 252.
        const double labelX = pauseRect().left() - 10 - tw;
        waveform(_waveRect(discardRect().right() + 8, labelX - 10));
        p.setPen(t.text);
        p.drawText(QRectF(labelX, 0, tw, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
        // The icon shows what a click will do next: the microphone resumes a paused recording, the
        // bars pause a running one.
        _paintButton(p, pauseRect(), rec.paused() ? kMicIcon : kPauseIcon, t.hover, t.text, 1);
        _paintButton(p, sendRect(), kArrowUpIcon, t.accent, fixed::kOnColor, 1);
        break;
    }
    case Kind::circleHolding:
    case Kind::circleLocked: {
        CircleHoldController *hold = _owner.roundHold();
        dot(16);
        const double after = label(34, hold ? hold->timeLabel() : QStringLiteral("0:00"));
        if (k == Kind::circleHolding) {
            const TextStyle style = ts(t.dim, {.size = 13 * t.fontScale});
            p.setFont(style.font());
            p.setPen(t.dim);
            // The hint gets the room between the time and the send button, never less than 0, and
            // is shortened with an ellipsis to fit it.
            const QRectF box(after + 12, 0, std::max(0.0, sendRect().left() - 10 - after - 12), height());
            const QString hint = QFontMetricsF(p.font()).elidedText(
                l10n::tr("Отпустите за пределами поля, чтобы отменить"), Qt::ElideRight, box.width());
            p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, hint);
            _paintButton(p, sendRect(), kCameraIcon, composerrec::kRoundHoldRed, fixed::kOnColor, breathe);
        } else {
            const TextStyle style = ts(t.accentText, {.size = 13.5 * t.fontScale, .weight = 600});
            p.setFont(style.font());
            p.setPen(t.accentText);
            p.drawText(cancelTextRect(), Qt::AlignCenter, l10n::tr("Отмена"));
            _paintButton(p, sendRect(), kArrowUpIcon, t.accent, fixed::kOnColor, 1);
        }
        break;
    }
    case Kind::none: break;
    }
}

void RecordRow::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    const QPointF at = event->position();
    // Only the locked kinds have buttons to click. During a hold the record button has grabbed the
    // mouse, so that release ends up in _onRecPointerUp.
    switch (kind()) {
    case Kind::locked:
        if (discardRect().contains(at)) _owner.discardLocked();
        else if (pauseRect().contains(at)) _owner.togglePause();
        else if (sendRect().contains(at)) _owner.sendLocked();
        break;
    case Kind::circleLocked:
        if (CircleHoldController *hold = _owner.roundHold()) {
            if (cancelTextRect().contains(at)) hold->cancelNow();
            else if (sendRect().contains(at)) hold->finishNow();
        }
        break;
    default: break;
    }
}

// ---- the gesture and its glue ----------------------------------------------------------------------

ComposerRecording::ComposerRecording(AppState &state, Composer &composer, QWidget *fieldRow, RoundBtn *record,
                                     std::unique_ptr<platform::AudioRecorder> recorder)
    : QObject(&composer),
      _s(state),
      _stateGuard(&state),
      _composer(&composer),
      _fieldRow(fieldRow),
      _record(record) {
    _recorder = new VoiceRecorderController(std::move(recorder), {}, this);
    connect(_recorder, &VoiceRecorderController::changed, this, [this] { _onVoice(); });
    // The default way to open the round recorder. _startCircleHold awaits the returned task and
    // takes its end as the end of the hold, so a replacement must not finish its task before the
    // recording is over.
    openCircle = [](QWidget *context, CircleHoldController *hold, QString shape, std::optional<int> width,
                    int bottomInset, int left) {
        return openCircleRecorderHold(context, hold, std::move(shape), width, bottomInset, left);
    };
    _row = new RecordRow(_s, *this, fieldRow);
    // The rail heads the writing column, right-aligned above the record button.
    if (QWidget *writing = fieldRow->parentWidget() ? fieldRow->parentWidget()->parentWidget() : nullptr) {
        // Without a vertical layout two levels above the field row no rail is made and _rail stays
        // null, which is why its users check it first.
        if (auto *column = qobject_cast<QVBoxLayout *>(writing->layout())) {
            auto *rail = new LockRail(0, writing);
            rail->hide();
            column->insertWidget(0, rail, 0, Qt::AlignRight);
            _rail = rail;
        }
    }
    _holdTimer = new QTimer(this);
    // This timer tells a tap from a hold: a release before it fires switches between voice and
    // round video, and its timeout starts the recording.
    _holdTimer->setSingleShot(true);
    _holdTimer->setInterval(kHoldMs);
    connect(_holdTimer, &QTimer::timeout, this, [this] { _onHoldTimer(); });
    _morph.setStartValue(0.0);
    _morph.setEndValue(1.0);
    // Each animation step goes through _sync, which reads the current value as the row's opacity.
    connect(&_morph, &QVariantAnimation::valueChanged, this, [this] { _sync(); });
    _waveTicker.setStartValue(0.0);
    _waveTicker.setEndValue(1.0);
    _waveTicker.setDuration(kWavePeriodMs);
    // Loops until stopped. The voice and the round recording share this ticker, so either one may
    // stop it only when the other is not running.
    _waveTicker.setLoopCount(-1);
    connect(&_waveTicker, &QVariantAnimation::valueChanged, this, [this] {
        if (_row->isVisible()) _row->update();
    });
    _iconSwitch.setStartValue(0.0);
    _iconSwitch.setEndValue(1.0);
    connect(&_iconSwitch, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const double t = v.toDouble();
        // OutBack overshoots its end before settling, so the reveal passes 1 for a moment and the
        // new icon seems to spring into place.
        _record->setReveal(QEasingCurve(QEasingCurve::OutBack).valueForProgress(t));
    });
    // The gesture is read through event filters: the button's for the pointer, the field row's for
    // size changes that the recording row has to follow.
    record->installEventFilter(this);
    fieldRow->installEventFilter(this);
    _setRecordIcon();
}

ComposerRecording::~ComposerRecording() {
    _holdTimer->stop();
    _record->removeEventFilter(this);
    _fieldRow->removeEventFilter(this);
    // A hold may still be going on; without this the button would keep the mouse grab with nobody
    // left to end it.
    if (_pointerDown) _record->releaseMouse();
    // The row and the rail read this object as they paint.
    delete _row;
    delete _rail.data();
    // The state may be gone before this object, hence the guard. The chat action is withdrawn only
    // if a recording was under way to have announced it.
    if (_stateGuard && (_recorder->phase() != VoicePhase::idle || _roundHold)) _s.stopChatAction();
}

LockRail *ComposerRecording::lockRail() const { return static_cast<LockRail *>(_rail.data()); }

// Asks whether the rail is shown within its parent, so the answer doesn't depend on the window
// itself being on screen.
bool ComposerRecording::railShown() const { return _rail && _rail->isVisibleTo(_rail->parentWidget()); }

void ComposerRecording::replaceRecorder(std::unique_ptr<platform::AudioRecorder> recorder,
                                        VoiceRecorderController::Clock clock) {
    // Swapping is possible only at rest. A running recording would be destroyed with its
    // controller, and _lastPhase would no longer match the phase of the new one.
    if (_recorder->phase() != VoicePhase::idle) return;
    delete _recorder;
    _recorder = new VoiceRecorderController(std::move(recorder), std::move(clock), this);
    connect(_recorder, &VoiceRecorderController::changed, this, [this] { _onVoice(); });
}

double ComposerRecording::waveT() const {
    return _waveTicker.state() == QAbstractAnimation::Running ? _waveTicker.currentValue().toDouble() : 0.0;
}

// True while a finger or button still has to hold the recording, voice or round. This decides
// about the lock rail; rowShown() also covers locked recordings, which go on without the pointer.
bool ComposerRecording::holdRunning() const {
    return (!_roundHold && _recorder->phase() == VoicePhase::recording) || roundHoldInProgress();
}

bool ComposerRecording::rowShown() const { return _roundHold || _recorder->phase() != VoicePhase::idle; }

void ComposerRecording::_setRecordIcon() {
    _record->setIcon(_roundMode ? kRoundVideoIcon : kMicIcon);
    _record->setAccessibleName(_roundMode ? l10n::tr("Записать видеосообщение") : l10n::tr("Записать голосовое"));
}

bool ComposerRecording::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _fieldRow) {
        if (event->type() == QEvent::Resize) _placeRow();
        return false;
    }
    if (watched == _record) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() != Qt::LeftButton) return false;
            // The grab keeps moves and the release coming after the pointer has left the button,
            // as it must to reach the lock or cancel distance. Every way out of the gesture has to
            // release it: the release itself, a hidden button, a deactivated window and the
            // destructor.
            _record->grabMouse();
            _onRecPointerDown(mouse->globalPosition());
            return true;
        }
        case QEvent::MouseMove:
            if (_pointerDown) _onRecPointerMove(static_cast<QMouseEvent *>(event)->globalPosition());
            return _pointerDown;
        case QEvent::MouseButtonRelease: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // After a cancelled gesture _pointerDown is already false, so a late release passes
            // through and is not taken for a tap.
            if (mouse->button() != Qt::LeftButton || !_pointerDown) return false;
            _record->releaseMouse();
            _onRecPointerUp(mouse->globalPosition());
            return true;
        }
        case QEvent::Hide:
        case QEvent::WindowDeactivate:
            // The grab is lost: the pointer no longer reaches the button.
            if (_pointerDown) {
                _record->releaseMouse();
                _onRecPointerCancel();
            }
            return false;
        default: return false;
        }
    }
    return false;
}

void ComposerRecording::_onRecPointerDown(QPointF global) {
    _pointerDown = true;
    _pressAt = global;
    _holdStarted = false;
    _holdTimer->stop();
    _holdTimer->start();
}

void ComposerRecording::_onHoldTimer() {
    _holdTimer->stop();
    if (!_pointerDown || !_composer) return;
    // From here on the release ends a recording and no longer counts as a tap, even if the
    // recorder is still starting.
    _holdStarted = true;
    if (_roundMode) _startCircleHold();
    else _startRecording();
}

void ComposerRecording::_onRecPointerMove(QPointF global) {
    // Both shares grow from the press point, up for lock and left for cancel, and are clamped to
    // 0..1. Half the lock distance upwards gives 0.5; moving down or right gives 0.
    const double lock = std::clamp((_pressAt.y() - global.y()) / kLockDistance, 0.0, 1.0);
    const double cancel = std::clamp((_pressAt.x() - global.x()) / kCancelDistance, 0.0, 1.0);
    if (!_roundHold && _recorder->phase() == VoicePhase::recording) {
        if (lock != _lock || cancel != _cancel) {
            _lock = lock;
            _cancel = cancel;
            _sync();
        }
        // Lock is tested first, so a move that reaches both limits at once locks the recording
        // instead of discarding it.
        if (lock >= 1) _recorder->lock();
        else if (cancel >= 1) _finishRecording(true);
        return;
    }
    // A round hold takes only the lock share from moves. Whether it is cancelled depends on where
    // the pointer is let go.
    if (_roundHold && !_roundHold->locked()) {
        _roundHold->update(lock);
        return;
    }
}

void ComposerRecording::_onRecPointerUp(QPointF global) {
    _pointerDown = false;
    _holdTimer->stop();
    // The hold timer has not fired, so this was a tap: nothing was recorded, and the next hold
    // records the other kind.
    if (!_holdStarted) {
        _roundMode = !_roundMode;
        _iconSwitch.stop();
        const int ms = _composer ? _composer->switchDurationMs() : 0;
        _iconSwitch.setDuration(ms);
        _setRecordIcon();
        if (ms > 0) _iconSwitch.start();
        else _record->setReveal(1);
        Q_EMIT changed();
        return;
    }
    // Past kDiscardHint the take is dropped without a word, from kMinVoiceMs on it is sent, and a
    // shorter one is dropped with a hint. A locked recording matches neither this branch nor the
    // next and goes on after the release; one that is still starting is dealt with in
    // _startRecording.
    if (!_roundHold && _recorder->phase() == VoicePhase::recording) {
        if (_cancel > kDiscardHint) _finishRecording(true);
        else if (_recorder->elapsed() >= kMinVoiceMs) _finishRecording(false);
        else _finishRecording(true, QStringLiteral("Удерживайте, чтобы записать"));
        return;
    }
    if (_roundHold && !_roundHold->locked()) {
        if (_insideComposer(global)) _roundHold->finish();
        else _roundHold->cancelNow();
    }
}

void ComposerRecording::_onRecPointerCancel() {
    _pointerDown = false;
    _holdTimer->stop();
    if (_roundHold && !_roundHold->locked()) {
        // Losing the pointer is no decision by the user, so a round hold gets the full lock share,
        // as if dragged all the way up. A voice recording in its hold is discarded below.
        _roundHold->update(1);
        return;
    }
    if (_recorder->phase() == VoicePhase::recording) _finishRecording(true);
}

bool ComposerRecording::_insideComposer(QPointF global) const {
    // Without a size there is nothing to compare with, so the point counts as inside and the
    // release finishes the recording instead of cancelling it.
    if (!_composer || _composer->width() <= 0 || _composer->height() <= 0) return true;
    const QPoint local = _composer->mapFromGlobal(global.toPoint());
    return _composer->rect().contains(local);
}

QCoro::Task<> ComposerRecording::_startRecording() {
    if (_recorder->phase() != VoicePhase::idle) co_return;
    _lock = 0;
    _cancel = 0;
    // Noted before the first wait: the user may open another chat while the recorder starts, and
    // the recording still belongs to the one where the hold began.
    _origin = _s.recordingOrigin();
    QPointer<ComposerRecording> self(this);
    const bool ok = co_await _recorder->start();
    // This object may be destroyed during the wait, so no member may be touched before this check.
    // The same holds after each co_await below.
    if (!self || !_composer) co_return;
    if (!ok) {
        // A failed start is reported only when the recorder is at rest; if another start is under
        // way, its own outcome counts.
        if (_recorder->phase() == VoicePhase::idle && !_recorder->starting())
            _s.showToast(l10n::tr("Нет доступа к микрофону"));
        co_return;
    }
    // The button was let go while the recorder was still starting. _onRecPointerUp saw no
    // recording then and did nothing, so the recording is ended here; otherwise it would run on
    // with nobody holding it.
    if (!_pointerDown && _recorder->phase() == VoicePhase::recording)
        co_await _finishRecording(true, QStringLiteral("Удерживайте, чтобы записать"));
}

QCoro::Task<> ComposerRecording::_finishRecording(bool discard, std::optional<QString> hint) {
    QPointer<ComposerRecording> self(this);
    // Copied before the wait, because a new recording can overwrite _origin while this one is
    // being stopped.
    const std::optional<RecordingOrigin> origin = _origin;
    std::optional<VoiceResult> result = co_await _recorder->stop(discard);
    if (!self || !_composer) co_return;
    if (result) {
        VoiceData voice;
        voice.dur = result->label;
        voice.path = result->path;
        voice.wave = result->bars;
        _s._sendRecording(voice, std::nullopt, origin);
    } else if (hint) {
        _s.showToast(l10n::tr(*hint));
    }
}

// The returned task is dropped on purpose: a QCoro task starts at once and runs to its end without
// being awaited.
void ComposerRecording::discardLocked() { _finishRecording(true); }

void ComposerRecording::togglePause() {
    if (_recorder->paused()) _recorder->resume();
    else _recorder->pause();
}

void ComposerRecording::sendLocked() { _finishRecording(false); }

void ComposerRecording::_onVoice() {
    const VoicePhase phase = _recorder->phase();
    // The recorder also signals changes within a phase. Animations and the chat action react only
    // to a new phase, while the _sync at the end runs every time.
    if (phase != _lastPhase) {
        const VoicePhase before = _lastPhase;
        _lastPhase = phase;
        const bool still = _s.motionReduced();
        if (phase == VoicePhase::idle) {
            _morph.stop();
            _morph.setDuration(still ? 0 : kMorphBackMs);
            _morph.setStartValue(_morph.currentValue().isValid() ? _morph.currentValue() : QVariant(1.0));
            _morph.setEndValue(0.0);
            if (_morph.duration() > 0) _morph.start();
            else _morph.setCurrentTime(0);
            // A round hold may still need the ticker for its dot and button.
            if (!_roundHold) _waveTicker.stop();
            _lock = 0;
            _cancel = 0;
            _s.stopChatAction();
        } else {
            // Only the step out of idle fades the row in; going from recording to locked leaves it
            // as it stands.
            if (before == VoicePhase::idle) {
                _morph.stop();
                _morph.setDuration(still ? 0 : kMorphForwardMs);
                _morph.setStartValue(0.0);
                _morph.setEndValue(1.0);
                if (_morph.duration() > 0) _morph.start();
            }
            if (_waveTicker.state() != QAbstractAnimation::Running) _waveTicker.start();
            // The action is announced in the chat where the recording began, even if another one
            // is open by now.
            _s.startChatAction(QStringLiteral("record_voice"), _origin ? std::optional(_origin->chatId) : std::nullopt);
        }
    }
    _sync();
}

QCoro::Task<> ComposerRecording::_startCircleHold() {
    auto *hold = new CircleHoldController(this);
    // The controller may be deleted during the long wait below; the guard turns null then, while
    // the plain pointer would dangle.
    QPointer<CircleHoldController> holdGuard(hold);
    connect(hold, &CircleHoldController::changed, this, [this] { _onCircleHold(); });
    _roundHold = hold;
    _origin = _s.recordingOrigin();
    if (_waveTicker.state() != QAbstractAnimation::Running) _waveTicker.start();
    _s.startChatAction(QStringLiteral("record_video"), _origin->chatId);
    // The composer's place in window coordinates for the round recorder. The inset is measured
    // from the window's bottom to the composer's top: in a window 800 high with the composer at
    // 720 it is 80. Without a usable size the width stays empty and both offsets 0.
    std::optional<int> width;
    int bottomInset = 0;
    int left = 0;
    QWidget *win = _composer->window();
    if (_composer->width() > 0 && _composer->height() > 0 && win && win != _composer) {
        const QPoint topLeft = _composer->mapTo(win, QPoint(0, 0));
        left = topLeft.x();
        width = _composer->width();
        bottomInset = std::clamp(win->height() - topLeft.y(), 0, win->height());
    }
    _morph.stop();
    _morph.setDuration(_s.motionReduced() ? 0 : kMorphForwardMs);
    _morph.setStartValue(0.0);
    _morph.setEndValue(1.0);
    if (_morph.duration() > 0) _morph.start();
    _sync();
    QPointer<ComposerRecording> self(this);
    co_await openCircle(_composer, hold, _s.circleShape, width, bottomInset, left);
    if (!self) co_return;
    // From here on signals of this controller must not reach _sync, as the hold is being taken
    // down.
    if (holdGuard) disconnect(holdGuard, nullptr, this, nullptr);
    _s.stopChatAction();
    // Cleans up only its own hold: if _roundHold points elsewhere by now, it is left alone.
    if (_roundHold == holdGuard && holdGuard) {
        _roundHold = nullptr;
        // Deleted from the event loop, since a call inside the controller may be what resumed this
        // coroutine and has yet to return.
        holdGuard->deleteLater();
        if (_composer) {
            if (_recorder->phase() == VoicePhase::idle) _waveTicker.stop();
            // With the morph stopped, _sync takes the opacity from rowShown(), so the row
            // disappears at once unless a voice recording still needs it.
            _morph.stop();
            _morph.setDuration(0);
            _morph.setCurrentTime(0);
            _sync();
        }
    }
}

void ComposerRecording::_onCircleHold() { _sync(); }

// No layout manages the row; it covers the whole field row and has to be fitted again on every
// resize.
void ComposerRecording::_placeRow() { _row->setGeometry(_fieldRow->rect()); }

// The one place that brings the row, the pieces it covers and the rail in line with the recording.
// It may be called at any time and repeatedly, which the animation steps and pointer moves rely
// on.
void ComposerRecording::_sync() {
    const bool shown = rowShown();
    const double opacity =
        _morph.state() == QAbstractAnimation::Running ? _morph.currentValue().toDouble() : (shown ? 1.0 : 0.0);
    // The text row's own pieces step aside while a recording row stands in their place.
    if (shown != _hidFieldRow) {
        // The pieces are hidden or restored only when the state flips. A second pass while
        // recording would find them already hidden, note them as not visible, and they would not
        // come back.
        _hidFieldRow = shown;
        for (QWidget *child : _fieldRow->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            // The record button's container stays, because hiding it would hide the button and so
            // end the gesture through the Hide event.
            if (child == _row || child == _record->parentWidget()) continue;
            // They keep their room, so the record button under the pointer stays where it is.
            QSizePolicy policy = child->sizePolicy();
            if (shown) {
                const bool visible = child->isVisibleTo(_fieldRow);
                // Noted for hidden pieces as well, which overwrites a true left from an earlier
                // recording; only what was visible before is shown again afterwards.
                child->setProperty("hiddenForRecording", visible);
                if (!visible) continue;
                policy.setRetainSizeWhenHidden(true);
                child->setSizePolicy(policy);
                child->hide();
            } else if (child->property("hiddenForRecording").toBool()) {
                child->show();
                policy.setRetainSizeWhenHidden(false);
                child->setSizePolicy(policy);
            }
        }
    }
    _placeRow();
    _row->setVisible(shown);
    _row->setOpacityValue(shown ? std::max(opacity, 0.0) : 0.0);
    if (shown) _row->raise();
    _row->update();
    const bool railWanted = holdRunning();
    // The rail follows the round hold's own progress, or else the lock share of the voice drag.
    if (railWanted && _rail) lockRail()->setProgress(_roundHold ? _roundHold->progress() : _lock);
    if (_rail) _rail->setVisible(railWanted);
    Q_EMIT changed();
}
