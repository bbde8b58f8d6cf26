// Voice-note transcripts: the bubble's toggle and the job that reveals a transcript word by
// word. The transcript lives on the message in memory only; the job repaints its row through
// MessageLiveState and never notifies the whole state.

#include "state/app_state.h"

#include "services/media_cache.h"
#include "services/transcription/fallback_transcriber.h"
#include "services/transcription/frame_wake.h"
#include "services/transcription/voice_transcriber.h"
#include "state/message_live_state.h"
#include "state/transcription_job.h"

#include <QRegularExpression>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace {

// A note is ready when the server has it or it is a file on this machine.
bool voiceReady(const VoiceData &voice) {
    const QString url = voice.url.value_or(QString());
    const QString path = voice.path.value_or(QString());
    const QLatin1String media("/media/");
    return url.contains(media) || path.contains(media) || (!path.isEmpty() && !path.contains(QLatin1String("://")));
}

// Both parameters are taken by value so the coroutine's frame owns them across the await. A cache
// that is already gone becomes an exception for whoever awaits the task.
QCoro::Task<QByteArray> fetchVoiceBytes(QPointer<MediaCache> cache, QString address) {
    if (!cache) throw std::runtime_error("no media cache");
    QByteArray bytes = co_await cache->bytes(std::move(address));
    co_return bytes;
}

TranscriptionTimers &realTimers() {
    static TranscriptionTimers timers;
    return timers;
}

}  // namespace

// Qt drops the callback if the context object is destroyed first. The job relies on this, because
// its callbacks capture `this` or references into a coroutine frame.
void TranscriptionTimers::after(int ms, QObject *context, std::function<void()> callback) {
    QTimer::singleShot(ms, context, std::move(callback));
}

// ---- AppState -------------------------------------------------------------------------------------

Message *AppState::_messageByViewKey(const QString &viewKey, QString *chatId) {
    for (auto timeline = msgs.begin(); timeline != msgs.end(); ++timeline) {
        for (Message &m : *timeline) {
            if (m.viewKey() != viewKey) continue;
            if (chatId) *chatId = timeline.key();
            return &m;
        }
    }
    return nullptr;
}

// Acts on the stored message found by view key, since the argument is const and may be a copy. A
// finished transcript only folds or unfolds; an idle or failed one starts a new job; a tap while
// loading does nothing, which keeps a second job from starting.
void AppState::toggleTranscript(const Message &message) {
    if (!message.voice) return;
    const QString viewKey = message.viewKey();
    QString chatId;
    Message *m = _messageByViewKey(viewKey, &chatId);
    if (!m || !m->voice) return;
    switch (m->transcriptState) {
    case TranscriptState::loading: return;
    case TranscriptState::done:
        m->transcriptOpen = !m->transcriptOpen;
        notify();
        return;
    case TranscriptState::idle:
    case TranscriptState::error: break;
    }
    // A retry after an error starts from empty text, otherwise new words would be appended to
    // those left by the failed run.
    m->transcript = QString();
    m->transcriptState = TranscriptState::loading;
    m->transcriptOpen = true;
    notify();
    auto job = std::make_shared<TranscriptionJob>(*this, chatId, viewKey);
    // Stored before it starts, so that a job ending inside start() is found and released.
    sync.transcriptionJobs.insert(viewKey, job);
    job->start();
}

// Comparing the pointer as well as the key keeps an ending job from removing another one stored
// under the same view key.
void AppState::_releaseTranscriptionJob(const QString &viewKey, const TranscriptionJob *job) {
    const auto it = sync.transcriptionJobs.find(viewKey);
    if (it == sync.transcriptionJobs.end() || it->get() != job) return;
    std::shared_ptr<TranscriptionJob> ending = std::move(it.value());
    sync.transcriptionJobs.erase(it);
    // The job may be running the very step that ends it: it goes on the next turn.
    QTimer::singleShot(0, this, [ending] {});
}

void AppState::setTranscriber(std::unique_ptr<VoiceTranscriber> transcriber) { _transcriber = std::move(transcriber); }

std::unique_ptr<VoiceTranscriber> AppState::_makeTranscriber() {
    LocalTranscriberEnv local;
    const QPointer<AppState> self(this);
    // The one media path: https, no credentials, size bounded, re-signed server addresses.
    local.fetch = [self](QString address) {
        return fetchVoiceBytes(self ? self->_mediaCache : QPointer<MediaCache>(), std::move(address));
    };
    UploadEnv server = UploadEnv::standard();
    // An empty base leaves the standard upload settings in place.
    if (!_env.httpBase.isEmpty()) {
        server.serviceBase = _env.httpBase;
        server.credentialBase = _env.httpBase;
    }
    return createTranscriber(std::move(local), std::move(server));
}

TranscriptionTimers &AppState::_transcriptionTimers() const {
    return transcriptionTimers ? *transcriptionTimers : realTimers();
}

// ---- TranscriptionJob ----------------------------------------------------------------------------

TranscriptionJob::TranscriptionJob(AppState &state, QString chatId, QString viewKey)
    : _state(state),
      _chatId(std::move(chatId)),
      _viewKey(std::move(viewKey)) {}

TranscriptionJob::~TranscriptionJob() = default;

void TranscriptionJob::start() { _sub = _listen(); }

// Feeds each delta to the reveal queue. The end of the stream only sets `_streamDone`, because
// words may still be waiting; an exception from the stream ends the job at once through _fail().
OwnedCoroutine TranscriptionJob::_listen() {
    auto stream = _transcribeWhenReady();
    bool failed = false;
    try {
        auto it = co_await stream.begin();
        while (it != stream.end()) {
            _onDelta(*it);
            co_await ++it;
        }
    } catch (...) {
        failed = true;
    }
    if (failed) {
        _fail();
        co_return;
    }
    _streamDone = true;
    _kick();
}

// Each pass either waits for the note to become ready or runs one transcription. Waiting uses up a
// pass but not an attempt, so kPasses bounds the whole loop and kAttempts the runs that yield
// nothing. Giving up yields no delta, which _finish() turns into an error.
QCoro::AsyncGenerator<TranscriptDelta> TranscriptionJob::_transcribeWhenReady() {
    // Owned by the frame: a pause still running when the job ends never fires into it.
    const auto wake = std::make_unique<FrameWake>();
    const auto pause = [this, &wake](int ms, bool &over) {
        over = false;
        _timers().after(ms, wake.get(), [&over, w = QPointer<FrameWake>(wake.get())] {
            over = true;
            if (w) w->wake();
        });
    };
    int attempts = 0;
    for (int pass = 0; pass < kPasses; ++pass) {
        const Message *m = _message();
        if (!m || !m->voice || m->transcriptState != TranscriptState::loading) co_return;
        // Copied because the message may move or disappear while the coroutine is suspended.
        const VoiceData voice = *m->voice;
        bool over = false;
        if (!voiceReady(voice)) {
            pause(kNotReadyMs, over);
            while (!over) co_await wake->wait();
            continue;
        }
        bool heard = false;
        auto pieces = _state.transcriber().transcribe(voice);
        auto it = co_await pieces.begin();
        while (it != pieces.end()) {
            heard = true;
            TranscriptDelta delta = *it;
            co_yield delta;
            co_await ++it;
        }
        // Once a delta has been passed on there is no retry, as a second run would repeat words
        // already queued.
        if (heard || ++attempts >= kAttempts) co_return;
        pause(kRetryMs, over);
        while (!over) co_await wake->wait();
    }
}

void TranscriptionJob::_onDelta(const TranscriptDelta &delta) {
    static const QRegularExpression kSpaces(QStringLiteral("\\s+"));
    // Each delta is split on its own: "hello  big world" queues three words, but "hel" followed by
    // "lo" would show as "hel lo".
    for (const QString &word : delta.text.split(kSpaces, Qt::SkipEmptyParts)) _words.append(word);
    _kick();
}

// Moves the reveal on by one step, called for every delta, at the stream's end and after each
// pause. `_revealing` lets only one pause run at a time, so a burst of deltas just lengthens the
// queue. With "hello" and "big" queued, the text becomes "hello", then "hello big" after
// kRevealMs. The stream's end is acted on only when the queue is empty.
void TranscriptionJob::_kick() {
    if (_revealing || _ended) return;
    Message *m = _message();
    if (!m) {
        _end();
        return;
    }
    if (!_words.isEmpty()) {
        _revealing = true;
        const QString word = _words.takeFirst();
        QString text = m->transcript ? *m->transcript : QString();
        if (!text.isEmpty()) text += QLatin1Char(' ');
        text += word;
        m->transcript = text;
        _changed(*m);
        _timers().after(kRevealMs, &_context, [this] {
            _revealing = false;
            _kick();
        });
        return;
    }
    if (_streamDone) _finish();
}

void TranscriptionJob::_finish() {
    Message *m = _message();
    if (m && m->transcriptState == TranscriptState::loading) {
        // A stream that ended without any visible text counts as an error, which lets the next
        // toggle try again.
        const bool heard = m->transcript && !m->transcript->trimmed().isEmpty();
        m->transcriptState = heard ? TranscriptState::done : TranscriptState::error;
        _changed(*m);
    }
    _end();
}

void TranscriptionJob::_fail() {
    // Words already revealed stay.
    if (Message *m = _message()) {
        m->transcriptState = TranscriptState::error;
        _changed(*m);
    }
    _end();
}

// Looked up afresh at every step, since the message can be removed or moved between turns; null
// tells the callers it is gone.
Message *TranscriptionJob::_message() const {
    const auto timeline = _state.msgs.find(_chatId);
    if (timeline == _state.msgs.end()) return nullptr;
    for (Message &m : *timeline)
        if (m.viewKey() == _viewKey) return &m;
    return nullptr;
}

void TranscriptionJob::_changed(const Message &message) {
    _state.messageLive().notifyKey({_chatId, message.id.value_or(QString())}, MessageLiveState::Content);
}

// `_ended` is set first so that a later _kick() does nothing while the object waits for its
// deferred destruction.
void TranscriptionJob::_end() {
    _ended = true;
    _state._releaseTranscriptionJob(_viewKey, this);
}

TranscriptionTimers &TranscriptionJob::_timers() const { return _state._transcriptionTimers(); }
