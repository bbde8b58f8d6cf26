// AppState: which chats a folder holds by hand. The chat menu's folder picker puts a chat into a
// folder or keeps it out; the folder editor toggles chats on the include and exclude lists and
// the chat types a folder collects. The built-in "all" folder is never edited.

#include "state/app_state.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The folder `id` of `folders` to edit in place; null for "all" and unknown ids.
Folder *editable(QList<Folder> &folders, const QString &id) {
    if (id == "all"_L1) return nullptr;
    for (Folder &f : folders)
        if (f.id == id) return &f;
    return nullptr;
}

void appendOnce(QStringList &list, const QString &value) {
    if (!list.contains(value)) list.append(value);
}

}  // namespace

void AppState::setChatInFolder(const QString &folderId, const QString &chatId, bool in) {
    if (in) {
        addChatToFolder(folderId, chatId);
        return;
    }
    Folder *folder = editable(folders, folderId);
    if (!folder) return;
    folder->included.removeAll(chatId);
    // Without an exclusion the folder's types would keep showing the chat.
    const std::optional<Chat> chat = _lookupChat(chatId);
    if (chat && _matchesTypes(*folder, *chat)) appendOnce(folder->excluded, chatId);
    _persistFolders();
    notify();
}

void AppState::addChatToFolder(const QString &folderId, const QString &chatId, bool excluded) {
    Folder *folder = editable(folders, folderId);
    if (!folder) return;
    (excluded ? folder->included : folder->excluded).removeAll(chatId);
    appendOnce(excluded ? folder->excluded : folder->included, chatId);
    _persistFolders();
    notify();
}

void AppState::removeChatFromFolder(const QString &folderId, const QString &chatId, bool excluded) {
    Folder *folder = editable(folders, folderId);
    if (!folder || (excluded ? folder->excluded : folder->included).removeAll(chatId) == 0) return;
    _persistFolders();
    notify();
}

bool AppState::folderHasChat(const QString &folderId, const QString &chatId, bool excluded) const {
    const std::optional<Folder> folder = folderById(folderId);
    return folder && (excluded ? folder->excluded : folder->included).contains(chatId);
}

void AppState::toggleFolderChat(const QString &folderId, const QString &chatId, bool excluded) {
    if (folderHasChat(folderId, chatId, excluded)) removeChatFromFolder(folderId, chatId, excluded);
    else addChatToFolder(folderId, chatId, excluded);
}

void AppState::toggleFolderType(const QString &folderId, const QString &type) {
    Folder *folder = editable(folders, folderId);
    if (!folder) return;
    if (folder->types.contains(type)) folder->types.removeAll(type);
    else folder->types.append(type);
    _persistFolders();
    notify();
}
