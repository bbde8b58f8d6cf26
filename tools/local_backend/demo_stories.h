#pragma once
// The demo stories service: the demo people's stories (Мира, Олег, the channel "Hadrel Новости"
// and Лев), each account's own stories with their viewers, its archive, close friends, seen marks
// and reactions, kept by one book under one mutex. Publishing is idempotent by the client's story
// id; a published slide expires into the archive after its lifetime. A moment after a publish Мира
// views the story and then reacts to it, each told live; the account's other sessions hear of
// publishes and deletions. What the accounts did is written with the rest of the --state file.

#include "demo_answer.h"
#include "fakes/fake_backend.h"

#include <QJsonObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace tolvar {
class CreateStoryRequest;
class StorySlide;
}  // namespace tolvar

namespace local_backend {

class StoryBook {
public:
    struct Options {
        std::function<std::int64_t()> now{};  // Unix seconds; the system clock when unset
        int manyAuthors = 0;                  // made-up authors after the demo people (--many-stories)
        // How long after a publish Мира views the story, and reacts to it.
        std::chrono::milliseconds miraViews{3000};
        std::chrono::milliseconds miraReacts{10000};
    };
    explicit StoryBook(Options options);
    ~StoryBook();

    /// One answer: a reply's bytes, or a status with its message.
    using Answer = BookAnswer;

    // The twelve methods for the account `me`; `session` is the caller's bearer token, whose
    // streams do not hear of their own publishes and deletions.
    Answer feed(const std::string &me);
    Answer view(const std::string &me, const std::string &request);
    Answer userStories(const std::string &me, const std::string &request);
    Answer archive(const std::string &me);
    Answer closeFriends(const std::string &me);
    Answer publish(const std::string &me, const std::string &session, const std::string &request);
    Answer setCloseFriends(const std::string &me, const std::string &request);
    Answer remove(const std::string &me, const std::string &session, const std::string &request);
    Answer viewers(const std::string &me, const std::string &request);
    Answer report(const std::string &me, const std::string &request);
    Answer setPinned(const std::string &me, const std::string &request);
    Answer react(const std::string &me, const std::string &request);

    /// A live "story" envelope for the streams of `account`, except those of session `skipSession`.
    struct Echo {
        std::string account;
        std::string skipSession;
        std::string envelope;  // wire bytes of tolvar.Envelope
    };
    /// The envelopes that have come due. Thread-safe.
    std::vector<Echo> takeEchoes();

    /// What the accounts published, deleted, pinned, reacted to and saw, and their close friends.
    QJsonObject toJson() const;
    /// Takes back what toJson wrote; unknown or malformed entries are skipped.
    void fromJson(const QJsonObject &saved);

    /// The book's contents; defined and read only inside demo_stories.cpp.
    struct Data;

private:
    std::unique_ptr<Data> _data;
};

/// The twelve StoriesService methods over `book`, answered for the account of each call's bearer
/// token; unauthenticated without one.
void scriptStories(fakes::FakeBackend &backend, std::shared_ptr<StoryBook> book,
                   std::function<std::string(const fakes::FakeCall &)> accountOf);

/// The bearer token of a call ("" without one).
std::string bearerOf(const fakes::FakeCall &call);

}  // namespace local_backend
