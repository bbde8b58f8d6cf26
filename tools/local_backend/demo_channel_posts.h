#pragma once
// The local backend's posts without the author's signature: a channel whose signatures are off
// (the demo's own channel) posts through SendUnsignedChannelPost, which takes the same request
// as SendMessage and is answered by it.

namespace fakes {
class FakeBackend;
}

namespace local_backend {

/// Answers SendUnsignedChannelPost with the SendMessage handler in place when called: call it
/// after every wrapper of SendMessage is installed.
void scriptUnsignedChannelPosts(fakes::FakeBackend &backend);

}  // namespace local_backend
