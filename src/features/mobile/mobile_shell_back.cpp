// The phone shell's back order: each back request closes the first thing that is up, from the
// keyboard down to the home tab; the answer is false only when nothing was.

#include "features/mobile/mobile_shell.h"

#include "app/desktop_keys.h"
#include "state/app_state.h"
#include "state/discussion_state.h"
#include "state/topics_state.h"

#include <QApplication>

bool MobileShell::handleBack() {
    AppState &s = _state;
    // 1. A text field of the phone layout has the focus (the keyboard is up on a phone).
    if (focusInTextField(window())) {
        if (QWidget *focus = QApplication::focusWidget()) focus->clearFocus();
        AppState::hideIme();
        return true;
    }
    if (s.screens.reportDraft) return s.closeReport(), true;         // 2
    if (s.screens.myNoticesOpen) return s.closeMyNotices(), true;    // 3
    if (s.screens.myReportsOpen) return s.closeMyReports(), true;    // 4
    if (s.screens.staffQueueOpen) return s.closeStaffQueue(), true;  // 5
    if (s.screens.staffDeskOpen) return s.closeStaffDesk(), true;    // 6
    if (s.staffAdminOpen()) return s.closeStaffAdmin(), true;        // 7
    // 8. The release notes and the gifts screen take back themselves; the shell only keeps the
    // application open.
    if (s.screens.newsOpen || s.screens.giftsOpen) return true;
    if (s.composer.ctxMenu) return s.closeCtx(), true;                // 9
    if (s.inThread()) return s.discussion().close(), true;            // 10
    if (s.topics().inGeneral()) return s.discussion().close(), true;  // 11
    if (s.composer.selecting) return s.exitSelect(), true;            // 12
    if (_folderMenuId) return _closeFolderMenu(), true;               // 13
    if (_sheet != Sheet::none) return _closeSheet(), true;            // 14
    // 15 (the desktop drawer serves as the phone's until that lands, and closes the same way).
    if (_drawerOpen || s.overlays.drawerOpen) return _closeDrawer(), true;
    if (s.closeTopOverlay()) return true;                              // 16
    if (_folderEditorShown) return _closeFolderEditor(), true;         // 17
    if (_folderManageShown) return _closeFolderManage(), true;         // 18
    if (_sub != Sub::none) return _closeSub(), true;                   // 19
    if (_chatOpen) return _backHome(), true;                           // 20
    if (s.chatList.archivedView) return s.toggleArchivedView(), true;  // 21
    if (_searchOpen) return _closeSearch(), true;                      // 22
    if (_tab != MobileTab::chats) {                                    // 23
        _tab = MobileTab::chats;
        _syncLayers();
        return true;
    }
    return false;  // 24
}
