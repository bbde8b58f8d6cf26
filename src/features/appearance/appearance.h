#pragma once
// The appearance feature: the controls of the settings section "appearance", the stand-alone
// appearance page with its large live preview, and the small preview card of the phone layout.
// Every control calls one AppState setter; the previews show made-up sample data only and take
// no input.

#include "widgets/kit_form.h"

#include <QPointer>
#include <QWidget>

class AppState;
class KitRow;
class QTimer;

/// The settings section body "appearance": the controls as one form (the settings table's entry).
QWidget *appearanceSection(AppState &state);

/// The controls column of the appearance page: the section's controls without title, preview
/// link and autoplay switch, the palette as two rows of six, in a vertical scroll view.
QWidget *appearanceControls(AppState &state);

/// The row that resets the look with a confirmed double press: inert (at 0.45 opacity) while
/// the look is default, armed for 3 s by a first press, reset by a second one.
class AppearanceResetRow : public KitRowBase {
public:
    explicit AppearanceResetRow(AppState &state, QWidget *parent = nullptr);
    ~AppearanceResetRow() override;

    bool isArmed() const { return _armed; }
    /// The shown row (rebuilt whenever armed or the default test changes).
    KitRow *row() const { return _row; }
    /// The opacity the row is drawn at.
    double shownOpacity() const;
    /// The disarm timer; null until the first press.
    QTimer *disarmTimer() const;
    double dividerInset() const override;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _tap();
    void _disarm();
    void _rebuild();

    AppState &_state;
    bool _armed = false;
    bool _default = true;
    KitRow *_row = nullptr;
    QPointer<QTimer> _timer;
};

/// The full appearance page (the view table's "AppearancePage" slot): a bar with the back
/// button, the controls column and the large live preview.
class AppearancePage : public QWidget {
public:
    explicit AppearancePage(AppState &state, QWidget *parent = nullptr);

    QWidget *controls() const { return _controls; }
    QWidget *preview() const { return _preview; }
    QWidget *backButton() const { return _back; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _layout();

    AppState &_state;
    QWidget *_back = nullptr;
    QWidget *_controls = nullptr;
    QWidget *_preview = nullptr;
};

/// The view table's factory of the page.
QWidget *makeAppearancePage(AppState &state, QWidget *parent);

/// The small preview card: the wallpaper, a header plate, two sample bubbles and a composer
/// plate, in the current look. Callers pass a height of 176.
class AppearanceMiniPreview : public QWidget {
public:
    AppearanceMiniPreview(AppState &state, double height, QWidget *parent = nullptr);

    /// The wallpaper behind the card.
    QWidget *wallpaper() const { return _wallpaper; }
    /// The bubbles' text size now (13 x the font scale).
    double bubbleTextSize() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    AppState &_state;
    double _height;
    QWidget *_wallpaper = nullptr;
    QWidget *_face = nullptr;
};
