/*
 * Filters the application's events so that a key can be acted on at two points: in early(), before
 * the focused view gets it, and in late(), once it has travelled unaccepted up to the window.
 * early() takes the search and chat shortcuts, the navigation keys and typed text; late() takes
 * Escape, running the back action if one is set and the escape() chain otherwise. shellCovered()
 * holds early() back while something lies over the shell. Escape rests on stamps from the window's
 * DesktopKeys: the serial must advance before early() runs and stay put until late() for one press
 * to compare equal.
 */
#include "app/desktop_shortcuts.h"

#include "app/root_navigator.h"
#include "state/app_state.h"
#include "state/guild_state.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

// A sidebar below the first width is set to the second before its search is asked for: 149 becomes
// 332, while 150 stays as it is.
constexpr double kNarrowListPx = 150;
constexpr double kWideListPx = 332;

}  // namespace

DesktopShortcuts::DesktopShortcuts(AppState &state, QWidget *child, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _child(child) {
    setObjectName(QStringLiteral("DesktopShortcuts"));
    if (child) child->setParent(this);
    // An application filter also sees the events of other windows, hence the window checks in
    // eventFilter().
    qApp->installEventFilter(this);
    _installed = true;
}

DesktopShortcuts::~DesktopShortcuts() {
    // qApp is null once the application object is gone, and there is then no filter left to
    // remove.
    if (_installed && qApp) qApp->removeEventFilter(this);
}

void DesktopShortcuts::resizeEvent(QResizeEvent *) {
    if (_child) _child->setGeometry(rect());
}

bool DesktopShortcuts::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    // The press is taken whatever the back action answers, unlike in late(), where a false answer
    // leaves the key alone.
    if (type == QEvent::MouseButtonPress && _back && watched->isWidgetType() &&
        static_cast<QMouseEvent *>(event)->button() == Qt::BackButton) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->window() != window() || !isVisible()) return false;
        const auto back = _back;  // the back may rebuild the layout and delete this wrapper
        back();
        return true;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) return false;
    if (!watched->isWidgetType()) return false;
    auto *widget = static_cast<QWidget *>(watched);
    QWidget *window = this->window();
    if (widget->window() != window || !isVisible()) return false;
    auto &key = *static_cast<QKeyEvent *>(event);
    // Qt offers a key event to the focus widget first and then to each parent that ignored it,
    // up to the window; an application filter sees every one of those steps. The early handler
    // runs at the first (the focus widget, or the window without one), the late one at the last.
    QWidget *focus = QApplication::focusWidget();
    const bool first = focus && focus->window() == window ? widget == focus : widget == window;
    if (type == QEvent::ShortcutOverride) {
        // Only presses and releases advance the serial, so this stamp still carries the previous
        // one; the press that follows replaces it in early().
        if (first && key.key() == Qt::Key_Escape) _pendingEscape = DesktopKeys::of(this).stamp(key);
        return false;
    }
    bool handled = false;
    if (first) {
        // Runs once per press or release, at the first step, so the stamp taken there still
        // matches when the same event reaches a parent or late().
        DesktopKeys::of(this).noteKeyEvent();
        handled = early(key);
    }
    // With no focus widget, or with the window itself focused, the first and last steps coincide
    // and both handlers run in this one call.
    if (!handled && widget == window && type == QEvent::KeyPress) handled = late(key);
    if (handled) key.accept();
    return handled;
}

bool DesktopShortcuts::rootLayerOpen(const AppState &s) {
    return s.screens.newsOpen || s.screens.staffDeskOpen || s.screens.staffQueueOpen || s.screens.myReportsOpen ||
           s.screens.myNoticesOpen || s.screens.giftsOpen || s.accountLimited() || s.screens.reportDraft.has_value() ||
           s.staffAdminOpen();
}

// A null `within` skips the navigator check; otherwise a route that can be popped counts as cover
// too.
bool DesktopShortcuts::shellCovered(AppState &s, QWidget *within) {
    if (rootLayerOpen(s) || s.overlayBlocksGestures()) return true;
    if (s.composer.ctxMenu || s.overlays.drawerOpen || s.overlays.appearanceOpen || s.viewer.sharePickerOpen ||
        s.composer.miniChatId || s.screens.settingsOpen)
        return true;
    RootNavigator *navigator = within ? RootNavigator::of(within) : nullptr;
    return navigator && navigator->canPop();
}

// Sorts by modifier: Ctrl or Meta alone, Alt alone, then neither. A false answer lets the event go
// on to the focused view. Escape is stamped before releases are turned away, so a release renews
// the stamp as well.
bool DesktopShortcuts::early(QKeyEvent &event) {
    DesktopKeys &keys = DesktopKeys::of(this);
    if (event.key() == Qt::Key_Escape) _pendingEscape = keys.stamp(event);
    if (event.type() == QEvent::KeyRelease) return false;
    const bool keyDown = !event.isAutoRepeat();
    const Qt::KeyboardModifiers mods = event.modifiers();
    const bool ctrlOrMeta = mods & (Qt::ControlModifier | Qt::MetaModifier);
    const bool alt = mods & Qt::AltModifier;

    if (ctrlOrMeta && !alt) {
        if (!keyDown || (event.key() != Qt::Key_F && event.key() != Qt::Key_K)) return false;
        if (shellCovered(_state, this)) return false;
        // Ctrl+F searches the open chat; Ctrl+K, or Ctrl+F with no chat open, goes to the list
        // search. The key is taken even when _focusListSearch() returns early for an active guild.
        if (event.key() == Qt::Key_F && _state.hasActiveChat()) _state.openChatSearch();
        else _focusListSearch();
        return true;
    }
    if (alt && !ctrlOrMeta) {
        if (event.key() != Qt::Key_Up && event.key() != Qt::Key_Down) return false;
        if (shellCovered(_state, this)) return false;
        // Auto-repeat is not filtered here, so holding the key walks on through the list.
        return _stepChat(event.key() == Qt::Key_Down ? 1 : -1);
    }
    if (ctrlOrMeta || alt) return false;
    if (shellCovered(_state, this)) return false;

    if (const std::optional<ScrollStep> step = scrollStepFor(event)) {
        if (focusInTextField(window())) {
            const bool page = *step == ScrollStep::pageUp || *step == ScrollStep::pageDown;
            QWidget *focus = QApplication::focusWidget();
            // In a text field the arrows, Home and End belong to the caret. Page Up and Page Down
            // scroll the history, and only from the composer's own field.
            if (!page || !keys.composerFocus || focus != keys.composerFocus) return false;
            return keys.scrollRegion(QStringLiteral("history"), *step);
        }
        if (!keys.focusIsIdle()) return false;
        return keys.scrollRegion(_region(), *step);
    }
    if (!keyDown || !_state.hasActiveChat() || !keys.focusIsIdle() || focusInTextField(window())) return false;
    const QString text = event.text();
    // Keeps control characters out of the draft: Return gives 13 and Escape 27, both within the 31
    // limit.
    if (text.isEmpty() || text.at(0).unicode() <= 31 || text.at(0).unicode() == 127) return false;
    QWidget *composer = keys.composerFocus;
    // Checked before the draft is touched, as text would otherwise gather behind a field that
    // cannot take the focus.
    if (!composer || !composer->isEnabled() || composer->focusPolicy() == Qt::NoFocus || composer->window() != window())
        return false;
    // This press never reaches the field, so its character is appended by hand; the focus request
    // is for the keys that follow.
    _state.setDraft(_state.openChat.draftText + text.at(0));
    _state.requestComposerFocus();
    return true;
}

bool DesktopShortcuts::late(QKeyEvent &event) {
    if (event.type() != QEvent::KeyPress || event.key() != Qt::Key_Escape || event.isAutoRepeat()) return false;
    DesktopKeys &keys = DesktopKeys::of(this);
    // An overlay that closed itself on this very press has left its stamp; without the test the
    // same Escape would go on to close a second surface.
    if (keys.consumedEscape && keys.consumedEscape == keys.stamp(event)) return false;
    if (!_escapeEnabled()) return false;
    if (_back) {
        // A false answer (nothing left to close) does nothing: the key is not taken.
        const auto back = _back;
        return back();
    }
    return escape(_state, this);
}

// Compares the last Escape seen early with the last one consumed. If either is absent there is
// nothing to match, and Escape stays enabled.
bool DesktopShortcuts::_escapeEnabled() const {
    const auto &consumed = DesktopKeys::of(const_cast<DesktopShortcuts *>(this)).consumedEscape;
    return _installed && (!_pendingEscape || !consumed || *_pendingEscape != *consumed);
}

bool DesktopShortcuts::_stepChat(int delta) {
    DesktopKeys &keys = DesktopKeys::of(this);
    const std::optional<QStringList> order = keys.chatOrder ? keys.chatOrder() : std::nullopt;
    if (!order || order->isEmpty()) return false;
    const qsizetype at = order->indexOf(_state.active());
    qsizetype target;
    // An active chat outside the order enters at the near end: Down picks index 0, Up the last.
    // Otherwise the ends hold: in a list of 3, Down from index 2 clamps 3 back to 2, opens nothing
    // and still takes the key.
    if (at < 0) target = delta < 0 ? order->size() - 1 : 0;
    else target = std::clamp<qsizetype>(at + delta, 0, order->size() - 1);
    const QString &id = order->at(target);
    if (id != _state.active()) {
        _state.openChatWith(id);
        // Makes the navigation keys that follow scroll the chat just opened, not the list.
        keys.lastRegion = QStringLiteral("history");
    }
    return true;
}

void DesktopShortcuts::_focusListSearch() {
    if (_state.guilds().activeGuildId) return;
    DesktopKeys &keys = DesktopKeys::of(this);
    if (_state.openChat.sidebarWidth < kNarrowListPx) {
        _state.setSidebarWidth(kWideListPx);
        // After the frame that lays the widened list out.
        QPointer<DesktopKeys> guard(&keys);
        QTimer::singleShot(0, this, [guard] {
            if (guard) guard->requestSearch();
        });
        return;
    }
    keys.requestSearch();
}

// The last region may have been unregistered since it was noted, so it counts only while it is
// still there.
QString DesktopShortcuts::_region() {
    DesktopKeys &keys = DesktopKeys::of(this);
    if (keys.lastRegion && keys.hasRegion(*keys.lastRegion)) return *keys.lastRegion;
    if (!_state.active().isEmpty() && keys.hasRegion(QStringLiteral("history"))) return QStringLiteral("history");
    return QStringLiteral("list");
}

// The order of the tests is the order of closing, and one press ends at the first that matches.
// For example, with a reply bar up in a focused composer, the first Escape cancels the bar and the
// second clears the focus.
bool DesktopShortcuts::escape(AppState &s, QWidget *within) {
    const bool staffOpen = s.screens.staffQueueOpen || s.screens.staffDeskOpen || s.staffAdminOpen() ||
                           s.screens.myReportsOpen || s.screens.myNoticesOpen;
    if (s.overlays.modal == QLatin1String("profile") && !staffOpen) {  // 1
        s.closeModal();
        return true;
    }
    if (s.staffAdminOpen()) {  // 2
        s.closeStaffAdmin();
        return true;
    }
    if (s.screens.reportDraft) {  // 3
        s.closeReport();
        return true;
    }
    // Neither is closed from here, and returning now keeps Escape from closing what is tested
    // further down.
    if (s.accountLimited() || s.screens.giftsOpen) return false;  // 4
    if (s.screens.myNoticesOpen) {                                // 5
        s.closeMyNotices();
        return true;
    }
    if (s.screens.myReportsOpen) {
        s.closeMyReports();
        return true;
    }
    if (s.screens.staffQueueOpen) {
        s.closeStaffQueue();
        return true;
    }
    if (s.screens.staffDeskOpen) {
        s.closeStaffDesk();
        return true;
    }
    if (s.screens.newsOpen) {
        s.closeNews();
        return true;
    }
    if (RootNavigator *navigator = within ? RootNavigator::of(within) : nullptr;
        navigator && navigator->canPop()) {  // 6
        QWidget *focus = QApplication::focusWidget();
        if (!focus) return false;
        const int index = navigator->routeIndexOf(focus);
        // Only a page above the first route, and holding the focus, is popped. In the other cases
        // the chain stops without falling through to the shell's overlays.
        if (index <= 0 || navigator->kindAt(index) != RootNavigator::RouteKind::page) return false;
        return navigator->maybePop();
    }
    // With settings or a settings sub-page open as well, closeTopOverlay() gets the first turn and
    // the appearance panel waits for step 9.
    if (s.overlays.appearanceOpen && !s.screens.settingsOpen && !s.overlays.settingsSubPage) {  // 7
        s.closeAppearance();
        return true;
    }
    if (s.closeTopOverlay()) return true;  // 8
    if (s.overlays.appearanceOpen) {       // 9
        s.closeAppearance();
        return true;
    }
    if (s.composer.miniChatId) {  // 10
        s.closeMini();
        return true;
    }
    if (s.overlays.drawerOpen) {  // 11
        s.closeDrawer();
        return true;
    }
    if (s.replyTo() || s.openChat.editing) {  // 12
        s.cancelCompBar();
        return true;
    }
    if (within && focusInTextField(within->window())) {  // 13
        if (QWidget *focus = QApplication::focusWidget()) focus->clearFocus();
        return true;
    }
    return false;  // 14
}
