#pragma once
// The one-line card above the chat's messages while the open chat has a running call: the call's
// status and running time, who takes part, and "Открыть", which brings the call window back.

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class AppState;
class QLabel;

/// What the plate shows of the call engine.
struct CallPlateLook {
    bool shown = false;   // a call of the open chat that has not ended
    bool active = false;  // answered: the status line runs the clock
    qint64 seconds = 0;   // since answered
    int count = 0;        // participants, the user included
    QStringList names;    // the first three participants' names
    bool operator==(const CallPlateLook &) const = default;
};

class CallPlate : public QWidget {
public:
    explicit CallPlate(AppState &state, QWidget *parent = nullptr);

    /// What the plate shows for `state` now.
    static CallPlateLook lookOf(const AppState &state);
    /// The avatar stack's width for `n` avatars: (n − 1) × 13 + 20; 0 for none.
    static double stackWidth(int n);

    QString statusText() const;
    QString countText() const;
    const CallPlateLook &look() const { return _look; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _apply(const CallPlateLook &look);
    void _layout();

    AppState &_state;
    CallPlateLook _look;
    QWidget *_stack;
    QWidget *_open;
};
