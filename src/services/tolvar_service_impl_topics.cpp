// The forum topic calls (switching topics on, listing, creating, editing, deleting, marking
// read), the comment threads of channel posts, channel statistics and suggested posts.

#include "services/tolvar_service_impl.h"

#include "services/facade_wire_helpers.h"
#include "services/facade_reply.h"
#include "services/rpc_bridge.h"

#include "chat.grpc.pb.h"

#include <QPointer>

namespace {

using ChatAsync = tolvar::ChatService::StubInterface::async_interface;

using facade_wire::qstr;
using facade_wire::str;

// Gives convertReply a free function to call for the single topic that creating and updating
// return.
TopicInfo topicFromPb(const tolvar::Topic &wire) { return TolvarServiceImpl::_topicFromProto(wire); }

std::optional<DiscussionInfo> discussionFromPb(const tolvar::DiscussionInfo &wire) {
    // A post without a discussion group has no comment thread.
    if (wire.group_id().empty()) return std::nullopt;
    // From here on the result is filled, even when the thread has no comments yet.
    DiscussionInfo info;
    info.groupId = qstr(wire.group_id());
    info.rootMessageId = qstr(wire.root_message_id());
    info.commentCount = wire.comment_count();
    info.canComment = wire.can_comment();
    for (const std::string &avatar : wire.recent_avatars()) info.recentAvatars.append(qstr(avatar));
    // Set only if the reply carries the post; reading it regardless would yield a default message
    // that looks like a real, empty one.
    if (wire.has_root_message()) info.rootMessage = TolvarServiceImpl::_messageFromProto(wire.root_message());
    return info;
}

// Days and posts keep the order of the reply; nothing is sorted or filled in for days the server
// leaves out.
ChannelStatistics statisticsFromPb(const tolvar::ChannelStatsPage &wire) {
    ChannelStatistics statistics;
    statistics.trackingSince = qstr(wire.tracking_since());
    statistics.days.reserve(wire.days_size());
    for (const tolvar::ChannelStatsDay &day : wire.days())
        statistics.days.append({.date = qstr(day.date()), .joined = day.joined(), .left = day.left()});
    statistics.posts.reserve(wire.posts_size());
    for (const tolvar::ChannelPostStat &post : wire.posts()) {
        statistics.posts.append({.id = qstr(post.message_id()),
                                 .postedAt = post.posted_at(),
                                 .reactions = post.reactions(),
                                 .title = qstr(post.title()),
                                 .views = post.views()});
    }
    // Handed on unchanged; it is the reply's counterpart to the beforeSeq that channelStatistics
    // sends.
    statistics.nextBeforeSeq = wire.next_before_seq();
    return statistics;
}

// No suggestions give an empty list, which is a valid answer: listSuggestions reports a failed
// call by an exception.
QList<SuggestionPost> suggestionsFromPb(const tolvar::SuggestionList &wire) {
    QList<SuggestionPost> suggestions;
    suggestions.reserve(wire.suggestions_size());
    for (const tolvar::SuggestionPost &suggestion : wire.suggestions()) {
        suggestions.append({.id = qstr(suggestion.id()),
                            .authorName = qstr(suggestion.author_name()),
                            .text = qstr(suggestion.text())});
    }
    return suggestions;
}

// Shared by both ways of approving and by rejecting, which differ in the method called and not in
// what they send.
tolvar::SuggestionActionRequest suggestionRequest(const QString &chatId, const QString &suggestionId) {
    tolvar::SuggestionActionRequest request;
    request.set_chat_id(str(chatId));
    request.set_suggestion_id(str(suggestionId));
    return request;
}

}  // namespace

// Both flags are always sent, adminsOnly also when topics are being switched off. A failure
// reaches the awaiting caller.
QCoro::Task<> TolvarServiceImpl::setTopicsEnabled(QString chatId, bool enabled, bool adminsOnly) {
    tolvar::SetTopicsEnabledRequest request;
    request.set_chat_id(str(chatId));
    request.set_enabled(enabled);
    request.set_admins_only(adminsOnly);
    co_await _chatClient().unary(&ChatAsync::SetTopicsEnabled, "SetTopicsEnabled", std::move(request));
}

// An empty result covers a failed call, a vanished service and an account switch alike. The body
// has its own try block, and not silently as elsewhere, because it awaits twice and uses the
// service between the waits.
QCoro::Task<std::optional<TopicsPage>> TolvarServiceImpl::listTopics(QString chatId) {
    // Kept for the checks after each wait; reading _generation through a destroyed object would be
    // invalid, so self is always tested first.
    QPointer<TolvarServiceImpl> self(this);
    const qint64 generation = _generation;
    tolvar::ListTopicsRequest request;
    request.set_chat_id(str(chatId));
    try {
        const tolvar::TopicList reply =
            co_await _chatClient().unary(&ChatAsync::ListTopics, "ListTopics", std::move(request));
        // The page belongs to the account that asked for it.
        if (!self || _generation != generation) co_return std::nullopt;
        // Filled only locally and returned whole, so a failure halfway never shows a half-built
        // page.
        TopicsPage page;
        if (reply.has_general_last_message()) {
            // The general topic's last message is shown opened, like a history page of one.
            QList<Message> general;
            // The decryption works on lists, so the single message is wrapped in one and taken out
            // again below.
            general.append(_messageFromProto(reply.general_last_message()));
            const QList<Message> opened = co_await _decryptList(std::move(general));
            // Decrypting suspends as well, so the check made after the call no longer holds and
            // has to be repeated.
            if (!self || _generation != generation) co_return std::nullopt;
            // An empty list back leaves the last message unset; calling first on it would be
            // invalid.
            if (!opened.isEmpty()) page.generalLastMessage = opened.first();
        }
        page.topics.reserve(reply.topics_size());
        for (const tolvar::Topic &topic : reply.topics()) page.topics.append(_topicFromProto(topic));
        page.canCreate = reply.can_create();
        page.canManage = reply.can_manage();
        page.generalUnread = reply.general_unread();
        page.generalPeerReadSeq = reply.general_peer_read_seq();
        page.generalTitle = qstr(reply.general_title());
        page.generalIcon = qstr(reply.general_icon());
        page.generalClosed = reply.general_closed();
        co_return page;
    } catch (...) {
        // Any failure, of the call or of the conversion, leaves the topics as they were shown.
    }
    // Reached only through the catch, since every path through the try block returns by itself.
    co_return std::nullopt;
}

// Returns the topic as the server describes it, not as it was asked for, so callers should show
// the returned title and icon. A failure throws.
QCoro::Task<TopicInfo> TolvarServiceImpl::createTopic(QString chatId, QString title, QString icon) {
    tolvar::CreateTopicRequest request;
    request.set_chat_id(str(chatId));
    request.set_title(str(title));
    request.set_icon(str(icon));
    co_return co_await convertReply(_chatClient().unary(&ChatAsync::CreateTopic, "CreateTopic", std::move(request)),
                                    topicFromPb);
}

// Title, icon and closed state are all sent every time, and nothing marks a field as unchanged. To
// close a topic only, a caller passes its present title and icon along with closed set to true.
QCoro::Task<TopicInfo> TolvarServiceImpl::updateTopic(QString chatId, QString topicId, QString title, QString icon,
                                                      bool closed) {
    tolvar::UpdateTopicRequest request;
    request.set_chat_id(str(chatId));
    request.set_topic_id(str(topicId));
    request.set_title(str(title));
    request.set_icon(str(icon));
    request.set_closed(closed);
    co_return co_await convertReply(_chatClient().unary(&ChatAsync::UpdateTopic, "UpdateTopic", std::move(request)),
                                    topicFromPb);
}

// Completes without a value; a refused or failed deletion arrives as an exception, so a caller
// should remove the topic from view only after the await.
QCoro::Task<> TolvarServiceImpl::deleteTopic(QString chatId, QString topicId) {
    tolvar::DeleteTopicRequest request;
    request.set_chat_id(str(chatId));
    request.set_topic_id(str(topicId));
    co_await _chatClient().unary(&ChatAsync::DeleteTopic, "DeleteTopic", std::move(request));
}

// Unlike most void calls here this one does not throw for a failed call, so it can be fired while
// reading without a handler. The bool from silently is dropped on purpose.
QCoro::Task<> TolvarServiceImpl::markTopicRead(QString chatId, QString topicId, qint64 seq) {
    tolvar::MarkTopicReadRequest request;
    request.set_chat_id(str(chatId));
    request.set_topic_id(str(topicId));
    request.set_seq(seq);
    // The next read mark or the topics' refresh repairs a lost one.
    co_await silently(completes(_chatClient().unary(&ChatAsync::MarkTopicRead, "MarkTopicRead", std::move(request))),
                      false);
}

// The group id is sent as given, an empty one included, and a failure is passed on to the caller.
QCoro::Task<> TolvarServiceImpl::setDiscussionGroup(QString chatId, QString groupId) {
    tolvar::SetDiscussionGroupRequest request;
    request.set_chat_id(str(chatId));
    request.set_group_id(str(groupId));
    co_await _chatClient().unary(&ChatAsync::SetDiscussionGroup, "SetDiscussionGroup", std::move(request));
}

// An empty result has two causes that the caller cannot tell apart: the call failed, or the post
// has no discussion group. In both cases there is no thread to open.
QCoro::Task<std::optional<DiscussionInfo>> TolvarServiceImpl::getDiscussion(QString chatId, QString postId) {
    tolvar::GetDiscussionRequest request;
    request.set_chat_id(str(chatId));
    request.set_post_id(str(postId));
    co_return co_await silently(
        convertReply(_chatClient().unary(&ChatAsync::GetDiscussion, "GetDiscussion", std::move(request)),
                     discussionFromPb),
        std::optional<DiscussionInfo>());
}

// The days and the starting point go out as given, with no clamping here. A failure throws, so
// that it is not mistaken for a channel without any activity.
QCoro::Task<ChannelStatistics> TolvarServiceImpl::channelStatistics(QString chatId, qint64 beforeSeq, int days) {
    tolvar::ChannelStatsRequest request;
    request.set_chat_id(str(chatId));
    request.set_days(days);
    request.set_before_seq(beforeSeq);
    co_return co_await convertReply(
        _chatClient().unary(&ChatAsync::GetChannelStats, "GetChannelStats", std::move(request)), statisticsFromPb);
}

// Throws on failure, which keeps an empty list meaning that nothing is waiting.
QCoro::Task<QList<SuggestionPost>> TolvarServiceImpl::listSuggestions(QString chatId) {
    tolvar::ListSuggestionsRequest request;
    request.set_chat_id(str(chatId));
    co_return co_await convertReply(
        _chatClient().unary(&ChatAsync::ListSuggestions, "ListSuggestions", std::move(request)), suggestionsFromPb);
}

// Only the chat and the text are sent; the reply is not used, so the new suggestion's id is not
// known here and comes with the next listSuggestions.
QCoro::Task<> TolvarServiceImpl::suggestPost(QString chatId, QString text) {
    tolvar::SuggestPostRequest request;
    request.set_chat_id(str(chatId));
    request.set_text(str(text));
    co_await _chatClient().unary(&ChatAsync::SuggestPost, "SuggestPost", std::move(request));
}

QCoro::Task<> TolvarServiceImpl::approveSuggestion(QString chatId, QString suggestionId, bool hideChannelSignature) {
    // The method carries the signature choice; the request's own flag stays unset.
    if (hideChannelSignature) {
        // The choice must be made by method because both requests are identical: calling the other
        // one with the same ids would approve the post with the channel's signature.
        co_await _chatClient().unary(&ChatAsync::ApproveUnsignedSuggestion, "ApproveUnsignedSuggestion",
                                     suggestionRequest(chatId, suggestionId));
    } else {
        co_await _chatClient().unary(&ChatAsync::ApproveSuggestion, "ApproveSuggestion",
                                     suggestionRequest(chatId, suggestionId));
    }
}

// Takes the same ids as approving. A failure throws, so the suggestion should stay in the list
// until the await has finished.
QCoro::Task<> TolvarServiceImpl::rejectSuggestion(QString chatId, QString suggestionId) {
    co_await _chatClient().unary(&ChatAsync::RejectSuggestion, "RejectSuggestion",
                                 suggestionRequest(chatId, suggestionId));
}
