// The device-key lease of the bound account and the opening of encrypted messages: history
// pages through the cache and the decrypt queue, live texts one at a time on the queue, and the
// bookkeeping (undecryptable ids, pending repaint) that lets a later resync replace placeholders.

#include "services/tolvar_service_impl.h"

#include "crypto/e2ee_inner.h"
#include "crypto/e2ee_message_cache.h"
#include "crypto/e2ee_service.h"
#include "crypto/prefs_key_store.h"
#include "crypto/ratchet_lease.h"
#include "services/facade_convert_rules.h"
#include "services/facade_wire_helpers.h"
#include "util/log.h"

#include "chat.pb.h"

#include <QPointer>

#include <algorithm>

namespace {

using namespace std::chrono_literals;
using facade_wire::qstr;
using facade_wire::str;

// Turns encrypted message texts into readable ones for the window that holds the account's key
// lease, and into a placeholder everywhere else. A history page passes through _decryptList, which
// takes what the cache has and queues _openMissing for the rest, while a live message goes from
// _decryptEnvelope to _decryptText. Both paths share the cache, the service built on the lease,
// _undecryptable and _devicePublished. After a suspension they check that the object still exists
// and, where they go on using the cache, that it is still active. Text that could not be shown yet
// is recovered through a repaint or a vault refetch.
constexpr std::chrono::milliseconds kRestoreWait = 20s;

QString placeholderText() { return facade_rules::kOldEncryptedText.toString(); }

// The placeholder takes this road too, so opened and unopened texts are decoded and applied alike.
void applyText(Message &message, const QString &plaintext) { E2eeInner::decode(plaintext).applyTo(message); }

// The outcome of one opening, with its failure sorted for the caller's bookkeeping.
struct Opening {
    // Empty after a failure, so callers test this first and look at the failure flags afterwards.
    std::optional<QString> plaintext;
    bool openFailure = false;  // an E2eeOpenException
    bool otherFailure = false;
};

// Takes its arguments by value because they must live in the coroutine frame across the await.
// Standard exceptions end up as flags in the result, so one bad message does not abort the rest of
// a page.
QCoro::Task<Opening> openCaught(std::shared_ptr<E2eeService> service, QString peer, QString text, bool live) {
    Opening opening;
    try {
        opening.plaintext = co_await service->openFromPeer(std::move(peer), std::move(text), live);
    } catch (const E2eeOpenException &) {
        // Not logged, unlike the other failures: the caller remembers the message id instead.
        opening.openFailure = true;
    } catch (const std::exception &e) {
        qCWarning(lcRpc).noquote() << "[TolvarService] opening an encrypted text failed:" << e.what();
        opening.otherFailure = true;
    }
    co_return opening;
}

// Records that `peer` reached this device encrypted; a failure only costs the record.
QCoro::Task<> markEstablished(std::shared_ptr<E2eeService> service, QString peer) {
    try {
        // The manager is held in a local so that it outlives the await below.
        E2eeKeyManager keys = service->keyManager();
        co_await keys.markEncryptionEstablished(std::move(peer));
    } catch (const std::exception &e) {
        qCWarning(lcRpc).noquote() << "[TolvarService] recording an encrypted peer failed:" << e.what();
    }
}

// Holds its own reference to the lease, which keeps the store alive until the close has finished
// even though the caller has let go of it.
QCoro::Task<> closeQuietly(std::shared_ptr<OwnedKeyStore> lease) {
    try {
        co_await lease->close();
    } catch (const std::exception &e) {
        qCWarning(lcRpc).noquote() << "[TolvarService] closing the device-key lease failed:" << e.what();
    }
}

// Lets the plain lambda in _decryptList return a finished task without being a coroutine itself. A
// coroutine lambda would reach its captures through the closure, which may be gone when it
// resumes.
QCoro::Task<QList<Message>> emptyList() { co_return QList<Message>(); }

}  // namespace

// Does nothing without a bound account, when a lease is already held, or when this instance is not
// meant to own keys. Failing to get the lease is not an error for the caller: the window goes on
// without one and _decryptList shows placeholders.
QCoro::Task<> TolvarServiceImpl::_ensureDeviceOwner() {
    if (!_myUserId || _ownedKeys || !ownsDeviceKeys) co_return;
    const QString userId = *_myUserId;
    const qint64 generation = _generation;
    // Taking the lock does not wait, so one run ends before another can start.
    std::shared_ptr<OwnedKeyStore> lease;
    try {
        auto store = std::make_shared<PrefsKeyStore>(userId, *_env.secureStore, *_env.preferences);
        lease = OwnedKeyStore::acquire(userId, std::move(store));
    } catch (...) {
        _logFail(QStringLiteral("acquire device key ownership"), std::current_exception());
        co_return;
    }
    // A null lease is the ordinary answer when the keys are taken, so it is logged as information
    // and not as a failure.
    if (!lease) {
        qCInfo(lcRpc) << "[TolvarService] another window holds the device keys of this account";
        co_return;
    }
    if (_generation != generation) {
        co_await closeQuietly(std::move(lease));  // acquired for an account no longer bound
        co_return;
    }
    // From here on e2ee() no longer throws and _serviceIfOwned can hand out a service.
    _ownedKeys = std::move(lease);
}

// The lease is checked first because e2ee() throws without one. The call to e2ee() is made for its
// side effect of filling _e2eeService, and the shared pointer returned lets a coroutine keep the
// service across its awaits.
std::shared_ptr<E2eeService> TolvarServiceImpl::_serviceIfOwned() {
    if (!_ownedKeys) return nullptr;
    if (!_e2eeService) e2ee();
    return _e2eeService;
}

// Works in stages from cheap to costly: texts in memory, one joint store lookup, then the decrypt
// queue for what is left. An empty list means the result must be dropped because the object is
// gone or the cache is no longer active, not that the page had no messages.
QCoro::Task<QList<Message>> TolvarServiceImpl::_decryptList(QList<Message> messages) {
    QPointer<TolvarServiceImpl> self(this);
    const std::shared_ptr<E2eeMessageCache> cache = _messageCache;
    const std::shared_ptr<E2eeService> service = _serviceIfOwned();
    // A message without a text counts as plain and passes through untouched.
    const auto isEncrypted = [](const Message &m) { return m.text && E2eeService::isEncrypted(*m.text); };
    if (!service) {
        for (Message &m : messages)
            if (isEncrypted(m)) applyText(m, placeholderText());
        co_return messages;
    }
    if (!cache || !cache->active()) co_return QList<Message>();
    // Texts held in memory apply at once; the others are looked up together, one store read
    // each (a page after a restart).
    QList<qsizetype> unheld;
    QList<E2eeMessageCache::Lookup> lookups;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const Message &m = std::as_const(messages)[i];
        if (!isEncrypted(m)) continue;
        if (const std::optional<QString> held = cache->cached(m.id.value_or(QString()), *m.text)) {
            applyText(messages[i], *held);
            continue;
        }
        // unheld and lookups grow together, so entry k of one always belongs to entry k of the
        // other.
        unheld.append(i);
        lookups.append({m.id.value_or(QString()), *m.text, !m.edited});
    }
    QList<qsizetype> missing;
    if (!lookups.isEmpty()) {
        const QList<std::optional<QString>> found = co_await cache->getMany(std::move(lookups));
        if (!self || !cache->active()) co_return QList<Message>();
        // With four messages of which 1 and 3 were not in memory, unheld is [1, 3]: found[0] is
        // the answer for message 1 and found[1] for message 3.
        for (qsizetype k = 0; k < unheld.size(); ++k) {
            if (found[k]) applyText(messages[unheld[k]], *found[k]);
            else missing.append(unheld[k]);
        }
    }
    if (missing.isEmpty()) co_return messages;
    // The wait happens before the job is queued, so a slow restore does not hold up other work on
    // the decrypt queue.
    const bool published = co_await _awaitE2eeRestore();
    if (!self || !cache->active()) co_return QList<Message>();
    if (!published) {
        for (qsizetype i : missing) applyText(messages[i], placeholderText());
        // Leaves a mark that makes the later publication trigger a resync, which replaces these
        // placeholders.
        _needsE2eeRepaint();
        co_return messages;
    }
    // The job may run much later, so it owns copies of the page, the indexes and both shared
    // pointers, and checks the object before using it.
    std::function<QCoro::Task<QList<Message>>()> job = [self, messages, missing, cache, service]() {
        if (!self) return emptyList();
        return self->_openMissing(messages, missing, cache, service);
    };
    co_return co_await _onDecryptQueue<QList<Message>>(std::move(job));
}

// Runs as a job on the decrypt queue and opens the remaining messages one after another. Whatever
// cannot be opened gets the placeholder, and the page is returned whole unless the cache was
// deactivated on the way.
QCoro::Task<QList<Message>> TolvarServiceImpl::_openMissing(QList<Message> messages, QList<qsizetype> missing,
                                                            std::shared_ptr<E2eeMessageCache> cache,
                                                            std::shared_ptr<E2eeService> service) {
    QPointer<TolvarServiceImpl> self(this);
    if (!cache->active()) co_return QList<Message>();
    // Ratchet order: a later message of a chain may only open once the earlier ones did.
    std::stable_sort(missing.begin(), missing.end(),
                     [&messages](qsizetype a, qsizetype b) { return messages[a].seq < messages[b].seq; });
    bool refetch = false;
    // Only the indexes were sorted. If messages 0, 1 and 2 have seq 9, 7 and 8, they are visited
    // as 1, 2, 0 while the page keeps its own order.
    for (qsizetype index : missing) {
        // A copy is needed: applyText overwrites the message, and the cache entry below is still
        // stored with the encrypted text.
        const QString text = messages[index].text.value_or(QString());
        const QString id = messages[index].id.value_or(QString());
        const bool edited = messages[index].edited;
        const bool incoming = !messages[index].out;
        // Asked again although _decryptList already looked: an earlier job on the queue may have
        // opened this message meanwhile, and a ratchet key is normally spent by its first use.
        const std::optional<QString> cached = co_await cache->get(id, text, !edited);
        if (!self || !cache->active()) co_return QList<Message>();
        if (cached) {
            applyText(messages[index], *cached);
            continue;
        }
        QString sender = messages[index].senderId.value_or(QString());
        // Without a sender on the message, the one named inside a fan-out envelope is used.
        if (sender.isEmpty()) sender = E2eeService::fanoutFromUser(text).value_or(QString());
        const QString me = _myUserId.value_or(QString());
        // Messages sent by this account, including those from its other devices, do not count as
        // coming from a peer.
        const bool fromPeer = incoming && !sender.isEmpty() && sender != me;
        if (fromPeer && !edited && !id.isEmpty() && _undecryptable.contains(id)) {
            // It failed before: not tried again until it is edited or the vault supplies it.
            applyText(messages[index], placeholderText());
            refetch = true;
            continue;
        }
        if (!fromPeer && !E2eeService::isFanout(text)) {
            // This device cannot open its own account's single-copy envelopes (or unreadable ones).
            applyText(messages[index], placeholderText());
            refetch = true;
            continue;
        }
        const Opening opening = co_await openCaught(service, sender, text, false);
        if (!self || !cache->active()) co_return QList<Message>();
        if (opening.plaintext) {
            applyText(messages[index], *opening.plaintext);
            co_await markEstablished(service, sender);
            if (!self || !cache->active()) co_return QList<Message>();
            // Stored before the next message is tried, so that later pages take this text from the
            // cache instead of opening it a second time.
            co_await cache->put(id, *opening.plaintext, text);
            if (!self || !cache->active()) co_return QList<Message>();
            if (_vaultUnlocked()) _scheduleVaultPush();
            continue;
        }
        applyText(messages[index], placeholderText());
        // A peer's message is remembered after either kind of failure, the account's own fan-out
        // copy only after an E2eeOpenException. The next page then skips a remembered, unedited
        // peer message without another attempt.
        if (fromPeer || opening.openFailure) _rememberUndecryptable(id);
        refetch = true;
    }
    if (!self || !cache->active()) co_return QList<Message>();
    // Requested once after the loop, however many messages of the page failed.
    if (refetch) _scheduleVaultRefetch();
    co_return messages;
}

// Hands the envelope back unchanged if there is no service, no message in it or no encrypted text.
// An exception is logged and the envelope is still returned, so a live event is not lost to a
// decryption problem.
QCoro::Task<tolvar::Envelope> TolvarServiceImpl::_decryptEnvelope(tolvar::Envelope envelope) {
    QPointer<TolvarServiceImpl> self(this);
    try {
        if (!_e2eeService || !envelope.has_message()) co_return envelope;
        const tolvar::Message &wire = envelope.message();
        const QString text = qstr(wire.text());
        if (!E2eeService::isEncrypted(text)) co_return envelope;
        // Set before the attempt, so a message that ends up with the placeholder is marked as
        // encrypted as well.
        envelope.mutable_message()->set_enc_version(1);
        const QString plaintext = co_await _decryptText(qstr(wire.id()), qstr(wire.sender_id()), text, wire.edited());
        if (!self) co_return envelope;
        _applyOpenedToProto(*envelope.mutable_message(), plaintext);
    } catch (const std::exception &e) {
        qCWarning(lcRpc).noquote() << "[TolvarService] opening a live message failed:" << e.what();
    }
    co_return envelope;
}

// Returns the opened text or the placeholder. Exceptions from the cache are not caught here but in
// _decryptEnvelope.
QCoro::Task<QString> TolvarServiceImpl::_decryptText(QString messageId, QString peerUserId, QString text, bool edited) {
    QPointer<TolvarServiceImpl> self(this);
    const std::shared_ptr<E2eeMessageCache> cache = _messageCache;
    const std::shared_ptr<E2eeService> service = _e2eeService;
    const QString placeholder = placeholderText();
    if (!service || !cache || !cache->active()) co_return placeholder;
    const std::optional<QString> cached = co_await cache->get(messageId, text, !edited);
    if (!self || !cache->active()) co_return placeholder;
    if (cached) co_return *cached;
    // Unlike the history path this does not wait for a restore, so a live message appears at once,
    // if only as a placeholder.
    if (!_devicePublished) {
        // No peer can have encrypted to this device yet; the publication's resync shows the text.
        _needsE2eeRepaint();
        co_return placeholder;
    }
    if (peerUserId.isEmpty()) peerUserId = E2eeService::fanoutFromUser(text).value_or(QString());
    const QString me = _myUserId.value_or(QString());
    const bool fromPeer = !peerUserId.isEmpty() && peerUserId != me;
    // The account's own messages can be opened only as fan-out copies; its single-copy envelopes
    // go straight to the refetch below.
    if (fromPeer || E2eeService::isFanout(text)) {
        const Opening opening = co_await openCaught(service, peerUserId, text, true);
        if (!self || !cache->active()) co_return placeholder;
        if (opening.plaintext) {
            co_await markEstablished(service, peerUserId);
            if (!self || !cache->active()) co_return placeholder;
            // Awaited before the text is returned, so a history page that follows finds it in the
            // cache.
            co_await cache->put(messageId, *opening.plaintext, text);
            if (!self || !cache->active()) co_return placeholder;
            _scheduleVaultPush();
            co_return *opening.plaintext;
        }
        // Other failures are not remembered here, which leaves the message open to another try
        // when its history page is loaded.
        if (opening.openFailure) _rememberUndecryptable(messageId);
        if (fromPeer) {
            _scheduleVaultRefetch();
            co_return placeholder;
        }
    }
    _scheduleVaultRefetch();
    co_return placeholder;
}

// Writes the decoded parts over the wire message. Parts the decoded text does not carry keep what
// the server sent, apart from the body.
void TolvarServiceImpl::_applyOpenedToProto(tolvar::Message &message, const QString &plaintext) {
    const E2eeInner inner = E2eeInner::decode(plaintext);
    // An empty body must clear the field, or the encrypted text would stay visible in the message.
    if (inner.body.isEmpty()) message.clear_text();
    else message.set_text(str(inner.body));
    if (inner.replyText) message.mutable_reply()->set_text(str(*inner.replyText));
    // A poll is only filled in, not created: without one on the wire the decoded question is
    // ignored.
    if (inner.pollQuestion && message.has_poll()) {
        tolvar::PollData &poll = *message.mutable_poll();
        poll.set_question(str(*inner.pollQuestion));
        // Options are matched by id and not by position, and an option whose id is not found keeps
        // its wire text.
        QHash<QString, QString> texts;
        for (const E2eePollOption &option : inner.pollOptions.value_or(QList<E2eePollOption>()))
            texts.insert(option.id, option.text);
        for (tolvar::PollOption &option : *poll.mutable_options()) {
            const auto found = texts.constFind(qstr(option.id()));
            if (found != texts.constEnd()) option.set_text(str(*found));
        }
    }
    if (inner.forwardName && !inner.forwardName->isEmpty()) {
        message.mutable_forwarded()->set_from_name(str(*inner.forwardName));
        message.mutable_forwarded()->set_from_id(str(inner.forwardId.value_or(QString())));
    }
}

// Finds the other side of a direct chat whose id joins two user ids. For user u1, "dm_u1_u2"
// leaves "u1_u2", and dropping the leading "u1_" gives u2; "dm_u2_u1" leaves "u2_u1", where
// dropping the trailing "_u1" gives u2 again. An id that does not name the bound user at either
// end gives nothing.
std::optional<QString> TolvarServiceImpl::_peerOf(const QString &chatId) const {
    if (!_myUserId || !chatId.startsWith(QLatin1StringView("dm_"))) return std::nullopt;
    const QString &user = *_myUserId;
    const QString rest = chatId.mid(3);
    if (rest.startsWith(user + QLatin1Char('_'))) return rest.mid(user.size() + 1);
    if (rest.endsWith(QLatin1Char('_') + user)) return rest.left(rest.size() - user.size() - 1);
    return std::nullopt;
}

// Before the device is published a failure proves nothing lasting about a message, so it is not
// recorded. Messages without an id cannot be looked up later and are skipped too.
void TolvarServiceImpl::_rememberUndecryptable(const QString &messageId) {
    if (messageId.isEmpty() || !_devicePublished || !_myUserId) return;
    // Emptied before it would pass the limit, so it never holds more than the limit.
    if (_undecryptable.size() >= kUndecryptableLimit) _undecryptable.clear();
    _undecryptable.insert(messageId);
}

// Before publication any number of calls collapse into one flag, which the publication turns into
// a single repaint. Afterwards the reconnect callback is called directly, if one is set.
void TolvarServiceImpl::_needsE2eeRepaint() {
    if (!_devicePublished) {
        _repaintPending = true;
        return;
    }
    if (_callbacks.onReconnected) _callbacks.onReconnected();
}

QCoro::Task<bool> TolvarServiceImpl::_awaitE2eeRestore() {
    QPointer<TolvarServiceImpl> self(this);
    // Held locally so the signal object outlives the wait even if the member is replaced. With no
    // restore running the wait is skipped.
    const std::shared_ptr<SettledSignal> restore = _restoreFuture;
    if (restore && !restore->isSettled()) {
        // A restore that takes longer lets the page show placeholders; its resync fixes them.
        co_await qCoro(restore.get(), &SettledSignal::settled, kRestoreWait);
        if (!self) co_return false;
    }
    // The flag decides and not the outcome of the wait: a timeout gives false unless the device
    // was published in the meantime.
    co_return _devicePublished;
}

// Both conditions are needed, as the recovery stage alone does not tell whether this device is
// published.
bool TolvarServiceImpl::_vaultUnlocked() const { return _devicePublished && _recoveryStage == RecoveryStage::ready; }
