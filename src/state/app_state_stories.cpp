// AppState: the stories' entry points, each handing over to the window's StoryState.

#include "state/app_state.h"

#include "models/chat.h"
#include "state/story_state.h"

// Creates the StoryState on the first call, hands it this AppState, and returns the same object
// from then on. The entry points below all come through here, so whichever runs first, even a
// close or a pause, builds it. AppState owns the object through `_stories`; callers get a
// reference and must not delete it.
StoryState &AppState::stories() {
    if (!_stories) _stories = std::make_unique<StoryState>(*this);
    return *_stories;
}

void AppState::openStory(const QString &authorId) { stories().openStory(authorId); }
// Not a coroutine itself: it returns StoryState's own task, so a failure inside reaches whoever
// awaits that task. The by-value id is moved on, leaving the caller's string untouched.
QCoro::Task<bool> AppState::openUserStories(QString userId) { return stories().openUserStories(std::move(userId)); }
void AppState::openArchivedStory(qint64 index) { stories().openArchivedStory(index); }
void AppState::advanceStory() { stories().advanceStory(); }
void AppState::prevStory() { stories().prevStory(); }
void AppState::pauseStory() { stories().pauseStory(); }
void AppState::resumeStory() { stories().resumeStory(); }
// The back chain calls this while `storyView.storyAuthorId` is set and reports the press as
// handled without looking again, so an id left set would catch the next Back too.
void AppState::closeStory() { stories().closeStory(); }
void AppState::storyMediaReady(std::chrono::milliseconds duration) { stories().storyMediaReady(duration); }
// The periodic sync skips this call while a story or the story creator is open; nothing here holds
// back other callers.
QCoro::Task<> AppState::loadStories() { return stories().loadStories(); }
void AppState::onStoryEvent(const QString &kind, const QString &authorId, const QString &slideId) {
    stories().onStoryEvent(kind, authorId, slideId);
}

void AppState::toggleStoryLike() { stories().toggleStoryLike(); }
void AppState::reactToStory(const QString &emoji) { stories().reactToStory(emoji); }
QCoro::Task<bool> AppState::replyToStory(QString text) { return stories().replyToStory(std::move(text)); }
void AppState::deleteCurrentStory() { stories().deleteCurrentStory(); }
void AppState::toggleCurrentStoryPinned() { stories().toggleCurrentStoryPinned(); }
void AppState::reportCurrentStory(const QString &reason) { stories().reportCurrentStory(reason); }
void AppState::openStoryViewers() { stories().openStoryViewers(); }
void AppState::closeStoryViewers() { stories().closeStoryViewers(); }
void AppState::openStoryArchive() { stories().openStoryArchive(); }
void AppState::closeStoryArchive() { stories().closeStoryArchive(); }
QList<Chat> AppState::storyContactChats() { return stories().storyContactChats(); }
QCoro::Task<QStringList> AppState::loadCloseFriends() { return stories().loadCloseFriends(); }
QCoro::Task<bool> AppState::saveCloseFriends(QStringList ids) { return stories().saveCloseFriends(std::move(ids)); }
QCoro::Task<> AppState::openStoryCreate() { return stories().openStoryCreate(); }
void AppState::closeStoryCreate() { stories().closeStoryCreate(); }
void AppState::setStoryStep(const QString &step) { stories().setStoryStep(step); }
QCoro::Task<std::optional<QString>> AppState::publishStoryFull(StoryPublish request) {
    return stories().publishStoryFull(std::move(request));
}
