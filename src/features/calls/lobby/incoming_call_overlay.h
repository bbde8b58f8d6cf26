#pragma once
// The card at the top of the window that announces a ringing call: the caller's initial, name
// and the kind of call, with decline, accept-with-video and accept. The shells show it while the
// state says a call rings in the window; it keeps no state of its own.

#include "models/call_records.h"

#include <QColor>
#include <QWidget>

#include <functional>

class IncomingCallOverlay : public QWidget {
public:
    IncomingCallOverlay(IncomingRing ring, QColor accent, std::function<void()> onAccept,
                        std::function<void()> onDecline, std::function<void()> onAcceptVideo,
                        QWidget *parent = nullptr);

    /// The ring's initials, else the caller name's first character upper-cased, else "?".
    static QString badgeText(const IncomingRing &ring);
    /// Shows another ring in place of the one it was made with.
    void setRing(IncomingRing ring);
    QString title() const;
    QString subtitle() const;

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _layout();

    IncomingRing _ring;
    QColor _accent;
    QList<QWidget *> _buttons;  // decline, video, accept
};
