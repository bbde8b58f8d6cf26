// Wire chats, forum topics, invite links, stories and activities into model records (and the
// user's own activity back into its wire form).

#include "services/tolvar_service_impl.h"

#include "services/facade_wire_helpers.h"
#include "crypto/e2ee_service.h"
#include "l10n/l10n.h"
#include "models/story_payload.h"

#include "chat.pb.h"
#include "stories.pb.h"

#include <algorithm>

namespace {

using facade_wire::qstr;

// The chat's pinned message: the quote the server sent, or only the pinned id; none without either.
std::optional<ReplyQuote> pinnedFromPb(const tolvar::Chat &chat) {
    // The bare id is read first because it serves twice: in the test for whether anything is
    // pinned, and as the fallback when the quote carries no id of its own.
    const QString pinnedId = qstr(chat.pinned_message_id());
    // An id without a quote still counts as pinned, so a caller can receive a quote that has an id
    // but only default name and text.
    if (!chat.has_pinned() && pinnedId.isEmpty()) return std::nullopt;
    ReplyQuote quote{.msgId = pinnedId};
    if (chat.has_pinned()) {
        const tolvar::ReplyQuote &wire = chat.pinned();
        const QString text = qstr(wire.text());
        quote.name = qstr(wire.name());
        // Text recognised as encrypted is replaced whole by a translated notice, since nothing
        // here decrypts it. Other text still goes through _sanitizePreview, which cuts at an
        // envelope marker found partway through the string.
        quote.text = E2eeService::isEncrypted(text) ? l10n::tr("Старое зашифрованное сообщение")
                                                    : TolvarServiceImpl::_sanitizePreview(text);
        // The quote's own id wins over the bare one: pinned_message_id "7" with msg_id "9" gives
        // "9", while an empty msg_id leaves "7" in place.
        if (!wire.msg_id().empty()) quote.msgId = qstr(wire.msg_id());
    }
    return quote;
}

}  // namespace

// Guild channels pass through here too, because _snapshotFromPb hands over each one as a
// tolvar::Chat. A change to this mapping therefore also changes guild snapshots.
Chat TolvarServiceImpl::_chatFromProto(const tolvar::Chat &wire) {
    Chat c;
    c.id = qstr(wire.id());
    c.name = qstr(wire.name());
    c.av = qstr(wire.av());
    c.txt = qstr(wire.txt());
    c.avatarUrl = qstr(wire.avatar_url());
    c.online = wire.online();
    // The preview may contain an envelope, so it is cut at the marker before it reaches the model,
    // and the raw string is not kept.
    c.prev = _sanitizePreview(qstr(wire.prev()));
    c.time = qstr(wire.time());
    c.timeUnix = wire.time_unix();
    c.previewExpiresUnix = wire.preview_expires_unix();
    c.linkedChatId = qstr(wire.linked_chat_id());
    c.signMessages = wire.sign_messages();
    c.callsDisabled = wire.calls_disabled();
    c.topicsEnabled = wire.topics_enabled();
    c.topicsAdminsOnly = wire.topics_admins_only();
    c.unread = wire.unread();
    c.pin = wire.pin();
    c.mute = wire.mute();
    c.archived = wire.archived();
    c.peerId = qstr(wire.peer_id());
    c.pinnedMessageId = qstr(wire.pinned_message_id());
    // Its id can differ from pinnedMessageId: that field holds the bare wire id, while this quote
    // prefers the id delivered inside it.
    c.pinned = pinnedFromPb(wire);
    c.status = qstr(wire.status());
    c.statusAt = wire.status_at();
    c.group = wire.group();
    // No wire field is read for this, so a converted chat comes out unmarked whatever its kind
    // says.
    c.bot = false;
    c.kind = qstr(wire.kind());
    c.ownerId = qstr(wire.owner_id());
    c.description = qstr(wire.description());
    c.username = qstr(wire.username());
    c.saved = false;  // only the client's own saved-messages row is marked
    c.peerReadSeq = wire.peer_read_seq();
    c.lastSeq = wire.last_seq();
    c.lastOut = wire.last_out();
    c.guildId = qstr(wire.guild_id());
    c.parentId = qstr(wire.parent_id());
    c.position = wire.position();
    c.myPerms = wire.my_perms();
    c.mentionCount = wire.mention_count();
    c.draft = qstr(wire.draft());
    c.memberCount = wire.member_count();
    c.onlineCount = wire.online_count();
    c.verified = wire.verified();
    c.nameBadges.reserve(wire.name_badges_size());
    for (const std::string &badge : wire.name_badges()) c.nameBadges.append(qstr(badge));
    c.emojiStatus = qstr(wire.emoji_status());
    return c;
}

TopicInfo TolvarServiceImpl::_topicFromProto(const tolvar::Topic &wire) {
    TopicInfo t;
    t.id = qstr(wire.id());
    t.title = qstr(wire.title());
    t.icon = qstr(wire.icon());
    t.closed = wire.closed();
    t.createdAt = wire.created_at();
    // Without the presence check, a topic with no messages would get one converted from protobuf's
    // default instance instead of keeping lastMessage as constructed.
    if (wire.has_last_message()) t.lastMessage = _messageFromProto(wire.last_message());
    t.canManage = wire.can_manage();
    t.unread = wire.unread();
    t.peerReadSeq = wire.peer_read_seq();
    return t;
}

InviteLink TolvarServiceImpl::_inviteFromPb(const tolvar::InviteLinkPb &wire) {
    // Expiry, limit, use count and revocation are copied side by side without a verdict, so the
    // caller has to combine them to tell whether a link still works.
    return InviteLink{.token = qstr(wire.token()),
                      .expiresAt = wire.expires_at(),
                      .usageLimit = wire.usage_limit(),
                      .uses = wire.uses(),
                      .revoked = wire.revoked()};
}

StoryAuthor TolvarServiceImpl::_storyAuthorFromProto(const tolvar::StoryAuthor &wire) {
    StoryAuthor a;
    a.id = qstr(wire.id());
    a.name = qstr(wire.name());
    a.avatar = qstr(wire.avatar());
    // Missing initials become "?", so the author has something to show in place of a picture.
    a.initials = wire.initials().empty() ? QStringLiteral("?") : qstr(wire.initials());
    a.when = qstr(wire.when());
    a.slides.reserve(wire.slides_size());
    for (const tolvar::StorySlide &slide : wire.slides()) a.slides.append(_storySlideFromProto(slide));
    a.avatarUrl = qstr(wire.avatar_url());
    a.hasUnseen = wire.has_unseen();
    return a;
}

StorySlide TolvarServiceImpl::_storySlideFromProto(const tolvar::StorySlide &wire) {
    StorySlide s;
    s.id = qstr(wire.id());
    s.bg = qstr(wire.bg());
    s.caption = qstr(wire.caption());
    s.drawing = qstr(wire.drawing());
    // Derived from the drawing string, so s.drawing must be filled first.
    s.texts = storyTextFromDrawing(s.drawing);
    s.views = wire.views();
    // The larger of the two counters is shown rather than their sum: likes 3 and reactions 5 give
    // 5, and likes 5 with no reactions also gives 5.
    s.likes = std::max(wire.likes(), wire.reactions());
    s.liked = wire.liked();
    s.seen = wire.seen();
    // Only the video kind sets this; an unset or different kind reads as not a video.
    s.isVideo = wire.kind() == tolvar::STORY_KIND_VIDEO;
    s.mediaUrl = qstr(wire.media_url());
    s.thumbUrl = qstr(wire.thumb_url());
    s.durationMs = wire.duration_ms();
    s.createdAt = wire.created_at();
    s.expiresAt = wire.expires_at();
    s.privacy = qint64(wire.privacy());
    s.areas.reserve(wire.areas_size());
    for (const tolvar::StoryArea &area : wire.areas()) {
        s.areas.append(StoryArea{.kind = qstr(area.kind()),
                                 .x = area.x(),
                                 .y = area.y(),
                                 .w = area.w(),
                                 .h = area.h(),
                                 .userId = qstr(area.user_id()),
                                 .url = qstr(area.url()),
                                 .label = qstr(area.label())});
    }
    // Takes s.liked as well as the wire's reaction, so this must stay below the line that sets
    // liked.
    s.myReaction = StorySlide::myReactionFrom(qstr(wire.my_reaction()), s.liked);
    s.pinned = wire.pinned();
    s.expired = wire.expired();
    return s;
}

// The wire's "details" line is the model's album: the one further line a media activity carries.
Activity TolvarServiceImpl::_fromPb(const tolvar::Activity &wire) {
    // _toPb is the reverse mapping and has to be changed together with this one, or a field will
    // survive in one direction only.
    return Activity{.kind = qstr(wire.kind()),
                    .app = qstr(wire.app()),
                    .title = qstr(wire.title()),
                    .artist = qstr(wire.artist()),
                    .album = qstr(wire.details()),
                    .art = qstr(wire.art()),
                    .startedAt = wire.started_at(),
                    .endsAt = wire.ends_at(),
                    .actionUri = qstr(wire.action_uri())};
}

// Writes the same nine fields that _fromPb reads, with album going back into details. toStdString
// yields UTF-8, which protobuf string fields require.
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
