// StoryState: its fields, the derived values of the shown story, the feed load and the sign-out.

#include "state/story_state.h"

#include "l10n/l10n.h"
#include "services/rpc_error.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "util/log.h"

#include <QTimer>
#include <QtDebug>

#include <algorithm>

QString storyErrorText(const std::exception_ptr &error, const QString &fallback) {
    try {
        // Rethrowing is how the handlers below get at the type behind the pointer. A null pointer
        // must skip it, since rethrowing null is undefined, and ends at the fallback like a
        // failure of another type.
        if (error) std::rethrow_exception(error);
    } catch (const RpcError &e) {
        const QString message = e.message.trimmed();
        const bool transient =
            e.code == RpcCode::DeadlineExceeded || e.code == RpcCode::Internal || e.code == RpcCode::Unavailable;
        if (!message.isEmpty() && !transient) return message;
    } catch (...) {}
    return fallback;
}

StoryState::StoryState(AppState &state, QObject *parent)
    : QObject(parent),
      _state(state) {
    _storyTimer = new QTimer(this);
    _storyTimer->setSingleShot(true);
    connect(_storyTimer, &QTimer::timeout, this, &StoryState::fireStoryTimer);
}

// Changes that leave the revision alone, such as a reaction, call notify directly instead.
void StoryState::_changed() {
    ++storiesRevision;
    _state.notify();
}

void StoryState::stopTimers() {
    _storyTimer->stop();
    // The event timer exists only while a reload waits. Clearing the pointer makes
    // storyEventTimer() null at once, although the object itself goes later, in the event loop.
    if (_storyEventTimer) {
        _storyEventTimer->stop();
        _storyEventTimer->deleteLater();
        _storyEventTimer.clear();
    }
}

void StoryState::clear() {
    stopTimers();
    // Raised so that a clock firing armed under the old account no longer matches its generation.
    ++storyGeneration;
    storyAuthors.clear();
    storySubset.reset();
    seenSlides.clear();
    storyQuota = StoryQuota();
    storyIndex = 0;
    storyPaused = false;
    storyAwaitingMedia = false;
    _storyStartedAt.reset();
    _storyPlayed = std::chrono::milliseconds(0);
    storySlideDuration = std::chrono::milliseconds(5000);
    _storiesReload = false;
    storyReactions.clear();
    storyLikes.clear();
    _reactionCalls.clear();
    _resetViewers();
    archiveAuthor.reset();
    closeFriends.reset();
    storyStep = QStringLiteral("camera");
    ++storiesRevision;
}

void StoryState::_resetViewers() {
    ++_viewersRequest;  // a viewers answer still on its way is dropped
    storyViewersOpen = false;
    storyViewersLoading = false;
    storyViewers.reset();
}

// The result points into the shown list, so it holds only until that list changes. Coroutines copy
// what they need from it before they suspend.
const StoryAuthor *StoryState::_curAuthor() const {
    const std::optional<QString> &id = _state.storyView.storyAuthorId;
    if (!id) return nullptr;
    const QList<StoryAuthor> &shown = storyShown();
    const auto it = std::find_if(shown.begin(), shown.end(), [&](const StoryAuthor &a) { return a.id == *id; });
    return it == shown.end() ? nullptr : &*it;
}

const StorySlide *StoryState::_curSlide() const {
    const StoryAuthor *author = _curAuthor();
    if (!author || storyIndex < 0 || storyIndex >= author->slides.size()) return nullptr;
    return &author->slides[storyIndex];
}

bool StoryState::curStoryIsMine() const {
    const std::optional<QString> &id = _state.storyView.storyAuthorId;
    if (!id) return false;
    const QString me = _state.myUserId();
    // Stories of a channel the user may publish to count as own too. The check for an empty id
    // keeps an unknown user from matching an empty author id.
    return (!me.isEmpty() && *id == me) || storyQuota.publishChannelIds.contains(*id);
}

qint64 StoryState::curStoryLikes() const {
    const StorySlide *slide = _curSlide();
    if (!slide) return 0;
    return storyLikes.value(slide->id, slide->likes);
}

QString StoryState::curStoryReaction() const {
    const StorySlide *slide = _curSlide();
    if (!slide) return {};
    // An entry that holds an empty string means the reaction was removed here, so it must win over
    // the server's value. Only a slide without an entry falls back to myReaction.
    const auto it = storyReactions.constFind(slide->id);
    return it != storyReactions.constEnd() ? *it : slide->myReaction;
}

QCoro::Task<> StoryState::loadStories() {
    if (!_state.service || _state.disposed) co_return;
    QPointer self(this);
    const AppState::AccountMark mark = _state._accountMark();
    QList<StoryAuthor> authors;
    try {
        authors = co_await _state.service->getStories();
    } catch (...) {
        if (self) qCWarning(lcState) << "[StoryState] stories feed failed";
        co_return;
    }
    if (!self || !_state._sameAccount(mark)) co_return;
    // Taken before the checks below, so the publishing information is renewed even when the list
    // stays as it is.
    storyQuota = _state.service->storyQuota();
    // The open viewer or creator walks the list it has; the next load after closing replaces it.
    if (_state.storyView.storyAuthorId || _state.storyView.storyCreateOpen) co_return;
    // The flag is consumed only here: a load that stops earlier leaves it set, and the forced
    // replacement falls to a later load.
    const bool replace = _storiesReload;
    _storiesReload = false;
    // An unchanged feed keeps the seen set and the local reactions, which a replacement would
    // drop.
    if (!replace && AppState::_storiesPollSig(storyAuthors) == AppState::_storiesPollSig(authors)) co_return;
    storyAuthors = std::move(authors);
    seenSlides.clear();
    storyReactions.clear();
    storyLikes.clear();
    // Reaction calls still under way lose their number here, so a late failure cannot write old
    // values over the new feed.
    _reactionCalls.clear();
    _changed();
}
