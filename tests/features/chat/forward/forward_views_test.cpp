// The forward picker and the options sheet on the real shell, offscreen, in both themes: the
// rows' order and search, where taps land, the focus at open, a pick opening its chat with the
// forward bar, the caption row, and what the sheet's rows and buttons do.

#include "app/shell.h"
#include "features/chat/composer/composer_bars.h"
#include "features/chat/forward/forward.h"
#include "state/app_state.h"
#include "support/ui_test.h"
#include "util/selectable_editable_text.h"
#include "widgets/virtual_list.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

namespace forward_views_test {

using namespace Qt::Literals::StringLiterals;
using testing_support::pump;
using testing_support::waitUntil;

namespace {

// Runs the forward flow on a TolvarShell bound to one AppState, checking the widgets and
// state.viewer side by side. The tests start a forward with begin(), then either work in the
// visible ForwardPicker or call forwardPick and openForwardOptions on the state to reach the
// ForwardOptions sheet. Both views come and go asynchronously, so a test waits for picker() or
// options() to change before it clicks or checks. The chat list built in SetUp fixes the row order
// that the expectations spell out.
const QString kSaved = u"dm_me_me"_s;

// An empty kind gives the chat a peer: row(u"dm_me_mira"_s, ...) gets the peerId
// "peer_dm_me_mira", while kind "group" sets the group flag and leaves peerId unset.
Chat row(const QString &id, const QString &name, const QString &kind = {}) {
    Chat c;
    c.id = id;
    c.name = name;
    c.kind = kind;
    c.group = kind == u"group"_s;
    c.av = u"#335"_s;
    c.txt = name.left(1);
    c.prev = u"последнее в "_s + name;
    if (kind.isEmpty()) c.peerId = u"peer_"_s + id;
    return c;
}

// The fixed sender name matters: the sheet's preview texts, such as "Bob · привет", are built from
// it.
Message text(const QString &id, const QString &body) {
    Message m;
    m.id = id;
    m.text = body;
    m.sender = u"Bob"_s;
    m.senderId = u"u2"_s;
    m.serverTextIsPlain = true;
    return m;
}

// The caption is stored as the message text, so one photo with a non-empty text is the captioned
// media that the sheet tests need.
Message photo(const QString &id, const QString &caption) {
    Message m = text(id, caption);
    m.photo = true;
    MediaFile file;
    file.url = u"/media/p.png"_s;
    file.kind = u"photo"_s;
    m.media = {file};
    return m;
}

}  // namespace

// The parameter is true for the dark theme. The shell holds on to the state member, so TearDown
// deletes it before the members are destroyed.
class ForwardViewsTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        state.appearance.theme = GetParam() ? AppTheme::dark : AppTheme::light;
        state.settings.reduceMotion = true;
        state.sync.chatsLoaded = true;
        state.openChat.savedChatId = kSaved;
        Chat saved = row(kSaved, u"Избранное"_s);
        saved.saved = true;
        // The saved chat stands third on purpose: the picker has to move it to the front, and
        // RowsFollowTheQuery removes it again by its index 2.
        state.chats = {row(u"dm_me_mira"_s, u"Мира"_s), row(u"dm_me_oleg"_s, u"Олег"_s), saved,
                       row(u"g_team"_s, u"Команда"_s, u"group"_s)};
        state._bumpChats();
        // The source chat is the open one at the start, so a later change of the active chat to
        // "dm_me_oleg" can only come from the pick.
        state.openChatWith(u"dm_me_mira"_s);
        shell = new TolvarShell(state);
        shell->resize(1200, 800);
        shell->show();
        // A widget reports focus only inside the active window, which the check on the search
        // field relies on.
        QApplication::setActiveWindow(shell);
        ASSERT_TRUE(waitUntil([&] { return shell->wide(); }));
        pump(std::chrono::milliseconds(20));
    }
    void TearDown() override { delete shell; }

    // Filters by visibility, so a picker that is hidden but still a child of the shell counts as
    // closed and gives null.
    ForwardPicker *picker() const {
        for (ForwardPicker *p : shell->findChildren<ForwardPicker *>())
            if (p->isVisible()) return p;
        return nullptr;
    }
    ForwardOptions *options() const {
        for (ForwardOptions *o : shell->findChildren<ForwardOptions *>())
            if (o->isVisible()) return o;
        return nullptr;
    }
    // Uses EXPECT because ASSERT cannot return from a method with a result. After a timeout the
    // result is null, so a test that uses the pointer has to check it first.
    ForwardPicker *begin(const QList<Message> &list) {
        state.beginForward(list, u"dm_me_mira"_s);
        EXPECT_TRUE(waitUntil([&] { return picker() != nullptr; }));
        return picker();
    }
    // Selects and deletes the old query first, so each call starts from an empty field and an
    // empty query just clears it.
    void type(ForwardPicker *p, const QString &query) {
        QWidget *editor = p->searchField()->editor();
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Delete);
        // Typed as text: QTest's own key names cover ASCII only.
        for (const QChar ch : query) {
            // The letter travels in the event's text and the key code stays unknown, which lets
            // Cyrillic queries through.
            QTest::sendKeyEvent(QTest::Press, editor, Qt::Key_unknown, QString(ch), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, editor, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
    }
    // A null point stands for the centre. QPoint(0, 0) is null too, so this helper cannot click
    // the exact top left corner.
    void click(QWidget *w, QPoint at = {}) {
        QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
    }
    // Needs a visible sheet, since options() is used unchecked. The ASSERT leaves only this
    // helper, and the calling test goes on.
    void clickRow(const QString &name) {
        QWidget *w = options()->findChild<QWidget *>(name);
        ASSERT_TRUE(w) << name.toStdString();
        click(w);
    }

    AppState state;
    TolvarShell *shell = nullptr;
};

TEST_P(ForwardViewsTest, RowsFollowTheQuery) {
    ForwardPicker *p = begin({text(u"m1"_s, u"привет"_s)});
    ASSERT_TRUE(p);
    EXPECT_TRUE(waitUntil([&] { return p->searchField()->editor()->hasFocus(); })) << "the field has the focus";
    EXPECT_EQ(p->rowIds(), (QStringList{kSaved, u"dm_me_mira"_s, u"dm_me_oleg"_s, u"g_team"_s}))
        << "the saved chat first, once";
    struct Case {
        QString query;
        QStringList rows;
    };
    // Each query differs in what it proves: a prefix in lower case, no match at all, then spaces
    // and capitals, where "  ОЛЕГ " is trimmed to "ОЛЕГ" and still finds "Олег". "ко" finds only
    // "Команда".
    const std::vector<Case> cases = {
        {u"избр"_s, {kSaved}},
        {u"xyz"_s, {}},
        {u"  ОЛЕГ "_s, {u"dm_me_oleg"_s}},
        {u"ко"_s, {u"g_team"_s}},
    };
    for (const Case &c : cases) {
        type(p, c.query);
        EXPECT_EQ(p->query(), c.query.trimmed());
        EXPECT_EQ(p->rowIds(), c.rows) << c.query.toStdString();
        EXPECT_EQ(p->showsEmpty(), c.rows.isEmpty()) << c.query.toStdString();
    }
    testing_support::savePicture(*shell, GetParam() ? u"forward_picker_empty_dark"_s : u"forward_picker_empty_light"_s);

    // Without a saved row the stand-alone entry leads.
    state.chats.removeAt(2);
    // The state now holds three chats, yet the same four ids are expected, with the saved id still
    // in front.
    state._bumpChats();
    // The last case left "ко" in the field, which would keep the list at one row.
    type(p, {});
    EXPECT_EQ(p->rowIds(), (QStringList{kSaved, u"dm_me_mira"_s, u"dm_me_oleg"_s, u"g_team"_s}));
}

TEST_P(ForwardViewsTest, TapsInThePanelKeepTheForwardAndOutsideCancel) {
    ForwardPicker *p = begin({text(u"m1"_s, u"привет"_s)});
    ASSERT_TRUE(p);
    const QRect panel = p->panel()->geometry();
    // mouseClick delivers to the widget it is given, so the picker itself gets this press and has
    // to tell by the position that it lies inside the panel.
    click(p, QPoint(panel.center().x(), panel.top() + 40));  // the header, off the rows
    // Gives a mistaken close time to happen before the checks that nothing changed.
    pump();
    EXPECT_TRUE(state.viewer.forwardMsgs);
    EXPECT_TRUE(picker());
    click(p, QPoint(10, 10));
    EXPECT_TRUE(waitUntil([&] { return picker() == nullptr; }));
    EXPECT_FALSE(state.viewer.forwardMsgs);
}

TEST_P(ForwardViewsTest, ARowOpensItsChatWithTheForwardBar) {
    ForwardPicker *p = begin({text(u"m1"_s, u"привет"_s)});
    ASSERT_TRUE(p);
    VirtualList *list = p->list();
    // The index is taken from the shown rows, not from state.chats: Олег is row 2 here because the
    // saved chat leads, but entry 1 in the state.
    const int oleg = int(p->rowIds().indexOf(u"dm_me_oleg"_s));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(oleg).center().toPoint());
    ASSERT_TRUE(waitUntil([&] { return picker() == nullptr; }));
    EXPECT_EQ(state.active(), u"dm_me_oleg"_s);
    EXPECT_EQ(state.viewer.forwardTargetId.value_or(QString()), u"dm_me_oleg"_s);
    EXPECT_TRUE(waitUntil([&] {
        for (ForwardBar *bar : shell->findChildren<ForwardBar *>())
            if (bar->isVisible()) return true;
        return false;
    })) << "the composer shows the forward bar";
}

// The caption row needs exactly one message with captioned media: one photo shows it, two
// captioned photos do not, and neither does plain text.
TEST_P(ForwardViewsTest, TheSheetShowsTheCaptionRowOnlyForOneCaptionedMedia) {
    struct Case {
        const char *name;
        QList<Message> list;
        bool captionRow;
        QString preview;
    };
    const std::vector<Case> cases = {
        {"a text", {text(u"m1"_s, u"привет"_s)}, false, u"Bob · привет"_s},
        {"a captioned photo", {photo(u"p1"_s, u"закат"_s)}, true, {}},
        {"two captioned photos", {photo(u"p1"_s, u"закат"_s), photo(u"p2"_s, u"рассвет"_s)}, false, {}},
        {"three messages",
         {text(u"a"_s, u"1"_s), text(u"b"_s, u"2"_s), text(u"c"_s, u"3"_s)},
         false,
         u"Bob · 3 сообщения"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        begin(c.list);
        state.forwardPick(u"dm_me_oleg"_s);
        state.openForwardOptions();
        ASSERT_TRUE(waitUntil([&] { return options() != nullptr; }));
        EXPECT_EQ(options()->showsCaptionRow(), c.captionRow);
        // An empty preview in a case means that its text is not checked, not that it should be
        // empty.
        if (!c.preview.isEmpty()) {
            EXPECT_EQ(options()->previewText(), c.preview);
        }
        if (c.captionRow) {
            testing_support::savePicture(*shell, GetParam() ? u"forward_options_dark"_s : u"forward_options_light"_s);
        }
        // The old sheet has to be gone before the next round, or options() would find it and the
        // checks would read the previous case.
        state.cancelForward();
        ASSERT_TRUE(waitUntil([&] { return options() == nullptr; }));
    }
}

TEST_P(ForwardViewsTest, TheSheetsRowsAndButtons) {
    begin({photo(u"p1"_s, u"закат"_s)});
    state.forwardPick(u"dm_me_oleg"_s);
    state.openForwardOptions();
    ASSERT_TRUE(waitUntil([&] { return options() != nullptr; }));
    clickRow(u"ForwardHideSender"_s);
    clickRow(u"ForwardHideCaption"_s);
    EXPECT_TRUE(state.viewer.forwardHideSender) << "a switch acts at once";
    EXPECT_TRUE(state.viewer.forwardHideCaption);
    clickRow(u"ForwardOptionsCancel"_s);
    ASSERT_TRUE(waitUntil([&] { return options() == nullptr; }));
    EXPECT_TRUE(state.viewer.forwardHideSender) << "\"Отмена\" keeps what was switched";

    state.openForwardOptions();
    ASSERT_TRUE(waitUntil([&] { return options() != nullptr; }));
    clickRow(u"ForwardChangeRecipient"_s);
    // Both conditions are needed: the picker has to replace the sheet, not open on top of it.
    ASSERT_TRUE(waitUntil([&] { return picker() != nullptr && options() == nullptr; }));
    ASSERT_TRUE(state.viewer.forwardMsgs);
    EXPECT_EQ(state.viewer.forwardMsgs->size(), 1);
    EXPECT_TRUE(state.viewer.forwardHideSender && state.viewer.forwardHideCaption) << "the options stay";

    state.forwardPick(u"dm_me_oleg"_s);
    state.openForwardOptions();
    ASSERT_TRUE(waitUntil([&] { return options() != nullptr; }));
    const QRect panel = options()->panel()->geometry();
    click(options(), QPoint(panel.center().x(), panel.top() + 30));  // the title: nothing happens
    pump();
    EXPECT_TRUE(options());
    clickRow(u"ForwardDrop"_s);
    ASSERT_TRUE(waitUntil([&] { return options() == nullptr; }));
    // Both switches outlived "Отмена" and the change of recipient, so only dropping the forward
    // can have reset them along with the messages, the target and the source.
    EXPECT_FALSE(state.viewer.forwardMsgs);
    EXPECT_FALSE(state.viewer.forwardTargetId);
    EXPECT_FALSE(state.viewer.forwardAuthorName);
    EXPECT_FALSE(state.viewer.forwardFromChatId);
    EXPECT_FALSE(state.viewer.forwardHideSender || state.viewer.forwardHideCaption || state.viewer.forwardPickerOpen);

    // A tap on the backdrop only closes the sheet.
    begin({photo(u"p1"_s, u"закат"_s)});
    state.forwardPick(u"dm_me_oleg"_s);
    state.openForwardOptions();
    ASSERT_TRUE(waitUntil([&] { return options() != nullptr; }));
    // The same tap outside the panel cancels the whole forward in the picker. Here the messages
    // must stay.
    click(options(), QPoint(8, 8));
    ASSERT_TRUE(waitUntil([&] { return options() == nullptr; }));
    EXPECT_TRUE(state.viewer.forwardMsgs);
}

INSTANTIATE_TEST_SUITE_P(Themes, ForwardViewsTest, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "dark" : "light"; });

}  // namespace forward_views_test
