// The toast (also as the kit's ToastView shows it), the chat-list actions and the compose bar's
// operations against the fake backend.

#include "outbox_fixture.h"

#include "l10n/l10n.h"
#include "state/completion.h"
#include "state/guild_state.h"
#include "support/chat_ids.h"
#include "widgets/toast.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace chat_actions_test {

using namespace outbox_testing;
using startup_testing::run;

namespace {

using testing_support::kGroup;

// Builds the full gRPC path from a bare method name: chat("DeleteChat") gives
// "/tolvar.ChatService/DeleteChat", the key under which a reply or failure is scripted.
std::string chat(const char *method) { return std::string("/tolvar.ChatService/") + method; }

// The name follows from the id, so "a" is called "Chat a". No owner is set here; a test that needs
// the user as owner sets ownerId to "u1" on the result.
Chat group(const QString &id, const QString &kind = QStringLiteral("group")) {
    return flow_testing::row(id, "Chat " + id, true, kind);
}

// Leaves mime untouched when none is given, so that a file known by its extension alone, such as
// clip.MOV, can be told from one with a declared type.
MediaFile file(const QString &name, const QString &mime = QString(), const QString &kind = QStringLiteral("file")) {
    MediaFile f;
    f.name = name;
    if (!mime.isEmpty()) f.mime = mime;
    f.kind = kind;
    return f;
}

}  // namespace

// Takes the bytes by value because a coroutine parameter is kept in its frame, where it stays
// valid however late the result is read.
QCoro::Task<CompressedImage> unchangedImage(QByteArray bytes) { co_return CompressedImage{.bytes = bytes}; }

// An upload that waits for `gate` and then fails.
QCoro::Task<std::optional<QString>> heldUpload(QPointer<Completion> gate, std::shared_ptr<int> started) {
    // Counted before the wait, so a count of 1 tells the test that the upload has begun.
    ++*started;
    co_await Completion::wait(gate);
    co_return std::nullopt;
}

class ChatActionsTest : public OutboxTest {
protected:
    /// The newest SetChatPrefs request, once `count` of them have arrived.
    tolvar::SetChatPrefsRequest lastPrefs(size_t count) {
        const auto calls = requests("SetChatPrefs", count);
        // An empty request is returned when none arrived, because back() on an empty vector is
        // undefined.
        return calls.empty() ? tolvar::SetChatPrefsRequest() : calls.back().requestAs<tolvar::SetChatPrefsRequest>();
    }
};

TEST_F(ChatActionsTest, ANewerToastReplacesTheOlderAndLivesItsOwnTime) {
    QWidget window;
    window.resize(400, 300);
    ToastView view(*state, &window);
    // The view follows the state through this signal alone, so the checks on the view also prove
    // that showing and expiring a toast notify. Naming the view as context ends the connection
    // when the view goes.
    QObject::connect(state.get(), &AppState::changed, &view, [&] { view.setText(state->composer.toast); });
    window.show();

    // The life timers are driven by hand: no wait of this test races them.
    state->showToast(QStringLiteral("first"));
    EXPECT_TRUE(view.isShowingToast());
    // A QPointer does not own the timer and turns null once it is deleted, which lets the test
    // watch the old timer after it has been replaced.
    const QPointer<QTimer> first = state->composer._toastTimer;
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isActive());
    EXPECT_EQ(first->interval(), 2400);

    state->showToast(QStringLiteral("second"));
    EXPECT_EQ(state->composer.toast, QStringLiteral("second"));
    const QPointer<QTimer> second = state->composer._toastTimer;
    ASSERT_TRUE(second);
    // A second show makes a new timer instead of restarting the old one; that is what keeps a late
    // timeout of the first from ending the second toast.
    ASSERT_NE(second, first);
    EXPECT_TRUE(second->isActive()) << "the second toast's time starts at its own show";
    EXPECT_EQ(second->interval(), 2400);
    // Control has not returned to the event loop since the second show, so a deferred deletion
    // cannot have run yet. The pointer must still be live for the timeout sent through it below.
    ASSERT_TRUE(first) << "the old timer goes only once the event loop runs";
    EXPECT_FALSE(first->isActive());
    // Even a timeout of the old timer already on its way leaves the newer toast alone.
    QMetaObject::invokeMethod(first, "timeout", Qt::DirectConnection);
    EXPECT_EQ(state->composer.toast, QStringLiteral("second"));
    EXPECT_TRUE(view.isShowingToast());

    // The direct connection emits the signal within this call, so the expiry has been handled by
    // the next line without 2400 ms of waiting.
    QMetaObject::invokeMethod(second, "timeout", Qt::DirectConnection);
    EXPECT_FALSE(state->composer.toast);
    EXPECT_FALSE(view.isShowingToast());
}

TEST_F(ChatActionsTest, RowActions) {
    backend.reply(chatPath("SetChatPrefs"), tolvar::Empty());
    backend.reply(chatPath("MarkUnread"), tolvar::Empty());
    backend.reply(chatPath("ClearHistory"), tolvar::Empty());

    // Unarchiving the last archived chat leaves the archive view.
    state->chats = {group("a"), group("b")};
    // "a" is the one archived id, so taking it out leaves the archive empty, and an empty archive
    // must not stay on screen.
    state->chatList.archivedIds = {"a"};
    state->chatList.archivedView = true;
    state->unarchiveChat("a");
    EXPECT_FALSE(state->chatList.archivedView);
    // The fallback is true, so a missing override fails here; just an entry stored as false
    // passes.
    EXPECT_EQ(state->chatList._archiveOverrides.value("a", true), false);
    EXPECT_FALSE(lastPrefs(1).archived());
    EXPECT_EQ(state->composer.toast, l10n::tr("Чат возвращён из архива"));

    // A larger unread count stays, and the server is still told.
    state->chats[1].unread = 5;
    // The mark raises the counter to at least 1: 5 stays 5 here, and the 0 of "a" below becomes 1.
    state->markUnread("b");
    EXPECT_EQ(state->chats[1].unread, 5);
    state->chats[0].unread = 0;
    state->markUnread("a");
    EXPECT_EQ(state->chats[0].unread, 1);
    EXPECT_EQ(requests("MarkUnread", 2).size(), 2u);

    // Muting an archived chat sends archived true with the new flag.
    state->chatList.archivedIds = {"b"};
    state->toggleMuteChat("b");
    EXPECT_TRUE(state->chats[1].mute);
    // The counts passed to lastPrefs add up over the test: the unarchive sent the first request,
    // the mute the second, and the pin below sends the third.
    EXPECT_TRUE(lastPrefs(2).archived());
    EXPECT_TRUE(lastPrefs(2).mute());
    state->togglePinChat("b");
    EXPECT_TRUE(lastPrefs(3).pin());

    // Clearing a chat that has no timeline yet makes an empty one.
    state->clearHistory("a");
    // Asked before the row is read, because the [] on the next line creates a missing entry and
    // would make an absent timeline look like an empty one.
    ASSERT_TRUE(state->msgs.contains("a"));
    EXPECT_TRUE(state->msgs["a"].isEmpty());
    EXPECT_EQ(requests("ClearHistory", 1).size(), 1u);
    EXPECT_EQ(state->composer.toast, l10n::tr("История очищена"));
}

TEST_F(ChatActionsTest, Leave) {
    // One round of leaving: arrange scripts the server's answer, and the remaining fields say what
    // must follow. rowGone set means that the timeline is dropped and no chat is open; otherwise
    // the row must be back and belong to the user.
    struct Case {
        const char *name;
        Chat chat;
        std::function<void(fakes::FakeBackend &)> arrange;
        QStringList standIns;  // of the owned-chat deletion
        const char *toast;     // none: no toast of its own
        size_t deleteChats;
        bool refetched;
        bool rowGone;
    };
    // "u1" is the signed-in user, so this chat is known as the user's own and goes through
    // DeleteChat. The plain group("g1") has no owner, so leaving it goes through RemoveMember.
    const auto ownerById = [] {
        Chat c = group("g1");
        c.ownerId = QStringLiteral("u1");
        return c;
    };
    // Turns a row into a server answer that adds what the client lacked: the same id and name, now
    // with owner "u1". The group flag is set for a channel too, so kind is what tells the two
    // apart.
    const auto listed = [](Chat c) {
        tolvar::ChatList list;
        tolvar::Chat *wire = list.add_chats();
        wire->set_id(c.id.toStdString());
        wire->set_name(c.name.toStdString());
        wire->set_group(true);
        wire->set_kind(c.kind.toStdString());
        wire->set_owner_id("u1");
        wire->set_time_unix(500);
        return list;
    };
    const std::vector<Case> cases = {
        {"owner by id: deleted on the server",
         ownerById(),
         [](fakes::FakeBackend &b) { b.reply(chat("DeleteChat"), tolvar::Empty()); },
         {},
         "Группа удалена",
         1,
         false,
         true},
        {"transport error",
         group("g1"),
         [](fakes::FakeBackend &b) { b.fail(chat("RemoveMember"), grpc::StatusCode::UNAVAILABLE, "down"); },
         {},
         "Не удалось выйти",
         0,
         true,
         true},
        {"plain leave",
         group("g1"),
         [](fakes::FakeBackend &b) { b.reply(chat("RemoveMember"), tolvar::Empty()); },
         {},
         "Вы вышли из группы",
         0,
         false,
         true},
        // The server knows the user as the owner: leaving deletes nothing, and the list brings
        // the chat back as the user's.
        {"status 9 in a group",
         group("g1"),
         [&listed](fakes::FakeBackend &b) {
             // FAILED_PRECONDITION is status 9 in gRPC, the number the case is named by.
             b.fail(chat("RemoveMember"), grpc::StatusCode::FAILED_PRECONDITION, "owner");
             b.reply(chat("GetChats"), listed(group("g1")));
         },
         {},
         "Не удалось выйти",
         0,
         true,
         false},
        {"status 9 in a channel",
         group("g1", "channel"),
         [&listed](fakes::FakeBackend &b) {
             b.fail(chat("RemoveMember"), grpc::StatusCode::FAILED_PRECONDITION, "owner");
             b.reply(chat("GetChats"), listed(group("g1", "channel")));
         },
         {},
         "Не удалось выйти",
         0,
         true,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearCalls();
        state->standInCalls.clear();
        // Three cases expect the same failure text, so a toast left over from one would satisfy
        // the next even if nothing had been shown.
        state->composer.toast.reset();
        state->chats = {c.chat};
        state->msgs[c.chat.id] = {flow_testing::incoming("m1", 1, "x")};
        state->active(c.chat.id);
        c.arrange(backend);
        run(state->leaveChat(c.chat.id));
        EXPECT_EQ(standIns("_deleteOwnedChat"), c.standIns);
        EXPECT_EQ(state->composer.toast, c.toast ? std::optional(l10n::tr(c.toast)) : std::nullopt);
        EXPECT_EQ(requests("DeleteChat", c.deleteChats).size(), c.deleteChats);
        // Compares whether the list was asked for again, not how many times.
        EXPECT_EQ(!backend.calls(chatPath("GetChats")).empty(), c.refetched);
        if (c.rowGone) {
            EXPECT_FALSE(state->msgs.contains(c.chat.id));
            EXPECT_TRUE(state->active().isEmpty());
        } else {
            const Chat *back = state->_chatListRow(c.chat.id);
            ASSERT_TRUE(back) << "the chat comes back";
            EXPECT_TRUE(state->iAmOwnerOf(*back)) << "now known as the user's";
        }
    }

    // A channel of a guild the user owns deletes the whole guild.
    state->standInCalls.clear();
    // The test puts the channel in the guild's snapshot and not in state->chats, so leaveChat has
    // to get from "gch_1" through guildId "G" to the owner flag by way of the guild state.
    Guild owned;
    owned.id = QStringLiteral("G");
    owned.iAmOwner = true;
    state->guilds().guildList = {owned};
    Chat channel;
    channel.id = QStringLiteral("gch_1");
    channel.guildId = QStringLiteral("G");
    state->guilds().snapshots.insert(owned.id, GuildSnapshot{.guild = owned, .channels = {channel}});
    backend.clearCalls();
    run(state->leaveChat(QStringLiteral("gch_1")));
    EXPECT_EQ(backend.calls("/tolvar.GuildService/DeleteGuild").size(), 1u);
    EXPECT_TRUE(backend.calls("/tolvar.GuildService/LeaveGuild").empty());
}

TEST_F(ChatActionsTest, ComposeBarAndPendingFiles) {
    struct FilesCase {
        const char *name;
        QList<MediaFile> files;
        qsizetype held;
        bool asFiles;
    };
    // One document turns the whole batch into files: two photos and a PDF give 3 held and asFiles
    // true, the photos alone false. The upper-case .MOV must be recognised without a type, and SVG
    // counts as a file although its type begins with "image/".
    const std::vector<FilesCase> cases = {
        {"two photos and a document: as files",
         {file("a.jpg"), file("b.png", "image/png"), file("c.pdf", "application/pdf")},
         3,
         true},
        {"two photos", {file("a.jpg"), file("b", "image/jpeg")}, 2, false},
        {"a video extension without a type", {file("clip.MOV")}, 1, false},
        {"an SVG image is a file", {file("logo.svg", "image/svg+xml")}, 1, true},
        {"nothing", {}, 0, false},
    };
    for (const FilesCase &c : cases) {
        SCOPED_TRACE(c.name);
        state->cancelPreview();
        // Reset by hand, so that the true left by the first case cannot decide the second, which
        // expects false.
        state->setPreviewAsFile(false);
        state->addPendingFiles(c.files);
        EXPECT_EQ(state->mediaSend.previewFiles.size(), c.held);
        EXPECT_EQ(state->mediaSend.previewAsFiles, c.asFiles);
    }
    state->cancelPreview();

    // Cancelling the bar: an edit empties the composer, a reply keeps the text.
    state->active(kGroup);
    state->draft(QStringLiteral("typed"));
    state->replyTo(ReplyQuote{.name = "Bob", .text = "q", .msgId = "m1"});
    state->cancelCompBar();
    EXPECT_FALSE(state->replyTo());
    EXPECT_EQ(state->openChat.draftText, QStringLiteral("typed"));
    // The edit is set up directly, with "typed" still in the draft, so the empty draft checked
    // below can come from nothing but the cancel.
    state->openChat.editing = Editing{kGroup, QStringLiteral("m1"), 0};
    state->cancelCompBar();
    EXPECT_FALSE(state->openChat.editing);
    EXPECT_TRUE(state->openChat.draftText.isEmpty());
}

TEST_F(ChatActionsTest, UploadRetryAndCancel) {
    state->chats = {group(kGroup)};
    Message m = flow_testing::localSend("k1", "caption");
    m.media = {file("a.jpg", "image/jpeg", "photo")};
    // A retry is for failed sends: with either of these states it must start no upload and leave
    // the status as it is.
    for (const char *status : {"uploading", "done"}) {
        SCOPED_TRACE(status);
        m.status = QString::fromUtf8(status);
        state->msgs[kGroup] = {m};
        run(state->retryUpload(state->msgs[kGroup].first()));
        EXPECT_TRUE(state->mediaSend.uploads.isEmpty());
        EXPECT_EQ(state->msgs[kGroup].first().status, QString::fromUtf8(status));
    }

    // Cancelling without a running upload changes nothing and does not notify.
    notifications = 0;
    state->cancelUpload(state->msgs[kGroup].first());
    EXPECT_EQ(notifications, 0);

    // A retry uploads again; a cancel while the upload runs leaves the bubble failed.
    m.status = QStringLiteral("failed");
    m.media = {file("a.jpg", "image/jpeg", "photo")};
    // The photo now gets local bytes to upload; the rounds above did without them, since they end
    // before any upload.
    m.media[0].bytes = QByteArray("jpeg-bytes");
    state->msgs[kGroup] = {m};
    // The row's key is fixed when the list first reads it; the view's copy carries it.
    state->msgs[kGroup].first().viewKey();
    const Message shown = state->msgs[kGroup].first();
    Completion gate;
    auto started = std::make_shared<int>(0);
    // Both media hooks are replaced, as "jpeg-bytes" is no image that could really be compressed.
    state->mediaSend.compressImage = [](QByteArray bytes) { return unchangedImage(bytes); };
    // The lambda just forwards to heldUpload and is no coroutine itself: a coroutine lambda reads
    // its captures through the lambda object, which may be gone after a suspension, while
    // heldUpload keeps its own copies. The shared pointer keeps the counter alive alongside them.
    state->mediaSend.uploadBytesProgress = [g = QPointer<Completion>(&gate), started](
                                               QByteArray, QString, UploadProgress, std::optional<UploadCancel>) {
        return heldUpload(g, started);
    };
    // A QCoro task starts running at the call, so the retry proceeds to the gate while the test
    // goes on. The task is kept so that it can be finished further down.
    QCoro::Task<> retrying = state->retryUpload(shown);
    ASSERT_TRUE(spinUntil([&] { return *started == 1; }));
    EXPECT_EQ(state->msgs[kGroup].first().status, QStringLiteral("uploading"));
    ASSERT_TRUE(state->mediaSend.uploads.contains(shown.viewKey()));
    // Copied before the cancel, which removes the entry from uploads; the copy must still see the
    // cancellation.
    const UploadCancel token = state->mediaSend.uploads.value(shown.viewKey());

    state->cancelUpload(shown);
    EXPECT_TRUE(token.cancelled());
    EXPECT_EQ(state->msgs[kGroup].first().status, QStringLiteral("failed"));
    EXPECT_FALSE(state->mediaSend.uploads.contains(shown.viewKey()));
    // Released after the cancel, so the upload ends late, when its entry is gone: the status must
    // stay failed and no message may be sent.
    gate.complete();
    run(std::move(retrying));
    EXPECT_EQ(state->msgs[kGroup].first().status, QStringLiteral("failed"));
    EXPECT_TRUE(backend.calls(chatPath("SendMessage")).empty());

    // A chat the list does not know refuses the retry.
    state->chats.clear();
    // The message is still in its timeline and still failed, so the refusal comes from the missing
    // chat row and not from the status.
    run(state->retryUpload(state->msgs[kGroup].first()));
    EXPECT_EQ(state->composer.toast, l10n::tr("Невозможно отправить сообщение"));
    EXPECT_EQ(state->msgs[kGroup].first().status, QStringLiteral("failed"));
}

TEST_F(ChatActionsTest, ArchiveSendsTheRowsFlagsAndARefusedOwnerDeletionKeepsTheChat) {
    backend.reply(chatPath("SetChatPrefs"), tolvar::Empty());
    Chat pinned = group("a");
    pinned.pin = true;
    state->chats = {pinned};
    state->archiveChat("a");
    // The request carries the row's other flags along with the archive flag: pin is true and mute
    // false, just as the row has them.
    const tolvar::SetChatPrefsRequest prefs = lastPrefs(1);
    EXPECT_EQ(prefs.chat_id(), "a");
    EXPECT_TRUE(prefs.archived());
    EXPECT_TRUE(prefs.pin());
    EXPECT_FALSE(prefs.mute());
    EXPECT_EQ(state->composer.toast, l10n::tr("Чат перемещён в архив"));

    backend.fail(chat("DeleteChat"), grpc::StatusCode::PERMISSION_DENIED, "no");
    Chat owned = group("g1");
    owned.ownerId = QStringLiteral("u1");
    state->chats = {owned};
    // Cleared so that the GetChats awaited below can only be the one that follows the refused
    // deletion.
    backend.clearCalls();
    state->deleteChat("g1");
    // deleteChat is not awaited, so the test spins until the refetch shows that the refusal has
    // been handled.
    ASSERT_TRUE(spinUntil([&] { return !backend.calls(chatPath("GetChats")).empty(); }));
    EXPECT_EQ(requests("DeleteChat", 1).size(), 1u);
    EXPECT_EQ(state->composer.toast, l10n::tr("Не удалось удалить"));
    EXPECT_TRUE(state->_chatListRow("g1")) << "the owner keeps the chat";
}

}  // namespace chat_actions_test
