#pragma once
// The key-value preferences store: strings, booleans, integers, doubles and string lists kept
// in one JSON object in a file of the application-support folder, rewritten atomically on
// every change, or once for a batch of changes. Keys are plain strings stored as given (a "/"
// or "\" in a key is just a character). Process-wide: all windows share instance(); tests make
// their own over a temporary file.

#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QFileDevice;

namespace platform {

class PreferencesStore {
public:
    /// Reads the store kept in `filePath`. A missing or empty file is an empty store. A file
    /// that cannot be read or is not a JSON object is kept untouched, logged, and the store
    /// starts empty; the first write moves that file aside (never over it) before writing.
    /// An empty `filePath` makes a store that lives in memory only (every write reports false).
    explicit PreferencesStore(QString filePath);

    PreferencesStore(const PreferencesStore &) = delete;
    PreferencesStore &operator=(const PreferencesStore &) = delete;

    /// The process-wide store, "preferences.json" in the application-support folder.
    static PreferencesStore &instance();

    // Readers: nothing when the key is absent or holds a value of another kind (an integer
    // reads as a double as well; a double with a fraction is not an integer; a list with
    // anything but texts is not a string list).
    std::optional<QString> getString(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;

    bool contains(const QString &key) const;
    /// Every stored key, sorted.
    QStringList keys() const;

    // Writers. The new value is in effect for this process at once; the return value says
    // whether it also reached the file. Writing the value a key already holds, while the file
    // is up to date, rewrites nothing. A double that is not finite is refused (false, nothing
    // changes).
    bool setString(const QString &key, const QString &value);
    bool setBool(const QString &key, bool value);
    bool setInt(const QString &key, qint64 value);
    bool setDouble(const QString &key, double value);
    bool setStringList(const QString &key, const QStringList &value);
    /// Stores the text `head` + `tail` (what getString answers, and the same bytes in the file)
    /// for a long text made of a small part that changes and a large one that seldom does.
    /// While `tail` is the very text given last time for this key (the same shared data, as a
    /// kept QString is), its written bytes are reused without reading it; a tail that differs
    /// is compared and written only from where it differs.
    bool setString(const QString &key, const QString &head, const QString &tail);

    /// Removes one key; true when the file is up to date afterwards (also when it was absent).
    bool remove(const QString &key);
    /// Removes every key that starts with `prefix`.
    bool removeWithPrefix(const QString &prefix);

    /// Many writes, one rewrite. While a batch is open on a thread, every write made on that
    /// thread changes memory at once and answers true (a refused value still answers false);
    /// the file is rewritten once, atomically, when the batch commits or ends. Writes on other
    /// threads still reach the file at once (and take the batch's changes with them). A batch
    /// opened while another is open on the same thread joins it. A batch must not stay open
    /// across a suspension (co_await): writes of unrelated code that runs meanwhile would wait
    /// for its rewrite too.
    class Batch {
    public:
        explicit Batch(PreferencesStore &store);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

        /// Closes the batch. The outermost batch rewrites the file (only when something changed)
        /// and answers whether the file now holds every write; a joined batch answers true and
        /// leaves the rewrite, and the answer, to the batch it joined. Later calls answer the same.
        bool commit();

    private:
        PreferencesStore &_store;
        std::optional<bool> _result;
    };

    /// Runs `writes` (which must not suspend) in one batch: the answer of its rewrite.
    bool apply(const std::function<void()> &writes);

    /// Whether the file existed at start but could not be read.
    bool loadFailed() const;
    const QString &filePath() const { return _filePath; }

private:
    bool _set(const QString &key, const QJsonValue &value);
    /// After a change of _values: the rewrite, or the answer true inside this thread's batch.
    bool _changedLocked();
    /// The answer to a write that changes nothing while the file holds every value.
    bool _unchangedLocked() const;
    bool _inBatchLocked() const;
    bool _persistLocked();
    void _encodeAllLocked();
    bool _writeDocumentLocked(QFileDevice &out);

    const QString _filePath;
    mutable QMutex _mutex;
    /// One member's compact text ("key":value). A long text value written here lives here too,
    /// not in _values, which holds null in its place (the object keeps the key and its order
    /// without a copy of the text): a later text that ends as this one does takes that end of
    /// the member over unencoded. A text set in two parts keeps both: `member` is then the
    /// member up to where the tail starts and `rest` the tail's bytes with the closing quote.
    struct Encoded {
        QByteArray member;
        QString text;  // the value when it is such a long text, or the head of a parted one; else null
        QString tail;  // the tail of a text set in two parts; else null
        QByteArray rest;
        bool parted() const { return !tail.isNull(); }
        bool keepsText() const { return parted() || !text.isNull(); }
    };

    QJsonObject _values;
    QHash<QString, Encoded> _encoded;
    bool _loadFailed = false;
    bool _unreadableFileKept = false;    // the unreadable file is still at _filePath
    bool _dirty = false;                 // memory holds changes the file does not
    QHash<Qt::HANDLE, int> _batchDepth;  // open batches per thread
};

}  // namespace platform
