// The story calls on the stories service: the feed with its publishing quota, one user's stories
// and the own archive, publishing, views, reactions, reports, viewers, pinning, deleting and the
// close-friends list.

#include "services/tolvar_service_impl.h"

#include "models/story_payload.h"

#include "services/facade_reply.h"
#include "services/facade_wire_helpers.h"
#include "services/rpc_bridge.h"

#include "stories.grpc.pb.h"

#include <QPointer>

#include <limits>

namespace {

using StoriesAsync = tolvar::StoriesService::StubInterface::async_interface;

using facade_wire::addStrings;
using facade_wire::qstr;
using facade_wire::str;

// Builds the whole message before the call starts. The duration and the lifetime go through
// int32Field with a label naming the field, not through a bare cast, because the wire fields are
// narrower integers.
tolvar::CreateStoryRequest publishRequest(const StoryPublish &publish) {
    tolvar::CreateStoryRequest request;
    request.set_bg(str(publish.bg));
    request.set_caption(str(publish.caption));
    // The text overlays have no request field of their own: they are turned into JSON and packed
    // together with the drawing, so whoever reads this field has to unpack both.
    request.set_drawing(str(packStoryPayload(publish.drawing, storyTextJson(publish.texts))));
    request.set_kind(publish.isVideo ? tolvar::STORY_KIND_VIDEO : tolvar::STORY_KIND_IMAGE);
    request.set_media(str(publish.media));
    // The server makes the thumbnail; denied users and areas are not offered by the creator.
    request.set_thumb(std::string());
    request.set_duration_ms(facade_wire::int32Field(publish.durationMs, "story duration"));
    // The range test has to come before the cast. A wide value such as 4294967297 would become 1
    // when narrowed to int and could then pass IsValid as a real privacy level; the short-circuit
    // keeps the cast from seeing it.
    const bool isKnownPrivacy = publish.privacy >= 0 && publish.privacy <= std::numeric_limits<int>::max() &&
                                tolvar::StoryPrivacy_IsValid(static_cast<int>(publish.privacy));
    // A number the enum does not know still goes out, but as UNSPECIFIED, so the server never
    // receives an arbitrary value from here.
    request.set_privacy(isKnownPrivacy ? static_cast<tolvar::StoryPrivacy>(publish.privacy)
                                       : tolvar::STORY_PRIVACY_UNSPECIFIED);
    addStrings(request.mutable_allow_user_ids(), publish.allowUserIds);
    request.set_ttl_hours(facade_wire::int32Field(publish.ttlHours, "story lifetime"));
    request.set_client_story_id(str(publish.clientStoryId));
    request.set_pinned(publish.pinned);
    request.set_channel_id(str(publish.channelId));
    return request;
}

// Converter for getUserStories and getStoryArchive. It always fills the optional; an empty one
// comes from the fallback those callers hand to silently, so empty means that the call failed.
std::optional<StoryAuthor> authorFromPb(const tolvar::StoryAuthor &wire) {
    return TolvarServiceImpl::_storyAuthorFromProto(wire);
}

// Without this test the protobuf accessor would hand back a default slide for a missing one, and
// the caller would take an empty story for the published one.
std::optional<StorySlide> createdSlide(const tolvar::CreateStoryResponse &reply) {
    if (!reply.has_slide()) return std::nullopt;
    return TolvarServiceImpl::_storySlideFromProto(reply.slide());
}

// The result is always filled, even for a story with no viewers: an empty list means nobody is
// listed, while getStoryViewers gives an empty optional when the call fails.
std::optional<QList<StoryViewerInfo>> viewersFromPb(const tolvar::StoryViewersResponse &reply) {
    QList<StoryViewerInfo> viewers;
    viewers.reserve(reply.viewers_size());
    for (const tolvar::StoryViewerInfo &wire : reply.viewers()) {
        // Read once so that it can be tested and used. A viewer without initials gets "?", which
        // leaves the avatar placeholder with something to draw.
        const QString initials = qstr(wire.initials());
        viewers.append(StoryViewerInfo{.id = qstr(wire.id()),
                                       .name = qstr(wire.name()),
                                       .avatar = qstr(wire.avatar()),
                                       .initials = initials.isEmpty() ? QStringLiteral("?") : initials,
                                       .liked = wire.liked(),
                                       .reaction = qstr(wire.reaction())});
    }
    return viewers;
}

// As with the viewers, an empty list is a valid answer and stays distinct from the empty optional
// of a failed getCloseFriends.
std::optional<QStringList> userIdsFromPb(const tolvar::CloseFriends &reply) {
    QStringList userIds;
    userIds.reserve(reply.user_ids_size());
    for (const std::string &userId : reply.user_ids()) userIds.append(qstr(userId));
    return userIds;
}

}  // namespace

// Puts the quota back to its default value, which drops the channel ids that getStories stored
// from an earlier feed.
void TolvarServiceImpl::_resetStoryState() { _storyQuota = StoryQuota(); }

// The call is not wrapped in silently, so a failure reaches the caller as an exception and the
// stored quota stays as it was.
QCoro::Task<QList<StoryAuthor>> TolvarServiceImpl::getStories() {
    // Both are taken before the wait: the service may be destroyed or the account switched while
    // the coroutine is suspended, and neither could be noticed afterwards without them.
    QPointer<TolvarServiceImpl> self(this);
    const qint64 generation = _generation;
    const tolvar::StoriesResponse reply =
        co_await _stories->unary(&StoriesAsync::GetStories, "GetStories", tolvar::Empty());
    // The quota belongs to the account that asked: a feed that arrives after a switch leaves the
    // new account's quota alone.
    if (self && _generation == generation) {
        // Built aside and moved in as a whole, so a channel missing from this reply does not
        // survive from the last one.
        StoryQuota quota;
        quota.publishChannelIds.reserve(reply.publish_channel_ids_size());
        for (const std::string &channelId : reply.publish_channel_ids())
            quota.publishChannelIds.append(qstr(channelId));
        _storyQuota = std::move(quota);
    }
    // The authors are returned even when the quota was skipped. The conversion below is static, so
    // it works without the service object; a use of any member here would need the check above.
    QList<StoryAuthor> authors;
    authors.reserve(reply.authors_size());
    for (const tolvar::StoryAuthor &wire : reply.authors()) authors.append(_storyAuthorFromProto(wire));
    co_return authors;
}

// A failed call becomes an empty optional and no exception, unlike in getStories.
QCoro::Task<std::optional<StoryAuthor>> TolvarServiceImpl::getUserStories(QString userId) {
    tolvar::UserStoriesRequest request;
    request.set_user_id(str(userId));
    co_return co_await silently(
        convertReply(_stories->unary(&StoriesAsync::GetUserStories, "GetUserStories", std::move(request)),
                     authorFromPb),
        std::optional<StoryAuthor>());
}

// The request is empty, so nothing sent here names a user; the reply has the same author form as
// getUserStories and shares its converter.
QCoro::Task<std::optional<StoryAuthor>> TolvarServiceImpl::getStoryArchive() {
    co_return co_await silently(
        convertReply(_stories->unary(&StoriesAsync::GetStoryArchive, "GetStoryArchive", tolvar::Empty()), authorFromPb),
        std::optional<StoryAuthor>());
}

// An empty result means the call succeeded but its reply carried no slide. A failed call throws
// instead, so a caller must handle both.
QCoro::Task<std::optional<StorySlide>> TolvarServiceImpl::publishStory(StoryPublish publish) {
    const tolvar::CreateStoryResponse reply =
        co_await _stories->unary(&StoriesAsync::PublishStory, "PublishStory", publishRequest(publish));
    co_return createdSlide(reply);
}

// A failure is passed on to whoever awaits the task; a caller that does not care has to swallow it
// itself.
QCoro::Task<> TolvarServiceImpl::viewStory(QString authorId, QString slideId) {
    tolvar::ViewStoryRequest request;
    request.set_author_id(str(authorId));
    request.set_slide_id(str(slideId));
    co_await _stories->unary(&StoriesAsync::ViewStory, "ViewStory", std::move(request));
}

// True says only that the call completed, since the reply is not looked at; any failure gives
// false without its reason. The report, pin, delete and close-friends setters below work the same
// way.
QCoro::Task<bool> TolvarServiceImpl::reactStory(QString slideId, QString emoji) {
    tolvar::ReactStoryRequest request;
    request.set_slide_id(str(slideId));
    request.set_emoji(str(emoji));
    co_return co_await silently(completes(_stories->unary(&StoriesAsync::ReactStory, "ReactStory", std::move(request))),
                                false);
}

QCoro::Task<bool> TolvarServiceImpl::reportStory(QString slideId, QString reason) {
    tolvar::ReportStoryRequest request;
    request.set_slide_id(str(slideId));
    request.set_reason(str(reason));
    co_return co_await silently(
        completes(_stories->unary(&StoriesAsync::ReportStory, "ReportStory", std::move(request))), false);
}

// Sends the wanted state and not a toggle, so repeating the call asks for the same result.
QCoro::Task<bool> TolvarServiceImpl::setStoryPinned(QString slideId, bool pinned) {
    tolvar::SetStoryPinnedRequest request;
    request.set_slide_id(str(slideId));
    request.set_pinned(pinned);
    co_return co_await silently(
        completes(_stories->unary(&StoriesAsync::SetStoryPinned, "SetStoryPinned", std::move(request))), false);
}

QCoro::Task<bool> TolvarServiceImpl::deleteStory(QString slideId) {
    tolvar::DeleteStoryRequest request;
    request.set_slide_id(str(slideId));
    co_return co_await silently(
        completes(_stories->unary(&StoriesAsync::DeleteStory, "DeleteStory", std::move(request))), false);
}

// Callers should test the optional before the list: empty optional for a failed call, empty list
// for no viewers.
QCoro::Task<std::optional<QList<StoryViewerInfo>>> TolvarServiceImpl::getStoryViewers(QString slideId) {
    tolvar::StoryViewersRequest request;
    request.set_slide_id(str(slideId));
    co_return co_await silently(
        convertReply(_stories->unary(&StoriesAsync::GetStoryViewers, "GetStoryViewers", std::move(request)),
                     viewersFromPb),
        std::optional<QList<StoryViewerInfo>>());
}

QCoro::Task<std::optional<QStringList>> TolvarServiceImpl::getCloseFriends() {
    co_return co_await silently(
        convertReply(_stories->unary(&StoriesAsync::GetCloseFriends, "GetCloseFriends", tolvar::Empty()),
                     userIdsFromPb),
        std::optional<QStringList>());
}

// Sends the given ids in one message of the type that getCloseFriends receives. An empty list is
// sent too, as a message without ids.
QCoro::Task<bool> TolvarServiceImpl::setCloseFriends(QStringList userIds) {
    tolvar::CloseFriends request;
    addStrings(request.mutable_user_ids(), userIds);
    co_return co_await silently(
        completes(_stories->unary(&StoriesAsync::SetCloseFriends, "SetCloseFriends", std::move(request))), false);
}
