// The floating mini chat offscreen in both themes, on the facade's family fakes: the line follows
// each chat's draft, sending is inert while a send runs, sender lines and the photo mark, the
// channel role's states, the drag clamped to the window (also after a resize) and Escape.

#include "app/desktop_shortcuts.h"
#include "fakes/fake_tolvar_families.h"
#include "features/chat/composer/composer_bars.h"
#include "features/modals/mini/mini.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "support/ui_test.h"
#include "util/selectable_editable_text.h"
#include "widgets/virtual_list.h"

#include <QTest>
#include <gtest/gtest.h>

#include <stdexcept>

namespace mini_window_test {

using testing_support::pump;

namespace {

// Ids and kinds are plain ASCII, so Latin-1 is enough for them; names may hold other scripts and
// are read as UTF-8. An empty kind stands for an ordinary chat.
Chat chatRow(const char *id, const char *name, bool group, const char *kind = "") {
    Chat c;
    c.id = QString::fromLatin1(id);
    c.name = QString::fromUtf8(name);
    c.group = group;
    c.kind = QString::fromLatin1(kind);
    return c;
}

// The sender id is built from the message id, so "m1" gives "u_m1" and two messages from "Mira"
// have different sender ids. The time is the same for all of them, so it cannot order a list; the
// tests rely on the order in which they write the messages.
Message msg(const char *id, const char *text, bool out, const char *sender = "") {
    Message m;
    m.id = QString::fromLatin1(id);
    m.text = QString::fromUtf8(text);
    m.out = out;
    m.sender = QString::fromUtf8(sender);
    m.senderId = QStringLiteral("u_") + QString::fromLatin1(id);
    m.timeUnix = 1'750'000'000;
    return m;
}

// Runs each test once per theme. Members are destroyed in reverse order, the window before the
// state and the state before the facade it points to, so keep the facade declared first.
class MiniWindowTest : public ::testing::TestWithParam<AppTheme> {
protected:
    MiniWindowTest() {
        state.service = &facade;
        state.settings.reduceMotion = true;
        state.appearance.theme = GetParam();
        state.auth().user = AuthUser{QStringLiteral("me"), QStringLiteral("Demo")};
        state.chats = {chatRow("g", "Team", true), chatRow("dm", "Mira", false),
                       chatRow("ch", "News", false, "channel")};
        // Their histories count as loaded: opening the mini chat fetches nothing.
        for (const char *id : {"g", "dm", "ch"}) state.sync.historyLoaded.insert(QString::fromLatin1(id));
        window.resize(1000, 700);
        // The view is assigned inside the argument list, so the tests keep a plain pointer to it.
        // The fixture deletes the shortcuts but not the view.
        shortcuts = new DesktopShortcuts(state, view = new MiniWindow(state), &window);
        // The window has no layout, so the child's size is set by hand; a test that resizes the
        // window has to repeat this line.
        shortcuts->setGeometry(window.rect());
        window.show();
        pump();
    }
    // The shortcuts hold a reference to the state, so they go before it is disposed. Deleting them
    // here also takes them out of the window's children before the window itself is destroyed.
    ~MiniWindowTest() override {
        delete shortcuts;
        state.dispose();
    }
    // Stands in for the keyboard: it sets the field with the cursor at the end and then hands the
    // same text to the state. Both steps are needed, since the per-chat draft lives in the state.
    void type(const QString &text) {
        mini()->field()->setValue({text, TextSelection::collapsed(int(text.size()))});
        state.miniSetDraft(text);
        pump();
    }
    MiniWindow *mini() const { return view; }
    QPoint at(QPointF p) const { return p.toPoint(); }

    fakes::FakeTolvarService facade;
    AppState state;
    QWidget window;
    DesktopShortcuts *shortcuts = nullptr;
    MiniWindow *view = nullptr;
};

// Goes from g to dm and back, so the one shared field has to be refilled at each change of chat.
TEST_P(MiniWindowTest, EachChatShowsItsOwnDraftWithTheCursorAtTheEnd) {
    state.openMini("g");
    pump();
    type("draft of g");
    state.openMini("dm");
    pump();
    // No draft was written for dm yet, so the text typed for g must not be left standing in the
    // field.
    EXPECT_EQ(mini()->field()->value().text, "");
    type("for mira");
    state.openMini("g");
    pump();
    const TextValue v = mini()->field()->value();
    EXPECT_EQ(v.text, "draft of g");
    // "draft of g" has 10 characters, so a collapsed selection at 10 is the end of the text.
    EXPECT_EQ(v.selection, TextSelection::collapsed(10));
    // Typing itself leaves the cursor where it is.
    mini()->field()->setValue({"draft of g!", TextSelection::collapsed(3)});
    // The draft now equals what the field already holds. If this update refilled the field as a
    // change of chat does, the cursor would jump from 3 to 11.
    state.miniSetDraft("draft of g!");
    pump();
    EXPECT_EQ(mini()->field()->value().selection, TextSelection::collapsed(3));
}

// The reply is scripted first and then held, which keeps the first send open for as long as the
// test needs to try a second one.
TEST_P(MiniWindowTest, SendRunsOnceWhileInFlightAndClearsTheLine) {
    Message answer = msg("s1", "hello", true);
    facade.reply("sendText", std::optional<Message>(answer));
    facade.hold("sendText");
    state.openMini("dm");
    pump();
    type("hello");
    // The send button and the field matter only while the composer is shown, so the test stops
    // here if another bottom bar took its place.
    ASSERT_EQ(mini()->bottomKind(), "composer");
    QTest::mouseClick(mini(), Qt::LeftButton, {}, at(mini()->sendRect().center()));
    pump();
    EXPECT_TRUE(state.isMiniSending("dm"));
    QTest::mouseClick(mini(), Qt::LeftButton, {}, at(mini()->sendRect().center()));
    // The key goes to the inner editor, the widget that receives typing, and not to the mini
    // window around it.
    QTest::keyClick(mini()->field()->editor(), Qt::Key_Return);
    pump();
    EXPECT_EQ(facade.callCount("sendText"), 1) << "the button and the key are inert while sending";
    facade.release("sendText");
    pump(std::chrono::milliseconds(20));
    EXPECT_EQ(mini()->field()->value().text, "");
    // One entry also shows that the sent text is not listed twice once the server's message has
    // arrived.
    EXPECT_EQ(mini()->bubbleTexts(), QStringList({"hello"}));
}

// Both lists run in parallel, one entry per message, with an empty label where no sender line is
// drawn.
TEST_P(MiniWindowTest, SenderLinesOnlyForOthersInGroupsAndThePhotoMark) {
    Message photo = msg("m3", "caption", false, "Mira");
    photo.photo = true;
    Message system = msg("m4", "joined", false, "Mira");
    // An empty event is enough to make this a system message. It is incoming and names a sender,
    // so its empty label can come only from being a system message.
    system.system = SystemEvent{};
    state.msgs["g"] = {msg("m1", "hi all", false, "Mira"), msg("m2", "mine", true, "Demo"), photo, system};
    // The post does carry the sender "News", so the empty label below is due to the chat and not
    // to a missing name.
    state.msgs["ch"] = {msg("c1", "post", false, "News")};
    state.openMini("g");
    pump();
    EXPECT_EQ(mini()->bubbleTexts(), QStringList({"hi all", "mine", "📷 caption", "joined"}));
    EXPECT_EQ(mini()->senderLabels(), QStringList({"Mira", "", "Mira", ""}));
    state.openMini("ch");
    pump();
    EXPECT_EQ(mini()->senderLabels(), QStringList({""})) << "a channel's posts carry none";
}

TEST_P(MiniWindowTest, AChannelWaitsForItsRoleThenOffersARetry) {
    // Hold and failure are both set before the chat opens: the hold keeps the loading text on
    // screen, and the release then delivers the error.
    facade.hold("getChatAdminState");
    facade.fail("getChatAdminState", std::make_exception_ptr(std::runtime_error("down")));
    state.openMini("ch");
    pump();
    ASSERT_EQ(mini()->bottomKind(), "role");
    EXPECT_EQ(mini()->roleStatus()->text(), "Загрузка…");
    EXPECT_FALSE(mini()->field()->isVisible());
    facade.release("getChatAdminState");
    pump(std::chrono::milliseconds(20));
    ASSERT_EQ(mini()->bottomKind(), "role");
    EXPECT_EQ(mini()->roleStatus()->text(), "Не удалось проверить право публикации");
    EXPECT_FALSE(mini()->roleStatus()->retryRect().isEmpty()) << "Повторить";

    // A reader of a channel whose role is known gets the notice.
    ChatAdminState reader;
    // The role is written straight into the state, without another request. Clearing the fetching
    // mark ends the check for this chat, and the explicit notify tells the view about fields that
    // were changed directly.
    reader.myRole = QStringLiteral("member");
    state.admin.adminStates.insert(QStringLiteral("ch"), reader);
    state.admin.roleFetching.remove(QStringLiteral("ch"));
    state.notify();
    pump();
    EXPECT_EQ(mini()->noticeText(), "Только администраторы могут публиковать");
}

TEST_P(MiniWindowTest, TheHeaderDragStaysInsideAndEscapeCloses) {
    state.openMini("dm");
    pump();
    const QPoint grip = at(mini()->headerRect().center());
    QTest::mousePress(mini(), Qt::LeftButton, {}, grip);
    // The target lies far outside the 1000 x 700 window to the left and below, so both axes have
    // to be clamped.
    QTest::mouseMove(mini(), grip + QPoint(-3000, 2000));
    QTest::mouseRelease(mini(), Qt::LeftButton, {}, grip + QPoint(-3000, 2000));
    pump();
    // Cutting the header with the view's own rectangle leaves its visible part, of which at least
    // 60 x 44 px must remain to be grabbed again.
    const QRectF inside = mini()->headerRect().intersected(QRectF(mini()->rect()));
    EXPECT_GE(inside.width(), 60);
    EXPECT_GE(inside.height(), 44);

    // Dragged to the far right, then the window shrinks: the header is brought back.
    state.setMiniPos({930, 600});
    pump();
    window.resize(700, 500);
    shortcuts->setGeometry(window.rect());
    pump();
    const QRectF after = mini()->headerRect().intersected(QRectF(mini()->rect()));
    EXPECT_GE(after.width(), 60);
    EXPECT_GE(after.height(), 44);

    QTest::keyClick(mini()->field()->editor(), Qt::Key_Escape);
    pump();
    // Closing clears the chat id and empties the panel, while the view object stays and can still
    // be asked.
    EXPECT_FALSE(state.composer.miniChatId);
    EXPECT_TRUE(mini()->panelRect().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Themes, MiniWindowTest, ::testing::Values(AppTheme::dark, AppTheme::light));

}  // namespace

}  // namespace mini_window_test
