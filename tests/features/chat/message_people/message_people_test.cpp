// The people sheet against the fake server over TLS: when its list may show, pages of 40 with
// the cursor, one request for two quick presses, a refusal and another failure, a page answered
// for an earlier sign-in, and a row that opens the profile and closes the sheet.

#include "features/chat/message_people/message_people.h"
#include "open_chat_fixture.h"
#include "support/ui_test.h"

#include <QTest>

#include <mutex>

namespace message_people_test {

using namespace open_chat_testing;
using namespace Qt::Literals::StringLiterals;
using testing_support::pump;

namespace {

// Runs the people sheet against a fake backend that hands out numbered people page by page. The
// handler reads `total`, `refuse` and `delay` at each request, so a test sets them before the step
// that sends one. open() builds the sheet, which starts loading by itself, and idle() waits until
// that load has ended; only then do the rows have their final content. Rights come from the
// administration state that setAdmin stores for chat "g".
class MessagePeopleTest : public OpenChatTest {
protected:
    MessagePeopleTest() {
        Chat group = row(u"g"_s, u"Команда"_s, true, u"group"_s);
        Chat other = row(u"g2"_s, u"Другая"_s, true, u"group"_s);
        // The second group exists only to become the active chat, which must close a sheet opened
        // for the first.
        state->chats = {group, other};
        state->openChat.activeChatId = u"g"_s;
        // Visible readers are needed for a sheet opened without an emoji; tests that leave the
        // rights alone rely on this.
        setAdmin(true, false, u"member"_s);
        backend.on(chatPath("GetMessagePeople"), [this](const fakes::FakeCall &call) {
            const auto request = call.requestAs<tolvar::MessagePeopleRequest>();
            std::lock_guard lock(mutex);
            // Checked before the page is built, so a refusal carries no people and ignores the
            // delay.
            if (refuse) return fakes::FakeReply::failure(*refuse, "no");
            int first = 0;
            // The cursor is the id of the last person already given, so the next page starts one
            // after it: "p39" gives 39 + 1 = 40. Without a cursor the page starts at 0.
            if (!request.after_user_id().empty()) first = std::stoi(request.after_user_id().substr(1)) + 1;
            tolvar::MessagePeoplePage page;
            // `end` is exclusive. With 100 people and a limit of 40, the third page runs from 80
            // to min(100, 120) = 100 and holds twenty.
            const int end = std::min(total, first + request.limit());
            for (int i = first; i < end; ++i) {
                tolvar::UserResult *user = page.add_users();
                user->set_id("p" + std::to_string(i));
                user->set_name("Person " + std::to_string(i));
                if (i != 1) user->set_username("person" + std::to_string(i));
            }
            // A cursor is sent only while people remain: "p39", then "p79", then none. Its absence
            // is what takes the "Ещё" button away.
            if (end < total) page.set_next_user_id("p" + std::to_string(end - 1));
            return fakes::FakeReply::of(page, delay);
        });
    }
    // Replaces the whole stored state of "g", so rights from an earlier call do not remain.
    void setAdmin(bool readersVisible, bool membersHidden, const QString &role) {
        ChatAdminState admin;
        admin.readersVisible = readersVisible;
        admin.membersHidden = membersHidden;
        admin.myRole = role;
        state->admin.adminStates.insert(u"g"_s, admin);
    }
    // An empty emoji asks for the readers, any other for those who reacted with it. A second call
    // destroys the previous sheet, so a pointer returned earlier must not be used any more.
    _People *open(const QString &emoji = QString()) {
        sheet = std::make_unique<_People>(*state, u"g"_s, u"m1"_s, emoji, [this] { closed = true; });
        sheet->resize(320, 400);
        return sheet.get();
    }
    bool idle() {
        return settle([&] { return !sheet->peopleState().loading; });
    }
    std::mutex mutex;
    int total = 100;
    std::optional<grpc::StatusCode> refuse;
    std::chrono::milliseconds delay{0};
    std::unique_ptr<_People> sheet;
    bool closed = false;
};

}  // namespace

TEST_F(MessagePeopleTest, TheListShowsOnlyWhereTheChatsRightsOpenIt) {
    struct Case {
        const char *what;
        // No value means that the chat's rights are not known yet. That closes the list of readers
        // but not the one of reactions.
        std::optional<std::tuple<bool, bool, const char *>> admin;  // readers visible, members hidden, role
        const char *emoji;
        const char *active;
        bool denied;
        bool available;
    };
    // Readers need their visibility switched on, and even the owner does not get round that.
    // Hidden members close both kinds of list to those without a managing role. Whatever the
    // rights, the sheet's chat must be the active one and the server must not have refused.
    const Case cases[] = {
        {"readers without an administration state", std::nullopt, "", "g", false, false},
        {"readers visible", std::tuple{true, false, "member"}, "", "g", false, true},
        {"readers hidden", std::tuple{false, false, "owner"}, "", "g", false, false},
        {"readers, members hidden, no management", std::tuple{true, true, "member"}, "", "g", false, false},
        {"readers, members hidden, an administrator", std::tuple{true, true, "admin"}, "", "g", false, true},
        {"reactions with an unknown state", std::nullopt, "👍", "g", false, true},
        {"reactions, members hidden, no management", std::tuple{false, true, "member"}, "👍", "g", false, false},
        {"reactions, members hidden, the owner", std::tuple{false, true, "owner"}, "👍", "g", false, true},
        {"another chat became active", std::tuple{true, false, "member"}, "", "g2", false, false},
        {"refused by the server", std::tuple{true, false, "owner"}, "👍", "g", true, false},
    };
    for (const Case &c : cases) {
        // The fixture's state is shared by all the cases, so the previous rights are dropped;
        // otherwise "unknown state" would inherit them.
        state->admin.adminStates.clear();
        if (c.admin) setAdmin(std::get<0>(*c.admin), std::get<1>(*c.admin), QString::fromLatin1(std::get<2>(*c.admin)));
        state->openChat.activeChatId = QString::fromLatin1(c.active);
        EXPECT_EQ(messagePeopleAvailable(*state, u"g"_s, QString::fromUtf8(c.emoji), c.denied), c.available) << c.what;
    }
}

TEST_F(MessagePeopleTest, PagesOfFortyFollowTheCursorAndTwoQuickPressesAskOnce) {
    _People *people = open();
    ASSERT_TRUE(idle());
    EXPECT_EQ(people->peopleState().people.size(), 40);
    QStringList texts = people->texts();
    EXPECT_EQ(texts.mid(0, 4), (QStringList{"Person 0", "@person0", "Person 1", "p1"}));  // no username: the id
    EXPECT_EQ(texts.last(), "Ещё");

    // The log already holds the request for the first page, so the check counts from here.
    const size_t before = requests("GetMessagePeople").size();
    EXPECT_TRUE(people->pressButton());
    EXPECT_FALSE(people->pressButton());  // in flight: the button is gone
    people->peopleState().load();         // and a load by other means waits too
    ASSERT_TRUE(idle());
    const auto calls = requests("GetMessagePeople");
    EXPECT_EQ(calls.size(), before + 1);
    EXPECT_EQ(calls.back().requestAs<tolvar::MessagePeopleRequest>().after_user_id(), "p39");
    EXPECT_EQ(calls.back().requestAs<tolvar::MessagePeopleRequest>().limit(), 40);
    EXPECT_EQ(people->peopleState().people.size(), 80);
    EXPECT_TRUE(people->pressButton());
    ASSERT_TRUE(idle());
    // The last page brings the remaining twenty, 80 + 20, and with no cursor left the list must
    // not end in "Ещё".
    EXPECT_EQ(people->peopleState().people.size(), 100);
    EXPECT_NE(people->texts().last(), "Ещё");

    // Another chat becomes active: the list closes.
    state->openChat.activeChatId = u"g2"_s;
    // Writing the field tells nobody; the sheet looks at its rights again when the state announces
    // a change.
    state->notify();
    EXPECT_EQ(people->texts(), QStringList{"Список недоступен"});
}

TEST_F(MessagePeopleTest, RefusalsCloseTheListOtherFailuresKeepWhatLoaded) {
    for (const grpc::StatusCode code :
         {grpc::StatusCode::PERMISSION_DENIED, grpc::StatusCode::UNAUTHENTICATED, grpc::StatusCode::NOT_FOUND}) {
        // Set before the sheet is opened, because opening it sends the first request.
        refuse = code;
        _People *people = open(u"🔥"_s);
        ASSERT_TRUE(idle());
        EXPECT_EQ(people->texts(), QStringList{"Список недоступен"}) << int(code);
    }
    refuse.reset();
    _People *people = open(u"🔥"_s);
    ASSERT_TRUE(idle());
    // The first page is already in, so this failure hits the second one and must cost nothing of
    // what is shown.
    refuse = grpc::StatusCode::INTERNAL;
    EXPECT_TRUE(people->pressButton());
    ASSERT_TRUE(idle());
    EXPECT_EQ(people->peopleState().people.size(), 40);
    EXPECT_EQ(people->texts().last(), "Повторить");
    refuse.reset();
    // The retry asks from the same cursor, so the list grows from 40 to 80 with no page skipped.
    EXPECT_TRUE(people->pressButton());
    ASSERT_TRUE(idle());
    EXPECT_EQ(people->peopleState().people.size(), 80);

    // Nothing at all: "Пусто".
    total = 0;
    people = open(u"🔥"_s);
    ASSERT_TRUE(idle());
    EXPECT_EQ(people->texts(), QStringList{"Пусто"});
}

TEST_F(MessagePeopleTest, APageAnsweredForAnEarlierSignInIsDropped) {
    // Holds the answer back long enough for the account to change while the request is still under
    // way.
    delay = std::chrono::milliseconds(300);
    _People *people = open();
    ASSERT_TRUE(people->peopleState().loading);
    run(service->setMyUserId(u"u9"_s));  // a sign-out and another sign-in on the same facade
    // Loading must end even though the page is thrown away; otherwise the sheet would wait
    // forever.
    ASSERT_TRUE(idle());
    EXPECT_TRUE(people->peopleState().people.isEmpty());
}

TEST_F(MessagePeopleTest, APersonOpensTheProfileAndClosesTheSheet) {
    _People *people = open();
    ASSERT_TRUE(idle());
    // The argument is a position in the list counted from 0, so 2 means the person with the id
    // "p2".
    people->tapPerson(2);
    EXPECT_TRUE(closed);
    EXPECT_EQ(state->overlays.modal, u"profile"_s);
    EXPECT_EQ(state->overlays.profileUserId, std::optional<QString>(u"p2"_s));
}

}  // namespace message_people_test
