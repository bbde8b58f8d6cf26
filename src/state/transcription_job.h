#pragma once
// The transcription of one voice note: waits until the note has a source, asks the window's
// transcriber and reveals the words one by one in the message. AppState::toggleTranscript
// starts one per message (app_state_transcription.cpp); AppState holds it in
// sync.transcriptionJobs by the message's view key. UI thread only.

#include "services/transcription/owned_coroutine.h"
#include "services/transcription/voice_transcriber.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class AppState;
struct Message;

/// The job's pauses. The default runs real timers; tests fire them by hand.
class TranscriptionTimers {
public:
    virtual ~TranscriptionTimers() = default;
    /// Runs `callback` once after `ms`, unless `context` is gone by then.
    virtual void after(int ms, QObject *context, std::function<void()> callback);
};

class TranscriptionJob {
public:
    /// At most this many passes of waiting for a source or trying, 400 ms between passes that
    /// found no source, at most three attempts 1,500 ms apart, words revealed 50 ms apart.
    static constexpr int kPasses = 8;
    static constexpr int kNotReadyMs = 400;
    static constexpr int kAttempts = 3;
    static constexpr int kRetryMs = 1500;
    static constexpr int kRevealMs = 50;

    TranscriptionJob(AppState &state, QString chatId, QString viewKey);
    TranscriptionJob(const TranscriptionJob &) = delete;
    TranscriptionJob &operator=(const TranscriptionJob &) = delete;
    /// Stops the stream where it is: a running tool is killed, a request aborted.
    ~TranscriptionJob();

    /// Listens to the transcript stream.
    void start();

    const QString &chatId() const { return _chatId; }
    const QString &viewKey() const { return _viewKey; }

private:
    OwnedCoroutine _listen();
    QCoro::AsyncGenerator<TranscriptDelta> _transcribeWhenReady();
    void _onDelta(const TranscriptDelta &delta);
    void _kick();
    void _finish();
    void _fail();
    /// The job's message, found by its key now; nullptr once it is gone.
    Message *_message() const;
    void _changed(const Message &message);
    /// Leaves the state's table; the job itself ends on a later turn.
    void _end();
    TranscriptionTimers &_timers() const;

    AppState &_state;
    QString _chatId;
    QString _viewKey;
    QStringList _words;  // received, not yet revealed
    bool _streamDone = false;
    bool _revealing = false;
    bool _ended = false;  // left the table: a pause still running reveals nothing more
    QObject _context;     // the reveal pauses end with the job
    OwnedCoroutine _sub;
};
