// Wire chats, forum topics, invite links, stories and activities into model records (and the
// user's own activity back into its wire form).

#include "services/tolvar_service_impl.h"

#include "crypto/e2ee_service.h"
#include "l10n/l10n.h"
#include "services/facade_convert_rules.h"

#include "chat.pb.h"
#include "stories.pb.h"

#include <algorithm>

namespace {

QString str(const std::string &value) { return QString::fromStdString(value); }

// The chat's pinned message: the quote the server sent, or only the pinned id; none without either.
std::optional<ReplyQuote> pinnedFromPb(const tolvar::Chat &chat) {
    const QString pinnedId = str(chat.pinned_message_id());
    if (!chat.has_pinned() && pinnedId.isEmpty()) return std::nullopt;
    ReplyQuote quote{.msgId = pinnedId};
    if (chat.has_pinned()) {
        const tolvar::ReplyQuote &wire = chat.pinned();
        const QString text = str(wire.text());
        quote.name = str(wire.name());
        quote.text = E2eeService::isEncrypted(text) ? l10n::tr("Старое зашифрованное сообщение")
                                                    : TolvarServiceImpl::_sanitizePreview(text);
        if (!wire.msg_id().empty()) quote.msgId = str(wire.msg_id());
    }
    return quote;
}

}  // namespace

Chat TolvarServiceImpl::_chatFromProto(const tolvar::Chat &wire) {
    Chat c;
    c.id = str(wire.id());
    c.name = str(wire.name());
    c.av = str(wire.av());
    c.txt = str(wire.txt());
    c.avatarUrl = str(wire.avatar_url());
    c.online = wire.online();
    c.prev = _sanitizePreview(str(wire.prev()));
    c.time = str(wire.time());
    c.timeUnix = wire.time_unix();
    c.previewExpiresUnix = wire.preview_expires_unix();
    c.linkedChatId = str(wire.linked_chat_id());
    c.signMessages = wire.sign_messages();
    c.callsDisabled = wire.calls_disabled();
    c.topicsEnabled = wire.topics_enabled();
    c.topicsAdminsOnly = wire.topics_admins_only();
    c.unread = wire.unread();
    c.pin = wire.pin();
    c.mute = wire.mute();
    c.archived = wire.archived();
    c.peerId = str(wire.peer_id());
    c.pinnedMessageId = str(wire.pinned_message_id());
    c.pinned = pinnedFromPb(wire);
    c.status = str(wire.status());
    c.statusAt = wire.status_at();
    c.group = wire.group();
    c.bot = false;
    c.kind = str(wire.kind());
    c.ownerId = str(wire.owner_id());
    c.description = str(wire.description());
    c.username = str(wire.username());
    c.saved = false;  // only the client's own saved-messages row is marked
    c.peerReadSeq = wire.peer_read_seq();
    c.lastSeq = wire.last_seq();
    c.lastOut = wire.last_out();
    c.guildId = str(wire.guild_id());
    c.parentId = str(wire.parent_id());
    c.position = wire.position();
    c.myPerms = wire.my_perms();
    c.mentionCount = wire.mention_count();
    c.draft = str(wire.draft());
    c.memberCount = wire.member_count();
    c.onlineCount = wire.online_count();
    c.verified = wire.verified();
    c.nameBadges.reserve(wire.name_badges_size());
    for (const std::string &badge : wire.name_badges()) c.nameBadges.append(str(badge));
    c.emojiStatus = str(wire.emoji_status());
    return c;
}

TopicInfo TolvarServiceImpl::_topicFromProto(const tolvar::Topic &wire) {
    TopicInfo t;
    t.id = str(wire.id());
    t.title = str(wire.title());
    t.icon = str(wire.icon());
    t.closed = wire.closed();
    t.createdAt = wire.created_at();
    if (wire.has_last_message()) t.lastMessage = _messageFromProto(wire.last_message());
    t.canManage = wire.can_manage();
    t.unread = wire.unread();
    t.peerReadSeq = wire.peer_read_seq();
    return t;
}

InviteLink TolvarServiceImpl::_inviteFromPb(const tolvar::InviteLinkPb &wire) {
    return InviteLink{.token = str(wire.token()),
                      .expiresAt = wire.expires_at(),
                      .usageLimit = wire.usage_limit(),
                      .uses = wire.uses(),
                      .revoked = wire.revoked()};
}

StoryAuthor TolvarServiceImpl::_storyAuthorFromProto(const tolvar::StoryAuthor &wire) {
    StoryAuthor a;
    a.id = str(wire.id());
    a.name = str(wire.name());
    a.avatar = str(wire.avatar());
    a.initials = wire.initials().empty() ? QStringLiteral("?") : str(wire.initials());
    a.when = str(wire.when());
    a.slides.reserve(wire.slides_size());
    for (const tolvar::StorySlide &slide : wire.slides()) a.slides.append(_storySlideFromProto(slide));
    a.avatarUrl = str(wire.avatar_url());
    a.hasUnseen = wire.has_unseen();
    return a;
}

StorySlide TolvarServiceImpl::_storySlideFromProto(const tolvar::StorySlide &wire) {
    StorySlide s;
    s.id = str(wire.id());
    s.bg = str(wire.bg());
    s.caption = str(wire.caption());
    s.drawing = str(wire.drawing());
    s.texts = facade_rules::storyTextFromDrawing(s.drawing);
    s.views = wire.views();
    s.likes = std::max(wire.likes(), wire.reactions());
    s.liked = wire.liked();
    s.seen = wire.seen();
    s.isVideo = wire.kind() == tolvar::STORY_KIND_VIDEO;
    s.mediaUrl = str(wire.media_url());
    s.thumbUrl = str(wire.thumb_url());
    s.durationMs = wire.duration_ms();
    s.createdAt = wire.created_at();
    s.expiresAt = wire.expires_at();
    s.privacy = qint64(wire.privacy());
    s.areas.reserve(wire.areas_size());
    for (const tolvar::StoryArea &area : wire.areas()) {
        s.areas.append(StoryArea{.kind = str(area.kind()),
                                 .x = area.x(),
                                 .y = area.y(),
                                 .w = area.w(),
                                 .h = area.h(),
                                 .userId = str(area.user_id()),
                                 .url = str(area.url()),
                                 .label = str(area.label())});
    }
    s.myReaction = StorySlide::myReactionFrom(str(wire.my_reaction()), s.liked);
    s.pinned = wire.pinned();
    s.expired = wire.expired();
    return s;
}

// The wire's "details" line is the model's album: the one further line a media activity carries.
Activity TolvarServiceImpl::_fromPb(const tolvar::Activity &wire) {
    return Activity{.kind = str(wire.kind()),
                    .app = str(wire.app()),
                    .title = str(wire.title()),
                    .artist = str(wire.artist()),
                    .album = str(wire.details()),
                    .art = str(wire.art()),
                    .startedAt = wire.started_at(),
                    .endsAt = wire.ends_at(),
                    .actionUri = str(wire.action_uri())};
}

tolvar::Activity TolvarServiceImpl::_toPb(const Activity &activity) {
    tolvar::Activity wire;
    wire.set_kind(activity.kind.toStdString());
    wire.set_app(activity.app.toStdString());
    wire.set_title(activity.title.toStdString());
    wire.set_artist(activity.artist.toStdString());
    wire.set_details(activity.album.toStdString());
    wire.set_art(activity.art.toStdString());
    wire.set_started_at(activity.startedAt);
    wire.set_ends_at(activity.endsAt);
    wire.set_action_uri(activity.actionUri.toStdString());
    return wire;
}
