#pragma once
// Glass with live blur: BackdropGroup (what lies behind a set of glass surfaces, captured and
// blurred once per change), BackdropGlass / LiquidGlass (a translucent plate over the blurred
// backdrop, with a hairline border and an optional shadow) and liveBackdropBlur.
//
// Live blur never runs per frame: a group captures its source widget's own painting and blurs it
// only when the group is invalidated (the source's owner calls invalidate() when what it paints
// changes; a resize of the source does it by itself), or when a surface of its own moves to a new
// place (ungrouped surfaces) — grouped surfaces share one blurred capture and only crop it.

#include "theme/theme_tokens.h"

#include <QHash>
#include <QImage>
#include <QMarginsF>
#include <QPointer>
#include <QWidget>

#include <optional>

class GlassSettings;
class TokenSource;

/// A piece of a blurred backdrop: draw `source` (device pixels) of `image`.
struct BackdropPiece {
    QImage image;
    QRectF source;
    bool isNull() const { return image.isNull(); }
};

class BackdropGroup : public QObject {
    Q_OBJECT
public:
    /// `source` paints what lies behind the group's surfaces; the group is its child.
    explicit BackdropGroup(QWidget *source);

    QWidget *source() const { return _source; }
    /// What the source paints has changed: every blurred capture is dropped.
    void invalidate();

    /// The blurred backdrop behind `surface` (its whole rectangle) at Gaussian `sigma` logical
    /// pixels. Grouped surfaces share one capture of the whole source; an ungrouped one gets a
    /// capture of its own rectangle. Null when there is no source or nothing overlaps it.
    BackdropPiece behind(const QWidget *surface, double sigma, bool grouped);

    /// Counters for tests and the performance log: captures of the source, and blurs run.
    int captureCount() const { return _captures; }
    int blurCount() const { return _blurs; }

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry {
        quint64 revision = 0;
        QRect rect;  // in source coordinates
        double sigma = 0;
        qreal dpr = 1;
        QImage blurred;  // covers `rect` plus `margin` on each side, clamped to the source
        QRect covered;   // the source rectangle that `blurred` shows
    };
    QImage _capture(const QRect &sourceRect, qreal dpr);
    QRect _rectInSource(const QWidget *surface) const;

    QPointer<QWidget> _source;
    quint64 _revision = 1;
    Entry _shared;
    QHash<const QObject *, Entry> _own;
    int _captures = 0;
    int _blurs = 0;
};

struct BackdropGlassArgs {
    double radius = 0;                          // corner radius
    double blur = 0;                            // Gaussian sigma of the live blur
    double opacity = 0;                         // requested minimum plate alpha; < 0.3 requests nothing
    std::optional<QColor> tint = std::nullopt;  // replaces the computed plate colour
    std::optional<QMarginsF> padding = std::nullopt;
    std::optional<double> width = std::nullopt;  // of the plate
    std::optional<double> height = std::nullopt;
    bool shadow = false;
    bool grouped = false;            // share the group's one backdrop capture
    BackdropGroup *group = nullptr;  // what lies behind; none: no blur to show
};

class BackdropGlass : public QWidget {
public:
    /// How a surface is drawn for the given settings: the effective blur, plate and shadow.
    struct Look {
        double sigma = 0;  // 0: no blur layer at all
        double plateAlpha = 0;
        QColor plate;
        QColor border;
        bool shadow = false;
    };
    static Look lookFor(const BackdropGlassArgs &args, const GlassSettings &glass, bool dark);

    /// The shadow under a glass surface with `shadow` set and live blur on.
    static BoxShadow shadowStyle();

    BackdropGlass(TokenSource &tokens, GlassSettings &glass, BackdropGlassArgs args, QWidget *child = nullptr,
                  QWidget *parent = nullptr);

    /// Replaces the child (the old one is deleted); the glass lays it out inside its padding.
    void setChild(QWidget *child);
    QWidget *child() const { return _child; }
    void setArgs(BackdropGlassArgs args);
    const BackdropGlassArgs &args() const { return _args; }
    Look look() const;
    /// The plate's rectangle inside the widget (the rest is room for the shadow).
    QRectF plateRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    QMarginsF _outerMargins() const;
    void _layoutChild();
    void _applyFixedSize();

    TokenSource &_tokens;
    GlassSettings &_glass;
    BackdropGlassArgs _args;
    QPointer<QWidget> _child;
    QMetaObject::Connection _groupConnection;
};

/// The same surface under the name some screens use; every parameter is passed through.
class LiquidGlass : public BackdropGlass {
public:
    using BackdropGlass::BackdropGlass;
};

inline constexpr double kLiveBackdropSigma = 14;

/// `child` itself when live blur is off (either reason); otherwise a new widget that shows
/// `child` over the blurred backdrop (sigma 14) of `group`. The result takes ownership of `child`.
QWidget *liveBackdropBlur(QWidget *child, GlassSettings &glass, BackdropGroup *group, bool grouped = false);
