// Member tags: the badge's colour, text and contrast, the editor's colour rules, and the editor
// against the fake server over TLS: save, reset, the length limit, a refusal, and the reload.

#include "features/chat/member_tag/member_tag.h"
#include "app/root_navigator.h"
#include "features/modals/chat_admin/mod_kit.h"
#include "open_chat_fixture.h"
#include "support/ui_test.h"
#include "theme/theme_tokens.h"
#include "widgets/kit_rows.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

namespace member_tag_test {

using namespace open_chat_testing;
using namespace Qt::Literals::StringLiterals;
using testing_support::pump;

// Checks the badge's pure functions, with no window. The accent in these tokens differs from the
// explicit colour tested below, so the two sources of the fill can be told apart.
TEST(MemberTagBadge, ColourTextAndContrast) {
    const ThemeTokens tokens(QColor(0x7C, 0x5C, 0xFF), AppTheme::dark, 1, QString(), 1.0);
    EXPECT_EQ(membertag::textColour(QColor(255, 212, 0)), QColor(0, 0, 0));
    EXPECT_EQ(membertag::textColour(QColor(30, 30, 30)), QColor(255, 255, 255));
    EXPECT_NEAR(membertag::relativeLuminance(QColor(255, 255, 255)), 1.0, 1e-9);
    EXPECT_NEAR(membertag::relativeLuminance(QColor(0, 0, 0)), 0.0, 1e-9);
    // An rgb of 0 means that no colour was chosen, and the fill falls back to the theme's accent.
    EXPECT_EQ(membertag::fill(MemberTag{.role = u"member"_s, .label = u"x"_s, .rgb = 0}, tokens), tokens.accent);
    EXPECT_EQ(membertag::fill(MemberTag{.label = u"x"_s, .rgb = 0x8B5CF6}, tokens), QColor(0x8B, 0x5C, 0xF6));

    // A label takes precedence over the role. Without one the role gives the text, and a role with
    // no wording of its own, here "banned", reads as an ordinary member.
    const struct {
        MemberTag tag;
        QString text;
    } texts[] = {
        {{.role = u"admin"_s, .label = u"Фото"_s}, u"Фото"_s},
        {{.role = u"owner"_s}, u"Владелец"_s},
        {{.role = u"admin"_s}, u"Администратор"_s},
        {{.role = u"member"_s}, u"Участник"_s},
        {{.role = u"banned"_s}, u"Участник"_s},
    };
    for (const auto &c : texts) EXPECT_EQ(membertag::text(c.tag), c.text) << c.tag.role.toStdString();
    EXPECT_EQ(membertag::accessibleName(MemberTag{.role = u"admin"_s, .label = u"Фото"_s}), u"Фото · Администратор"_s);
    // A long label is cut to the width it is given.
    const MemberTag longTag{.label = QString(40, u'ш')};
    // Forty wide letters exceed the limit, so the badge is exactly 120 wide; the limit is not a
    // minimum, as the short label below shows.
    EXPECT_EQ(membertag::size(longTag, 1.0, 120).width(), 120);
    EXPECT_LT(membertag::size(MemberTag{.label = u"ok"_s}, 1.0, 120).width(), 40);
}

// A colour is either empty or exactly six hex digits in either case, without "#". Empty and 0
// stand for each other in both directions.
TEST(MemberTagBadge, ColourRules) {
    for (const char *valid : {"", "8B5CF6", "8b5cf6", "000000"}) EXPECT_TRUE(membertag::colourValid(valid)) << valid;
    for (const char *invalid : {"8B5CF", "8B5CFG", "#8B5CF6", "8B5CF60"})
        EXPECT_FALSE(membertag::colourValid(invalid)) << invalid;
    EXPECT_EQ(membertag::colourValue(""), 0u);
    EXPECT_EQ(membertag::colourValue("8b5cf6"), 0x8B5CF6u);
    EXPECT_EQ(membertag::colourText(0), QString());
    // Leading zeros are kept: 0x00AB12 must give six digits, since "ab12" would fail colourValid
    // when the editor reads it back.
    EXPECT_EQ(membertag::colourText(0x00AB12), u"00ab12"_s);
}

namespace {

// Shows the real editor in a window with its own navigator, against the base fixture's fake
// server. The helpers look widgets up by object name from the window down, so dialogs are found
// wherever the navigator puts them.
class MemberTagEditorTest : public OpenChatTest {
protected:
    MemberTagEditorTest() {
        state->chats = {row(u"g"_s, u"Команда"_s, true, u"group"_s)};
        state->openChat.activeChatId = u"g"_s;
        window.resize(800, 600);
        home = new QWidget;
        navigator = new RootNavigator(home, &window);
        navigator->resize(window.size());
        // The dialogs find the window's state among its children.
        state->setParent(&window);
        window.show();
        pump();
        // Gives member list requests a successful empty reply, so that a test can count reloads
        // without scripting them itself.
        backend.on(chatPath("GetChatMembers"),
                   [](const fakes::FakeCall &) { return fakes::FakeReply::of(tolvar::ChatMembersResponse()); });
    }
    // This body runs before the window member is destroyed. Detaching the state here matters
    // because the window deletes its children, and the state would then be deleted a second time
    // by its owner.
    ~MemberTagEditorTest() override {
        delete navigator;
        state->setParent(nullptr);  // the fixture owns it
    }
    void open(const ChatMember &member) {
        editMemberTag(home, u"g"_s, member);
        pump();
    }
    // Several buttons share one object name, so the accessible name picks the right one. Returns
    // null when no such button exists, for example with no dialog open.
    QWidget *button(const QString &label) {
        for (QWidget *w : window.findChildren<QWidget *>(u"MemberTagButton"_s))
            if (w->accessibleName() == label) return w;
        return nullptr;
    }
    // A mouse press without a release is enough to trigger these buttons. A failed ASSERT here
    // leaves this helper but not the calling test.
    void press(const QString &label) {
        QWidget *b = button(label);
        ASSERT_TRUE(b) << label.toStdString();
        QTest::mousePress(b, Qt::LeftButton);
        pump();
    }
    // The cast is unchecked, so the name must belong to a ModTextField; a name that is not found
    // gives null.
    SelectableEditableText *field(const char *name) {
        QWidget *w = window.findChild<QWidget *>(QString::fromLatin1(name));
        return w ? static_cast<ModTextField *>(w)->input() : nullptr;
    }
    void type(const char *name, const QString &text) {
        SelectableEditableText *input = field(name);
        ASSERT_TRUE(input);
        // As a person would: select everything, then type over it.
        QTest::keyClick(input->editor(), Qt::Key_A, Qt::ControlModifier);
        // With no characters to replace the selection, an empty text needs an explicit Delete.
        if (text.isEmpty()) QTest::keyClick(input->editor(), Qt::Key_Delete);
        // One key event per character, with its text (the test's key table is ASCII only).
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(input->editor(), &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(input->editor(), &release);
        }
        pump();
    }
    // Decodes every tag request recorded so far, oldest first. The list grows over a whole test,
    // so a second save is found at index 1.
    std::vector<tolvar::SetMemberTagRequest> saves() {
        std::vector<tolvar::SetMemberTagRequest> out;
        for (const auto &call : requests("SetMemberTag")) out.push_back(call.requestAs<tolvar::SetMemberTagRequest>());
        return out;
    }

    QWidget window;
    QWidget *home = nullptr;
    RootNavigator *navigator = nullptr;
};

ChatMember anna(std::optional<MemberTag> tag = std::nullopt) {
    ChatMember m;
    m.id = u"u2"_s;
    m.name = u"Аня"_s;
    m.role = u"member"_s;
    m.tag = tag;
    return m;
}

}  // namespace

TEST_F(MemberTagEditorTest, SavesTheTrimmedLabelAndColourThenReloadsTheMembers) {
    open(anna(MemberTag{.role = u"member"_s, .label = u"Фото"_s, .rgb = 0x00AB12}));
    EXPECT_EQ(field("MemberTagLabel")->value().text, u"Фото"_s);
    EXPECT_EQ(field("MemberTagColour")->value().text, u"00ab12"_s);
    backend.on(chatPath("SetMemberTag"), [](const fakes::FakeCall &) { return fakes::FakeReply::of(tolvar::Empty()); });
    // Counted before saving, so the wait below reacts to a new request and not to one already
    // made.
    const size_t reloads = requests("GetChatMembers").size();

    // Five digits, then a letter that is not hex, both disable saving. The third text has spaces
    // around six valid digits and is accepted, so the colour is trimmed before it is checked.
    type("MemberTagColour", u"8B5CF"_s);
    EXPECT_FALSE(button(u"Сохранить"_s)->isEnabled());
    type("MemberTagColour", u"8B5CFG"_s);
    EXPECT_FALSE(button(u"Сохранить"_s)->isEnabled());
    type("MemberTagColour", u" 8B5CF6 "_s);
    EXPECT_TRUE(button(u"Сохранить"_s)->isEnabled());
    type("MemberTagLabel", u"  Редактор  "_s);
    press(u"Сохранить"_s);
    // The reload follows a successful save, so once it is seen the save has already been recorded.
    ASSERT_TRUE(settle([&] { return requests("GetChatMembers").size() > reloads; }));
    const auto sent = saves();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].chat_id(), "g");
    EXPECT_EQ(sent[0].user_id(), "u2");
    EXPECT_EQ(sent[0].label(), "Редактор");
    EXPECT_EQ(sent[0].rgb(), 0x8B5CF6u);
}

TEST_F(MemberTagEditorTest, ResetRemovesAnEmptyColourSavesZeroAndTheLabelStopsAt24) {
    backend.on(chatPath("SetMemberTag"), [](const fakes::FakeCall &) { return fakes::FakeReply::of(tolvar::Empty()); });
    open(anna(MemberTag{.label = u"Фото"_s, .rgb = 0xFF0000}));
    // Reset goes out as an ordinary save with an empty label and a colour of 0, not as a separate
    // request.
    press(u"Сбросить"_s);
    ASSERT_TRUE(settle([&] { return saves().size() == 1; }));
    EXPECT_EQ(saves()[0].label(), "");
    EXPECT_EQ(saves()[0].rgb(), 0u);

    open(anna());
    EXPECT_EQ(field("MemberTagColour")->value().text, QString());
    // Typing 25 letters leaves 24: the field drops the extra one as it is typed, and saving stays
    // possible. The letters are Cyrillic, two bytes each in UTF-8, so the limit counts characters
    // and not bytes.
    type("MemberTagLabel", QString(25, u'я'));
    EXPECT_EQ(field("MemberTagLabel")->value().text, QString(24, u'я'));
    EXPECT_TRUE(button(u"Сохранить"_s)->isEnabled());
    press(u"Сохранить"_s);
    ASSERT_TRUE(settle([&] { return saves().size() == 2; }));
    EXPECT_EQ(QString::fromStdString(saves()[1].label()), QString(24, u'я'));
    EXPECT_EQ(saves()[1].rgb(), 0u);
}

TEST_F(MemberTagEditorTest, CancelSendsNothingARefusalToasts) {
    open(anna());
    press(u"Отмена"_s);
    EXPECT_TRUE(saves().empty());

    backend.on(chatPath("SetMemberTag"), [](const fakes::FakeCall &) {
        // The server refuses the save, which must show the toast and must not reload the members.
        return fakes::FakeReply::failure(grpc::StatusCode::PERMISSION_DENIED, "not the owner");
    });
    const size_t reloads = requests("GetChatMembers").size();
    open(anna());
    type("MemberTagLabel", u"Фото"_s);
    press(u"Сохранить"_s);
    ASSERT_TRUE(settle([&] { return toastLog.contains(u"Не удалось сохранить"_s); }));
    EXPECT_EQ(requests("GetChatMembers").size(), reloads);
}

}  // namespace member_tag_test
