#pragma once
// ProfileMusicBar: the row of a profile's pinned track, with a play button that follows the
// window's player; editable on the own profile (pin a track, remove it). Placed by the profile
// modal and the account settings.

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

class AppState;
class PlaybackService;

class ProfileMusicBar : public QWidget {
public:
    /// `url` empty: no track pinned. `kitStyle`: the settings kit's look (plates).
    ProfileMusicBar(AppState &state, bool editable, QString url, QString title, bool kitStyle,
                    QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    /// The play button: observes the player and redraws on each of its notifications.
    class PlayButton : public QWidget {
    public:
        PlayButton(AppState &state, QString url, QString title, bool kitStyle, QWidget *parent);
        /// The player's clip is this bar's track: message "profile-music" and the same address.
        bool _thisTrack() const;
        /// The track is current and the player plays.
        bool showsPause() const;
        QSize sizeHint() const override;

    protected:
        void paintEvent(QPaintEvent *event) override;
        void mousePressEvent(QMouseEvent *event) override;

    private:
        AppState &_state;
        QString _url;
        QString _title;
        bool _kitStyle;
    };

    PlayButton *playButton() const { return _play; }
    QString labelText() const;
    /// "Добавить", "Убрать", or empty when not editable.
    QString actionText() const;
    QRectF actionRect() const { return _actionRect; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _layout();

    AppState &_state;
    bool _editable;
    QString _url;
    QString _title;
    bool _kitStyle;
    PlayButton *_play = nullptr;
    QRectF _labelRect;
    QRectF _actionRect;
};

/// The own profile's bar, editable, rebuilt whenever the pinned track changes.
QWidget *makeOwnProfileMusicBar(AppState &state, bool kitStyle, QWidget *parent = nullptr);
