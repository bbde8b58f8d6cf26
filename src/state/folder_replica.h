#pragma once
// This device's replica of the signed-in account's folders: the last server revision seen, the
// folder list of that revision and the local list, merged three-way on every server answer.
// Also the folder list's JSON forms, shared by the replica document, the wire and the store.

#include "models/folder.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

#include <nlohmann/json_fwd.hpp>

/// The folder JSON object of each folder, in list order, without the built-in "all". The
/// objects carry all eight members; use foldersText for the text with its fixed member order.
QJsonArray encodeFolders(const QList<Folder> &folders);
/// One folder as JSON with its keys in the stored order (id, name, emoji, color, included,
/// excluded, types, builtIn): the form the replica and the settings document write.
nlohmann::ordered_json orderedFolderJson(const Folder &f);
/// The folders of a decoded JSON array, in array order, without "all" entries. Throws
/// JsonTypeError when `json` is not an array, an entry (other than "all") is not an object, an
/// id is missing or not a text, or a list element is not a text.
QList<Folder> decodeFolders(const QJsonValue &json);
/// decodeFolders of a JSON text; a text that does not parse throws JsonTypeError as well.
QList<Folder> decodeFoldersText(const QString &text);
/// A copy of `folders` without "all".
QList<Folder> copyFolders(const QList<Folder> &folders);
/// The folder list form as compact JSON text, members in the order id, name, emoji, color,
/// included, excluded, types, builtIn; "all" left out. Two lists are equal exactly when their
/// texts are.
QString foldersText(const QList<Folder> &folders);
/// The canonical text by which two folder lists are compared (foldersText).
inline QString _wire(const QList<Folder> &folders) { return foldersText(folders); }

/// Reconciles the user's folders with the server's: `base` is the common ancestor, `local`
/// the user's list and `server` the server's. Local and server deletions win over edits,
/// names, emoji and colours changed locally win, chat membership and types are merged per
/// entry, and a local reordering is laid over the server's order. No input is changed; the
/// result holds no "all".
QList<Folder> mergeFolders(const QList<Folder> &base, const QList<Folder> &local, const QList<Folder> &server);

struct FolderReplica {
    struct Values {
        qint64 revision = 0;
        QList<Folder> base{};
        QList<Folder> local{};
        bool legacy = false;
    };

    FolderReplica() = default;
    /// Keeps copies of both lists, without "all".
    explicit FolderReplica(Values values);

    qint64 revision = 0;  // last server revision seen; 0 when none
    QList<Folder> base;   // the folder list of that revision: the ancestor of the next merge
    QList<Folder> local;  // this device's folder list
    bool legacy = false;  // came from the single-account list of older versions

    /// Whether `local` differs from `base` as text (order of folders and of chats included).
    bool dirty() const;
    /// The replica document: {"revision", "base", "local", "legacy"} in this order.
    QString encode() const;
    /// Takes in a server snapshot. A revision below the stored one changes nothing. Otherwise
    /// `local` becomes the merge of itself with `server` against `acknowledged` (the list this
    /// client uploaded and the server applied) or else against `base`; a legacy replica meeting
    /// revision 0 keeps its list so that it is uploaded. Then `base` = `server`.
    void accept(qint64 newRevision, const QList<Folder> &server,
                const std::optional<QList<Folder>> &acknowledged = std::nullopt);
};
