// The transcription job over a scripted transcriber with its pauses fired by hand: waiting for
// a source, retries, word-by-word reveal through the message's keyed changes, the toggle, and
// the ends (failure, sign-out, a deleted message).

#include "services/transcription/frame_wake.h"
#include "state/app_state.h"
#include "state/message_live_state.h"
#include "state/transcription_job.h"
#include "support/ui_test.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace transcription_job_test {

namespace {

// Pauses that wait for the test.
class HandTimers : public TranscriptionTimers {
public:
    struct Pending {
        int ms;
        QPointer<QObject> context;
        std::function<void()> callback;
    };
    void after(int ms, QObject *context, std::function<void()> callback) override {
        pending.push_back({ms, context, std::move(callback)});
    }
    /// The durations waiting, oldest first (pauses whose owner is gone left out).
    QList<int> waiting() const {
        QList<int> out;
        for (const Pending &p : pending)
            if (p.context) out.append(p.ms);
        return out;
    }
    /// Fires the oldest pause of `ms`; false when none waits.
    bool fire(int ms) {
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            if (it->ms != ms) continue;
            // Taken out and erased before the call, because the callback may queue its next pause
            // through after(), and that push would invalidate the iterator. An entry whose owner
            // is gone is dropped here with false.
            Pending p = std::move(*it);
            pending.erase(it);
            if (!p.context) return false;
            p.callback();
            testing_support::pump();
            return true;
        }
        return false;
    }
    std::deque<Pending> pending;
};

// One attempt: pieces, then either the end, a failure, or a hold until the test opens it.
struct Attempt {
    // A default attempt has no pieces and ends normally, which is how the cases below script an
    // attempt that gives nothing.
    QStringList pieces = {};
    bool fails = false;
    bool holds = false;
};

class Gate : public QObject {
    Q_OBJECT
public:
    // Set this before emitting opened(): a woken attempt tests it again and goes back to waiting
    // while it is false.
    bool open = false;
    int frames = 0;  // attempts whose frames still exist
Q_SIGNALS:
    void opened();
};

// Lives as a local inside the attempt's coroutine, so the count drops both when the attempt runs
// to its end and when its suspended frame is destroyed. That lets a test tell a stopped attempt
// from one still held.
struct FrameCount {
    Gate *gate;
    explicit FrameCount(Gate *g)
        : gate(g) {
        ++gate->frames;
    }
    ~FrameCount() { --gate->frames; }
};

class ScriptedTranscriber : public VoiceTranscriber {
public:
    std::deque<Attempt> attempts;
    QList<VoiceData> asked;
    Gate gate;

    // An ordinary function and not a coroutine, so the request is recorded and the attempt taken
    // off the script at the call itself, before any piece is read. With the script used up, the
    // attempt gives nothing.
    QCoro::AsyncGenerator<TranscriptDelta> transcribe(VoiceData voice) override {
        asked.append(voice);
        Attempt next = attempts.empty() ? Attempt{} : attempts.front();
        if (!attempts.empty()) attempts.pop_front();
        return run(std::move(next), &gate);
    }

private:
    // The attempt is passed by value so that it lives in the coroutine frame across suspensions; a
    // reference to the caller's local would dangle. The gate is only pointed to and must outlive
    // the frame.
    static QCoro::AsyncGenerator<TranscriptDelta> run(Attempt attempt, Gate *gate) {
        const FrameCount count(gate);
        for (const QString &piece : attempt.pieces) {
            TranscriptDelta delta{piece};
            co_yield delta;
        }
        if (attempt.holds) {
            // The connection ends with the wake object, which the frame owns, so opening the gate
            // after the frame is gone reaches nothing. The flag is tested before the first wait
            // too, so an already open gate does not hold the attempt.
            const auto wake = std::make_unique<FrameWake>();
            QObject::connect(gate, &Gate::opened, wake.get(), &FrameWake::wake);
            while (!gate->open) co_await wake->wait();
        }
        if (attempt.fails) throw TranscribeHttpError(500);
    }
};

class TranscriptionJobTest : public ::testing::Test {
protected:
    TranscriptionJobTest() {
        timers = std::make_shared<HandTimers>();
        state.transcriptionTimers = timers;
        auto owned = std::make_unique<ScriptedTranscriber>();
        transcriber = owned.get();
        state.setTranscriber(std::move(owned));
        Message m;
        m.id = QStringLiteral("m1");
        m.voice = VoiceData{.path = QStringLiteral("/tmp/local-note.ogg")};
        state.msgs[kChat].append(m);
        QObject::connect(&state.messageLive(), &KeyedNotifier::changed, &state,
                         [this](const ChangeKey &key, quint32) { keyed.append(key); });
        QObject::connect(&state, &AppState::changed, &state, [this] { ++notifies; });
    }

    const Message &message() const { return state.msgs.value(kChat).at(0); }
    void tap() { state.toggleTranscript(message()); }
    /// Reveals every queued word; gives how many were revealed.
    int revealAll() {
        // The count includes the last pause, which ends the job instead of showing a word, while
        // the first word needs no pause. For "a b c" that is b, c and the end: 3.
        int n = 0;
        while (timers->fire(TranscriptionJob::kRevealMs)) ++n;
        return n;
    }
    QString transcript() const { return message().transcript ? *message().transcript : QString(); }

    static inline const QString kChat = QStringLiteral("c1");
    AppState state;
    std::shared_ptr<HandTimers> timers;
    ScriptedTranscriber *transcriber = nullptr;
    QList<ChangeKey> keyed;
    int notifies = 0;
};

TEST_F(TranscriptionJobTest, WordsAreRevealedOneByOneThroughKeyedChangesOnly) {
    // Words are split on runs of spaces, inside and across pieces, and joined again by single
    // spaces, so these two pieces make three words: a, b and c.
    transcriber->attempts = {{.pieces = {"a  b", "   c "}}};
    tap();
    EXPECT_EQ(message().transcriptState, TranscriptState::loading);
    EXPECT_TRUE(message().transcriptOpen);
    const int notifiesAtTap = notifies;
    EXPECT_EQ(transcript(), QStringLiteral("a")) << "the first word at once";
    EXPECT_EQ(timers->waiting(), QList<int>{TranscriptionJob::kRevealMs});
    ASSERT_TRUE(timers->fire(TranscriptionJob::kRevealMs));
    EXPECT_EQ(transcript(), QStringLiteral("a b"));
    ASSERT_TRUE(timers->fire(TranscriptionJob::kRevealMs));
    EXPECT_EQ(transcript(), QStringLiteral("a b c"));
    // Showing the last word does not finish the job; one more reveal pause has to pass before
    // done.
    EXPECT_EQ(message().transcriptState, TranscriptState::loading);
    ASSERT_TRUE(timers->fire(TranscriptionJob::kRevealMs));
    EXPECT_EQ(message().transcriptState, TranscriptState::done);
    EXPECT_EQ(keyed.size(), 4) << "three words and the end";
    for (const ChangeKey &key : keyed) EXPECT_EQ(key, (ChangeKey{kChat, QStringLiteral("m1")}));
    EXPECT_EQ(notifies, notifiesAtTap) << "the job never notifies the whole state";
    testing_support::pump();
    EXPECT_TRUE(state.sync.transcriptionJobs.isEmpty());

    // Done: taps hide and show.
    tap();
    EXPECT_FALSE(message().transcriptOpen);
    tap();
    EXPECT_TRUE(message().transcriptOpen);
    // Still one request: hiding and showing reuses the finished transcript.
    EXPECT_EQ(transcriber->asked.size(), 1);
}

TEST_F(TranscriptionJobTest, AnUploadingNoteWaitsForItsAddress) {
    Message &m = state.msgs[kChat][0];
    m.voice = VoiceData{.path = QStringLiteral("content://recorder/7")};
    transcriber->attempts = {{.pieces = {"ready"}}};
    tap();
    EXPECT_TRUE(transcriber->asked.isEmpty());
    EXPECT_EQ(timers->waiting(), QList<int>{TranscriptionJob::kNotReadyMs});
    ASSERT_TRUE(timers->fire(TranscriptionJob::kNotReadyMs));
    EXPECT_TRUE(transcriber->asked.isEmpty()) << "still uploading";

    // The address arrives while the job is waiting. The request below carries it, so the job reads
    // the voice data again after the tap instead of keeping what it saw then.
    state.msgs[kChat][0].voice = VoiceData{.url = QStringLiteral("/media/v7.ogg")};
    ASSERT_TRUE(timers->fire(TranscriptionJob::kNotReadyMs));
    ASSERT_EQ(transcriber->asked.size(), 1);
    EXPECT_EQ(transcriber->asked.at(0).url, QStringLiteral("/media/v7.ogg"));
    revealAll();
    EXPECT_EQ(message().transcriptState, TranscriptState::done);
    EXPECT_EQ(transcript(), QStringLiteral("ready"));
}

TEST_F(TranscriptionJobTest, RetriesAndGivingUp) {
    struct Case {
        const char *name;
        std::deque<Attempt> attempts;
        bool ready;
        int retries;   // 1,500 ms pauses fired
        int notReady;  // 400 ms pauses fired
        TranscriptState end;
        QString transcript;
    };
    // In the second case, pauses follow the first and second empty attempts and the third ends in
    // error, so the fourth scripted one is never asked for. In the last, "one" shows at once and
    // "two" is still queued when the failure comes, so it is dropped, and no retry follows.
    const Case cases[] = {
        {"nothing, then words: done after one pause",
         {{}, {.pieces = {"second try"}}},
         true,
         1,
         0,
         TranscriptState::done,
         "second try"},
        {"three empty attempts", {{}, {}, {}, {.pieces = {"never"}}}, true, 2, 0, TranscriptState::error, ""},
        {"never ready within eight passes", {}, false, 0, 8, TranscriptState::error, ""},
        {"a failure keeps the revealed words",
         {{.pieces = {"one two"}, .fails = true}},
         true,
         0,
         0,
         TranscriptState::error,
         "one"},
    };
    for (const Case &c : cases) {
        // The cases share one message key, so everything the previous case left in the message,
        // such as its transcript and state, has to go before the next tap.
        state.msgs[kChat][0] = Message();
        Message &m = state.msgs[kChat][0];
        m.id = QStringLiteral("m1");
        m.voice = c.ready ? VoiceData{.url = QStringLiteral("/media/v.ogg")}
                          : VoiceData{.path = QStringLiteral("https://upload.example/part")};
        transcriber->attempts = c.attempts;
        transcriber->asked.clear();
        // Pauses of finished jobs may still be queued with their owner gone, and fire() stops with
        // false at the first such entry of the length asked for.
        timers->pending.clear();
        tap();
        testing_support::pump();
        for (int i = 0; i < c.retries; ++i) EXPECT_TRUE(timers->fire(TranscriptionJob::kRetryMs)) << c.name;
        for (int i = 0; i < c.notReady; ++i) EXPECT_TRUE(timers->fire(TranscriptionJob::kNotReadyMs)) << c.name;
        revealAll();
        testing_support::pump();
        EXPECT_EQ(message().transcriptState, c.end) << c.name;
        EXPECT_EQ(transcript(), c.transcript) << c.name;
        EXPECT_TRUE(timers->waiting().isEmpty()) << c.name << ": nothing left waiting";
        EXPECT_TRUE(state.sync.transcriptionJobs.isEmpty()) << c.name;
    }
}

TEST_F(TranscriptionJobTest, ATapWhileLoadingDoesNothingAndAnErrorRetries) {
    transcriber->attempts = {{.holds = true}, {.pieces = {"again"}}};
    tap();
    const auto job = state.sync.transcriptionJobs.value(message().viewKey());
    ASSERT_TRUE(job);
    tap();
    EXPECT_EQ(state.sync.transcriptionJobs.value(message().viewKey()), job) << "the same job runs on";
    EXPECT_EQ(transcriber->asked.size(), 1);
    transcriber->gate.open = true;
    Q_EMIT transcriber->gate.opened();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !timers->waiting().isEmpty(); }));
    ASSERT_TRUE(timers->fire(TranscriptionJob::kRetryMs)) << "the held attempt gave nothing";
    revealAll();
    EXPECT_EQ(message().transcriptState, TranscriptState::done);
    EXPECT_EQ(transcript(), QStringLiteral("again"));

    // From an error a tap starts a new job.
    transcriber->attempts = {{.fails = true}, {.pieces = {"fresh"}}};
    // After done a tap would only hide the transcript, so the state is put back to idle to make
    // the next tap start a job.
    state.msgs[kChat][0].transcriptState = TranscriptState::idle;
    tap();
    testing_support::pump();
    EXPECT_EQ(message().transcriptState, TranscriptState::error);
    tap();
    revealAll();
    EXPECT_EQ(message().transcriptState, TranscriptState::done);
    EXPECT_EQ(transcript(), QStringLiteral("fresh"));
}

TEST_F(TranscriptionJobTest, SignOutAndADeletedMessageEndTheJob) {
    transcriber->attempts = {{.holds = true}};
    tap();
    ASSERT_EQ(transcriber->gate.frames, 1);
    QCoro::waitFor(state.clearSession());
    EXPECT_TRUE(state.sync.transcriptionJobs.isEmpty());
    // The gate was never opened, so the attempt cannot have ended by itself; a count of 0 means
    // that its frame was destroyed.
    EXPECT_EQ(transcriber->gate.frames, 0) << "the running attempt is stopped";

    state.msgs[kChat] = {};
    Message m;
    m.id = QStringLiteral("m2");
    m.voice = VoiceData{.url = QStringLiteral("/media/v2.ogg")};
    state.msgs[kChat].append(m);
    transcriber->attempts = {{.pieces = {"many words here"}}};
    tap();
    // "many" is revealed by the tap itself, so its change is cleared away first; the other two
    // words are still queued when the message goes.
    keyed.clear();
    state.msgs[kChat].clear();
    revealAll();
    testing_support::pump();
    EXPECT_TRUE(keyed.isEmpty()) << "a gone message gets no changes";
    EXPECT_TRUE(state.sync.transcriptionJobs.isEmpty());
    EXPECT_TRUE(timers->waiting().isEmpty());
}

}  // namespace

}  // namespace transcription_job_test

#include "transcription_job_test.moc"
