// The live event stream of the facade: opening, the randomised back-off after a break, and the
// dispatch of each envelope by its type.

#include "services/tolvar_service_impl.h"

#include "services/facade_wire_helpers.h"
#include "crypto/e2ee_service.h"
#include "services/facade_convert_rules.h"
#include "services/rpc_bridge.h"
#include "util/log.h"

#include "chat.grpc.pb.h"

#include <QPointer>
#include <QTimer>

namespace {

using ChatAsync = tolvar::ChatService::StubInterface::async_interface;

// A stream that lived this long counts as healthy: its break starts the back-off afresh.
constexpr qint64 kHealthyStreamMs = 30'000;

using facade_wire::qstr;

// A finished task for a job whose service is gone. The job lambda is no coroutine itself, so it
// needs a task to return on that path.
QCoro::Task<bool> skippedJob() { co_return false; }

// A decrypt job that fails drops its envelope; nothing escapes the queue's caller.
QCoro::Task<> dropFailure(QCoro::Task<bool> job) {
    // The task of this coroutine is discarded by _handleEnvelope, so an exception has no one else
    // to reach; both handlers are needed because not everything thrown derives from
    // std::exception.
    try {
        co_await std::move(job);
    } catch (const std::exception &e) {
        qCWarning(lcStream).noquote() << "[TolvarService] dropped an encrypted envelope:" << e.what();
    } catch (...) {
        qCWarning(lcStream) << "[TolvarService] dropped an encrypted envelope";
    }
}

}  // namespace

// True from the moment the call is opened, which is before the server has answered, until the
// subscription is cancelled.
bool TolvarServiceImpl::streamLive() const { return _subscription != nullptr; }

void TolvarServiceImpl::_cancelSubscription() {
    // The member is emptied before cancel runs, so code that cancelling triggers already sees no
    // live stream. Without a subscription nothing happens, which lets callers skip the test.
    if (std::unique_ptr<RpcStream> subscription = std::move(_subscription)) subscription->cancel();
}

// Does nothing while a stream is open or being opened. There is no co_await in the body, so it
// runs to its end in one go and callers may drop the task.
QCoro::Task<> TolvarServiceImpl::connect() {
    if (_isConnecting || _subscription) co_return;
    // Without a token no stream is opened and no retry is planned either; a later call of connect
    // or reconnect has to start it once there is one.
    const std::optional<QString> token = tokenProvider ? tokenProvider() : std::nullopt;
    if (!token || token->isEmpty()) co_return;
    _isConnecting = true;
    // Token and generation are kept so that reconnect can tell whether the open stream still
    // belongs to the current session.
    _subscriptionToken = *token;
    _subscriptionGeneration = _generation;
    try {
        tolvar::SubscribeRequest request;
        request.set_client_id(_connectionId.toStdString());
        _subscription = std::make_unique<RpcStream>(_chat->serverStream(
            &ChatAsync::Subscribe, "Subscribe", std::move(request), RpcCallOptions(), this,
            // Tagged with the stream's generation at arrival: binding the same session's account
            // moves the stream to the new generation without opening it again.
            [this](tolvar::Envelope &&envelope) { _handleEnvelope(std::move(envelope), _subscriptionGeneration); },
            [this](const std::optional<RpcError> &error) {
                // An orderly end counts as a break too. It gets a plain runtime_error, which is
                // never taken for an authentication failure in _scheduleReconnect and so leads to
                // a retry.
                _scheduleReconnect(error ? std::make_exception_ptr(*error)
                                         : std::make_exception_ptr(std::runtime_error("stream closed")));
            }));
        qCInfo(lcStream).noquote() << "[TolvarService] subscribed (gRPC) as" << _connectionId;
        // The first opening is no reconnect, so the callback runs from the second one on; the flag
        // must be set after this test.
        if (_wasOpenedBefore && _callbacks.onReconnected) _callbacks.onReconnected();
        _wasOpenedBefore = true;
        _connectedAtMs = _env.nowMs();
    } catch (...) {
        // Cleared on the failure path as well: left set, it would make the retry's connect return
        // at its first line and the stream would stay down.
        _isConnecting = false;
        _scheduleReconnect(std::current_exception());
        co_return;
    }
    _isConnecting = false;
}

// Called when the token or the account may have changed. It keeps a matching stream, moves one
// with the same token to the new generation, or else drops everything and opens afresh.
QCoro::Task<> TolvarServiceImpl::reconnect() {
    const std::optional<QString> token = tokenProvider ? tokenProvider() : std::nullopt;
    // A missing token compares as an empty string, which connect never stores. After a sign-out
    // the test therefore fails for an open stream, it is cancelled below, and connect then returns
    // for want of a token.
    if ((_subscription || _isConnecting) && _subscriptionGeneration == _generation &&
        _subscriptionToken == token.value_or(QString()))
        co_return;
    // An open stream of the same session only changed generation (its account was bound after it
    // opened): a token belongs to one account, so it carries on under the new generation instead of
    // being closed and reopened, which would count as a reconnect and fetch everything again.
    if (_subscription && !_isConnecting && token && _subscriptionToken == *token) {
        // This assignment is enough, because the envelope handler reads the member on each arrival
        // and not a value captured at opening.
        _subscriptionGeneration = _generation;
        co_return;
    }
    // A deliberate reconnect does not inherit the waiting time of earlier failures, and the
    // pending timer goes so that it cannot fire for a stream already replaced.
    _attempt = 0;
    delete std::exchange(_retryTimer, nullptr);
    _cancelSubscription();
    co_await connect();
}

// Reached from a failed opening and from the end of a stream. It either plans exactly one retry or
// gives up, when there is no token to try with or the account is banned.
void TolvarServiceImpl::_scheduleReconnect(const std::exception_ptr &error) {
    _cancelSubscription();
    // One break may be reported more than once; while a retry is pending, further reports neither
    // add a timer nor raise the attempt count.
    if (_retryTimer) return;
    const std::optional<QString> token = tokenProvider ? tokenProvider() : std::nullopt;
    bool isUnauthenticated = false;
    // An exception_ptr shows its type only by being rethrown; other errors are caught and leave
    // the flag false.
    try {
        std::rethrow_exception(error);
    } catch (const RpcError &e) {
        isUnauthenticated = e.code == RpcCode::Unauthenticated;
    } catch (...) {}
    // With a token at hand the retry goes ahead even after this error, since connect asks the
    // provider again and may get a newer token by then.
    if (isUnauthenticated && (!token || token->isEmpty())) return;
    // No timer is started, so the stream stays closed after a ban until connect or reconnect is
    // called from outside.
    if (isPermanentBanError(error)) {
        if (_callbacks.onPermanentBan) _callbacks.onPermanentBan();
        return;
    }
    // A stream opened at 100000 ms that breaks at 130000 has lived 30000 and resets the count; one
    // that breaks at 129999 does not. The time is cleared next, so a failed opening later is not
    // measured against this old stream.
    if (_connectedAtMs && _env.nowMs() - *_connectedAtMs >= kHealthyStreamMs) _attempt = 0;
    _connectedAtMs.reset();
    // The count is read before it is raised: the first retry asks for the delay of attempt 0, the
    // second for attempt 1.
    const int n = _attempt++;
    const std::chrono::milliseconds delay = reconnectDelay(n, _env.random());
    // The seconds are cut, not rounded: a delay of 1900 ms is logged as 1.
    qCWarning(lcStream).noquote() << QStringLiteral("[TolvarService] offline (%1) — retrying in %2s")
                                         .arg(errorText(error))
                                         .arg(delay.count() / 1000);
    _retryTimer = new QTimer(this);
    _retryTimer->setSingleShot(true);
    _retryTimer->setInterval(delay);
    QObject::connect(_retryTimer, &QTimer::timeout, this, &TolvarServiceImpl::_fireRetryTimer);
    _retryTimer->start();
}

// Gives the full delay the pending retry was planned with, not the time left; empty when none is
// pending.
std::optional<std::chrono::milliseconds> TolvarServiceImpl::_pendingRetryDelay() const {
    if (!_retryTimer) return std::nullopt;
    return std::chrono::milliseconds(_retryTimer->interval());
}

void TolvarServiceImpl::_fireRetryTimer() {
    // The member must be null before connect runs: if that opening fails, _scheduleReconnect would
    // find the old timer and plan no further retry.
    if (!_retryTimer) return;
    // Stopped as well as released: fired early by hand, a timer still running would go off later
    // and take the next break's pending retry for its own.
    QTimer *fired = std::exchange(_retryTimer, nullptr);
    fired->stop();
    // This usually runs inside the timer's own timeout signal, where deleting the sender directly
    // could crash, so the deletion waits for the event loop.
    fired->deleteLater();
    connect();  // completes at once: opening the call does not wait for the server
}

// True for a direct chat with someone else. For user 7, dm_7_9 gives true, while dm_7_7, the chat
// with oneself, and any id without the dm_ prefix give false. While the own id is unknown, every
// dm_ chat counts as local.
bool TolvarServiceImpl::_keepsDraftLocal(const QString &chatId) const {
    if (!chatId.startsWith(QLatin1String("dm_"))) return false;
    if (_myUserId && chatId == QStringLiteral("dm_%1_%1").arg(*_myUserId)) return false;
    return true;
}

void TolvarServiceImpl::_handleEnvelope(tolvar::Envelope envelope, qint64 generation) {
    // Drops what still arrives for an account that is no longer the current one.
    if (_generation != generation) return;
    // Both flags are taken before any text is replaced. Once opened, the envelope no longer shows
    // that it was encrypted, so the edit flag is passed along to _onEnvelope.
    const bool editWasEncrypted = envelope.type() == "edit" && E2eeService::isEncrypted(qstr(envelope.edit_text()));
    const bool messageIsEncrypted = envelope.has_message() && E2eeService::isEncrypted(qstr(envelope.message().text()));
    if (!_ownedKeys) {
        // Without the device keys nothing can be opened here: the texts become the placeholder,
        // and a message is marked encrypted so that nobody takes the placeholder for plain text.
        const std::string placeholder = facade_rules::kOldEncryptedText.toString().toStdString();
        if (messageIsEncrypted) {
            envelope.mutable_message()->set_enc_version(1);
            envelope.mutable_message()->set_text(placeholder);
        }
        if (editWasEncrypted) envelope.set_edit_text(placeholder);
        _onEnvelope(envelope, editWasEncrypted);
        return;
    }
    const bool needsOpening = messageIsEncrypted || editWasEncrypted;
    if (!needsOpening) {
        // Plain envelopes go at once and may overtake an encrypted one still on the queue.
        _onEnvelope(envelope, editWasEncrypted);
        return;
    }
    // A failure here is only logged, and the job is queued all the same.
    try {
        _serviceIfOwned();
    } catch (const std::exception &e) {
        qCWarning(lcStream).noquote() << "[TolvarService] no envelope service:" << e.what();
    }
    QPointer<TolvarServiceImpl> self(this);
    // The job may run later, so it holds its own copy of the envelope and a guarded pointer. The
    // lambda only forwards to a coroutine that takes its arguments by value; as a coroutine itself
    // it would lose its captures once the lambda object was destroyed.
    std::function<QCoro::Task<bool>()> job = [self, envelope, generation, messageIsEncrypted, editWasEncrypted]() {
        if (!self) return skippedJob();
        return self->_openLiveEnvelope(envelope, generation, messageIsEncrypted, editWasEncrypted);
    };
    // Not awaited, so the stream's handler returns at once while the queue works on.
    dropFailure(_onDecryptQueue<bool>(std::move(job)));
}

// The generation is checked at the start, since the job may have waited on the queue, and again
// after each await together with the object's life. False means the envelope was dropped without
// reaching a callback.
QCoro::Task<bool> TolvarServiceImpl::_openLiveEnvelope(tolvar::Envelope envelope, qint64 generation,
                                                       bool messageIsEncrypted, bool editWasEncrypted) {
    QPointer<TolvarServiceImpl> self(this);
    if (_generation != generation) co_return false;
    if (messageIsEncrypted) {
        envelope = co_await _decryptEnvelope(std::move(envelope));
        if (!self || _generation != generation) co_return false;
    }
    if (editWasEncrypted) {
        const QString text = qstr(envelope.edit_text());
        // The sender named in the ciphertext comes first; the chat's peer is used only when there
        // is none, and the peer stays empty if that is unknown too.
        QString peer = E2eeService::fanoutFromUser(text).value_or(QString());
        if (peer.isEmpty()) peer = _peerOf(qstr(envelope.chat_id())).value_or(QString());
        const QString opened = co_await _decryptText(qstr(envelope.message_id()), peer, text, true);
        if (!self || _generation != generation) co_return false;
        envelope.set_edit_text(opened.toStdString());
    }
    _onEnvelope(envelope, editWasEncrypted);
    co_return true;
}

// Turns one envelope into at most one callback. The catch covers the conversions and the callbacks
// themselves, so one bad envelope is logged and the stream goes on.
void TolvarServiceImpl::_onEnvelope(const tolvar::Envelope &e, bool editWasEncrypted) {
    try {
        const std::string &type = e.type();
        const QString chatId = qstr(e.chat_id());
        const TolvarServiceCallbacks &c = _callbacks;
        // Skips callbacks that are not set. The arguments are still converted before the call, so
        // a malformed field is noticed even with nobody listening.
        auto call = [](const auto &callback, auto &&...args) {
            if (callback) callback(std::forward<decltype(args)>(args)...);
        };
        if (type == "typing") {
            call(c.onTyping, chatId, qstr(e.typing_user()), qstr(e.typing_user_id()), qstr(e.typing_action()));
        } else if (type == "draft") {
            // A draft from the server is ignored for chats whose drafts are kept on this device.
            if (!_keepsDraftLocal(chatId)) call(c.onDraft, chatId, qstr(e.draft()));
        } else if (type == "story") {
            call(c.onStory, qstr(e.story_event()), qstr(e.story_author_id()), qstr(e.story_slide_id()));
        } else if (type == "topics") {
            call(c.onTopics, chatId);
        } else if (type == "comment") {
            if (e.has_message()) call(c.onComment, chatId, _messageFromProto(e.message()));
        } else if (type == "topic_read") {
            call(c.onTopicRead, chatId, qstr(e.topic_id()), qstr(e.read_user_id()), qint64(e.read_seq()));
        } else if (type == "paid_reaction") {
            call(c.onPaidReaction, chatId, qstr(e.message().id()), qint64(e.message().paid_reaction_count()));
        } else if (type == "comments") {
            call(c.onComments, chatId, qstr(e.comment_post_id()), int(e.comment_count()));
        } else if (type == "read") {
            call(c.onRead, chatId, qstr(e.read_user_id()), qint64(e.read_seq()), int(e.read_count()));
        } else if (type == "delete") {
            call(c.onDelete, chatId, qstr(e.message_id()));
        } else if (type == "mod_hide") {
            call(c.onModHide, chatId, qstr(e.message_id()));
        } else if (type == "edit") {
            // The last argument is true for an edit that came as plain text. It stays false for an
            // encrypted one, even where the placeholder took the text's place.
            call(c.onEdit, chatId, qstr(e.message_id()), qstr(e.edit_text()), !editWasEncrypted);
        } else if (type == "react") {
            QList<Reaction> reacts;
            reacts.reserve(e.reacts_size());
            for (const tolvar::Reaction &r : e.reacts())
                reacts.append(Reaction{.e = qstr(r.e()), .n = r.n(), .me = r.me()});
            call(c.onReact, chatId, qstr(e.message_id()), reacts, qstr(e.typing_user()));
        } else if (type == "poll") {
            if (e.has_poll()) call(c.onPoll, chatId, qstr(e.message_id()), _pollFromPb(e.poll()));
        } else if (type == "presence") {
            call(c.onPresence, qstr(e.presence_user_id()), e.presence_online(), qint64(e.presence_last_seen_at()));
        } else if (type == "activity") {
            call(c.onActivity, qstr(e.activity_user_id()), _fromPb(e.activity()));
        } else if (type == "pin") {
            call(c.onPin, chatId, qstr(e.message_id()));
        } else if (type == "unpin") {
            // Unpinning shares the pin callback, with an empty message id meaning that nothing is
            // pinned.
            call(c.onPin, chatId, QString());
        } else if (type == "moderation") {
            call(c.onModeration, chatId, qstr(e.target_user_id()), qstr(e.mod_action()));
        } else if (type == "staff_report") {
            call(c.onStaffReport);
        } else if (type == "staff_notice") {
            call(c.onStaffNotice);
        } else if (type == "staff_queue") {
            // The count or position for this event travels in read_seq, the same field the read
            // events use.
            call(c.onStaffQueue, qint64(e.read_seq()));
        } else if (type == "guild") {
            call(c.onGuild, qstr(e.guild_id()), qstr(e.guild_event()));
        } else if (type == "voice") {
            if (e.has_voice_state()) call(c.onVoice, _voiceFromPb(e.voice_state()));
        } else if (type == "call") {
            if (e.has_call()) call(c.onCall, e.call());
        } else if (e.has_message()) {
            // The fallback for any type not named above that carries a message, so a new kind of
            // message still shows up; an unknown type without one is ignored in silence.
            call(c.onMessage, chatId, _messageFromProto(e.message()));
        }
    } catch (...) {
        qCWarning(lcStream).noquote() << "[TolvarService] dropped malformed envelope:"
                                      << errorText(std::current_exception());
    }
}
