/*
 * Wraps the calls of the authentication service so that callers deal in Qt types and the app's own
 * structs instead of protobuf messages. Each function in authcalls fills a request, starts a unary
 * call on the client and hands the resulting task to a converter, which awaits the reply and
 * translates it. The functions are not coroutines themselves: arguments are copied into the
 * request before they return, so the strings passed in need not outlive the call. The client comes
 * from buildAuthClient, which gives it the interceptor that holds the token, the install id and
 * the ban state.
 */
#include "services/auth_calls.h"

#include "services/facade_wire_helpers.h"
#include "services/rpc_bridge.h"

#include "auth.grpc.pb.h"

namespace {

using AuthAsync = tolvar::AuthService::StubInterface::async_interface;

using facade_wire::qstr;
using facade_wire::qstrings;
using facade_wire::str;

AuthUser userFrom(const tolvar::AuthUser &u) {
    AuthUser user;
    user.id = qstr(u.id());
    user.name = qstr(u.name());
    user.email = qstr(u.email());
    // An empty avatar is replaced by the default one, so readers of `avatar` need no fallback. The
    // other text fields, avatarUrl included, stay empty when the server sends nothing.
    user.avatar = u.avatar().empty() ? QString::fromLatin1(kDefaultAvatar) : qstr(u.avatar());
    user.initials = qstr(u.initials());
    user.totpEnabled = u.totp_enabled();
    user.isAdmin = u.is_admin();
    user.staffMask = u.staff_mask();
    user.bio = qstr(u.bio());
    user.username = qstr(u.username());
    user.avatarUrl = qstr(u.avatar_url());
    user.bannerUrl = qstr(u.banner_url());
    user.collectible = u.collectible();
    user.banner = qstr(u.banner());
    user.profileAccent = qstr(u.profile_accent());
    user.verified = u.verified();
    user.nameBadges = qstrings(u.name_badges());
    user.usernames = qstrings(u.usernames());
    user.writeUntil = u.write_until();
    user.banUntil = u.ban_until();
    return user;
}

// The flags are passed on without being judged. A reply that still wants a TOTP code or an email
// check is not an error here, so callers must look at the flags before they treat the token as a
// finished sign-in.
AuthReply replyFrom(const tolvar::AuthResponse &r) {
    AuthReply reply;
    reply.token = qstr(r.token());
    reply.totpRequired = r.totp_required();
    reply.pendingToken = qstr(r.pending_token());
    // Without this test a reply that carries no user would be filled from protobuf's default
    // message and look like an account with an empty id.
    if (r.has_user()) reply.user = userFrom(r.user());
    reply.emailVerificationRequired = r.email_verification_required();
    return reply;
}

// Keeps the server's order; the current session is marked by its flag, not by its position.
QList<SessionInfo> sessionsFrom(const tolvar::SessionsResponse &r) {
    QList<SessionInfo> sessions;
    sessions.reserve(r.sessions_size());
    for (const tolvar::SessionInfo &s : r.sessions()) {
        sessions.append({.id = qstr(s.id()),
                         .device = qstr(s.device()),
                         .createdAt = s.created_at(),
                         .current = s.current(),
                         .platform = qstr(s.platform()),
                         .appVersion = qstr(s.app_version()),
                         .ip = qstr(s.ip()),
                         .location = qstr(s.location()),
                         .lastSeen = s.last_seen()});
    }
    return sessions;
}

// The conversions run after the call's reply arrived; they take the call's task by value.
QCoro::Task<AuthReply> asAuth(QCoro::Task<tolvar::AuthResponse> call) { co_return replyFrom(co_await std::move(call)); }

// The field is converted within the same expression that awaits the reply, so no reference into
// the message is kept.
QCoro::Task<QString> asPendingToken(QCoro::Task<tolvar::RequestPasswordResetResponse> call) {
    co_return qstr((co_await std::move(call)).pending_token());
}

QCoro::Task<QString> asQrToken(QCoro::Task<tolvar::GenerateQrLoginResponse> call) {
    co_return qstr((co_await std::move(call)).qr_token());
}

// The message is held in a local because several fields are read from it. `auth` is filled only
// when the reply contains one, so callers should test it as well as the status.
QCoro::Task<QrPollReply> asQrPoll(QCoro::Task<tolvar::PollQrLoginResponse> call) {
    const tolvar::PollQrLoginResponse r = co_await std::move(call);
    QrPollReply reply;
    reply.status = qstr(r.status());
    if (r.has_auth()) reply.auth = replyFrom(r.auth());
    co_return reply;
}

QCoro::Task<QString> asSettings(QCoro::Task<tolvar::SettingsResponse> call) {
    co_return qstr((co_await std::move(call)).settings_json());
}

// Two types share this name: the one in tolvar is the wire message, the unqualified one is the
// app's struct with the JSON as a QString.
QCoro::Task<FolderSnapshot> asFolders(QCoro::Task<tolvar::FolderSnapshot> call) {
    const tolvar::FolderSnapshot r = co_await std::move(call);
    co_return FolderSnapshot{.revision = r.revision(), .foldersJson = qstr(r.folders_json()), .applied = r.applied()};
}

QCoro::Task<QStringList> asBlocked(QCoro::Task<tolvar::BlockedResponse> call) {
    co_return qstrings((co_await std::move(call)).user_ids());
}

QCoro::Task<QList<SessionInfo>> asSessions(QCoro::Task<tolvar::SessionsResponse> call) {
    co_return sessionsFrom(co_await std::move(call));
}

QCoro::Task<TotpEnrollment> asEnrollment(QCoro::Task<tolvar::EnrollTotpResponse> call) {
    const tolvar::EnrollTotpResponse r = co_await std::move(call);
    co_return TotpEnrollment{.secret = qstr(r.secret()), .otpauthUrl = qstr(r.otpauth_url())};
}

// Keeps the two answers apart, so a caller can tell a malformed name from one that is taken.
QCoro::Task<UsernameCheck> asUsernameCheck(QCoro::Task<tolvar::CheckUsernameResponse> call) {
    const tolvar::CheckUsernameResponse r = co_await std::move(call);
    co_return UsernameCheck{.available = r.available(), .valid = r.valid()};
}

}  // namespace

// Deleting needs the complete client type, which is known here; code that holds an AuthClientPtr
// can do without it.
void AuthClientDeleter::operator()(AuthServiceClient *client) const { delete client; }

// The token and install id are passed as providers, not as values, so the interceptor can ask for
// them again later. The ban state is shared with whoever else holds the pointer.
AuthClientPtr buildAuthClient(std::shared_ptr<grpc::Channel> channel, TokenProvider token, InstallIdProvider installId,
                              std::shared_ptr<PermanentBan> ban) {
    RpcInterceptorList interceptors{
        std::make_shared<AuthInterceptor>(std::move(token), std::move(installId), std::move(ban))};
    // The client starts with default call options; functions below that take `options` pass their
    // own for a single call.
    return AuthClientPtr(new AuthServiceClient(std::move(channel), RpcCallOptions(), std::move(interceptors)));
}

// Acts on the whole client, not on one call: whatever else is running on it is cancelled too.
void cancelAuthCalls(AuthServiceClient &client) { client.cancelAll(); }

namespace authcalls {

// The request is empty, so nothing in the message says which account is meant.
QCoro::Task<AuthReply> me(AuthServiceClient &client) {
    return asAuth(client.unary(&AuthAsync::Me, "Me", tolvar::MeRequest()));
}

// Completing normally does not mean signed in: the reply may ask for a second step and bring the
// pendingToken that verifyTotp or verifyEmail takes.
QCoro::Task<AuthReply> login(AuthServiceClient &client, const QString &email, const QString &password,
                             RpcCallOptions options) {
    tolvar::LoginRequest request;
    request.set_email(str(email));
    request.set_password(str(password));
    return asAuth(client.unary(&AuthAsync::Login, "Login", std::move(request), std::move(options)));
}

QCoro::Task<AuthReply> registerAccount(AuthServiceClient &client, const QString &name, const QString &email,
                                       const QString &password, const QString &tag, RpcCallOptions options) {
    tolvar::RegisterRequest request;
    request.set_name(str(name));
    request.set_email(str(email));
    request.set_password(str(password));
    request.set_username(str(tag));
    // Acceptance of the terms is fixed here and no parameter carries it, so call this only after
    // the user has agreed. `tag` travels as the username.
    request.set_accepted_terms(true);
    return asAuth(client.unary(&AuthAsync::Register, "Register", std::move(request), std::move(options)));
}

// `pendingToken` is the one from an earlier reply, not the session token; it ties the code to that
// sign-in or registration.
QCoro::Task<AuthReply> verifyEmail(AuthServiceClient &client, const QString &pendingToken, const QString &code) {
    tolvar::VerifyEmailRequest request;
    request.set_pending_token(str(pendingToken));
    request.set_code(str(code));
    return asAuth(client.unary(&AuthAsync::VerifyEmail, "VerifyEmail", std::move(request)));
}

// Answers with a full AuthReply, so a pending token in it should be looked at rather than assuming
// the earlier one still holds.
QCoro::Task<AuthReply> resendEmailCode(AuthServiceClient &client, const QString &pendingToken, RpcCallOptions options) {
    tolvar::ResendEmailCodeRequest request;
    request.set_pending_token(str(pendingToken));
    return asAuth(client.unary(&AuthAsync::ResendEmailCode, "ResendEmailCode", std::move(request), std::move(options)));
}

// Takes the same pair as verifyEmail but is a separate call; which one fits follows from the flags
// of the earlier reply.
QCoro::Task<AuthReply> verifyTotp(AuthServiceClient &client, const QString &pendingToken, const QString &code) {
    tolvar::VerifyTotpRequest request;
    request.set_pending_token(str(pendingToken));
    request.set_code(str(code));
    return asAuth(client.unary(&AuthAsync::VerifyTotp, "VerifyTotp", std::move(request)));
}

// Starts the reset and yields only the pending token, which confirmPasswordReset needs together
// with the code.
QCoro::Task<QString> requestPasswordReset(AuthServiceClient &client, const QString &email, RpcCallOptions options) {
    tolvar::RequestPasswordResetRequest request;
    request.set_email(str(email));
    return asPendingToken(
        client.unary(&AuthAsync::RequestPasswordReset, "RequestPasswordReset", std::move(request), std::move(options)));
}

// The code and the new password go in one request, so there is no step between them in which the
// code alone has been accepted.
QCoro::Task<AuthReply> confirmPasswordReset(AuthServiceClient &client, const QString &pendingToken, const QString &code,
                                            const QString &newPassword) {
    tolvar::ConfirmPasswordResetRequest request;
    request.set_pending_token(str(pendingToken));
    request.set_code(str(code));
    request.set_new_password(str(newPassword));
    return asAuth(client.unary(&AuthAsync::ConfirmPasswordReset, "ConfirmPasswordReset", std::move(request)));
}

// The returned token is the key for pollQrLogin, ackQrLogin and confirmQrLogin, which all take it
// as their only value.
QCoro::Task<QString> generateQrLogin(AuthServiceClient &client) {
    return asQrToken(client.unary(&AuthAsync::GenerateQrLogin, "GenerateQrLogin", tolvar::GenerateQrLoginRequest()));
}

// Asks once. Repeating the question, the pause between polls and giving up are left to the caller.
QCoro::Task<QrPollReply> pollQrLogin(AuthServiceClient &client, const QString &qrToken) {
    tolvar::PollQrLoginRequest request;
    request.set_qr_token(str(qrToken));
    return asQrPoll(client.unary(&AuthAsync::PollQrLogin, "PollQrLogin", std::move(request)));
}

// Like confirmQrLogin it returns no data: success is the task finishing without an exception.
QCoro::Task<> ackQrLogin(AuthServiceClient &client, const QString &qrToken) {
    tolvar::AckQrLoginRequest request;
    request.set_qr_token(str(qrToken));
    return asVoid(client.unary(&AuthAsync::AckQrLogin, "AckQrLogin", std::move(request)));
}

QCoro::Task<> confirmQrLogin(AuthServiceClient &client, const QString &qrToken) {
    tolvar::ConfirmQrLoginRequest request;
    request.set_qr_token(str(qrToken));
    return asVoid(client.unary(&AuthAsync::ConfirmQrLogin, "ConfirmQrLogin", std::move(request)));
}

QCoro::Task<> logout(AuthServiceClient &client) {
    return asVoid(client.unary(&AuthAsync::Logout, "Logout", tolvar::LogoutRequest()));
}

// An optional without a value leaves its field untouched in the request. One that holds an empty
// string still calls the setter, so a caller that means "no change" must leave the optional unset.
QCoro::Task<AuthReply> updateProfile(AuthServiceClient &client, const ProfileUpdate &update) {
    tolvar::UpdateProfileRequest request;
    if (update.name) request.set_name(str(*update.name));
    if (update.avatar) request.set_avatar(str(*update.avatar));
    if (update.initials) request.set_initials(str(*update.initials));
    if (update.bio) request.set_bio(str(*update.bio));
    if (update.username) request.set_username(str(*update.username));
    if (update.avatarUrl) request.set_avatar_url(str(*update.avatarUrl));
    if (update.bannerUrl) request.set_banner_url(str(*update.bannerUrl));
    if (update.banner) request.set_banner(str(*update.banner));
    if (update.profileAccent) request.set_profile_accent(str(*update.profileAccent));
    return asAuth(client.unary(&AuthAsync::UpdateProfile, "UpdateProfile", std::move(request)));
}

QCoro::Task<QString> getSettings(AuthServiceClient &client) {
    return asSettings(client.unary(&AuthAsync::GetSettings, "GetSettings", tolvar::GetSettingsRequest()));
}

// The JSON travels as opaque text in both directions and is not parsed here, so malformed text is
// not caught before it is sent.
QCoro::Task<> updateSettings(AuthServiceClient &client, const QString &settingsJson) {
    tolvar::UpdateSettingsRequest request;
    request.set_settings_json(str(settingsJson));
    return asVoid(client.unary(&AuthAsync::UpdateSettings, "UpdateSettings", std::move(request)));
}

QCoro::Task<FolderSnapshot> getFolders(AuthServiceClient &client) {
    return asFolders(client.unary(&AuthAsync::GetFolders, "GetFolders", tolvar::GetFoldersRequest()));
}

// `baseRevision` is the revision the edit started from, as read from an earlier snapshot. The
// reply's `applied` flag is passed on, not turned into an exception, so a finished task alone does
// not show that the folders were stored.
QCoro::Task<FolderSnapshot> updateFolders(AuthServiceClient &client, qint64 baseRevision, const QString &foldersJson) {
    tolvar::UpdateFoldersRequest request;
    request.set_base_revision(baseRevision);
    request.set_folders_json(str(foldersJson));
    return asFolders(client.unary(&AuthAsync::UpdateFolders, "UpdateFolders", std::move(request)));
}

QCoro::Task<QStringList> listBlocked(AuthServiceClient &client) {
    return asBlocked(client.unary(&AuthAsync::ListBlocked, "ListBlocked", tolvar::ListBlockedRequest()));
}

// One call serves both directions, chosen by `blocked`. It yields a list of user ids in the form
// listBlocked gives, not just the id that changed.
QCoro::Task<QStringList> setBlocked(AuthServiceClient &client, const QString &userId, bool blocked) {
    tolvar::SetBlockedRequest request;
    request.set_user_id(str(userId));
    request.set_blocked(blocked);
    return asBlocked(client.unary(&AuthAsync::SetBlocked, "SetBlocked", std::move(request)));
}

QCoro::Task<QList<SessionInfo>> listSessions(AuthServiceClient &client) {
    return asSessions(client.unary(&AuthAsync::ListSessions, "ListSessions", tolvar::ListSessionsRequest()));
}

// Yields a session list like listSessions, so no second request is needed to refresh a view.
// `sessionId` is the `id` of a SessionInfo.
QCoro::Task<QList<SessionInfo>> revokeSession(AuthServiceClient &client, const QString &sessionId) {
    tolvar::RevokeSessionRequest request;
    request.set_id(str(sessionId));
    return asSessions(client.unary(&AuthAsync::RevokeSession, "RevokeSession", std::move(request)));
}

QCoro::Task<> changePassword(AuthServiceClient &client, const QString &oldPassword, const QString &newPassword) {
    tolvar::ChangePasswordRequest request;
    request.set_old_password(str(oldPassword));
    request.set_new_password(str(newPassword));
    return asVoid(client.unary(&AuthAsync::ChangePassword, "ChangePassword", std::move(request)));
}

// Sends the request at once; any confirmation by the user has to come before this call.
QCoro::Task<> deleteAccount(AuthServiceClient &client, const QString &password) {
    tolvar::DeleteAccountRequest request;
    request.set_password(str(password));
    return asVoid(client.unary(&AuthAsync::DeleteAccount, "DeleteAccount", std::move(request)));
}

// Yields the secret both bare and inside the otpauth URL. The code that confirmTotp sends is a
// separate, later step.
QCoro::Task<TotpEnrollment> enrollTotp(AuthServiceClient &client) {
    return asEnrollment(client.unary(&AuthAsync::EnrollTotp, "EnrollTotp", tolvar::EnrollTotpRequest()));
}

QCoro::Task<AuthReply> confirmTotp(AuthServiceClient &client, const QString &code) {
    tolvar::ConfirmTotpRequest request;
    request.set_code(str(code));
    return asAuth(client.unary(&AuthAsync::ConfirmTotp, "ConfirmTotp", std::move(request)));
}

// Turning the second factor off needs a code as well, and the AuthReply can carry the updated user
// with its totpEnabled flag.
QCoro::Task<AuthReply> disableTotp(AuthServiceClient &client, const QString &code) {
    tolvar::DisableTotpRequest request;
    request.set_code(str(code));
    return asAuth(client.unary(&AuthAsync::DisableTotp, "DisableTotp", std::move(request)));
}

QCoro::Task<UsernameCheck> checkUsername(AuthServiceClient &client, const QString &tag, const QString &chatId) {
    tolvar::CheckUsernameRequest request;
    request.set_username(str(tag));
    // Set even when `chatId` is empty, so callers checking a name for no particular chat pass an
    // empty string.
    request.set_chat_id(str(chatId));
    return asUsernameCheck(client.unary(&AuthAsync::CheckUsername, "CheckUsername", std::move(request)));
}

}  // namespace authcalls
