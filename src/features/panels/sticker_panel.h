#pragma once
// StickerPanel: the composer's picker of emoji, stickers and GIFs. Four tabs share one tab bar
// and one search field; the tab, the GIF results, favourites and the recent lists live in
// AppState, so reopening finds the same tab (with an empty search field). On the desktop the
// chat panel shows it floating above the composer in a glass frame while the panel is open;
// embedded (the phone sheet) it is the bare column without the Escape handler.

#include "widgets/glass_surface.h"
#include "widgets/quiet_reshow.h"

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class AppState;
class QKeyEvent;
class SelectableEditableText;

struct StickerPanelArgs {
    bool embedded = false;
    std::function<void()> onPicked = {};  // run first on every choice
};

class StickerPanel : public QWidget {
    Q_OBJECT
public:
    StickerPanel(AppState &state, StickerPanelArgs args, QWidget *parent = nullptr);
    ~StickerPanel() override;

    /// Hides the panel and forgets what only an open panel keeps (the search text, a pending GIF
    /// search, the tab view's scroll place), so that show() opens it as a new panel would be:
    /// hosts keep one panel between openings instead of building it for each.
    void putAway();

    /// The widgets a press may land on without closing the panel (the composer).
    void setTapGroup(QList<QPointer<QWidget>> widgets) { _tapGroup = std::move(widgets); }

    void _setTab(const QString &key);
    void _onSearchChanged(const QString &text);
    /// The Escape handler; true when it closed the panel.
    bool _onKey(QKeyEvent &event);
    /// The GIF grid scrolled to `offset` of `maxExtent`.
    void _onGifScroll(double offset, double maxExtent);

    const QString &searchText() const { return _searchText; }
    bool gifTimerPending() const { return _gifTimer.isActive(); }
    void fireGifTimerForTests();
    /// The view under the search row.
    QWidget *content() const { return _contentView; }
    QString contentTab() const { return _contentTab; }
    /// The search field, made now if the user has not used it yet.
    SelectableEditableText *searchField() { return _ensureField(); }
    int builds() const { return _builds; }

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Slice;
    void _observe();
    void _refresh();
    void _content(const QString &tab);
    void _layout();
    QRectF _frameRect() const;
    void _fireGifSearch();
    SelectableEditableText *_ensureField();
    bool _inTapGroup(QWidget *widget) const;

    AppState &_state;
    StickerPanelArgs _args;
    QString _searchText;
    QTimer _gifTimer;
    std::optional<GlassPanelArgs> _frame;      // the glass panel it paints under its rows; none when embedded
    QWidget *_column;                          // what the rows lie on: the glass frame, or the panel when embedded
    QWidget *_header;                          // the tabs over the search row
    SelectableEditableText *_field = nullptr;  // made on first use
    QWidget *_contentView = nullptr;
    QString _contentTab;
    QList<QPointer<QWidget>> _tapGroup;
    QuietReshow _quietChildren;                             // the children while the panel is put away
    std::optional<std::pair<quint64, QPointF>> _lastPress;  // the press last seen, offered again to parents
    int _builds = 0;
    bool _filtering = false;
    QObject *_slice =
        nullptr;  // what follows the state; none while put away  // the application event filter is installed
};
