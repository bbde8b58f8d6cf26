#pragma once
// The gift pages' overlays: the gift dialog and the bottom sheet (popup routes on the nearest gift
// page stack), and the snack bar at a page's foot that reports failed actions.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

/// The box of a gift dialog in a window of `window`: min(width, W − 32) wide, `height` clamped to
/// 200..H − 48 high, centred.
QRect giftDialogBox(QSize window, int height, int width);

/// A dialog route: the barrier (black at 70 %, labelled "Закрыть", a tap on it does nothing) and
/// the box holding the child, which closes it with closeGiftOverlay.
class GiftDialog : public QWidget {
public:
    GiftDialog(QWidget *child, int height, int width, QWidget *parent = nullptr);
    QWidget *box() const { return _box; }
    /// The box's place when fully open.
    QRect boxRect() const { return giftDialogBox(size(), _height, _width); }
    /// Shows it open at once (still pictures).
    void skipOpening();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _place();

    QWidget *_box;
    int _height;
    int _width;
    QVariantAnimation _open;
};

/// A bottom sheet route in the card fill, `heightFraction` of the window high; a tap outside or
/// a drag down closes it.
class GiftSheet : public QWidget {
public:
    GiftSheet(QWidget *child, double heightFraction, QWidget *parent = nullptr);
    QWidget *sheet() const { return _sheet; }
    /// Shows it open at once (still pictures).
    void skipOpening();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _place();

    QWidget *_sheet;
    double _fraction;
    QVariantAnimation _open;
    std::optional<int> _dragFrom;
    int _drag = 0;
};

/// Shows `child` in a gift dialog on the nearest gift page stack of `context` (the window's root
/// navigator outside one); completes with what the child closes it with.
QCoro::Task<QVariant> showGiftDialog(QWidget *context, QWidget *child, int height, int width = 420);
/// Shows `child` in a bottom sheet the same way; empty when closed from outside.
QCoro::Task<QVariant> showGiftSheet(QWidget *context, QWidget *child, double heightFraction);
/// Closes the dialog or sheet that holds `inside` with `result`; false when there is none on top.
bool closeGiftOverlay(QWidget *inside, QVariant result = {});

/// A page with a snack bar at its foot: the page fills the host, the bar shows over its foot for
/// 4 s and the newest text replaces the one shown.
class GiftSnackHost : public QWidget {
public:
    explicit GiftSnackHost(QWidget *page, QWidget *parent = nullptr);
    void showSnack(const QString &text);
    /// The text shown now; empty when no bar is up.
    QString snackText() const { return _bar->isVisible() ? _text : QString(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _place();

    QPointer<QWidget> _page;
    QWidget *_bar;
    QString _text;
    QTimer _hide;
};

/// The snack bar of the nearest host of `widget`, or the window's toast without one (a card in a
/// chat row).
void giftSnack(QWidget *widget, const QString &text);
