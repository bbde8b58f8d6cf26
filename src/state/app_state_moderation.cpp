// AppState: administration changes made by other people, as the live stream reports them, and
// the toast of a send refused by slow mode. A chat the user lost leaves the list; otherwise the
// open chat info, the user's rights or a timeline with stale member marks are read again.

#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/app_state_background.h"

#include <QSet>

using namespace Qt::Literals::StringLiterals;

void AppState::onRemoteModeration(const QString &chatId, const QString &targetUserId, const QString &action) {
    // Member tags and administrator marks are drawn on the messages: the timeline is stale.
    static const QSet<QString> kMarksChange{u"member_tag"_s, u"promoted"_s, u"demoted"_s, u"transfer"_s};
    if (kMarksChange.contains(action)) {
        sync.staleHistory.insert(chatId);
        if (active() == chatId) appstate::logged(_ensureHistory(chatId), "_ensureHistory");
    }
    const bool aboutMe = !targetUserId.isEmpty() && targetUserId == _signedInUserId();
    const bool deleted = action == "deleted"_L1;
    if (deleted || (aboutMe && (action == "banned"_L1 || action == "removed"_L1))) {
        _dropChatRow(chatId);
        // A banned or removed user keeps the timeline already loaded.
        _forgetChat(chatId, deleted);
        _bumpChats();
        _reassignActive(chatId);
        if (admin.chatInfoChatId == chatId) closeModal();
        notify();
        return;
    }
    if (admin.chatInfoChatId == chatId) {
        appstate::logged(_refreshChatInfo(chatId), "_refreshChatInfo");
    } else {
        static const QSet<QString> kRightsChange{u"perms"_s, u"transfer"_s, u"settings"_s};
        const bool watched = active() == chatId || composer.miniChatId == chatId || admin.adminStates.contains(chatId);
        if (aboutMe || (kRightsChange.contains(action) && watched))
            appstate::logged(fetchAdminState(chatId), "fetchAdminState");
    }
    if (aboutMe && action == "added"_L1) appstate::logged(refreshChats(), "refreshChats");
}

void AppState::onSlowmodeRejected(int seconds) {
    showToast(l10n::tr("Медленный режим: подождите") + QLatin1Char(' ') + QString::number(seconds) + QLatin1Char(' ') +
              l10n::tr("сек."));
}
