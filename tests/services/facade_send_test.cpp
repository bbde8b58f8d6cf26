// The facade's send path and history fetch against the fake backend over TLS: each operation
// succeeding and failing, the classification of failed sends, the requests as built, the account
// generation and the drafts that stay on the device.

#include "facade_family_fixture.h"

#include "l10n/l10n.h"
#include "services/facade_records.h"
#include "support/task_outcome.h"

#include "chat.pb.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace facade_send_test {

namespace {

using namespace std::chrono_literals;
using facade_testing::FacadeFamilyTest;
using facade_testing::LogCapture;
using testing_support::failsVoid;
using testing_support::run;
using testing_support::threw;

// Sets just the id, the sequence number and the text. Every other protobuf field keeps its
// default, so tests built on this message can compare these three values and nothing more.
tolvar::Message wireMessage(const char *id, qint64 seq, const char *text) {
    tolvar::Message message;
    message.set_id(id);
    message.set_seq(seq);
    message.set_text(text);
    return message;
}

// Takes the vector by value so that its messages can be moved into the list. An empty vector gives
// a page without messages, and hasMore is set either way.
tolvar::MessageList wirePage(std::vector<tolvar::Message> messages, bool hasMore) {
    tolvar::MessageList list;
    for (tolvar::Message &message : messages) *list.add_messages() = std::move(message);
    list.set_has_more(hasMore);
    return list;
}

// Names each chat by its id alone, in the order given, which lets a test check that the order
// survives. An empty initializer list makes a valid reply with no chats.
tolvar::ChatList wireChats(std::initializer_list<const char *> ids) {
    tolvar::ChatList list;
    for (const char *id : ids) list.add_chats()->set_id(id);
    return list;
}

using SendPathTest = FacadeFamilyTest;

// Every operation once against a scripted answer and once against a failing server (status 13:
// not retried), with the failure style each one has.
TEST_F(SendPathTest, EachOperationSucceedsAndFailsInItsOwnStyle) {
    // One row per operation. The script sets only the successful answer, because the failing one
    // is the same for every row and the loop below sets it.
    struct Case {
        const char *name;
        const char *method;
        std::function<void(fakes::FakeBackend &)> script;
        std::function<void(TolvarServiceImpl &)> succeeds;
        std::function<void(TolvarServiceImpl &)> fails;
        const char *logPrefix;  // the failure's one line; nullptr: none
    };
    const Case cases[] = {
        {"sendText", "SendMessage",
         [](fakes::FakeBackend &b) { b.reply("/tolvar.ChatService/SendMessage", wireMessage("m1", 7, "hi")); },
         [](TolvarServiceImpl &s) {
             // There are two layers here: the outer value is missing if the coroutine threw, so
             // value() would then throw and fail the test, while the inner optional is the answer
             // of sendText itself.
             const auto sent = run(s.sendText("g1", "hi", {.clientMsgId = "k1"})).value.value();
             ASSERT_TRUE(sent.has_value());
             EXPECT_EQ(sent->id, QString("m1"));
             EXPECT_EQ(sent->seq, 7);
         },
         [](TolvarServiceImpl &s) {
             // A failed send does not throw. It ends as an empty optional, and INTERNAL is not one
             // of the statuses that mark the message id as transiently failed.
             EXPECT_EQ(run(s.sendText("g1", "hi", {.clientMsgId = "k1"})).value.value(), std::nullopt);
             EXPECT_FALSE(s.sendFailedTransiently("k1"));
         },
         "sendText failed: "},
        {"fetchChats", "GetChats",
         [](fakes::FakeBackend &b) {
             b.reply("/tolvar.ChatService/GetChats", wireChats({"c1", "c2"}));
         },
         [](TolvarServiceImpl &s) {
             const QList<Chat> chats = run(s.fetchChats()).value.value();
             ASSERT_EQ(chats.size(), 2);
             EXPECT_EQ(chats[0].id, QString("c1"));
             EXPECT_EQ(chats[1].id, QString("c2"));
         },
         [](TolvarServiceImpl &s) { EXPECT_TRUE(threw<RpcError>(run(s.fetchChats()))); }, nullptr},
        {"fetchHistory", "GetHistory",
         [](fakes::FakeBackend &b) {
             b.reply("/tolvar.ChatService/GetHistory",
                     wirePage({wireMessage("m1", 1, "a"), wireMessage("m2", 2, "b")}, true));
         },
         [](TolvarServiceImpl &s) {
             const HistoryPage page = run(s.fetchHistory("g1")).value.value();
             ASSERT_EQ(page.messages.size(), 2);
             EXPECT_EQ(page.messages[1].id, QString("m2"));
             // The page flag is true here and false in the lookupHistory row, so between them the
             // rows would catch a flag stuck at either value.
             EXPECT_TRUE(page.hasMore);
         },
         [](TolvarServiceImpl &s) { EXPECT_TRUE(threw<RpcError>(run(s.fetchHistory("g1")))); }, nullptr},
        {"lookupHistory", "GetHistory",
         [](fakes::FakeBackend &b) {
             b.reply("/tolvar.ChatService/GetHistory", wirePage({wireMessage("m5", 5, "found")}, false));
         },
         [](TolvarServiceImpl &s) {
             const HistoryPage page = run(s.lookupHistory("g1", 9, 20, "found", "photo")).value.value();
             ASSERT_EQ(page.messages.size(), 1);
             EXPECT_EQ(page.messages[0].text, QString("found"));
             EXPECT_FALSE(page.hasMore);
         },
         [](TolvarServiceImpl &s) { EXPECT_TRUE(threw<RpcError>(run(s.lookupHistory("g1", 9, 20, "x")))); }, nullptr},
        {"setDraft", "SetDraft",
         [](fakes::FakeBackend &b) { b.reply("/tolvar.ChatService/SetDraft", tolvar::Empty()); },
         [](TolvarServiceImpl &s) { EXPECT_FALSE(QCoro::waitFor(failsVoid(s.setDraft("g1", "draft")))); },
         [](TolvarServiceImpl &s) { EXPECT_FALSE(QCoro::waitFor(failsVoid(s.setDraft("g1", "draft")))); },
         "setDraft failed: "},
    };
    // Each row runs its success first and its failure second on the same service and backend, so
    // anything recorded by the first half has to be cleared before the second is counted.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = chatPath(c.method);
        c.script(backend);
        {
            // The inner scope ends this capture before the failing half opens its own, which keeps
            // the two sets of lines apart. A successful call must log nothing at all.
            LogCapture log;
            c.succeeds(*service);
            EXPECT_TRUE(log.lines().isEmpty());
        }
        // Drops the call recorded by the successful half. Without this the count below would be 2
        // even when the failure was tried once.
        backend.clearCalls();
        // Set after the successful reply on the same path, so this failure is now the answer the
        // operation gets.
        backend.fail(path, grpc::StatusCode::INTERNAL, "boom");
        LogCapture log;
        c.fails(*service);
        EXPECT_EQ(backend.calls(path).size(), 1u) << "no retry of a lasting failure";
        // Checks the total as well as the prefix, so an extra line with other wording fails too.
        // For setDraft, which throws in neither half, the log line is the only visible difference
        // between success and failure.
        EXPECT_EQ(log.lines().size(), c.logPrefix ? 1 : 0);
        if (c.logPrefix) {
            EXPECT_EQ(log.count(c.logPrefix), 1);
        }
    }
}

// The backend goes on failing, so the count shows where the service gives up: one first attempt
// and three retries make 4 calls, after which the error reaches the caller as an RpcError. One
// status is tried per method.
TEST_F(SendPathTest, ListAndHistoryCallsRetryTransientFailuresFourTimesInAll) {
    backend.fail(chatPath("GetChats"), grpc::StatusCode::UNAVAILABLE, "down");
    backend.fail(chatPath("GetHistory"), grpc::StatusCode::DEADLINE_EXCEEDED, "slow");
    EXPECT_TRUE(threw<RpcError>(run(service->fetchChats())));
    EXPECT_TRUE(threw<RpcError>(run(service->lookupHistory("g1", 0, 0))));
    EXPECT_EQ(callCount("GetChats"), 4u);
    EXPECT_EQ(callCount("GetHistory"), 4u);
}

// Builds the service with callbacks that record what they are told, so that a test can see both
// whether a failed send raised a notice and which one.
class SendFailureTest : public FacadeFamilyTest {
protected:
    void SetUp() override {
        TolvarServiceCallbacks callbacks;
        callbacks.onSlowmode = [this](const QString &chatId, int seconds) { slowmode.push_back({chatId, seconds}); };
        callbacks.onWriteLocked = [this] { ++writeLocked; };
        makeService(std::move(callbacks));
    }

    // A list and not just the last value, so that a callback fired twice for one failure shows up
    // as a size of 2.
    std::vector<std::pair<QString, int>> slowmode;
    int writeLocked = 0;
};

TEST_F(SendFailureTest, EachFailureFallsIntoItsClass) {
    // The catalogue has a single entry, keyed by the Russian source text. With the locale set to
    // English, the write-lock phrase therefore has a translation the classifier can compare with.
    l10n::L10n english;
    english.setEnglish(std::make_shared<const l10n::Catalogue>(
        l10n::Catalogue{{QStringLiteral("Писать пока нельзя"), QStringLiteral("You can't write here yet")}}));
    english.setLocale("en");
    // Left without a catalogue or a locale call, so it stands for a window that shows the source
    // texts, which are Russian.
    l10n::L10n russian;

    struct Case {
        const char *name;
        grpc::StatusCode code;
        const char *message;
        const char *clientMsgId;
        l10n::L10n *locale;
        // Empty means the slow-mode callback must not fire; 0 means it must fire with zero
        // seconds. "slowmode:17" gives 17, while "slowmode:soon" and "slowmode:" give 0, because
        // the prefix alone is enough to make it slow mode.
        std::optional<int> slowmodeSeconds;
        bool isWriteLocked;
        bool isTransient;
    };
    // Status and text count together: "slowmode:5" under PERMISSION_DENIED is no slow mode. The
    // write lock is found inside a longer text and regardless of case, as the row with a small
    // first letter shows. The Russian phrase counts in both windows, the English one only where
    // the locale translates to it.
    const Case cases[] = {
        {"slow mode with seconds", grpc::StatusCode::RESOURCE_EXHAUSTED, "slowmode:17", "k1", &russian, 17, false,
         false},
        {"slow mode without seconds", grpc::StatusCode::RESOURCE_EXHAUSTED, "slowmode:soon", "k1", &russian, 0, false,
         false},
        {"slow mode with nothing after", grpc::StatusCode::RESOURCE_EXHAUSTED, "slowmode:", "k1", &russian, 0, false,
         false},
        {"exhausted without the prefix", grpc::StatusCode::RESOURCE_EXHAUSTED, "quota", "k1", &russian, std::nullopt,
         false, false},
        {"slow mode text under another status", grpc::StatusCode::PERMISSION_DENIED, "slowmode:5", "k1", &russian,
         std::nullopt, false, false},
        {"write lock in Russian", grpc::StatusCode::PERMISSION_DENIED, "Писать пока нельзя", "k1", &russian,
         std::nullopt, true, false},
        {"write lock inside a longer text", grpc::StatusCode::PERMISSION_DENIED, "Ошибка: писать пока нельзя (30 с)",
         "k1", &russian, std::nullopt, true, false},
        {"Russian write lock in an English window", grpc::StatusCode::PERMISSION_DENIED, "Писать пока нельзя", "k1",
         &english, std::nullopt, true, false},
        {"translated write lock in an English window", grpc::StatusCode::PERMISSION_DENIED, "You can't write here yet",
         "k1", &english, std::nullopt, true, false},
        {"English text in a Russian window", grpc::StatusCode::PERMISSION_DENIED, "You can't write here yet", "k1",
         &russian, std::nullopt, false, false},
        {"other refusal", grpc::StatusCode::PERMISSION_DENIED, "banned", "k1", &russian, std::nullopt, false, false},
        {"unavailable", grpc::StatusCode::UNAVAILABLE, "down", "k1", &russian, std::nullopt, false, true},
        {"deadline", grpc::StatusCode::DEADLINE_EXCEEDED, "slow", "k1", &russian, std::nullopt, false, true},
        {"unknown", grpc::StatusCode::UNKNOWN, "", "k1", &russian, std::nullopt, false, true},
        {"unavailable without an id", grpc::StatusCode::UNAVAILABLE, "down", "", &russian, std::nullopt, false, false},
        {"final", grpc::StatusCode::NOT_FOUND, "no chat", "k1", &russian, std::nullopt, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's records live across all rows, so they are emptied here. Otherwise a notice
        // from an earlier row would be counted against this one.
        slowmode.clear();
        writeLocked = 0;
        backend.fail(chatPath("SendMessage"), c.code, c.message);
        // Has to be in force before the send runs, because the refusal text is compared with the
        // phrase of the locale current at that moment.
        l10n::L10n::Scope scope(*c.locale);
        LogCapture log;
        EXPECT_EQ(run(service->sendText("g1", "hi", {.clientMsgId = c.clientMsgId})).value.value(), std::nullopt);
        // When seconds are expected, exactly one notice must have come, carrying the chat of the
        // failed send. A duplicate notice fails the size check before the pair is compared.
        if (c.slowmodeSeconds) {
            ASSERT_EQ(slowmode.size(), 1u);
            EXPECT_EQ(slowmode[0], std::make_pair(QString("g1"), *c.slowmodeSeconds));
        } else {
            EXPECT_TRUE(slowmode.empty());
        }
        EXPECT_EQ(writeLocked, c.isWriteLocked ? 1 : 0);
        // Nearly all rows share the id k1, so this also shows that marks do not linger: the last
        // row expects false although the "unknown" row before it had marked the same id.
        EXPECT_EQ(service->sendFailedTransiently(c.clientMsgId), c.isTransient);
        // A send without an id is never marked, even when its failure is transient. One mark under
        // the empty id would otherwise speak for every send that has none.
        EXPECT_FALSE(service->sendFailedTransiently(""));
        // Whatever class the failure falls into, it is logged exactly once with the same prefix.
        EXPECT_EQ(log.count("sendText failed: "), 1);
    }
}

TEST_F(SendFailureTest, AFailureWithoutAStatusIsTransientAndANewSendClearsTheMark) {
    LogCapture log;
    // Calls the handler directly with a plain exception, since the fake backend's scripted
    // failures all carry a gRPC status. An exception without one is taken as a lost connection and
    // marks k7.
    service->_onSendFailed("g1", "k7", std::make_exception_ptr(std::runtime_error("connection reset")));
    EXPECT_TRUE(service->sendFailedTransiently("k7"));
    // This branch logs with its own wording, including the exception's text, so it can be told
    // apart in the log from a refusal by the server.
    EXPECT_EQ(log.count("sendText failed (offline?): connection reset"), 1);
    // The empty id is left unmarked on this path too, just as for failures that carry a status.
    service->_onSendFailed("g1", "", std::make_exception_ptr(std::runtime_error("connection reset")));
    EXPECT_FALSE(service->sendFailedTransiently(""));

    // The mark goes when the next send of the same id starts, whatever that one's outcome.
    backend.reply(chatPath("SendMessage"), wireMessage("m1", 1, "hi"));
    EXPECT_TRUE(run(service->sendText("g1", "hi", {.clientMsgId = "k7"})).value.value().has_value());
    EXPECT_FALSE(service->sendFailedTransiently("k7"));
    // Neither a lost connection nor the successful send afterwards may raise a slow-mode or
    // write-lock notice.
    EXPECT_TRUE(slowmode.empty());
    EXPECT_EQ(writeLocked, 0);
}

// Sizes that do not fit their 32-bit wire fields refuse the send instead of wrapping; nothing is
// sent and the message is not marked for sending again.
TEST_F(SendPathTest, SizesBeyondTheirWireFieldsRefuseTheSend) {
    // A good answer is ready, so a send that slipped past the size check would succeed and be
    // noticed, both in its result and in the recorded calls.
    backend.reply(chatPath("SendMessage"), wireMessage("m1", 1, "hi"));
    // This is 4294967296, whose low 32 bits are all zero. Cut to 32 bits it would become 0, and so
    // would its negative, which looks like an ordinary size; the check must therefore come before
    // the narrowing.
    constexpr qint64 kTooBig = qint64(1) << 32;
    struct Case {
        // Also part of the expected log line, so "gif width" must match the service's own wording
        // for the field.
        const char *name;
        SendTextOptions options;
    };
    const Case cases[] = {
        {"gif width", {.gif = GifData{.id = "g", .width = kTooBig, .height = 4}, .clientMsgId = "k1"}},
        {"gif height", {.gif = GifData{.id = "g", .width = 3, .height = -kTooBig}, .clientMsgId = "k2"}},
        {"media width", {.media = {MediaFile{.name = "a.png", .w = kTooBig, .h = 1}}, .clientMsgId = "k3"}},
        {"media height", {.media = {MediaFile{.name = "a.png", .w = 1, .h = kTooBig}}, .clientMsgId = "k4"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const auto sent = run(service->sendText("g1", "hi", c.options));
        // The refusal is not an exception: the coroutine finishes normally and returns an empty
        // optional, as it does after a failed send.
        ASSERT_FALSE(sent.error);
        EXPECT_FALSE(sent.value->has_value());
        EXPECT_FALSE(service->sendFailedTransiently(c.options.clientMsgId));
        EXPECT_EQ(log.count("sendText refused: " + QString(c.name) + " out of range"), 1);
    }
    // Checked once after the loop, so it covers all four rows: the refusal happens before anything
    // reaches the backend.
    EXPECT_TRUE(backend.calls(chatPath("SendMessage")).empty());
    // The largest value that fits still goes out as it is; a 64-bit file size is no 32-bit field.
    SendTextOptions fits{.media = {MediaFile{.name = "a.png", .size = 5'000'000'000, .w = 2147483647, .h = 1}}};
    ASSERT_TRUE(run(service->sendText("g1", "hi", fits)).value.value().has_value());
    // 2147483647 is 2^31 - 1, the top of a signed 32-bit field, so the limit itself is allowed.
    // The file size of 5000000000 in the same entry is above 2^32 and does not stop the send.
    EXPECT_EQ(lastRequest<tolvar::SendRequest>("SendMessage").media(0).w(), 2147483647);
}

TEST_F(SendPathTest, TheSendRequestCarriesEveryGivenPart) {
    // The two methods answer with different ids, m1 and m2, so the id that comes back tells which
    // of them handled the call.
    backend.reply(chatPath("SendMessage"), wireMessage("m1", 1, "hi"));
    backend.reply(chatPath("SendUnsignedChannelPost"), wireMessage("m2", 2, "post"));
    PollData poll;
    poll.question = "Q?";
    poll.options = {PollOption{.id = "o1", .text = "yes"}};
    // Designated initializers must follow the order in which the struct declares its members, so a
    // new field has to be inserted at its place and not simply appended. Members left out keep
    // their defaults, which the checks on empty values below rely on.
    SendTextOptions options{
        .reply = ReplyQuote{.name = "Ann", .text = "quoted"},
        .sticker = "s1",
        .gif = GifData{.id = "g",
                       .url = "u",
                       .previewUrl = "p",
                       .width = 3,
                       .height = 4,
                       .title = "t",
                       .e = "e",
                       .label = "l",
                       .bg = "b"},
        .attach = AttachData{.kind = "k", .icon = "i", .title = "t", .sub = "s", .tint = "c"},
        .voice = VoiceData{.dur = "0:03"},
        .photo = true,
        .circle = CircleVideo{.dur = "0:05", .url = "/c.mp4", .shape = "heart"},
        .media = {MediaFile{.name = "a.png", .size = 5'000'000'000, .kind = "photo", .w = 10, .h = 20},
                  MediaFile{.name = "b.mp4",
                            .mime = "video/mp4",
                            .url = "/b.mp4",
                            .kind = "video",
                            .poster = "/b.jpg",
                            .dur = "0:09"}},
        .poll = poll,
        .threadRootId = "root",
        .clientMsgId = "k1",
    };
    ASSERT_TRUE(run(service->sendText("g1", "hi", options)).value.value().has_value());
    const auto sent = lastRequest<tolvar::SendRequest>("SendMessage");
    EXPECT_EQ(sent.chat_id(), "g1");
    EXPECT_EQ(sent.text(), "hi");
    // The request names the connection it came from, and the expected value is read from the
    // service because it is not fixed by the test.
    EXPECT_EQ(sent.client_id(), service->connectionId().toStdString());
    EXPECT_EQ(sent.reply().name(), "Ann");
    EXPECT_EQ(sent.reply().text(), "quoted");
    // The presence check is needed because an unset string field also reads as empty. Only both
    // checks together prove that the field was sent and was empty.
    EXPECT_TRUE(sent.reply().has_msg_id());
    EXPECT_EQ(sent.reply().msg_id(), "");  // a quote without a message id sends an empty one
    EXPECT_EQ(sent.sticker(), "s1");
    EXPECT_EQ(sent.gif().e(), "e");
    EXPECT_EQ(sent.gif().label(), "l");
    EXPECT_EQ(sent.gif().bg(), "b");
    EXPECT_EQ(sent.gif().preview_url(), "p");
    EXPECT_EQ(sent.gif().height(), 4);
    EXPECT_EQ(sent.attach().tint(), "c");
    EXPECT_EQ(sent.voice().dur(), "0:03");
    EXPECT_TRUE(sent.voice().has_url());
    EXPECT_EQ(sent.voice().url(), "");
    EXPECT_EQ(sent.voice().wave_size(), 0);  // a voice note without samples sends an empty wave
    EXPECT_TRUE(sent.photo());
    EXPECT_EQ(sent.circle().url(), "/c.mp4");
    EXPECT_EQ(sent.circle().shape(), "heart");
    ASSERT_EQ(sent.media_size(), 2);
    // 5000000000 does not fit in 32 bits, so this fails if the size is narrowed anywhere on its
    // way to the wire.
    EXPECT_EQ(sent.media(0).size(), 5'000'000'000);
    // The first file leaves out its address, type and poster and must send them empty. The second
    // file gives all three, which shows that values are not mixed up between entries.
    EXPECT_EQ(sent.media(0).url(), "");
    EXPECT_EQ(sent.media(0).mime(), "");
    EXPECT_EQ(sent.media(0).poster(), "");
    EXPECT_EQ(sent.media(0).w(), 10);
    EXPECT_EQ(sent.media(1).mime(), "video/mp4");
    EXPECT_EQ(sent.media(1).poster(), "/b.jpg");
    EXPECT_EQ(sent.media(1).dur(), "0:09");
    EXPECT_EQ(sent.poll().question(), "Q?");
    EXPECT_EQ(sent.thread_root_id(), "root");
    EXPECT_EQ(sent.client_msg_id(), "k1");
    // An ordinary send leaves the signature flag off, and the fields for encrypted or expiring
    // messages stay unset, not merely empty.
    EXPECT_FALSE(sent.hide_channel_signature());
    EXPECT_FALSE(sent.has_ciphertext());
    EXPECT_FALSE(sent.has_enc_version());
    EXPECT_FALSE(sent.has_ttl_seconds());

    // A bare text sends empty parts; a post without signature goes to its own method.
    const auto posted = run(service->sendText("ch1", "post", {.hideChannelSignature = true})).value.value();
    ASSERT_TRUE(posted.has_value());
    EXPECT_EQ(posted->id, QString("m2"));
    const auto unsignedPost = lastRequest<tolvar::SendRequest>("SendUnsignedChannelPost");
    // Choosing the other method does not replace the flag: the request carries it as well.
    EXPECT_TRUE(unsignedPost.hide_channel_signature());
    // Parts that were not given are absent as submessages, while plain strings such as the sticker
    // and the message id are just empty.
    EXPECT_FALSE(unsignedPost.has_reply());
    EXPECT_FALSE(unsignedPost.has_gif());
    EXPECT_FALSE(unsignedPost.has_voice());
    EXPECT_FALSE(unsignedPost.has_poll());
    EXPECT_EQ(unsignedPost.media_size(), 0);
    EXPECT_EQ(unsignedPost.sticker(), "");
    EXPECT_EQ(unsignedPost.client_msg_id(), "");
    // Still 1 from the first send, so the post went to its own method alone and not to both.
    EXPECT_EQ(callCount("SendMessage"), 1u);
}

TEST_F(SendPathTest, ListAndHistoryRequestsCarryTheirDefaults) {
    // The replies are empty because only the requests matter in this test; the results of the
    // calls are ignored.
    backend.reply(chatPath("GetChats"), wireChats({}));
    backend.reply(chatPath("GetHistory"), wirePage({}, false));

    run(service->fetchChats());
    auto chats = lastRequest<tolvar::GetChatsRequest>("GetChats");
    // The first page sends no time bound at all, which the server can tell apart from a bound of
    // 0.
    EXPECT_FALSE(chats.has_before_time());
    EXPECT_EQ(chats.limit(), 50);
    run(service->fetchChats(1'700'000'000, 10));
    chats = lastRequest<tolvar::GetChatsRequest>("GetChats");
    EXPECT_EQ(chats.before_time(), 1'700'000'000);
    // The limit on the wire is 50 here as well, although the call passes 10 as its second
    // argument. The time bound from the first argument does change.
    EXPECT_EQ(chats.limit(), 50);

    run(service->fetchHistory("g1"));
    auto history = lastRequest<tolvar::HistoryRequest>("GetHistory");
    EXPECT_EQ(history.chat_id(), "g1");
    // The short form sends zeros and empty strings for everything but the chat, while
    // lookupHistory below fills each of these fields from its arguments in order.
    EXPECT_EQ(history.before_seq(), 0);
    EXPECT_EQ(history.limit(), 0);
    EXPECT_EQ(history.query(), "");
    EXPECT_EQ(history.material_kind(), "");
    run(service->lookupHistory("g1", 40, 30, "cat", "link"));
    history = lastRequest<tolvar::HistoryRequest>("GetHistory");
    EXPECT_EQ(history.before_seq(), 40);
    EXPECT_EQ(history.limit(), 30);
    EXPECT_EQ(history.query(), "cat");
    EXPECT_EQ(history.material_kind(), "link");
}

TEST_F(SendPathTest, EncryptedHistoryTextsShowThePlaceholderInAWindowWithoutKeys) {
    // The first text starts with a control character followed by the marker. The hex escape ends
    // before the T because T is no hex digit; a marker beginning with A to F would be swallowed by
    // the escape.
    backend.reply(chatPath("GetHistory"),
                  wirePage({wireMessage("m1", 1, "\x01TLVE1:eyJ2IjoxfQ=="), wireMessage("m2", 2, "plain")}, true));
    const HistoryPage page = run(service->fetchHistory("dm_a_b")).value.value();
    ASSERT_EQ(page.messages.size(), 2);
    // The placeholder replaces only the marked text. The plain message on the same page keeps its
    // own, so the choice is made for each message and not for the whole page.
    EXPECT_EQ(page.messages[0].text, QString("Старое зашифрованное сообщение"));
    EXPECT_EQ(page.messages[1].text, QString("plain"));
}

TEST_F(SendPathTest, AnswersThatArriveAfterAnAccountSwitchAreDropped) {
    QCoro::waitFor(service->setMyUserId("u1"));
    // Both replies wait on this one gate, so the test decides when they arrive and needs no
    // sleeps.
    auto gate = std::make_shared<facade_testing::Gate>();
    replyAfter(gate, "GetHistory", wirePage({wireMessage("m1", 1, "old account")}, true));
    replyAfter(gate, "SendMessage", wireMessage("m2", 2, "hi"));
    QCoro::Task<HistoryPage> history = service->fetchHistory("g1");
    QCoro::Task<std::optional<Message>> send = service->sendText("g1", "hi", {.clientMsgId = "k1"});
    // Both requests must have reached the backend while u1 is still the account. Switching earlier
    // could let them start under u2, and the test would then prove nothing.
    ASSERT_TRUE(backend.waitForCalls(2));
    QCoro::waitFor(service->setMyUserId("u2"));
    // Opened only after the switch has finished, so both answers are certain to arrive under the
    // new account.
    gate->open();
    // Compared with a whole empty page, so hasMore must be false too, although the late reply said
    // true. Otherwise the new account would go on paging through the old one's chat.
    EXPECT_EQ(run(std::move(history)).value.value(), HistoryPage{});
    EXPECT_EQ(run(std::move(send)).value.value(), std::nullopt);
    // The dropped send returns nothing but is not marked as transient, so it does not ask to be
    // sent again under the other account.
    EXPECT_FALSE(service->sendFailedTransiently("k1"));

    // The same calls within one account keep their answers.
    EXPECT_EQ(run(service->fetchHistory("g1")).value.value().messages.size(), 1);
    EXPECT_TRUE(run(service->sendText("g1", "hi")).value.value().has_value());
}

TEST_F(SendPathTest, DraftsOfDirectChatsStayOnTheDevice) {
    backend.reply(chatPath("SetDraft"), tolvar::Empty());
    // The own user id has to be known first, because the chat ids below are judged against it.
    QCoro::waitFor(service->setMyUserId("u1"));
    QCoro::waitFor(service->setDraft("dm_u1_u2", "private"));
    // setDraft completes without an error and without any request, even though the backend would
    // have accepted one.
    EXPECT_EQ(callCount("SetDraft"), 0u);

    // Both halves of this chat id are the user's own id. Such a chat is the exception among the
    // dm_ chats, and its draft goes to the server like that of a group.
    QCoro::waitFor(service->setDraft("dm_u1_u1", "saved"));
    QCoro::waitFor(service->setDraft("g1", "group"));
    const auto calls = backend.calls(chatPath("SetDraft"));
    // Exactly two calls in the order they were made, so the private draft was not sent late along
    // with the others.
    ASSERT_EQ(calls.size(), 2u);
    const auto saved = calls[0].requestAs<tolvar::SetDraftRequest>();
    EXPECT_EQ(saved.chat_id(), "dm_u1_u1");
    EXPECT_EQ(saved.draft(), "saved");
    EXPECT_EQ(saved.client_id(), service->connectionId().toStdString());
    EXPECT_EQ(calls[1].requestAs<tolvar::SetDraftRequest>().chat_id(), "g1");
}

}  // namespace

}  // namespace facade_send_test
