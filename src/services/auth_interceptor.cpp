/*
 * Lays the client headers over each call's options before it goes out; a unary call also gets a
 * finish callback that hands its error to the ban hook. The hook checks the status code and the
 * message text, then runs the handler a window registered. Streaming calls get the headers alone,
 * so their errors do not reach the hook from here.
 */
#include "services/auth_interceptor.h"

#include "build_info.h"
#include "util/log.h"

namespace {

constexpr char kPlatform[] = "Windows";
constexpr char kBanMarker[] = "PERMANENTLY_BANNED";

}  // namespace

bool isPermanentBanError(const RpcError &error) {
    return error.code == RpcCode::PermissionDenied && error.message.contains(QLatin1String(kBanMarker));
}

// The type behind an exception_ptr shows only when it is rethrown, so the catch clauses sort it.
bool isPermanentBanError(const std::exception_ptr &error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const RpcError &rpcError) {
        return isPermanentBanError(rpcError);
    } catch (...) {
        return false;
    }
}

// The source's id becomes 0, so its destructor cannot clear the handler this object now owns.
PermanentBan::Registration::Registration(Registration &&other) noexcept
    : _hook(std::move(other._hook)),
      _id(std::exchange(other._id, 0)) {}

PermanentBan::Registration &PermanentBan::Registration::operator=(Registration &&other) noexcept {
    if (this != &other) {
        _release();
        _hook = std::move(other._hook);
        _id = std::exchange(other._id, 0);
    }
    return *this;
}

PermanentBan::Registration::~Registration() { _release(); }

// Clears the handler only while the hook still holds this id. With `reg =
// hook->setOnBanned(next)`, the hook moves from id 1 to 2 before the assignment releases 1, so the
// new handler stays.
void PermanentBan::Registration::_release() {
    if (std::shared_ptr<PermanentBan> hook = _hook.lock(); hook && _id != 0 && hook->_id == _id) {
        hook->_onBanned = nullptr;
        hook->_id = 0;
    }
    _hook.reset();
    _id = 0;
}

PermanentBan::Registration PermanentBan::setOnBanned(std::function<void()> onBanned) {
    _onBanned = std::move(onBanned);
    // Ids count up from 1, which leaves 0 free to mean no handler.
    _id = ++_lastId;
    return Registration(weak_from_this(), _id);
}

void PermanentBan::note(const RpcError &error) const {
    if (!isPermanentBanError(error) || !_onBanned) return;
    // A throwing handler ends in the log and not in the finish callback of the failed call.
    try {
        // A copy: the handler may replace or clear the hook while it runs.
        const std::function<void()> onBanned = _onBanned;
        onBanned();
    } catch (const std::exception &e) {
        qCWarning(lcRpc) << "ban handler failed:" << e.what();
    } catch (...) {
        qCWarning(lcRpc) << "ban handler failed";
    }
}

AuthInterceptor::AuthInterceptor(TokenProvider tokenProvider, InstallIdProvider installId,
                                 std::shared_ptr<PermanentBan> ban)
    : _tokenProvider(std::move(tokenProvider)),
      _installId(std::move(installId)),
      _ban(std::move(ban)) {}

RpcCallOptions AuthInterceptor::_withAuth(const RpcCallOptions &options) const {
    RpcCallOptions stamp;
    stamp.setHeader("x-tolvar-platform", kPlatform);
    stamp.setHeader("x-tolvar-version", buildinfo::version());
    stamp.setHeader("x-tolvar-login-challenge", "1");
    const QString installId = _installId ? _installId() : QString();
    if (!installId.isEmpty()) stamp.setHeader("x-tolvar-install", installId.toUtf8());
    const std::optional<QString> token = _tokenProvider ? _tokenProvider() : std::nullopt;
    // With no token, or an empty one, no bare "Bearer " is stamped.
    if (token && !token->isEmpty()) stamp.setHeader("authorization", "Bearer " + token->toUtf8());
    return stamp.mergedOver(options);
}

void AuthInterceptor::interceptUnary(RpcInvocation &call) {
    call.options() = _withAuth(call.options());
    if (!_ban) return;
    // Weak: a hook that its window dropped is not kept alive by calls still in flight.
    call.onFinished([ban = std::weak_ptr<PermanentBan>(_ban)](const std::optional<RpcError> &error) {
        if (!error) return;
        if (std::shared_ptr<PermanentBan> hook = ban.lock()) hook->note(*error);
    });
}

void AuthInterceptor::interceptStreaming(RpcInvocation &call) { call.options() = _withAuth(call.options()); }
