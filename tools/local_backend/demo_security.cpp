// The account's security calls on the local backend: the session list (this device and two demo
// devices per account), ending sessions, the password change, the account deletion (which ends
// every session of the account) and the authenticator: an enrolment hands out a random secret,
// confirming and turning off check time-based codes of it. The console prints the current code,
// as the sign-in step's code is printed, standing for the user's authenticator app. Passwords and
// secrets are never printed.

#include "demo_backend.h"
#include "demo_sign_in_book.h"

#include "auth.pb.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace local_backend {

using fakes::FakeCall;
using fakes::FakeReply;

namespace {

// A character's position is its five-bit value: 'A' is 0, 'Z' is 25, '2' is 26 and '7' is 31. The
// decoder and the secret generator share this table, and the decoder searches exactly 32
// characters of it.
constexpr auto kBase32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// Collects five bits per character and emits a byte once eight are pending. "MY" gives 12 and 24,
// so the buffer is 408; shifted right by the two spare bits that is 102, the letter 'f'. Leftover
// bits at the end are dropped. A character outside the alphabet clears ok and empties the result,
// while empty text gives an empty result with ok still true, so callers have to check both.
std::vector<unsigned char> fromBase32(const std::string &text, bool &ok) {
    std::vector<unsigned char> out;
    unsigned buffer = 0;
    int bits = 0;
    ok = true;
    for (char c : text) {
        if (c == '=' || c == ' ') continue;
        const char upper = char(c >= 'a' && c <= 'z' ? c - 32 : c);
        // The search has a fixed length of 32, so the literal's closing zero is not part of it and
        // a zero byte in the text counts as invalid.
        const char *at = std::char_traits<char>::find(kBase32, 32, upper);
        if (!at) {
            ok = false;
            return {};
        }
        // Old bits are not cleared: they shift out at the top of the unsigned buffer. Only the
        // lowest `bits` bits still count, and the 0xFF mask below cuts away the rest.
        buffer = (buffer << 5) | unsigned(at - kBase32);
        bits += 5;
        if (bits >= 8) {
            out.push_back(static_cast<unsigned char>((buffer >> (bits - 8)) & 0xFF));
            bits -= 8;
        }
    }
    return out;
}

// rfind with position 0 tests only the start of the header. A missing header or another scheme
// gives an empty string, which accountFor then looks up like any other token.
std::string tokenOf(const FakeCall &call) {
    const std::optional<std::string> header = call.header("authorization");
    const std::string prefix = "Bearer ";
    return header && header->rfind(prefix, 0) == 0 ? header->substr(prefix.size()) : std::string();
}

// Builds an entry in one expression, so that the seed devices can stand in an initializer list.
// The current flag is left alone here; list sets it on this computer's entry.
tolvar::SessionInfo session(const char *id, const char *device, const char *platform, const char *version,
                            const char *ip, const char *location, std::int64_t created, std::int64_t seen) {
    tolvar::SessionInfo out;
    out.set_id(id);
    out.set_device(device);
    out.set_platform(platform);
    out.set_app_version(version);
    out.set_ip(ip);
    out.set_location(location);
    out.set_created_at(created);
    out.set_last_seen(seen);
    return out;
}

}  // namespace

// Whole 30-second periods since the epoch: seconds 60 to 89 all give step 2. The length has to
// agree with period=30 in the enrolment address.
std::int64_t demoTotpStep() { return std::int64_t(std::time(nullptr)) / 30; }

// Computes the standard time-based code: HMAC-SHA1 over the step number, cut down to six digits. A
// secret that cannot be decoded, an empty one or a failed HMAC gives an empty string, not a code.
std::string demoTotpCode(const std::string &base32Secret, std::int64_t step) {
    bool ok = false;
    const std::vector<unsigned char> key = fromBase32(base32Secret, ok);
    if (!ok || key.empty()) return {};
    unsigned char counter[8];
    // The counter must be eight bytes with the highest first, so it is filled from the end: step
    // 258 ends in the bytes 1 and 2.
    for (int i = 7; i >= 0; --i) {
        counter[i] = static_cast<unsigned char>(step & 0xFF);
        step >>= 8;
    }
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha1(), key.data(), int(key.size()), counter, sizeof counter, mac, &length) || length < 20) return {};
    // The low four bits of the last byte choose where to read, 0 to 15. The four bytes read
    // therefore end at index 18 at most, inside the 20 bytes that the length check has ensured.
    const int offset = mac[length - 1] & 0x0F;
    // Masking the top bit leaves a 31-bit number, so the remainder is the same whether an app
    // treats it as signed or unsigned.
    const std::uint32_t binary = (std::uint32_t(mac[offset] & 0x7F) << 24) | (std::uint32_t(mac[offset + 1]) << 16) |
                                 (std::uint32_t(mac[offset + 2]) << 8) | std::uint32_t(mac[offset + 3]);
    char digits[7];
    // Leading zeros belong to the code: 42 becomes "000042". The buffer holds six digits and the
    // closing zero.
    std::snprintf(digits, sizeof digits, "%06u", unsigned(binary % 1000000));
    return digits;
}

// Accepts the codes of the previous, current and next step, to allow for slow typing and clocks
// that differ a little. The code of step 100 passes while the current step is 99, 100 or 101.
bool demoTotpValid(const std::string &base32Secret, const std::string &code) {
    if (code.size() != 6) return false;
    const std::int64_t now = demoTotpStep();
    for (std::int64_t step = now - 1; step <= now + 1; ++step) {
        const std::string expected = demoTotpCode(base32Secret, step);
        if (!expected.empty() && expected == code) return true;
    }
    return false;
}

// Twenty bytes are 160 bits, which is exactly 32 characters, so no bits are left over and no
// padding is needed. If the random source fails the result is empty, which setTotp reads as no
// enrolment.
std::string demoTotpSecret() {
    unsigned char bytes[20];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (unsigned char b : bytes) {
        buffer = (buffer << 8) | b;
        bits += 8;
        // One byte can complete two characters: with four bits pending, eight more make twelve,
        // which gives two characters and leaves two bits.
        while (bits >= 5) {
            out += kBase32[(buffer >> (bits - 5)) & 0x1F];
            bits -= 5;
        }
    }
    return out;
}

// Each handler takes the sessions mutex before it touches an account, because accountFor and list
// do no locking. The handlers use sessions->signIn without a check, so _scriptSignIn has to create
// it before the first call arrives.
void DemoBackend::_scriptSecurity(fakes::FakeBackend &backend) {
    const auto sessions = _sessions;
    const std::string auth = "/tolvar.AuthService/";
    // Per account: the demo devices not yet ended.
    const auto devices = std::make_shared<std::map<std::string, std::vector<tolvar::SessionInfo>>>();
    const auto now = [] { return std::int64_t(std::time(nullptr)); };

    // The signed-in account of a call, or null; must be called with the mutex held.
    const auto accountFor = [sessions](const FakeCall &call) -> SignInBook::Account * {
        const std::string token = tokenOf(call);
        // A token must be live and also have an owner in the sign-in book. Me answers a live token
        // without an owner as the demo account; here it is refused.
        if (!sessions->tokens.count(token)) return nullptr;
        const auto owner = sessions->signIn->owners.find(token);
        if (owner == sessions->signIn->owners.end()) return nullptr;
        const auto account = sessions->signIn->accounts.find(owner->second);
        // The pointer leads into the book's own entry, so changes through it are kept, and it must
        // not be used once that entry is erased.
        return account == sessions->signIn->accounts.end() ? nullptr : &account->second;
    };
    // Seeds the two demo devices the first time an account is seen. The entry stays even when its
    // vector becomes empty, so ended devices do not come back. This computer's session is built
    // afresh for each answer and is not stored. Needs the mutex held.
    const auto list = [devices, now](const SignInBook::Account &account) {
        auto found = devices->find(account.id);
        if (found == devices->end()) {
            const std::int64_t t = now();
            found = devices
                        ->emplace(account.id,
                                  std::vector<tolvar::SessionInfo>{
                                      session("s_android", "Pixel 8", "android", "2.4.1", "10.0.0.7", "Москва",
                                              t - 40 * 86400, t - 3600),
                                      session("s_web", "Firefox", "web", "", "192.168.1.20", "", t - 9 * 86400, 0)})
                        .first;
        }
        tolvar::SessionsResponse out;
        tolvar::SessionInfo *current = out.add_sessions();
        *current = session("s_local", "This computer", "Windows", "1.0", "127.0.0.1", "", now(), now());
        current->set_current(true);
        for (const tolvar::SessionInfo &other : found->second) *out.add_sessions() = other;
        return out;
    };
    const auto unauthenticated = [] { return FakeReply::failure(grpc::StatusCode::UNAUTHENTICATED, "sign in first"); };

    backend.on(auth + "ListSessions", [sessions, accountFor, list, unauthenticated](const FakeCall &call) {
        std::lock_guard lock(sessions->mutex);
        const SignInBook::Account *account = accountFor(call);
        if (!account) return unauthenticated();
        return FakeReply::of(list(*account));
    });
    backend.on(auth + "RevokeSession", [sessions, accountFor, list, devices, unauthenticated](const FakeCall &call) {
        std::lock_guard lock(sessions->mutex);
        const SignInBook::Account *account = accountFor(call);
        if (!account) return unauthenticated();
        const std::string id = call.requestAs<tolvar::RevokeSessionRequest>().id();
        // This computer's session is not among the stored devices, so without this check the call
        // would remove nothing and still report success.
        if (id == "s_local") return FakeReply::failure(grpc::StatusCode::INVALID_ARGUMENT, "this session");
        list(*account);  // seeds the account's devices
        // Needs the seeding above: on an unknown account the brackets would create an empty
        // vector, and list would then take the devices as already seeded.
        std::vector<tolvar::SessionInfo> &mine = (*devices)[account->id];
        // An id that matches nothing leaves the devices as they are, and the answer is still the
        // list.
        std::erase_if(mine, [&](const tolvar::SessionInfo &s) { return s.id() == id; });
        return FakeReply::of(list(*account));
    });
    backend.on(auth + "ChangePassword", [sessions, accountFor, unauthenticated](const FakeCall &call) {
        std::lock_guard lock(sessions->mutex);
        SignInBook::Account *account = accountFor(call);
        if (!account) return unauthenticated();
        const auto request = call.requestAs<tolvar::ChangePasswordRequest>();
        // The old password is checked first, so a wrong one is reported even when the new one is
        // also too short.
        if (request.old_password() != account->password)
            return FakeReply::failure(grpc::StatusCode::PERMISSION_DENIED, "wrong password");
        if (request.new_password().size() < 8)
            return FakeReply::failure(grpc::StatusCode::INVALID_ARGUMENT, "password too short");
        account->password = request.new_password();
        std::printf("password changed\n");
        std::fflush(stdout);
        return FakeReply::of(tolvar::ChangePasswordResponse());
    });
    backend.on(auth + "DeleteAccount", [sessions, accountFor, devices, unauthenticated](const FakeCall &call) {
        std::lock_guard lock(sessions->mutex);
        SignInBook::Account *account = accountFor(call);
        if (!account) return unauthenticated();
        if (call.requestAs<tolvar::DeleteAccountRequest>().password() != account->password)
            return FakeReply::failure(grpc::StatusCode::PERMISSION_DENIED, "wrong password");
        // Copies, because the account pointer is dead after the erase from the book, and the loop
        // and both erases need these values.
        const std::string email = account->email;
        const std::string id = account->id;
        SignInBook &book = *sessions->signIn;
        // Every session of the account ends with it.
        for (auto it = book.owners.begin(); it != book.owners.end();) {
            if (it->second == email) {
                // The token is read from the iterator, so these two erases must come before the
                // owners entry goes.
                sessions->tokens.erase(it->first);
                sessions->accounts.erase(it->first);
                it = book.owners.erase(it);
            } else {
                ++it;
            }
        }
        devices->erase(id);
        book.accounts.erase(email);
        std::printf("account deleted\n");
        std::fflush(stdout);
        return FakeReply::of(tolvar::DeleteAccountResponse());
    });
    // Stores the secret but leaves totpOn false, so sign-in does not ask for a code until
    // ConfirmTotp proves the app has the secret. Enrolling again before that replaces the secret,
    // and codes of the earlier one stop matching.
    backend.on(auth + "EnrollTotp", [sessions, accountFor, unauthenticated](const FakeCall &call) {
        std::lock_guard lock(sessions->mutex);
        SignInBook::Account *account = accountFor(call);
        if (!account) return unauthenticated();
        if (account->totpOn) return FakeReply::failure(grpc::StatusCode::FAILED_PRECONDITION, "already on");
        account->totpSecret = demoTotpSecret();
        tolvar::EnrollTotpResponse reply;
        reply.set_secret(account->totpSecret);
        // These parameters describe what demoTotpCode and demoTotpStep compute; a change of hash,
        // digits or period has to be made in both places.
        reply.set_otpauth_url("otpauth://totp/Hadrel%20Chat:" + account->email + "?secret=" + account->totpSecret +
                              "&issuer=Hadrel%20Chat&algorithm=SHA1&digits=6&period=30");
        std::printf("authenticator enrolment started; current code: %s\n",
                    demoTotpCode(account->totpSecret, demoTotpStep()).c_str());
        std::fflush(stdout);
        return FakeReply::of(reply);
    });
    // Shared by ConfirmTotp and DisableTotp. It locks the mutex itself, so a caller must not hold
    // it.
    const auto setTotp = [sessions, accountFor, unauthenticated](const FakeCall &call, bool enable,
                                                                 const std::string &code) {
        std::lock_guard lock(sessions->mutex);
        SignInBook::Account *account = accountFor(call);
        if (!account) return unauthenticated();
        // Refuses without an enrolment, and when the state is already the wanted one. An enrolment
        // that still waits for its code therefore cannot be turned off: totpOn and enable are both
        // false.
        if (account->totpSecret.empty() || account->totpOn == enable)
            return FakeReply::failure(grpc::StatusCode::FAILED_PRECONDITION, "nothing to change");
        if (!demoTotpValid(account->totpSecret, code))
            return FakeReply::failure(grpc::StatusCode::UNAUTHENTICATED, "invalid code");
        account->totpOn = enable;
        // Without the secret, turning on again needs a new enrolment, and the printing thread
        // skips the account.
        if (!enable) account->totpSecret.clear();
        std::printf(enable ? "authenticator on\n" : "authenticator off\n");
        std::fflush(stdout);
        tolvar::AuthResponse reply;
        tolvar::AuthUser *user = reply.mutable_user();
        user->set_id(account->id);
        user->set_name(account->name);
        user->set_email(account->email);
        user->set_username(account->tag);
        user->add_usernames(account->tag);
        user->set_totp_enabled(enable);
        return FakeReply::of(reply);
    };
    backend.on(auth + "ConfirmTotp", [setTotp](const FakeCall &call) {
        return setTotp(call, true, call.requestAs<tolvar::ConfirmTotpRequest>().code());
    });
    backend.on(auth + "DisableTotp", [setTotp](const FakeCall &call) {
        return setTotp(call, false, call.requestAs<tolvar::DisableTotpRequest>().code());
    });
    // While an enrolment waits or the authenticator is on, print the code of each new step.
    // The thread ends within a second of the backend.
    std::thread([weak = std::weak_ptr<Sessions>(sessions)] {
        std::string last;
        for (;;) {
            // The sleep comes before the lock on the weak pointer, so the thread does not keep the
            // sessions alive while it waits.
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const std::shared_ptr<Sessions> sessions = weak.lock();
            if (!sessions) return;
            std::string line;
            {
                std::lock_guard lock(sessions->mutex);
                // The book may not exist yet if the thread wakes before _scriptSignIn has run; the
                // next pass looks again.
                if (!sessions->signIn) continue;
                for (const auto &[email, account] : sessions->signIn->accounts)
                    if (!account.totpSecret.empty())
                        line += "authenticator code: " + demoTotpCode(account.totpSecret, demoTotpStep()) + "\n";
            }
            // The lines of all accounts are compared as one text, so a new step prints once, and a
            // change in one account prints the others' codes again.
            if (line != last && !line.empty()) {
                std::fputs(line.c_str(), stdout);
                std::fflush(stdout);
            }
            last = line;
        }
    }).detach();
}

}  // namespace local_backend
