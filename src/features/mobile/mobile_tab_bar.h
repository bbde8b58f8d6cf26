#pragma once
// MobileTabBar: the phone home's bottom navigation: a glass capsule with the chats, servers and
// profile tabs over a lens that springs to the selected one, unread badges, and a round button
// that turns the capsule into the home search field. Also mobileBarBottomInsetFor, the bar's
// offset above an on-screen keyboard. The phone shell owns the tab, the search mode and its text.

#include "features/mobile/mobile_shell.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class AppState;
class SelectableEditableText;
class Spring;
class SvgIcon;

/// The unread counts of the chats and servers tabs.
struct MobileUnreadPair {
    qint64 chats = 0;
    qint64 servers = 0;
    bool operator==(const MobileUnreadPair &) const = default;
};
/// Chats: unread of unmuted, unarchived chats outside guilds. Servers: the guilds' unread.
MobileUnreadPair mobileUnreadPair(const AppState &state);

/// The badge text for `count`: empty for none, the number below 100, "99+" from 100.
QString tabBadgeText(qint64 count);

/// What the view tells about its insets, in logical pixels.
struct ViewInsets {
    double keyboard = 0;     // the bottom inset an on-screen keyboard takes
    double viewHeight = 0;   // the whole view's height
    double mediaHeight = 0;  // the height of the media data's size
    double paddingTop = 0;   // safe-area paddings
    double paddingBottom = 0;
    double rawKeyboard = 0;        // the platform view's own bottom inset, in logical pixels
    double viewPaddingBottom = 0;  // the bottom view padding
    double gestureBottom = 0;      // the bottom of the system back-gesture insets
};

/// The distance from the view's bottom at which the bar sits, for a layout `availableHeight`
/// high. `tallestViewHeight` is the window's tallest view height seen without a keyboard; it is
/// raised here while no keyboard shows.
double mobileBarBottomInsetFor(const ViewInsets &insets, double availableHeight, double &tallestViewHeight);

/// The lens under the tabs: its position springs to `target` (-1 left .. 1 right) keeping the
/// velocity it has, and it stretches while it moves fast.
class SpringLens {
public:
    explicit SpringLens(double target);
    ~SpringLens();
    void setTarget(double target);
    double target() const { return _target; }
    double position() const;
    double velocity() const;
    /// The stretch now: min(|velocity| x 0.06, 0.18); the lens scales by 1 + s across and
    /// 1 - s / 2 up.
    double stretch() const;
    Spring &spring() const { return *_c; }
    /// Runs on every frame of the spring.
    std::function<void()> onFrame;

private:
    std::unique_ptr<Spring> _c;
    double _target;
    double _lastVelocity = 0;
};

class MobileTabBar : public QWidget {
public:
    struct Args {
        std::function<void(MobileTab)> onTab = {};
        std::function<void(const QString &)> onSearchQuery = {};
        std::function<void()> onOpenSearch = {};
        std::function<void()> onCloseSearch = {};
    };
    MobileTabBar(AppState &state, MobileTab tab, bool searching, Args args, QWidget *parent = nullptr);
    ~MobileTabBar() override;

    void setTab(MobileTab tab);
    void setSearching(bool searching);
    bool searching() const { return _searching; }
    /// Clears the field's text (the shell closes the search) without reporting an edit.
    void clearSearch();
    /// The search field while search mode is on, else null.
    SelectableEditableText *searchField() const;
    QWidget *capsule() const;
    QWidget *roundButton() const;
    const SpringLens &lens() const { return *_lens; }
    SpringLens &lens() { return *_lens; }
    MobileUnreadPair unread() const { return _unread; }
    /// The bar's own height (capsule and its bottom margin).
    int barHeight() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Capsule;
    class TabItem;
    class SearchField;
    class RoundButton;

    void _applyUnread(const MobileUnreadPair &pair);
    void _rebuildContent();
    void _layout();

    AppState &_state;
    MobileTab _tab;
    bool _searching;
    Args _args;
    std::unique_ptr<SpringLens> _lens;
    Capsule *_capsule;
    RoundButton *_button;
    QList<TabItem *> _tabs;
    QPointer<QWidget> _fieldRow;
    QPointer<SelectableEditableText> _field;
    MobileUnreadPair _unread;
};
