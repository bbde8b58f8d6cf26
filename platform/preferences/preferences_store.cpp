#include "platform/preferences/preferences_store.h"

#include "platform/files/app_folders.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QThread>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#ifdef Q_OS_UNIX
#include <sys/uio.h>

#include <cerrno>
#include <climits>
#endif

namespace platform {
namespace {

Q_LOGGING_CATEGORY(lcPreferences, "hadrel.platform.preferences")

constexpr auto kFileName = "preferences.json";

/// Appends `text` in UTF-8, escaped for a JSON string as QJsonDocument escapes it (quote,
/// backslash, controls, and a surrogate without its pair), without the quotes. One pass straight
/// into `out`: the settings document, the store's largest text, is rewritten on every change.
void appendEscaped(QByteArray &out, QStringView text) {
    static constexpr char kHex[] = "0123456789abcdef";
    const char16_t *c = text.utf16();
    const char16_t *const end = c + text.size();
    qsizetype used = out.size();
    char *p = nullptr;
    char *limit = nullptr;
    // A unit takes at most 6 bytes (\uXXXX); room is made ahead for a part of what is left.
    const auto reserve = [&] {
        used = p ? p - out.data() : used;
        out.resize(used + 2 * (end - c) + 64);
        p = out.data() + used;
        limit = out.data() + out.size();
    };
    reserve();
    for (; c != end; ++c) {
        if (limit - p < 6) reserve();
        const char16_t u = *c;
        if (u < 0x80) {
            if (u >= 0x20 && u != u'"' && u != u'\\') {
                *p++ = char(u);
                continue;
            }
            *p++ = '\\';
            switch (u) {
            case u'"': *p++ = '"'; break;
            case u'\\': *p++ = '\\'; break;
            case u'\b': *p++ = 'b'; break;
            case u'\f': *p++ = 'f'; break;
            case u'\n': *p++ = 'n'; break;
            case u'\r': *p++ = 'r'; break;
            case u'\t': *p++ = 't'; break;
            default:
                *p++ = 'u';
                for (int shift = 12; shift >= 0; shift -= 4) *p++ = kHex[(u >> shift) & 0xF];
            }
        } else if (u < 0x800) {
            *p++ = char(0xC0 | (u >> 6));
            *p++ = char(0x80 | (u & 0x3F));
        } else if (!QChar::isSurrogate(u)) {
            *p++ = char(0xE0 | (u >> 12));
            *p++ = char(0x80 | ((u >> 6) & 0x3F));
            *p++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isHighSurrogate(u) && c + 1 != end && QChar::isLowSurrogate(c[1])) {
            const char32_t code = QChar::surrogateToUcs4(u, c[1]);
            ++c;
            *p++ = char(0xF0 | (code >> 18));
            *p++ = char(0x80 | ((code >> 12) & 0x3F));
            *p++ = char(0x80 | ((code >> 6) & 0x3F));
            *p++ = char(0x80 | (code & 0x3F));
        } else {
            *p++ = '\\';
            *p++ = 'u';
            for (int shift = 12; shift >= 0; shift -= 4) *p++ = kHex[(u >> shift) & 0xF];
        }
    }
    out.resize(p - out.data());
}

void appendJsonString(QByteArray &out, QStringView text) {
    out.append('"');
    appendEscaped(out, text);
    out.append('"');
}

/// `"key":"` and `text` escaped up to its quote.
QByteArray openStringMember(const QString &key, QStringView text) {
    QByteArray member;
    member.reserve(key.size() + text.size() + 8);
    appendJsonString(member, key);
    member.append(":\"");
    appendEscaped(member, text);
    return member;
}

/// From this length on a text value is kept beside its member, for the next value's shared end.
constexpr qsizetype kKeptTextFrom = 4096;

/// How many units `a` and `b` share at their ends.
qsizetype sharedEnd(QStringView a, QStringView b) {
    constexpr qsizetype kBlock = 256;
    const qsizetype most = std::min(a.size(), b.size());
    qsizetype shared = 0;
    while (shared < most) {
        const qsizetype n = std::min(kBlock, most - shared);
        const char16_t *x = a.utf16() + a.size() - shared - n;
        const char16_t *y = b.utf16() + b.size() - shared - n;
        if (std::memcmp(x, y, size_t(n) * sizeof(char16_t)) == 0) {
            shared += n;
            continue;
        }
        for (qsizetype i = n - 1; i >= 0 && x[i] == y[i]; --i) ++shared;
        break;
    }
    return shared;
}

/// Appends `text` escaped and its closing quote to `out`. `oldBytes` holds, from `oldStart` to
/// its end, `old` escaped and its closing quote: the end `old` shares with `text` is copied from
/// there instead of being encoded again.
void appendClosedReusing(QByteArray &out, QStringView text, QStringView old, QByteArrayView oldBytes,
                         qsizetype oldStart) {
    qsizetype shared = old.isNull() ? 0 : sharedEnd(old, text);
    // The shared end never starts inside a surrogate pair, which is written as one.
    while (shared > 0 && text.at(text.size() - shared).isLowSurrogate()) --shared;
    if (shared == 0) {
        appendEscaped(out, text);
        out.append('"');
        return;
    }
    QByteArray oldHead;
    appendEscaped(oldHead, old.chopped(shared));
    const QByteArrayView end = oldBytes.sliced(oldStart + oldHead.size());
    out.reserve(out.size() + 2 * (text.size() - shared) + 64 + end.size());
    appendEscaped(out, text.chopped(shared));
    out.append(end);
}

/// Whether `a` + `b` and `c` + `d` are the same text, read in place.
bool sameJoined(QStringView a, QStringView b, QStringView c, QStringView d) {
    if (a.size() + b.size() != c.size() + d.size()) return false;
    if (a.size() > c.size()) {
        std::swap(a, c);
        std::swap(b, d);
    }
    // `c` is `a` and the start of `b`; the rest of `b` is `d`.
    const qsizetype n = a.size();
    const qsizetype m = c.size() - n;
    return c.first(n) == a && b.first(m) == c.sliced(n) && b.sliced(m) == d;
}

/// Whether `a` and `b` are one shared text: then they are equal without reading them.
bool sameData(const QString &a, const QString &b) { return a.size() == b.size() && a.constData() == b.constData(); }

/// One member of the compact document, "key":value, as QJsonDocument writes it, for a value
/// that is not a text: booleans are written here; other values go through QJsonDocument.
QByteArray encodedMember(const QString &key, const QJsonValue &value) {
    if (!value.isBool()) {
        const QByteArray one = QJsonDocument(QJsonObject{{key, value}}).toJson(QJsonDocument::Compact);
        return one.mid(1, one.size() - 2);  // without the braces
    }
    QByteArray member;
    appendJsonString(member, key);
    member.append(':');
    member.append(value.toBool() ? "true" : "false");
    return member;
}

}  // namespace

PreferencesStore::PreferencesStore(QString filePath)
    : _filePath(std::move(filePath)) {
    if (_filePath.isEmpty()) return;
    QFile file(_filePath);
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly)) {
        qCCritical(lcPreferences).noquote()
            << "cannot read the preferences file, starting from defaults:" << file.errorString();
        _loadFailed = _unreadableFileKept = true;
        return;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        qCCritical(lcPreferences).noquote()
            << "cannot read the preferences file, starting from defaults:" << file.errorString();
        _loadFailed = _unreadableFileKept = true;
        return;
    }
    if (bytes.trimmed().isEmpty()) return;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qCCritical(lcPreferences) << "the preferences file is damaged, starting from defaults; size" << bytes.size()
                                  << "parse error at" << error.offset;
        _loadFailed = _unreadableFileKept = true;
        return;
    }
    _values = document.object();
}

PreferencesStore &PreferencesStore::instance() {
    static PreferencesStore store([] {
        const QString folder = AppFolders::applicationSupportDir();
        if (folder.isEmpty()) {
            qCCritical(lcPreferences) << "no application-support folder; preferences are kept in memory only";
            return QString();
        }
        return folder + QLatin1Char('/') + QLatin1String(kFileName);
    }());
    return store;
}

std::optional<QString> PreferencesStore::getString(const QString &key) const {
    QMutexLocker lock(&_mutex);
    if (const auto encoded = _encoded.constFind(key); encoded != _encoded.cend() && encoded->keepsText())
        return encoded->parted() ? encoded->text + encoded->tail : encoded->text;
    const QJsonValue value = _values.value(key);
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

std::optional<bool> PreferencesStore::getBool(const QString &key) const {
    QMutexLocker lock(&_mutex);
    const QJsonValue value = _values.value(key);
    if (!value.isBool()) return std::nullopt;
    return value.toBool();
}

std::optional<qint64> PreferencesStore::getInt(const QString &key) const {
    QMutexLocker lock(&_mutex);
    const QJsonValue value = _values.value(key);
    if (!value.isDouble()) return std::nullopt;
    const QVariant number = value.toVariant();
    if (number.typeId() == QMetaType::LongLong) return number.toLongLong();
    const double real = number.toDouble();
    // 2^63 is exactly representable; anything at or past it does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    if (!std::isfinite(real) || std::trunc(real) != real || real >= kLimit || real < -kLimit) return std::nullopt;
    return static_cast<qint64>(real);
}

std::optional<double> PreferencesStore::getDouble(const QString &key) const {
    QMutexLocker lock(&_mutex);
    const QJsonValue value = _values.value(key);
    if (!value.isDouble()) return std::nullopt;
    return value.toDouble();
}

std::optional<QStringList> PreferencesStore::getStringList(const QString &key) const {
    QMutexLocker lock(&_mutex);
    const QJsonValue value = _values.value(key);
    if (!value.isArray()) return std::nullopt;
    QStringList list;
    const QJsonArray array = value.toArray();
    list.reserve(array.size());
    for (const QJsonValue &item : array) {
        if (!item.isString()) return std::nullopt;
        list.append(item.toString());
    }
    return list;
}

bool PreferencesStore::contains(const QString &key) const {
    QMutexLocker lock(&_mutex);
    return _values.contains(key);
}

QStringList PreferencesStore::keys() const {
    QMutexLocker lock(&_mutex);
    return _values.keys();
}

bool PreferencesStore::setString(const QString &key, const QString &value) {
    QMutexLocker lock(&_mutex);
    const auto old = _encoded.constFind(key);
    const bool kept = old != _encoded.cend() && old->keepsText();
    if (!_dirty) {
        // The value the store already holds: the file has it, nothing is rewritten.
        bool same = false;
        if (kept) same = sameJoined(value, {}, old->text, old->tail);
        else same = _values.contains(key) && _values.value(key) == QJsonValue(value);
        if (same) return _unchangedLocked();
    }
    // The new member is the key and the text; the end it shares with the old text (when that is
    // kept whole) is the old member's end.
    Encoded next;
    next.member = openStringMember(key, {});
    const qsizetype start = next.member.size();
    const bool reuse = kept && !old->parted();
    appendClosedReusing(next.member, value, reuse ? QStringView(old->text) : QStringView(),
                        reuse ? QByteArrayView(old->member) : QByteArrayView(), start);
    if (value.size() >= kKeptTextFrom) next.text = value;
    _values.insert(key, next.text.isNull() ? QJsonValue(value) : QJsonValue(QJsonValue::Null));
    _encoded.insert(key, std::move(next));
    return _changedLocked();
}

bool PreferencesStore::setString(const QString &key, const QString &head, const QString &tail) {
    // A surrogate pair split between the parts is written as one character: only the joined
    // text has it.
    if (tail.isEmpty() || (!head.isEmpty() && head.back().isHighSurrogate() && tail.front().isLowSurrogate()))
        return setString(key, head + tail);
    QMutexLocker lock(&_mutex);
    const auto old = _encoded.constFind(key);
    const bool kept = old != _encoded.cend() && old->keepsText();
    const bool sameTail = kept && old->parted() && (sameData(old->tail, tail) || old->tail == tail);
    if (!_dirty) {
        bool same = false;
        if (sameTail) {
            same = old->text == head;
        } else if (kept) {
            same = sameJoined(head, tail, old->text, old->tail);
        } else {
            const QJsonValue held = _values.value(key);
            same = held.isString() && sameJoined(head, tail, held.toString(), {});
        }
        if (same) return _unchangedLocked();
    }
    Encoded next{.member = openStringMember(key, head), .text = head, .tail = tail, .rest = {}};
    if (sameTail) {
        next.rest = old->rest;
    } else if (kept && old->parted()) {
        appendClosedReusing(next.rest, tail, old->tail, old->rest, 0);
    } else if (kept) {
        // The old text was kept whole: its member's end serves the tail as far as they share it.
        appendClosedReusing(next.rest, tail, old->text, old->member, openStringMember(key, {}).size());
    } else {
        appendClosedReusing(next.rest, tail, {}, {}, 0);
    }
    _values.insert(key, QJsonValue(QJsonValue::Null));
    _encoded.insert(key, std::move(next));
    return _changedLocked();
}

bool PreferencesStore::setBool(const QString &key, bool value) { return _set(key, value); }
bool PreferencesStore::setInt(const QString &key, qint64 value) { return _set(key, value); }

bool PreferencesStore::setDouble(const QString &key, double value) {
    if (!std::isfinite(value)) return false;
    return _set(key, value);
}

bool PreferencesStore::setStringList(const QString &key, const QStringList &value) {
    return _set(key, QJsonArray::fromStringList(value));
}

bool PreferencesStore::remove(const QString &key) {
    QMutexLocker lock(&_mutex);
    if (!_values.contains(key)) return _unchangedLocked();
    _values.remove(key);
    _encoded.remove(key);
    return _changedLocked();
}

bool PreferencesStore::removeWithPrefix(const QString &prefix) {
    QMutexLocker lock(&_mutex);
    bool changed = false;
    for (auto it = _values.begin(); it != _values.end();) {
        if (it.key().startsWith(prefix)) {
            _encoded.remove(it.key());
            it = _values.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    if (!changed) return _unchangedLocked();
    return _changedLocked();
}

bool PreferencesStore::loadFailed() const {
    QMutexLocker lock(&_mutex);
    return _loadFailed;
}

PreferencesStore::Batch::Batch(PreferencesStore &store)
    : _store(store) {
    QMutexLocker lock(&_store._mutex);
    ++_store._batchDepth[QThread::currentThreadId()];
}

PreferencesStore::Batch::~Batch() {
    if (_result) return;
    if (!commit() && !_store._filePath.isEmpty())
        qCWarning(lcPreferences) << "a batch of preference changes did not reach the file";
}

bool PreferencesStore::Batch::commit() {
    if (_result) return *_result;
    QMutexLocker lock(&_store._mutex);
    const auto depth = _store._batchDepth.find(QThread::currentThreadId());
    if (depth == _store._batchDepth.end()) {
        _result = false;  // committed on another thread than it was opened on
        return false;
    }
    if (--*depth > 0) {
        _result = true;
        return true;
    }
    _store._batchDepth.erase(depth);
    // Nothing waiting: an outside write already put every change in the file.
    _result = _store._dirty ? _store._persistLocked() : !_store._filePath.isEmpty();
    return *_result;
}

bool PreferencesStore::apply(const std::function<void()> &writes) {
    Batch batch(*this);
    writes();
    return batch.commit();
}

bool PreferencesStore::_set(const QString &key, const QJsonValue &value) {
    QMutexLocker lock(&_mutex);
    if (!_dirty && _values.contains(key) && _values.value(key) == value) return _unchangedLocked();
    _values.insert(key, value);
    _encoded.remove(key);
    return _changedLocked();
}

bool PreferencesStore::_changedLocked() {
    _dirty = true;
    if (_inBatchLocked()) return true;
    return _persistLocked();
}

bool PreferencesStore::_unchangedLocked() const { return !_filePath.isEmpty() || _inBatchLocked(); }

bool PreferencesStore::_inBatchLocked() const {
    return !_batchDepth.isEmpty() && _batchDepth.contains(QThread::currentThreadId());
}

void PreferencesStore::_encodeAllLocked() {
    // A member is encoded again only after it changed, so a rewrite costs the changed values'
    // encoding and the write of the rest, not the encoding of everything the store holds.
    for (auto it = _values.constBegin(); it != _values.constEnd(); ++it) {
        const QString key = it.key();
        if (_encoded.contains(key)) continue;
        const QJsonValue value = it.value();
        // A text read from the file stays in the object; its member keeps no text.
        const QByteArray member =
            value.isString() ? openStringMember(key, value.toString()).append('"') : encodedMember(key, value);
        _encoded.insert(key, Encoded{.member = member, .text = {}, .tail = {}, .rest = {}});
    }
}

bool PreferencesStore::_writeDocumentLocked(QFileDevice &out) {
    // The compact document of _values, member by member: the file takes each member's bytes as
    // they are, with no copy of the whole document in between.
    _encodeAllLocked();
    QVarLengthArray<QByteArrayView, 64> parts;
    parts.append("{");
    for (auto it = _values.constBegin(); it != _values.constEnd(); ++it) {
        if (it != _values.constBegin()) parts.append(",");
        const Encoded &encoded = *_encoded.constFind(it.key());
        parts.append(encoded.member);
        if (!encoded.rest.isEmpty()) parts.append(encoded.rest);
    }
    parts.append("}");
#ifdef Q_OS_UNIX
    // One gathered write for the whole document, straight to the freshly opened file (its
    // buffer is still empty): the parts leave in one call instead of one per large member.
    if (const int fd = out.handle(); fd >= 0 && out.pos() == 0 && out.bytesToWrite() == 0) {
        QVarLengthArray<iovec, 64> vec;
        for (const QByteArrayView part : parts)
            vec.append(iovec{.iov_base = const_cast<char *>(part.data()), .iov_len = size_t(part.size())});
        iovec *next = vec.data();
        int left = int(vec.size());
        while (left > 0) {
            const ssize_t written = ::writev(fd, next, std::min(left, int(IOV_MAX)));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                qCCritical(lcPreferences).noquote() << "cannot write the preferences file:" << qt_error_string(errno);
                return false;
            }
            // Step past what went out; a part written in part continues where it stopped.
            size_t done = size_t(written);
            while (left > 0 && done >= next->iov_len) {
                done -= next->iov_len;
                ++next;
                --left;
            }
            if (left > 0) {
                next->iov_base = static_cast<char *>(next->iov_base) + done;
                next->iov_len -= done;
            }
        }
        return true;
    }
#endif
    for (const QByteArrayView part : parts)
        if (out.write(part.data(), part.size()) != part.size()) return false;
    return true;
}

bool PreferencesStore::_persistLocked() {
    if (_filePath.isEmpty()) return false;
    if (_unreadableFileKept) {
        // Keep the file we could not read for whoever wants to recover it; never write over it.
        const QString aside = _filePath + QStringLiteral(".unreadable-") +
                              QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmss"));
        if (!QFile::rename(_filePath, aside)) {
            qCCritical(lcPreferences) << "cannot move the unreadable preferences file aside; changes stay in memory";
            return false;
        }
        qCWarning(lcPreferences).noquote() << "kept the unreadable preferences file as" << aside;
        _unreadableFileKept = false;
    }
    QSaveFile file(_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        qCCritical(lcPreferences).noquote() << "cannot write the preferences file:" << file.errorString();
        return false;
    }
    if (!_writeDocumentLocked(file) || !file.commit()) {
        qCCritical(lcPreferences).noquote() << "cannot write the preferences file:" << file.errorString();
        return false;
    }
    _dirty = false;
    return true;
}

}  // namespace platform
