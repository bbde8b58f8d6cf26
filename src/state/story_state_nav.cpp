// StoryState: the viewer's navigation. Opening an author or a subset, the slide clock with its
// media watchdogs, pause and resume, stepping through slides and authors, closing, marking slides
// viewed, and the live story events with their debounced reload.

#include "state/story_state.h"

#include "l10n/l10n.h"
#include "models/story_payload.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "util/log.h"

#include <QTimer>
#include <QtDebug>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace story_state_nav {

using std::chrono::milliseconds;

// The viewer runs one timer in two stages. Opening or stepping sets the author and index, then
// _armStoryTimer either starts the clock at once or, for a slide with media, holds it paused under
// a watchdog until storyMediaReady gives the length. When the clock runs out, fireStoryTimer steps
// on, which arms the next slide or closes the viewer. Arming, a media report and closing bump
// storyGeneration, so a timeout from an earlier state is ignored.
inline constexpr milliseconds kSlideDuration{5000};
inline constexpr milliseconds kPictureWatchdog{15000};
inline constexpr milliseconds kVideoWatchdog{20000};
inline constexpr milliseconds kVideoFallback{15000};  // a video whose length never arrives
// A floor for the time left after a pause: a slide paused at 4900 of 5000 ms gets 250 ms on
// resume, not 100.
inline constexpr milliseconds kMinResume{250};
inline constexpr milliseconds kEventReload{700};

/// The slide the clock is armed for: of the first author in `shown` with `authorId` and at least
/// one slide, at `index` clamped into its slides; null when there is none.
const StorySlide *armedSlide(const QList<StoryAuthor> &shown, const QString &authorId, qint64 index) {
    for (const StoryAuthor &author : shown) {
        // Authors without slides are skipped: an empty list would give std::clamp an upper bound
        // of -1, below its lower bound.
        if (author.id != authorId || author.slides.isEmpty()) continue;
        return &author.slides[std::clamp<qint64>(index, 0, author.slides.size() - 1)];
    }
    return nullptr;
}

qsizetype authorPosition(const QList<StoryAuthor> &shown, const QString &authorId) {
    const auto it = std::find_if(shown.begin(), shown.end(), [&](const StoryAuthor &a) { return a.id == authorId; });
    return it == shown.end() ? -1 : it - shown.begin();
}

}  // namespace story_state_nav

// ---- Opening --------------------------------------------------------------------------------

void StoryState::openStory(const QString &authorId) {
    _state.storyView.storyAuthorId = authorId;
    storyIndex = 0;
    if (const StoryAuthor *author = _curAuthor()) {
        // Starts at the first unseen slide: with slides 0 and 1 seen and 2 not, the index is 2.
        // When all are seen it stays 0.
        const auto unseen = std::find_if(author->slides.begin(), author->slides.end(),
                                         [this](const StorySlide &s) { return !storySlideSeen(s); });
        if (unseen != author->slides.end()) storyIndex = unseen - author->slides.begin();
    }
    _resetViewers();
    _armStoryTimer();
    _markStoryViewed();
    _changed();
}

void StoryState::_openStoryIn(const QString &authorId, QList<StoryAuthor> authors) {
    storySubset = std::move(authors);
    openStory(authorId);
}

// Gives true once the viewer is open. An empty id, no service, a destroyed state or a switched
// account ends it silently; a failed load or an author without slides shows a toast.
QCoro::Task<bool> StoryState::openUserStories(QString userId) {
    if (userId.isEmpty() || !_state.service) co_return false;
    QPointer self(this);
    const AppState::AccountMark mark = _state._accountMark();
    std::optional<StoryAuthor> author;
    try {
        author = co_await _state.service->getUserStories(userId);
    } catch (...) {
        author.reset();
    }
    if (!self || !_state._sameAccount(mark)) co_return false;
    if (!author) {
        _state.showToast(l10n::tr("Не удалось загрузить истории"));
        co_return false;
    }
    if (author->slides.isEmpty()) {
        _state.showToast(l10n::tr("Историй пока нет"));
        co_return false;
    }
    // The id is copied out because the author is moved into the list in the same call that passes
    // the id.
    const QString id = author->id;
    _openStoryIn(id, {*std::move(author)});
    co_return true;
}

void StoryState::openArchivedStory(qint64 index) {
    if (!archiveAuthor || index < 0 || index >= archiveAuthor->slides.size()) return;
    const StoryAuthor archive = *archiveAuthor;
    _openStoryIn(archive.id, {archive});
    // openStory has already picked the first unseen slide and armed the clock for it, so the
    // requested index is set afterwards and the clock armed again.
    storyIndex = index;
    _armStoryTimer();
    _state.notify();
}

// ---- The slide clock ------------------------------------------------------------------------

bool StoryState::_storyBgIsPlayable(const QString &text) {
    static const QStringList kExts = {u".mp4"_s, u".mov"_s, u".webm"_s, u".m4v"_s, u".mkv"_s,  u".3gp"_s, u".mp3"_s,
                                      u".m4a"_s, u".aac"_s, u".ogg"_s,  u".wav"_s, u".opus"_s, u".flac"_s};
    // Query and fragment are cut off and case is ignored before the suffix test:
    // "a/Clip.MP4?x=1#t" becomes "a/clip.mp4" and counts as playable.
    QString path = text.section(QLatin1Char('?'), 0, 0);
    path = path.section(QLatin1Char('#'), 0, 0).toLower();
    return std::any_of(kExts.begin(), kExts.end(), [&](const QString &ext) { return path.endsWith(ext); });
}

bool StoryState::_storyBgIsPhoto(const QString &text) { return isStoryMediaReference(text); }

QString StoryState::_currentStoryBg() const {
    if (!_state.storyView.storyAuthorId) return {};
    const StorySlide *slide = story_state_nav::armedSlide(storyShown(), *_state.storyView.storyAuthorId, storyIndex);
    return slide ? slide->bg : QString();
}

std::chrono::milliseconds StoryState::_clampMediaDuration(std::chrono::milliseconds duration) {
    // Under 800 ms, including 0 for an unknown length, the default applies: 0 and 799 become 5000,
    // 800 becomes 1000, 120000 becomes 90000.
    if (duration < std::chrono::milliseconds(800)) return story_state_nav::kSlideDuration;
    if (duration < std::chrono::milliseconds(1000)) return std::chrono::milliseconds(1000);
    return std::min(duration, std::chrono::milliseconds(90'000));
}

void StoryState::_startTimer(std::chrono::milliseconds duration, TimerRole role) {
    _timerRole = role;
    // Ties the timeout to the current generation, which fireStoryTimer compares. A caller that
    // bumps the generation must do so before starting the timer.
    _timerGeneration = storyGeneration;
    _storyTimer->start(duration);
}

void StoryState::_armStoryTimer() {
    _storyTimer->stop();
    _storyStartedAt.reset();
    _storyPlayed = std::chrono::milliseconds(0);
    ++storyGeneration;
    const QString bg = _currentStoryBg();
    const StorySlide *slide =
        _state.storyView.storyAuthorId
            ? story_state_nav::armedSlide(storyShown(), *_state.storyView.storyAuthorId, storyIndex)
            : nullptr;
    // The slide's own flag catches a video whose background has no known extension.
    const bool video = _storyBgIsPlayable(bg) || (slide && slide->isVideo);
    const bool picture = !video && _storyBgIsPhoto(bg);
    storySlideDuration = story_state_nav::kSlideDuration;
    if (video || picture) {
        // Paused and awaiting together mean the media is still loading: pauseStory has nothing to
        // stop and resumeStory refuses, so the clock can't start early.
        storyPaused = true;
        storyAwaitingMedia = true;
        _startTimer(video ? story_state_nav::kVideoWatchdog : story_state_nav::kPictureWatchdog,
                    video ? TimerRole::VideoWatchdog : TimerRole::PictureWatchdog);
        return;
    }
    storyPaused = false;
    storyAwaitingMedia = false;
    _scheduleStory(story_state_nav::kSlideDuration);
}

void StoryState::_scheduleStory(std::chrono::milliseconds duration) {
    _storyTimer->stop();
    _storyStartedAt = _state._clock();
    _startTimer(duration, TimerRole::Clock);
}

void StoryState::fireStoryTimer() {
    _storyTimer->stop();
    if (_timerGeneration != storyGeneration || !_state.storyView.storyAuthorId) return;
    switch (_timerRole) {
    case TimerRole::Clock:
        if (!storyPaused) advanceStory();
        return;
    case TimerRole::PictureWatchdog:
        // A picture has no length, so 0 is passed and becomes 5000 ms. One that never reports
        // takes 15 s of waiting plus 5 s on the clock; a silent video takes 20 s plus 15 s.
        if (storyAwaitingMedia) storyMediaReady(std::chrono::milliseconds(0));
        return;
    case TimerRole::VideoWatchdog:
        if (storyAwaitingMedia) storyMediaReady(story_state_nav::kVideoFallback);
        return;
    }
}

void StoryState::storyMediaReady(std::chrono::milliseconds duration) {
    // The first report wins. One that comes after the watchdog, or a second one for the same
    // slide, finds storyAwaitingMedia false and can't restart the running clock.
    if (!_state.storyView.storyAuthorId || !storyAwaitingMedia) return;
    storySlideDuration = _clampMediaDuration(duration);
    storyAwaitingMedia = false;
    storyPaused = false;
    ++storyGeneration;
    _storyPlayed = std::chrono::milliseconds(0);
    _scheduleStory(storySlideDuration);
    _state.notify();
}

void StoryState::pauseStory() {
    if (!_state.storyView.storyAuthorId || storyPaused) return;
    _storyTimer->stop();
    if (_storyStartedAt) {
        // Adds up across pauses: 2000 ms played, a pause, then 1000 ms more gives 3000, so a 5000
        // ms slide resumes with 2000 left.
        _storyPlayed += std::chrono::milliseconds(_storyStartedAt->msecsTo(_state._clock()));
        _storyStartedAt.reset();
    }
    storyPaused = true;
    _state.notify();
}

void StoryState::resumeStory() {
    if (!_state.storyView.storyAuthorId || !storyPaused || storyAwaitingMedia) return;
    storyPaused = false;
    _scheduleStory(std::max(storySlideDuration - _storyPlayed, story_state_nav::kMinResume));
    _state.notify();
}

// ---- Stepping and closing -------------------------------------------------------------------

void StoryState::advanceStory() {
    const StoryAuthor *author = _curAuthor();
    if (!author) return;
    if (storyIndex < author->slides.size() - 1) {
        ++storyIndex;
        _armStoryTimer();
    } else {
        const QList<StoryAuthor> &shown = storyShown();
        const qsizetype at = story_state_nav::authorPosition(shown, author->id);
        // The viewer closes after the last author, and also when the author is no longer in the
        // shown list (-1). closeStory notifies by itself, so the rest is skipped.
        if (at < 0 || at + 1 >= shown.size()) {
            closeStory();
            return;
        }
        _state.storyView.storyAuthorId = shown[at + 1].id;
        storyIndex = 0;
        _armStoryTimer();
    }
    _markStoryViewed();
    _state.notify();
}

void StoryState::prevStory() {
    const StoryAuthor *author = _curAuthor();
    if (!author) return;
    if (storyIndex > 0) {
        --storyIndex;
        _armStoryTimer();
    } else {
        const QList<StoryAuthor> &shown = storyShown();
        const qsizetype at = story_state_nav::authorPosition(shown, author->id);
        if (at <= 0) return;  // the very first slide: the clock runs on
        _state.storyView.storyAuthorId = shown[at - 1].id;
        // Stepping back lands on the previous author's last slide; an author without slides gives
        // 0, not -1.
        storyIndex = std::max<qint64>(0, shown[at - 1].slides.size() - 1);
        _armStoryTimer();
    }
    _markStoryViewed();
    _state.notify();
}

void StoryState::closeStory() {
    _storyTimer->stop();
    ++storyGeneration;
    storySubset.reset();
    _state.storyView.storyAuthorId.reset();
    storyIndex = 0;
    storyPaused = false;
    storyAwaitingMedia = false;
    _storyStartedAt.reset();
    _resetViewers();
    _changed();
    // The open viewer held the feed back; what changed meanwhile shows now.
    appstate::logged(loadStories(), "story reload after closing");
}

void StoryState::_markStoryViewed() {
    const StorySlide *slide = _curSlide();
    if (!slide || slide->id.isEmpty() || curStoryIsMine() || storySlideSeen(*slide)) return;
    // Marked before the report goes out, so coming back to the slide doesn't send it again.
    seenSlides.insert(slide->id);
    ++storiesRevision;
    _sendView(*_state.storyView.storyAuthorId, slide->id);
}

// The parameters are taken by value because the coroutine can suspend and outlive its caller's
// strings. No member is touched after the wait.
QCoro::Task<> StoryState::_sendView(QString authorId, QString slideId) {
    if (!_state.service) co_return;
    try {
        co_await _state.service->viewStory(authorId, slideId);
    } catch (...) {
        // Never retried: the slide stays marked here.
        qCWarning(lcState) << "[StoryState] view report failed";
    }
}

// ---- Live events ----------------------------------------------------------------------------

void StoryState::onStoryEvent(const QString &kind, const QString &authorId, const QString &slideId) {
    // Views and reactions don't start the reload timer: they set _storiesReload and, when the
    // viewers list is open for that very slide, open it anew.
    if (kind == u"viewed"_s || kind == u"reaction"_s) {
        const StorySlide *slide = _curSlide();
        if (storyViewersOpen && slide && slide->id == slideId) openStoryViewers();
        _storiesReload = true;
        return;
    }
    if (kind == u"deleted"_s && _state.storyView.storyAuthorId == authorId) {
        const StorySlide *slide = _curSlide();
        if (slide && slide->id == slideId) {
            _state.showToast(l10n::tr("История больше недоступна"));
            advanceStory();
        }
    }
    if (!_storyEventTimer) {
        _storyEventTimer = new QTimer(this);
        _storyEventTimer->setSingleShot(true);
        connect(_storyEventTimer, &QTimer::timeout, this, &StoryState::fireStoryReload);
    }
    // Restarting the timer on each event folds a burst into one reload: events at 0, 400 and 900
    // ms lead to one at 1600 ms.
    _storyEventTimer->start(story_state_nav::kEventReload);
}

void StoryState::fireStoryReload() {
    if (_storyEventTimer) {
        _storyEventTimer->stop();
        // deleteLater, because this can run from the timer's own timeout signal. The pointer is
        // cleared so that the next event creates a new timer.
        _storyEventTimer->deleteLater();
        _storyEventTimer.clear();
    }
    appstate::logged(loadStories(), "story reload after live events");
}
