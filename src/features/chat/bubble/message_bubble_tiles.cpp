// MessageRowList's tiles: the machines of the round videos, the GIF stars and the transcript
// clocks of the rows in view, the player's ticks that repaint only the current clip's tile, and
// the tiles' gestures (play, seek, transcribe, scrub, apply).

#include "features/chat/bubble/message_bubble.h"

#include "app/module_scope.h"
#include "features/chat/bubble/circle_tile.h"
#include "features/chat/bubble/favorite_star.h"
#include "features/chat/bubble/message_bubble_layout.h"
#include "features/chat/bubble/tiles_metrics.h"
#include "features/chat/bubble/voice_tile.h"
#include "state/app_state.h"
#include "state/playback_service.h"

#include <QScrollBar>
#include <QSet>
#include <QVariantAnimation>

#include <algorithm>

// The pool of the enclosing module scope comes first. Only without a scope does the list make its
// own, once, and hand the same one to later calls. Each CircleTile gets this reference when it is
// built, so the pool has to outlive the tiles.
CirclePreviewPool &MessageRowList::circlePool() {
    if (ModuleScope *scope = ModuleScope::find(this)) return scope->value<CirclePreviewPool>();
    if (!_ownPool) _ownPool = std::make_unique<CirclePreviewPool>();
    return *_ownPool;
}

// An absent key gives a null clock and so false. So does a clock that _disposeTiles has stopped
// but left in the map.
bool MessageRowList::tileClockRunning(const QString &key) const {
    const QVariantAnimation *clock = _clocks.value(key);
    return clock && clock->state() == QAbstractAnimation::Running;
}

// The rect is in the row's own coordinates, and the row is looked up by key at each call, so a row
// that has moved is repainted where it sits now and one that is gone is ignored. A 40x40 rect at
// (10, 5) in a row at (0, 100) updates 44x44 at (8, 103), with 2 to spare on each side.
void MessageRowList::_repaintKeyRect(const QString &key, const QRectF &rect) {
    const int row = _source->rowOf(key);
    if (row < 0) return;
    _list->viewport()->update(rect.translated(_list->rowRect(row).topLeft()).toAlignedRect().adjusted(-2, -2, 2, 2));
}

// Works as a mark and sweep. The walk over the rows in view collects the keys that need a circle,
// star or clock and makes what is missing; the three loops at the end drop whatever was not
// collected. A hidden list collects nothing, so everything goes.
void MessageRowList::_syncTiles() {
    _watchPlayback();  // the window's player may have come into being since the last look
    QSet<QString> circles, stars, clocks;
    if (isVisible()) {
        const auto [first, last] = _list->visibleRows();
        const QRectF viewport(_list->viewport()->rect());
        const bool reduced = _state.motionReduced();
        const double dpr = devicePixelRatioF();
        for (int r = first; r <= last && r >= 0; ++r) {
            const QString key = _source->rowKey(r);
            const auto L = _source->lastLayout(key);
            // A row without a layout has no boxes yet. Its key stays uncollected, so tiles it may
            // still have are swept below.
            if (!L) continue;
            const QRectF rowRect = _list->rowRect(r);
            if (!L->circleBox.isEmpty()) {
                circles.insert(key);
                const Message &m = _source->message(r);
                CircleTile *tile = _circles.value(key);
                if (!tile) {
                    _ensurePictures();
                    tile = new CircleTile(
                        _state, m, isOwnMessage(m, _state.myUserId()), circlePool(),
                        CircleMedia{.engine = _pictures.engine, .gate = _pictures.gate, .cache = _pictures.media},
                        this);
                    const QRectF box = L->circleBox;
                    tile->repaint = [this, key, box] { _repaintKeyRect(key, box); };
                    _circles.insert(key, tile);
                } else if (!(tile->message().circle == m.circle) || tile->message().id != m.id) {
                    // Only another id or another circle reaches the tile, so a pass that finds the
                    // same message leaves it alone.
                    tile->setMessage(m);
                }
                // In device pixels: a 200x200 box at a ratio of 1.5 asks for 300x300.
                tile->setTargetSize((L->circleBox.size() * dpr).toSize());
                const QRectF box = L->circleBox.translated(rowRect.topLeft());
                const QRectF seen = box.intersected(viewport);
                const double area = box.width() * box.height();
                // The tile is told the share of its area inside the viewport: a 200x200 box with
                // its lower half cut off gives 0.5, one wholly outside gives 0.
                tile->_onVisibilityChanged(area > 0 ? seen.width() * seen.height() / area : 0);
            }
            if (!L->starBox.isEmpty()) {
                stars.insert(key);
                FavoriteStar *star = _stars.value(key);
                if (!star) {
                    star = new FavoriteStar(L->starActive, tiles::kStarSize, this);
                    const QRectF box = L->starBox;
                    connect(star, &FavoriteStar::frame, this, [this, key, box] { _repaintKeyRect(key, box); });
                    _stars.insert(key, star);
                } else {
                    star->setActive(L->starActive, reduced);
                }
            }
            // With reduced motion the key is not collected, so a clock already running for the row
            // is stopped by the last sweep.
            if (L->transcriptAnimates && !reduced) {
                clocks.insert(key);
                if (!_clocks.contains(key)) {
                    auto *clock = new QVariantAnimation(this);
                    clock->setStartValue(0.0);
                    clock->setEndValue(1.0);
                    clock->setDuration(tiles::kTileClockMs);
                    clock->setLoopCount(-1);
                    // The value from 0 to 1 is not read here; each change is just a beat that
                    // repaints the whole row. The loop count of -1 keeps it going until the sweep
                    // stops it.
                    connect(clock, &QVariantAnimation::valueChanged, this, [this, key] {
                        const int row = _source->rowOf(key);
                        if (row >= 0) _list->viewport()->update(_list->rowRect(row).toAlignedRect());
                    });
                    clock->start();
                    _clocks.insert(key, clock);
                }
            }
        }
    }
    for (auto it = _circles.begin(); it != _circles.end();) {
        if (circles.contains(it.key())) {
            ++it;
            continue;
        }
        CircleTile *tile = it.value();
        // erase() returns the next entry, so the loop steps forward only for tiles it keeps. The
        // pointer is taken out first because the iterator is invalid afterwards.
        it = _circles.erase(it);
        tile->dispose();
        // Deletion waits for the event loop, so a call of this tile that is still on the stack can
        // finish.
        tile->deleteLater();
    }
    for (auto it = _stars.begin(); it != _stars.end();) {
        if (stars.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->deleteLater();
        it = _stars.erase(it);
    }
    for (auto it = _clocks.begin(); it != _clocks.end();) {
        if (clocks.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->stop();
        it.value()->deleteLater();
        it = _clocks.erase(it);
    }
}

// Nothing is deleted here: the clocks are Qt children of the list and go with it. Circles leave
// the map at once, so later lookups by key find none.
void MessageRowList::_disposeTiles() {
    for (CircleTile *tile : std::as_const(_circles)) tile->dispose();
    _circles.clear();
    for (QVariantAnimation *clock : std::as_const(_clocks)) clock->stop();
}

// Runs often during playback, so it touches only rows in view whose tile belongs to the current
// clip, and does nothing when no clip is set.
void MessageRowList::_onPlaybackTick() {
    PlaybackService &player = _state.playback();
    if (!player.nowPlaying) return;
    const NowPlaying &now = *player.nowPlaying;
    const auto [first, last] = _list->visibleRows();
    for (int r = first; r <= last && r >= 0; ++r) {
        const QString key = _source->rowKey(r);
        const auto L = _source->lastLayout(key);
        if (!L) continue;
        if (!L->voiceBox.isEmpty() && now.kind == PlaybackKind::voice && VoiceTile::_mine(&now, _source->message(r))) {
            _repaintKeyRect(key, L->voiceBox);
            ++_voiceRepaints;
        } else if (!L->circleBox.isEmpty()) {
            // The tile may not exist yet for a row that has just scrolled in; the next _syncTiles
            // makes it.
            if (const CircleTile *tile = _circles.value(key); tile && tile->_mine()) _repaintKeyRect(key, L->circleBox);
        }
    }
}

// Unlike a tick, this does not ask whose clip is current: the tile that has just lost the player
// must be redrawn too, and it no longer matches nowPlaying.
void MessageRowList::_onPlaybackChanged() {
    // The play state and the current clip are read at paint: repaint the tiles in view.
    const auto [first, last] = _list->visibleRows();
    for (int r = first; r <= last && r >= 0; ++r) {
        const QString key = _source->rowKey(r);
        const auto L = _source->lastLayout(key);
        if (!L) continue;
        if (!L->voiceBox.isEmpty()) _repaintKeyRect(key, L->voiceBox);
        if (!L->circleBox.isEmpty()) _repaintKeyRect(key, L->circleBox);
    }
}

// ---- Gestures ----------------------------------------------------------------------------------

bool MessageRowList::_tileDown(Press &press, const MessageRowLayout &layout) {
    // True means the tile has taken the press. An element without an action, a missing player or a
    // clip that is not the current one gives false.
    const RowAction *action = layout.action(press.hit.element);
    if (!action || !_state.hasPlayback()) return false;
    const QPointF rowAt = _list->rowRect(press.row).topLeft();
    if (action->kind == RowAction::Kind::voiceWave) {
        PlaybackService &player = _state.playback();
        const Message &m = _source->message(press.row);
        if (!VoiceTile::_mine(player.nowPlaying ? &*player.nowPlaying : nullptr, m)) return false;
        press.seeking = true;
        // The box is kept in viewport coordinates from the moment of the press, so the moves that
        // follow are all measured against the same place.
        press.seekBox = layout.voiceWave.translated(rowAt);
        // Seeks at once to the touch point, so a press without any drag also seeks.
        _tileMove(press, press.at);
        return true;
    }
    if (action->kind == RowAction::Kind::circleTap) {
        CircleTile *tile = _circles.value(press.key);
        if (!tile || !tile->_mine()) return false;
        // Only a candidate so far: _tileMove decides whether the drag is long enough to claim it.
        press.scrubbing = true;
        press.seekBox = layout.circleBox.translated(rowAt);
        return true;
    }
    return false;
}

void MessageRowList::_tileMove(Press &press, QPointF at) {
    if (press.seeking) {
        const double w = press.seekBox.width();
        if (w <= 0 || !_state.hasPlayback()) return;
        // With the box's left edge at 50 and a width of 200, x = 150 seeks to 0.5. Points past
        // either end are held at 0 or 1.
        runQuietly(_state.playback().seekFraction(std::clamp((at.x() - press.seekBox.left()) / w, 0.0, 1.0)));
        return;
    }
    if (!press.scrubbing) return;
    // A drag farther than 8 from the touch point claims the gesture; a shorter one stays a tap.
    const QPointF d = at - press.at;
    if (!press.scrubClaimed && std::hypot(d.x(), d.y()) <= tiles::kCircleScrubSlop) return;
    // Stays set for the rest of the press, so dragging back near the start goes on scrubbing. A
    // move of (3, 4) is 5 long and claims nothing; (6, 8) is 10 long and does.
    press.scrubClaimed = true;
    if (CircleTile *tile = _circles.value(press.key)) tile->_scrubTo(at - press.seekBox.topLeft());
}

// A circle press that never left the slop returns false, so it can still end as a tap. Only a
// claimed scrub needs scrubEnd().
bool MessageRowList::_tileUp(const Press &press, QPointF) {
    if (press.seeking) return true;
    if (press.scrubbing && press.scrubClaimed) {
        if (CircleTile *tile = _circles.value(press.key)) tile->scrubEnd();
        return true;
    }
    return false;
}

void MessageRowList::_onTileTap(const Press &press, const RowAction &action, const Message &m) {
    using K = RowAction::Kind;
    switch (action.kind) {
    case K::voicePlay: VoiceTile::_toggle(_state, m); return;
    case K::voiceTranscribe: _state.toggleTranscript(m); return;
    case K::circleTap:
        if (CircleTile *tile = _circles.value(press.key)) tile->_onTap();
        return;
    case K::eqApply:
        if (m.text) {
            // Text that does not parse as a share gives no gains, and nothing is applied.
            if (const std::optional<QList<double>> gains = AppState::parseEqShare(*m.text)) _state.applyEqShare(*gains);
        }
        return;
    default: return;  // the waveform of a note that is not playing neither seeks nor starts
    }
}
