#pragma once
// The sign-in book of the local backend: its accounts (with their passwords and authenticator
// secrets), the pending challenges, the QR offers and which session token belongs to whom. Shared
// by the sign-in roads and the account's security calls; guarded by the sessions' mutex.

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace local_backend {

struct SignInBook {
    struct Account {
        std::string id, name, email, password, tag;
        std::string totpSecret;  // Base32; set by an enrolment, kept while the authenticator is on
        bool totpOn = false;
    };
    struct Pending {
        enum Kind { byEmail, byTotp, byReset } kind;
        std::string email;  // whose challenge
        std::string code;
        std::chrono::steady_clock::time_point created;
    };
    struct Offer {
        int polls = 0;
    };
    std::map<std::string, Account> accounts;    // e-mail -> account
    std::map<std::string, Pending> pending;     // pending token -> challenge
    std::map<std::string, Offer> offers;        // QR token -> offer
    std::set<std::string> knownInstalls;        // install ids that finished a sign-in
    std::set<std::string> bannedInstalls;       // install ids that tried the banned address
    std::map<std::string, std::string> owners;  // session token -> e-mail
    int nextId = 1;
};

/// The 30-second step of now.
std::int64_t demoTotpStep();
/// The six-digit time-based code (HMAC-SHA1) of a Base32 secret at `step`; "" for a bad secret.
std::string demoTotpCode(const std::string &base32Secret, std::int64_t step);
/// Whether `code` is the code of the step of now or of one step either side.
bool demoTotpValid(const std::string &base32Secret, const std::string &code);
/// A fresh random Base32 secret of 160 bits.
std::string demoTotpSecret();

}  // namespace local_backend
