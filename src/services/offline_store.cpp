/*
 * Stores chats, histories and drafts as sealed JSON arrays, one file per list, named after the
 * hashed account id. Savers trim the list and pass it to _write, loaders go through _readList;
 * both wait for their turn, resolve the path with _file and open the cipher on first need. Until
 * use() picks an account, saves do nothing and loads give none. Reads and writes compare the
 * account again after waiting, so a switch drops them. The shared members have no lock, and
 * waiting jobs resume on the application object's thread, so calls belong there too.
 */
#include "services/offline_store.h"

#include "platform/files/app_folders.h"
#include "util/log.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMetaObject>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>

namespace {

constexpr char kFolderName[] = "tolvar_offline";

// Gives the logs the kind of error without its message. The first matching handler wins, so
// specific types stay ahead of the general ones.
const char *errorKind(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const SnapshotFormatError &) {
        return "SnapshotFormatError";
    } catch (const SnapshotAuthError &) {
        return "SnapshotAuthError";
    } catch (const std::runtime_error &) {
        return "runtime_error";
    } catch (const std::exception &) {
        return "exception";
    } catch (...) {
        return "unknown";
    }
}

QJsonDocument decodeJson(QByteArray bytes) { return QJsonDocument::fromJson(bytes); }

}  // namespace

// One turn on the store's job chain: waits until every earlier job has settled.
class OfflineStore::Turn {
public:
    explicit Turn(OfflineStore *store)
        : _store(store) {}
    // Takes the chain and reads its former state in one step: a free chain lets the job run on
    // without suspending, a busy one sends it to await_suspend.
    bool await_ready() const noexcept { return !std::exchange(_store->_isBusy, true); }
    void await_suspend(std::coroutine_handle<> handle) { _store->_waiting.push_back(handle); }
    void await_resume() const noexcept {}

private:
    OfflineStore *_store;
};

// Releases the chain when a job ends, however it ends.
struct TurnGuard {
    // Runs on early returns and exceptions too; a missed release would leave later jobs waiting
    // for good.
    std::function<void()> release;
    ~TurnGuard() { release(); }
};

OfflineStore::OfflineStore(platform::SecureStore *store, QString baseDir)
    : _store(store),
      _baseDir(std::move(baseDir)) {}

OfflineStore::Turn OfflineStore::_serial() { return Turn(this); }

// With a job waiting, _isBusy stays true across the hand-over, so a job arriving before the queued
// resume runs lines up instead of slipping in.
void OfflineStore::_release() {
    if (_waiting.empty()) {
        _isBusy = false;
        return;
    }
    std::coroutine_handle<> next = _waiting.front();
    _waiting.pop_front();
    // The next job resumes from the event loop, not inside the one that is ending.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
}

// The result names files, so a change here orphans stored snapshots. Padding goes in front of the
// sign: a hash of 0xffffffffffffffff is -1 and gives fourteen zeros, then "-1". A negative with 16
// digits comes out 17 characters long, as rightJustified does not cut it.
QString OfflineStore::_hashId(const QString &text) {
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : text.toUtf8()) {
        // Without the cast, bytes from 0x80 up would sign-extend where char is signed and change
        // the hash.
        hash ^= static_cast<quint8>(byte);
        hash *= 0x100000001b3ULL;
    }
    const qint64 value = static_cast<qint64>(hash);
    const QString digits =
        value < 0 ? QLatin1Char('-') + QString::number(quint64(0) - hash, 16) : QString::number(value, 16);
    return digits.rightJustified(16, QLatin1Char('0'));
}

void OfflineStore::use(const QString &userId) {
    const std::optional<QString> key = userId.isEmpty() ? std::nullopt : std::optional<QString>(_hashId(userId));
    if (key == _ownerKey) return;
    _ownerKey = key;
    _folder.reset();
    _cipher.reset();
}

// Creates the folder on first need and remembers it until the account changes. A failure is not
// remembered, so the next job tries again.
std::optional<QString> OfflineStore::_directory() {
    if (!_ownerKey) return std::nullopt;
    if (_folder) return _folder;
    const QString base = _baseDir.isEmpty() ? platform::AppFolders::applicationSupportDir() : _baseDir;
    if (base.isEmpty()) return std::nullopt;
    const QString path = QDir(base).filePath(QLatin1String(kFolderName));
    if (!QDir().mkpath(path)) return std::nullopt;
    _folder = path;
    return _folder;
}

// Success also leaves _folder set, which _write and _readList rely on when they dereference it to
// open the cipher.
std::optional<QString> OfflineStore::_file(const QString &ownerKey, const QString &name) {
    if (_ownerKey != ownerKey) return std::nullopt;
    const std::optional<QString> folder = _directory();
    if (!folder) return std::nullopt;
    return QDir(*folder).filePath(ownerKey + QLatin1Char('_') + name + QLatin1String(".json"));
}

QCoro::Task<> OfflineStore::_write(QString name, QJsonArray list) {
    if (!_ownerKey) co_return;
    // Copied before the wait: use() may choose another account before the turn comes, and this
    // list must not land in its file.
    const QString ownerKey = *_ownerKey;
    co_await _serial();
    TurnGuard guard{[this] { _release(); }};
    try {
        if (_ownerKey != ownerKey) co_return;
        const std::optional<QString> file = _file(ownerKey, name);
        if (!file) co_return;
        if (!_cipher) _cipher = co_await OfflineSnapshotCipher::open(*_folder, _store);
        if (_ownerKey != ownerKey || !_cipher) co_return;
        _cipher->write(*file, QJsonDocument(list).toJson(QJsonDocument::Compact));
    } catch (...) {
        qCWarning(lcStore).noquote() << "[OfflineStore] protected snapshot write unavailable:"
                                     << errorKind(std::current_exception());
    }
}

QCoro::Task<std::optional<QList<QJsonObject>>> OfflineStore::_readList(QString name) {
    if (!_ownerKey) co_return std::nullopt;
    const QString ownerKey = *_ownerKey;
    co_await _serial();
    TurnGuard guard{[this] { _release(); }};
    try {
        if (_ownerKey != ownerKey) co_return std::nullopt;
        const std::optional<QString> file = _file(ownerKey, name);
        if (!file) co_return std::nullopt;
        if (!_cipher) _cipher = co_await OfflineSnapshotCipher::open(*_folder, _store);
        if (_ownerKey != ownerKey || !_cipher || !QFile::exists(*file)) co_return std::nullopt;
        const QString text = _cipher->read(*file);
        QJsonDocument document;
        // Counts UTF-16 units, not bytes: 49152 still decodes here, 49153 goes to the worker. The
        // turn stays held meanwhile.
        if (text.size() <= kInlineDecodeChars) {
            document = QJsonDocument::fromJson(text.toUtf8());
        } else {
            document = co_await QtConcurrent::run(decodeJson, text.toUtf8());
        }
        // Invalid JSON yields a null document, which is no array and reads as none; a stored []
        // gives an empty list instead.
        if (_ownerKey != ownerKey || !document.isArray()) co_return std::nullopt;
        QList<QJsonObject> objects;
        for (const QJsonValue &value : document.array())
            if (value.isObject()) objects.append(value.toObject());
        co_return objects;
    } catch (const SnapshotAuthError &) {
        // Sealed under a key the key store no longer holds (one that forgets at exit, or another
        // device's): such a snapshot reads as none, the window starts from the server, and the
        // next writes seal it anew. Said once, as it is expected rather than a fault.
        if (!std::exchange(_hasReportedKeyLoss, true))
            qCInfo(lcStore) << "[OfflineStore] snapshots of an earlier run do not open under the current key;"
                               " starting from the server";
    } catch (...) {
        qCDebug(lcStore) << "snapshot read failed:" << errorKind(std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<> OfflineStore::saveChats(QList<QJsonObject> chats) {
    QJsonArray list;
    for (qsizetype i = 0; i < std::min<qsizetype>(chats.size(), kMaxChats); ++i) list.append(chats[i]);
    co_await _write(QStringLiteral("chats"), std::move(list));
}

QCoro::Task<> OfflineStore::saveHistory(QString chatId, QList<QJsonObject> messages) {
    QJsonArray list;
    // With 75 messages the start is 15, keeping 15 to 74; with 10 the difference is -50 and the
    // clamp starts at 0.
    for (qsizetype i = std::max<qsizetype>(0, messages.size() - kMaxMessages); i < messages.size(); ++i)
        list.append(messages[i]);
    co_await _write(QStringLiteral("h2_") + _hashId(chatId), std::move(list));
}

QCoro::Task<> OfflineStore::saveDrafts(QList<QJsonObject> drafts) {
    QJsonArray list;
    for (qsizetype i = 0; i < std::min<qsizetype>(drafts.size(), kMaxChats); ++i) list.append(drafts[i]);
    co_await _write(QStringLiteral("drafts"), std::move(list));
}

QCoro::Task<std::optional<QList<QJsonObject>>> OfflineStore::loadDrafts() {
    co_return co_await _readList(QStringLiteral("drafts"));
}

QCoro::Task<std::optional<QList<QJsonObject>>> OfflineStore::loadChats() {
    co_return co_await _readList(QStringLiteral("chats"));
}

QCoro::Task<std::optional<QList<QJsonObject>>> OfflineStore::loadHistory(QString chatId) {
    co_return co_await _readList(QStringLiteral("h2_") + _hashId(chatId));
}

QCoro::Task<> OfflineStore::clear() {
    if (!_ownerKey) co_return;
    const QString ownerKey = *_ownerKey;
    // The account is not compared again after this wait: the files of the one selected at the call
    // go, even if use() has moved on. _directory() would not do below, as it gives none once no
    // account is selected.
    co_await _serial();
    TurnGuard guard{[this] { _release(); }};
    const QString base = _baseDir.isEmpty() ? platform::AppFolders::applicationSupportDir() : _baseDir;
    if (base.isEmpty()) co_return;
    QDir folder(QDir(base).filePath(QLatin1String(kFolderName)));
    const QStringList names = folder.entryList({ownerKey + QLatin1String("_*")}, QDir::Files);
    for (const QString &name : names) folder.remove(name);
}
