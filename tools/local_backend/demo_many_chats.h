#pragma once
// A demo account with a very long chat list (local_backend --many-chats N), to try the client at
// the size of a real account: N made-up chats after the demo chats, a few of them with hostile
// titles (a megabyte long, thousands of line breaks, a direction override).

#include "fakes/fake_backend.h"

#include <functional>
#include <set>
#include <string>

namespace local_backend {

/// The chats whose rows the stored messages and read marks decide (DemoBackend::chatsReadOrWritten).
using ChatsReadOrWritten = std::function<std::set<std::string>()>;

/// Appends `count` chats to every chat list the backend serves. Call after the demo service has
/// scripted its methods; `count` of 0 changes nothing. A made-up chat named by `touched` shows
/// what was written to it, as the history serves it, and no unread count once it holds messages
/// or was read: its made-up line and count are what an untouched chat shows.
void seedManyChats(fakes::FakeBackend &backend, int count, ChatsReadOrWritten touched = {});

}  // namespace local_backend
