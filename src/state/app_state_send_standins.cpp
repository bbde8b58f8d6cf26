// Stand-ins for the operations of other topics that sending, the compose bar and the chat-list
// actions call. Each records "name:arg|arg" in `standInCalls` and does the least its callers
// rely on; each goes when its real version lands.

#include "state/app_state.h"
#include "state/guild_state.h"
#include "l10n/l10n.h"

namespace {

QString joined(std::initializer_list<QString> parts) { return QStringList(parts).join(QLatin1Char('|')); }

}  // namespace

void AppState::sendForward(const QString &comment) { standInCalls.append("sendForward:" + comment); }

QCoro::Task<> AppState::_sendDetachedChannelDraft() {
    standInCalls.append(QStringLiteral("_sendDetachedChannelDraft"));
    co_return;
}

void AppState::openMediaPreview(const QList<MediaFile> &files, bool asFiles) {
    standInCalls.append("openMediaPreview:" + joined({QString::number(files.size()), QString::number(asFiles)}));
    mediaSend.previewFiles = files;
    mediaSend.previewAsFiles = asFiles;
    notify();
}

QCoro::Task<> AppState::_uploadAndSendMedia(QString chatId, Message m, QList<MediaFile> files, QString text,
                                            std::optional<ReplyQuote> reply, bool asFiles, UploadCancel) {
    standInCalls.append("_uploadAndSendMedia:" + joined({chatId, m.viewKey(), QString::number(files.size()), text,
                                                         reply ? reply->msgId : QString(), QString::number(asFiles)}));
    co_return;
}

QCoro::Task<std::optional<QString>> AppState::uploadFile(QString path, QString ext) {
    standInCalls.append("uploadFile:" + joined({path, ext}));
    // A copy: the task's promise moves from what it is given.
    const std::optional<QString> answer = standInUploadFile;
    co_return answer;
}

QCoro::Task<> AppState::_deleteOwnedChat(QString chatId) {
    standInCalls.append("_deleteOwnedChat:" + chatId);
    co_return;
}

QCoro::Task<bool> GuildState::deleteGuild(QString guildId) {
    _state.standInCalls.append("GuildState.deleteGuild:" + guildId);
    co_return standInGuildAnswer;
}

QCoro::Task<bool> GuildState::leaveGuild(QString guildId) {
    _state.standInCalls.append("GuildState.leaveGuild:" + guildId);
    co_return standInGuildAnswer;
}
