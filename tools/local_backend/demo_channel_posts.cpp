/*
 * Registers the handler of one chat method under another method's name, so both calls run the same
 * code.
 */
#include "demo_channel_posts.h"

#include "fakes/fake_backend.h"

#include <string>

namespace local_backend {

void scriptUnsignedChannelPosts(fakes::FakeBackend &backend) {
    const std::string chat = "/tolvar.ChatService/";
    backend.on(chat + "SendUnsignedChannelPost", backend.handlerOf(chat + "SendMessage"));
}

}  // namespace local_backend
