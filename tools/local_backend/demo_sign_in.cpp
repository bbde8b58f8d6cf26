// The local backend's sign-in roads, so that every screen of the sign-in card can be tried by
// hand: registration with the e-mail code (the pending token carries "token|code", so the screens
// show the test code), taken addresses and tags, the e-mail challenge on an install's first
// sign-in, the password reset, the authenticator step (codes printed on the console), QR offers
// and an address that is banned for good. Everything lives in memory.

#include "demo_backend.h"
#include "demo_sign_in_book.h"

#include "auth.pb.h"

#include <QString>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <set>

namespace local_backend {

namespace {

using fakes::FakeCall;
using fakes::FakeReply;
using Clock = std::chrono::steady_clock;

constexpr auto kAuthService = "/tolvar.AuthService/";
// Measured from the request for the reset; the other kinds of pending challenge are not checked
// for age.
constexpr auto kResetLifetime = std::chrono::minutes(10);
// These count polls, not seconds. An approved offer reads PENDING on polls 1 and 2, SCANNED on 3
// to 5 and CONFIRMED on 6. With "never" it reads PENDING up to poll 19 and EXPIRED from 20.
constexpr int kQrScannedAt = 3, kQrConfirmedAt = 6, kQrNeverExpiresAt = 20;

// The code is kept as text, so leading zeros survive. The static generator has no lock of its own;
// the callers here hold the sessions mutex.
std::string randomDigits(int count) {
    static std::mt19937 random{std::random_device{}()};
    std::string out;
    for (int i = 0; i < count; ++i) out += char('0' + random() % 10);
    return out;
}

// Appends 24 hex digits to the prefix. Neither part contains a '|', so the text "token|code" can
// be split without doubt. The prefix is only for the reader: handlers go by the stored kind. Like
// randomDigits, it relies on the caller's mutex.
std::string randomToken(const char *prefix) {
    static std::mt19937 random{std::random_device{}()};
    static const char hex[] = "0123456789abcdef";
    std::string token = prefix;
    for (int i = 0; i < 24; ++i) token += hex[random() % 16];
    return token;
}

FakeReply failure(grpc::StatusCode code, const char *message) { return FakeReply::failure(code, message); }

}  // namespace

// Creates the sign-in book that the security handlers also use, then seeds two accounts. The
// lambdas session, emailChallenge, totpChallenge and afterProof change the shared state without
// locking, so each handler takes the mutex before it calls them.
void DemoBackend::_scriptSignIn(fakes::FakeBackend &backend) {
    const auto sessions = _sessions;
    sessions->signIn = std::make_shared<SignInBook>();
    const DemoAccount demo = _account;
    {
        SignInBook::Account account{"u_demo", "Demo", demo.email, demo.password, "demo", {}, false};
        // The key must equal the account's own email field: owners and pending challenges store
        // that address and find the account by it again.
        sessions->signIn->accounts[demo.email] = account;
        // Limited by moderation (demo_moderation.cpp); a new install proves the address first.
        sessions->signIn->accounts[kLimitedEmail] = {kLimitedUserId, "Ян", kLimitedEmail, demo.password,
                                                     "yan",          {},   false};
    }
    const auto path = [](const char *method) { return std::string(kAuthService) + method; };
    // A call without the header gives an empty string, so all such calls count as one and the same
    // install.
    const auto installOf = [](const FakeCall &call) { return call.header("x-tolvar-install").value_or(std::string()); };

    // A completed sign-in: a fresh session token for the account.
    const auto session = [sessions](const SignInBook::Account &account) {
        tolvar::AuthResponse reply;
        reply.set_token(randomToken("demo-"));
        tolvar::AuthUser *user = reply.mutable_user();
        user->set_id(account.id);
        user->set_name(account.name);
        user->set_email(account.email);
        // The first letter, not the first byte: a name in Cyrillic takes two bytes a letter.
        user->set_initials(QString::fromStdString(account.name).left(1).toUpper().toStdString());
        user->set_avatar("linear-gradient(135deg,#7C5CFF,#5B3BE8)");
        user->set_totp_enabled(account.totpOn);
        // The demo account has a banner photo (the drawer's and the profile's header).
        if (account.id == kDemoUserId) user->set_banner_url("/media/demo_photo_banner.png");
        if (!account.tag.empty()) {
            user->set_username(account.tag);
            user->add_usernames(account.tag);
        }
        // Runs after the account's own values are set, so whatever it writes to the user has the
        // last word. Me keeps the same order.
        DemoBackend::_applyProfile(*sessions, account.id, *user);
        // A session is recorded three times under its token: as live, with its account id and with
        // its owner's address. Without the owners entry the security calls would refuse the token,
        // and DeleteAccount, which searches owners by address, would not find it.
        sessions->tokens.insert(reply.token());
        sessions->accounts[reply.token()] = account.id;
        sessions->signIn->owners[reply.token()] = account.email;
        std::printf("signed in a session\n");
        std::fflush(stdout);
        return reply;
    };
    // Must be called with the mutex held.
    const auto emailChallenge = [sessions](const std::string &email) {
        const std::string token = randomToken("pend-");
        const std::string code = randomDigits(6);
        // The key is the bare token, without the code that the reply appends, so the client has to
        // send back only the part before the bar.
        sessions->signIn->pending[token] = {SignInBook::Pending::byEmail, email, code, Clock::now()};
        tolvar::AuthResponse reply;
        reply.set_email_verification_required(true);
        reply.set_pending_token(token + "|" + code);
        std::printf("e-mail code sent\n");
        std::fflush(stdout);
        return reply;
    };
    const auto totpChallenge = [sessions](const std::string &email) {
        const std::string token = randomToken("totp-");
        const SignInBook::Account &owner = sessions->signIn->accounts[email];
        // An account with its own authenticator is checked against its secret; the console shows
        // the code an authenticator would show now.
        const std::string code = owner.totpOn ? demoTotpCode(owner.totpSecret, demoTotpStep()) : randomDigits(6);
        // The stored code decides only for an account without its own authenticator. For the
        // others VerifyTotp computes the codes anew, since this one may have run out by then.
        sessions->signIn->pending[token] = {SignInBook::Pending::byTotp, email, code, Clock::now()};
        tolvar::AuthResponse reply;
        reply.set_totp_required(true);
        reply.set_pending_token(token);
        // The console stands for the user's authenticator app.
        std::printf("authenticator code: %s\n", code.c_str());
        std::fflush(stdout);
        return reply;
    };
    // After the password or the e-mail code: the authenticator step when asked for, else a session.
    const auto afterProof = [demo, session, totpChallenge](const SignInBook::Account &account, bool totpDone) {
        // demo.totp asks for the step on every account, totpOn only on this one. VerifyTotp passes
        // totpDone as true; otherwise a correct code would lead straight to the next challenge.
        if ((demo.totp || account.totpOn) && !totpDone) return totpChallenge(account.email);
        return session(account);
    };
    const auto banned = [] { return failure(grpc::StatusCode::PERMISSION_DENIED, "PERMANENTLY_BANNED"); };

    backend.on(path("Login"), [sessions, demo, installOf, emailChallenge, afterProof, banned](const FakeCall &call) {
        const auto request = call.requestAs<tolvar::LoginRequest>();
        std::lock_guard lock(sessions->mutex);
        SignInBook &book = *sessions->signIn;
        // Tested before the account lookup, so the banned address gets the same refusal with any
        // password. The install is noted so that Me can repeat the refusal.
        if (request.email() == demo.bannedEmail) {
            book.bannedInstalls.insert(installOf(call));
            return banned();
        }
        const auto it = book.accounts.find(request.email());
        // An unknown address and a wrong password get the same answer, so it does not tell which
        // of them was wrong.
        if (it == book.accounts.end() || it->second.password != request.password())
            return failure(grpc::StatusCode::UNAUTHENTICATED, "invalid e-mail or password");
        // A new install of an account other than the demo one proves the address first.
        const std::string install = installOf(call);
        // Known installs are kept without an account: once an install has signed in to the demo
        // account, or has passed an e-mail check, other accounts on it skip the challenge too.
        if (request.email() != demo.email && !book.knownInstalls.count(install))
            return FakeReply::of(emailChallenge(request.email()));
        book.knownInstalls.insert(install);
        return FakeReply::of(afterProof(it->second, false));
    });

    // The first check that fails decides the error, so a form with several mistakes shows them one
    // at a time. A valid request stores the account at once but gives no session; that comes
    // through VerifyEmail.
    backend.on(path("Register"), [sessions, emailChallenge](const FakeCall &call) {
        const auto request = call.requestAs<tolvar::RegisterRequest>();
        std::lock_guard lock(sessions->mutex);
        SignInBook &book = *sessions->signIn;
        if (!request.accepted_terms())
            return failure(grpc::StatusCode::INVALID_ARGUMENT, "accepted_terms must be true");
        if (request.name().empty()) return failure(grpc::StatusCode::INVALID_ARGUMENT, "name required");
        // size() counts bytes, not letters: four Cyrillic letters in UTF-8 already make eight.
        if (request.password().size() < 8) return failure(grpc::StatusCode::INVALID_ARGUMENT, "password too short");
        if (request.email().find('@') == std::string::npos)
            return failure(grpc::StatusCode::INVALID_ARGUMENT, "email is malformed");
        if (book.accounts.count(request.email())) return failure(grpc::StatusCode::ALREADY_EXISTS, "email exists");
        const std::string &tag = request.username();
        // The tag is optional. An empty one skips both checks, so any number of accounts can be
        // without a tag.
        if (!tag.empty()) {
            static const std::set<std::string> reserved{"admin", "support", "hadrel", "root", "staff"};
            if (reserved.count(tag)) return failure(grpc::StatusCode::ALREADY_EXISTS, "tag reserved");
            for (const auto &[email, account] : book.accounts)
                if (account.tag == tag) return failure(grpc::StatusCode::ALREADY_EXISTS, "tag taken");
        }
        // The counter only goes up, so the id of a deleted account is not given out again while
        // this book lives.
        book.accounts[request.email()] = {"u_new" + std::to_string(book.nextId++),
                                          request.name(),
                                          request.email(),
                                          request.password(),
                                          tag,
                                          {},
                                          false};
        return FakeReply::of(emailChallenge(request.email()));
    });

    backend.on(path("VerifyEmail"), [sessions, installOf, afterProof](const FakeCall &call) {
        const auto request = call.requestAs<tolvar::VerifyEmailRequest>();
        std::lock_guard lock(sessions->mutex);
        SignInBook &book = *sessions->signIn;
        const auto it = book.pending.find(request.pending_token());
        // All kinds of challenge share one map, so the kind is checked as well; a reset token
        // cannot be used to prove an address here.
        if (it == book.pending.end() || it->second.kind != SignInBook::Pending::byEmail)
            return failure(grpc::StatusCode::FAILED_PRECONDITION, "no pending challenge");
        const SignInBook::Account account = book.accounts[it->second.email];
        const bool valid =
            account.totpOn ? demoTotpValid(account.totpSecret, request.code()) : it->second.code == request.code();
        // A wrong code leaves the challenge in place, so the user can try again with the same
        // token.
        if (!valid) return failure(grpc::StatusCode::UNAUTHENTICATED, "invalid code");
        // A challenge works once. The account was copied above, so nothing below needs the erased
        // entry.
        book.pending.erase(it);
        // From now on Login lets this install in without another e-mail code.
        book.knownInstalls.insert(installOf(call));
        return FakeReply::of(afterProof(account, false));
    });

    backend.on(path("ResendEmailCode"), [sessions](const FakeCall &call) {
        const auto request = call.requestAs<tolvar::ResendEmailCodeRequest>();
        std::lock_guard lock(sessions->mutex);
        SignInBook &book = *sessions->signIn;
        const auto it = book.pending.find(request.pending_token());
        if (it == book.pending.end()) return failure(grpc::StatusCode::FAILED_PRECONDITION, "no pending challenge");
        // The token stays the same and only the code changes, so the client can keep its screen
        // open, but the earlier code no longer matches.
        it->second.code = randomDigits(6);
        tolvar::AuthResponse reply;
        reply.set_email_verification_required(true);
        reply.set_pending_token(request.pending_token() + "|" + it->second.code);
        return FakeReply::of(reply);
    });

    backend.on(path("VerifyTotp"), [sessions, afterProof](const FakeCall &call) {
        const auto request = call.requestAs<tolvar::VerifyTotpRequest>();
        std::lock_guard lock(sessions->mutex);
        SignInBook &book = *sessions->signIn;
        const auto it = book.pending.find(request.pending_token());
        if (it == book.pending.end() || it->second.kind != SignInBook::Pending::byTotp)
            return failure(grpc::StatusCode::FAILED_PRECONDITION, "no pending challenge");
        const SignInBook::Account account = book.accounts[it->second.email];
        // With its own authenticator the code is checked against the secret and may be one step
        // early or late. When only demo.totp asked for the step there is no secret, and the random
        // digits printed with the challenge must match exactly.
        const bool valid =
            account.totpOn ? demoTotpValid(account.totpSecret, request.code()) : it->second.code == request.code();
        if (!valid) return failure(grpc::StatusCode::UNAUTHENTICATED, "invalid code");
        book.pending.erase(it);
        // true marks the authenticator step as done, so afterProof goes on to open the session.
        return FakeReply::of(afterProof(account, true));
    });

    // Every address gets the same answer, so the reset tells nothing about who has an account.
    backend.on(path("RequestPasswordReset"), [sessions](const FakeCall &call) {
        const auto request = call.requestAs<tolvar::RequestPasswordResetRequest>();
        std::lock_guard lock(sessions->mutex);
        const std::string token = randomToken("reset-");
        const std::string code = randomDigits(6);
        // Stored for an unknown address as well. ConfirmPasswordReset notices the absent account
        // later and answers "invalid code", the same as for wrong digits.
        sessions->signIn->pending[token] = {SignInBook::Pending::byReset, request.email(), code, Clock::now()};
        tolvar::RequestPasswordResetResponse reply;
        reply.set_pending_token(token + "|" + code);
        return FakeReply::of(reply);
    });

    backend.on(path("ConfirmPasswordReset"), [sessions, session](const FakeCall &call) {
        const auto request = call.requestAs<tolvar::ConfirmPasswordResetRequest>();
        std::lock_guard lock(sessions->mutex);
        SignInBook &book = *sessions->signIn;
        const auto it = book.pending.find(request.pending_token());
        if (it == book.pending.end() || it->second.kind != SignInBook::Pending::byReset ||
            it->second.code != request.code())
            return failure(grpc::StatusCode::UNAUTHENTICATED, "invalid code");
        // The steady clock is not moved by changes of the system time. Exactly ten minutes still
        // passes, since only a longer age is refused.
        if (Clock::now() - it->second.created > kResetLifetime) return failure(grpc::StatusCode::DEADLINE_EXCEEDED, "");
        // This returns before the challenge is erased, so the user can send a longer password with
        // the same code.
        if (request.new_password().size() < 8) return failure(grpc::StatusCode::INVALID_ARGUMENT, "password too short");
        const auto account = book.accounts.find(it->second.email);
        if (account == book.accounts.end()) return failure(grpc::StatusCode::UNAUTHENTICATED, "invalid code");
        account->second.password = request.new_password();
        // Erased only after the password has changed, so a reset that succeeded cannot be repeated
        // with the same code.
        book.pending.erase(it);
        return FakeReply::of(session(account->second));
    });

    backend.on(path("GenerateQrLogin"), [sessions](const FakeCall &) {
        std::lock_guard lock(sessions->mutex);
        tolvar::GenerateQrLoginResponse reply;
        reply.set_qr_token(randomToken("qr-"));
        // The offer is kept under its token for PollQrLogin, which counts the polls in it.
        sessions->signIn->offers[reply.qr_token()] = {};
        return FakeReply::of(reply);
    });

    // "auto" stands for a phone that scans the code and approves it a few polls later.
    backend.on(path("PollQrLogin"), [sessions, demo, session](const FakeCall &call) {
        const auto request = call.requestAs<tolvar::PollQrLoginRequest>();
        std::lock_guard lock(sessions->mutex);
        SignInBook &book = *sessions->signIn;
        const auto it = book.offers.find(request.qr_token());
        tolvar::PollQrLoginResponse reply;
        // An offer that was confirmed is gone from the map, so a further poll on it reads EXPIRED,
        // just as an unknown token does.
        if (it == book.offers.end()) {
            reply.set_status("EXPIRED");
            return FakeReply::of(reply);
        }
        // Each poll moves the offer on, so the client's polling rate sets how soon it is scanned
        // and confirmed.
        const int polls = ++it->second.polls;
        // Any other value than "never" takes the approving road below.
        if (demo.qr == "never") {
            reply.set_status(polls >= kQrNeverExpiresAt ? "EXPIRED" : "PENDING");
        } else if (polls >= kQrConfirmedAt) {
            // An approved offer signs in the demo account, whatever install is polling.
            reply.set_status("CONFIRMED");
            *reply.mutable_auth() = session(book.accounts[demo.email]);
            // Removing the offer makes sure that it opens one session only.
            book.offers.erase(it);
        } else {
            reply.set_status(polls >= kQrScannedAt ? "SCANNED" : "PENDING");
        }
        return FakeReply::of(reply);
    });

    // Me: the session's account; an install that tried the banned address is refused as banned
    // until the backend restarts.
    backend.on(path("Me"), [sessions, demo, installOf, banned](const FakeCall &call) {
        std::lock_guard lock(sessions->mutex);
        SignInBook &book = *sessions->signIn;
        const std::optional<std::string> header = call.header("authorization");
        const std::string prefix = "Bearer ";
        const std::string token =
            header && header->rfind(prefix, 0) == 0 ? header->substr(prefix.size()) : std::string();
        if (!sessions->tokens.count(token)) {
            // The ban is looked up only when the token is not live, so a session that is already
            // open keeps its answer even if the banned address was tried on the same install.
            if (book.bannedInstalls.count(installOf(call))) return banned();
            return failure(grpc::StatusCode::UNAUTHENTICATED, "sign in first");
        }
        tolvar::AuthResponse reply;
        const auto owner = book.owners.find(token);
        // A live token without an owner stands for the demo account. Testing the iterator first
        // avoids reading past the end of owners.
        const SignInBook::Account &account = book.accounts[owner != book.owners.end() ? owner->second : demo.email];
        tolvar::AuthUser *user = reply.mutable_user();
        user->set_id(account.id);
        user->set_name(account.name);
        user->set_email(account.email);
        user->set_username(account.tag);
        user->add_usernames(account.tag);
        user->set_totp_enabled(account.totpOn);
        if (account.id == kDemoUserId) user->set_banner_url("/media/demo_photo_banner.png");
        DemoBackend::_applyProfile(*sessions, account.id, *user);
        return FakeReply::of(reply);
    });
}

}  // namespace local_backend
