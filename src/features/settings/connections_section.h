#pragma once
// The connections page of the settings: what the user's activity publishes now (the now-live
// card) and the switches of its sources. Inside features/settings only; the section table and
// the gallery make it.

#include "models/activity.h"

#include <QFutureWatcher>
#include <QImage>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class AppState;

namespace settings {

enum class NowLiveIcon { antenna, music, play, gamepad };

/// The card's texts for an activity (none or an empty kind: nothing is live). Translated now.
struct NowLiveText {
    bool live = false;
    QString headline;
    QString line;
    NowLiveIcon icon = NowLiveIcon::antenna;
    bool operator==(const NowLiveText &) const = default;
};
NowLiveText nowLiveText(const std::optional<Activity> &activity);

/// The card: a 58 px tile (the cover, else the icon on its gradient), the status line, the
/// headline and the second line. Follows only the own activity of the window's ActivityState.
class NowLiveCard : public QWidget {
    Q_OBJECT

public:
    explicit NowLiveCard(AppState &state, QWidget *parent = nullptr);

    const NowLiveText &text() const { return _text; }
    /// Whether a decoded cover is on the tile.
    bool showsCover() const { return !_cover.isNull(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _refresh();
    void _loadCover(const QString &art);

    AppState &_state;
    std::optional<Activity> _own;
    NowLiveText _text;
    QImage _cover;                // kept while the next one decodes
    QString _coverArt;            // the text the cover (or its decoding) is for
    QVariantAnimation _liveness;  // 0 idle .. 1 live, 300 ms
};

/// The section body of "connections".
QWidget *connectionsSection(AppState &state);

}  // namespace settings
