/*
 * Loads and saves one account's FolderReplica as a JSON text in the preferences store. load tries
 * the account's own document first, then the old shared list if the caller allows it, and
 * otherwise gives an empty replica. Adopting the old list records the owner at once, but the
 * replica itself is stored only when save is called with its encoded text.
 */
#include "state/folder_store.h"

#include "models/json_read.h"
#include "models/json_type_error.h"
#include "platform/preferences/preferences_store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

FolderReplica decodeReplica(const QString &text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) throw JsonTypeError(u"folders"_s, "a JSON object");
    const QJsonObject o = doc.object();
    json::Reader r(o);
    FolderReplica::Values values;
    values.base = decodeFolders(r.value("base"_L1));
    values.legacy = r.isTrue("legacy"_L1);
    values.local = decodeFolders(r.value("local"_L1));
    values.revision = r.requiredInteger("revision"_L1);
    return FolderReplica(std::move(values));
}

}  // namespace

QString FolderStore::_key(const QString &owner) { return QString::fromLatin1(folder_keys::kReplicaPrefix) + owner; }

QCoro::Task<FolderReplica> FolderStore::load(platform::PreferencesStore &prefs, QString owner, bool allowLegacy) {
    if (const auto stored = prefs.getString(_key(owner))) co_return decodeReplica(*stored);
    if (allowLegacy) {
        const QString ownerKey = QString::fromLatin1(folder_keys::kLegacyOwner);
        const auto adoptedBy = prefs.getString(ownerKey);
        const auto old = prefs.getString(QString::fromLatin1(folder_keys::kLegacyList));
        // Until a replica is saved, the account that adopted the list gets it again on each such
        // load, while any other account is refused.
        if ((!adoptedBy || *adoptedBy == owner) && old) {
            // Decoded before the owner is recorded, so a malformed list throws without being
            // claimed.
            QList<Folder> list = decodeFoldersText(*old);
            // Not written under the replica key yet: the first sync or edit saves it.
            prefs.setString(ownerKey, owner);
            co_return FolderReplica({.revision = 0, .base = list, .local = list, .legacy = true});
        }
    }
    co_return FolderReplica();
}

QCoro::Task<> FolderStore::save(platform::PreferencesStore &prefs, QString owner, QString text) {
    if (!prefs.setString(_key(owner), text)) throw std::runtime_error("could not save folder snapshot");
    // Makes the function a coroutine, so the throw above reaches whoever awaits the task.
    co_return;
}
