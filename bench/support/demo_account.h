#pragma once
// The signed-in account of the benchmarks that start a window against the test fake server: its
// sealed chat-list snapshot, the same chats as the server lists them, and its answer to Me.

#include "chat.pb.h"

#include <QString>

namespace fakes {
class FakeBackend;
}
namespace platform {
class SecureStore;
}

namespace bench {

/// Seals the chat-list snapshot of account "u1" under `folder`: `count` chats "c0" (the newest)
/// to "c<count - 1>", named "Chat N", each with a line of its last message. Returns the same chats
/// as the server lists them, so that its answer changes nothing a window shows.
tolvar::ChatList sealDemoSnapshot(platform::SecureStore &secure, const QString &folder, int count);

/// Scripts `backend` to answer Me as account "u1", named "Demo", with the token "tok".
void answerMeAsDemo(fakes::FakeBackend &backend);

}  // namespace bench
