// AppState: what the signed-in user may do in a chat. Pure reads of the chat record (with its
// guild permission bits), the stored administration states, the signed-in user and the open
// topic; none of them calls the server.

#include "l10n/l10n.h"
#include "services/image_meta.h"
#include "state/app_state.h"
#include "state/guild_perms.h"
#include "state/topics_state.h"

#include <QUrl>

namespace {

// Member permission bits.
constexpr qint64 kMemberSend = 1;
// Each constant is a single bit, so masks combine by addition. For example, 5 is 1 plus 4: the
// member may send and use stickers, but not media.
constexpr qint64 kMemberMedia = 2;
constexpr qint64 kMemberStickers = 4;
constexpr qint64 kMemberPin = 64;
// Administrator right bits.
constexpr qint64 kRightDelete = 2;
// Pinning by an administrator is bit 8 here, while the same permission for members is bit 64. The
// two families overlap in value, so a rights mask must not be tested with a member constant or the
// other way round.
constexpr qint64 kRightPin = 8;
constexpr qint64 kRightInvite = 16;
constexpr qint64 kRightPost = 64;

bool isChannel(const Chat &chat) { return chat.kind == QLatin1String("channel"); }
bool isGuild(const Chat &chat) { return !chat.guildId.isEmpty(); }
// Neither a group nor a channel nor a guild channel: every check treats it as a direct chat.
bool isDirect(const Chat &chat) { return !chat.group && !isChannel(chat) && !isGuild(chat); }
// True when the mask shares a bit with `bit`. With 10 (2 plus 8), a test for 8 passes and a test
// for 64 fails.
bool has(qint64 bits, qint64 bit) { return (bits & bit) != 0; }

}  // namespace

// The current time in milliseconds goes in with the state, so callers ask afresh on each check
// instead of keeping an earlier answer.
qint64 AppState::_effectivePerms(const ChatAdminState &state) const {
    return state.effectivePerms(_clock().toMSecsSinceEpoch());
}

// Returns a copy, and nullopt when nothing is stored for the chat. Callers tell that case apart
// from a stored role and choose their own default for it.
std::optional<ChatAdminState> AppState::adminState(const Chat &chat) const {
    const auto it = admin.adminStates.constFind(chat.id);
    if (it == admin.adminStates.constEnd()) return std::nullopt;
    return *it;
}

// The checks run from the broadest to the most specific: direct chat, closed topic, guild bits,
// then role. The media and sticker checks call this first, so a change here reaches them too.
bool AppState::canIPost(const Chat &chat, bool requireChannelRole) {
    if (isDirect(chat)) return true;
    // The topic belongs to the open chat, so other chats skip this test. It stands before the
    // guild branch, which means a closed topic stops even a guild administrator.
    if (!chat.id.isEmpty() && chat.id == active() && topics().closedForMe()) return false;
    if (isGuild(chat)) {
        if (has(chat.myPerms, kGuildAdministrator)) return true;
        // A news channel asks for the right to manage messages; other guild channels ask for the
        // ordinary right to send.
        return has(chat.myPerms, chat.kind == QLatin1String("guild_news") ? kGuildManageMessages : kGuildSendMessages);
    }
    const bool channel = isChannel(chat);
    // A channel waits for its role when the caller demands it or when this is a sub window. Groups
    // are not held back here.
    const bool roleNeeded = channel && (requireChannelRole || subWindow);
    // While the role is being fetched the answer is no, even if an older state is stored.
    if (roleNeeded && admin.roleFetching.contains(chat.id)) return false;
    const std::optional<ChatAdminState> state = adminState(chat);
    // A group, or a channel in the main window, may be written to before its role arrives.
    if (!state) return !roleNeeded;
    // An explicit mask outranks the role: an owner whose mask lacks bit 1 is refused. For a
    // channel the mask is read as it stands, for a group it goes through the time-dependent
    // calculation.
    if (state->myEffectivePerms) return has(channel ? *state->myEffectivePerms : _effectivePerms(*state), kMemberSend);
    if (state->myRole == QLatin1String("owner")) return true;
    // An administrator of a group may write without further rights. In a channel bit 64 is
    // required, so rights of 10 are not enough.
    if (state->myRole == QLatin1String("admin")) return !channel || has(state->myRights, kRightPost);
    return !channel && has(_effectivePerms(*state), kMemberSend);
}

// Answers for one kind of content and does not check whether the user may write at all, so callers
// ask `canIPost` first. Guild chats pass here because their own bits are tested by the caller.
bool AppState::_hasMemberContentPerm(const Chat &chat, qint64 bit) const {
    if (isDirect(chat) || isGuild(chat)) return true;
    const bool channel = isChannel(chat);
    const std::optional<ChatAdminState> state = adminState(chat);
    // Without a stored state `myRole` yields "none", so a channel passes here just on a matching
    // owner id. A group is let through until its state is known.
    if (!state) return channel ? iAmOwnerOf(chat) : true;
    if (state->myEffectivePerms) return has(channel ? *state->myEffectivePerms : _effectivePerms(*state), bit);
    if (state->myRole == QLatin1String("owner") || state->myRole == QLatin1String("admin")) return true;
    return has(_effectivePerms(*state), bit);
}

bool AppState::canISendMedia(const Chat &chat) {
    if (!canIPost(chat)) return false;
    if (isGuild(chat)) return has(chat.myPerms, kGuildAdministrator) || has(chat.myPerms, kGuildAttachFiles);
    return _hasMemberContentPerm(chat, kMemberMedia);
}

bool AppState::canISendStickers(const Chat &chat) {
    if (!canIPost(chat)) return false;
    return _hasMemberContentPerm(chat, kMemberStickers);
}

// In a guild a GIF counts as an attached file; elsewhere it falls under the sticker permission.
bool AppState::canISendGif(const Chat &chat) { return isGuild(chat) ? canISendMedia(chat) : canISendStickers(chat); }

// A user with media but no sticker permission can send files as long as none is a GIF; one GIF
// refuses the whole batch. An empty list passes.
bool AppState::canISendAttachments(const Chat &chat, const QList<MediaFile> &files) {
    if (!canISendMedia(chat)) return false;
    if (canISendStickers(chat)) return true;
    return std::none_of(files.begin(), files.end(), [](const MediaFile &f) { return _isGifFile(f); });
}

bool AppState::_isGif(const QByteArray &bytes) { return isGifBytes(bytes); }

// One matching clue is enough. The bytes come last, for files whose extension, type and address
// say nothing.
bool AppState::_isGifFile(const MediaFile &file) {
    if (file.ext() == QLatin1String("GIF")) return true;
    // Parameters after the semicolon are cut off first, so "Image/GIF; q=1" still matches.
    if (file.mime && file.mime->section(QLatin1Char(';'), 0, 0).trimmed().toLower() == QLatin1String("image/gif"))
        return true;
    // Testing the path alone leaves out the query, so "a.gif?size=2" is recognised.
    if (file.url && QUrl(*file.url).path().toLower().endsWith(QLatin1String(".gif"))) return true;
    return file.bytes && _isGif(*file.bytes);
}

bool AppState::canIPin(const Chat &chat) const {
    if (chat.isGuildChannel()) return has(chat.myPerms, kGuildAdministrator) || has(chat.myPerms, kGuildManageMessages);
    if (isDirect(chat)) return true;
    if (iAmOwnerOf(chat)) return true;
    const std::optional<ChatAdminState> state = adminState(chat);
    if (!state) return false;
    // Besides the owner and administrators with bit 8, everyone may pin when the chat's default
    // permissions carry bit 64.
    return state->myRole == QLatin1String("owner") || has(state->myRights, kRightPin) ||
           has(state->defaultPerms, kMemberPin);
}

bool AppState::canIDelete(const Message &m, const Chat &chat) const { return m.out || _canDeleteOthersIn(chat); }

bool AppState::_canDeleteOthersIn(const Chat &chat) const {
    const QString me = _signedInUserId();
    // The signed-in id must be non-empty: otherwise an empty owner id would equal an empty user id
    // and grant the right.
    if ((chat.group || isChannel(chat)) && !me.isEmpty() && chat.ownerId == me) return true;
    const std::optional<ChatAdminState> state = adminState(chat);
    return state && (state->myRole == QLatin1String("owner") || has(state->myRights, kRightDelete));
}

bool AppState::canDeleteOthersHere() { return _canDeleteOthersIn(activeChat()); }

// The owner id on the chat record answers even before the administration state arrives; the stored
// role is the second source.
bool AppState::iAmOwnerOf(const Chat &chat) const {
    const QString me = _signedInUserId();
    if (!chat.ownerId.isEmpty() && !me.isEmpty() && chat.ownerId == me) return true;
    return myRole(chat) == QLatin1String("owner");
}

// "none" also covers a state that is not stored yet, so this result cannot tell an unknown role
// from a missing one. Use `adminState` where that matters.
QString AppState::myRole(const Chat &chat) const {
    const std::optional<ChatAdminState> state = adminState(chat);
    return state ? state->myRole : QStringLiteral("none");
}

bool AppState::canIManage(const Chat &chat) const { return iAmOwnerOf(chat) || myRole(chat) == QLatin1String("admin"); }

bool AppState::canIManageInviteLinks(const Chat &chat) const {
    if (isDirect(chat)) return false;
    if (iAmOwnerOf(chat)) return true;
    const std::optional<ChatAdminState> state = adminState(chat);
    return state && has(state->myRights, kRightInvite);
}

bool AppState::isFetchingRole(const QString &chatId) const { return admin._adminFetchTokens.contains(chatId); }

// Reads a different set from `isFetchingRole`. This is the one `canIPost` consults before letting
// the user write to a channel.
bool AppState::miniChannelNeedsRole(const QString &chatId) const { return admin.roleFetching.contains(chatId); }

// The sense is inverted: true means the content was refused, the toast is shown and the caller
// must stop.
bool AppState::_rejectContent(bool allowed) {
    if (allowed) return false;
    showToast(l10n::tr("Невозможно отправить сообщение"));
    return true;
}
