/*
 * Translates texts that serve as their own keys in the Russian source language, through an English
 * catalogue or a custom pack. One L10n is current at a time: an application event filter picks it
 * from the receiver's parent chain, or a Scope sets it for a block. Lookups follow the mode set by
 * the locale and record the keys asked for, which knownKeys and exportCatalog later use. A change
 * of locale, pack or catalogue raises _generation, which tells cached literals that they are
 * stale. The bookkeeping has no lock and belongs to the UI thread.
 */
#include "l10n/l10n.h"

#include "util/assets.h"
#include "util/log.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <vector>

namespace l10n {

namespace {

const QString kCatalogueAsset = QStringLiteral("assets/l10n/en.json");

// The UI thread's bookkeeping: which instances are alive, which one is current, and which
// window roots map to which instance.
struct Registry {
    // Lets a Scope check that the instance it wants to restore still exists, without dereferencing
    // the pointer.
    QSet<const L10n *> alive;
    // Null until an event or a Scope sets it; L10n::current() then answers with its fallback.
    L10n *current = nullptr;
};

Registry &registry() {
    static Registry r;
    return r;
}

void assertUiThread() {
    // Passes while there is no application object, since no UI thread is known then.
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
}

// Makes a window's instance current while Qt delivers an event to one of its objects. Installed
// once on the application; the roots are few (one per window), so a walk up the parent chain
// compares a handful of pointers per level.
class DeliveryFilter : public QObject {
public:
    /// The filter, installed on first use; lives as long as the process.
    static DeliveryFilter &instance() {
        // Needs a live application object, which bindWindow checks for before it comes here.
        if (!s_instance) {
            s_instance = new DeliveryFilter;
            QCoreApplication::instance()->installEventFilter(s_instance);
        }
        return *s_instance;
    }
    // Returns null instead of making a filter, so destroying an L10n does not install one.
    static DeliveryFilter *existing() { return s_instance; }

    void bind(QObject *root, L10n *l10n) {
        // Removes an earlier binding of this root, whichever instance it had, so a root maps to
        // one instance. An instance may still have several roots.
        unbind(l10n, root);
        _roots.push_back({root, l10n});
        // Drops the entry when the root dies, so that a later object at the same address is not
        // taken for it.
        connect(root, &QObject::destroyed, this,
                [this, root] { std::erase_if(_roots, [root](const Binding &b) { return b.root == root; }); });
    }

    /// Drops the bindings of `l10n` (all of them when `root` is null) or of `root`.
    void unbind(L10n *l10n, QObject *root = nullptr) {
        std::erase_if(_roots, [&](const Binding &b) { return (b.l10n == l10n && !root) || b.root == root; });
    }

protected:
    // The walk goes outwards from the receiver, so the nearest bound ancestor wins. Returning
    // false lets the event go on to its receiver. If no ancestor is bound, the current instance
    // stays as it was, and it is not put back after delivery either.
    bool eventFilter(QObject *watched, QEvent *event) override {
        Q_UNUSED(event);
        if (_roots.empty()) return false;
        for (QObject *o = watched; o; o = o->parent()) {
            for (const Binding &b : _roots) {
                if (b.root == o) {
                    registry().current = b.l10n;
                    return false;
                }
            }
        }
        return false;
    }

private:
    struct Binding {
        QObject *root;
        L10n *l10n;
    };
    std::vector<Binding> _roots;
    static inline DeliveryFilter *s_instance = nullptr;
};

// Bundled catalogues by path, shared while any window holds one. The asset folder does not
// change while the program runs.
std::shared_ptr<const Catalogue> sharedCatalogue(const QString &path, const QByteArray &bytes,
                                                 const std::function<Catalogue(const QByteArray &)> &decode) {
    // Weak pointers let a catalogue go once its last holder drops it; the next request decodes it
    // again. The path alone is the key, so on a hit the given bytes are ignored.
    static QHash<QString, std::weak_ptr<const Catalogue>> cache;
    if (auto hit = cache.value(path).lock()) return hit;
    auto fresh = std::make_shared<const Catalogue>(decode(bytes));
    cache.insert(path, fresh);
    return fresh;
}

// Turns any JSON value into text, so that a pack keeps its non-string entries: true gives "true",
// 3 gives "3", and arrays and objects become compact JSON.
QString packValueText(const QJsonValue &v) {
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Whole numbers print without an exponent, and the bound keeps the cast within qint64.
        // Other numbers get 17 digits, enough to restore the same double: 0.1 gives
        // 0.10000000000000001.
        if (d == std::floor(d) && std::abs(d) < 1e15) return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("null");
}

void appendJsonString(QByteArray &out, const QString &s) {
    QString escaped;
    escaped.reserve(s.size() + 2);
    escaped += u'"';
    for (const QChar c : s) {
        switch (c.unicode()) {
        case u'"': escaped += QLatin1String("\\\""); break;
        case u'\\': escaped += QLatin1String("\\\\"); break;
        case u'\n': escaped += QLatin1String("\\n"); break;
        case u'\r': escaped += QLatin1String("\\r"); break;
        case u'\t': escaped += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20) escaped += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
            else escaped += c;  // non-ASCII, surrogate pairs included, leaves as UTF-8
        }
    }
    escaped += u'"';
    // Converted in one go, because the two halves of a surrogate pair must be encoded together.
    out += escaped.toUtf8();
}

}  // namespace

// _en starts as an empty catalogue, not null, because lookups dereference it unchecked; setEnglish
// keeps to the same rule.
L10n::L10n()
    : _en(std::make_shared<const Catalogue>()) {
    assertUiThread();
    registry().alive.insert(this);
}

// Clears each place that holds this pointer: the alive set, the current instance and the window
// bindings. A binding left behind would make a dead instance current at the window's next event.
L10n::~L10n() {
    Registry &r = registry();
    r.alive.remove(this);
    if (r.current == this) r.current = nullptr;
    if (DeliveryFilter *filter = DeliveryFilter::existing()) filter->unbind(this);
}

// While _sourceDepth is above zero, this reports the source language and leaves the stored locale
// untouched.
QString L10n::locale() const { return _sourceDepth > 0 ? QStringLiteral("ru") : _locale; }

void L10n::setLocale(const QString &locale) {
    _locale = locale;
    if (locale == QLatin1String("en")) _localeMode = Mode::English;
    else if (locale == QLatin1String("custom")) _localeMode = Mode::Custom;
    else _localeMode = Mode::Source;
    ++_generation;
}

// Does not switch the mode: the pack takes effect while the locale is "custom".
void L10n::setCustom(Catalogue pack, const QString &name) {
    _custom = std::move(pack);
    _customName = name;
    ++_generation;
}

void L10n::setEnglish(std::shared_ptr<const Catalogue> english) {
    _en = english ? std::move(english) : std::make_shared<const Catalogue>();
    ++_generation;
}

// A custom pack is asked first, then English, then the key itself is the answer. An entry with an
// empty value counts as found.
QString L10n::_lookup(const QString &key) const {
    switch (_mode()) {
    case Mode::English: {
        const auto it = _en->constFind(key);
        return it != _en->cend() ? *it : key;
    }
    case Mode::Custom: {
        const auto own = _custom.constFind(key);
        if (own != _custom.cend()) return *own;
        const auto it = _en->constFind(key);
        return it != _en->cend() ? *it : key;
    }
    case Mode::Source: break;
    }
    return key;
}

QString L10n::tr(const QString &key) {
    _seen.insert(key);
    return _lookup(key);
}

// Caches by the literal's address, which spares decoding the UTF-8 text on each call. `capacity`
// bounds the reads, so an array without a terminating NUL is cut there.
QString L10n::_trLiteral(const char *text, qsizetype capacity) {
    auto it = _literals.find(text);
    // The same C string as cached: the cached bytes followed by the terminating NUL.
    const auto same = [&](const Cached &c) {
        const qsizetype n = c.bytes.size();
        // The bound comes first so that text[n] stays inside the array. The NUL test rejects a
        // longer text with the same start: cached "abc" against "abcd" fails, as text[3] is 'd'.
        return n < capacity && text[n] == '\0' && std::memcmp(c.bytes.constData(), text, n) == 0;
    };
    if (it == _literals.end() || !same(*it)) {
        qsizetype size = 0;
        while (size < capacity && text[size] != '\0') ++size;
        Cached entry;
        entry.bytes = QByteArray(text, size);
        entry.key = QString::fromUtf8(entry.bytes);
        _seen.insert(entry.key);
        it = _literals.insert(text, std::move(entry));
    }
    if (_mode() == Mode::Source) return it->key;
    // A literal is looked up again only after the generation has moved on.
    if (it->generation != _generation) {
        it->value = _lookup(it->key);
        it->generation = _generation;
    }
    return it->value;
}

// Looks for an entry made for this context before the plain one: "Open" in context "door" is
// sought as "Open@door". With a custom pack the order is pack and English for the qualified key,
// then pack and English for the plain text. An English entry for the context therefore beats a
// plain one in the pack.
QString L10n::trIn(const QString &text, const QString &context) {
    const QString qualified = text + u'@' + context;
    _seen.insert(qualified);
    switch (_mode()) {
    case Mode::English: {
        const auto it = _en->constFind(qualified);
        if (it != _en->cend()) return *it;
        break;
    }
    case Mode::Custom: {
        const auto own = _custom.constFind(qualified);
        if (own != _custom.cend()) return *own;
        const auto it = _en->constFind(qualified);
        if (it != _en->cend()) return *it;
        break;
    }
    // Returns the bare text, so the context suffix does not reach the screen.
    case Mode::Source: return text;
    }
    return tr(text);
}

// Joins the keys asked for so far with those of the English catalogue. A custom pack's key that is
// in neither is left out.
QStringList L10n::knownKeys() const {
    QSet<QString> keys = _seen;
    for (auto it = _en->cbegin(); it != _en->cend(); ++it) keys.insert(it.key());
    QStringList sorted(keys.cbegin(), keys.cend());
    std::sort(sorted.begin(), sorted.end());  // plain code-unit order
    return sorted;
}

QMap<QString, QString> L10n::exportCatalog() {
    QMap<QString, QString> out;
    // tr adds to _seen while this runs, which is fine because the loop walks a separate sorted
    // list.
    for (const QString &key : knownKeys()) out.insert(key, tr(key));
    return out;
}

QCoro::Task<> L10n::loadBundled() {
    // The catalogue is small; it is read on the spot so that no suspension can outlive `this`.
    const QString path = Assets::path(kCatalogueAsset);
    const auto bytes = Assets::bytes(kCatalogueAsset);
    if (!bytes) {
        qCWarning(lcApp) << "English catalogue missing; texts stay in the source language";
        // An empty catalogue makes lookups fall through to the key.
        setEnglish(nullptr);
        co_return;
    }
    // Windows share one decoded catalogue; the asset is still read on each call.
    setEnglish(sharedCatalogue(path, *bytes, &L10n::_decode));
    co_return;
}

// Entries that are not strings are skipped, so their keys fall back to the source text. Unreadable
// input gives an empty catalogue.
Catalogue L10n::_decode(const QByteArray &json) {
    Catalogue out;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qCWarning(lcApp) << "English catalogue is not a JSON object; using none";
        return out;
    }
    const QJsonObject object = doc.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (it.value().isString()) out.insert(it.key(), it.value().toString());
    }
    return out;
}

// Unlike _decode, it keeps every entry as text and reports bad input as nullopt, so a caller can
// tell a broken pack from an empty one.
std::optional<Catalogue> L10n::decodePack(const QByteArray &json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    Catalogue out;
    const QJsonObject object = doc.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) out.insert(it.key(), packValueText(it.value()));
    return out;
}

// QMap iterates in key order, so equal packs give equal bytes. Values are written as strings: a 3
// read by decodePack comes out as "3".
QByteArray L10n::encodePack(const QMap<QString, QString> &pack) {
    if (pack.isEmpty()) return QByteArrayLiteral("{}\n");
    QByteArray out = "{\n";
    for (auto it = pack.cbegin(); it != pack.cend(); ++it) {
        out += "  ";
        appendJsonString(out, it.key());
        out += ": ";
        appendJsonString(out, it.value());
        // JSON allows no comma after the last entry.
        if (std::next(it) != pack.cend()) out += ',';
        out += '\n';
    }
    out += "}\n";
    return out;
}

L10n &L10n::current() {
    assertUiThread();
    Registry &r = registry();
    if (r.current) return *r.current;
    // The fallback is not stored in the registry's current pointer, so the next event or Scope
    // still decides.
    static L10n *fallback = new L10n;  // source language; lives as long as the process
    return *fallback;
}

void L10n::bindWindow(QObject *root) {
    assertUiThread();
    if (!root || !QCoreApplication::instance()) return;
    DeliveryFilter::instance().bind(root, this);
}

L10n::Scope::Scope(L10n &l10n)
    : _previous(registry().current) {
    assertUiThread();
    registry().current = &l10n;
}

L10n::Scope::~Scope() {
    Registry &r = registry();
    // The previous instance may have died inside the scope, so it is restored only if still alive.
    // Whatever events made current meanwhile is overwritten.
    r.current = _previous && r.alive.contains(_previous) ? _previous : nullptr;
}

QString trIn(const QString &text, const QString &context) { return L10n::current().trIn(text, context); }

QString resolveTargetLang(const QString &localeTag) {
    static const QSet<QString> kSupported = {QStringLiteral("ru"), QStringLiteral("en"), QStringLiteral("uk"),
                                             QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("es"),
                                             QStringLiteral("it"), QStringLiteral("pt"), QStringLiteral("pl"),
                                             QStringLiteral("tr"), QStringLiteral("ja"), QStringLiteral("zh")};
    const QString lower = localeTag.toLower();
    // Starts at the full length, so a tag without a separator is used whole. "pt-BR" is cut to
    // "pt" and "zh_Hans" to "zh"; "nl" and an empty tag end as "en".
    qsizetype cut = lower.size();
    for (qsizetype i = 0; i < lower.size(); ++i) {
        if (lower[i] == u'-' || lower[i] == u'_') {
            cut = i;
            break;
        }
    }
    const QString language = lower.left(cut);
    return kSupported.contains(language) ? language : QStringLiteral("en");
}

}  // namespace l10n
