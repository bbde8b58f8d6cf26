// The account's own profile on the demo backend: CheckUsername answers by the rule of user names
// (3 to 32 Latin letters, digits and underscores) and a few taken names; UpdateProfile stores every
// field it is given, and Me and later sign-ins show them.

#include "demo_backend.h"

#include "auth.pb.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>
#include <string>

namespace local_backend {

using fakes::FakeCall;
using fakes::FakeReply;

namespace {

constexpr auto kAuth = "/tolvar.AuthService/";
// Names of the demo's people and a few reserved ones.
constexpr std::array<const char *, 6> kTaken{{"admin", "support", "tolvar", "anna", "boris", "demo"}};

// Strips every leading '@', so "@@anna" gives "anna" and "@" gives an empty string. An '@' further
// in stays, and validName then refuses the name.
std::string bare(std::string name) {
    while (!name.empty() && name.front() == '@') name.erase(0, 1);
    return name;
}

// The size counts bytes, not characters. The unsigned char parameter matters: a byte above 127
// passed as a negative int would be undefined behaviour in isalnum.
bool validName(const std::string &name) {
    if (name.size() < 3 || name.size() > 32) return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

// Used only to compare names; the stored name keeps the letter case the user typed.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

}  // namespace

void DemoBackend::_applyProfile(const Sessions &sessions, const std::string &userId, tolvar::AuthUser &user) {
    // The sign-in and account replies carry the account's live moderation measures.
    if (sessions.moderation) sessions.moderation->applyMeasures(userId, user);
    const auto stored = sessions.profiles.find(userId);
    if (stored == sessions.profiles.end()) return;
    tolvar::AuthUser changed;
    changed.ParseFromString(stored->second);
    // MergeFrom appends to repeated fields, so the old handles are cleared first or they would
    // stay beside the new one. A username stored as "" leaves the list empty, which is how a
    // handle is removed.
    if (changed.has_username()) {
        user.clear_usernames();
        if (!changed.username().empty()) user.add_usernames(bare(changed.username()));
        changed.set_username(bare(changed.username()));
    }
    // Only fields that were set in the stored profile overwrite those of `user`; the rest keep
    // what the caller put there.
    user.MergeFrom(changed);
}

FakeReply DemoBackend::_checkOwnUsername(Sessions &sessions, const std::string &owner, const std::string &username) {
    if (owner.empty()) return unauthenticated();
    const std::string name = bare(username);
    tolvar::CheckUsernameResponse reply;
    reply.set_valid(validName(name));
    // The entries of kTaken are lower case, so lowering the asked name is enough: "Anna" matches
    // "anna". This list binds the owner too.
    bool taken = std::any_of(kTaken.begin(), kTaken.end(), [&](const char *t) { return lower(name) == t; });
    {
        // A name another account took through UpdateProfile is taken too.
        std::lock_guard lock(sessions.mutex);
        // The owner's own entry is skipped, so the name an account already has still reads as
        // available to it.
        for (const auto &[id, bytes] : sessions.profiles) {
            tolvar::AuthUser other;
            other.ParseFromString(bytes);
            if (id != owner && other.has_username() && lower(bare(other.username())) == lower(name)) taken = true;
        }
    }
    // An invalid name is never available: "ab" is too short and gets false for both, even if
    // nobody has it.
    reply.set_available(reply.valid() && !taken);
    return FakeReply::of(reply);
}

void DemoBackend::_scriptProfile(fakes::FakeBackend &backend,
                                 std::function<std::string(const fakes::FakeCall &)> accountOf) {
    // The handlers capture this pointer instead of `this`, so they work on the shared sessions
    // without needing the backend object.
    const auto sessions = _sessions;
    const auto path = [](const char *method) { return std::string(kAuth) + method; };

    backend.on(path("UpdateProfile"), [accountOf, sessions](const FakeCall &call) {
        const std::string owner = accountOf(call);
        if (owner.empty()) return unauthenticated();
        const auto request = call.requestAs<tolvar::UpdateProfileRequest>();
        // An empty username passes because it clears the handle. The check runs before anything is
        // stored, so a refused request changes no field.
        if (request.has_username() && !request.username().empty() && !validName(bare(request.username())))
            return FakeReply::failure(grpc::StatusCode::INVALID_ARGUMENT, "invalid username");
        std::lock_guard lock(sessions->mutex);
        tolvar::AuthUser changed;
        // On an account's first update operator[] creates an empty string, which parses as a
        // message with no fields set.
        changed.ParseFromString(sessions->profiles[owner]);
        // Only fields present in the request replace stored ones: an update with just a bio keeps
        // the name saved earlier, while a field sent as "" is stored as empty.
        if (request.has_name()) changed.set_name(request.name());
        if (request.has_avatar()) changed.set_avatar(request.avatar());
        if (request.has_initials()) changed.set_initials(request.initials());
        if (request.has_bio()) changed.set_bio(request.bio());
        if (request.has_username()) changed.set_username(bare(request.username()));
        if (request.has_avatar_url()) changed.set_avatar_url(request.avatar_url());
        if (request.has_banner_url()) changed.set_banner_url(request.banner_url());
        if (request.has_banner()) changed.set_banner(request.banner());
        if (request.has_profile_accent()) changed.set_profile_accent(request.profile_accent());
        // Must come before _applyProfile, which reads the profile back from this map to build the
        // reply.
        sessions->profiles[owner] = changed.SerializeAsString();
        tolvar::AuthResponse reply;
        tolvar::AuthUser *user = reply.mutable_user();
        user->set_id(owner);
        _applyProfile(*sessions, owner, *user);
        return FakeReply::of(reply);
    });
}

}  // namespace local_backend
