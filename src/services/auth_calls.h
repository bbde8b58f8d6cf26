#pragma once
// The auth service's calls with model values in and out: the account controller's wire edge.
// Each function starts its call at once on the given client and converts the reply; an RPC
// failure reaches the caller as RpcError. UI thread only.

#include "models/account.h"
#include "services/auth_interceptor.h"
#include "services/rpc_call_options.h"
#include "services/rpc_clients.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace grpc {
class Channel;
}

/// Deletes an auth client where its type is complete.
struct AuthClientDeleter {
    void operator()(AuthServiceClient *client) const;
};
using AuthClientPtr = std::unique_ptr<AuthServiceClient, AuthClientDeleter>;

/// A client of the auth service on `channel`, stamped by its own AuthInterceptor. `ban` may be null.
AuthClientPtr buildAuthClient(std::shared_ptr<grpc::Channel> channel, TokenProvider token, InstallIdProvider installId,
                              std::shared_ptr<PermanentBan> ban);

/// Cancels every call of `client` in flight.
void cancelAuthCalls(AuthServiceClient &client);

/// An AuthResponse. `user` is none when the reply carried no user part.
struct AuthReply {
    QString token{};
    bool totpRequired = false;
    QString pendingToken{};
    std::optional<AuthUser> user{};
    bool emailVerificationRequired = false;
};

struct QrPollReply {
    QString status{};
    std::optional<AuthReply> auth{};  // only when the reply carries one
};

/// The authenticator set-up: the secret and the provisioning address shown as a QR code.
struct TotpEnrollment {
    QString secret{};
    QString otpauthUrl{};
};

struct UsernameCheck {
    bool available = false;
    bool valid = false;
};

/// The account's folder document as the server keeps it.
struct FolderSnapshot {
    qint64 revision = 0;
    QString foldersJson{};
    bool applied = false;
};

/// The fields of a profile update; only the ones given are sent.
struct ProfileUpdate {
    std::optional<QString> avatar{};
    std::optional<QString> avatarUrl{};
    std::optional<QString> banner{};
    std::optional<QString> bannerUrl{};
    std::optional<QString> bio{};
    std::optional<QString> initials{};
    std::optional<QString> name{};
    std::optional<QString> profileAccent{};
    std::optional<QString> username{};
};

/// The avatar text of an account that has none.
inline constexpr auto kDefaultAvatar = "linear-gradient(135deg,#7C5CFF,#5B3BE8)";

namespace authcalls {

QCoro::Task<AuthReply> me(AuthServiceClient &client);
QCoro::Task<AuthReply> login(AuthServiceClient &client, const QString &email, const QString &password,
                             RpcCallOptions options);
QCoro::Task<AuthReply> registerAccount(AuthServiceClient &client, const QString &name, const QString &email,
                                       const QString &password, const QString &tag, RpcCallOptions options);
QCoro::Task<AuthReply> verifyEmail(AuthServiceClient &client, const QString &pendingToken, const QString &code);
QCoro::Task<AuthReply> resendEmailCode(AuthServiceClient &client, const QString &pendingToken, RpcCallOptions options);
QCoro::Task<AuthReply> verifyTotp(AuthServiceClient &client, const QString &pendingToken, const QString &code);
/// The reply's pending token.
QCoro::Task<QString> requestPasswordReset(AuthServiceClient &client, const QString &email, RpcCallOptions options);
QCoro::Task<AuthReply> confirmPasswordReset(AuthServiceClient &client, const QString &pendingToken, const QString &code,
                                            const QString &newPassword);

/// The new offer's token.
QCoro::Task<QString> generateQrLogin(AuthServiceClient &client);
QCoro::Task<QrPollReply> pollQrLogin(AuthServiceClient &client, const QString &qrToken);
QCoro::Task<> ackQrLogin(AuthServiceClient &client, const QString &qrToken);
QCoro::Task<> confirmQrLogin(AuthServiceClient &client, const QString &qrToken);

QCoro::Task<> logout(AuthServiceClient &client);
QCoro::Task<AuthReply> updateProfile(AuthServiceClient &client, const ProfileUpdate &update);
QCoro::Task<QString> getSettings(AuthServiceClient &client);
QCoro::Task<> updateSettings(AuthServiceClient &client, const QString &settingsJson);
QCoro::Task<FolderSnapshot> getFolders(AuthServiceClient &client);
/// Offers `foldersJson` as the successor of revision `baseRevision`; the reply says whether it was
/// applied and carries the server's folders either way.
QCoro::Task<FolderSnapshot> updateFolders(AuthServiceClient &client, qint64 baseRevision, const QString &foldersJson);
QCoro::Task<QStringList> listBlocked(AuthServiceClient &client);
QCoro::Task<QStringList> setBlocked(AuthServiceClient &client, const QString &userId, bool blocked);
QCoro::Task<QList<SessionInfo>> listSessions(AuthServiceClient &client);
QCoro::Task<QList<SessionInfo>> revokeSession(AuthServiceClient &client, const QString &sessionId);
QCoro::Task<> changePassword(AuthServiceClient &client, const QString &oldPassword, const QString &newPassword);
QCoro::Task<> deleteAccount(AuthServiceClient &client, const QString &password);
QCoro::Task<TotpEnrollment> enrollTotp(AuthServiceClient &client);
QCoro::Task<AuthReply> confirmTotp(AuthServiceClient &client, const QString &code);
QCoro::Task<AuthReply> disableTotp(AuthServiceClient &client, const QString &code);
QCoro::Task<UsernameCheck> checkUsername(AuthServiceClient &client, const QString &tag, const QString &chatId);

}  // namespace authcalls
