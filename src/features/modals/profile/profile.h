#pragma once
// The profile card: ProfileModal, shown over the whole window while the state's open modal is
// "profile" (the own profile or another user's), with its action strip, safety card, QR card,
// item menu and the shared media browser. Other features include this header only.

#include "features/modals/profile/profile_face.h"
#include "features/modals/profile/profile_qr.h"
#include "features/modals/profile/shared_media_browser.h"
#include "widgets/dialog_top.h"

#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <optional>

class AppState;
class GlassPanel;
class QScrollArea;
class QVBoxLayout;
class SystemAwareHorizontalDrag;

class ProfileModal : public QWidget {
    Q_OBJECT
public:
    explicit ProfileModal(AppState &state, QWidget *parent = nullptr);

    const ProfileFace &face() const { return _face; }
    /// How often the card's body was rebuilt (the first build included).
    int buildCount() const { return _builds; }
    GlassPanel *panel() const { return _panel; }
    QScrollArea *scrollArea() const { return _scroll; }
    SharedMediaBrowser *browser() const { return _browser; }
    ProfileQrOverlay *qrCard() const { return _qr; }
    QWidget *contextMenu() const { return _menu; }
    /// Null until items are first selected on this card.
    ProfileSelBar *selectionBar() const { return _selBar; }
    SystemAwareHorizontalDrag *dragArea() const { return _drag; }
    /// Ends a drag from the left edge at `velocityX` (px/s).
    void endEdgeDrag(double velocityX);

    void openQr();
    void closeQr();
    void openCtx(QPointF globalPos, const Message &message);
    void closeCtx();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _rebuild(const ProfileFace &face);
    void _buildTop(QVBoxLayout *column);
    void _buildInfoCard(QVBoxLayout *column);
    void _layout();
    void _placeSelBar();
    void _onPresence(const QString &userId);
    void _syncOverlays();

    AppState &_state;
    ProfileFace _face;
    int _builds = 0;
    bool _qrOpen = false;
    std::optional<QPointF> _ctxPos;  // window coordinates
    std::optional<Message> _ctxMsg;
    bool _pressOnScrim = false;
    bool _builtOutsideWindow = false;  // the body was built before the card had a parent
    SystemAwareHorizontalDrag *_drag = nullptr;
    QWidget *_stack = nullptr;
    GlassPanel *_panel = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_body = nullptr;
    QWidget *_top = nullptr;  // everything above the activity, rebuilt with the face
    QWidget *_activity = nullptr;
    SharedMediaBrowser *_browser = nullptr;
    QWidget *_bottomSpace = nullptr;
    QPointer<ProfileQrOverlay> _qr;
    QPointer<QWidget> _menu;
    ProfileSelBar *_selBar = nullptr;
    DialogTop _panelTop;  // the panel keeps its top while its body loads and its tabs change
};

// What tests read of the item menu and the about row.
QStringList profCtxMenuLabels(const QWidget *menu);
QRectF profCtxMenuRect(const QWidget *menu);
void profCtxMenuPress(QWidget *menu, const QString &label);
int profileAboutLines(const QWidget *modal);

/// The factory of the shell's and the root's "ProfileModal" slots.
QWidget *makeProfileModal(AppState &state, QWidget *parent);
