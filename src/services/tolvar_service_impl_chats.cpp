// The chat and message calls of the facade: read state, typing, edits, deletion, reactions, pins,
// forwards, polls, timed and scheduled texts, searches and lookups, translation, link previews,
// favourite GIFs, chat preferences and the rich-presence activity. Each wrapper builds its
// request, awaits one call and states its failure style in one place.

#include "services/tolvar_service_impl.h"

#include "crypto/e2ee_inner.h"
#include "crypto/e2ee_message_cache.h"
#include "crypto/e2ee_service.h"
#include "l10n/l10n.h"
#include "services/facade_convert_rules.h"
#include "services/facade_reply.h"
#include "services/facade_wire_helpers.h"
#include "services/rpc_bridge.h"
#include "util/log.h"

#include "chat.grpc.pb.h"

#include <QPointer>

#include <stdexcept>

namespace {

using ChatAsync = tolvar::ChatService::StubInterface::async_interface;
using facade_wire::addStrings;
using facade_wire::qstr;
using facade_wire::str;

// Sent as the limit of each messagePeople request. With full pages, 100 people would arrive as 40,
// 40 and 20.
constexpr int kMessagePeoplePageSize = 40;
// Caps one search. searchMessages has no cursor, so hits beyond the first 50 cannot be fetched
// through it.
constexpr int kMessageSearchLimit = 50;

// Shared by closing, voting and adding an option. The task is taken by value because it has to
// live in this frame until the reply arrives. An update without a poll gives an empty optional,
// the same value as a failure, but throws nothing. Errors from the call pass through to the
// wrapper around this task.
QCoro::Task<std::optional<PollData>> pollOf(QCoro::Task<tolvar::PollUpdate> call) {
    const tolvar::PollUpdate update = co_await std::move(call);
    if (!update.has_poll()) co_return std::nullopt;
    co_return TolvarServiceImpl::_pollFromPb(update.poll());
}

/// The fields that every user row has; `isFull` adds the profile (bio, pictures, badges, names).
UserResult userFromPb(const tolvar::UserResult &wire, bool isFull) {
    UserResult user;
    user.id = qstr(wire.id());
    user.name = qstr(wire.name());
    user.avatar = qstr(wire.avatar());
    user.initials = qstr(wire.initials());
    user.username = qstr(wire.username());
    // messagePeople passes false and gets these five fields only. The remaining ones keep their
    // defaults even if the wire filled them, so such a row must not be used to refresh a stored
    // profile.
    if (!isFull) return user;
    user.bio = qstr(wire.bio());
    user.avatarUrl = qstr(wire.avatar_url());
    user.bannerUrl = qstr(wire.banner_url());
    user.collectible = wire.collectible();
    user.banner = qstr(wire.banner());
    user.verified = wire.verified();
    for (const std::string &badge : wire.name_badges()) user.nameBadges.append(qstr(badge));
    for (const std::string &name : wire.usernames()) user.usernames.append(qstr(name));
    user.emojiStatus = qstr(wire.emoji_status());
    user.profileMusic = qstr(wire.profile_music());
    return user;
}

/// A search hit shows no presence: only a looked-up user carries it.
UserResult searchedUserFromPb(const tolvar::UserResult &wire) { return userFromPb(wire, true); }

// Starts from the full profile and adds the ban flag and the presence fields. Only getUser goes
// through here, so users found by searchUsers keep the defaults for these fields.
UserResult lookedUpUserFromPb(const tolvar::UserResult &wire) {
    UserResult user = userFromPb(wire, true);
    user.banned = wire.banned();
    user.online = wire.online();
    user.lastSeen = qstr(wire.last_seen());
    user.lastSeenAt = wire.last_seen_at();
    return user;
}

// The result is filled for any reply that arrives. An empty optional from getUser therefore comes
// from the fallback around this task.
QCoro::Task<std::optional<UserResult>> userOf(QCoro::Task<tolvar::UserResult> call) {
    co_return lookedUpUserFromPb(co_await std::move(call));
}

QCoro::Task<QList<GroupResult>> groupsOf(QCoro::Task<tolvar::SearchGroupsResponse> call) {
    // The reply is kept as a local because the loop below holds references into it.
    const tolvar::SearchGroupsResponse reply = co_await std::move(call);
    QList<GroupResult> groups;
    groups.reserve(reply.groups_size());
    for (const tolvar::GroupResult &wire : reply.groups()) {
        groups.append(GroupResult{.id = qstr(wire.id()),
                                  .name = qstr(wire.name()),
                                  .username = qstr(wire.username()),
                                  .av = qstr(wire.av()),
                                  .txt = qstr(wire.txt()),
                                  .avatarUrl = qstr(wire.avatar_url()),
                                  .members = wire.members(),
                                  .channel = wire.channel()});
    }
    co_return groups;
}

// Turns a reply into a preview worth showing, or into nothing. unfurlLink returns an empty
// optional for a failed call as well, so its caller handles both cases alike.
QCoro::Task<std::optional<LinkPreview>> previewOf(QCoro::Task<tolvar::LinkPreview> call) {
    const tolvar::LinkPreview wire = co_await std::move(call);
    LinkPreview preview{.url = qstr(wire.url()),
                        .title = qstr(wire.title()),
                        .description = qstr(wire.description()),
                        .imageUrl = qstr(wire.image_url()),
                        .siteName = qstr(wire.site_name()),
                        .kind = wire.kind().empty() ? QStringLiteral("web") : qstr(wire.kind()),
                        .slug = qstr(wire.slug())};
    // An address, a site name or a kind alone does not make a card. A reply with only a url and a
    // site name gives nothing, while one with only an image is kept.
    if (preview.title.isEmpty() && preview.description.isEmpty() && preview.imageUrl.isEmpty()) co_return std::nullopt;
    co_return preview;
}

QCoro::Task<QList<GifData>> gifsOf(QCoro::Task<tolvar::FavoriteGifList> call) {
    const tolvar::FavoriteGifList reply = co_await std::move(call);
    QList<GifData> gifs;
    gifs.reserve(reply.gifs_size());
    for (const tolvar::GifData &gif : reply.gifs()) gifs.append(TolvarServiceImpl::_gifFromProto(gif));
    co_return gifs;
}

// Keeps the order of the reply and takes hasMore from the service instead of deriving it from the
// number of messages. No message is looked up in the encrypted-text cache here, unlike in
// searchMessages.
QCoro::Task<HistoryPage> threadOf(QCoro::Task<tolvar::MessageList> call) {
    const tolvar::MessageList reply = co_await std::move(call);
    HistoryPage page{.hasMore = reply.has_more()};
    page.messages.reserve(reply.messages_size());
    for (const tolvar::Message &message : reply.messages())
        page.messages.append(TolvarServiceImpl::_messageFromProto(message));
    co_return page;
}

}  // namespace

// ---- read state, typing, preferences: log and carry on ----

QCoro::Task<> TolvarServiceImpl::markRead(QString chatId, int count, qint64 upToSeq) {
    // Both a number of messages and the highest sequence number read are sent, and neither is
    // compared with the other here. A failure is logged and does not reach the caller, so
    // returning is no proof that the service recorded the read state.
    tolvar::MarkReadRequest request;
    request.set_chat_id(str(chatId));
    request.set_count(count);
    request.set_up_to_seq(upToSeq);
    co_await logAndCarryOn("markRead", _chat->unary(&ChatAsync::MarkRead, "MarkRead", std::move(request)));
}

QCoro::Task<> TolvarServiceImpl::markUnread(QString chatId, bool unread) {
    tolvar::MarkUnreadRequest request;
    request.set_chat_id(str(chatId));
    request.set_unread(unread);
    co_await logAndCarryOn("markUnread", _chat->unary(&ChatAsync::MarkUnread, "MarkUnread", std::move(request)));
}

// client_id is filled with _connectionId here and in the message changes and poll calls below. It
// names this connection, not the user.
QCoro::Task<> TolvarServiceImpl::sendTyping(QString chatId, QString action) {
    tolvar::TypingRequest request;
    request.set_chat_id(str(chatId));
    request.set_client_id(str(_connectionId));
    request.set_action(str(action));
    co_await logAndCarryOn("sendTyping", _chat->unary(&ChatAsync::SendTyping, "SendTyping", std::move(request)));
}

// The three flags are sent together, so a caller changing one must pass the current values of the
// others. They are also easy to mix up: the arguments (false, true, false) mean not archived,
// muted and not pinned.
QCoro::Task<> TolvarServiceImpl::setChatPrefs(QString chatId, bool archived, bool mute, bool pin) {
    tolvar::SetChatPrefsRequest request;
    request.set_chat_id(str(chatId));
    request.set_pin(pin);
    request.set_mute(mute);
    request.set_archived(archived);
    co_await logAndCarryOn("setChatPrefs", _chat->unary(&ChatAsync::SetChatPrefs, "SetChatPrefs", std::move(request)));
}

// ---- message changes: log and rethrow ----

QCoro::Task<> TolvarServiceImpl::editMessage(QString chatId, QString messageId, QString text) {
    // The service object can be destroyed, or switch accounts, while the call is pending. The
    // QPointer reveals the first and the saved generation the second. Both must be captured before
    // the first co_await, as later they would describe the new state.
    QPointer<TolvarServiceImpl> self(this);
    const qint64 generation = _generation;
    tolvar::EditMessageRequest request;
    request.set_chat_id(str(chatId));
    request.set_message_id(str(messageId));
    request.set_text(str(text));
    request.set_client_id(str(_connectionId));
    // Holds whatever the try block throws, so that logging and rethrowing happen in one place
    // after the handler. The exception for a changed account takes the same path as a failed call.
    // It follows that an exception from editMessage does not prove that the message is unchanged
    // on the server.
    std::exception_ptr failure;
    try {
        co_await _chat->unary(&ChatAsync::EditMessage, "EditMessage", std::move(request));
        // The edit landed, but for an account this window no longer shows.
        if (!self || _generation != generation) throw std::runtime_error("Account changed during edit");
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    logFail("editMessage", failure);
    std::rethrow_exception(failure);
}

QCoro::Task<> TolvarServiceImpl::deleteMessage(QString chatId, QString messageId) {
    tolvar::DeleteMessageRequest request;
    request.set_chat_id(str(chatId));
    request.set_message_id(str(messageId));
    request.set_client_id(str(_connectionId));
    co_await logAndRethrow("deleteMessage",
                           _chat->unary(&ChatAsync::DeleteMessage, "DeleteMessage", std::move(request)));
}

QCoro::Task<> TolvarServiceImpl::reactMessage(QString chatId, QString messageId, QString emoji) {
    tolvar::ReactMessageRequest request;
    request.set_chat_id(str(chatId));
    request.set_message_id(str(messageId));
    request.set_emoji(str(emoji));
    request.set_client_id(str(_connectionId));
    co_await logAndRethrow("reactMessage", _chat->unary(&ChatAsync::ReactMessage, "ReactMessage", std::move(request)));
}

QCoro::Task<> TolvarServiceImpl::pinMessage(QString chatId, QString messageId) {
    tolvar::PinMessageRequest request;
    request.set_chat_id(str(chatId));
    request.set_message_id(str(messageId));
    request.set_client_id(str(_connectionId));
    co_await logAndRethrow("pinMessage", _chat->unary(&ChatAsync::PinMessage, "PinMessage", std::move(request)));
}

// Takes no message id, because the request names just the chat. Pinning, in contrast, names the
// message.
QCoro::Task<> TolvarServiceImpl::unpinMessage(QString chatId) {
    tolvar::UnpinMessageRequest request;
    request.set_chat_id(str(chatId));
    request.set_client_id(str(_connectionId));
    co_await logAndRethrow("unpinMessage", _chat->unary(&ChatAsync::UnpinMessage, "UnpinMessage", std::move(request)));
}

QCoro::Task<> TolvarServiceImpl::clearHistory(QString chatId) {
    tolvar::ClearHistoryRequest request;
    request.set_chat_id(str(chatId));
    request.set_client_id(str(_connectionId));
    co_await logAndRethrow("clearHistory", _chat->unary(&ChatAsync::ClearHistory, "ClearHistory", std::move(request)));
}

// ---- forwards and polls ----

QCoro::Task<bool> TolvarServiceImpl::forwardMessages(QString fromChatId, QStringList messageIds, QStringList toChatIds,
                                                     bool hideCaptions, bool hideChannelSignature, bool hideSender) {
    tolvar::ForwardRequest request;
    request.set_from_chat_id(str(fromChatId));
    addStrings(request.mutable_message_ids(), messageIds);
    addStrings(request.mutable_to_chat_ids(), toChatIds);
    // Hiding the sender and hiding captions are independent flags on the request. Hiding the
    // channel signature is not a flag here, as it selects the method below.
    request.set_hide_sender(hideSender);
    request.set_hide_captions(hideCaptions);
    // The method carries the signature choice; the request's own field stays unset.
    QCoro::Task<tolvar::Empty> call =
        hideChannelSignature
            ? _chat->unary(&ChatAsync::ForwardUnsignedChannelPost, "ForwardUnsignedChannelPost", std::move(request))
            : _chat->unary(&ChatAsync::ForwardMessages, "ForwardMessages", std::move(request));
    // Only one branch of the conditional runs, so the request is moved exactly once. Three
    // messages to two chats make one request with three and two ids, and a single true or false
    // covers them all. On false the caller cannot tell which chat failed.
    co_return co_await silently(completes(std::move(call)), false);
}

QCoro::Task<std::optional<PollData>> TolvarServiceImpl::closePoll(QString chatId, QString messageId) {
    tolvar::ClosePollRequest request;
    request.set_chat_id(str(chatId));
    request.set_message_id(str(messageId));
    request.set_client_id(str(_connectionId));
    co_return co_await logAndGiveNothing("closePoll",
                                         pollOf(_chat->unary(&ChatAsync::ClosePoll, "ClosePoll", std::move(request))),
                                         std::optional<PollData>());
}

// Returns the poll as it stands after the vote, for the caller to show in place of the old one. An
// empty optional means that there is nothing new to show, so the old poll should stay.
QCoro::Task<std::optional<PollData>> TolvarServiceImpl::votePoll(QString chatId, QString messageId,
                                                                 QStringList optionIds) {
    tolvar::VotePollRequest request;
    request.set_chat_id(str(chatId));
    request.set_message_id(str(messageId));
    addStrings(request.mutable_option_ids(), optionIds);
    request.set_client_id(str(_connectionId));
    co_return co_await logAndGiveNothing("votePoll",
                                         pollOf(_chat->unary(&ChatAsync::VotePoll, "VotePoll", std::move(request))),
                                         std::optional<PollData>());
}

QCoro::Task<std::optional<PollData>> TolvarServiceImpl::addPollOption(QString chatId, QString messageId, QString text) {
    tolvar::AddPollOptionRequest request;
    request.set_chat_id(str(chatId));
    request.set_message_id(str(messageId));
    request.set_text(str(text));
    request.set_client_id(str(_connectionId));
    co_return co_await logAndGiveNothing(
        "addPollOption", pollOf(_chat->unary(&ChatAsync::AddPollOption, "AddPollOption", std::move(request))),
        std::optional<PollData>());
}

// ---- timed and scheduled texts: errors propagate ----

QCoro::Task<> TolvarServiceImpl::submitTimedText(QString chatId, QString text, TimedTextOptions options) {
    // One message is built for both ways of sending, and publishAt then decides between them.
    // Fields common to both must be set before that branch, because each path moves the message
    // away.
    tolvar::SendRequest message;
    message.set_chat_id(str(chatId));
    message.set_text(str(text));
    message.set_client_msg_id(str(options.clientMsgId));
    message.set_hide_channel_signature(options.hideChannelSignature);
    message.set_thread_root_id(str(options.threadRootId));
    message.set_ttl_seconds(options.ttlSeconds);
    // mutable_reply would mark the quote as present, so it is touched only when there is one.
    if (options.reply) *message.mutable_reply() = facade_wire::replyQuoteToPb(*options.reply);
    // Without a publishing time the text goes out at once with its lifetime, and completion of the
    // call is the only sign of success. The state check further down applies to scheduled items
    // alone.
    if (!options.publishAt) {
        co_await _chat->unary(&ChatAsync::SendExpiring, "SendExpiring", std::move(message));
        co_return;
    }
    tolvar::ScheduleTextRequest request;
    *request.mutable_message() = std::move(message);
    // The wire takes whole seconds, so milliseconds are dropped: 1700000000999 ms becomes
    // 1700000000. scheduledTexts reads the value back with the matching seconds function, and the
    // two must use the same unit.
    request.set_publish_unix(options.publishAt->toSecsSinceEpoch());
    const tolvar::ScheduledItem item =
        co_await _chat->unary(&ChatAsync::ScheduleText, "ScheduleText", std::move(request));
    // A reply that arrived may still report a refusal. "sent" is accepted next to "pending", so an
    // item already published when the reply comes back is no failure. Any other state, including
    // an empty one, throws with a text for the user.
    if (item.state() != "pending" && item.state() != "sent")
        throw ServiceRefused(l10n::tr("Не удалось отправить сообщение"));
}

// The id is the one that scheduledTexts puts into each entry, not the id of a chat message. A
// failure reaches the caller.
QCoro::Task<> TolvarServiceImpl::cancelScheduledText(QString id) {
    tolvar::CancelScheduledRequest request;
    request.set_id(str(id));
    co_await _chat->unary(&ChatAsync::CancelScheduled, "CancelScheduled", std::move(request));
}

QCoro::Task<QList<ScheduledText>> TolvarServiceImpl::scheduledTexts(QString chatId) {
    QPointer<TolvarServiceImpl> self(this);
    const qint64 generation = _generation;
    tolvar::ScheduledListRequest request;
    request.set_chat_id(str(chatId));
    const tolvar::ScheduledList reply =
        co_await _chat->unary(&ChatAsync::ListScheduled, "ListScheduled", std::move(request));
    // The order of the test matters: a destroyed service makes self null, and the short circuit
    // then keeps _generation from being read through a dead object. The check also comes before
    // _messageCache is used, so the cache cannot belong to another account.
    if (!self || _generation != generation) throw std::runtime_error("session changed");
    // This copy of the shared pointer keeps the cache alive across the awaits in the loop, even if
    // the service lets go of its own pointer meanwhile.
    const std::shared_ptr<E2eeMessageCache> cache = _messageCache;
    QList<ScheduledText> texts;
    texts.reserve(reply.items_size());
    for (const tolvar::ScheduledItem &item : reply.items()) {
        QString text = qstr(item.text());
        if (E2eeService::isEncrypted(text)) {
            // A scheduled text is known by its encrypted form only.
            const std::optional<QString> cached = co_await cache->get(QString(), text);
            // Each cache lookup may suspend, so the check is repeated after it. If the account
            // changed at the third text, the whole call throws and the texts already collected are
            // dropped.
            if (!self || _generation != generation) throw std::runtime_error("session changed");
            // A cached text is still in its inner form, and decode takes the readable body out of
            // it. If the cache has nothing, a translated placeholder is shown, so the entry stays
            // in the list and can still be cancelled by its id.
            text = cached ? E2eeInner::decode(*cached).body : l10n::tr("Зашифрованное сообщение");
        }
        texts.append(ScheduledText{.at = QDateTime::fromSecsSinceEpoch(item.publish_unix()),
                                   .failed = item.state() == "failed",
                                   .id = qstr(item.id()),
                                   .text = std::move(text)});
    }
    co_return texts;
}

// Awaited without a wrapper, so an error reaches the caller. A caller that treats view counts as
// unimportant has to catch it itself.
QCoro::Task<> TolvarServiceImpl::recordPostViews(QString chatId, QStringList messageIds) {
    tolvar::ViewedChannelPosts request;
    request.set_chat_id(str(chatId));
    addStrings(request.mutable_message_ids(), messageIds);
    co_await _chat->unary(&ChatAsync::RecordPostViews, "RecordPostViews", std::move(request));
}

// Fetches one page of the people behind a message. To continue, the caller passes the returned
// nextUserId as afterUserId of the next call and keeps the same emoji, since the cursor belongs to
// that list. Errors propagate, so a failed page is not mistaken for the end.
QCoro::Task<ReactionVotersPage> TolvarServiceImpl::messagePeople(QString chatId, QString messageId, QString afterUserId,
                                                                 QString emoji) {
    tolvar::MessagePeopleRequest request;
    request.set_chat_id(str(chatId));
    request.set_message_id(str(messageId));
    request.set_emoji(str(emoji));
    request.set_after_user_id(str(afterUserId));
    request.set_limit(kMessagePeoplePageSize);
    const tolvar::MessagePeoplePage reply =
        co_await _chat->unary(&ChatAsync::GetMessagePeople, "GetMessagePeople", std::move(request));
    ReactionVotersPage page{.nextUserId = qstr(reply.next_user_id())};
    page.users.reserve(reply.users_size());
    for (const tolvar::UserResult &user : reply.users()) page.users.append(userFromPb(user, false));
    co_return page;
}

// beforeSeq and limit select the part of the thread to load. A failure gives a default page with
// no messages, which the caller cannot tell from an empty thread.
QCoro::Task<HistoryPage> TolvarServiceImpl::getThread(QString chatId, QString rootMessageId, qint64 beforeSeq,
                                                      int limit) {
    tolvar::GetThreadRequest request;
    request.set_chat_id(str(chatId));
    request.set_root_message_id(str(rootMessageId));
    request.set_before_seq(beforeSeq);
    request.set_limit(limit);
    co_return co_await silently(threadOf(_chat->unary(&ChatAsync::GetThread, "GetThread", std::move(request))),
                                HistoryPage{});
}

// ---- lookups and search ----

QCoro::Task<QList<UserResult>> TolvarServiceImpl::searchUsers(QString query) {
    tolvar::SearchUsersRequest request;
    // "@name" finds the user named "name"; only one "@" belongs to the syntax.
    request.set_query(str(query.startsWith(QLatin1Char('@')) ? query.mid(1) : query));
    const tolvar::SearchUsersResponse reply =
        co_await _chat->unary(&ChatAsync::SearchUsers, "SearchUsers", std::move(request));
    QList<UserResult> users;
    users.reserve(reply.users_size());
    for (const tolvar::UserResult &user : reply.users()) users.append(searchedUserFromPb(user));
    co_return users;
}

// The query is sent exactly as typed, without the "@" handling of searchUsers. A failure gives an
// empty list here, whereas searchUsers lets the error through, so a caller that runs both needs a
// handler for the users only.
QCoro::Task<QList<GroupResult>> TolvarServiceImpl::searchGroups(QString query) {
    tolvar::SearchGroupsRequest request;
    request.set_query(str(query));
    co_return co_await silently(groupsOf(_chat->unary(&ChatAsync::SearchGroups, "SearchGroups", std::move(request))),
                                QList<GroupResult>());
}

QCoro::Task<QList<MessageHit>> TolvarServiceImpl::searchMessages(QString query) {
    QPointer<TolvarServiceImpl> self(this);
    const qint64 generation = _generation;
    tolvar::SearchMessagesRequest request;
    request.set_query(str(query));
    request.set_limit(kMessageSearchLimit);
    // Everything up to the finished list is inside the try, so an error in the call, in a cache
    // lookup or in a conversion ends in the same empty list. No partial result is returned.
    try {
        const tolvar::SearchMessagesResponse reply =
            co_await _chat->unary(&ChatAsync::SearchMessages, "SearchMessages", std::move(request));
        const std::shared_ptr<E2eeMessageCache> cache = _messageCache;
        QList<MessageHit> hits;
        hits.reserve(reply.hits_size());
        for (const tolvar::MessageHit &hit : reply.hits()) {
            // A changed account ends the search with an empty list instead of an exception, unlike
            // in scheduledTexts, because hits of one account must not appear under another. The
            // test is repeated after the cache lookup, which may suspend.
            if (!self || _generation != generation) co_return QList<MessageHit>();
            Message message = _messageFromProto(hit.message());
            // Messages without text, and those whose text is not encrypted, skip the lookup and go
            // into the result as converted.
            if (message.text && E2eeService::isEncrypted(*message.text)) {
                // Only a text opened before can be shown; search opens nothing.
                const std::optional<QString> cached =
                    co_await cache->get(message.id.value_or(QString()), *message.text, !message.edited);
                if (!self || _generation != generation) co_return QList<MessageHit>();
                // A miss is replaced by the fixed old-encrypted text and then takes the same route
                // as a hit: decode reads the inner form and applyTo writes it into the message.
                // The hit therefore stays in the list, but its encrypted text is not shown.
                E2eeInner::decode(cached.value_or(facade_rules::kOldEncryptedText.toString())).applyTo(message);
            }
            hits.append(MessageHit{.chatId = qstr(hit.chat_id()), .message = std::move(message)});
        }
        if (!self || _generation != generation) co_return QList<MessageHit>();
        co_return hits;
    } catch (...) {}
    co_return QList<MessageHit>();
}

// Gives the full profile with presence, through lookedUpUserFromPb. An empty optional covers every
// failure, so it must not be read as proof that the user does not exist.
QCoro::Task<std::optional<UserResult>> TolvarServiceImpl::getUser(QString userId) {
    tolvar::GetUserRequest request;
    request.set_user_id(str(userId));
    co_return co_await silently(userOf(_chat->unary(&ChatAsync::GetUser, "GetUser", std::move(request))),
                                std::optional<UserResult>());
}

// Takes the id of a user, not of a chat, and the chat to open comes from the reply. Errors
// propagate, as there is no fallback Chat.
QCoro::Task<Chat> TolvarServiceImpl::createChat(QString userId) {
    tolvar::CreateChatRequest request;
    request.set_user_id(str(userId));
    const tolvar::CreateChatResponse reply =
        co_await _chat->unary(&ChatAsync::CreateChat, "CreateChat", std::move(request));
    co_return _chatFromProto(reply.chat());
}

QCoro::Task<std::optional<TranslationResult>> TolvarServiceImpl::translateText(QString text, QString targetLang) {
    // An encrypted text, or an opened one still in its wrapped form, never leaves the device.
    if (E2eeService::isEncrypted(text) || E2eeInner::isWrapped(text)) co_return std::nullopt;
    tolvar::TranslateRequest request;
    request.set_text(str(text));
    request.set_target_lang(str(targetLang));
    request.set_source_lang(std::string());
    try {
        const tolvar::TranslateResponse reply =
            co_await _chat->unary(&ChatAsync::Translate, "Translate", std::move(request));
        // The caller does not choose the source language. The one that the service detected is
        // returned next to the text, and ok is set to mark a real translation.
        co_return TranslationResult{
            .text = qstr(reply.translated_text()), .sourceLang = qstr(reply.detected_source_lang()), .ok = true};
    } catch (const RpcError &e) {
        // Unreachable: the caller stops offering translation for now.
        if (e.code == RpcCode::Unavailable) co_return TranslationResult{};
    } catch (...) {}
    co_return std::nullopt;
}

QCoro::Task<std::optional<LinkPreview>> TolvarServiceImpl::unfurlLink(QString url) {
    tolvar::UnfurlRequest request;
    request.set_url(str(url));
    co_return co_await silently(previewOf(_chat->unary(&ChatAsync::UnfurlLink, "UnfurlLink", std::move(request))),
                                std::optional<LinkPreview>());
}

// A failed call gives an empty list, which looks the same as having no favourites. It should not
// be used to clear a list that is stored locally.
QCoro::Task<QList<GifData>> TolvarServiceImpl::listFavoriteGifs() {
    co_return co_await silently(gifsOf(_chat->unary(&ChatAsync::ListFavoriteGifs, "ListFavoriteGifs", tolvar::Empty())),
                                QList<GifData>());
}

QCoro::Task<bool> TolvarServiceImpl::toggleFavoriteGif(GifData gif) {
    tolvar::ToggleFavoriteGifRequest request;
    // A built-in tile's emoji, label and background stay on this device.
    tolvar::GifData *wire = request.mutable_gif();
    wire->set_id(str(gif.id));
    wire->set_url(str(gif.url));
    wire->set_preview_url(str(gif.previewUrl));
    wire->set_width(facade_wire::int32Field(gif.width, "gif width"));
    wire->set_height(facade_wire::int32Field(gif.height, "gif height"));
    wire->set_title(str(gif.title));
    const tolvar::ToggleFavoriteGifResponse reply =
        co_await _chat->unary(&ChatAsync::ToggleFavoriteGif, "ToggleFavoriteGif", std::move(request));
    // Returns the state after the toggle: true if the GIF is now a favourite, false if it no
    // longer is. Failures throw instead of returning false, which keeps false unambiguous.
    co_return reply.favorited();
}

QCoro::Task<> TolvarServiceImpl::setActivity(Activity activity) {
    tolvar::SetActivityRequest request;
    *request.mutable_activity() = _toPb(activity);
    // Presence is a side matter, so a failed call is dropped without a log entry or an error. The
    // conversion above stands outside the try, and an exception from it would still reach the
    // caller.
    try {
        co_await _chat->unary(&ChatAsync::SetActivity, "SetActivity", std::move(request));
    } catch (...) {}
}
