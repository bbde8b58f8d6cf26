// The desktop composer offscreen on a window state without a facade: keys, paste, the send step
// and its delayed clear, the bars, the modes, the plate, the focus rules and the suggestion panels.

#include "features/chat/composer/composer.h"
#include "features/chat/composer/composer_bars.h"
#include "features/chat/composer/mention_suggestions.h"

#include "app/desktop_keys.h"
#include "app/desktop_shortcuts.h"
#include "platform/clipboard/clipboard.h"
#include "state/app_state.h"
#include "state/topics_state.h"
#include "support/ui_test.h"
#include "util/selectable_editable_text.h"

#include "support/image_difference.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

namespace composer_test {

namespace {

using testing_support::pump;
using testing_support::waitUntil;

// Builds the smallest chat that the state treats as a group. The default id "g" is the chat the
// fixture opens, so tests that key messages, members or rights by "g" speak of this one.
Chat group(const QString &id = QStringLiteral("g")) {
    Chat c;
    c.id = id;
    c.name = QStringLiteral("Group");
    c.group = true;
    c.kind = QStringLiteral("group");
    return c;
}

// Starts from group(), so the group flag stays true here; only the name and the kind tell a
// channel from a group. A check that must separate the two has to read kind.
Chat channel(const QString &id = QStringLiteral("ch")) {
    Chat c = group(id);
    c.name = QStringLiteral("News");
    c.kind = QStringLiteral("channel");
    return c;
}

// The flag and the sender go together: an outgoing message is signed "Вы", any other "Анна". The
// time and delivery fields keep their defaults.
Message said(const QString &id, const QString &text, bool out = false) {
    Message m;
    m.id = id;
    m.text = text;
    m.out = out;
    m.sender = out ? QStringLiteral("Вы") : QStringLiteral("Анна");
    return m;
}

// A plain member with no permissions at all. The argument picks the reason for the block: a
// nonzero time stands for a running restriction, 0 for a missing right, and the composer words the
// two differently.
ChatAdminState memberState(qint64 restrictedUntil = 0) {
    ChatAdminState s;
    s.myRole = QStringLiteral("member");
    s.myEffectivePerms = 0;
    s.myRestrictedUntil = restrictedUntil;
    return s;
}

// The composer's parts by their object names (they are not QObject-registered types).
template <class T>
T *part(QWidget *root, const char *name) {
    // Looking up a plain QWidget and casting afterwards avoids findChild<T>, which needs T's own
    // meta-object. The result is null when the name is absent or the widget has another type, and
    // the callers use it without a check, so renaming a part in the composer breaks them here.
    return dynamic_cast<T *>(root->findChild<QWidget *>(QString::fromLatin1(name)));
}

// Puts one composer at the bottom of a real window over a bare state with three chats, "g" being
// open. Tests act through the editor with type() and key() or by writing the state and calling
// refresh(). They then read back the field, the draft and the record of inserted messages, which
// outlasts the messages themselves.
class ComposerTest : public ::testing::Test {
public:
    ComposerTest() {
        state.chats = {group(), group("g2"), channel()};
        state.active(QStringLiteral("g"));
        // Hooked up before the composer exists, so no insertion can be missed. Sends are read from
        // this signal because the message list is already empty again by the time a test could
        // look at it.
        QObject::connect(&state, &AppState::timelineChanged, &state, [this](const TimelineChange &change) {
            if (!(change.what & TimelineChange::Inserted)) return;
            // The change carries only keys, so the texts are looked up in the chat's list while
            // the bubble is still there. A message without text is recorded as an empty string and
            // therefore still counts in sentCount(). Nothing here filters on direction: whatever
            // the state announces as inserted is taken.
            for (const Message &m : state.msgs.value(change.chatId))
                if (change.messageIds.contains(m.viewKey())) _sent[change.chatId] << m.text.value_or(QString());
        });
        window.resize(700, 700);
        auto *column = new QVBoxLayout(&window);
        // The stretch pushes the composer to the bottom edge and leaves the upper part of the
        // window bare, which gives tests a place to click outside the composer.
        column->addStretch();
        composer = new Composer(state, &window);
        column->addWidget(composer);
        window.show();
        // Qt gives a widget the keyboard focus only inside the active window, so without this the
        // hasFocus() checks would fail however the composer behaved.
        QApplication::setActiveWindow(&window);
        // An EXPECT rather than an ASSERT, because the fatal macros return from the enclosing
        // function and cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QPlainTextEdit *editor() const { return composer->field()->plainEditor(); }
    QString fieldText() const { return composer->field()->text(); }
    void focusField() {
        editor()->setFocus();
        pump();
    }
    // Types through the focused editor one character at a time, so the draft and the suggestion
    // panels see every intermediate text. An empty string only moves the focus.
    void type(const QString &text) {
        focusField();
        QTest::keyClicks(editor(), text);
    }
    // Delivers one bare press straight to the editor: no release, no focus change and no text in
    // the event. It suits Enter and shortcuts but cannot type a letter. The repeat flag marks the
    // press as coming from a key held down.
    void key(int k, Qt::KeyboardModifiers mods = {}, bool repeat = false) {
        QKeyEvent press(QEvent::KeyPress, k, mods, QString(), repeat);
        QApplication::sendEvent(editor(), &press);
    }
    /// The texts the composer sent to `chatId`. This window has no service, so each sent bubble
    /// is taken back at once (with a toast); the insertions record what was sent.
    QStringList sentTexts(const QString &chatId = QStringLiteral("g")) const { return _sent.value(chatId); }
    qsizetype sentCount(const QString &chatId = QStringLiteral("g")) const { return sentTexts(chatId).size(); }
    // Forgets the record for every chat, not just the open one. Cases that share a fixture call it
    // so that each counts from zero.
    void forgetSent() { _sent.clear(); }
    // Tests often write the state's fields directly and then call this: notify() tells the
    // composer to look again, and pump() lets the posted work run before the next check.
    void refresh() {
        state.notify();
        pump();
    }

    platform::RecordingClipboard clipboard;
    AppState state;
    // Declared after the state on purpose. Members are destroyed in reverse order, so the window
    // and the composer inside it go while the state that the composer refers to is still alive.
    QWidget window;
    // Owned by the window through its parent; the fixture must not delete it.
    Composer *composer = nullptr;

private:
    // Sent texts by chat id, in the order of insertion.
    QHash<QString, QStringList> _sent;
};

TEST_F(ComposerTest, EnterSendsOnceShiftEnterBreaksTheLine) {
    struct Case {
        const char *name;
        const char *typed;
        int key;
        Qt::KeyboardModifiers mods;
        bool repeat;
        qsizetype sent;
        const char *field;
    };
    // The last row differs from the first only in the repeat flag. A held Enter is not a send but
    // falls through to the editor as a line break, giving "hello\n", the same text as Shift+Enter.
    const Case cases[] = {
        {"Enter sends and empties", "hello", Qt::Key_Return, {}, false, 1, ""},
        {"keypad Enter sends", "hello", Qt::Key_Enter, Qt::KeypadModifier, false, 1, ""},
        {"Shift+Enter breaks the line", "hello", Qt::Key_Return, Qt::ShiftModifier, false, 0, "hello\n"},
        {"Enter on an empty draft does nothing", "", Qt::Key_Return, {}, false, 0, ""},
        {"a held Enter sends nothing", "hello", Qt::Key_Return, {}, true, 0, "hello\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one window, so the messages, the record and the draft are emptied first;
        // otherwise the text left by the Shift+Enter row would run into the next one.
        state.msgs.remove("g");
        forgetSent();
        state.setDraft(QString());
        pump();
        type(QString::fromUtf8(c.typed));
        // Checked before the key is pressed: the draft in the state must already hold what was
        // typed, not only after a send.
        EXPECT_EQ(state.openChat.draftText, QString::fromUtf8(c.typed));
        key(c.key, c.mods, c.repeat);
        EXPECT_EQ(sentCount(), c.sent);
        EXPECT_EQ(fieldText(), QString::fromUtf8(c.field));
        if (c.sent) {
            EXPECT_EQ(sentTexts().last(), "hello");
        }
    }
}

// The empty field says what it is for, in the theme's faint colour, and the typed text follows a
// theme switch.
TEST_F(ComposerTest, TheEmptyFieldShowsItsHintAndColoursFollowTheTheme) {
    EXPECT_EQ(editor()->placeholderText(), QStringLiteral("Сообщение"));
    EXPECT_EQ(editor()->palette().color(QPalette::PlaceholderText), state.tokens()->faint);
    const bool dark = state.tokens()->isDark();
    state.settings.reduceMotion = true;  // the new tokens at once
    state.applyThemeMode(dark ? QStringLiteral("light") : QStringLiteral("dark"));
    pump();
    // Guards the two checks below. If the theme had not switched, the old colours would still
    // equal the tokens and both would pass without proving anything.
    ASSERT_NE(state.tokens()->isDark(), dark);
    EXPECT_EQ(editor()->palette().color(QPalette::Text), state.tokens()->text);
    EXPECT_EQ(editor()->palette().color(QPalette::PlaceholderText), state.tokens()->faint);
}

TEST_F(ComposerTest, EnterThatEndsACompositionDoesNotSend) {
    type("hi ");
    // Preedit text belongs to the input method and is not yet part of the field, so the Enter
    // pressed now confirms the candidate. Sending on it would post "hi " without the word being
    // composed.
    QInputMethodEvent preedit(QStringLiteral("ni"), {});
    QApplication::sendEvent(editor(), &preedit);
    ASSERT_TRUE(composer->field()->composing());
    key(Qt::Key_Return);
    EXPECT_EQ(sentCount(), 0);
    // This event has an empty preedit, so besides inserting the character it ends the composition.
    // From here on Enter has its usual meaning and sends exactly once.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("你"));
    QApplication::sendEvent(editor(), &commit);
    EXPECT_FALSE(composer->field()->composing());
    key(Qt::Key_Return);
    EXPECT_EQ(sentCount(), 1);
}

TEST_F(ComposerTest, FormatShortcutsWrapTheWordAtTheCaret) {
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        const char *expected;
    } cases[] = {
        {Qt::Key_B, Qt::ControlModifier, "say **hello**"},
        {Qt::Key_I, Qt::ControlModifier, "say *hello*"},
        {Qt::Key_U, Qt::ControlModifier, "say __hello__"},
        {Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier, "say **hello**"},
        {Qt::Key_B, Qt::MetaModifier, "say **hello**"},
    };
    for (const auto &c : cases) {
        state.setDraft(QStringLiteral("say hello"));
        pump();
        // Position 6 lies inside "hello", which spans 4 to 9, and nothing is selected. The markers
        // must therefore go round the whole word and not appear at the caret. Each row starts from
        // the plain text again, since wrapping an already wrapped word would be a different case.
        composer->field()->setValue({QStringLiteral("say hello"), TextSelection::collapsed(6)});
        key(c.key, c.mods);
        EXPECT_EQ(fieldText(), QString::fromUtf8(c.expected));
        EXPECT_EQ(state.openChat.draftText, QString::fromUtf8(c.expected)) << "the draft follows the field";
    }
}

TEST_F(ComposerTest, CtrlVPastesAnImageAsOnePhotoAndATextAsText) {
    focusField();
    // Nine bytes that are not a complete PNG. The file is expected to get its name, type, kind and
    // size all the same, so nothing on this path may depend on decoding the picture. The length is
    // passed explicitly and is the size checked below.
    clipboard.image = QByteArray("\x89PNG fake", 9);
    key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(state.mediaSend.previewFiles.size(), 1);
    const MediaFile &file = state.mediaSend.previewFiles.first();
    EXPECT_EQ(file.name, "Вставленное изображение.png");
    EXPECT_EQ(file.mime, "image/png");
    EXPECT_EQ(file.kind, "photo");
    EXPECT_TRUE(file.isImage);
    EXPECT_EQ(file.size, 9);
    EXPECT_EQ(fieldText(), "") << "no text on the clipboard, nothing pasted";

    // Both leftovers of the first paste have to go: the preview list, so that an empty one proves
    // the text took the other path, and the clipboard image, so that only text is on offer.
    state.mediaSend.previewFiles.clear();
    clipboard.image.clear();
    clipboard.setText(QStringLiteral("pasted"));
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(state.mediaSend.previewFiles.isEmpty());
    EXPECT_EQ(fieldText(), "pasted");
    EXPECT_EQ(state.openChat.draftText, "pasted");
}

TEST_F(ComposerTest, DelayedClearEmptiesOnlyAnUnchangedField) {
    struct Case {
        const char *name;
        std::function<void(ComposerTest &)> meanwhile;
        bool cleared;
    };
    // A send leaves a clear pending that must not eat new input. It may act only if the field
    // holds the very text that was sent and the same chat is still open. "hello" coming back in
    // "g" is wiped, "new" stays, and the same "hello" in "g2" stays because it belongs to another
    // chat.
    const std::vector<Case> cases = {
        {"the sent text came back",
         [](ComposerTest &t) {
             t.composer->field()->setValue({"hello", {5, 5}});
         },
         true},
        {"typed meanwhile", [](ComposerTest &t) { t.type("new"); }, false},
        {"chat switched",
         [](ComposerTest &t) {
             t.state.active("g2");
             t.composer->field()->setValue({"hello", {5, 5}});
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The last case leaves "g2" open, so every pass goes back to "g" before it types.
        state.active("g");
        state.setDraft(QString());
        pump();
        type("hello");
        key(Qt::Key_Return);
        ASSERT_TRUE(composer->delayedClearPending());
        c.meanwhile(*this);
        // Taken after the interference and before the clear, so the cases that must keep their
        // text are compared with exactly what the user would be looking at.
        const QString before = fieldText();
        // Runs the pending clear at once instead of waiting for its timer, which fixes the order
        // of events: send, interference, clear.
        composer->fireDelayedClear();
        EXPECT_EQ(fieldText(), c.cleared ? QString() : before);
    }
}

TEST_F(ComposerTest, NoDelayedClearAfterARefusedSendAForwardOrAnEdit) {
    struct Case {
        const char *name;
        std::function<void(AppState &)> arrange;
        bool keepsText;
    };
    // Three sends that have no typed text to clean up afterwards. The refused one must leave
    // "text" in the field for another try, while the forward and the edit go out with an empty
    // field. In none of them may a clear be left pending, as it could later hit something typed in
    // the meantime.
    const std::vector<Case> cases = {
        {"refused: channel without the right",
         [](AppState &s) {
             s.active("ch");
             s.admin.adminStates.insert("ch", memberState());
             s.subWindow = false;
         },
         true},
        {"forward into the chat",
         [](AppState &s) {
             s.viewer.forwardMsgs = QList<Message>{said("m1", "fwd")};
             s.viewer.forwardTargetId = QStringLiteral("g");
         },
         false},
        {"editing with an emptied field",
         [](AppState &s) {
             s.msgs["g"] = {said("m1", "old", true)};
             s.openChat.editing = Editing{"g", QStringLiteral("m1"), 0};
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        state.active("g");
        // Each case leaves its own forward or edit behind. Either would change what the next
        // _sendNow() does, so all are dropped before the case is arranged.
        state.viewer.forwardMsgs.reset();
        state.viewer.forwardTargetId.reset();
        state.openChat.editing.reset();
        c.arrange(state);
        // Set after arrange(), which may have opened another chat, so that the text is the draft
        // of the chat the send goes to.
        state.setDraft(c.keepsText ? QStringLiteral("text") : QString());
        refresh();
        // A refused send would only show its toast if the composer's mode let the user write;
        // send it directly so that the refusal itself is exercised.
        composer->_sendNow();
        EXPECT_FALSE(composer->delayedClearPending());
        if (c.keepsText) {
            EXPECT_EQ(fieldText(), "text");
        }
    }
    // Relies on the editing case being the last one, since each pass of the loop resets the edit
    // at its start. A case added after it would make this check fail.
    EXPECT_TRUE(state.openChat.editing.has_value()) << "an empty edit stays open";
}

TEST_F(ComposerTest, PrintableKeyWithNothingFocusedLandsInTheDraftThroughTheSlot) {
    QWidget shell;
    shell.resize(700, 500);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->addStretch();
    auto *own = new Composer(state, content);
    column->addWidget(own);
    auto *shortcuts = new DesktopShortcuts(state, content, &shell);
    shortcuts->resize(700, 500);
    shell.show();
    QApplication::setActiveWindow(&shell);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shell));
    // The key must reach the window with no field focused; with the editor in focus it would
    // simply type and the forwarding would not be exercised.
    if (QWidget *focus = QApplication::focusWidget()) focus->clearFocus();
    EXPECT_EQ(DesktopKeys::of(&shell).composerFocus, own->field()->editor());
    // The press goes to the shell, not to the editor. The draft has the letter as soon as the
    // event returns, while the focus may arrive a little later, hence the wait. The field must
    // then show "h" once: the letter is not typed a second time when the focus lands.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_H, {}, QStringLiteral("h"));
    QApplication::sendEvent(&shell, &press);
    EXPECT_EQ(state.openChat.draftText, "h");
    EXPECT_TRUE(waitUntil([&] { return own->field()->editor()->hasFocus(); }));
    EXPECT_EQ(own->field()->text(), "h");
    // The slot holds a pointer to the editor, so the composer has to empty it when it goes; a
    // later key press would otherwise be steered to a deleted widget.
    delete own;
    EXPECT_EQ(DesktopKeys::of(&shell).composerFocus, nullptr) << "the slot forgets a disposed composer";
}

TEST_F(ComposerTest, StickerOfTheStripIsSentAndEmptiesTheField) {
    CustomSticker fire;
    fire.id = QStringLiteral("s1");
    fire.emoji = QStringLiteral("🔥");
    CustomSticker other = fire;
    other.id = QStringLiteral("s2");
    other.emoji = QStringLiteral("😀");
    // Two stickers with different emoji: the draft "🔥" matches only the first, so a strip of one
    // shows that it filters by the emoji typed and does not list the whole collection.
    state.stickerState.customStickers = {fire, other};
    state.setDraft(QStringLiteral("🔥"));
    refresh();
    EXPECT_EQ(fieldText(), "🔥");
    auto *strip = part<StickerSuggestions>(composer, "stickerSuggestions");
    ASSERT_TRUE(strip->isVisible());
    ASSERT_EQ(strip->stickers().size(), 1);
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->stickerRect(0).center());
    // A sticker has no text to look for in the sent record, so the send is read from the recents,
    // where a custom sticker is kept as "c:" and its id.
    EXPECT_EQ(state.composer.recentStickers.value(0), QStringLiteral("c:s1"));  // sent
    EXPECT_EQ(fieldText(), "");
    EXPECT_EQ(state.openChat.draftText, "");
}

TEST_F(ComposerTest, BarsShowReplyEditAndForward) {
    auto *bar = part<CompBar>(composer, "compBar");
    auto *forward = part<ForwardBar>(composer, "forwardBar");

    state.msgs["g"] = {said("m1", "mine", true)};
    state.replyTo(ReplyQuote{QStringLiteral("Вы"), QStringLiteral("see ||secret|| here"), QStringLiteral("m1")});
    refresh();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->title(), "Ответ: Вы");
    // A spoiler's text is replaced by a fixed-looking run of dots: the six letters of "secret"
    // come out as four, so the quote gives away neither the words nor their length.
    EXPECT_EQ(bar->detail(), "see •••• here");
    // The plate's corners depend on the bar: 22 while one is shown, 24 once it is closed, as
    // checked further down.
    EXPECT_EQ(composer->plateRadius(), 22);

    state.replyTo(std::nullopt);
    state.openChat.editing = Editing{"g", QStringLiteral("m1"), 0};
    state.setDraft(QStringLiteral("mine"));
    refresh();
    EXPECT_EQ(bar->title(), "Изменение сообщения");
    EXPECT_EQ(bar->detail(), "mine");
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->closeRect().center().toPoint());
    pump();
    EXPECT_FALSE(state.openChat.editing);
    EXPECT_EQ(fieldText(), "") << "closing the edit bar empties the field";
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(composer->plateRadius(), 24);

    state.viewer.forwardMsgs = QList<Message>{said("a", "1"), said("b", "2"), said("c", "3")};
    state.viewer.forwardHideSender = true;
    // A pending forward counts as content only in the chat it is aimed at. Aimed at "g2" it leaves
    // "g" with the record button; aimed at "g" it can be sent with an empty field.
    state.viewer.forwardTargetId = QStringLiteral("g2");
    refresh();
    EXPECT_FALSE(forward->isVisible()) << "a forward into another chat shows no bar here";
    EXPECT_FALSE(composer->hasContent());
    EXPECT_TRUE(composer->findChild<QWidget *>("recordButton")->isVisible());
    state.viewer.forwardTargetId = QStringLiteral("g");
    refresh();
    ASSERT_TRUE(forward->isVisible());
    EXPECT_EQ(forward->title(), "Переслать сообщение");
    EXPECT_EQ(forward->detail(), "3 сообщения");
    EXPECT_TRUE(composer->hasContent());
    // A press near the left end, away from the cross, opens the forward options. The press on the
    // cross that follows drops the whole forward.
    QTest::mouseClick(forward, Qt::LeftButton, {}, QPoint(60, forward->height() / 2));
    EXPECT_TRUE(state.viewer.forwardOptionsOpen);
    QTest::mouseClick(forward, Qt::LeftButton, {}, forward->closeRect().center().toPoint());
    EXPECT_FALSE(state.viewer.forwardMsgs);
}

TEST_F(ComposerTest, ThePlateRepaintsOnlyWhenItsLookChanges) {
    // Most changes of the state leave the plate as it is; repainting it would repaint the
    // window strip under it too.
    struct PaintCount : QObject {
        bool eventFilter(QObject *, QEvent *e) override {
            if (e->type() == QEvent::Paint) ++paints;
            // Returning false passes the event on, so the plate is only watched and still paints
            // normally.
            return false;
        }
        int paints = 0;
    } count;
    QWidget *plate = composer->findChild<QWidget *>("composerPlate");
    ASSERT_TRUE(plate);
    // Flushes the paints left over from showing the window before the counter is attached, so that
    // only those caused by the changes below are counted.
    refresh();
    plate->installEventFilter(&count);
    state.composer.ctxMenu = CtxMenu{.kind = QStringLiteral("msg"), .msgIndex = 0};
    refresh();
    state.composer.ctxMenu.reset();
    refresh();
    EXPECT_EQ(count.paints, 0);
    state.appearance.theme = state.tokens()->isDark() ? AppTheme::light : AppTheme::dark;
    refresh();
    EXPECT_GT(count.paints, 0) << "new tokens repaint it";
}

// The plate painted again at its size copies its outline from a kept picture: the pixels stay
// those of drawing it, at either pixel ratio and after the theme changes its colours.
TEST_F(ComposerTest, ThePlateLooksTheSameFromItsKeptPicture) {
    QWidget *plate = composer->findChild<QWidget *>("composerPlate");
    ASSERT_TRUE(plate);
    // Renders the plate off screen with the same logical size at any ratio: the image has dpr
    // times the pixels and is told so. The flags leave out DrawChildren, so the field and the
    // buttons do not enter the comparison.
    const auto paint = [&](qreal dpr) {
        QImage image(plate->size() * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        plate->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        return image;
    };
    for (const bool switchTheme : {false, true}) {
        if (switchTheme) {
            state.appearance.theme = state.tokens()->isDark() ? AppTheme::light : AppTheme::dark;
            refresh();
        }
        // Ratios the window has not painted at: the first paint at each draws the outline.
        for (const qreal dpr : {2.0, 3.0}) {
            SCOPED_TRACE(testing::Message() << "dpr " << dpr << (switchTheme ? ", other theme" : ""));
            // The first paint at a ratio draws the outline and the next ones copy the kept
            // picture. Two copies must agree to the pixel, while a copy may differ from the
            // drawing by one step in a channel.
            const QImage drawn = paint(dpr);
            const QImage kept = paint(dpr);
            EXPECT_EQ(paint(dpr), kept);
            EXPECT_LE(testing_support::largestChannelDifference(drawn, kept), 1);
        }
    }
}

TEST_F(ComposerTest, ModesFollowTheOpenChat) {
    struct Case {
        const char *name;
        std::function<void(AppState &)> arrange;
        ComposerMode mode;
        const char *text;
    };
    // The rows also fix which reason wins. A closed topic gives its own text even inside a
    // channel, and a role still loading in a sub-window shows a status line instead of a refusal
    // that might turn out wrong.
    const std::vector<Case> cases = {
        {"previewed channel",
         [](AppState &s) {
             s.openChat.previewChat = channel("p");
             s.openChat.activeChatId = "p";
         },
         ComposerMode::preview, "ПОДПИСАТЬСЯ"},
        {"previewed group",
         [](AppState &s) {
             s.openChat.previewChat = group("p");
             s.openChat.activeChatId = "p";
         },
         ComposerMode::preview, "ПРИСОЕДИНИТЬСЯ К ГРУППЕ"},
        {"channel without the right",
         [](AppState &s) {
             s.openChat.activeChatId = "ch";
             s.admin.adminStates.insert("ch", memberState());
         },
         ComposerMode::blocked, "Только администраторы могут публиковать"},
        {"closed topic, even in a channel",
         [](AppState &s) {
             s.openChat.activeChatId = "ch";
             s.topics().activeTopic = TopicInfo{.id = QStringLiteral("t1"), .closed = true};
             // Must follow the assignment of activeChatId, because active() is read here to tie
             // the topic to the open chat.
             s.topics().activeTopicChatId = s.active();
         },
         ComposerMode::blocked, "Тема закрыта: писать могут только администраторы"},
        {"restricted in a group",
         [](AppState &s) {
             s.openChat.activeChatId = "g";
             s.admin.adminStates.insert("g", memberState(1'900'000'000'000));
         },
         ComposerMode::blocked, "Вы ограничены в этой группе"},
        {"no right and no restriction time",
         [](AppState &s) {
             s.openChat.activeChatId = "g";
             s.admin.adminStates.insert("g", memberState(0));
         },
         ComposerMode::blocked, "Вы не можете писать в этой группе"},
        {"sub-window while the role loads",
         [](AppState &s) {
             s.subWindow = true;
             s.openChat.activeChatId = "ch";
             s.admin.roleFetching.insert("ch");
             s.admin._adminFetchTokens.insert("ch", 1);
         },
         ComposerMode::roleStatus, "Загрузка…"},
        {"a group one may write to", [](AppState &s) { s.openChat.activeChatId = "g"; }, ComposerMode::writing, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears everything a row can set, as the rows share one state. A preview or an admin
        // state left behind would otherwise decide the mode of the next row.
        state.openChat.previewChat.reset();
        state.admin.adminStates.clear();
        state.admin.roleFetching.clear();
        state.admin._adminFetchTokens.clear();
        state.topics().clear();
        state.subWindow = false;
        c.arrange(state);
        refresh();
        EXPECT_EQ(composer->mode(), c.mode);
        const QString text = QString::fromUtf8(c.text);
        switch (c.mode) {
        case ComposerMode::blocked:
            EXPECT_EQ(composer->findChild<QLabel *>("blockedText")->text(), text);
            // Offering a post makes sense only for a channel, so the two blocked channel rows show
            // the button and the two blocked group rows hide it.
            EXPECT_EQ(composer->findChild<QWidget *>("suggestPost")->isVisible(), state.activeChat().kind == "channel");
            break;
        case ComposerMode::roleStatus:
            EXPECT_EQ(part<ChannelRoleStatus>(composer, "channelRoleStatus")->text(), text);
            break;
        case ComposerMode::preview: EXPECT_TRUE(composer->findChild<QWidget *>("joinButton")->isVisible()); break;
        case ComposerMode::writing: EXPECT_TRUE(composer->field()->isVisible()); break;
        }
    }
}

TEST_F(ComposerTest, JoinButtonIgnoresTapsWhileAJoinRuns) {
    state.openChat.previewChat = channel("p");
    state.openChat.activeChatId = "p";
    refresh();
    auto *join = composer->findChild<QWidget *>("joinButton");
    QTest::mouseClick(join, Qt::LeftButton);
    EXPECT_EQ(state.standInCalls.count("joinPreview"), 1);
    // The test raises the flag by hand to hold the composer in the middle of a join. The second
    // click must not reach the state, so the count stays at 1.
    state.openChat.previewJoining = true;
    refresh();
    QTest::mouseClick(join, Qt::LeftButton);
    EXPECT_EQ(state.standInCalls.count("joinPreview"), 1);
}

TEST_F(ComposerTest, ReducedMotionMakesTheSwitchInstant) {
    EXPECT_EQ(composer->switchDurationMs(), 180);
    state.settings.reduceMotion = true;
    EXPECT_EQ(composer->switchDurationMs(), 0);
    // Typing gives the composer content, which swaps the record button for the send button. With a
    // duration of 0 the swap must be complete after one refresh, whereas over 180 ms both could
    // still be visible.
    type("x");
    refresh();
    EXPECT_TRUE(composer->findChild<QWidget *>("sendButton")->isVisible());
    EXPECT_FALSE(composer->findChild<QWidget *>("recordButton")->isVisible()) << "no cross-fade under reduced motion";
}

TEST_F(ComposerTest, ImeLockTakesTheFocusAndRefusesRequests) {
    focusField();
    ASSERT_TRUE(editor()->hasFocus());
    state.openSettings();
    EXPECT_TRUE(waitUntil([&] { return !editor()->hasFocus(); }));
    state.requestComposerFocus();
    // That something does not happen cannot be waited for, so the event loop runs for a short
    // while to let a wrongly accepted request take effect before the check.
    pump(std::chrono::milliseconds(20));
    EXPECT_FALSE(editor()->hasFocus());
    state.screens.settingsOpen = false;
    refresh();
    state.requestComposerFocus();
    EXPECT_TRUE(waitUntil([&] { return editor()->hasFocus(); }));
}

TEST_F(ComposerTest, MentionRowCompletesTheTypedHandle) {
    ChatMember anna;
    anna.id = QStringLiteral("u2");
    anna.name = QStringLiteral("Анна Петрова");
    anna.username = QStringLiteral("anna");
    state.admin.members.insert("g", {anna});
    type(QStringLiteral("hi @an"));
    refresh();
    auto *list = part<MentionSuggestions>(composer, "mentionSuggestions");
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(list->members().size(), 1);
    QTest::mouseClick(list->list(), Qt::LeftButton, {}, list->rowRect(0).center());
    EXPECT_EQ(fieldText(), "hi @anna ");
    // The handle replaces the query from its "@" on: 3 for "hi ", 5 for "@anna" and 1 for the
    // added space put the caret at 9, ready for the next word.
    EXPECT_EQ(composer->field()->selection(), TextSelection::collapsed(9));
    EXPECT_EQ(state.openChat.draftText, "hi @anna ");
    EXPECT_TRUE(state.mentionMatches().isEmpty());
    // The click left the keyboard with the field: the next Enter sends.
    ASSERT_EQ(QApplication::focusWidget(), editor());
    // Goes to whichever widget has the focus, as a real key would, so a list that kept the
    // keyboard would be noticed. The sent text comes without the space the completion added.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(sentTexts(), QStringList({"hi @anna"}));
}

class MentionKeysTest : public ComposerTest {
public:
    // Both handles begin with "an", so one query offers the two. The rows follow the order of
    // insertion here: anna is first although andrey sorts before it, and the expected picks in the
    // key tests depend on that.
    MentionKeysTest() {
        ChatMember anna;
        anna.id = QStringLiteral("u2");
        anna.name = QStringLiteral("Анна Петрова");
        anna.username = QStringLiteral("anna");
        ChatMember andrey = anna;
        andrey.id = QStringLiteral("u3");
        andrey.name = QStringLiteral("Андрей");
        andrey.username = QStringLiteral("andrey");
        state.admin.members.insert("g", {anna, andrey});
    }
    MentionSuggestions *list() const { return part<MentionSuggestions>(composer, "mentionSuggestions"); }
    /// Types "hi @an" into an empty field; both members are offered.
    void typeTheQuery() {
        state.setDraft(QString());
        refresh();
        type(QStringLiteral("hi @an"));
        refresh();
        ASSERT_TRUE(list()->isVisible());
        ASSERT_EQ(list()->members().size(), 2);
    }
};

TEST_F(MentionKeysTest, ArrowsMoveTabAndEnterPickEscapeCloses) {
    struct Case {
        const char *name;
        QList<int> keys;
        QString text;  // the field afterwards
        bool open;     // the list still shows
    } const cases[] = {
        {"Enter picks the first", {Qt::Key_Return}, "hi @anna ", false},
        {"the keypad's Enter too", {Qt::Key_Enter}, "hi @anna ", false},
        {"Down then Enter picks the second", {Qt::Key_Down, Qt::Key_Return}, "hi @andrey ", false},
        {"Up wraps to the last, Tab picks", {Qt::Key_Up, Qt::Key_Tab}, "hi @andrey ", false},
        {"Down past the last wraps to the first", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Tab}, "hi @anna ", false},
        {"Down alone only moves", {Qt::Key_Down}, "hi @an", true},
        {"Escape closes and keeps the text", {Qt::Key_Escape}, "hi @an", false},
    };
    // With anna at 0 and andrey at 1, Up from 0 wraps to 1, and Down twice goes 0, 1, 0. While the
    // list is open these keys belong to it: Enter completes and does not send, and Tab must not
    // move the focus out of the field.
    for (const Case &c : cases) {
        typeTheQuery();
        for (int k : c.keys) QTest::keyClick(editor(), Qt::Key(k));
        refresh();
        EXPECT_EQ(fieldText(), c.text) << c.name;
        EXPECT_EQ(list()->isVisible(), c.open) << c.name;
        EXPECT_TRUE(sentTexts().isEmpty()) << c.name << ": nothing is sent while the list is used";
        EXPECT_TRUE(editor()->hasFocus()) << c.name;
    }
    // With the list closed, Enter sends what the field holds.
    QTest::keyClick(editor(), Qt::Key_Return);
    // Depends on the Escape row being last: it leaves "hi @an" in the field with the list closed,
    // and that is what this Enter sends.
    EXPECT_EQ(sentTexts(), QStringList({"hi @an"}));
}

TEST_F(MentionKeysTest, TheListClosesAfterASendAndOnAPressElsewhere) {
    typeTheQuery();
    composer->_sendNow();
    refresh();
    EXPECT_EQ(sentTexts(), QStringList({"hi @an"}));
    EXPECT_TRUE(state.mentionMatches().isEmpty());
    EXPECT_FALSE(list()->isVisible());

    typeTheQuery();
    // The point lies in the empty stretch above the composer. The list has to close on a press it
    // does not receive itself, and the typed query must survive.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(5, 5));
    refresh();
    EXPECT_FALSE(list()->isVisible()) << "a press outside the field and the list";
    EXPECT_EQ(fieldText(), "hi @an");

    typeTheQuery();
    // Aimed at the viewport because that is the child which receives the mouse events of a
    // QPlainTextEdit.
    QTest::mouseClick(editor()->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
    refresh();
    EXPECT_TRUE(list()->isVisible()) << "a press in the field keeps the list";
}

TEST_F(ComposerTest, AMentionRowWithoutAPictureShowsInitialsOnAGradient) {
    ChatMember team;
    team.id = QStringLiteral("u9");
    team.name = QStringLiteral("Команда");
    MentionSuggestions suggestions(state);
    suggestions.resize(300, 60);
    suggestions.setMembers({team});
    suggestions.show();
    pump();
    const QImage image = suggestions.list()->grab().toImage();
    const QRect row = suggestions.rowRect(0);
    // One point lies 23 in from the row's left edge, inside the circle; the other is 4 in from the
    // right edge, where only the row's background is. Different colours there mean that something
    // was painted for the avatar.
    const QPoint avatarCentre(row.left() + 8 + 15, row.center().y() + 1);
    const QPoint rowOnly(row.right() - 4, row.center().y());
    EXPECT_NE(image.pixelColor(avatarCentre), image.pixelColor(rowOnly)) << "the avatar circle is painted";
    // A name of a single word gives its first two letters in capitals, so "Команда" becomes "КО".
    EXPECT_EQ(mentionAvatarArgs(team).txt, "КО");
}

TEST_F(ComposerTest, AttachingGivesTheFieldTheKeysBackWhateverThePickerAnswers) {
    auto *elsewhere = new QPlainTextEdit(&window);
    elsewhere->setObjectName(QStringLiteral("elsewhere"));
    elsewhere->setGeometry(0, 0, 200, 40);
    elsewhere->show();
    MediaFile png;
    png.name = QStringLiteral("picture.png");
    png.path = QStringLiteral("/tmp/picture.png");
    png.size = 1200;
    MediaFile text = png;
    text.name = QStringLiteral("notes.txt");
    text.path = QStringLiteral("/tmp/notes.txt");
    struct Case {
        const char *name;
        QList<MediaFile> answer;
    } const cases[] = {{"a picture", {png}}, {"a text file", {text}}, {"cancelled", {}}};
    for (const Case &c : cases) {
        state.mediaSend.previewFiles.clear();
        state.setDraft(QString());
        refresh();
        focusField();
        // The picker is a dialog of its own: it takes the focus while it runs.
        composer->pickFiles = [&c, elsewhere](QWidget *) {
            // Moves the focus away before answering, as a dialog would, so the composer has to
            // take it back itself. That must work for an empty answer too, when no file arrives to
            // trigger anything.
            elsewhere->setFocus();
            return c.answer;
        };
        QTest::mouseClick(composer->findChild<QWidget *>("attachButton"), Qt::LeftButton);
        // Checked before any events are pumped: the chosen files are in the preview list by the
        // time the click returns, while the focus may come back later.
        EXPECT_EQ(state.mediaSend.previewFiles.size(), c.answer.size()) << c.name << ": the files wait for the preview";
        pump();
        ASSERT_TRUE(waitUntil([&] { return editor()->hasFocus(); })) << c.name;
        // Typed as a person types: into whatever holds the focus.
        ASSERT_TRUE(QApplication::focusWidget());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ok"));
        EXPECT_EQ(state.openChat.draftText, "ok") << c.name;
        // And in another chat.
        state.openChatWith(QStringLiteral("g2"));
        refresh();
        // Asks for the focus explicitly after the switch: whatever the picker changed must not
        // leave the field unable to take it in another chat. The pass then returns to "g", where
        // the next one expects to start.
        editor()->setFocus();
        EXPECT_TRUE(editor()->hasFocus()) << c.name;
        state.openChatWith(QStringLiteral("g"));
        refresh();
    }
}

TEST_F(ComposerTest, ALongTextGrowsTheFieldAndThePane) {
    window.resize(320, 700);
    pump(std::chrono::milliseconds(20));
    // Measured only after the narrower window has been laid out; the old width would give the
    // wrong height to compare with. Where the text wraps depends on the font, so the test asks for
    // growth and at least two lines rather than an exact number.
    const int oneLine = composer->field()->height();
    state.setDraft(QStringLiteral("Привет! Посмотри новый макет, пожалуйста, и напиши, что думаешь о цветах"));
    EXPECT_TRUE(waitUntil([&] { return composer->field()->height() > oneLine; }));
    EXPECT_GE(composer->field()->lineCount(), 2);
}

TEST(ComposerRules, LineLimitAndMentionDetection) {
    // Twelve is the upper limit: heights of 700 and 2000 give the same result.
    EXPECT_EQ(composerMaxLines(700, 1), 12);
    EXPECT_EQ(composerMaxLines(150, 1), 2);
    EXPECT_EQ(composerMaxLines(2000, 1), 12);
    EXPECT_EQ(composerMaxLines(400, 1.3), 5);

    // A match holds the text after the "@", the index of the "@" and the end at the caret: in "hi
    // @al" these are "al", 3 and 6. An ASCII word character or another "@" just before it rules
    // the mention out, so an address does not open the list. The query may have 32 characters,
    // which ends at 33 with the "@"; one more gives no match.
    const struct {
        const char *text;
        std::optional<MentionQuery> found;
    } cases[] = {
        {"@al", MentionQuery{"al", 0, 3}},
        {"hi @al", MentionQuery{"al", 3, 6}},
        {"hi @", MentionQuery{"", 3, 4}},
        {"mail@al", std::nullopt},
        {"@@al", std::nullopt},
        {"@abcdefghijklmnopqrstuvwxyz012345", MentionQuery{"abcdefghijklmnopqrstuvwxyz012345", 0, 33}},
        {"@abcdefghijklmnopqrstuvwxyz0123456", std::nullopt},
        {"привет @Анна", MentionQuery{"Анна", 7, 12}},
        {"ж@al", MentionQuery{"al", 1, 4}},  // a Cyrillic letter is not an ASCII word character
        {"hi @al there", std::nullopt},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(mentionQueryAt(text, int(text.size())), c.found) << c.text;
    }
    EXPECT_EQ(mentionQueryAt("hi @al there", 6), (MentionQuery{"al", 3, 6})) << "only the text before the caret";
    // A caret beyond the three characters of the text yields no match instead of reading past the
    // end.
    EXPECT_EQ(mentionQueryAt("@al", 9), std::nullopt);
}

}  // namespace

}  // namespace composer_test
