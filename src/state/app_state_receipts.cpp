// AppState: the check marks behind a chat row's last message and the small persistent memory
// ("chats.receipts") that keeps them for chats whose timeline is not loaded.
//
// The memory is written whole. Rows ask for their marks while the chat list is built, so writes
// are coalesced: every change in one event-loop turn ends in one write of the final map. A long
// memory (thousands of chats) is encoded on a worker, one at a time, and only the newest map's
// text is stored.
// The preview lines of protected direct chats never reach the preferences as text: their
// receipts keep "h:" and a keyed digest of the line's body, under a random per-install key
// held in the secure store; without that key they keep no line at all.

#include "state/app_state.h"

#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/secure_store.h"
#include "services/secret_store.h"
#include "state/app_state_background.h"
#include "state/guild_state.h"
#include "util/log.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cstdlib>
#include <utility>

using appstate::ListReceipt;

namespace {

constexpr auto kReceipts = "chats.receipts";
constexpr auto kReceiptKeyEntry = "chats.receipts.key";  // secure-store entry of the digest key
constexpr qsizetype kReceiptKeyBytes = 32;
constexpr qint64 kSameTailSeconds = 3;

const QString kDigestPrefix = QStringLiteral("h:");

// A memory of this many chats or more is encoded on a worker: with 20,000 chats the text is about
// 1.4 million characters and its encoding took 70 to 90 ms of the window's time.
constexpr qsizetype kReceiptsOnWorkerFrom = 1'000;

// The stored form: one object keyed by chat id. The object keeps its keys in order: taken in
// that order, each key goes to its end instead of shifting the ones after it.
QString encodedListReceipts(const QHash<QString, ListReceipt> &receipts) {
    QStringList ids = receipts.keys();
    std::sort(ids.begin(), ids.end());
    QJsonObject all;
    for (const QString &id : std::as_const(ids)) {
        const ListReceipt &receipt = *receipts.constFind(id);
        all.insert(id, QJsonObject{
                           {QStringLiteral("out"), receipt.out},
                           {QStringLiteral("seq"), receipt.seq},
                           {QStringLiteral("at"), receipt.at},
                           {QStringLiteral("prev"), receipt.prev},
                       });
    }
    return QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact));
}

void storeListReceipts(platform::PreferencesStore &prefs, const QString &text) {
    if (!prefs.setString(QLatin1String(kReceipts), text)) qCWarning(lcState) << "[AppState] receipts not saved";
}

bool sameReceipt(const ListReceipt &a, const ListReceipt &b) {
    return a.at == b.at && a.out == b.out && a.prev == b.prev && a.seq == b.seq;
}

/// "h:" followed by the 64 lower-case hex digits of a SHA-256 MAC.
bool isDigestForm(const QString &prev) {
    if (prev.size() != kDigestPrefix.size() + 64 || !prev.startsWith(kDigestPrefix)) return false;
    for (qsizetype i = kDigestPrefix.size(); i < prev.size(); ++i) {
        const QChar c = prev.at(i);
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

/// The direct chat of a user with themselves ("dm_" + id + "_" + id), known without a sign-in.
bool isSelfChat(const QString &chatId) {
    const QString rest = chatId.mid(3);
    if (rest.size() % 2 == 0) return false;
    const qsizetype half = rest.size() / 2;
    return rest.at(half) == QLatin1Char('_') && rest.left(half) == rest.mid(half + 1);
}

/// Reads the digest key, making and storing one on first use. None when the secure store cannot
/// keep it: a key that was not stored would make every digest useless after a restart.
QCoro::Task<> loadReceiptKey(QPointer<AppState> self, SecretStore store) {
    std::optional<QByteArray> key;
    try {
        if (const auto stored = co_await store.read()) {
            const QByteArray bytes = QByteArray::fromHex(stored->toLatin1());
            if (bytes.size() == kReceiptKeyBytes) key = bytes;
        }
        if (!key) {
            QByteArray fresh(kReceiptKeyBytes, Qt::Uninitialized);
            QRandomGenerator::system()->generate(fresh.begin(), fresh.end());
            const QString hex = QString::fromLatin1(fresh.toHex());
            co_await store.write(hex);
            if (co_await store.read() == hex) key = fresh;
        }
    } catch (const std::exception &e) {
        qCWarning(lcState).noquote() << "[AppState] receipt key unavailable:" << e.what();
        key.reset();
    } catch (...) {
        key.reset();
    }
    if (!self || self->disposed) co_return;
    self->_adoptListReceiptKey(key);
}

}  // namespace

// ---- Check marks --------------------------------------------------------------------------

qint64 AppState::peerReadSeqOf(const QString &chatId) const {
    if (_guilds) {
        if (const auto channel = _guilds->channelById(chatId)) return channel->peerReadSeq;
    }
    const Chat *row = _chatListRow(chatId);
    return row ? row->peerReadSeq : 0;
}

int AppState::lastOutgoingChecks(const QString &chatId) {
    // The list row only: a guild channel's checks come from its timeline.
    const Chat *listRow = _chatListRow(chatId);
    const std::optional<Chat> channel = listRow || !_guilds ? std::nullopt : _guilds->channelById(chatId);
    const Chat *row = listRow ? listRow : channel ? &*channel : nullptr;
    const auto timeline = msgs.constFind(chatId);
    if (timeline != msgs.constEnd() && !timeline->isEmpty()) {
        // The values, not the message: remembering may not touch msgs, but stay safe.
        const Message &tail = timeline->constLast();
        const bool out = tail.out;
        const qint64 seq = tail.seq;
        const qint64 at = tail.timeUnix >= 1 ? tail.timeUnix : row ? row->timeUnix : 0;
        if (at > 0) _rememberListReceipt(chatId, out, seq, at, row ? row->prev : QString());
        if (!out) return 0;
        if (isSaved(chatId)) return 2;
        return seq < 1 || peerReadSeqOf(chatId) < seq ? 1 : 2;
    }
    const auto remembered = composer.listReceipts.constFind(chatId);
    if (remembered == composer.listReceipts.constEnd() || !remembered->out || !row) return 0;
    if (!_sameListTail(*row, remembered->at, remembered->prev)) return 0;
    if (isSaved(chatId)) return 2;
    if (remembered->seq > 0 && peerReadSeqOf(chatId) >= remembered->seq) return 2;
    return remembered->seq > 0 ? 1 : 0;
}

QString AppState::_receiptBody(const QString &text) {
    static const QString kOwnPrefix = QStringLiteral("Ты: ");
    if (text.startsWith(kOwnPrefix)) return text.mid(kOwnPrefix.size());
    const qsizetype colon = text.indexOf(QStringLiteral(": "));
    return colon >= 0 ? text.mid(colon + 2) : text;
}

bool AppState::_sameListTail(const Chat &row, qint64 at, const QString &prev) const {
    if (at > 0 && row.timeUnix > 0 && std::llabs(row.timeUnix - at) > kSameTailSeconds) return false;
    if (prev.isEmpty() || row.prev.isEmpty()) return true;
    if (_receiptProtects(row.id) && isDigestForm(prev)) {
        const auto digest = _receiptDigest(_receiptBody(row.prev));
        // Before the key is read only the time can tell.
        return !digest || *digest == prev;
    }
    return _receiptBody(prev) == _receiptBody(row.prev);
}

// ---- The memory -----------------------------------------------------------------------------

bool AppState::_receiptProtects(const QString &chatId) const {
    return protectsDirectText(chatId) && !isSelfChat(chatId);
}

std::optional<QString> AppState::_receiptDigest(const QString &body) const {
    if (!composer._listReceiptKey) return std::nullopt;
    const QByteArray mac =
        QMessageAuthenticationCode::hash(body.toUtf8(), *composer._listReceiptKey, QCryptographicHash::Sha256);
    return kDigestPrefix + QString::fromLatin1(mac.toHex());
}

QString AppState::_storedReceiptPrev(const QString &chatId, const QString &prev) const {
    if (prev.isEmpty() || !_receiptProtects(chatId) || isDigestForm(prev)) return prev;
    return _receiptDigest(_receiptBody(prev)).value_or(QString());
}

void AppState::_rememberListReceipt(const QString &chatId, bool out, qint64 seq, qint64 at, const QString &prev) {
    const ListReceipt next{.at = at, .out = out, .prev = _storedReceiptPrev(chatId, prev), .seq = seq};
    const auto stored = composer.listReceipts.constFind(chatId);
    if (stored != composer.listReceipts.constEnd() && sameReceipt(*stored, next)) return;
    composer.listReceipts.insert(chatId, next);
    _queueListReceiptsSave();
}

void AppState::_seedListReceipts(const QList<Chat> &rows) {
    bool changed = false;
    for (const Chat &row : rows) {
        if (row.lastSeq < 1 || row.timeUnix < 1 || !msgs.value(row.id).isEmpty()) continue;
        const ListReceipt next{
            .at = row.timeUnix, .out = row.lastOut, .prev = _storedReceiptPrev(row.id, row.prev), .seq = row.lastSeq};
        const auto stored = composer.listReceipts.constFind(row.id);
        if (stored != composer.listReceipts.constEnd() && sameReceipt(*stored, next)) continue;
        composer.listReceipts.insert(row.id, next);
        changed = true;
    }
    if (changed) _queueListReceiptsSave();
}

void AppState::_queueListReceiptsSave() {
    if (composer._listReceiptsSavePending) return;
    composer._listReceiptsSavePending = true;
    // One write per event-loop turn, of the map as it is then; disposal writes a pending one.
    QTimer::singleShot(0, this, [this] {
        if (composer._listReceiptsSavePending) _saveListReceipts();
    });
}

QHash<QString, ListReceipt> AppState::_listReceiptsAsStored() const {
    QHash<QString, ListReceipt> receipts = composer.listReceipts;
    for (auto it = composer.listReceipts.cbegin(); it != composer.listReceipts.cend(); ++it) {
        QString stored = _storedReceiptPrev(it.key(), it->prev);
        if (stored != it->prev) receipts[it.key()].prev = std::move(stored);
    }
    return receipts;
}

void AppState::_saveListReceipts(bool now) {
    composer._listReceiptsSavePending = false;
    now = now || disposed || composer.listReceipts.size() < kReceiptsOnWorkerFrom;
    // One worker at a time: a change while it runs is saved, from the map as it is then, when it ends.
    if (!now && composer._listReceiptsEncoding) {
        composer._listReceiptsSaveAgain = true;
        return;
    }
    QHash<QString, ListReceipt> receipts = _listReceiptsAsStored();
    const quint64 generation = ++composer._listReceiptsGeneration;
    if (now) {
        storeListReceipts(_prefs(), encodedListReceipts(receipts));
        return;
    }
    composer._listReceiptsEncoding = true;
    appstate::logged(_encodeListReceiptsOnWorker(std::move(receipts), generation), "saveListReceipts");
}

QCoro::Task<> AppState::_encodeListReceiptsOnWorker(QHash<QString, ListReceipt> receipts, quint64 generation) {
    QPointer self(this);
    const QString text = co_await QtConcurrent::run(encodedListReceipts, std::move(receipts));
    if (!self) co_return;
    composer._listReceiptsEncoding = false;
    // A save begun meanwhile (disposal's among them) holds a newer map: this text is dropped.
    if (generation != composer._listReceiptsGeneration || disposed) co_return;
    storeListReceipts(_prefs(), text);
    if (std::exchange(composer._listReceiptsSaveAgain, false)) _saveListReceipts();
}

void AppState::_loadListReceipts() {
    const auto stored = _prefs().getString(QLatin1String(kReceipts));
    if (stored && !stored->isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8());
        if (doc.isObject()) {
            const QJsonObject all = doc.object();
            for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
                if (!it.value().isObject()) continue;
                const QJsonObject o = it.value().toObject();
                const QJsonValue seq = o.value(QStringLiteral("seq"));
                const QJsonValue at = o.value(QStringLiteral("at"));
                const QJsonValue prev = o.value(QStringLiteral("prev"));
                // A value of the wrong kind ends the reading; the entries read before it stay.
                if ((!seq.isUndefined() && !seq.isDouble()) || (!at.isUndefined() && !at.isDouble()) ||
                    (!prev.isUndefined() && !prev.isString())) {
                    qCWarning(lcState) << "[AppState] stored receipts end at a malformed entry";
                    break;
                }
                composer.listReceipts.insert(it.key(), ListReceipt{
                                                           .at = static_cast<qint64>(at.toDouble()),
                                                           .out = o.value(QStringLiteral("out")).toBool(false),
                                                           .prev = prev.toString(),
                                                           .seq = static_cast<qint64>(seq.toDouble()),
                                                       });
            }
        }
    }
    if (!composer.listReceipts.isEmpty()) notify();
    platform::SecureStore *secure = _env.secureStore ? _env.secureStore : &platform::SecureStore::instance();
    loadReceiptKey(QPointer<AppState>(this), SecretStore(*secure, _prefs(), QLatin1String(kReceiptKeyEntry)));
}

void AppState::_adoptListReceiptKey(std::optional<QByteArray> key) {
    composer._listReceiptKey = std::move(key);
    composer._listReceiptKeyRead = true;
    // Entries of protected chats that still hold text become digests (or lose the text when no
    // key could be had); the memory is then rewritten once.
    bool changed = false;
    for (auto it = composer.listReceipts.begin(); it != composer.listReceipts.end(); ++it) {
        const QString converted = _storedReceiptPrev(it.key(), it->prev);
        if (converted == it->prev) continue;
        it->prev = converted;
        changed = true;
    }
    if (changed) _saveListReceipts();
}
