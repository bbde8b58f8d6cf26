#pragma once
// Localisation: every user-visible text is written in Russian in the code and passed through
// l10n::tr("…") when shown; the Russian text is the lookup key. Locales: "ru" shows the source
// texts, "en" the English catalogue (assets/l10n/en.json), "custom" an imported translation pack
// that falls back to English. Any other locale behaves as "ru" in lookups.
//
// One L10n per window. Each window's scope object owns its L10n, and l10n::tr reads
// L10n::current(), a pointer that only the UI thread reads and writes:
//  - bindWindow(root) registers the window: while Qt delivers an event to an object under `root`
//    (a widget, or any QObject parented under it: timers, replies and state objects that resume
//    coroutines), that window's L10n is current. The switch is made by one process-wide
//    application event filter, which keeps only these registrations and drops them when either
//    side is destroyed. An event for an object outside every bound window leaves the current
//    instance as it was.
//  - L10n::Scope makes an instance current for a block and restores the previous one when the
//    block ends, exceptions included. A window uses it where its code runs outside an event of its
//    own objects (start-up before the first event, or after it synchronously delivered an event
//    into another window, e.g. by showing it, and keeps writing texts).
//  - When nothing was ever made current, a built-in instance in the source language serves.
// The English catalogue is immutable once loaded and shared between the windows that load it.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <memory>
#include <type_traits>

class QObject;

namespace l10n {

/// Source text to translated text.
using Catalogue = QHash<QString, QString>;

class L10n {
public:
    L10n();
    ~L10n();
    L10n(const L10n &) = delete;
    L10n &operator=(const L10n &) = delete;

    /// "ru", "en", "custom" or anything else (looked up as "ru"); "ru" inside inSourceLanguage.
    QString locale() const;
    void setLocale(const QString &locale);

    /// Replaces the imported pack and its display name.
    void setCustom(Catalogue pack, const QString &name);
    const QString &customName() const { return _customName; }

    /// Replaces the English catalogue (loadBundled does this from the asset).
    void setEnglish(std::shared_ptr<const Catalogue> english);

    /// The text for `key` in the current locale; `key` itself when there is no entry. Records the
    /// key as seen. Literals are cached by address, so a repeated lookup allocates nothing.
    template <qsizetype N>
    QString tr(const char (&text)[N]) {
        return _trLiteral(text, N);
    }
    QString tr(const QString &key);

    /// A lookup qualified by a context word, for source words that translate differently in
    /// different places: the key is text + "@" + context (e.g. "Все@кто"). Without an entry for
    /// the qualified key it is tr(text).
    QString trIn(const QString &text, const QString &context);

    /// The keys of the English catalogue and every key looked up so far, sorted ascending.
    QStringList knownKeys() const;
    /// Each known key with its text in the current locale, in ascending key order.
    QMap<QString, QString> exportCatalog();

    /// Reads "assets/l10n/en.json" into the English catalogue; a missing, unreadable or non-JSON
    /// asset leaves it empty. Completes without suspending.
    QCoro::Task<> loadBundled();

    /// Decodes an imported translation pack: like the English catalogue, but every value becomes its
    /// text form (5 becomes "5", true "true", an object its compact JSON). Returns nothing when
    /// the document is not a JSON object.
    static std::optional<Catalogue> decodePack(const QByteArray &json);
    /// Encodes a pack as UTF-8 JSON with two-space indentation, keys in ascending order.
    static QByteArray encodePack(const QMap<QString, QString> &pack);

    /// The instance l10n::tr reads. UI thread only.
    static L10n &current();

    /// Makes events delivered to objects under `root` run with this instance current.
    void bindWindow(QObject *root);

    /// Makes `l10n` current until the scope ends, then restores the previous instance.
    class Scope {
    public:
        explicit Scope(L10n &l10n);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        L10n *_previous;
    };

    /// Holds the source language for as long as it lives (nestable); see inSourceLanguage.
    class SourceLanguage {
    public:
        explicit SourceLanguage(L10n &l10n)
            : _l10n(l10n) {
            ++_l10n._sourceDepth;
        }
        ~SourceLanguage() { --_l10n._sourceDepth; }
        SourceLanguage(const SourceLanguage &) = delete;
        SourceLanguage &operator=(const SourceLanguage &) = delete;

    private:
        L10n &_l10n;
    };

private:
    enum class Mode { Source, English, Custom };
    struct Cached {
        QByteArray bytes;  // the literal's bytes, to tell a reused address from the same literal
        QString key;
        QString value;
        quint64 generation = 0;
    };

    /// A catalogue: a JSON object whose string members are taken; members with other values are
    /// skipped; any other document gives an empty catalogue.
    static Catalogue _decode(const QByteArray &json);
    Mode _mode() const { return _sourceDepth > 0 ? Mode::Source : _localeMode; }
    QString _lookup(const QString &key) const;
    /// `capacity` is the array's size; a char array that is not a literal may end earlier.
    QString _trLiteral(const char *text, qsizetype capacity);

    QString _locale = QStringLiteral("ru");
    Mode _localeMode = Mode::Source;
    int _sourceDepth = 0;
    std::shared_ptr<const Catalogue> _en;
    Catalogue _custom;
    QString _customName;
    QSet<QString> _seen;
    QHash<const char *, Cached> _literals;
    quint64 _generation = 1;  // bumped by every change of locale or catalogue
};

/// The one translation call of every screen: L10n::current().tr(text).
template <qsizetype N>
QString tr(const char (&text)[N]) {
    return L10n::current().tr(text);
}
inline QString tr(const QString &text) { return L10n::current().tr(text); }

/// L10n::current().trIn(text, context).
QString trIn(const QString &text, const QString &context);

/// Runs `producer` with the current instance in the source language ("ru") and restores the
/// locale afterwards, also when `producer` throws (the exception propagates). During it every
/// l10n::tr of the window gives the source text.
template <class Producer>
auto inSourceLanguage(Producer &&producer) -> std::invoke_result_t<Producer &> {
    L10n::SourceLanguage hold(L10n::current());
    return producer();
}

/// The machine-translation target of a device locale tag: its language part ("pt" for "pt_BR",
/// "zh" for "ZH-Hans") when it is one of ru, en, uk, de, fr, es, it, pt, pl, tr, ja, zh, else "en".
QString resolveTargetLang(const QString &localeTag);

}  // namespace l10n
