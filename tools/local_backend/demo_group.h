#pragma once
// The pieces the demo groups of files share ("Альбомы", "Документы"): a history of messages a
// minute apart, file attachments, and the group added to every chat list with its history
// answered.

#include "fakes/fake_backend.h"

#include "chat.pb.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace local_backend::demo_group {

/// The messages of one chat, oldest first, numbered from 1, one a minute after `start`; the
/// incoming ones are Ника's.
class History {
public:
    History(std::string chatId, std::time_t start);
    /// Appends a message; the reference lasts until the next one is added.
    tolvar::Message &add(bool out, const std::string &text);
    std::vector<tolvar::Message> take() { return std::move(_all); }

private:
    std::string _chatId;
    std::time_t _start;
    std::vector<tolvar::Message> _all;
};

/// Attaches a file at the media `path`; an empty `mime` is left out.
tolvar::MediaItem *addFile(tolvar::Message &m, const char *path, const char *name, const char *mime, const char *kind,
                           int64_t size);

/// Adds the chat that `describe` names to every chat list (a group, at its newest message's time)
/// and answers its history from `messages`: the newest page before the cursor, of the request's
/// limit or else `pageLimit`, or the whole history at once when `pageLimit` is 0.
void seed(fakes::FakeBackend &backend, std::string chatId, std::shared_ptr<const std::vector<tolvar::Message>> messages,
          std::function<void(tolvar::Chat &)> describe, size_t pageLimit);

}  // namespace local_backend::demo_group
