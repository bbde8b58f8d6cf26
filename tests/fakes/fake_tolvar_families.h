/*
 * Lets tests script and inspect service calls without a network. A mixin overrides the virtual
 * calls of one family and passes name and arguments to Scripted, which records them at once and
 * starts a coroutine. The coroutine waits at the name's gate if there is one, then takes the next
 * queued step and returns its value, throws its error or yields a default. Script, gates and
 * record live in the one Scripted base, so mixins stacked over it share them. Plain state queries
 * return public fields that the test sets, and leave no record.
 */
#pragma once
// In-memory fakes of the facade's call families, for state tests that need no socket. Every call
// is recorded (name and arguments) and answered from a script: the next reply queued for that
// name, else a failure queued for it, else a default value. A call can be held until the test
// releases it, to look at the state while the call is in flight.
//
//   FakeChatCalls chats;                        // one family
//   FakeTolvarService service;                  // all of them, for AppState::service
//   service.reply("getUser", std::optional<UserResult>(user));
//   service.hold("getUser");  ...  service.release("getUser");
//   service.calls("getUser")  // the argument lists, oldest first

#include "services/tolvar_service.h"
#include "state/completion.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>

#include <any>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace fakes {

/// One recorded call.
struct RecordedCall {
    // The C++ method name, which is also the key for scripting and holding it; a misspelt name in
    // a test matches nothing and raises no error.
    QString name;
    // In parameter order, defaults included: fetchHistory("c") on the fake leaves "c", 0, 0. A
    // struct or optional sits in its QVariant under its own type and is read back with value<T>().
    QVariantList args;
};

/// The script and the record of one fake; `Interface` is the family (or TolvarService) it
/// stands in for. The mixins below implement the calls on top of it.
template <class Interface>
class Scripted : public Interface {
public:
    /// Queues the answer of the next `name` call. `value` has the call's result type exactly.
    template <class R>
    void reply(const QString &name, R value) {
        // Replies and failures of a name share one queue, so reply, fail, reply answer three calls
        // in exactly that order. The type is stored with the value: queueing a bare UserResult for
        // getUser, whose result is std::optional<UserResult>, makes that call throw
        // std::bad_any_cast.
        _script[name].append(Step{std::any(std::move(value)), nullptr});
    }
    /// Queues a failure for the next `name` call.
    void fail(const QString &name, std::exception_ptr error) { _script[name].append(Step{{}, std::move(error)}); }
    /// Holds every `name` call at its start until release(name).
    void hold(const QString &name) {
        // A second hold keeps the gate that is there. Replacing it would leave calls already
        // waiting on the old gate out of reach of release().
        if (!_gates.contains(name)) _gates.insert(name, std::make_shared<Completion>());
    }
    // `take` removes the entries, so calls made afterwards pass freely. A name that is not held
    // yields null and an empty list, which makes the release a no-op. The local copies keep the
    // gates alive while they complete.
    void release(const QString &name) {
        if (auto gate = _gates.take(name)) gate->complete();
        for (const auto &gate : _parked.take(name)) gate->complete();
    }
    /// Lets later `name` calls through while the ones held so far wait on for release(name).
    void stopHolding(const QString &name) {
        // Example: hold, call A, stopHolding, call B, release. A waits on the parked gate, B finds
        // no gate and runs through, and release() completes A. A further hold() in between opens a
        // new gate, and the one release() then frees both groups.
        if (auto gate = _gates.take(name)) _parked[name].append(std::move(gate));
    }

    /// Every call in order.
    const QList<RecordedCall> &allCalls() const { return _calls; }
    /// The argument lists of the `name` calls, oldest first.
    QList<QVariantList> calls(const QString &name) const {
        QList<QVariantList> out;
        for (const RecordedCall &call : _calls) {
            if (call.name == name) out.append(call.args);
        }
        return out;
    }
    // Counts held calls too, because the record is made before the wait.
    int callCount(const QString &name) const { return static_cast<int>(calls(name).size()); }

protected:
    // An ordinary function rather than a coroutine, so the record and the choice of gate happen
    // during the call itself, whatever the caller does with the task. A hold() that comes later
    // does not stop this call, and a stopHolding() does not let it go.
    template <class R, class... Args>
    QCoro::Task<R> answer(const char *name, Args... args) {
        const QString key = QString::fromLatin1(name);
        // `fromValue` wraps each argument in one QVariant, so a list stays a single entry instead
        // of being spread over the record.
        _calls.append(RecordedCall{key, QVariantList{QVariant::fromValue(args)...}});
        return _answer<R>(key, _gates.value(key));
    }

private:
    struct Step {
        std::any value;
        std::exception_ptr error;
    };

    // Takes its parameters by value: they move into the coroutine frame and outlast the caller,
    // whose own variables may be gone when a held call resumes.
    template <class R>
    QCoro::Task<R> _answer(QString key, std::shared_ptr<Completion> gate) {
        // The frame's shared_ptr keeps the gate alive during the wait; the QPointer handed over
        // owns nothing, and release() removes the gate from the hash.
        if (gate) co_await Completion::wait(QPointer<Completion>(gate.get()));
        // The step is taken when the call goes on, so a held call gets what is queued by then.
        Step step;
        // A step is used up by the call that takes it. When the queue has run dry, calls fall back
        // to the default, so a result wanted twice has to be queued twice.
        if (auto it = _script.find(key); it != _script.end() && !it->isEmpty()) step = it->takeFirst();
        // Thrown inside the coroutine, so the failure reaches the caller where it awaits the task,
        // not where it makes the call.
        if (step.error) std::rethrow_exception(step.error);
        // A void call has no value to cast. A reply() queued for it is used up and ignored, which
        // can let one call succeed before a queued failure.
        if constexpr (!std::is_void_v<R>) {
            if (step.value.has_value()) co_return std::any_cast<R>(std::move(step.value));
            // An empty optional or list, false, 0 or a default-constructed struct. Calls that
            // report success as bool therefore look refused until the test queues true.
            co_return R{};
        }
    }

    QHash<QString, QList<Step>> _script;
    QHash<QString, std::shared_ptr<Completion>> _gates;
    // Gates closed to new calls but still awaited by older ones. A list, since hold() and
    // stopHolding() can alternate several times before one release().
    QHash<QString, QList<std::shared_ptr<Completion>>> _parked;
    QList<RecordedCall> _calls;
};

// Answers the session queries from public fields and scripts the rest. connect() and reconnect()
// leave fakeStreamLive as it is, so a test that wants a live stream sets the field itself.
template <class Base>
class FakeSessionMixin : public Base {
public:
    QString fakeConnectionId = QStringLiteral("fake-connection");
    std::optional<QString> fakeUserId{};
    // Starts at 1 and goes up by one with setMyUserId, even when the id stays the same.
    qint64 fakeGeneration = 1;
    bool fakeStreamLive = false;

    QString connectionId() const override { return fakeConnectionId; }
    std::optional<QString> myUserId() const override { return fakeUserId; }
    qint64 generation() const override { return fakeGeneration; }
    bool streamLive() const override { return fakeStreamLive; }
    /// Binds the account and moves the generation on, like the real facade.
    QCoro::Task<> setMyUserId(QString userId) override {
        // An empty id unbinds the account. The fields change before the scripted part starts, so
        // the new id and generation are visible even while the call is held or when it fails.
        fakeUserId = userId.isEmpty() ? std::nullopt : std::optional<QString>(userId);
        ++fakeGeneration;
        // `this->template` is needed because Base is a template parameter: without `this->` the
        // inherited name is not looked up there, and without `template` the `<` would be read as
        // less-than.
        return this->template answer<void>("setMyUserId", userId);
    }
    QCoro::Task<> connect() override { return this->template answer<void>("connect"); }
    QCoro::Task<> reconnect() override { return this->template answer<void>("reconnect"); }
};

// Scripts sending, fetching and drafts. Nothing links the calls: a text sent here does not turn up
// in a later fetchHistory unless the test queues a page with it.
template <class Base>
class FakeSendMixin : public Base {
public:
    // Client message ids for which sendFailedTransiently answers true. The test fills it; a
    // failure queued for sendText adds nothing here.
    QSet<QString> fakeTransientFailures;

    bool sendFailedTransiently(const QString &clientMsgId) const override {
        return fakeTransientFailures.contains(clientMsgId);
    }
    QCoro::Task<std::optional<Message>> sendText(QString chatId, QString text, SendTextOptions options = {}) override {
        return this->template answer<std::optional<Message>>("sendText", chatId, text, options);
    }
    // Both arguments are recorded as std::optional, so a test can tell one left out from an
    // explicit 0.
    QCoro::Task<QList<Chat>> fetchChats(std::optional<qint64> beforeTimeUnix = std::nullopt,
                                        std::optional<int> limit = std::nullopt) override {
        return this->template answer<QList<Chat>>("fetchChats", beforeTimeUnix, limit);
    }
    // Default arguments follow the static type: a call through a reference to the interface takes
    // the defaults declared there, not the zeros given here. Records of both kinds of call match
    // only while the two declarations agree.
    QCoro::Task<HistoryPage> fetchHistory(QString chatId, qint64 beforeSeq = 0, int limit = 0) override {
        return this->template answer<HistoryPage>("fetchHistory", chatId, beforeSeq, limit);
    }
    QCoro::Task<HistoryPage> lookupHistory(QString chatId, qint64 beforeSeq, int limit, QString query = {},
                                           QString materialKind = {}) override {
        return this->template answer<HistoryPage>("lookupHistory", chatId, beforeSeq, limit, query, materialKind);
    }
    QCoro::Task<> setDraft(QString chatId, QString draft) override {
        return this->template answer<void>("setDraft", chatId, draft);
    }
};

// Scripts chat and message calls with no state of its own: pinning, editing or deleting leaves
// only a record, and the test queues whatever a later query should show.
template <class Base>
class FakeChatMixin : public Base {
public:
    QCoro::Task<> markRead(QString chatId, int count, qint64 upToSeq) override {
        return this->template answer<void>("markRead", chatId, count, upToSeq);
    }
    QCoro::Task<> markUnread(QString chatId, bool unread) override {
        return this->template answer<void>("markUnread", chatId, unread);
    }
    QCoro::Task<> sendTyping(QString chatId, QString action = {}) override {
        return this->template answer<void>("sendTyping", chatId, action);
    }
    // Three neighbouring bools that the compiler cannot tell apart: archived is at index 1 of the
    // record, mute at 2 and pin at 3. The order has to stay the same as in the interface.
    QCoro::Task<> setChatPrefs(QString chatId, bool archived, bool mute, bool pin) override {
        return this->template answer<void>("setChatPrefs", chatId, archived, mute, pin);
    }
    QCoro::Task<> editMessage(QString chatId, QString messageId, QString text) override {
        return this->template answer<void>("editMessage", chatId, messageId, text);
    }
    QCoro::Task<> deleteMessage(QString chatId, QString messageId) override {
        return this->template answer<void>("deleteMessage", chatId, messageId);
    }
    QCoro::Task<> reactMessage(QString chatId, QString messageId, QString emoji) override {
        return this->template answer<void>("reactMessage", chatId, messageId, emoji);
    }
    QCoro::Task<> pinMessage(QString chatId, QString messageId) override {
        return this->template answer<void>("pinMessage", chatId, messageId);
    }
    QCoro::Task<> unpinMessage(QString chatId) override { return this->template answer<void>("unpinMessage", chatId); }
    QCoro::Task<> clearHistory(QString chatId) override { return this->template answer<void>("clearHistory", chatId); }
    // The result is false unless true is queued. The id lists are single entries at indexes 1 and
    // 2, and the three flags follow at 3 to 5, recorded as false when left out of a call on the
    // fake.
    QCoro::Task<bool> forwardMessages(QString fromChatId, QStringList messageIds, QStringList toChatIds,
                                      bool hideCaptions = false, bool hideChannelSignature = false,
                                      bool hideSender = false) override {
        return this->template answer<bool>("forwardMessages", fromChatId, messageIds, toChatIds, hideCaptions,
                                           hideChannelSignature, hideSender);
    }
    // The three poll calls have the same result type but separate queues, so a poll queued for
    // votePoll does not answer closePoll or addPollOption.
    QCoro::Task<std::optional<PollData>> closePoll(QString chatId, QString messageId) override {
        return this->template answer<std::optional<PollData>>("closePoll", chatId, messageId);
    }
    QCoro::Task<std::optional<PollData>> votePoll(QString chatId, QString messageId, QStringList optionIds) override {
        return this->template answer<std::optional<PollData>>("votePoll", chatId, messageId, optionIds);
    }
    QCoro::Task<std::optional<PollData>> addPollOption(QString chatId, QString messageId, QString text) override {
        return this->template answer<std::optional<PollData>>("addPollOption", chatId, messageId, text);
    }
    QCoro::Task<> submitTimedText(QString chatId, QString text, TimedTextOptions options = {}) override {
        return this->template answer<void>("submitTimedText", chatId, text, options);
    }
    QCoro::Task<> cancelScheduledText(QString id) override {
        return this->template answer<void>("cancelScheduledText", id);
    }
    QCoro::Task<QList<ScheduledText>> scheduledTexts(QString chatId) override {
        return this->template answer<QList<ScheduledText>>("scheduledTexts", chatId);
    }
    QCoro::Task<> recordPostViews(QString chatId, QStringList messageIds) override {
        return this->template answer<void>("recordPostViews", chatId, messageIds);
    }
    // `afterUserId` comes before `emoji`, at indexes 2 and 3. Both are strings, so a swap would
    // compile and show only in the record.
    QCoro::Task<ReactionVotersPage> messagePeople(QString chatId, QString messageId, QString afterUserId,
                                                  QString emoji) override {
        return this->template answer<ReactionVotersPage>("messagePeople", chatId, messageId, afterUserId, emoji);
    }
    QCoro::Task<HistoryPage> getThread(QString chatId, QString rootMessageId, qint64 beforeSeq = 0,
                                       int limit = 50) override {
        return this->template answer<HistoryPage>("getThread", chatId, rootMessageId, beforeSeq, limit);
    }
    QCoro::Task<QList<UserResult>> searchUsers(QString query) override {
        return this->template answer<QList<UserResult>>("searchUsers", query);
    }
    QCoro::Task<QList<GroupResult>> searchGroups(QString query) override {
        return this->template answer<QList<GroupResult>>("searchGroups", query);
    }
    QCoro::Task<QList<MessageHit>> searchMessages(QString query) override {
        return this->template answer<QList<MessageHit>>("searchMessages", query);
    }
    QCoro::Task<std::optional<UserResult>> getUser(QString userId) override {
        return this->template answer<std::optional<UserResult>>("getUser", userId);
    }
    // The result is a plain Chat, so without a script the caller gets a default-constructed one
    // instead of an empty optional. A test that goes on to use the chat has to queue one.
    QCoro::Task<Chat> createChat(QString userId) override { return this->template answer<Chat>("createChat", userId); }
    QCoro::Task<std::optional<TranslationResult>> translateText(QString text, QString targetLang) override {
        return this->template answer<std::optional<TranslationResult>>("translateText", text, targetLang);
    }
    QCoro::Task<std::optional<LinkPreview>> unfurlLink(QString url) override {
        return this->template answer<std::optional<LinkPreview>>("unfurlLink", url);
    }
    QCoro::Task<QList<GifData>> listFavoriteGifs() override {
        return this->template answer<QList<GifData>>("listFavoriteGifs");
    }
    QCoro::Task<bool> toggleFavoriteGif(GifData gif) override {
        return this->template answer<bool>("toggleFavoriteGif", gif);
    }
    QCoro::Task<> setActivity(Activity activity) override {
        return this->template answer<void>("setActivity", activity);
    }
};

// Scripts the management of chats, members and invites. No rights are checked: a call is refused
// only if the test queues a failure or leaves it an empty or false result.
template <class Base>
class FakeAdminMixin : public Base {
public:
    // An unscripted call yields nullopt, not an empty list. To answer with no members, queue a
    // std::optional<QList<ChatMember>> that holds an empty list.
    QCoro::Task<std::optional<QList<ChatMember>>> getChatMembers(QString chatId, QString query,
                                                                 QString filter = QStringLiteral("all")) override {
        return this->template answer<std::optional<QList<ChatMember>>>("getChatMembers", chatId, query, filter);
    }
    QCoro::Task<std::optional<ChatAdminState>> getChatAdminState(QString chatId) override {
        return this->template answer<std::optional<ChatAdminState>>("getChatAdminState", chatId);
    }
    QCoro::Task<std::optional<QString>> setChatUsername(QString chatId, QString username) override {
        return this->template answer<std::optional<QString>>("setChatUsername", chatId, username);
    }
    QCoro::Task<> setChatInfo(QString chatId, QString name, QString description) override {
        return this->template answer<void>("setChatInfo", chatId, name, description);
    }
    QCoro::Task<> setChatAvatar(QString chatId, QString avatarUrl) override {
        return this->template answer<void>("setChatAvatar", chatId, avatarUrl);
    }
    // Eight entries: the chat, two ints, then five bools at indexes 3 to 7 in the order history,
    // signatures, calls, hidden members, readers.
    QCoro::Task<> setChatSettings(QString chatId, int slowmodeSeconds, int autodeleteDays, bool historyVisible,
                                  bool signMessages, bool callsDisabled, bool membersHidden,
                                  bool readersVisible) override {
        return this->template answer<void>("setChatSettings", chatId, slowmodeSeconds, autodeleteDays, historyVisible,
                                           signMessages, callsDisabled, membersHidden, readersVisible);
    }
    QCoro::Task<> setDefaultPermissions(QString chatId, qint64 perms) override {
        return this->template answer<void>("setDefaultPermissions", chatId, perms);
    }
    QCoro::Task<> banMember(QString chatId, QString userId) override {
        return this->template answer<void>("banMember", chatId, userId);
    }
    QCoro::Task<> unbanMember(QString chatId, QString userId) override {
        return this->template answer<void>("unbanMember", chatId, userId);
    }
    // Restricting and lifting share one name and one queue; the flag at index 4 tells them apart
    // in the record.
    QCoro::Task<> restrictMember(QString chatId, QString userId, qint64 perms, qint64 untilMs,
                                 bool lift = false) override {
        return this->template answer<void>("restrictMember", chatId, userId, perms, untilMs, lift);
    }
    // Only `admin` at index 2 separates a promotion from a demotion. A call on the fake that stops
    // there records rights 0, an empty title and false.
    QCoro::Task<> setMemberRole(QString chatId, QString userId, bool admin, qint64 rights = 0,
                                QString title = QString(), bool anon = false) override {
        return this->template answer<void>("setMemberRole", chatId, userId, admin, rights, title, anon);
    }
    QCoro::Task<> setMemberTag(QString chatId, QString userId, QString label, quint32 rgb) override {
        return this->template answer<void>("setMemberTag", chatId, userId, label, rgb);
    }
    QCoro::Task<> transferOwnership(QString chatId, QString userId) override {
        return this->template answer<void>("transferOwnership", chatId, userId);
    }
    QCoro::Task<> addMembers(QString chatId, QStringList userIds) override {
        return this->template answer<void>("addMembers", chatId, userIds);
    }
    QCoro::Task<std::optional<QString>> removeMember(QString chatId, QString userId) override {
        return this->template answer<std::optional<QString>>("removeMember", chatId, userId);
    }
    QCoro::Task<QList<AdminActionEntry>> getRecentActions(QString chatId) override {
        return this->template answer<QList<AdminActionEntry>>("getRecentActions", chatId);
    }
    QCoro::Task<Chat> createGroup(QString name, QString description, QStringList memberIds, QString kind) override {
        return this->template answer<Chat>("createGroup", name, description, memberIds, kind);
    }
    QCoro::Task<bool> deleteOwnedGroup(QString chatId) override {
        return this->template answer<bool>("deleteOwnedGroup", chatId);
    }
    QCoro::Task<QList<InviteLink>> listInviteLinks(QString chatId) override {
        return this->template answer<QList<InviteLink>>("listInviteLinks", chatId);
    }
    // Expiry and usage limit are recorded, not applied: joinByInvite and previewInvite answer from
    // their own scripts, whatever was created or revoked.
    QCoro::Task<std::optional<InviteLink>> createInviteLink(QString chatId, qint64 expiresAt, int usageLimit) override {
        return this->template answer<std::optional<InviteLink>>("createInviteLink", chatId, expiresAt, usageLimit);
    }
    QCoro::Task<> revokeInviteLink(QString chatId, QString token) override {
        return this->template answer<void>("revokeInviteLink", chatId, token);
    }
    QCoro::Task<std::optional<InvitePreview>> previewInvite(QString token) override {
        return this->template answer<std::optional<InvitePreview>>("previewInvite", token);
    }
    QCoro::Task<std::optional<Chat>> joinByInvite(QString token) override {
        return this->template answer<std::optional<Chat>>("joinByInvite", token);
    }
};

// Scripts the story calls; the quota alone is a plain field. Publishing or deleting a slide
// changes neither the quota nor what getStories returns.
template <class Base>
class FakeStoryMixin : public Base {
public:
    QCoro::Task<QList<StoryAuthor>> getStories() override {
        return this->template answer<QList<StoryAuthor>>("getStories");
    }
    StoryQuota fakeStoryQuota{};

    // Answered at once from the field, so it cannot be held and does not appear in allCalls().
    StoryQuota storyQuota() const override { return fakeStoryQuota; }
    QCoro::Task<std::optional<StoryAuthor>> getUserStories(QString userId) override {
        return this->template answer<std::optional<StoryAuthor>>("getUserStories", userId);
    }
    QCoro::Task<std::optional<StoryAuthor>> getStoryArchive() override {
        return this->template answer<std::optional<StoryAuthor>>("getStoryArchive");
    }
    QCoro::Task<std::optional<StorySlide>> publishStory(StoryPublish publish) override {
        return this->template answer<std::optional<StorySlide>>("publishStory", publish);
    }
    QCoro::Task<> viewStory(QString authorId, QString slideId) override {
        return this->template answer<void>("viewStory", authorId, slideId);
    }
    QCoro::Task<bool> reactStory(QString slideId, QString emoji) override {
        return this->template answer<bool>("reactStory", slideId, emoji);
    }
    QCoro::Task<bool> reportStory(QString slideId, QString reason) override {
        return this->template answer<bool>("reportStory", slideId, reason);
    }
    QCoro::Task<bool> setStoryPinned(QString slideId, bool pinned) override {
        return this->template answer<bool>("setStoryPinned", slideId, pinned);
    }
    QCoro::Task<bool> deleteStory(QString slideId) override {
        return this->template answer<bool>("deleteStory", slideId);
    }
    QCoro::Task<std::optional<QList<StoryViewerInfo>>> getStoryViewers(QString slideId) override {
        return this->template answer<std::optional<QList<StoryViewerInfo>>>("getStoryViewers", slideId);
    }
    QCoro::Task<std::optional<QStringList>> getCloseFriends() override {
        return this->template answer<std::optional<QStringList>>("getCloseFriends");
    }
    // Does not feed getCloseFriends: a test that saves the list and reads it again queues the
    // second answer itself.
    QCoro::Task<bool> setCloseFriends(QStringList userIds) override {
        return this->template answer<bool>("setCloseFriends", userIds);
    }
};

// Scripts topics, discussions, suggestions and statistics. The mixin adds no state, so topics
// created here are not listed by listTopics, and an approved suggestion stays in listSuggestions
// until the test queues a shorter list.
template <class Base>
class FakeTopicMixin : public Base {
public:
    QCoro::Task<> setTopicsEnabled(QString chatId, bool enabled, bool adminsOnly) override {
        return this->template answer<void>("setTopicsEnabled", chatId, enabled, adminsOnly);
    }
    QCoro::Task<std::optional<TopicsPage>> listTopics(QString chatId) override {
        return this->template answer<std::optional<TopicsPage>>("listTopics", chatId);
    }
    // Does not echo the arguments: without a script the TopicInfo is default-constructed, and the
    // title and icon passed in are found only in the record.
    QCoro::Task<TopicInfo> createTopic(QString chatId, QString title, QString icon) override {
        return this->template answer<TopicInfo>("createTopic", chatId, title, icon);
    }
    QCoro::Task<TopicInfo> updateTopic(QString chatId, QString topicId, QString title, QString icon,
                                       bool closed) override {
        return this->template answer<TopicInfo>("updateTopic", chatId, topicId, title, icon, closed);
    }
    QCoro::Task<> deleteTopic(QString chatId, QString topicId) override {
        return this->template answer<void>("deleteTopic", chatId, topicId);
    }
    QCoro::Task<> markTopicRead(QString chatId, QString topicId, qint64 seq) override {
        return this->template answer<void>("markTopicRead", chatId, topicId, seq);
    }
    QCoro::Task<> setDiscussionGroup(QString chatId, QString groupId) override {
        return this->template answer<void>("setDiscussionGroup", chatId, groupId);
    }
    QCoro::Task<std::optional<DiscussionInfo>> getDiscussion(QString chatId, QString postId) override {
        return this->template answer<std::optional<DiscussionInfo>>("getDiscussion", chatId, postId);
    }
    QCoro::Task<ChannelStatistics> channelStatistics(QString chatId, qint64 beforeSeq, int days) override {
        return this->template answer<ChannelStatistics>("channelStatistics", chatId, beforeSeq, days);
    }
    QCoro::Task<QList<SuggestionPost>> listSuggestions(QString chatId) override {
        return this->template answer<QList<SuggestionPost>>("listSuggestions", chatId);
    }
    QCoro::Task<> suggestPost(QString chatId, QString text) override {
        return this->template answer<void>("suggestPost", chatId, text);
    }
    QCoro::Task<> approveSuggestion(QString chatId, QString suggestionId, bool hideChannelSignature) override {
        return this->template answer<void>("approveSuggestion", chatId, suggestionId, hideChannelSignature);
    }
    QCoro::Task<> rejectSuggestion(QString chatId, QString suggestionId) override {
        return this->template answer<void>("rejectSuggestion", chatId, suggestionId);
    }
};

// Scripts the guild calls, from guilds and channels to roles, bans and voice. A guild exists only
// as the results the test queues, so keeping snapshots consistent across several calls is up to
// the test.
template <class Base>
class FakeGuildMixin : public Base {
public:
    QCoro::Task<QList<Guild>> fetchGuilds() override { return this->template answer<QList<Guild>>("fetchGuilds"); }
    QCoro::Task<std::optional<GuildSnapshot>> getGuild(QString guildId) override {
        return this->template answer<std::optional<GuildSnapshot>>("getGuild", guildId);
    }
    QCoro::Task<QList<GuildMemberInfo>> getGuildMembers(QString guildId, QString query) override {
        return this->template answer<QList<GuildMemberInfo>>("getGuildMembers", guildId, query);
    }
    // Same result type as getGuild and createGuild but a queue of its own, so a snapshot has to be
    // queued under the name the code will call.
    QCoro::Task<std::optional<GuildSnapshot>> joinGuildBySlug(QString slug) override {
        return this->template answer<std::optional<GuildSnapshot>>("joinGuildBySlug", slug);
    }
    QCoro::Task<std::optional<GuildInvitePreview>> previewGuildInvite(QString slug) override {
        return this->template answer<std::optional<GuildInvitePreview>>("previewGuildInvite", slug);
    }
    QCoro::Task<std::optional<GuildSnapshot>> createGuild(QString name, QString templateId) override {
        return this->template answer<std::optional<GuildSnapshot>>("createGuild", name, templateId);
    }
    QCoro::Task<std::optional<Guild>> updateGuild(QString guildId, TolvarGuildCalls::GuildFields fields) override {
        return this->template answer<std::optional<Guild>>("updateGuild", guildId, fields);
    }
    QCoro::Task<bool> deleteGuild(QString guildId) override {
        return this->template answer<bool>("deleteGuild", guildId);
    }
    QCoro::Task<bool> leaveGuild(QString guildId) override {
        return this->template answer<bool>("leaveGuild", guildId);
    }
    QCoro::Task<std::optional<QString>> setGuildUsername(QString guildId, QString username) override {
        return this->template answer<std::optional<QString>>("setGuildUsername", guildId, username);
    }
    QCoro::Task<std::optional<InviteLink>> createGuildInvite(QString guildId, qint64 expiresAt,
                                                             int usageLimit) override {
        return this->template answer<std::optional<InviteLink>>("createGuildInvite", guildId, expiresAt, usageLimit);
    }
    QCoro::Task<std::optional<GuildCategory>> createGuildCategory(QString guildId, QString name) override {
        return this->template answer<std::optional<GuildCategory>>("createGuildCategory", guildId, name);
    }
    QCoro::Task<std::optional<GuildCategory>> renameGuildCategory(QString guildId, QString categoryId,
                                                                  QString name) override {
        return this->template answer<std::optional<GuildCategory>>("renameGuildCategory", guildId, categoryId, name);
    }
    QCoro::Task<bool> deleteGuildCategory(QString guildId, QString categoryId) override {
        return this->template answer<bool>("deleteGuildCategory", guildId, categoryId);
    }
    QCoro::Task<std::optional<Chat>> createGuildChannel(QString guildId, QString name, QString kind,
                                                        QString parentId) override {
        return this->template answer<std::optional<Chat>>("createGuildChannel", guildId, name, kind, parentId);
    }
    // The avatar at index 5 is an optional: nullopt when left out, which a test can tell from an
    // empty string passed on purpose. The parent comes before the topic, both as strings.
    QCoro::Task<std::optional<Chat>> updateGuildChannel(QString guildId, QString channelId, QString name,
                                                        QString parentId, QString topic,
                                                        std::optional<QString> avatarUrl = std::nullopt) override {
        return this->template answer<std::optional<Chat>>("updateGuildChannel", guildId, channelId, name, parentId,
                                                          topic, avatarUrl);
    }
    QCoro::Task<bool> deleteGuildChannel(QString guildId, QString channelId) override {
        return this->template answer<bool>("deleteGuildChannel", guildId, channelId);
    }
    // All placements arrive in one call and one entry, so the record shows their order: read index
    // 1 as QList<TolvarGuildCalls::ChannelPlacement>.
    QCoro::Task<> reorderChannels(QString guildId, QList<TolvarGuildCalls::ChannelPlacement> placements) override {
        return this->template answer<void>("reorderChannels", guildId, placements);
    }
    QCoro::Task<QList<Overwrite>> getChannelOverwrites(QString guildId, QString channelId) override {
        return this->template answer<QList<Overwrite>>("getChannelOverwrites", guildId, channelId);
    }
    // `allow` and `deny` sit at indexes 2 and 3, before the target. Both are qint64, so only the
    // record reveals an exchange of the two.
    QCoro::Task<> setChannelOverwrite(QString guildId, QString channelId, qint64 allow, qint64 deny, QString targetId,
                                      QString targetType) override {
        return this->template answer<void>("setChannelOverwrite", guildId, channelId, allow, deny, targetId,
                                           targetType);
    }
    QCoro::Task<std::optional<GuildRole>> createRole(QString guildId, QString name, QString color,
                                                     qint64 perms) override {
        return this->template answer<std::optional<GuildRole>>("createRole", guildId, name, color, perms);
    }
    QCoro::Task<std::optional<GuildRole>> updateRole(QString guildId, QString roleId,
                                                     TolvarGuildCalls::RoleFields fields) override {
        return this->template answer<std::optional<GuildRole>>("updateRole", guildId, roleId, fields);
    }
    QCoro::Task<bool> deleteRole(QString guildId, QString roleId) override {
        return this->template answer<bool>("deleteRole", guildId, roleId);
    }
    QCoro::Task<> setMemberRoles(QString guildId, QString userId, QStringList roleIds) override {
        return this->template answer<void>("setMemberRoles", guildId, userId, roleIds);
    }
    QCoro::Task<> banGuildMember(QString guildId, QString userId, QString reason) override {
        return this->template answer<void>("banGuildMember", guildId, userId, reason);
    }
    QCoro::Task<> kickGuildMember(QString guildId, QString userId, QString reason) override {
        return this->template answer<void>("kickGuildMember", guildId, userId, reason);
    }
    // The time is only recorded: no clock runs here, and the timeout does not end by itself.
    QCoro::Task<> timeoutMember(QString guildId, QString userId, qint64 untilMs, QString reason) override {
        return this->template answer<void>("timeoutMember", guildId, userId, untilMs, reason);
    }
    QCoro::Task<> unbanGuildMember(QString guildId, QString userId) override {
        return this->template answer<void>("unbanGuildMember", guildId, userId);
    }
    QCoro::Task<QList<GuildBan>> listGuildBans(QString guildId) override {
        return this->template answer<QList<GuildBan>>("listGuildBans", guildId);
    }
    QCoro::Task<QList<AuditEntry>> getGuildAuditLog(QString guildId) override {
        return this->template answer<QList<AuditEntry>>("getGuildAuditLog", guildId);
    }
    QCoro::Task<std::optional<VoiceJoin>> joinVoice(QString guildId, QString channelId) override {
        return this->template answer<std::optional<VoiceJoin>>("joinVoice", guildId, channelId);
    }
    QCoro::Task<> leaveVoice(QString guildId, QString channelId) override {
        return this->template answer<void>("leaveVoice", guildId, channelId);
    }
    QCoro::Task<> updateVoiceState(QString guildId, QString channelId, TolvarGuildCalls::VoiceFlags flags) override {
        return this->template answer<void>("updateVoiceState", guildId, channelId, flags);
    }
};

// Scripts wallet, gift and trade calls. Balances are not computed: after a purchase or transfer,
// getWallet still returns whatever the test queues for it.
template <class Base>
class FakeGiftsMixin : public Base {
public:
    QCoro::Task<GiftsHome> getGiftsHome() override { return this->template answer<GiftsHome>("getGiftsHome"); }
    QCoro::Task<WalletResponse> getWallet() override { return this->template answer<WalletResponse>("getWallet"); }
    QCoro::Task<QList<GiftItem>> listMyGifts() override {
        return this->template answer<QList<GiftItem>>("listMyGifts");
    }
    QCoro::Task<QList<GiftItem>> listUserGifts(QString userId) override {
        return this->template answer<QList<GiftItem>>("listUserGifts", userId);
    }
    QCoro::Task<GiftCollection> getGiftCollection(QString id) override {
        return this->template answer<GiftCollection>("getGiftCollection", id);
    }
    QCoro::Task<GiftItem> getGift(QString id) override { return this->template answer<GiftItem>("getGift", id); }
    // The key is recorded but not used to detect repeats: two calls with the same key leave two
    // records and use up two steps. A test of retries compares index 2 of both.
    QCoro::Task<BuyGiftResponse> buyGift(QString collectionId, qint64 price, QString key) override {
        return this->template answer<BuyGiftResponse>("buyGift", collectionId, price, key);
    }
    // The channel follows the key, at index 4, apart from the user at index 1. The result is 0
    // unless a number is queued, and it must be queued as qint64: a plain int makes the cast
    // throw.
    QCoro::Task<qint64> transferGift(QString itemId, QString toUserId, QString message, QString key,
                                     QString toChannelId) override {
        return this->template answer<qint64>("transferGift", itemId, toUserId, message, key, toChannelId);
    }
    QCoro::Task<GiftTrade> getTrade(QString id) override { return this->template answer<GiftTrade>("getTrade", id); }
    QCoro::Task<QList<GiftTrade>> listTrades() override {
        return this->template answer<QList<GiftTrade>>("listTrades");
    }
    /// Recorded as the request's fields: to, give ids, get ids, give and get feathers, key, counter.
    QCoro::Task<GiftTrade> createTrade(CreateTradeRequest request) override {
        // Spread into seven entries so that a test can compare the values one by one: the given
        // feathers are at index 3, the wanted ones at 4, the key at 5.
        return this->template answer<GiftTrade>("createTrade", request.toUserId, request.giveIds, request.getIds,
                                                request.giveFeathers, request.getFeathers, request.idempotencyKey,
                                                request.counterOf);
    }
    // Its reply has to be an AcceptTradeResponse, while declineTrade and cancelTrade take a
    // GiftTrade; queueing the wrong one throws when the call is answered.
    QCoro::Task<AcceptTradeResponse> acceptTrade(QString id) override {
        return this->template answer<AcceptTradeResponse>("acceptTrade", id);
    }
    QCoro::Task<GiftTrade> declineTrade(QString id) override {
        return this->template answer<GiftTrade>("declineTrade", id);
    }
    QCoro::Task<GiftTrade> cancelTrade(QString id) override {
        return this->template answer<GiftTrade>("cancelTrade", id);
    }
    QCoro::Task<PaidReactionResult> sendPaidReaction(QString chatId, QString messageId, QString key) override {
        return this->template answer<PaidReactionResult>("sendPaidReaction", chatId, messageId, key);
    }
    QCoro::Task<WalletResponse> getChannelWallet(QString chatId) override {
        return this->template answer<WalletResponse>("getChannelWallet", chatId);
    }
};

// Mixes plain fields, which answer the synchronous queries, with scripted calls. The two are not
// connected: a successful unlock does not change the stage, so a test that expects it queues true
// and calls moveToStage itself.
template <class Base>
class FakeVaultMixin : public Base {
public:
    RecoveryStage fakeStage = RecoveryStage::unavailable;
    bool fakeVaultFull = false;
    std::optional<int> fakeSetupVaultVersion{};
    bool fakeHasLocalHistory = false;
    int fakeLegacyTotal = 0;
    int fakeLegacyOpened = 0;
    std::function<void()> recoveryListener;
    /// Each setE2eeAccountKey's user id (never the password) and each cancelDeviceRequest.
    QStringList accountKeyUsers;
    int cancelledRequests = 0;

    /// Sets the stage and, for every stage but `ready`, tells the listener, like the real facade.
    void moveToStage(RecoveryStage stage) {
        // Set before the listener runs, so a listener that reads recoveryStage() sees the new
        // stage. Repeating a stage other than `ready` notifies again.
        fakeStage = stage;
        if (stage != RecoveryStage::ready && recoveryListener) recoveryListener();
    }

    RecoveryStage recoveryStage() const override { return fakeStage; }
    bool vaultFull() const override { return fakeVaultFull; }
    std::optional<int> setupVaultVersion() const override { return fakeSetupVaultVersion; }
    bool hasLocalHistory() const override { return fakeHasLocalHistory; }
    int legacyTotalRecords() const override { return fakeLegacyTotal; }
    int legacyOpenedRecords() const override { return fakeLegacyOpened; }
    // There is room for one listener: a second call replaces the first, and an empty function
    // removes it.
    void setOnRecoveryStage(std::function<void()> listener) override { recoveryListener = std::move(listener); }

    QCoro::Task<> publishE2eeKeys() override { return this->template answer<void>("publishE2eeKeys"); }
    // Kept in a list of its own instead of the record, so it does not appear in allCalls() and
    // cannot be held or made to fail.
    void setE2eeAccountKey(QString, QString userId) override { accountKeyUsers.append(userId); }
    QCoro::Task<QString> prepareRecoveryCode() override {
        return this->template answer<QString>("prepareRecoveryCode");
    }
    // Does not compare the code with the one prepareRecoveryCode returned; the queued bool alone
    // decides, and without one the answer is false.
    QCoro::Task<bool> confirmRecoveryCode(QString code) override {
        return this->template answer<bool>("confirmRecoveryCode", code);
    }
    QCoro::Task<bool> unlockWithRecoveryCode(QString code) override {
        return this->template answer<bool>("unlockWithRecoveryCode", code);
    }
    QCoro::Task<bool> unlockE2eeBackup(QString password) override {
        return this->template answer<bool>("unlockE2eeBackup", password);
    }
    QCoro::Task<QString> makeDeviceRequest() override { return this->template answer<QString>("makeDeviceRequest"); }
    QCoro::Task<QString> approveDeviceRequest(QString token, QString fingerprint) override {
        return this->template answer<QString>("approveDeviceRequest", token, fingerprint);
    }
    QCoro::Task<bool> acceptDeviceApproval(QString token) override {
        return this->template answer<bool>("acceptDeviceApproval", token);
    }
    // Does not touch a makeDeviceRequest or acceptDeviceApproval in flight; a held one waits on
    // until released.
    void cancelDeviceRequest() override { ++cancelledRequests; }
};

using FakeSessionCalls = FakeSessionMixin<Scripted<TolvarSessionCalls>>;
using FakeSendCalls = FakeSendMixin<Scripted<TolvarSendCalls>>;
using FakeChatCalls = FakeChatMixin<Scripted<TolvarChatCalls>>;
using FakeAdminCalls = FakeAdminMixin<Scripted<TolvarAdminCalls>>;
using FakeStoryCalls = FakeStoryMixin<Scripted<TolvarStoryCalls>>;
using FakeTopicCalls = FakeTopicMixin<Scripted<TolvarTopicCalls>>;
using FakeGuildCalls = FakeGuildMixin<Scripted<TolvarGuildCalls>>;
using FakeGiftsCalls = FakeGiftsMixin<Scripted<TolvarGiftsCalls>>;
using FakeVaultCalls = FakeVaultMixin<Scripted<TolvarVaultCalls>>;

/// Every family in one object, with one script and one record.
using FakeTolvarService = FakeSessionMixin<FakeSendMixin<FakeChatMixin<FakeAdminMixin<
    FakeStoryMixin<FakeTopicMixin<FakeGuildMixin<FakeGiftsMixin<FakeVaultMixin<Scripted<TolvarService>>>>>>>>>>;

}  // namespace fakes

using fakes::FakeAdminCalls;
using fakes::FakeChatCalls;
using fakes::FakeGiftsCalls;
using fakes::FakeGuildCalls;
using fakes::FakeSendCalls;
using fakes::FakeSessionCalls;
using fakes::FakeStoryCalls;
using fakes::FakeTolvarService;
using fakes::FakeTopicCalls;
using fakes::FakeVaultCalls;
