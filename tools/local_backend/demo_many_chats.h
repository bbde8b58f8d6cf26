#pragma once
// A demo account with a very long chat list (local_backend --many-chats N), to try the client at
// the size of a real account: N made-up chats after the demo chats, a few of them with hostile
// titles (a megabyte long, thousands of line breaks, a direction override).

#include "fakes/fake_backend.h"

namespace local_backend {

/// Appends `count` chats to every chat list the backend serves. Call after the demo service has
/// scripted its methods; `count` of 0 changes nothing.
void seedManyChats(fakes::FakeBackend &backend, int count);

}  // namespace local_backend
