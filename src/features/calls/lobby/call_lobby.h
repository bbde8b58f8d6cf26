#pragma once
// The screen of a group call that the user started but has not joined yet: a camera preview that
// is never published, the microphone and camera choices, and the join and cancel actions. The
// call window shows it while the call waits in its lobby.

#include <QCoro/QCoroTask>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class CallControlsPill;
class QLabel;

namespace platform {
class RtcVideoTrack;
class RtcVideoView;
}  // namespace platform

class CallLobby : public QWidget {
public:
    CallLobby(QString title, QString error, std::function<void(bool micOn, bool camOn)> onJoin,
              std::function<void()> onCancel, QWidget *parent = nullptr);
    ~CallLobby() override;

    /// The preview box for a window of `window` size: min(width − 48, 420) wide, 16:9 tall or 9:16
    /// wide, its height held within 160 (tall) or 140 (wide) … 0.42 × the window's height, the
    /// lower bound winning.
    static QSizeF previewSize(QSizeF window);

    bool micOn() const { return _micOn; }
    bool camOn() const { return _camOn; }
    bool hasPreview() const { return bool(_preview); }
    /// What the preview box says without a picture ("Камера…", "Камера выключена"), or empty.
    QString previewText() const;

    QCoro::Task<> _toggleCam();
    void _join();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void _layout();

    QString _title;
    QString _error;
    std::function<void(bool, bool)> _onJoin;
    std::function<void()> _onCancel;
    bool _micOn = true;
    bool _camOn = false;
    std::shared_ptr<platform::RtcVideoTrack> _preview;
    int _generation = 0;

    QLabel *_titleLabel;
    QLabel *_subtitle;
    QWidget *_box;
    platform::RtcVideoView *_video;
    CallControlsPill *_pill;
    QLabel *_errorLabel;
    QWidget *_joinButton;
};
