#pragma once
// ActivityCard: what a user is doing right now, as that user's client publishes it. Music and
// video show the artwork, title, artist, a live progress bar with elapsed and total time and,
// with an action address, a "Слушать" button; games show the game and the minutes played. The
// card keeps its own clock (a wall-clock anchor plus a monotonic stopwatch), so progress moves
// without new data and a change of the system clock does not move it.

#include "models/activity.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>

class TokenSource;
struct ThemeTokens;

class ActivityCard : public QWidget {
public:
    /// Unix milliseconds; the system clock unless a test passes another.
    using WallClock = std::function<qint64()>;

    ActivityCard(TokenSource &tokens, Activity activity, QWidget *parent = nullptr, WallClock wall = {});

    /// Another activity: the clock is anchored again when its start differs, the artwork decoded
    /// again when its text differs.
    void setActivity(Activity activity);
    const Activity &activity() const { return _activity; }

    /// The card's time: the anchor plus the stopwatch.
    qint64 _nowMs() const;
    /// One tick of the 1 s clock: redraws only when the shown value changed.
    void _onTick();
    /// Times the card redrew for a new clock value (tests read it).
    int clockRedraws() const { return _clockRedraws; }
    /// Whether the 1 s clock runs: only while the card is shown and its value can change.
    bool ticking() const { return _ticker.isActive(); }
    bool hasArtwork() const { return !_art.isNull(); }
    /// The listen button's place, empty without one.
    QRectF listenButtonRect() const;
    /// The texts drawn now, for tests and the screen reader: heading, title, details line
    /// (artist or game details) and time ("3:35 / 3:35" or empty).
    struct Texts {
        QString heading, title, details, time;
    };
    Texts texts() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Layout;
    Layout _layout(double width) const;
    void _anchor();
    void _decodeArt();
    void _syncTicker();
    void _open();
    void _refreshAccessibleName();
    double _artSide() const;

    TokenSource &_tokens;
    Activity _activity;
    WallClock _wall;
    qint64 _anchorMs = 0;
    QElapsedTimer _stopwatch;
    QTimer _ticker;
    QImage _art;  // kept while a new one decodes
    quint64 _artRequest = 0;
    qint64 _lastTick = -1;
    int _clockRedraws = 0;
    bool _pressedOnButton = false;
};
