/*
 * Turns folder lists into JSON and back, and merges this device's list with the server's.
 * mergeFolders indexes base, local and server by id, then edits the server's copy in place, so
 * whatever the user did not touch keeps the server's state. FolderReplica::accept runs that merge
 * on a server answer and then moves base and revision forward, in that order. The built-in "all"
 * is dropped at each entrance and exit, so it takes no part in comparing or merging.
 */
#include "state/folder_replica.h"

#include "models/json_type_error.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>
#include <QStringList>

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;

namespace {

using Json = nlohmann::ordered_json;

const QString kAll = u"all"_s;

std::string utf8(const QString &s) { return s.toStdString(); }

Json textArray(const QStringList &list) {
    // Starting from an explicit array makes an empty list come out as [] and not as null.
    Json a = Json::array();
    for (const QString &s : list) a.push_back(utf8(s));
    return a;
}

Json listJson(const QList<Folder> &folders) {
    Json a = Json::array();
    for (const Folder &f : folders) {
        if (f.id != kAll) a.push_back(orderedFolderJson(f));
    }
    return a;
}

QString dump(const Json &j) { return QString::fromStdString(j.dump()); }

/// A list indexed by id, in order of first occurrence; a repeated id's later folder takes the
/// earlier one's place.
struct Indexed {
    QStringList order;
    QHash<QString, Folder> byId;

    explicit Indexed(const QList<Folder> &list) {
        for (const Folder &f : list) {
            if (f.id == kAll) continue;
            if (!byId.contains(f.id)) order.append(f.id);
            byId.insert(f.id, f);
        }
    }
    bool has(const QString &id) const { return byId.contains(id); }
    void remove(const QString &id) {
        // One removal is enough, since an id enters order only while byId does not hold it.
        if (byId.remove(id)) order.removeOne(id);
    }
    void append(const Folder &f) {
        if (!byId.contains(f.id)) order.append(f.id);
        byId.insert(f.id, f);
    }
};

// Replays on the server's folder s each chat whose membership differs between base b and local l.
// With included lists b [1,2], l [1,3] and s [1,2,4], chat 2 is removed and 3 appended, giving
// [1,4,3].
void mergeMembership(const Folder &b, const Folder &l, Folder &s) {
    QStringList seen;
    QSet<QString> visited;
    for (const QStringList *list : {&b.included, &b.excluded, &l.included, &l.excluded}) {
        for (const QString &chat : *list) {
            if (!visited.contains(chat)) {
                visited.insert(chat);
                seen.append(chat);
            }
        }
    }
    for (const QString &chat : std::as_const(seen)) {
        const bool inBase = b.included.contains(chat);
        const bool outBase = b.excluded.contains(chat);
        const bool inLocal = l.included.contains(chat);
        const bool outLocal = l.excluded.contains(chat);
        if (inBase == inLocal && outBase == outLocal) continue;  // not touched here: the server's answer stands
        // Taken out of both lists first, so a chat that moved from one side to the other does not
        // end up in both. A chat in neither local list just stays out.
        s.included.removeOne(chat);
        s.excluded.removeOne(chat);
        // A chat in both local lists is never shown, so it goes to the excluded side.
        if (outLocal) s.excluded.append(chat);
        else if (inLocal) s.included.append(chat);
    }
}

// Applies only the local additions and removals to the server's types: b [x,y], l [y,z] and s
// [x,y,w] give [y,w,z].
void mergeTypes(const Folder &b, const Folder &l, Folder &s) {
    for (const QString &type : b.types) {
        if (!l.types.contains(type)) s.types.removeAll(type);
    }
    for (const QString &type : l.types) {
        if (!b.types.contains(type) && !s.types.contains(type)) s.types.append(type);
    }
}

}  // namespace

QJsonArray encodeFolders(const QList<Folder> &folders) {
    QJsonArray a;
    for (const Folder &f : folders) {
        if (f.id != kAll) a.append(f.toJson());
    }
    return a;
}

QList<Folder> decodeFolders(const QJsonValue &json) {
    if (!json.isArray()) throw JsonTypeError(u"folders"_s, "an array");
    QList<Folder> out;
    for (const QJsonValue &entry : json.toArray()) {
        if (entry.isObject()) {
            const QJsonObject o = entry.toObject();
            const QJsonValue id = o.value("id"_L1);
            // Tested before fromJson, so an "all" entry is skipped without its other members being
            // decoded.
            if (id.isString() && id.toString() == kAll) continue;
            out.append(Folder::fromJson(o));
        } else {
            throw JsonTypeError(u"folders"_s, "an array of objects");
        }
    }
    return out;
}

QList<Folder> decodeFoldersText(const QString &text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) throw JsonTypeError(u"folders"_s, "a JSON text");
    // An object at the top is passed on as an object, so decodeFolders rejects it with its own "an
    // array" error.
    return decodeFolders(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()));
}

QList<Folder> copyFolders(const QList<Folder> &folders) {
    QList<Folder> out;
    out.reserve(folders.size());
    for (const Folder &f : folders) {
        if (f.id != kAll) out.append(f);
    }
    return out;
}

QString foldersText(const QList<Folder> &folders) { return dump(listJson(folders)); }

QList<Folder> mergeFolders(const QList<Folder> &base, const QList<Folder> &local, const QList<Folder> &server) {
    const Indexed b(base);
    const Indexed l(local);
    Indexed result(server);

    // Deleted here: gone, whatever the server did to it.
    for (const QString &id : b.order) {
        if (!l.has(id)) result.remove(id);
    }

    QStringList created;
    for (const QString &id : l.order) {
        const Folder &lf = l.byId[id];
        if (!b.has(id)) {
            // Noted even when the server already has the id: expected below must name each local
            // id, or its absence would look like a reordering.
            created.append(id);
            // An id the server already holds keeps the server's folder.
            if (!result.has(id)) result.append(lf);
            continue;
        }
        if (!result.has(id)) continue;  // deleted on the server: that beats local edits
        const Folder &bf = b.byId[id];
        // A reference into result, so the assignments and merges below change the outcome
        // directly. The check above also keeps this operator[] from inserting an empty folder.
        Folder &sf = result.byId[id];
        // A field equal to its base value was not edited here and keeps the server's value; if
        // both sides changed it, the local one wins. builtIn is not compared and stays the
        // server's.
        if (lf.name != bf.name) sf.name = lf.name;
        if (lf.emoji != bf.emoji) sf.emoji = lf.emoji;
        if (lf.color != bf.color) sf.color = lf.color;
        mergeMembership(bf, lf, sf);
        mergeTypes(bf, lf, sf);
    }

    // The order local would have if the user had only deleted folders and added new ones at the
    // end. Base [a,b,c] and local [a,c,d] give [a,c,d], so nothing counts as moved.
    QStringList expected;
    for (const QString &id : b.order) {
        if (l.has(id)) expected.append(id);
    }
    expected += created;
    if (l.order != expected) {
        // The user reordered: the folders this device holds take its order, in the positions
        // they occupy; folders only the server holds stay where they are.
        QStringList queue;
        for (const QString &id : l.order) {
            if (result.has(id)) queue.append(id);
        }
        qsizetype next = 0;
        // Base [a,b,c], local [c,a,b] and server [a,x,b,c] give the queue [c,a,b] and the final
        // order [c,x,a,b]. The slots refilled and the queue cover the same ids, so no folder is
        // lost or doubled.
        for (QString &id : result.order) {
            if (l.has(id) && next < queue.size()) id = queue[next++];
        }
    }

    QList<Folder> out;
    out.reserve(result.order.size());
    for (const QString &id : std::as_const(result.order)) out.append(result.byId[id]);
    return out;
}

FolderReplica::FolderReplica(Values values)
    : revision(values.revision),
      base(copyFolders(values.base)),
      local(copyFolders(values.local)),
      legacy(values.legacy) {}

bool FolderReplica::dirty() const { return _wire(base) != _wire(local); }

QString FolderReplica::encode() const {
    Json o = Json::object();
    o["revision"] = revision;
    o["base"] = listJson(base);
    o["local"] = listJson(local);
    o["legacy"] = legacy;
    return dump(o);
}

void FolderReplica::accept(qint64 newRevision, const QList<Folder> &server,
                           const std::optional<QList<Folder>> &acknowledged) {
    // An equal revision still goes through the merge.
    if (newRevision < revision) return;
    // Merging against the acknowledged list keeps uploaded edits from counting as new ones. If
    // base says "A", the upload and local say "B" and the server now says "C", that merge yields
    // "C", while one against base would put "B" back. A legacy list skips the merge at revision 0,
    // because its base equals its local list and an empty server would read as every folder
    // deleted.
    if (!(legacy && newRevision == 0)) local = mergeFolders(acknowledged ? *acknowledged : base, local, server);
    legacy = false;
    // Replaced only after the merge, which may still need the old base as its ancestor.
    base = copyFolders(server);
    revision = newRevision;
}

nlohmann::ordered_json orderedFolderJson(const Folder &f) {
    // ordered_json writes members in the order they are first assigned, so moving these lines
    // changes the stored text and the text that dirty() compares.
    Json o = Json::object();
    o["id"] = utf8(f.id);
    o["name"] = utf8(f.name);
    o["emoji"] = utf8(f.emoji);
    o["color"] = utf8(f.color);
    o["included"] = textArray(f.included);
    o["excluded"] = textArray(f.excluded);
    o["types"] = textArray(f.types);
    o["builtIn"] = f.builtIn;
    return o;
}
