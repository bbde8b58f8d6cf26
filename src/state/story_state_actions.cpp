// StoryState: what the user does with stories besides watching them. Reactions and replies to
// someone else's story; deleting, pinning and the viewers of an own story; reports; the archive;
// the close-friends list; the creator and publishing. Only reactions change local state before
// the server answers, and they are rolled back when it refuses.

#include "state/story_state.h"

#include "l10n/l10n.h"
#include "models/chat.h"
#include "models/message.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "util/log.h"

#include <QtDebug>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace story_state_actions {

// The heart followed by the variation selector that asks for its emoji form. Reactions are
// compared as exact strings, so the bare U+2764 would count as a different one.
const QString kHeart = u"\u2764\uFE0F"_s;

bool hasSlide(const StoryAuthor &author, const QString &slideId) {
    return std::any_of(author.slides.begin(), author.slides.end(),
                       [&](const StorySlide &s) { return s.id == slideId; });
}

StoryAuthor withoutSlide(StoryAuthor author, const QString &slideId) {
    author.slides.removeIf([&](const StorySlide &s) { return s.id == slideId; });
    return author;
}

// An author whose only slide is the removed one leaves the list altogether, so the rail shows no
// empty entry. Authors without the slide are moved over unchanged, in their old order.
void removeFrom(QList<StoryAuthor> &authors, const QString &slideId) {
    QList<StoryAuthor> kept;
    kept.reserve(authors.size());
    for (StoryAuthor &author : authors) {
        if (!hasSlide(author, slideId)) kept.append(std::move(author));
        else if (author.slides.size() > 1) kept.append(withoutSlide(std::move(author), slideId));
    }
    authors = std::move(kept);
}

bool replaceIn(StoryAuthor &author, const QString &slideId,
               const std::function<StorySlide(const StorySlide &)> &transform) {
    // Tested first so that an author without the slide keeps its hasUnseen flag.
    if (!hasSlide(author, slideId)) return false;
    for (StorySlide &slide : author.slides) {
        if (slide.id == slideId) slide = transform(slide);
    }
    author.hasUnseen = false;
    return true;
}

/// The local reply of `chatId`'s timeline that the send is for: outgoing, without an id, with
/// the reply's text, quote and time; the newest such one.
Message *localReply(QList<Message> &timeline, const Message &sent) {
    // Searched from the end because the reply was appended last. A message that already has an id
    // was confirmed by the server and never matches.
    for (auto it = timeline.rbegin(); it != timeline.rend(); ++it) {
        if (it->out && !it->id && it->text == sent.text && it->timeUnix == sent.timeUnix && it->reply == sent.reply)
            return &*it;
    }
    return nullptr;
}

}  // namespace story_state_actions

// ---- Reactions and replies ------------------------------------------------------------------

void StoryState::toggleStoryLike() {
    // Any reaction counts as a like here, not just the heart: with another emoji set, the toggle
    // removes it. The task is not awaited, but it runs at once up to its first suspension, so the
    // local change is in place on return.
    reactToStory(curStoryReaction().isEmpty() ? story_state_actions::kHeart : QString());
}

QCoro::Task<> StoryState::reactToStory(QString emoji) {
    const StorySlide *slide = _curSlide();
    // Own stories and slides without an id take no reaction.
    if (!slide || slide->id.isEmpty() || curStoryIsMine()) co_return;
    const QString before = curStoryReaction();
    if (emoji == before) co_return;
    // Copied because the slide pointer may dangle once the feed is replaced during the await.
    const QString slideId = slide->id;
    // The rollback must tell "no local entry" from "a local entry that is empty". The first lets
    // the server's value show through again, the second hides it.
    const std::optional<QString> overrideBefore =
        storyReactions.contains(slideId) ? std::optional<QString>(storyReactions.value(slideId)) : std::nullopt;
    const std::optional<qint64> likesBefore =
        storyLikes.contains(slideId) ? std::optional<qint64>(storyLikes.value(slideId)) : std::nullopt;
    const qint64 likes = curStoryLikes();
    storyReactions.insert(slideId, emoji);
    // The count moves only when a reaction appears or disappears. With 5 likes, a first heart
    // gives 6, and swapping the heart for another emoji keeps the count; removing a reaction takes
    // one off, but never below 0.
    if (before.isEmpty() != emoji.isEmpty())
        storyLikes.insert(slideId, std::max<qint64>(0, likes + (emoji.isEmpty() ? -1 : 1)));
    // Numbers start at 1, while a missing entry reads as 0 below. A call whose entry was cleared
    // by a new feed therefore never matches and leaves the state alone.
    const quint64 call = ++_reactionCallSeq;
    _reactionCalls.insert(slideId, call);
    _state.notify();

    QPointer self(this);
    const AppState::AccountMark mark = _state._accountMark();
    bool done = false;
    // Without a service nothing suspends: done stays false and the change is rolled back straight
    // away, with the toast.
    if (_state.service) {
        try {
            done = co_await _state.service->reactStory(slideId, emoji);
        } catch (...) {
            done = false;
        }
    }
    // On success the local values stay and cover the slide's older ones until a new feed clears
    // them.
    if (!self || !_state._sameAccount(mark) || done) co_return;
    // A later reaction to the same slide (or a new feed) owns the slide's reaction now: this
    // failure must not wipe out what the server holds from it.
    if (_reactionCalls.value(slideId) != call) co_return;
    _reactionCalls.remove(slideId);
    if (overrideBefore) storyReactions.insert(slideId, *overrideBefore);
    else storyReactions.remove(slideId);
    if (likesBefore) storyLikes.insert(slideId, *likesBefore);
    else storyLikes.remove(slideId);
    _state.showToast(l10n::tr("Не удалось отправить реакцию"));
    _state.notify();
}

QCoro::Task<bool> StoryState::replyToStory(QString text) {
    const QString body = text.trimmed();
    const StoryAuthor *author = _curAuthor();
    const StorySlide *slide = _curSlide();
    if (body.isEmpty() || !author || !slide || curStoryIsMine() || !_state.service) co_return false;
    // Author id and quote are taken before the first await, as the pointers into the story list
    // may not outlive it.
    const QString authorId = author->id;
    // The quote is part of the message: stored and sent in the source language.
    const ReplyQuote quote{.name = author->name.isEmpty() ? author->id : author->name,
                           .text = slide->caption.isEmpty() ? u"История"_s : u"История: "_s + slide->caption,
                           .msgId = {}};
    QPointer self(this);
    const AppState::AccountMark mark = _state._accountMark();
    QString chatId;
    Message local;
    try {
        const Chat chat = co_await _state.service->createChat(authorId);
        if (!self || !_state._sameAccount(mark) || chat.id.isEmpty()) co_return false;
        chatId = chat.id;
        // The chat may already be in the list; a row is added only when it is not, so replying
        // never doubles it.
        if (!_state._chatListRow(chatId)) {
            _state._placeLiveRows();
            _state.chats.prepend(chat);
            _state._bumpChats();
        }
        local.out = true;
        local.text = body;
        local.timeUnix = AppState::nowUnixInto(local.time, _state._clock);
        local.date = AppState::nowDate(_state._clock);
        local.reply = quote;
        // The message is shown before the server answers. Having no id marks it as unconfirmed,
        // which is what localReply looks for afterwards.
        _state.msgs[chatId].append(local);
        _state._bumpMsgsOf(chatId);
        _state.notify();

        SendTextOptions options;
        options.reply = quote;
        const std::optional<Message> sent = co_await _state.service->sendText(chatId, body, options);
        if (!self || !_state._sameAccount(mark)) co_return false;
        // Looked up again after the await, since the timeline may have grown, moved or gone by
        // then. No pointer into it is kept across the suspension.
        auto timeline = _state.msgs.find(chatId);
        Message *mine = timeline == _state.msgs.end() ? nullptr : story_state_actions::localReply(*timeline, local);
        if (!sent || !sent->id) {
            // Not sent: the reply goes, and the caller keeps the text to try again.
            if (mine) {
                // Matched by address, so another message with the same text and time stays.
                timeline->removeIf([&](const Message &m) { return &m == mine; });
                _state._bumpMsgsOf(chatId);
                _state.notify();
            }
            co_return false;
        }
        // The reply may be missing from the timeline by now; the send still counts as successful
        // then.
        if (mine) {
            mine->id = sent->id;
            // A zero sequence or time means the server gave none, so the local value stays.
            if (sent->seq > 0) mine->seq = sent->seq;
            if (sent->timeUnix > 0) mine->timeUnix = sent->timeUnix;
            _state._bumpMsgsOf(chatId);
            _state.notify();
        }
        co_return true;
    } catch (...) {
        qCWarning(lcState) << "[StoryState] story reply failed";
    }
    // Reached only after an exception. An empty chatId means createChat itself failed, so nothing
    // was added that would have to be taken back.
    if (self && !chatId.isEmpty() && _state._sameAccount(mark)) {
        auto timeline = _state.msgs.find(chatId);
        if (timeline != _state.msgs.end()) {
            if (Message *mine = story_state_actions::localReply(*timeline, local)) {
                timeline->removeIf([&](const Message &m) { return &m == mine; });
                _state._bumpMsgsOf(chatId);
                _state.notify();
            }
        }
    }
    co_return false;
}

// ---- Own stories and reports ----------------------------------------------------------------

QCoro::Task<> StoryState::deleteCurrentStory() {
    const StorySlide *slide = _curSlide();
    if (!slide || slide->id.isEmpty() || !curStoryIsMine()) co_return;
    const QString slideId = slide->id;
    // The clock stands still while the server decides, so the viewer does not step on by itself; a
    // refusal resumes it.
    pauseStory();
    QPointer self(this);
    const AppState::AccountMark mark = _state._accountMark();
    bool done = false;
    if (_state.service) {
        try {
            done = co_await _state.service->deleteStory(slideId);
        } catch (...) {
            done = false;
        }
    }
    if (!self || !_state._sameAccount(mark)) co_return;
    if (!done) {
        _state.showToast(l10n::tr("Не удалось удалить историю"));
        resumeStory();
        co_return;
    }
    _state.showToast(l10n::tr("История удалена"));
    _removeSlide(slideId);
    if (!_state.storyView.storyAuthorId) co_return;  // closed meanwhile
    // Fetched anew, because _removeSlide has rebuilt the lists. It is null when the deleted slide
    // was the author's last one in the list.
    const StoryAuthor *author = _curAuthor();
    if (!author || author->slides.isEmpty()) {
        closeStory();
        co_return;
    }
    // After removing the last of three slides at index 2, two remain and the index becomes 1.
    // After removing the first, index 0 stays and now names the slide that followed.
    storyIndex = std::clamp<qint64>(storyIndex, 0, author->slides.size() - 1);
    _armStoryTimer();
    _state.notify();
}

// Takes the slide out of all three places that may hold a copy. Feed authors disappear with their
// last slide, but the archive stays as an author with no slides, because an unset archive would
// read as still loading.
void StoryState::_removeSlide(const QString &slideId) {
    story_state_actions::removeFrom(storyAuthors, slideId);
    if (storySubset) story_state_actions::removeFrom(*storySubset, slideId);
    if (archiveAuthor) {
        *archiveAuthor = story_state_actions::withoutSlide(*archiveAuthor, slideId);
        archiveAuthor->hasUnseen = false;
    }
    _changed();
}

QCoro::Task<> StoryState::toggleCurrentStoryPinned() {
    const StorySlide *slide = _curSlide();
    if (!slide || slide->id.isEmpty() || !curStoryIsMine()) co_return;
    const QString slideId = slide->id;
    // The wanted value is fixed before the call and sent as such. The same value then goes into
    // the local copies, whatever has happened to them meanwhile.
    const bool pinned = !slide->pinned;
    QPointer self(this);
    const AppState::AccountMark mark = _state._accountMark();
    bool done = false;
    if (_state.service) {
        try {
            done = co_await _state.service->setStoryPinned(slideId, pinned);
        } catch (...) {
            done = false;
        }
    }
    if (!self || !_state._sameAccount(mark)) co_return;
    if (!done) {
        _state.showToast(l10n::tr("Не удалось изменить"));
        co_return;
    }
    // Found by id rather than through the current slide, as the user may have stepped on while the
    // call ran. _replaceSlide also notifies.
    _replaceSlide(slideId, [pinned](const StorySlide &s) { return s.copyWith({.pinned = pinned}); });
    _state.showToast(pinned ? l10n::tr("Закреплено в профиле") : l10n::tr("Откреплено"));
}

// The feed, the viewer's subset and the archive hold separate copies of a slide, so each is
// updated. Changing only one would let the viewer and the rail disagree.
void StoryState::_replaceSlide(const QString &slideId, const std::function<StorySlide(const StorySlide &)> &transform) {
    for (StoryAuthor &author : storyAuthors) story_state_actions::replaceIn(author, slideId, transform);
    if (storySubset) {
        for (StoryAuthor &author : *storySubset) story_state_actions::replaceIn(author, slideId, transform);
    }
    if (archiveAuthor) story_state_actions::replaceIn(*archiveAuthor, slideId, transform);
    _changed();
}

QCoro::Task<> StoryState::reportCurrentStory(QString reason) {
    const StorySlide *slide = _curSlide();
    if (!slide || slide->id.isEmpty() || curStoryIsMine()) co_return;
    const QString slideId = slide->id;
    QPointer self(this);
    const AppState::AccountMark mark = _state._accountMark();
    bool done = false;
    if (_state.service) {
        try {
            done = co_await _state.service->reportStory(slideId, reason);
        } catch (...) {
            done = false;
        }
    }
    if (!self || !_state._sameAccount(mark)) co_return;
    // The reason for the report is not kept locally; success and failure differ only in the toast,
    // and the viewer goes on either way.
    _state.showToast(done ? l10n::tr("Жалоба отправлена") : l10n::tr("Не удалось отправить жалобу"));
    resumeStory();  // the story menu paused it
}

// ---- Viewers and archive --------------------------------------------------------------------

QCoro::Task<> StoryState::openStoryViewers() {
    const StorySlide *slide = _curSlide();
    if (!slide || slide->id.isEmpty() || !curStoryIsMine()) co_return;
    const QString slideId = slide->id;
    storyViewersOpen = true;
    storyViewersLoading = true;
    storyViewers.reset();
    // Closing raises the number as well. If one opening gets 4, closing makes it 5 and reopening
    // 6, so a late answer to 4 is dropped although the list is open again.
    const quint64 request = ++_viewersRequest;
    pauseStory();
    _state.notify();
    QPointer self(this);
    const AppState::AccountMark mark = _state._accountMark();
    std::optional<QList<StoryViewerInfo>> rows;
    if (_state.service) {
        try {
            rows = co_await _state.service->getStoryViewers(slideId);
        } catch (...) {
            rows.reset();
        }
    }
    // Closed (or reopened) meanwhile: this answer is for a list no longer shown.
    if (!self || !_state._sameAccount(mark) || !storyViewersOpen || request != _viewersRequest) co_return;
    // After a failure, or without a service, this is none while loading is false, which sets a
    // failed load apart from a list with no viewers.
    storyViewers = std::move(rows);
    storyViewersLoading = false;
    _state.notify();
}

void StoryState::closeStoryViewers() {
    // Without this check a call with no list open would resume a story that was paused for another
    // reason.
    if (!storyViewersOpen) return;
    _resetViewers();
    resumeStory();
    _state.notify();
}

QCoro::Task<> StoryState::openStoryArchive() {
    // The flag goes up with the archive unset, the loading state, so the overlay can show before
    // the answer arrives.
    _state.storyView.storyArchiveOpen = true;
    archiveAuthor.reset();
    _changed();
    QPointer self(this);
    const AppState::AccountMark mark = _state._accountMark();
    std::optional<StoryAuthor> archive;
    if (_state.service) {
        try {
            archive = co_await _state.service->getStoryArchive();
        } catch (...) {
            archive.reset();
        }
    }
    if (!self || !_state._sameAccount(mark) || !_state.storyView.storyArchiveOpen) co_return;
    // A failed load becomes an empty archive under the user's own id. Left unset, it would look as
    // if loading never ended.
    if (!archive) {
        archive = StoryAuthor();
        archive->id = _state.myUserId();
    }
    archiveAuthor = std::move(archive);
    _changed();
}

void StoryState::closeStoryArchive() {
    _state.storyView.storyArchiveOpen = false;
    archiveAuthor.reset();
    _changed();
}

// ---- Audience -------------------------------------------------------------------------------

QList<Chat> StoryState::storyContactChats() const {
    QList<Chat> out;
    for (const Chat &c : _state.chats) {
        // Keeps one-to-one chats with people: no groups, no bots, a known peer, and nothing that
        // belongs to a guild, which is recognised by its guild id or by its kind.
        if (!c.group && !c.bot && !c.peerId.isEmpty() && c.guildId.isEmpty() && !c.kind.startsWith(u"guild_"_s))
            out.append(c);
    }
    return out;
}

QCoro::Task<QStringList> StoryState::loadCloseFriends() {
    if (_state.service) {
        QPointer self(this);
        const AppState::AccountMark mark = _state._accountMark();
        std::optional<QStringList> ids;
        try {
            ids = co_await _state.service->getCloseFriends();
        } catch (...) {
            ids.reset();
        }
        // The caller gets an empty list rather than the friends of an account that is no longer
        // signed in.
        if (!self || !_state._sameAccount(mark)) co_return {};
        if (ids) {
            closeFriends = std::move(ids);
            _state.notify();
        }
    }
    // Without a service or after a failed load this is the list from the last successful load or
    // save, or an empty one if there was none. The caller cannot tell the cases apart.
    co_return closeFriends.value_or(QStringList());
}

QCoro::Task<bool> StoryState::saveCloseFriends(QStringList ids) {
    QPointer self(this);
    const AppState::AccountMark mark = _state._accountMark();
    bool done = false;
    if (_state.service) {
        try {
            done = co_await _state.service->setCloseFriends(ids);
        } catch (...) {
            done = false;
        }
    }
    if (!self || !_state._sameAccount(mark)) co_return false;
    if (!done) {
        _state.showToast(l10n::tr("Не удалось сохранить список"));
        co_return false;
    }
    // Stored only after the server has accepted it, so a refused save leaves the earlier list in
    // place.
    closeFriends = std::move(ids);
    _state.notify();
    co_return true;
}

// ---- The creator and publishing -------------------------------------------------------------

QCoro::Task<> StoryState::openStoryCreate() {
    QPointer self(this);
    const AppState::AccountMark mark = _state._accountMark();
    // Loads before the flag is raised, since loadStories keeps the old list while the creator is
    // open. It also brings the publishing information up to date. A failed load does not throw, so
    // the creator opens all the same.
    co_await loadStories();
    if (!self || !_state._sameAccount(mark)) co_return;
    _state.storyView.storyCreateOpen = true;
    storyStep = u"camera"_s;
    _state.notify();
}

void StoryState::closeStoryCreate() {
    if (!_state.storyView.storyCreateOpen) return;
    _state.storyView.storyCreateOpen = false;
    _state.notify();
}

void StoryState::setStoryStep(const QString &step) {
    storyStep = step;
    _state.notify();
}

QCoro::Task<std::optional<QString>> StoryState::publishStoryFull(StoryPublish request) {
    const QString fallback = l10n::tr("Не удалось опубликовать историю");
    if (!_state.service) co_return l10n::tr("Нет соединения с сервером");
    QPointer self(this);
    const AppState::AccountMark mark = _state._accountMark();
    std::optional<StorySlide> slide;
    std::exception_ptr error;
    try {
        slide = co_await _state.service->publishStory(std::move(request));
    } catch (...) {
        error = std::current_exception();
    }
    // Uses only local values, so the error text can be returned even if this object is gone. A
    // rejected request shows the server's own message, while an unavailable server gives the
    // fallback.
    if (error) co_return storyErrorText(error, fallback);
    // An answer without a slide counts as a failure even though nothing was thrown.
    if (!slide) co_return fallback;
    if (!self || !_state._sameAccount(mark)) co_return std::nullopt;  // published for an account no longer here
    // Must come before the reload: with the creator still open, loadStories would leave the list
    // alone and the new story would not appear in the rail.
    closeStoryCreate();
    co_await loadStories();
    // The reload suspended once more, so both checks are repeated before the toast. The result is
    // success either way, as the story is already published.
    if (!self || !_state._sameAccount(mark)) co_return std::nullopt;
    _state.showToast(l10n::tr("История опубликована"));
    co_return std::nullopt;
}
