/*
 * Serves the forum's topics, thread pages and channel post discussions from a topic book and a
 * message history supplied by the caller. The book belongs to the shared sessions state, and the
 * handlers read and change it under that state's mutex. A topic holds no messages itself: topicOf
 * sorts each message by its thread root, and an empty id stands for the general topic throughout.
 * Creating, updating or deleting a topic queues a live envelope for the calling account, while
 * opening a discussion queues a delayed comment.
 */
#include "demo_topics.h"

#include "demo_backend.h"

#include <algorithm>
#include <chrono>
#include <mutex>

namespace local_backend {

namespace {

constexpr auto kChatPath = "/tolvar.ChatService/";
constexpr char kCommenter[] = "u_oleg";
constexpr char kCommenterName[] = "Олег";
// Used twice for the same comment: for the time stamped on it and for the moment its live
// envelopes fall due. The two agree only while both use this value.
constexpr auto kCommentDelay = std::chrono::seconds(4);

fakes::FakeReply signInFirst() { return fakes::FakeReply::failure(grpc::StatusCode::UNAUTHENTICATED, "sign in first"); }

// The topic a message belongs to: its thread root when that is a live topic, else the general one.
std::string topicOf(const TopicBook &book, const tolvar::Message &m) {
    // Deleted topics are passed over here, so deleting a topic moves its messages into the general
    // one without touching the messages.
    for (const TopicBook::Topic &t : book.topics)
        if (!t.deleted && t.id == m.thread_root_id()) return t.id;
    return {};
}

// Carries only the type and the forum's id, no topic data, so one envelope fits a created, changed
// or deleted topic alike.
tolvar::Envelope topicsEcho() {
    tolvar::Envelope echo;
    echo.set_type("topics");
    echo.set_chat_id(kForumId);
    return echo;
}

}  // namespace

const std::vector<ForumTopicSeed> &forumTopicSeeds() {
    static const std::vector<ForumTopicSeed> seeds{
        {"t_archive", "Архив", "📚", true, 3, 40},
        {"t_help", "Помощь", "❓", false, 6, 30},
        {"t_news", "Новости", "📢", false, 450, 25},
    };
    return seeds;
}

std::string forumTopicText(const ForumTopicSeed &seed, int n) {
    const std::string title = seed.title;
    // Tested before 31, so a number divisible by both, such as 775, gets this text. 25 and 50 land
    // here, 31 and 62 in the next branch, and 26 gets the plain line.
    if (n % 25 == 0) return "Подробности в заметке: https://hadrel.local/forum/" + std::to_string(n) + ".";
    // The address takes the topic's id: a byte cut of the title would not be valid UTF-8.
    if (n % 31 == 0)
        return "Смотрите www.hadrel.local/" + std::string(seed.id) + "/" + std::to_string(n) + " (ссылка).";
    return title + ": сообщение " + std::to_string(n);
}

std::vector<std::string> forumComments(int postIndex) {
    // Only the post with index 0 starts out with comments.
    if (postIndex == 0) return {"Отличный выпуск!", "Спасибо за новости", "Жду следующий"};
    return {};
}

void DemoBackend::_scriptTopics(fakes::FakeBackend &backend,
                                std::function<std::string(const fakes::FakeCall &)> accountOf,
                                std::function<std::vector<tolvar::Message>(const std::string &chatId)> historyOf) {
    // The handlers capture this copy by value instead of the DemoBackend itself.
    const auto sessions = _sessions;
    {
        std::lock_guard lock(sessions->mutex);
        for (const ForumTopicSeed &seed : forumTopicSeeds()) {
            TopicBook::Topic topic;
            topic.id = seed.id;
            topic.title = seed.title;
            topic.icon = seed.icon;
            topic.closed = seed.closed;
            // One day more than firstDayAgo: a value of 40 puts the creation 41 days, or 3,542,400
            // seconds, before the start. The seeds are appended without a check for existing ones,
            // so this method should run once per sessions state.
            topic.createdAt = std::int64_t(sessions->startedAt) - std::int64_t(seed.firstDayAgo + 1) * 86'400;
            sessions->topics->topics.push_back(topic);
        }
    }
    const auto path = [](const char *method) { return std::string(kChatPath) + method; };
    // The page of the forum for the account: the topics with their last messages, unread counts
    // after the account's read marks, and how far the members read (everything before the start).
    const auto page = [sessions, historyOf] {
        // Takes no lock itself: the caller must hold sessions->mutex until the list is built,
        // because the book and the peer reads are read directly. The history is fetched under that
        // lock as well.
        const TopicBook &book = *sessions->topics;
        const std::vector<tolvar::Message> all = historyOf(kForumId);
        // The fixed history counts as read by everyone; the members read what the account sent later.
        std::int64_t fixedEnd = 0;
        for (const tolvar::Message &m : all)
            if (m.time_unix() <= std::int64_t(sessions->startedAt)) fixedEnd = std::max(fixedEnd, m.seq());
        std::int64_t peerRead = fixedEnd;
        const auto now = std::chrono::steady_clock::now();
        // Each entry pairs a due moment with a seq and counts only once that moment has passed.
        // With fixedEnd at 500 and an entry for seq 510 due in two seconds, peerRead stays 500 for
        // now and is 510 on a later call.
        if (const auto reads = sessions->peerReads.find(kForumId); reads != sessions->peerReads.end())
            for (const auto &[when, seq] : reads->second)
                if (when <= now) peerRead = std::max(peerRead, seq);
        tolvar::TopicList list;
        list.set_can_create(true);
        list.set_can_manage(true);
        list.set_general_title(book.generalTitle);
        list.set_general_icon(book.generalIcon);
        list.set_general_closed(book.generalClosed);
        // Points into the list being built. Protobuf keeps the address of a repeated message
        // stable while others are added, so the pointers hold until the list is returned.
        std::map<std::string, tolvar::Topic *> byId;
        for (const TopicBook::Topic &t : book.topics) {
            if (t.deleted) continue;
            tolvar::Topic *topic = list.add_topics();
            topic->set_id(t.id);
            topic->set_title(t.title);
            topic->set_icon(t.icon);
            topic->set_closed(t.closed);
            topic->set_created_at(t.createdAt);
            topic->set_can_manage(true);
            topic->set_peer_read_seq(peerRead);
            byId[t.id] = topic;
        }
        int generalUnread = 0;
        const tolvar::Message *generalLast = nullptr;
        std::map<std::string, const tolvar::Message *> last;
        for (const tolvar::Message &m : all) {
            // Either empty or the id of a topic that is not deleted. Those are exactly the topics
            // entered in byId above, so the lookups below do not meet a missing entry; both places
            // must keep skipping the same topics.
            const std::string topic = topicOf(book, m);
            const auto read = book.ownRead.find(topic);
            // The last few messages of the fixed history are still unread, so the badges show.
            const std::int64_t readUpTo = read == book.ownRead.end() ? fixedEnd - 5 : read->second;
            // Own messages are never unread. Without a mark and with fixedEnd at 500, readUpTo is
            // 495, so incoming messages 496 to 500 count, each towards its own topic. Seqs run
            // across the whole forum, so the five may be spread over several topics.
            const bool unread = !m.out() && m.seq() > readUpTo;
            if (topic.empty()) {
                // Each later message replaces the earlier one, so the last in history order
                // remains. The pointer, like those in `last`, refers into `all`, which must stay
                // unchanged until the copies below are made.
                generalLast = &m;
                if (unread) ++generalUnread;
            } else {
                last[topic] = &m;
                if (unread) byId[topic]->set_unread(byId[topic]->unread() + 1);
            }
        }
        if (generalLast) *list.mutable_general_last_message() = *generalLast;
        list.set_general_unread(generalUnread);
        list.set_general_peer_read_seq(peerRead);
        for (const auto &[id, m] : last) *byId[id]->mutable_last_message() = *m;
        return list;
    };
    backend.on(path("ListTopics"), [accountOf, sessions, page](const fakes::FakeCall &call) {
        if (accountOf(call).empty()) return signInFirst();
        const auto request = call.requestAs<tolvar::ListTopicsRequest>();
        std::lock_guard lock(sessions->mutex);
        // Another chat is answered with an empty list, not an error.
        if (request.chat_id() != kForumId) return fakes::FakeReply::of(tolvar::TopicList());
        return fakes::FakeReply::of(page());
    });
    backend.on(path("CreateTopic"), [accountOf, sessions](const fakes::FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return signInFirst();
        const auto request = call.requestAs<tolvar::CreateTopicRequest>();
        if (request.chat_id() != kForumId || request.title().empty())
            return fakes::FakeReply::failure(grpc::StatusCode::INVALID_ARGUMENT, "no title");
        std::lock_guard lock(sessions->mutex);
        TopicBook::Topic topic;
        // The counter only goes up and deleted topics stay in the book, so an id is not given out
        // twice: "t_made_1", then "t_made_2".
        topic.id = "t_made_" + std::to_string(++sessions->topics->made);
        topic.title = request.title();
        topic.icon = request.icon();
        topic.createdAt = std::int64_t(std::time(nullptr));
        sessions->topics->topics.push_back(topic);
        sessions->echoes.push_back({account, {}, topicsEcho().SerializeAsString()});
        tolvar::Topic made;
        made.set_id(topic.id);
        made.set_title(topic.title);
        made.set_icon(topic.icon);
        made.set_created_at(topic.createdAt);
        made.set_can_manage(true);
        return fakes::FakeReply::of(made);
    });
    backend.on(path("UpdateTopic"), [accountOf, sessions](const fakes::FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return signInFirst();
        const auto request = call.requestAs<tolvar::UpdateTopicRequest>();
        std::lock_guard lock(sessions->mutex);
        TopicBook &book = *sessions->topics;
        tolvar::Topic answer;
        // An empty id means the general topic, which has no entry in book.topics. Its title may be
        // set to empty, unlike that of the others, and the answer for it stays blank.
        if (request.topic_id().empty()) {
            book.generalTitle = request.title();
            book.generalIcon = request.icon();
            book.generalClosed = request.closed();
        } else {
            const auto it = std::find_if(book.topics.begin(), book.topics.end(), [&](const TopicBook::Topic &t) {
                return !t.deleted && t.id == request.topic_id();
            });
            if (it == book.topics.end()) return fakes::FakeReply::failure(grpc::StatusCode::NOT_FOUND, "no topic");
            if (request.title().empty())
                return fakes::FakeReply::failure(grpc::StatusCode::INVALID_ARGUMENT, "no title");
            // All three fields are overwritten from the request, so a caller that changes only the
            // title must send the current icon and closed state along, or they are reset.
            it->title = request.title();
            it->icon = request.icon();
            it->closed = request.closed();
            answer.set_id(it->id);
            answer.set_title(it->title);
            answer.set_icon(it->icon);
            answer.set_closed(it->closed);
        }
        sessions->echoes.push_back({account, {}, topicsEcho().SerializeAsString()});
        return fakes::FakeReply::of(answer);
    });
    backend.on(path("DeleteTopic"), [accountOf, sessions](const fakes::FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return signInFirst();
        const auto request = call.requestAs<tolvar::DeleteTopicRequest>();
        std::lock_guard lock(sessions->mutex);
        // The topic is only marked, not erased; readers of the book have to check the flag. An
        // unknown id changes nothing, yet still succeeds and sends the envelope.
        for (TopicBook::Topic &t : sessions->topics->topics)
            if (t.id == request.topic_id()) t.deleted = true;
        sessions->echoes.push_back({account, {}, topicsEcho().SerializeAsString()});
        return fakes::FakeReply::of(tolvar::Empty());
    });
    backend.on(path("MarkTopicRead"), [accountOf, sessions](const fakes::FakeCall &call) {
        if (accountOf(call).empty()) return signInFirst();
        const auto request = call.requestAs<tolvar::MarkTopicReadRequest>();
        std::lock_guard lock(sessions->mutex);
        std::int64_t &read = sessions->topics->ownRead[request.topic_id()];
        // A mark only moves forward: after 510, a late request with 505 leaves it at 510. The
        // empty topic id keeps the mark of the general topic.
        read = std::max(read, request.seq());
        return fakes::FakeReply::of(tolvar::Empty());
    });
    backend.on(path("SetTopicsEnabled"), [accountOf](const fakes::FakeCall &call) {
        if (accountOf(call).empty()) return signInFirst();
        const auto request = call.requestAs<tolvar::SetTopicsEnabledRequest>();
        // Enabling topics in the forum succeeds because they are already on; nothing is stored.
        // Disabling them, or naming another chat, is refused.
        if (request.chat_id() == kForumId && request.enabled()) return fakes::FakeReply::of(tolvar::Empty());
        return fakes::FakeReply::failure(grpc::StatusCode::PERMISSION_DENIED, "the demo keeps its topics as they are");
    });
    // A thread page: the newest `limit` messages of the thread before `before_seq` (0: the
    // newest), oldest first. The empty root is the forum's general topic.
    backend.on(path("GetThread"), [accountOf, sessions, historyOf](const fakes::FakeCall &call) {
        if (accountOf(call).empty()) return signInFirst();
        const auto request = call.requestAs<tolvar::GetThreadRequest>();
        std::vector<tolvar::Message> thread;
        {
            std::lock_guard lock(sessions->mutex);
            for (tolvar::Message &m : historyOf(request.chat_id())) {
                // In the forum the root id names a topic, and an empty one selects the general
                // topic. In other chats the thread includes its root message, and an empty root id
                // matches nothing.
                const bool inThread =
                    request.chat_id() == kForumId
                        ? topicOf(*sessions->topics, m) == request.root_message_id()
                        : !request.root_message_id().empty() &&
                              (m.thread_root_id() == request.root_message_id() || m.id() == request.root_message_id());
                if (inThread) thread.push_back(std::move(m));
            }
        }
        // The history runs by time; paging by seq needs the thread in seq order.
        std::stable_sort(thread.begin(), thread.end(),
                         [](const tolvar::Message &a, const tolvar::Message &b) { return a.seq() < b.seq(); });
        // One past the last message of the page. With seqs 10, 20, 30, 40, 50, before_seq 40 and
        // limit 2, end becomes 3 and begin 1, so the page holds 20 and 30 and has_more is true.
        std::size_t end = thread.size();
        if (request.before_seq() > 0) {
            end = 0;
            while (end < thread.size() && thread[end].seq() < request.before_seq()) ++end;
        }
        // Without a positive limit the page takes everything before end, so has_more is false.
        const std::size_t limit = request.limit() > 0 ? std::size_t(request.limit()) : end;
        const std::size_t begin = end > limit ? end - limit : 0;
        tolvar::MessageList list;
        for (std::size_t i = begin; i < end; ++i) *list.add_messages() = thread[i];
        list.set_has_more(begin > 0);
        return fakes::FakeReply::of(list);
    });
    // The discussion of a channel post: its copy in the linked group and the comments so far.
    // Opening one sends a member's comment a moment later, once per post.
    backend.on(path("GetDiscussion"), [accountOf, sessions, historyOf](const fakes::FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return signInFirst();
        const auto request = call.requestAs<tolvar::GetDiscussionRequest>();
        std::lock_guard lock(sessions->mutex);
        // A link stored by SetDiscussionGroup wins over the built-in pairing of kForumChannelId
        // with kForumTalkId, even when the stored group is empty. Any result other than
        // kForumTalkId gives an empty answer.
        const auto linked = sessions->topics->linked.find(request.chat_id());
        const std::string group = linked != sessions->topics->linked.end() ? linked->second
                                  : request.chat_id() == kForumChannelId   ? std::string(kForumTalkId)
                                                                           : std::string();
        if (group != kForumTalkId) return fakes::FakeReply::of(tolvar::DiscussionInfo());
        const std::vector<tolvar::Message> all = historyOf(kForumTalkId);
        // The post's copy in the group is recognised by the channel and post ids it carries, not
        // by its own id. Without such a copy there is no discussion to show.
        const auto root = std::find_if(all.begin(), all.end(), [&](const tolvar::Message &m) {
            return m.post_chat_id() == request.chat_id() && m.post_id() == request.post_id();
        });
        if (root == all.end()) return fakes::FakeReply::of(tolvar::DiscussionInfo());
        tolvar::DiscussionInfo info;
        info.set_group_id(kForumTalkId);
        info.set_root_message_id(root->id());
        info.set_can_comment(true);
        *info.mutable_root_message() = *root;
        int count = 0;
        std::vector<std::string> avatars;
        for (const tolvar::Message &m : all)
            if (m.thread_root_id() == root->id()) {
                ++count;
                // Inserting at the front puts the latest commenters first, so the cut to three
                // below keeps the most recent ones. A sender with several comments can appear more
                // than once.
                avatars.insert(avatars.begin(), m.sender().substr(0, 2));
            }
        info.set_comment_count(count);
        for (size_t i = 0; i < avatars.size() && i < 3; ++i) info.add_recent_avatars(avatars[i]);
        // insert reports true only the first time a post id is seen, so reopening the discussion
        // queues no second comment.
        if (sessions->topics->commentQueued.insert(request.post_id()).second) {
            tolvar::Message comment;
            const std::int64_t seq = all.empty() ? 1 : all.back().seq() + 1;
            comment.set_id(std::string(kForumTalkId) + "_m" + std::to_string(seq));
            comment.set_seq(seq);
            comment.set_text("Только что прочитал — интересно!");
            comment.set_sender(kCommenterName);
            comment.set_sender_id(kCommenter);
            comment.set_thread_root_id(root->id());
            // Stamped with the time the comment is due, four seconds ahead, not the time of this
            // call.
            const std::time_t now =
                std::time(nullptr) + std::chrono::duration_cast<std::chrono::seconds>(kCommentDelay).count();
            std::tm local{};
            localtime_r(&now, &local);
            // Exactly fits "HH:MM" and the terminating zero; a longer format needs a larger
            // buffer.
            char clock[6] = {};
            char day[16] = {};
            std::strftime(clock, sizeof clock, "%H:%M", &local);
            std::strftime(day, sizeof day, "%Y-%m-%d", &local);
            comment.set_time_unix(std::int64_t(now));
            comment.set_time(clock);
            comment.set_date(day);
            // The comment joins the group's added messages at once, while the envelopes announcing
            // it wait in `due`.
            sessions->added[kForumTalkId].push_back(comment.SerializeAsString());
            // The steady clock keeps the delay at four seconds even if the system time is changed
            // meanwhile.
            const auto at = std::chrono::steady_clock::now() + kCommentDelay;
            tolvar::Envelope live;
            live.set_type("comment");
            live.set_chat_id(kForumTalkId);
            *live.mutable_message() = comment;
            sessions->due.emplace_back(at, Echo{account, {}, live.SerializeAsString()});
            tolvar::Envelope counted;
            counted.set_type("comments");
            counted.set_chat_id(request.chat_id());
            counted.set_comment_post_id(request.post_id());
            // `count` was taken before the new comment existed, hence the one added: with three
            // comments so far the reply says 3 and this envelope says 4.
            counted.set_comment_count(count + 1);
            sessions->due.emplace_back(at, Echo{account, {}, counted.SerializeAsString()});
        }
        return fakes::FakeReply::of(info);
    });
    backend.on(path("SetDiscussionGroup"), [accountOf, sessions](const fakes::FakeCall &call) {
        if (accountOf(call).empty()) return signInFirst();
        const auto request = call.requestAs<tolvar::SetDiscussionGroupRequest>();
        std::lock_guard lock(sessions->mutex);
        // Replaces an earlier link of the channel. An empty group id is stored too and leaves the
        // channel without a discussion, the built-in pairing included.
        sessions->topics->linked[request.chat_id()] = request.group_id();
        return fakes::FakeReply::of(tolvar::Empty());
    });
}

}  // namespace local_backend
