#pragma once
// The demo service of the local backend: scripts a fake backend to serve one demo account (sign-in
// with e-mail and password, the account, sign-out) and a few users and chats with short histories.
// Every call but the sign-in checks the bearer token. Handlers run on gRPC threads.

#include "fakes/fake_backend.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace local_backend {

struct DemoAccount {
    std::string email;
    std::string password;
};

class DemoBackend {
public:
    DemoBackend(fakes::FakeBackend &backend, DemoAccount account);

private:
    struct Sessions {
        std::mutex mutex;
        std::set<std::string> tokens;
    };
    void _scriptAuth(fakes::FakeBackend &backend);
    void _scriptChats(fakes::FakeBackend &backend);

    DemoAccount _account;
    std::shared_ptr<Sessions> _sessions;
};

}  // namespace local_backend
