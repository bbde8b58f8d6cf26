/*
 * Moves one hold through its states and emits changed() after each accepted step, so that
 * listeners read the flags again. Once cancelled or finished, a hold refuses further progress;
 * once locked it ignores finish() and ends through finishNow() or cancelNow().
 */
#include "features/chat/circle_hold_controller.h"

void CircleHoldController::update(double progress) {
    if (_locked || _cancelled || _finished) return;
    const bool lock = progress >= 1;
    // Repeated progress is dropped, but 1 or more must still get through to lock.
    if (progress == _progress && !lock) return;
    _progress = progress;
    if (lock) _locked = true;
    Q_EMIT changed();
}

void CircleHoldController::tick(const QString &label) {
    if (label == _timeLabel) return;
    _timeLabel = label;
    Q_EMIT changed();
}

void CircleHoldController::cancelNow() {
    if (_cancelled || _finished) return;
    _cancelled = true;
    Q_EMIT changed();
}

void CircleHoldController::finish() {
    if (_locked || _cancelled || _finished) return;
    _finished = true;
    Q_EMIT changed();
}

void CircleHoldController::finishNow() {
    if (_cancelled || _finished) return;
    _finished = true;
    Q_EMIT changed();
}

void CircleHoldController::pauseToggle() {
    if (!_locked) return;
    _paused = !_paused;
    Q_EMIT changed();
}

void CircleHoldController::lockAfterEarlyFinish() {
    if (!_finished && _locked) return;
    _finished = false;
    _locked = true;
    Q_EMIT changed();
}
