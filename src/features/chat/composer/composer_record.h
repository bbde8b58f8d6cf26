#pragma once
// Hold to record, the composer's part for recordings: the record button's pointer gesture (a
// short tap toggles voice and round-video mode, a 260 ms hold records, sliding up 70 px locks,
// sliding left 95 px discards a voice note), the recording rows that replace the text row, the
// lock rail, and the glue to AppState (the chat action while recording, the send of the note to
// the chat and thread where the recording started).

#include "features/chat/circle_hold_controller.h"
#include "features/chat/voice_recorder.h"
#include "state/app_state_records.h"

#include <QCoro/QCoroTask>
#include <QPointF>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppState;
class Composer;
class LockRail;
class QTimer;
class RoundBtn;
class ComposerRecording;

/// The row shown instead of the text row while recording: holding, discard hint, locked, paused
/// and the round-video hold.
class RecordRow : public QWidget {
public:
    RecordRow(AppState &state, ComposerRecording &owner, QWidget *parent);
    enum class Kind { none, holding, discardHint, locked, circleHolding, circleLocked };
    Kind kind() const;
    /// The buttons of the locked and round rows, in the row's coordinates.
    QRectF discardRect() const;
    QRectF pauseRect() const;
    QRectF sendRect() const;
    QRectF cancelTextRect() const;
    void setOpacityValue(double opacity);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _paintButton(QPainter &p, const QRectF &box, const char *icon, const QColor &fill, const QColor &ink,
                      double scale) const;
    QRectF _waveRect(double left, double right) const;
    AppState &_s;
    ComposerRecording &_owner;
    double _opacity = 0;
};

class ComposerRecording : public QObject {
    Q_OBJECT
public:
    static constexpr int kHoldMs = 260;
    static constexpr double kLockDistance = 70;
    static constexpr double kCancelDistance = 95;
    static constexpr qint64 kMinVoiceMs = 500;

    /// Opens the round video recorder for a hold; completes when it closes. Tests replace it.
    using CircleOpener = std::function<QCoro::Task<>(QWidget *context, CircleHoldController *hold, QString shape,
                                                     std::optional<int> width, int bottomInset, int left)>;

    ComposerRecording(AppState &state, Composer &composer, QWidget *fieldRow, RoundBtn *record,
                      std::unique_ptr<platform::AudioRecorder> recorder = nullptr);
    ~ComposerRecording() override;

    VoiceRecorderController &recorder() { return *_recorder; }
    const VoiceRecorderController &recorder() const { return *_recorder; }
    bool roundMode() const { return _roundMode; }
    CircleHoldController *roundHold() const { return _roundHold; }
    bool roundHoldInProgress() const { return _roundHold && _roundHold->inProgress(); }
    double lockProgress() const { return _lock; }
    double cancelProgress() const { return _cancel; }
    bool pointerDown() const { return _pointerDown; }
    /// A voice recording is held (not locked) or a round hold is in progress: the suggestions
    /// step aside for the lock rail.
    bool holdRunning() const;
    /// A recording row stands in place of the text row.
    bool rowShown() const;
    RecordRow *row() const { return _row; }
    LockRail *lockRail() const;
    /// The rail shows above the record button.
    bool railShown() const;
    QTimer *holdTimer() const { return _holdTimer; }
    QVariantAnimation &morph() { return _morph; }
    QVariantAnimation &waveTicker() { return _waveTicker; }
    double waveT() const;
    const std::optional<RecordingOrigin> &origin() const { return _origin; }

    CircleOpener openCircle;
    /// Puts a new voice recorder in place of an idle one (tests give a scripted device and clock).
    void replaceRecorder(std::unique_ptr<platform::AudioRecorder> recorder, VoiceRecorderController::Clock clock);

    // The gesture, with global pointer positions.
    void _onRecPointerDown(QPointF global);
    void _onRecPointerMove(QPointF global);
    void _onRecPointerUp(QPointF global);
    void _onRecPointerCancel();
    /// The hold timer's step (the timer runs it; tests call it by hand).
    void _onHoldTimer();
    QCoro::Task<> _startRecording();
    QCoro::Task<> _finishRecording(bool discard, std::optional<QString> hint = std::nullopt);
    QCoro::Task<> _startCircleHold();
    bool _insideComposer(QPointF global) const;

    // The locked row's buttons.
    void discardLocked();
    void togglePause();
    void sendLocked();

Q_SIGNALS:
    /// Something the rows or the record button show changed.
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _onVoice();
    void _onCircleHold();
    void _sync();
    void _placeRow();
    void _setRecordIcon();

    AppState &_s;
    QPointer<AppState> _stateGuard;  // the state may go first when its window closes
    QPointer<Composer> _composer;
    QWidget *_fieldRow;
    RoundBtn *_record;
    VoiceRecorderController *_recorder = nullptr;
    RecordRow *_row = nullptr;
    QPointer<QWidget> _rail;  // a LockRail heading the writing column
    QTimer *_holdTimer = nullptr;
    QVariantAnimation _morph;
    QVariantAnimation _waveTicker;
    QVariantAnimation _iconSwitch;
    bool _pointerDown = false;
    QPointF _pressAt;
    double _lock = 0;
    double _cancel = 0;
    bool _roundMode = false;
    bool _holdStarted = false;
    QPointer<CircleHoldController> _roundHold;
    VoicePhase _lastPhase = VoicePhase::idle;
    bool _hidFieldRow = false;
    std::optional<RecordingOrigin> _origin;
};
