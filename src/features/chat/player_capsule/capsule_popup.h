#pragma once
// CapsulePopup: a panel of the player capsule (the speed menu, the equaliser panel) shown in the
// window's RootOverlay and kept attached to the control that opened it. The panel's entry takes
// pointer events only over the panel itself, so the control under it keeps its hover; a second,
// mouse-transparent entry paints the panel's shadow. Control and panel form one tap group: a
// press anywhere outside both reports `onOutside`. A placement may ask for a tap catcher over the
// whole window instead (the narrow equaliser panel), which takes every press outside the panel.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

class AppState;

namespace capsule {

struct PopupPlace {
    QRect panel;           // in window coordinates
    bool catcher = false;  // a layer over the whole window takes the presses outside the panel
};

class CapsulePopup : public QObject {
    Q_OBJECT
public:
    /// `place` gets the anchor's box and the window's size, both in window coordinates, and the
    /// content's size hint. `content` is made at each show and deleted at each hide.
    using Place = std::function<PopupPlace(QRect anchor, QSize window, QSize content)>;
    CapsulePopup(AppState &state, QWidget *anchor, std::function<QWidget *()> makeContent, Place place,
                 std::function<void()> onOutside);
    ~CapsulePopup() override;

    void show();
    void hide();
    bool isShown() const { return _layer != nullptr; }
    QWidget *content() const { return _content; }
    /// The layer holding the panel (the RootOverlay entry), while shown.
    QWidget *layer() const { return _layer; }
    /// The last placement; empty while hidden.
    PopupPlace placed() const { return _placed; }
    /// Places the panel again (after the anchor moved or the content's size changed).
    void relayout();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _watchAnchorChain(bool on);

    AppState &_state;
    QPointer<QWidget> _anchor;
    std::function<QWidget *()> _make;
    Place _place;
    std::function<void()> _onOutside;
    QPointer<QWidget> _layer;
    QPointer<QWidget> _shadow;
    QPointer<QWidget> _content;
    QList<QPointer<QWidget>> _watched;
    PopupPlace _placed;
    const QEvent *_lastPress = nullptr;
    quint64 _lastPressTime = 0;
};

}  // namespace capsule
