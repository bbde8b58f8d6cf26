#pragma once
// The demo service of the local backend: scripts a fake backend to serve one demo account (sign-in
// with e-mail and password, the account, sign-out) and a few users and chats with short histories.
// Every call but the sign-in checks the bearer token. Handlers run on gRPC threads. Accounts
// registered through it live in memory only.

#include "fakes/fake_backend.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace local_backend {

/// The demo account's user id, and the demo user who writes to it only end-to-end encrypted
/// (demo_peer.h); their direct chat is "dm_" and the peer's id.
inline constexpr char kDemoUserId[] = "u_demo";
inline constexpr char kEncryptedPeerId[] = "u_vera";

struct DemoAccount {
    std::string email;
    std::string password;
    // Sign-in roads: an authenticator step after every password (its codes are printed on the
    // console), how QR offers end ("auto": scanned, then confirmed a few polls later; "never":
    // they expire), and the address that is banned for good.
    bool totp = false;
    std::string qr = "auto";
    std::string bannedEmail = "banned@hadrel.local";
};

class DemoBackend {
public:
    DemoBackend(fakes::FakeBackend &backend, DemoAccount account);

    /// The live envelopes (wire bytes of tolvar.Envelope) of messages stored since the last
    /// call, and of the peers' reads that have come due, for the streams the clients hold.
    /// Thread-safe.
    std::vector<std::string> takeEchoes();

    /// Whether `token` is the bearer token of a signed-in session. Thread-safe.
    bool signedIn(const std::string &token) const;

    /// Stores a message from the demo user `senderId` to the account in their direct chat, after
    /// its history, and echoes it on the live streams once `liveDelay` has passed. Thread-safe.
    void receive(const std::string &senderId, const std::string &text, std::chrono::milliseconds liveDelay);

private:
    /// The account's folder list as the server keeps it; an update applies only on top of the
    /// current revision, so that two clients of the account merge instead of overwriting.
    struct FolderSnapshot {
        long long revision = 0;
        std::string json = "[]";
    };
    struct Sessions {
        std::mutex mutex;
        std::set<std::string> tokens;
        std::map<std::string, FolderSnapshot> folders;  // user id -> snapshot
        std::map<std::string, std::string> settings;    // user id -> last settings document
        std::shared_ptr<struct SignInBook> signIn;      // accounts, pending challenges, offers
        // Messages the demo account sent (once per client message id) and the ones it received,
        // in order per chat.
        std::map<std::string, std::vector<std::string>> added;  // chat id -> wire bytes of tolvar.Message
        std::map<std::string, std::string> sentByKey;           // client message id -> wire bytes
        std::vector<std::string> echoes;                        // wire bytes of tolvar.Envelope
        // Envelopes that go out later: a peer reads each sent message a moment later, and a
        // received message reaches the streams after a delay. (Due time, wire bytes of the envelope.)
        std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> due;
        // Read marks, as the chat list reports them: how far each peer has read (a read counts
        // from the moment its envelope comes due) and how far the account has read.
        std::map<std::string, std::vector<std::pair<std::chrono::steady_clock::time_point, std::int64_t>>>
            peerReads;                                // chat id -> (when, seq read up to)
        std::map<std::string, std::int64_t> ownRead;  // chat id -> seq the account read up to
    };
    void _scriptAuth(fakes::FakeBackend &backend);
    /// Sign-in, registration with the e-mail code, the reset, TOTP, QR and the ban (demo_sign_in.cpp).
    void _scriptSignIn(fakes::FakeBackend &backend);
    void _scriptChats(fakes::FakeBackend &backend);

    DemoAccount _account;
    std::shared_ptr<Sessions> _sessions;
};

}  // namespace local_backend
