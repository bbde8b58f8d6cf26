#pragma once
// The stories of one window: the feed and its publishing information, the viewer's author,
// slide and slide clock, the live story events, and what the user does with stories (reactions,
// replies, deletion, pins, reports, viewers, the archive, close friends and publishing).
// Owned by the window's AppState (made on first use), UI thread only. It has no signal of its
// own: every change is published through AppState::notify. The viewer's, the creator's and the
// archive's open flags stay in `AppState::storyView`, where the overlays and the shell read them.
//
// Parts: story_state.cpp (the fields, derived values, the feed load and the sign-out),
// story_state_nav.cpp (opening, the slide clock, stepping, closing, live events),
// story_state_actions.cpp (reactions, replies, own-story actions, archive, audience, creator).

#include "models/story.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

class AppState;
struct Chat;

/// The text shown for a failed story call: the server's trimmed message when the failure is an
/// RPC status with a non-empty message and a code other than deadline (4), internal (13) or
/// unavailable (14); else `fallback` (translated by the caller).
QString storyErrorText(const std::exception_ptr &error, const QString &fallback);

class StoryState : public QObject {
    Q_OBJECT
public:
    explicit StoryState(AppState &state, QObject *parent = nullptr);

    // ---- The feed ----------------------------------------------------------------------------
    QList<StoryAuthor> storyAuthors;                // the rail's list, as the server returned it
    std::optional<QList<StoryAuthor>> storySubset;  // authors the viewer walks through; none: all
    QSet<QString> seenSlides;                       // viewed in this window since the list was replaced
    StoryQuota storyQuota;                          // publishing information of the last feed
    /// Rises on every change of the authors, the subset, the archive or the seen set, so that a
    /// view can tell a story change from any other notification.
    quint64 storiesRevision = 0;

    // ---- The viewer (its open flag is `AppState::storyView.storyAuthorId`) -------------------
    qint64 storyIndex = 0;
    qint64 storyGeneration = 0;  // a firing of the clock under an older generation is ignored
    bool storyPaused = false;    // by the user, or while the slide waits for its media
    bool storyAwaitingMedia = false;
    std::optional<QDateTime> _storyStartedAt;   // when the running clock last started
    std::chrono::milliseconds _storyPlayed{0};  // played before the last pause
    std::chrono::milliseconds storySlideDuration{5000};
    bool _storiesReload = false;  // the next feed load replaces the list even when unchanged

    // ---- Actions -----------------------------------------------------------------------------
    QHash<QString, QString> storyReactions;  // slide -> own reaction set here (empty: none)
    QHash<QString, qint64> storyLikes;       // slide -> like count after an own reaction
    bool storyViewersOpen = false;
    bool storyViewersLoading = false;
    std::optional<QList<StoryViewerInfo>> storyViewers;
    std::optional<StoryAuthor> archiveAuthor;  // the own archive as one author; none while loading
    std::optional<QStringList> closeFriends;   // none until first loaded
    QString storyStep = QStringLiteral("camera");

    /// The slide clock (or the media watchdog): single-shot, a child of this object.
    QTimer *storyTimer() const { return _storyTimer; }
    /// The 700 ms reload after live events; null while none waits.
    QTimer *storyEventTimer() const { return _storyEventTimer.data(); }
    /// What the clock does when it fires; the timer calls it, tests call it by hand.
    void fireStoryTimer();
    /// What the live events' reload does when it fires.
    void fireStoryReload();

    /// Forgets everything of the signed-in account (sign-out); no notification.
    void clear();
    /// Stops the clock and the live events' reload (the state's disposal).
    void stopTimers();

    // ---- Derived values ----------------------------------------------------------------------
    const QList<StoryAuthor> &storyShown() const { return storySubset ? *storySubset : storyAuthors; }
    const StoryAuthor *_curAuthor() const;
    const StorySlide *_curSlide() const;
    bool curStoryIsMine() const;
    qint64 curStoryLikes() const;
    QString curStoryReaction() const;
    /// The slide's seen flag from the server, or it was viewed in this window.
    bool storySlideSeen(const StorySlide &slide) const { return slide.seen || seenSlides.contains(slide.id); }

    // ---- Viewer navigation (story_state_nav.cpp) ---------------------------------------------
    void openStory(const QString &authorId);
    void _openStoryIn(const QString &authorId, QList<StoryAuthor> authors);
    /// False for an empty id, without a facade, when the load failed or the user has no slides.
    QCoro::Task<bool> openUserStories(QString userId);
    void openArchivedStory(qint64 index);
    void advanceStory();
    void prevStory();
    void pauseStory();
    void resumeStory();
    void closeStory();
    /// The view tells that the slide's media is ready; `duration` is zero for a picture.
    void storyMediaReady(std::chrono::milliseconds duration);
    QCoro::Task<> loadStories();
    void onStoryEvent(const QString &kind, const QString &authorId, const QString &slideId);

    void _armStoryTimer();
    void _scheduleStory(std::chrono::milliseconds duration);
    void _markStoryViewed();
    QString _currentStoryBg() const;
    static bool _storyBgIsPlayable(const QString &text);
    static bool _storyBgIsPhoto(const QString &text);
    /// A media length as the slide's clock runs it: below 800 ms 5 s, below 1 s 1 s, at most 90 s.
    static std::chrono::milliseconds _clampMediaDuration(std::chrono::milliseconds duration);

    // ---- Actions and publishing (story_state_actions.cpp) ------------------------------------
    void toggleStoryLike();
    QCoro::Task<> reactToStory(QString emoji);
    QCoro::Task<bool> replyToStory(QString text);
    QCoro::Task<> deleteCurrentStory();
    QCoro::Task<> toggleCurrentStoryPinned();
    QCoro::Task<> reportCurrentStory(QString reason);
    QCoro::Task<> openStoryViewers();
    void closeStoryViewers();
    QCoro::Task<> openStoryArchive();
    void closeStoryArchive();
    QList<Chat> storyContactChats() const;
    QCoro::Task<QStringList> loadCloseFriends();
    QCoro::Task<bool> saveCloseFriends(QStringList ids);
    QCoro::Task<> openStoryCreate();
    void closeStoryCreate();
    void setStoryStep(const QString &step);
    /// None on success, else the text to show under the publish button.
    QCoro::Task<std::optional<QString>> publishStoryFull(StoryPublish request);
    void _removeSlide(const QString &slideId);
    void _replaceSlide(const QString &slideId, const std::function<StorySlide(const StorySlide &)> &transform);

private:
    enum class TimerRole { Clock, PictureWatchdog, VideoWatchdog };
    void _startTimer(std::chrono::milliseconds duration, TimerRole role);
    void _changed();  // raises the revision and notifies
    void _resetViewers();
    QCoro::Task<> _sendView(QString authorId, QString slideId);
    QCoro::Task<> _reloadAfterClose();

    AppState &_state;
    QTimer *_storyTimer = nullptr;  // child
    TimerRole _timerRole = TimerRole::Clock;
    qint64 _timerGeneration = 0;  // the generation the timer was armed under
    QPointer<QTimer> _storyEventTimer;
    QHash<QString, quint64> _reactionCalls;  // slide -> the newest reaction call's number
    quint64 _reactionCallSeq = 0;
    quint64 _viewersRequest = 0;  // the newest viewers load
};
