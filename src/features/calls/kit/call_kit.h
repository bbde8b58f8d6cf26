#pragma once
// The call views' small kit: the row of call buttons (CallControlsPill over CallBtnDef), a bordered
// chip, a spinner, the three-bar speaking indicator (Equalizer) and the duration and participant
// count texts. Drawn on the fixed dark CallPalette; used by the lobby, tiles, plate, menus and the
// guild voice views.

#include <QColor>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class QFont;
class QPainter;
class QRectF;
class TokenSource;

enum class CallBtnKind { normal, on, off, danger };

/// "CallBtnKind." and the value's name.
QString callBtnKindName(CallBtnKind kind);

/// One button of a pill: a stroked 24-unit SVG path, its action and look.
struct CallBtnDef {
    QString icon;
    std::function<void()> onTap;
    CallBtnKind kind = CallBtnKind::normal;
    double rotation = 0;  // degrees about the icon's centre (the end button: 135)
    QString label = {};   // the accessible name of the icon-only button
};

/// A rounded box of the brand colour, moved `lift` (0 … 1) of the way to white, with `text`
/// centred in the ink that reads on the brand: the call views' brand buttons and marks.
void paintBrandLabel(QPainter &painter, const QRectF &box, double radius, const QFont &font, const QString &text,
                     double lift = 0);

/// A stroked 24-unit icon drawn into `box`, turned `degrees` about the box's centre.
void paintTurnedIcon(QPainter &painter, const QRectF &box, const QString &path, const QColor &color, double strokeWidth,
                     double degrees);

/// `path` with the diagonal that crosses it out (top-left to bottom-right of its box).
QString crossedOut(const QString &path);

/// "MM:SS" below an hour, else "H:MM:SS" (hours unpadded); negative counts as 0.
QString fmtCallDuration(qint64 seconds);
/// The count, a space and "участник" / "участника" / "участников" by the Russian plural rules.
QString participantsLabel(qint64 count);

/// A dark rounded panel holding a row of call buttons; an empty entry is a divider line.
/// Buttons are children named "CallPillButton" (property "kind": callBtnKindName), dividers
/// "CallPillDivider", in entry order.
class CallControlsPill : public QWidget {
public:
    explicit CallControlsPill(QList<std::optional<CallBtnDef>> buttons, QWidget *parent = nullptr);

    /// Replaces the row; buttons at the same place keep their widget (and hover).
    void setButtons(QList<std::optional<CallBtnDef>> buttons);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _layout();

    QList<QWidget *> _items;
};

/// Its children in a row inside a near-black box with a 1-pixel border and radius 8.
class CallChip : public QWidget {
public:
    explicit CallChip(QList<QWidget *> children, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

/// An arc of 1.4 pi turning once per 900 ms, only while shown. Fills the box its parent gives.
class CallSpinner : public QWidget {
public:
    CallSpinner(QColor color, double strokeWidth, QWidget *parent = nullptr);

    bool isTurning() const { return _c.state() == QAbstractAnimation::Running; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor _color;
    double _stroke;
    QVariantAnimation _c;
};

/// Three bars that move while `active`; still at half height while inactive or when the window
/// asks for reduced motion (read from the window's state, followed while shown). Always 11 wide.
class Equalizer : public QWidget {
public:
    Equalizer(QColor color, bool active, double height, QWidget *parent = nullptr);

    void setActive(bool active);
    bool isActive() const { return _active; }
    void setColor(QColor color);
    /// The height of bar `index` (0 … 2) at the controller's current value.
    double barHeight(int index) const;
    bool isMoving() const { return _c && _c->state() == QAbstractAnimation::Running; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void _sync();
    void _watchMotion();

    QColor _color;
    bool _active;
    double _height;
    QVariantAnimation *_c = nullptr;  // made on first use
    QPointer<TokenSource> _source;
    QMetaObject::Connection _motion;
};
