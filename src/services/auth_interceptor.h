#pragma once
// The interceptor that stamps every backend call with the client's headers and the bearer
// token, and the per-window hook that hears the permanent-ban error of unary calls. Each owner
// of a service client (facade, account controller, call signalling, ...) gives its client a new
// AuthInterceptor with its own token provider.

#include "services/rpc_interceptor.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

/// The current sign-in token, or none.
using TokenProvider = std::function<std::optional<QString>()>;
/// The install id of this device; empty until it is known.
using InstallIdProvider = std::function<QString()>;

/// Status 7 whose message contains "PERMANENTLY_BANNED".
bool isPermanentBanError(const RpcError &error);
/// The same for any failure; false for an error that is no RPC status error.
bool isPermanentBanError(const std::exception_ptr &error);

/// One window's ban hook. The window registers its handler and keeps the registration; when the
/// registration dies (the window closes) the hook is empty again, so nothing calls into a closed
/// window. A later registration replaces an earlier one. UI thread only.
class PermanentBan : public std::enable_shared_from_this<PermanentBan> {
public:
    class Registration {
    public:
        Registration() = default;
        Registration(Registration &&other) noexcept;
        Registration &operator=(Registration &&other) noexcept;
        ~Registration();

    private:
        friend class PermanentBan;
        Registration(std::weak_ptr<PermanentBan> hook, quint64 id)
            : _hook(std::move(hook)),
              _id(id) {}
        void _release();
        std::weak_ptr<PermanentBan> _hook;
        quint64 _id = 0;
    };

    [[nodiscard]] Registration setOnBanned(std::function<void()> onBanned);

    /// Calls the handler when `error` is the permanent-ban error and a handler is set. Never throws.
    void note(const RpcError &error) const;

    bool hasHandler() const { return static_cast<bool>(_onBanned); }

private:
    std::function<void()> _onBanned;
    quint64 _id = 0;
    quint64 _lastId = 0;
};

class AuthInterceptor : public RpcInterceptor {
public:
    /// `ban` may be null (no hook). The providers are asked at the start of every call.
    AuthInterceptor(TokenProvider tokenProvider, InstallIdProvider installId, std::shared_ptr<PermanentBan> ban = {});

    void interceptUnary(RpcInvocation &call) override;
    void interceptStreaming(RpcInvocation &call) override;

    /// `options` with the client headers laid over them: on a key present in both, ours win.
    RpcCallOptions _withAuth(const RpcCallOptions &options) const;

private:
    TokenProvider _tokenProvider;
    InstallIdProvider _installId;
    std::shared_ptr<PermanentBan> _ban;
};
