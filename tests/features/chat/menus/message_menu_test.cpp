// The message menu's rows over message kinds and rights, its footer's time text, and the helpers
// that name, copy and save a message's files.

#include "features/chat/menus/message_menu.h"

#include "l10n/l10n.h"
#include "platform/clipboard/clipboard.h"
#include "platform/files/save_dialog.h"
#include "state/app_state.h"
#include "support/ui_test.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QBuffer>
#include <QImage>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

namespace message_menu_test {

using namespace message_menu;

namespace {

// Drives the message menu and its helper functions on a real AppState. The builders make messages
// and attachments, and MenuState holds the state, a scripted save dialog and a log of the toasts
// shown. A test puts messages under chat "c1", arranges rights or language in the state, and only
// then constructs a MsgMenu for a message index, whose labels, accessible items, pictures or
// effects on the state it checks. The coroutine helpers for saving and copying are run to their
// end with waitFor and judged by their toasts.
Message text(const QString &id, bool out, const QString &body = QStringLiteral("hello")) {
    Message m;
    m.id = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    m.out = out;
    m.text = body.isEmpty() ? std::nullopt : std::optional<QString>(body);
    m.time = QStringLiteral("12:00");
    if (!out) m.senderId = QStringLiteral("u_ann");
    return m;
}

// The default single byte makes the file count as already held. Passing std::nullopt makes one
// that still has to be fetched, and with no url set either it cannot be had at all. isImage is not
// derived from the kind, so a test that needs a picture sets it itself.
MediaFile file(const QString &name, const QString &kind, std::optional<QByteArray> bytes = QByteArray("x")) {
    MediaFile f;
    f.name = name;
    f.kind = kind;
    f.bytes = std::move(bytes);
    return f;
}

// Encodes a real 4 by 4 picture in memory, so the bytes decode as an image, unlike the one-byte
// default of file().
QByteArray png() {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The dialog is declared before the state because the state's initializer takes its address; in
// this order it also outlives the state.
struct MenuState {
    MenuState() {
        state.chats = {Chat{.id = "c1", .name = "Chat"}};
        state.openChat.activeChatId = "c1";
        state.composer.toast.reset();
        // Logs a toast only when it differs from the one seen at the previous change, so several
        // change signals under one toast add one entry. Clearing the toast resets `last` too,
        // after which the same text counts again. Two equal toasts with no change signal between
        // them showing it cleared are logged once.
        QObject::connect(&state, &AppState::changed, &state, [this] {
            if (state.composer.toast && state.composer.toast != last) toasts << *state.composer.toast;
            last = state.composer.toast;
        });
    }
    // Replaces the whole timeline with this one message, which is why the index is 0. The menu
    // lives only for the call and just its labels are returned.
    QStringList rows(const Message &m, bool out) {
        state.msgs["c1"] = {m};
        MsgMenu menu(state, 0, out, 222);
        return menu.rowLabels();
    }
    platform::ScriptedSaveDialog dialog;
    AppState state{AppStateEnv{.saveDialog = &dialog}};
    QStringList toasts;
    std::optional<QString> last;
};

}  // namespace

// Compares whole ordered lists, so a row in the wrong place fails as surely as a missing one. The
// "—" entry stands for the divider.
TEST(MessageMenu, RowsOverKindsAndRights) {
    MenuState f;
    // By default a direct chat, where the user may post and pin.
    struct Case {
        const char *name;
        // Runs after the message is built and before the menu is, so it may change both the rights
        // in the state and the message itself.
        std::function<void(AppState &, Message &)> arrange;
        // Used twice: it builds the message, where an incoming one gets a sender, and it is passed
        // to the menu as the side the message is on.
        bool out;
        QStringList rows;
    };
    const std::vector<Case> cases = {
        {"an incoming text",
         [](AppState &, Message &) {},
         false,
         {"Ответить", "Ответить с цитатой", "Закрепить", "Копировать текст", "Перевести", "Переслать", "Пожаловаться",
          "Удалить", "—", "Выбрать"}},
        {"an own text can be edited and is not reported",
         [](AppState &, Message &) {},
         true,
         {"Ответить", "Ответить с цитатой", "Изменить", "Закрепить", "Копировать текст", "Перевести", "Переслать",
          "Удалить", "—", "Выбрать"}},
        {"nothing to post, pin or read: an incoming message without text or files",
         [](AppState &s, Message &m) {
             // A plain member of a channel may neither post nor pin, which takes away both reply
             // rows and the pin row. Without text the copy and translate rows go as well, leaving
             // forward, report, delete and select.
             s.chats[0].group = true;
             s.chats[0].kind = "channel";
             ChatAdminState member;
             member.kind = "channel";
             member.myRole = "member";
             s.admin.adminStates.insert("c1", member);
             m.text.reset();
         },
         false,
         {"Переслать", "Пожаловаться", "Удалить", "—", "Выбрать"}},
        {"an own text where posting is closed is still editable",
         [](AppState &s, Message &) {
             // The same closed channel as in the case before, but with an own message that keeps
             // its text: editing stays while the reply, quote and pin rows go.
             s.chats[0].group = true;
             s.chats[0].kind = "channel";
             ChatAdminState member;
             member.kind = "channel";
             member.myRole = "member";
             s.admin.adminStates.insert("c1", member);
         },
         true,
         {"Изменить", "Копировать текст", "Перевести", "Переслать", "Удалить", "—", "Выбрать"}},
        {"no translation service, a selection and a pinned message",
         [](AppState &s, Message &) {
             // Three independent changes in one case: without translation "Перевести" goes, a
             // selection adds "Копировать выделенное", and a pinned id equal to the message's own
             // "m1" turns "Закрепить" into "Открепить".
             s.language.translationAvailable = false;
             s.composer.msgTextSelection = " ell ";
             s.chats[0].pinnedMessageId = "m1";
         },
         false,
         {"Ответить", "Ответить с цитатой", "Открепить", "Копировать текст", "Копировать выделенное", "Переслать",
          "Пожаловаться", "Удалить", "—", "Выбрать"}},
        {"readers visible, a photo and a file",
         [](AppState &s, Message &m) {
             // Visible readers put "Кто прочитал" at the top. The role is left unset, and replying
             // and pinning stay possible since the chat is still a direct one.
             ChatAdminState admin;
             admin.readersVisible = true;
             s.admin.adminStates.insert("c1", admin);
             // Without text the quote, copy-text and translate rows go, while the two attachments
             // bring the save, copy-image and copy-name rows instead.
             m.text.reset();
             m.media = {file("a.png", "photo", png()), file("doc.pdf", "file")};
             m.media[0].isImage = true;
         },
         false,
         {"Кто прочитал", "Ответить", "Закрепить", "Сохранить как…", "Копировать изображение", "Копировать имя файла",
          "Переслать", "Пожаловаться", "Удалить", "—", "Выбрать"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new state for each case keeps the rights set by one from leaking into the next. The
        // outer `f` serves only the check after the loop.
        MenuState s;
        Message m = text("m1", c.out);
        c.arrange(s.state, m);
        // Both lists are joined into one string so that a failure prints two readable lines to
        // compare.
        EXPECT_EQ(s.rows(m, c.out).join(" | ").toStdString(), c.rows.join(" | ").toStdString());
    }
    // An index outside the timeline shows nothing.
    f.state.msgs["c1"] = {text("m1", false)};
    // The timeline holds one message, so index 3 is past its end: the menu must come up with no
    // rows and a zero size instead of reading there.
    MsgMenu gone(f.state, 3, false, 222);
    EXPECT_TRUE(gone.rowLabels().isEmpty());
    EXPECT_EQ(gone.sizeHint(), QSize(0, 0));
}

TEST(MessageMenu, APressAndReleaseOnOneRowRunsIt) {
    MenuState f;
    f.state.msgs["c1"] = {text("m1", false)};
    f.state.openMessageCtx(0, {}, false);
    MsgMenu menu(f.state, 0, false, 222);
    menu.resize(menu.sizeHint());
    menu.show();
    // The rows share one widget inside the scroll area, so mouse events go to that widget and the
    // position alone decides which row they hit.
    QWidget *rows = menu.panelScroll()->widget();
    ASSERT_TRUE(rows);
    // Six-pixel padding, 36-pixel rows: "Ответить" first; after "Удалить" a 9-pixel divider, then "Выбрать".
    ASSERT_EQ(menu.rowLabels().indexOf("Выбрать"), 9);
    // Aims at the middle of each target. "Ответить" spans 6 to 42, so its middle is 24. Eight rows
    // end at 6 + 288 = 294, where the divider starts, and 298 lies inside its nine pixels.
    // "Выбрать" starts at 303 and has its middle at 321. A change to the row height, padding or
    // row set needs new numbers here.
    const QPoint reply(60, 6 + 18), divider(60, 6 + 8 * 36 + 4), select(60, 6 + 8 * 36 + 9 + 18);
    // Starts on "Ответить" and ends on "Выбрать", so the two expectations below show that neither
    // the row pressed nor the row released on has run.
    QTest::mousePress(rows, Qt::LeftButton, {}, reply);
    QTest::mouseRelease(rows, Qt::LeftButton, {}, select);
    QTest::mouseClick(rows, Qt::LeftButton, {}, divider);
    EXPECT_TRUE(f.state.openChat.replyQuotes.isEmpty()) << "a press moved off its row, or on the divider, runs nothing";
    EXPECT_TRUE(f.state.composer.selectedIdx.isEmpty());
    // The same spot that did nothing as a release now works with press and release together, which
    // shows that the checks above did not pass merely because of a wrong position.
    QTest::mouseClick(rows, Qt::LeftButton, {}, select);
    EXPECT_EQ(f.state.composer.selectedIdx, (QSet<qint64>{0}));
}

TEST(MessageMenu, EachPaintedRowIsAPressableItemForAssistiveTechnology) {
    MenuState f;
    Message own = text("m1", true);
    // This own, edited message is one with a footer line, which the count of children below relies
    // on.
    own.edited = true;
    f.state.msgs["c1"] = {own};
    f.state.openMessageCtx(0, {}, true);
    MsgMenu menu(f.state, 0, true, 222);
    menu.resize(menu.sizeHint());
    menu.show();
    QAccessibleInterface *rows = QAccessible::queryAccessibleInterface(menu.panelScroll()->widget());
    ASSERT_TRUE(rows);
    // The action rows in order, the divider left out, then the footer's line.
    QStringList items;
    // rowLabels gives the source strings, while accessible names are in the interface language, so
    // each label goes through l10n::tr before it is compared.
    for (const QString &label : menu.rowLabels())
        if (label != "—") items << l10n::tr(label);
    // The extra one is the footer. With nine action rows, as in the own-text case above, there are
    // ten children.
    ASSERT_EQ(rows->childCount(), items.size() + 1);
    for (int i = 0; i < items.size(); ++i) {
        QAccessibleInterface *item = rows->child(i);
        ASSERT_TRUE(item && item->isValid());
        EXPECT_EQ(item->role(), QAccessible::MenuItem);
        EXPECT_EQ(item->text(QAccessible::Name), items[i]);
        // Going down by child and back up by indexOfChild and parent must agree, since assistive
        // technology walks the tree in both directions.
        EXPECT_EQ(rows->indexOfChild(item), i);
        EXPECT_EQ(item->parent(), rows);
        EXPECT_FALSE(item->rect().isEmpty());
    }
    QAccessibleInterface *footer = rows->child(int(items.size()));
    EXPECT_EQ(footer->role(), QAccessible::StaticText);
    // The footer is compared with the helper's own result, so this checks that the line is
    // exposed; the wording itself is checked in WhenTextOfTheFooter.
    EXPECT_EQ(footer->text(QAccessible::Name), _msgWhen(f.state, own));
    // Both rect and childAt use screen coordinates, so the centre of the first row must lead back
    // to it. Comparing pointers also requires that asking for the same child twice yields the same
    // object.
    EXPECT_EQ(rows->childAt(rows->child(0)->rect().center().x(), rows->child(0)->rect().center().y()), rows->child(0));

    // Pressing "Выбрать" through its action runs the row.
    QAccessibleInterface *select = rows->child(int(items.indexOf(l10n::tr("Выбрать"))));
    ASSERT_TRUE(select->actionInterface());
    // This road has no mouse position, yet it must end in the same selection of index 0 as a click
    // on the row.
    select->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(f.state.composer.selectedIdx, (QSet<qint64>{0}));
}

// The menu keeps its fixed width: "Копировать изображение" does not fit one line there, so it
// takes two and its row grows, while the short labels keep their rows.
TEST(MessageMenu, ALabelTooLongForTheRowWrapsAndItsRowGrows) {
    MenuState f;
    // The empty body becomes a message without text, so its rows come from the photo alone.
    Message m = text("m1", false, QString());
    m.media = {file("a.png", "photo", png())};
    m.media[0].isImage = true;
    f.state.msgs["c1"] = {m};
    f.state.openMessageCtx(0, {}, false);
    MsgMenu menu(f.state, 0, false, 222);
    menu.resize(menu.sizeHint());
    menu.show();
    QAccessibleInterface *rows = QAccessible::queryAccessibleInterface(menu.panelScroll()->widget());
    ASSERT_TRUE(rows);
    // Keyed by the translated name, since that is what the accessible items report; the heights
    // come from the laid-out rows, so the menu has to be sized and shown first.
    QHash<QString, int> heights;
    for (int i = 0; i < rows->childCount(); ++i)
        heights.insert(rows->child(i)->text(QAccessible::Name), rows->child(i)->rect().height());
    ASSERT_TRUE(heights.contains(l10n::tr("Копировать изображение")));
    EXPECT_GT(heights.value(l10n::tr("Копировать изображение")), heights.value(l10n::tr("Ответить")));
    // "Переслать" stands below the wrapped row and must still have the plain height, so only the
    // long label's own row grows.
    EXPECT_EQ(heights.value(l10n::tr("Переслать")), heights.value(l10n::tr("Ответить")));
}

TEST(MessageMenu, ARetargetedMenuLooksAndActsAsAFreshOneForTheOtherMessage) {
    MenuState f;
    Message own = text("m1", true);
    own.edited = true;
    // Only the first message carries the user's reaction, so a mark left in the strip after the
    // retarget would show up in the picture comparison below.
    own.reacts = {Reaction{.e = QStringLiteral("👍"), .n = 1, .me = true, .who = {QStringLiteral("Вы")}}};
    f.state.msgs["c1"] = {own, text("m2", false, QStringLiteral("hi there, a longer line"))};
    f.state.openMessageCtx(0, {}, true);
    MsgMenu menu(f.state, 0, true, 222);
    menu.resize(menu.sizeHint());
    menu.show();
    // This pointer and the accessible interface are taken before the retarget and used after it,
    // so both must survive it: the menu may not replace its rows widget.
    QWidget *rowsWidget = menu.panelScroll()->widget();
    QAccessibleInterface *rows = QAccessible::queryAccessibleInterface(rowsWidget);
    ASSERT_TRUE(rows);
    ASSERT_GT(rows->childCount(), 0);  // read once before the retarget, as a screen reader would
    ASSERT_TRUE(menu.rowLabels().contains("Изменить"));

    // The state is moved to the second message first and the menu follows. The new size is applied
    // last, because the size hint depends on the rows of the message now shown.
    f.state.openMessageCtx(1, {}, false);
    menu.retarget(1, false);
    menu.resize(menu.sizeHint());
    EXPECT_EQ(menu.panelScroll()->widget(), rowsWidget) << "the rows are updated in place";
    // Built for the second message from the start, over the same state, it serves as the model for
    // what the retargeted menu should look like.
    MsgMenu fresh(f.state, 1, false, 222);
    fresh.resize(fresh.sizeHint());
    fresh.show();
    EXPECT_EQ(menu.rowLabels(), fresh.rowLabels());
    EXPECT_FALSE(menu.rowLabels().contains("Изменить"));
    // The strip's marks, the rows and the footer (none now) look as a menu made for it.
    EXPECT_EQ(menu.size(), fresh.size());
    // The picture covers what the labels cannot, such as a strip mark, a footer or a hover left
    // over from the first message.
    EXPECT_EQ(menu.grab().toImage(), fresh.grab().toImage());

    // What assistive technology reads follows the new rows.
    QStringList items;
    for (const QString &label : menu.rowLabels())
        if (label != "—") items << l10n::tr(label);
    // No extra child this time: the second message has no footer, so one still counted from the
    // first would fail here.
    ASSERT_EQ(rows->childCount(), items.size());
    for (int i = 0; i < items.size(); ++i) EXPECT_EQ(rows->child(i)->text(QAccessible::Name), items[i]);

    // The strip and the rows act on the message now shown.
    QWidget *thumbsUp = nullptr;
    // The reaction is found by its accessible name in the strip; the pointer stays null when
    // nothing matches, and the assertion then stops the test before the click.
    for (QWidget *w : menu.strip()->findChildren<QWidget *>())
        if (w->accessibleName() == QStringLiteral("👍")) thumbsUp = w;
    ASSERT_TRUE(thumbsUp);
    QTest::mouseClick(thumbsUp, Qt::LeftButton);
    // The size is tested first, so an empty list fails the expectation without reading element 0.
    EXPECT_TRUE(f.state.msgs["c1"][1].reacts.size() == 1 && f.state.msgs["c1"][1].reacts[0].me);
    EXPECT_EQ(f.state.msgs["c1"][0].reacts.size(), 1) << "the first message keeps its own reaction";
    // chooseRow takes the source label and needs no position. The selection must hold index 1; a
    // menu still bound to its old message would have put 0 there.
    EXPECT_TRUE(menu.chooseRow("Выбрать"));
    EXPECT_EQ(f.state.composer.selectedIdx, (QSet<qint64>{1}));
}

TEST(MessageMenu, RowsRepaintedAfterAThemeChangeLookAsFreshOnes) {
    MenuState f;
    f.state.settings.reduceMotion = true;
    f.state.msgs["c1"] = {text("m1", true)};
    MsgMenu menu(f.state, 0, true, 222);
    menu.resize(menu.sizeHint());
    menu.show();
    QWidget *rows = menu.panelScroll()->widget();
    // Grabbing paints the rows under the first theme, so whatever they keep between paints exists
    // before the switch.
    const QImage before = rows->grab().toImage();  // icons kept in the first theme's colours
    f.state.toggleTheme();
    // Created after the switch, this menu has never painted in the first theme and can hold
    // nothing from it.
    MsgMenu fresh(f.state, 0, true, 222);
    fresh.resize(fresh.sizeHint());
    fresh.show();
    const QImage after = rows->grab().toImage();
    // Shows that the switch reaches the pixels at all; otherwise the equality below could hold for
    // two pictures that ignore the theme.
    EXPECT_NE(after, before);
    EXPECT_EQ(after, fresh.panelScroll()->widget()->grab().toImage());
}

TEST(MessageMenu, SavedChatDeletesAtOnceAndShowsThePalette) {
    MenuState f;
    // Making "c1" the saved chat is what brings the tag row and lets a deletion go ahead without a
    // question.
    f.state.openChat.savedChatId = "c1";
    f.state.msgs["c1"] = {text("m1", true), text("m2", true)};
    f.state.openMessageCtx(0, {}, true);
    MsgMenu menu(f.state, 0, true, 222);
    ASSERT_TRUE(menu.rowLabels().contains("Добавить тег"));
    // Unlike a row that finishes the menu's work, this one swaps in the palette, so the menu must
    // stay open in the state.
    ASSERT_TRUE(menu.chooseRow("Добавить тег"));
    EXPECT_TRUE(menu.paletteShown());
    EXPECT_TRUE(f.state.composer.ctxMenu) << "the palette keeps the menu open";
    EXPECT_TRUE(menu.strip()) << "the strip stays";
    // The deletion uses the second message and a menu of its own, so nothing from the palette step
    // carries over.
    f.state.openMessageCtx(1, {}, true);
    MsgMenu other(f.state, 1, true, 222);
    ASSERT_TRUE(other.chooseRow("Удалить"));
    EXPECT_TRUE(f.state.isSnapping("m2")) << "no choice dialog in the saved chat";
}

TEST(MessageMenu, WhenTextOfTheFooter) {
    MenuState f;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QDateTime yesterday = QDateTime::currentDateTime().addDays(-1);
    Message m = text("m1", true);
    // The Unix time in seconds wins over the "12:00" that text() puts in `time`: the expected text
    // has yesterday's clock time.
    m.timeUnix = yesterday.toSecsSinceEpoch();
    EXPECT_EQ(_msgWhen(f.state, m), "Вчера в " + yesterday.time().toString("HH:mm"));
    Message bare = text("m2", true);
    // With no Unix time and no date there is no day to name, so the ready-made `time` string is
    // all that is left, and once that is empty too the result is empty.
    bare.timeUnix = 0;
    bare.time = "09:15";
    bare.date.clear();
    EXPECT_EQ(_msgWhen(f.state, bare), "09:15") << "no day: only the time";
    bare.time.clear();
    EXPECT_EQ(_msgWhen(f.state, bare), "");
    Q_UNUSED(now);
}

TEST(MessageMenu, MediaNamesAndSaveables) {
    // The query is cut off before the last slash is looked for: "note.ogg?sig=1/2" gives
    // "note.ogg", not "2". A dot in the query is no extension, and a name that begins with its
    // only dot does not count, so both fall back to the given stem with ".webm".
    const struct {
        std::optional<QString> url;
        const char *name;
    } names[] = {
        {QStringLiteral("https://h/media/note.ogg?sig=1/2"), "note.ogg"},
        {QStringLiteral("https://h/media/noext?x=a.b"), "voice_message.webm"},
        {QStringLiteral("https://h/media/.hidden"), "voice_message.webm"},
        {QStringLiteral("plain.mp3"), "plain.mp3"},
        {std::nullopt, "voice_message.webm"},
    };
    for (const auto &c : names)
        EXPECT_EQ(_mediaName(c.url, "voice_message"), c.name) << c.url.value_or("<none>").toStdString();

    Message m = text("m1", false);
    MediaFile held = file("a.png", "photo");
    MediaFile remote = file("b.mp4", "video", std::nullopt);
    remote.url = "/media/b.mp4";
    // It has neither bytes nor an address, so there is nothing to save and it is left out. It
    // stands between the other two to show that their order is kept.
    MediaFile nothing = file("c.txt", "file", std::nullopt);
    m.media = {held, nothing, remote};
    VoiceData voice;
    voice.url = "https://h/v/rec";
    m.voice = voice;
    CircleVideo circle;
    circle.url = "https://h/c/round.mp4?t=1";
    m.circle = circle;
    QStringList got;
    for (const MediaFile &f : _saveables(m)) got << f.name + ":" + f.kind;
    // Attachments come first, then the voice message, then the video circle, and the last two both
    // get the kind "file". The address "rec" has no extension and takes the fallback name, while
    // "round.mp4" keeps its own without the query.
    EXPECT_EQ(got, QStringList({"a.png:photo", "b.mp4:video", "voice_message.webm:file", "round.mp4:file"}));
}

namespace {

// Awaits a menu helper and turns a failure into a value, since waitFor never returns on one.
QCoro::Task<bool> settled(QCoro::Task<> task) {
    try {
        co_await std::move(task);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

}  // namespace

TEST(MessageMenu, DownloadToastsAndImageCopies) {
    struct Case {
        const char *name;
        QList<MediaFile> files;
        QList<std::optional<QString>> answers;  // per dialog: a name in the folder; "!" fails the dialog
        QStringList toasts;
        // Counts the dialogs really opened. A file that fails to load is never asked about, so the
        // broken one followed by `a` gives 1.
        int dialogs;
    };
    const MediaFile a = file("a.bin", "file"), b = file("b.bin", "file");
    const MediaFile broken = file("x.bin", "file", std::nullopt);  // no bytes, no address: fails to load
    // One toast sums up the whole run. A single saved file gives "Сохранено" and two give the
    // count, a cancel alone stays silent, and a failure is reported even when the other file was
    // cancelled.
    const std::vector<Case> cases = {
        {"cancel then save", {a, b}, {std::nullopt, QString("b.bin")}, {"Сохранено"}, 2},
        {"two saved", {a, b}, {QString("a.bin"), QString("b.bin")}, {"Сохранено файлов: 2"}, 2},
        {"all cancelled", {a, b}, {std::nullopt, std::nullopt}, {}, 2},
        {"a failed load and a cancel", {broken, a}, {std::nullopt}, {"Не удалось сохранить"}, 1},
        {"a failed dialog", {a}, {QString("!")}, {"Не удалось сохранить"}, 1},
        {"a failed write", {a}, {QString("gone/a.bin")}, {"Не удалось сохранить"}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        MenuState f;
        f.dialog.answer = [&](const auto &) -> std::optional<QString> {
            // The dialog has already noted the current request when it asks for the answer, so
            // size - 1 is this request's index: 0 for the first. Past the end of the list value()
            // gives an empty optional, which means a cancel.
            const std::optional<QString> answer = c.answers.value(f.dialog.asked.size() - 1);
            if (answer == QStringLiteral("!")) throw platform::WindowsError(0x80004005L);
            if (!answer) return std::nullopt;
            // Names resolve inside the temporary folder. "gone/a.bin" points into a subfolder that
            // was not created, which is how the failed write comes about.
            return folder.filePath(*answer);
        };
        // True means that no exception left the helper: even the failing dialog must end as a
        // toast.
        EXPECT_TRUE(QCoro::waitFor(settled(_downloadFiles(&f.state, c.files))));
        EXPECT_EQ(f.toasts, c.toasts);
        EXPECT_EQ(f.dialog.asked.size(), c.dialogs);
    }
    // It is not handed to _copyImage, which gets only the state and the file; what the helper
    // copies is recorded here all the same while this object exists.
    platform::RecordingClipboard clipboard;
    for (const bool decodes : {false, true}) {
        MenuState f;
        const QByteArray bytes = decodes ? png() : QByteArray("not an image");
        EXPECT_TRUE(QCoro::waitFor(settled(_copyImage(&f.state, file("p.png", "photo", bytes)))));
        EXPECT_EQ(f.toasts, QStringList({decodes ? "Изображение скопировано" : "Не удалось скопировать"}));
        // The bytes arrive unchanged in both runs, also when they do not decode and the toast
        // reports a failure. Both runs share the clipboard, so the latest entry is the one to
        // compare.
        EXPECT_EQ(clipboard.images.value(clipboard.images.size() - 1), bytes);
    }
}

}  // namespace message_menu_test
