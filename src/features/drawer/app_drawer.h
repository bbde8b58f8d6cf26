#pragma once
// AppDrawer: the desktop side menu over a dimming scrim, with the own profile card, the grouped
// entries and the version line. The shell keeps it in its overlay stack at all times; it follows
// `AppState::overlays.drawerOpen` and draws nothing (and takes no input) while closed at rest.

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

class AppState;
class QPainter;
class QScrollArea;

/// `url` with the own photo version as its "v" parameter ("&v=" after an existing query, else
/// "?v="); unchanged for a version of 0 or less and for an empty address.
QString drawerBannerUrl(const QString &url, qint64 version);

class AppDrawer : public QWidget {
public:
    explicit AppDrawer(AppState &state, QWidget *parent = nullptr);
    ~AppDrawer() override;

    /// Drives the controller from the state and re-applies the entries and the header.
    void refresh();

    /// The controller's value, 0 (closed) to 1 (open).
    double controllerValue() const { return _t; }
    /// The panel's offset in panel widths (kSlideFrom closed, 0 open) and the scrim's opacity,
    /// now and at controller value `t` on the curve of the direction the controller last ran in.
    double slideOffset() const { return slideOffsetAt(_t); }
    double fade() const { return fadeAt(_t); }
    double slideOffsetAt(double t) const;
    double fadeAt(double t) const;
    bool isAnimating() const { return _c.state() == QAbstractAnimation::Running; }

    /// The labels of the entries shown, group after group, and the number of groups.
    QStringList entryLabels() const;
    int groupCount() const;
    /// The address the header loads its banner from (empty without a banner photo).
    QString bannerAddress() const;
    /// The night-mode switch's value, 0 to 1.
    double toggleValue() const;
    /// Where the panel sits when open, in the drawer's coordinates.
    QRectF panelRect() const;
    QWidget *panel() const;

    /// A banner picture that stands for the loaded one (the gallery has no media layer).
    void setBannerPicture(const QImage &picture);
    /// The panel's picture the slide moves (grabbed as the slide starts).
    const QPixmap &slidePicture() const { return _picture; }
    /// Paints one frame of the slide at controller value `t` from the cached panel picture (the
    /// slide's own paint; the benchmark calls it).
    void paintFrame(QPainter &painter, double t);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    class Content;

    void _runTo(double target);
    void _snapShut();
    void _onStopped();
    void _layoutPanel();
    void _grabPicture();
    QRect _opaqueCore() const;
    static void _fillScrim(QPainter &painter, const QRect &area, const QColor &scrim);
    void _applyInput();

    AppState &_state;
    QVariantAnimation _c;
    double _t = 0;              // the controller's value
    bool _forward = true;       // the direction it last ran in (picks the slide curve)
    bool _snapping = false;     // set only while the controller is being snapped shut
    QWidget *_panel = nullptr;  // the glass panel with the scrolling content
    Content *_content = nullptr;
    QPixmap _picture;    // the panel as painted, slid while the controller moves
    QRect _pictureCore;  // the part of the picture that hides what is under it (may be none)
    bool _pictureStale = true;
};

QWidget *makeAppDrawer(AppState &state, QWidget *parent);
