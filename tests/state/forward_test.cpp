// Forwarding through the window state: the origin chains, the caption option and the summary, the
// way of delivery, and delivery against the fake backend over TLS (server forwards, re-sends,
// refusals, account switches, the local copies and the saved chat made on the way).

#include "outbox_fixture.h"

#include "l10n/l10n.h"
#include "services/facade_convert_rules.h"

#include "chat.pb.h"
#include "support/chat_ids.h"

#include <QCoreApplication>

namespace forward_test {

using namespace outbox_testing;
using namespace Qt::Literals::StringLiterals;
using startup_testing::run;

namespace {

using testing_support::kGroup;
const QString kGroup2 = u"g2"_s;
using testing_support::kDm;
const QString kChannel = u"ch1"_s;
// Both halves of the id are the user's own id u1. The fixture registers it as the saved chat, and
// the fake CreateChat answer further down must return the same id.
const QString kSaved = u"dm_u1_u1"_s;

// An empty sender or sender id becomes an absent optional, not an empty string, which is how the
// tests build anonymous messages. The text is marked plain on the server, so a test that needs a
// re-send from a direct chat must clear that flag itself.
Message msg(const QString &id, const QString &text, const QString &sender = u"Bob"_s,
            const QString &senderId = u"u2"_s) {
    Message m = flow_testing::incoming(id, 1, text);
    m.sender = sender.isEmpty() ? std::nullopt : std::optional<QString>(sender);
    m.senderId = senderId.isEmpty() ? std::nullopt : std::optional<QString>(senderId);
    m.serverTextIsPlain = true;
    return m;
}

// The caption is the message text. With an empty caption the text is reset, so the photo has no
// text at all instead of an empty one.
Message photo(const QString &id, const QString &caption) {
    Message m = msg(id, caption);
    m.photo = true;
    MediaFile file;
    file.url = u"/media/p.png"_s;
    file.name = u"p.png"_s;
    file.kind = u"photo"_s;
    m.media = {file};
    if (caption.isEmpty()) m.text.reset();
    return m;
}

// Carries no sender name or id, so the origin of an own message has to come from the session, the
// own profile or the source row.
Message own(const QString &id, const QString &text) {
    Message m = msg(id, text, {}, {});
    m.out = true;
    return m;
}

// The peer id is what lets a direct chat's id be resolved to a user, as in the origin cases.
Chat direct(const QString &id, const QString &name, const QString &peer) {
    Chat c = flow_testing::row(id, name);
    c.peerId = peer;
    return c;
}

}  // namespace

// Each test starts with kGroup open, four chat rows and both forward calls answered with an empty
// success. SendMessage gets no answer here; tests that expect re-sends or a comment to go out call
// serveSends first.
class ForwardTest : public OutboxTest {
protected:
    ForwardTest() {
        // Only the id of the saved chat is known; no row for it is in the list. That is why
        // picking it as a target has to create the chat first, while tests that need the row add
        // it themselves.
        state->openChat.savedChatId = kSaved;
        state->chats = {flow_testing::row(kGroup, u"Группа"_s, true, u"group"_s),
                        flow_testing::row(kGroup2, u"Клуб"_s, true, u"group"_s), direct(kDm, u"Bob"_s, u"u2"_s),
                        flow_testing::row(kChannel, u"Новости"_s, true, u"channel"_s)};
        // The channel is found by its position, 3, here and in the server forward test. Adding a
        // row before it, or reordering the list, would make those lines change another chat.
        state->chats[3].signMessages = true;
        state->_bumpChats();
        state->openChatWith(kGroup);
        backend.reply(chatPath("ForwardMessages"), tolvar::Empty());
        backend.reply(chatPath("ForwardUnsignedChannelPost"), tolvar::Empty());
    }
    /// Begins a forward of `list` from `from` and picks `target`.
    void prepare(const QList<Message> &list, const QString &from, const QString &target) {
        // Beginning comes first because it resets the options and target of an earlier forward;
        // options are therefore set after this helper. A failed ASSERT here leaves only the
        // helper, not the calling test.
        state->beginForward(list, from);
        state->forwardPick(target);
        ASSERT_EQ(state->viewer.forwardTargetId.value_or(QString()), target);
        ASSERT_EQ(state->active(), target);
    }
    /// Sends what the composer holds as the forward's comment.
    void sendWith(const QString &comment) {
        // The draft lands in the chat opened by the pick, so this must follow a pick that has
        // already taken effect.
        state->draft(comment);
        state->send();
    }
    // Returns whatever SendMessage calls were recorded since the test began, decoded. Callers
    // still assert the size before indexing, as the vector can be shorter or longer than expected.
    std::vector<tolvar::SendRequest> sends(size_t expected) {
        std::vector<tolvar::SendRequest> out;
        for (const auto &call : requests("SendMessage", expected)) out.push_back(call.requestAs<tolvar::SendRequest>());
        return out;
    }
};

TEST_F(ForwardTest, OriginNameAndIdFollowTheirChains) {
    // This row has a peer, u1, and yet the saved chat case expects no author id. The case thus
    // shows that the saved chat is passed over on purpose, not for lack of a peer.
    state->chats.append(direct(kSaved, u"Избранное"_s, u"u1"_s));
    // The row has no name, so the expected "Группа" can only come from the label for its kind,
    // although it reads the same as the name of kGroup.
    state->chats.append(flow_testing::row(u"g_quiet"_s, QString(), true, u"group"_s));
    state->_bumpChats();
    Message forwarded = msg(u"f"_s, u"x"_s);
    // The origin id is a chat id here. It resolves through the row of kDm to its peer, so the
    // expected author id is u2 and not the chat id.
    forwarded.forwarded = ForwardInfo{.fromName = u"Вера"_s, .fromId = kDm};
    Message anonymous = msg(u"a"_s, u"x"_s, {}, {});
    struct Case {
        const char *name;
        Message m;
        QString source;
        std::function<void(AppState &)> arrange;
        QString authorName;
        // Compared as an optional, so a missing id is told apart from an empty one.
        std::optional<QString> authorId;
    };
    const std::vector<Case> cases = {
        {"forward info, its direct chat mapped to the peer", forwarded, kGroup, {}, u"Вера"_s, u"u2"_s},
        {"someone else's sender", msg(u"s"_s, u"x"_s, u"Анна"_s, u"u5"_s), kGroup, {}, u"Анна"_s, u"u5"_s},
        {"own, with the sign-in name", own(u"o"_s, u"x"_s), kGroup, {}, u"Demo User"_s, u"u1"_s},
        {"own, without the sign-in name: the own profile's", own(u"o"_s, u"x"_s), kGroup,
         [](AppState &s) {
             // The sign-in name precedes the profile name in the chain, so it has to be emptied
             // before the profile name can show.
             s.auth().user->name.clear();
             s.overlays.own.name = u"Профиль"_s;
         },
         u"Профиль"_s, u"u1"_s},
        {"own, no name at all: the source row", own(u"o"_s, u"x"_s), kGroup,
         [](AppState &s) { s.auth().user->name.clear(); }, u"Группа"_s, u"u1"_s},
        {"no sender in a channel: the row's name and the channel", anonymous, kChannel, {}, u"Новости"_s, kChannel},
        {"no sender in a direct chat: its peer", anonymous, kDm, {}, u"Bob"_s, u"u2"_s},
        {"no sender in the saved chat: passed over", anonymous, kSaved, {}, u"Избранное"_s, std::nullopt},
        {"no sender in a group: passed over", anonymous, kGroup, {}, u"Группа"_s, std::nullopt},
        {"no sender, an unnamed row: the row label", anonymous, u"g_quiet"_s, {}, u"Группа"_s, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString ownName = state->auth().user->name;
        if (c.arrange) c.arrange(*state);
        // The second message has another author, u9, in every case: the origin must be taken from
        // the first message of the list.
        state->beginForward({c.m, msg(u"second"_s, u"y"_s, u"Другой"_s, u"u9"_s)}, c.source);
        EXPECT_EQ(state->viewer.forwardAuthorName.value_or(QString()), c.authorName);
        EXPECT_EQ(state->viewer.forwardAuthorId, c.authorId);
        EXPECT_EQ(state->viewer.forwardFromChatId.value_or(QString()), c.source);
        // The cases share one state, so both names are put back. Without clearing the profile
        // name, "Профиль" would leak into the next case, which expects no name at all and falls
        // through to the row.
        state->auth().user->name = ownName;
        state->overlays.own.name.clear();
    }
}

TEST_F(ForwardTest, BeginningStartsAfreshAndLeavesTheSelection) {
    state->msgs[kGroup] = {msg(u"m1"_s, u"один"_s), msg(u"m2"_s, u"два"_s), msg(u"m3"_s, u"три"_s)};
    // Index 2 is selected before index 0, so a list kept in order of selection would give "три",
    // "один" and fail the check below.
    state->enterSelect(2);
    state->toggleSelect(0);
    // Set beforehand so that the reset by a new forward can be seen.
    state->viewer.forwardHideSender = true;
    state->forwardSelected();
    ASSERT_TRUE(state->viewer.forwardMsgs);
    QStringList texts;
    for (const Message &m : *state->viewer.forwardMsgs) texts << m.text.value_or(QString());
    EXPECT_EQ(texts, (QStringList{u"один"_s, u"три"_s})) << "in ascending index order";
    EXPECT_TRUE(state->viewer.forwardPickerOpen);
    EXPECT_FALSE(state->viewer.forwardHideSender);
    EXPECT_FALSE(state->composer.selecting);
    EXPECT_TRUE(state->composer.selectedIdx.isEmpty());

    // Drops the forward begun above; otherwise the checks for an absent list would find its two
    // messages.
    state->cancelForward();
    state->beginForward({}, kGroup);
    EXPECT_FALSE(state->viewer.forwardMsgs) << "an empty list starts nothing";
    state->forwardMessage(7);
    EXPECT_FALSE(state->viewer.forwardMsgs) << "an index outside the timeline starts nothing";
    state->forwardMessage(1);
    ASSERT_TRUE(state->viewer.forwardMsgs);
    EXPECT_EQ(state->viewer.forwardMsgs->first().text.value_or(QString()), u"два"_s);
    EXPECT_EQ(state->viewer.forwardFromChatId.value_or(QString()), kGroup);
}

TEST_F(ForwardTest, CaptionOptionAndSummary) {
    struct Caption {
        const char *name;
        QList<Message> list;
        bool canHide;
    };
    const std::vector<Caption> captions = {
        {"a single text", {msg(u"t"_s, u"текст"_s)}, false},
        {"a single captioned photo", {photo(u"p"_s, u"закат"_s)}, true},
        {"two captioned photos", {photo(u"p"_s, u"закат"_s), photo(u"q"_s, u"рассвет"_s)}, false},
        {"a photo without text", {photo(u"p"_s, {})}, false},
    };
    // Hiding the caption is offered for exactly one message that has both a photo and a text. Each
    // case breaks one of these conditions, except the second, which meets them all.
    for (const Caption &c : captions) {
        SCOPED_TRACE(c.name);
        state->beginForward(c.list, kGroup);
        EXPECT_EQ(state->forwardCanHideCaption(), c.canHide);
    }
    struct Summary {
        int count;
        QString preview;
    };
    state->cancelForward();
    EXPECT_EQ(state->forwardPreview(), QString()) << "nothing forwarded";
    // One message is previewed by its own text, several by their count. 3 and 5 take different
    // Russian plural forms, "сообщения" and "сообщений", so both are checked.
    for (const Summary &c : std::vector<Summary>{{1, u"сообщение 1"_s}, {3, u"3 сообщения"_s}, {5, u"5 сообщений"_s}}) {
        QList<Message> list;
        for (int i = 1; i <= c.count; ++i) list << msg(QString::number(i), u"сообщение %1"_s.arg(i));
        state->beginForward(list, kGroup);
        EXPECT_EQ(state->forwardPreview(), c.preview) << c.count;
    }
}

TEST_F(ForwardTest, WayOfDelivery) {
    Message local = msg(u"x"_s, u"местное"_s);
    // The server forward names messages by id, so a message without one cannot go that way. It
    // makes the whole list re-sent, including the neighbour that has an id.
    local.id.reset();
    // It has an id, so only the text flag can force a re-send. The same message is used with two
    // sources to show that the source chat decides too: re-sent from kDm, forwarded from the saved
    // chat.
    Message sealed = msg(u"d"_s, u"расшифровано здесь"_s);
    sealed.serverTextIsPlain = false;
    struct Case {
        const char *name;
        QList<Message> list;
        QString source;
        bool resends;
    };
    const std::vector<Case> cases = {
        {"every id, from a group: forwarded on the server", {msg(u"a"_s, u"1"_s), msg(u"b"_s, u"2"_s)}, kGroup, false},
        {"a local message without id: all re-sent", {msg(u"a"_s, u"1"_s), local}, kGroup, true},
        {"a protected direct chat, a text not plain on the server: re-sent", {sealed}, kDm, true},
        {"a protected direct chat, a text plain on the server: forwarded", {msg(u"a"_s, u"1"_s)}, kDm, false},
        {"the saved chat protects nothing", {sealed}, kSaved, false},
    };
    for (const Case &c : cases) EXPECT_EQ(state->_forwardResends(c.list, c.source), c.resends) << c.name;
}

TEST_F(ForwardTest, ServerForwardCarriesItsRequest) {
    prepare({msg(u"m1"_s, u"раз"_s), msg(u"m2"_s, u"два"_s)}, kGroup, kGroup2);
    state->setForwardHideSender(true);
    state->setForwardHideCaption(true);  // two messages: the caption option has no effect
    // A comment of spaces alone counts as no comment, which the empty SendMessage list below
    // confirms.
    sendWith(u"  "_s);
    auto calls = requests("ForwardMessages", 1);
    ASSERT_EQ(calls.size(), 1u);
    const auto request = calls[0].requestAs<tolvar::ForwardRequest>();
    EXPECT_EQ(request.from_chat_id(), "g1");
    ASSERT_EQ(request.message_ids_size(), 2);
    EXPECT_EQ(request.message_ids(0), "m1");
    EXPECT_EQ(request.message_ids(1), "m2");
    ASSERT_EQ(request.to_chat_ids_size(), 1);
    EXPECT_EQ(request.to_chat_ids(0), "g2");
    EXPECT_TRUE(request.hide_sender());
    EXPECT_FALSE(request.hide_captions());
    EXPECT_TRUE(requests("SendMessage").empty()) << "no comment, nothing more";
    EXPECT_FALSE(state->viewer.forwardMsgs) << "the forward is cleared";
    EXPECT_FALSE(state->viewer.forwardHideSender);

    // A captioned photo into a channel that posts without signatures.
    state->chats[3].signMessages = false;
    state->chats[3].ownerId = u"u1"_s;  // the user's own channel: it may post a photo there
    state->_bumpChats();
    prepare({photo(u"p1"_s, u"закат"_s)}, kGroup, kChannel);
    // A single captioned photo is the case where this option applies, in contrast to the two texts
    // above.
    state->setForwardHideCaption(true);
    sendWith({});
    calls = requests("ForwardUnsignedChannelPost", 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].requestAs<tolvar::ForwardRequest>().hide_captions());
    // Still the one call from the first half: the unsigned channel post went through its own
    // method and not through both.
    EXPECT_EQ(requests("ForwardMessages").size(), 1u);
}

// The first message has text that is not plain on the server and the source is a direct chat, so
// all five are re-sent, even those that could have been forwarded. They go out in list order, with
// the comment as a sixth message.
TEST_F(ForwardTest, ResendsCopyTheContentAndSendTheCommentLast) {
    serveSends();
    Message sealed = msg(u"d1"_s, u"тайна"_s);
    sealed.serverTextIsPlain = false;
    Message sticker = msg(u"d2"_s, {});
    sticker.text.reset();
    sticker.sticker = u"tlv_clap"_s;
    Message pictured = photo(u"d3"_s, u"подпись"_s);
    Message voted = msg(u"d4"_s, {});
    voted.text.reset();
    PollData poll;
    // The votes, the own choice, the closed flag and the voter count are all set to non-default
    // values, so that their absence in the copy proves they were dropped and not merely never
    // there.
    poll.question = u"Куда?"_s;
    poll.options = {PollOption{.id = u"o1"_s, .text = u"Туда"_s, .votes = 3, .me = true},
                    PollOption{.id = u"o2"_s, .text = u"Сюда"_s, .votes = 1}};
    poll.closed = true;
    poll.totalVoters = 4;
    voted.poll = poll;
    Message relayed = msg(u"d5"_s, u"слух"_s);
    relayed.serverTextIsPlain = false;
    // The sender is still Bob, so the name line shows which of the two wins: the forward info
    // does.
    relayed.forwarded = ForwardInfo{.fromName = u"Вера"_s};
    prepare({sealed, sticker, pictured, voted, relayed}, kDm, kGroup2);
    sendWith(u"привет"_s);
    const auto sent = sends(6);
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[0].text(), "Переслано от Bob\nтайна");
    // Without a text the name line stands alone, with no trailing line break.
    EXPECT_EQ(sent[1].text(), "Переслано от Bob");
    EXPECT_EQ(sent[1].sticker(), "tlv_clap");
    EXPECT_EQ(sent[2].text(), "Переслано от Bob\nподпись");
    EXPECT_TRUE(sent[2].photo());
    ASSERT_EQ(sent[2].media_size(), 1);
    EXPECT_EQ(sent[2].media(0).url(), "/media/p.png");
    ASSERT_TRUE(sent[3].has_poll());
    EXPECT_EQ(sent[3].poll().question(), "Куда?");
    ASSERT_EQ(sent[3].poll().options_size(), 2);
    EXPECT_EQ(sent[3].poll().options(0).id(), "o1");
    EXPECT_EQ(sent[3].poll().options(0).votes(), 0) << "a copied poll has no votes";
    EXPECT_FALSE(sent[3].poll().options(0).me());
    EXPECT_FALSE(sent[3].poll().closed());
    EXPECT_EQ(sent[4].text(), "Переслано от Вера\nслух") << "a forwarded message keeps its first author";
    EXPECT_EQ(sent[5].text(), "привет") << "the comment last";
    // Six distinct keys mean no two sends share one. An empty key would still count as one
    // distinct value, so it is ruled out separately.
    QSet<std::string> keys;
    for (const auto &s : sent) keys.insert(s.client_msg_id());
    EXPECT_EQ(keys.size(), 6) << "a fresh client id each";
    EXPECT_FALSE(keys.contains(std::string()));
    // A recorded request does not mean its answer has been applied yet, so the timeline is
    // awaited.
    ASSERT_TRUE(spinUntil([this] { return state->msgs.value(kGroup2).size() == 6; }));
    EXPECT_TRUE(std::all_of(state->msgs[kGroup2].cbegin(), state->msgs[kGroup2].cend(), [](const Message &m) {
        return m.out;
    })) << "the answers join the target as the user's own";

    // With the sender hidden there is no name line.
    prepare({sealed}, kDm, kGroup);
    state->setForwardHideSender(true);
    sendWith({});
    // The recorded calls add up over the test: six from the first forward and one now, hence index
    // 6 for the new one.
    const auto hidden = sends(7);
    ASSERT_EQ(hidden.size(), 7u);
    EXPECT_EQ(hidden[6].text(), "тайна");
    EXPECT_TRUE(toastLog.texts().isEmpty()) << toastLog.texts().join(u'|').toStdString();
}

TEST_F(ForwardTest, ARefusedCommentGivesItBackBeforeTheDraft) {
    // Only the comment's text is refused. The forwarded message itself goes by ForwardMessages and
    // is not touched by this rule.
    serveSends([](const std::string &text) {
        return text == "комментарий" ? std::optional(grpc::StatusCode::INVALID_ARGUMENT) : std::nullopt;
    });
    prepare({msg(u"m1"_s, u"раз"_s)}, kGroup, kGroup2);
    sendWith(u"комментарий"_s);
    EXPECT_EQ(state->openChat.draftText, QString()) << "the composer empties at once";
    // Typed while the comment is still on its way. When the refusal arrives, the comment is put
    // back in front of this text on a line of its own, so neither is lost.
    state->draft(u"раньше"_s);
    ASSERT_TRUE(spinUntil([this] { return toastLog.contains(u"Сообщение не отправлено"_s); }));
    EXPECT_EQ(requests("ForwardMessages").size(), 1u) << "the forwarded messages stay";
    EXPECT_EQ(state->openChat.draftText, u"комментарий\nраньше"_s);
}

TEST_F(ForwardTest, AnAccountSwitchStopsTheDelivery) {
    // The delay leaves time to sign out before the first answer. Undisturbed, this delivery would
    // make three sends: both messages and the comment.
    serveSends({}, std::chrono::milliseconds(150));
    Message a = msg(u"a"_s, u"один"_s), b = msg(u"b"_s, u"два"_s);
    a.id.reset();  // re-sent, one by one
    prepare({a, b}, kGroup, kGroup2);
    sendWith(u"комментарий"_s);
    run(state->clearSession());  // signed out while the first re-send is on its way
    ASSERT_TRUE(spinUntil([this] { return stored >= 1; }));
    // Lets the continuation waiting for the answer run, so that a wrongly continued delivery would
    // show up in the checks below.
    QCoreApplication::processEvents();
    EXPECT_EQ(sends(1).size(), 1u) << "nothing after the first answer";
    EXPECT_TRUE(state->msgs.value(kGroup2).isEmpty());
    EXPECT_TRUE(toastLog.texts().isEmpty());
}

TEST_F(ForwardTest, RefusalsKeepTheForwardPrepared) {
    // Both texts stand for a message that has not been decrypted: a raw envelope and the old
    // placeholder. Re-sending either would pass on unreadable content, so the send is refused
    // before any request.
    Message envelope = msg(u"e"_s, facade_rules::kEnvelopeMarker.toString() + u"abc"_s);
    envelope.serverTextIsPlain = false;
    Message placeholder = msg(u"p"_s, facade_rules::kOldEncryptedText.toString());
    placeholder.serverTextIsPlain = false;
    for (const Message &m : {envelope, placeholder}) {
        prepare({m}, kDm, kGroup2);
        // Cleared after the preparation, so that only toasts raised by the send itself count.
        toastLog.clear();
        sendWith(u"текст"_s);
        EXPECT_TRUE(toastLog.contains(u"Сначала восстановите зашифрованное сообщение"_s));
        EXPECT_TRUE(state->viewer.forwardMsgs) << "the forward stays prepared";
        EXPECT_EQ(state->openChat.draftText, u"текст"_s);
    }
    // No right to post in the channel.
    ChatAdminState member;
    member.myRole = u"member"_s;
    // The role is a plain member with no further rights, which is enough to refuse a post in a
    // channel.
    state->admin.adminStates.insert(kChannel, member);
    prepare({msg(u"m1"_s, u"раз"_s)}, kGroup, kChannel);
    toastLog.clear();
    sendWith({});
    // Compares the whole list: the refusal raises exactly one toast.
    EXPECT_EQ(toastLog.texts(), QStringList{u"Невозможно отправить сообщение"_s});
    EXPECT_TRUE(state->viewer.forwardMsgs);
    EXPECT_TRUE(requests("ForwardMessages").empty());
    EXPECT_TRUE(requests("SendMessage").empty());

    // Texts but no media in the group: a photo is refused there, a text goes.
    ChatAdminState textOnly;
    textOnly.myRole = u"member"_s;
    textOnly.defaultPerms = 1 | 4;
    state->admin.adminStates.insert(kGroup2, textOnly);
    // The photo has no caption, so the refusal rests on the media alone. The text sent to the same
    // group below passes with the same rights.
    prepare({photo(u"m2"_s, QString())}, kGroup, kGroup2);
    toastLog.clear();
    sendWith({});
    EXPECT_EQ(toastLog.texts(), QStringList{u"Невозможно отправить сообщение"_s});
    EXPECT_TRUE(state->viewer.forwardMsgs);
    EXPECT_TRUE(requests("ForwardMessages").empty());
    prepare({msg(u"m3"_s, u"два"_s)}, kGroup, kGroup2);
    sendWith({});
    EXPECT_EQ(requests("ForwardMessages", 1).size(), 1u);
}

TEST_F(ForwardTest, IntoTheLocalSavedChatCopiesLocally) {
    // Prepending moves every other row down by one, so this test reaches the saved row with
    // first() and must not use the fixture's positions.
    state->chats.prepend(flow_testing::row(u"saved_local"_s, u"Избранное"_s));
    state->chats.first().saved = true;
    state->_bumpChats();
    Message relayed = msg(u"m3"_s, u"три"_s);
    relayed.forwarded = ForwardInfo{.fromName = u"Вера"_s, .fromId = u"u4"_s};
    // Three kinds of origin in one list: the default sender Bob, another sender, and a message
    // already forwarded, whose first author Вера must win over Bob.
    state->beginForward({msg(u"m1"_s, u"один"_s), msg(u"m2"_s, u"два"_s, u"Анна"_s, u"u5"_s), relayed}, kGroup);
    state->forwardPick(u"saved_local"_s);
    sendWith(u"коммент"_s);
    // Read right after the send without waiting: the copies are made during the call and need no
    // answer from the server.
    const QList<Message> copies = state->msgs.value(u"saved_local"_s);
    ASSERT_EQ(copies.size(), 4);
    EXPECT_EQ(texts(u"saved_local"_s), (QStringList{u"один"_s, u"два"_s, u"три"_s, u"коммент"_s}));
    const QStringList names{u"Bob"_s, u"Анна"_s, u"Вера"_s};
    // Stops at 3 because the fourth entry is the comment, which is the user's own text and carries
    // no origin.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(copies[i].forwarded) << i;
        EXPECT_EQ(copies[i].forwarded->fromName, names[i]) << "each copy names its own origin";
        EXPECT_TRUE(copies[i].out);
    }
    EXPECT_FALSE(copies[3].forwarded);
    EXPECT_TRUE(state->chats.first().prev.endsWith(u"Пересланные сообщения"_s))
        << state->chats.first().prev.toStdString();
    EXPECT_TRUE(requests("ForwardMessages").empty());
    EXPECT_TRUE(requests("SendMessage").empty());

    // Without the sender and the caption, a copy carries neither.
    state->beginForward({photo(u"p1"_s, u"закат"_s)}, kGroup);
    state->forwardPick(u"saved_local"_s);
    state->setForwardHideSender(true);
    state->setForwardHideCaption(true);
    sendWith({});
    const Message last = state->msgs.value(u"saved_local"_s).last();
    EXPECT_FALSE(last.forwarded);
    // The text is absent, not empty, while the photo itself is kept.
    EXPECT_FALSE(last.text);
    EXPECT_TRUE(last.photo);
}

TEST_F(ForwardTest, TheSavedChatIsMadeFirstAndTheForwardComesBackOnlyWhileCurrent) {
    tolvar::CreateChatResponse created;
    created.mutable_chat()->set_id("dm_u1_u1");
    created.mutable_chat()->set_kind("dm");
    created.mutable_chat()->set_peer_id("u1");
    // The delay leaves a gap between the pick and the answer, in which the cases below cancel the
    // forward or begin another.
    backend.reply(chatPath("CreateChat"), created, std::chrono::milliseconds(100));
    const QList<Message> list{msg(u"m1"_s, u"один"_s)};

    state->beginForward(list, kGroup);
    // The prepare helper does not fit here: it expects the target at once, but the target is set
    // only after the chat has been created.
    state->forwardPick(kSaved);
    EXPECT_FALSE(state->viewer.forwardPickerOpen) << "the picker closes at once";
    ASSERT_TRUE(spinUntil([this] { return state->viewer.forwardTargetId.has_value(); }));
    EXPECT_EQ(*state->viewer.forwardTargetId, kSaved);
    EXPECT_EQ(state->active(), kSaved);
    EXPECT_EQ(state->viewer.forwardMsgs->size(), 1);
    EXPECT_EQ(backend.calls(chatPath("CreateChat")).size(), 1u);

    struct Case {
        const char *name;
        std::function<void(AppState &)> meanwhile;
        int messagesAfter;  // -1: no forward
    };
    const std::vector<Case> cases = {
        {"cancelled meanwhile: nothing comes back", [](AppState &s) { s.cancelForward(); }, -1},
        {"another forward begun meanwhile: it stays",
         [](AppState &s) {
             s.beginForward({msg(u"n1"_s, u"a"_s), msg(u"n2"_s, u"b"_s)}, kGroup2);
         },
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        state->cancelForward();
        // The row left by the previous pass has to go, so that the pick must create the chat
        // again; the wait for another CreateChat call depends on it.
        state->chats.removeIf([](const Chat &row) { return row.id == kSaved; });
        state->_bumpChats();
        state->openChatWith(kGroup);
        // Calls add up over the passes, so a new one is recognised by the count growing past this
        // value.
        const size_t before = backend.calls(chatPath("CreateChat")).size();
        state->beginForward(list, kGroup);
        state->forwardPick(kSaved);
        // Runs directly after the pick, before the event loop can deliver the answer, so the
        // answer always finds the changed state.
        c.meanwhile(*state);
        ASSERT_TRUE(spinUntil([&] { return backend.calls(chatPath("CreateChat")).size() > before; }));
        ASSERT_TRUE(spinUntil([this] { return state->active() == kSaved; })) << "the chat opens all the same";
        // Gives a forward restored by mistake the chance to appear before its absence is checked.
        QCoreApplication::processEvents();
        if (c.messagesAfter < 0) {
            EXPECT_FALSE(state->viewer.forwardMsgs);
        } else {
            ASSERT_TRUE(state->viewer.forwardMsgs);
            EXPECT_EQ(state->viewer.forwardMsgs->size(), c.messagesAfter);
            EXPECT_TRUE(state->viewer.forwardPickerOpen);
        }
        // In neither case may the late answer set a target: the cancelled forward is gone, and the
        // newer one still waits in its picker for a choice.
        EXPECT_FALSE(state->viewer.forwardTargetId);
    }
}

TEST_F(ForwardTest, OptionsSheetAndEscape) {
    prepare({photo(u"p1"_s, u"закат"_s)}, kGroup, kGroup2);
    state->openForwardOptions();
    state->setForwardHideSender(true);
    // Goes back to the picker without beginning afresh: the messages, the target and the chosen
    // options are kept, unlike after beginForward.
    state->forwardChangeRecipient();
    EXPECT_FALSE(state->viewer.forwardOptionsOpen);
    EXPECT_TRUE(state->viewer.forwardPickerOpen);
    EXPECT_EQ(state->viewer.forwardTargetId.value_or(QString()), kGroup2) << "the target stays until another pick";
    EXPECT_TRUE(state->viewer.forwardHideSender);
    state->forwardPick(kDm);
    state->openForwardOptions();
    // Each call closes just the topmost layer and returns true when it closed one. Closing the
    // options sheet only returns to the prepared forward, while closing the picker below gives up
    // the forward itself.
    EXPECT_TRUE(state->closeTopOverlay());
    EXPECT_FALSE(state->viewer.forwardOptionsOpen);
    EXPECT_TRUE(state->viewer.forwardMsgs) << "the sheet closes, the forward stays";
    state->forwardChangeRecipient();
    EXPECT_TRUE(state->closeTopOverlay());
    EXPECT_FALSE(state->viewer.forwardMsgs) << "then the forward is abandoned";
    EXPECT_FALSE(state->viewer.forwardPickerOpen);
}

}  // namespace forward_test
