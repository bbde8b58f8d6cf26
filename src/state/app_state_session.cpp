// AppState: forgetting the signed-in account at sign-out and at the ban lock, so that nothing
// of it shows, reaches the disk or reaches the server once another account signs in.

#include "platform/preferences/preferences_store.h"
#include "services/offline_store.h"
#include "state/app_state.h"
#include "state/story_state.h"
#include "state/app_state_background.h"
#include "state/guild_state.h"
#include "state/activity_state.h"
#include "state/app_state_prefs.h"
#include "state/call_engine.h"
#include "state/discussion_state.h"
#include "state/read_marks.h"
#include "state/topics_state.h"
#include "state/gifts_api.h"
#include "state/value_notifier.h"
#include "util/log.h"

#include <QPointer>
#include <QTimer>

namespace {

// Winds the account down in two phases around a single wait, the offline store's clear. Before it,
// the session epoch moves on and the timers that could fire during the wait are dropped; after it,
// the outbox, timelines, drafts, search, overlays and the stored overrides are emptied, and one
// notify() closes the run. The second phase touches members, so it runs only if AppState still
// exists. dropTimer() takes its reference by address and nulls it, which makes a second call on
// the same timer harmless, and it deletes through the event loop.
void dropTimer(appstate::TimerRef &timer) {
    if (!timer) return;
    timer->stop();
    timer->deleteLater();
    timer = nullptr;
}

}  // namespace

// The chats, messages and drafts still hold the old account's data until the store's clear has
// ended, so a caller that needs them gone must await this task.
QCoro::Task<> AppState::clearSession() {
    QPointer self(this);
    // Every operation of the old account compares this after its waits and drops its result.
    ++_sessionEpoch;

    _resetFolders();

    admin._adminFetchTokens.clear();
    admin.roleFetching.clear();
    admin.adminStates.clear();

    // An entry here lets the same content reuse its client message id; kept, it could hand the old
    // account's id to the next one. _miniSendSerial is not reset, so later attempts go on counting
    // from where it stood.
    composer._miniSends.clear();
    composer._miniSending.clear();

    _cancelHistoryLookups();
    // Read marks waiting for their interval belong to the account that is leaving.
    _readMarks->clear();

    sync._pendingPostViews.clear();
    sync._seenPosts.clear();

    // These go before the wait because the event loop runs during it and a timeout could still act
    // for the old account.
    dropTimer(openChat._draftTimer);
    dropTimer(composer._chatActionTimer);
    dropTimer(composer._toastTimer);
    dropTimer(sync._autoSyncTimer);
    dropTimer(search._searchTimer);

    // One full run adds this entry twice: here and again after the wait.
    standInCalls.append(QStringLiteral("TypingState.clear"));

    // No snapshot of the old account is written after this point.
    dropTimer(sync._chatsSnapshotTimer);
    dropTimer(openChat._draftsSnapshotTimer);
    // dropTimer() only nulls the values, so the iterator stays valid; the map itself is emptied
    // after the loop.
    for (auto it = sync._historySnapshotTimers.begin(); it != sync._historySnapshotTimers.end(); ++it)
        dropTimer(it.value());
    sync._historySnapshotTimers.clear();

    {
        // The local shared pointer keeps the store alive through the wait even if AppState is
        // destroyed meanwhile.
        std::shared_ptr<OfflineStore> store = _offlineShared();
        try {
            co_await store->clear();
        } catch (...) {
            // A failed clear is only logged: the store is still switched to no user and the state
            // in memory is still emptied.
            qCWarning(lcState).noquote() << "[AppState] offline snapshot clear failed:"
                                         << appstate::failureText(std::current_exception());
        }
        store->use(QString());
    }
    if (!self) co_return;

    _clearOutbox();

    _placeLiveRows();
    // Emptied after the wait rather than before it, so rows added while the store was clearing go
    // too.
    chats = QList<Chat>();
    msgs = QHash<QString, QList<Message>>();
    _liveIds = TimelineIds();
    sync.staleHistory.clear();
    sync.historyLoaded.clear();
    // The bookkeeping of the forgotten timelines goes with them.
    paging.historyFetching.clear();
    paging.hasMore.clear();
    sync._historyGapSeq.clear();
    sync._emptyChatListStreak = 0;
    sync.loadingMoreChats = false;

    discussion().clear();
    topics().clear();
    // The gifts trades revision stays: views that follow it only reload.
    gifts().clearSession();

    admin.members.clear();
    paging.users.clear();
    paging._usersFetching.clear();
    paging._avatarFetches.clear();

    stories().clear();
    viewer.viewerItems.reset();

    // Not awaited: the rest of the clearing goes on while the call is still ending.
    appstate::logged(calls().terminate(), "call terminate");

    openChat.drafts.clear();
    openChat._serverDrafts.clear();
    openChat.localPins.clear();
    admin._dismissedPins.clear();
    chatList.archivedIds.clear();
    chatList._archiveOverrides.clear();
    chatList.deletedChatIds.clear();
    chatList.hiddenMsgKeys.clear();
    standInCalls.append(QStringLiteral("TypingState.clear"));
    paging._historyRetryCounts.clear();
    for (auto it = paging._historyRetryTimers.begin(); it != paging._historyRetryTimers.end(); ++it)
        dropTimer(it.value());
    paging._historyRetryTimers.clear();
    paging._loadingOlder.clear();
    search.pendingMentionJump.reset();
    openChat.savedTags.clear();
    sync.transcriptionJobs.clear();
    previews.linkPreviews.clear();
    previews._linkPreviewsLoading.clear();

    _activity->clear();
    language.detectedApps.clear();

    settings.ownOverrides.clear();
    sync.blockedIds.clear();
    chatList.favoriteGifs.clear();
    chatList.favoriteGifIds.clear();
    overlays.profileSelection.clear();
    composer.selectedIdx.clear();
    overlays.own = OwnUser::initial();

    openChat.draftText.clear();
    // The notifier holds its own value, so clearing draftText alone would leave the old text
    // there.
    _draftNotifier->setValue(QString());
    // A sendTimedDraft() still waiting on the server compares its chat id with this afterwards and
    // leaves the composer alone when they differ.
    openChat.activeChatId.clear();
    openChat.pendingChat.reset();
    openChat.previewChat.reset();
    openChat._pendingDraftText.reset();
    composer._lastTypingSent.reset();
    composer._chatAction.clear();
    appearance.emojiStatus.clear();
    overlays.profileUserId.reset();
    openChat.savedChatId.clear();
    openChat.savedTagFilter.reset();
    openChat.replyQuotes.clear();
    openChat.editing.reset();

    openChat.chatSearch.clear();
    sync.chatsLoaded = false;
    language.translationAvailable.reset();
    search.userResults.clear();
    search.chatMatches.clear();
    search.messageMatches.clear();
    search.groupResults.clear();
    search.userSearchLoading = false;

    overlays.modal.reset();
    overlays.settingsSubPage.reset();
    screens.settingsOpen = false;
    screens.settingsSection = QStringLiteral("account");
    overlays._appearanceFromSettings = false;
    overlays.drawerOpen = false;
    overlays.appearanceOpen = false;
    overlays.editProfileOpen = false;
    overlays.editProfileCopy.reset();
    screens.newsOpen = false;
    screens.staffAdminUrl.reset();
    screens.staffDeskOpen = false;
    screens.staffQueueOpen = false;
    screens.myReportsOpen = false;
    screens.myNoticesOpen = false;
    screens.giftsOpen = false;
    screens.giftsAvailable = false;
    screens.signatureHiddenChats.clear();
    screens.reportDraft.reset();

    previews.publicPreviewRequested = false;
    previews.publicPreview.reset();
    previews.jumpDate.reset();
    search.jumpTarget.reset();
    search._jumpAfterLoad.reset();
    search.highlightId.reset();
    previews.joinPreviewSlug.clear();

    composer.attachMenuOpen = false;
    composer.ctxMenu.reset();
    composer.toast.reset();
    composer.miniChatId.reset();
    composer.miniDrafts.clear();
    composer.selecting = false;
    overlays.profileSelecting = false;
    overlays.profileMediaQuery.clear();
    overlays.profileTab = QStringLiteral("media");
    admin.chatInfoView = QStringLiteral("info");
    openChat.previewJoining = false;
    chatList.archivedView = false;
    // A forward left prepared would make send() pass the text to sendForward() as soon as its
    // target chat is open again.
    _clearForward();

    // Replacing the whole struct also resets fields added to it later; the groups cleared field by
    // field need a new line for each new per-account field.
    storyView = appstate::StoryFields();
    viewer.videoPip.reset();
    viewer.viewerIndex = 0;
    viewer.callOverlayMinimized = false;

    guilds().clear();

    settings.ownOverrides = QHash<QString, QString>();
    // A failure to remove the stored copy must not escape, or notify() below would be skipped.
    try {
        _prefs().remove(QLatin1String(appstate_keys::kOwnOverrides));
    } catch (...) {
        qCWarning(lcState) << "[AppState] own overrides could not be removed";
    }

    notify();
}
