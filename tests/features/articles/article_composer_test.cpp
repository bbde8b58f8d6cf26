// The article composer: its pure helpers (file names, captions, toolbar inserts), the dialog
// offscreen with a scripted renderer (refusals, failures, busy, cancel during a render, photos)
// and composeArticle into the media send preview of an allowed channel, a refused chat and a
// chat that changed while the dialog was open.

#include "features/articles/article_composer.h"
#include "features/articles/articles.h"
#include "platform/file_picker/file_picker.h"
#include "state/app_state.h"
#include "support/ui_test.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QBuffer>
#include <QCoro/QCoroTimer>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

namespace article_composer_test {

using namespace Qt::StringLiterals;
using testing_support::pump;
using testing_support::waitUntil;

// ---- A scripted renderer ----

struct Renders {
    // The fields from calls to title record what the renderer was last given; delayMs and fail are
    // the script, set by a test before it calls finish().
    int calls = 0;
    bool html = false;
    bool serif = false;
    QList<QByteArray> photos;
    QString body, description, title;
    int delayMs = 0;
    bool fail = false;
};
// Global because the renderer is installed as a plain function and cannot carry state. SetUp
// resets it, so counts and scripts do not leak between tests.
Renders g_renders;

// The arguments are taken by value because the coroutine may suspend and outlive the caller's
// variables. They are recorded before any wait, so a test can check them while the render is still
// pending.
QCoro::Task<QByteArray> scriptedRender(bool html, QList<QByteArray> photos, bool serif, QString body,
                                       QString description, QString title) {
    ++g_renders.calls;
    g_renders.html = html;
    g_renders.serif = serif;
    g_renders.photos = photos;
    g_renders.body = body;
    g_renders.description = description;
    g_renders.title = title;
    // A delay makes the coroutine suspend on the event loop, which gives the test a window in
    // which the dialog is busy. With 0 there is no suspension at all.
    if (g_renders.delayMs > 0) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(g_renders.delayMs);
        co_await timer;
    }
    // Thrown after the delay, so a slow failure can be scripted as well; the error comes out where
    // the dialog awaits the task.
    if (g_renders.fail) throw ArticleRenderError("scripted failure");
    co_return QByteArray("%PDF-1.4 scripted");
}

// Encodes a real picture in memory, so the photos need no files on disk. The buffer has to be open
// for writing before save().
QByteArray pngBytes() {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(0xFF00AA00);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// ---- Pure helpers ----

TEST(ArticleHelpers, FileNames) {
    // Precomposed accented letters, a hyphen, an underscore and digits are all kept, so this title
    // comes out unchanged.
    const QString cafe = u"Café-crème_2 été"_s;
    // The rules in the table: punctuation, emoji and path characters are dropped, blanks at the
    // ends are trimmed, and a title with nothing left becomes "Article". The stem holds at most 64
    // characters: 70 letters are cut to 64, and 63 letters plus " bcd" are cut after the blank,
    // which is then trimmed to leave 63. A separate combining accent is dropped, so e + U+0301
    // gives "e".
    const QList<std::pair<QString, QString>> cases{
        {u".,!?"_s, u"Article.article.pdf"_s},
        {u"🙂🙂"_s, u"Article.article.pdf"_s},
        {u"  Отчёт: итоги, 2026!  "_s, u"Отчёт итоги 2026.article.pdf"_s},
        {QString(70, u'я'), QString(64, u'я') + u".article.pdf"_s},
        {cafe, cafe + u".article.pdf"_s},
        {QString(63, u'a') + u" bcd"_s, QString(63, u'a') + u".article.pdf"_s},  // the cut leaves a blank
        {u"e\u0301"_s, u"e.article.pdf"_s},
        {u"a/../b\\c"_s, u"abc.article.pdf"_s},
    };
    for (const auto &[title, name] : cases) EXPECT_EQ(articleFileName(title), name) << title.toStdString();
}

TEST(ArticleHelpers, Captions) {
    EXPECT_EQ(articleCaption(u"Заголовок"_s, {}), u"Заголовок"_s);
    // The line break comes only with a description; without one the caption is the bare title.
    EXPECT_EQ(articleCaption(u"Заголовок"_s, u"Описание"_s), u"Заголовок\nОписание"_s);
}

TEST(ArticleHelpers, Inserts) {
    struct Case {
        ArticleInsert kind;
        bool html;
        QString selected;
        QString inserted;
    };
    const QString table = u"\n<table><tr><th>A</th><th>B</th></tr><tr><td>1</td><td>2</td></tr></table>\n"_s;
    const QString formula =
        u"\n\n<math><mfrac><mi>a</mi><mi>b</mi></mfrac><mo>=</mo><msup><mi>x</mi><mn>2</mn></msup></math>\n\n"_s;
    // Bold, italic and code wrap the selection, and bold and italic put in a sample word when
    // there is none. Table and formula ignore the selection. Code in HTML is escaped, so a&<b>
    // becomes a&amp;&lt;b&gt;, while a Markdown fence keeps it as written. The formula is the same
    // MathML in both modes.
    const QList<Case> cases{
        {ArticleInsert::bold, false, {}, u"**Текст**"_s},
        {ArticleInsert::bold, false, u"слово"_s, u"**слово**"_s},
        {ArticleInsert::bold, true, {}, u"<strong>Текст</strong>"_s},
        {ArticleInsert::bold, true, u"слово"_s, u"<strong>слово</strong>"_s},
        {ArticleInsert::italic, false, {}, u"*Текст*"_s},
        {ArticleInsert::italic, false, u"слово"_s, u"*слово*"_s},
        {ArticleInsert::italic, true, {}, u"<em>Текст</em>"_s},
        {ArticleInsert::italic, true, u"слово"_s, u"<em>слово</em>"_s},
        {ArticleInsert::code, false, {}, u"\n\n```\n\n```\n\n"_s},
        {ArticleInsert::code, false, u"a < b"_s, u"\n\n```\na < b\n```\n\n"_s},
        {ArticleInsert::code, true, {}, u"<pre><code></code></pre>"_s},
        {ArticleInsert::code, true, u"a&<b>\"c'/"_s, u"<pre><code>a&amp;&lt;b&gt;&quot;c&#39;&#47;</code></pre>"_s},
        {ArticleInsert::table, false, u"dropped"_s, u"\n\n| A | B |\n| --- | --- |\n| 1 | 2 |\n\n"_s},
        {ArticleInsert::table, true, u"dropped"_s, table},
        {ArticleInsert::formula, false, u"dropped"_s, formula},
        {ArticleInsert::formula, true, {}, formula},
    };
    for (const Case &c : cases)
        EXPECT_EQ(articleInsert(c.kind, c.html, c.selected), c.inserted)
            << int(c.kind) << " html " << c.html << " " << c.selected.toStdString();
    // A photo insert takes one more argument, the photo's number counted from one, which becomes
    // the address photo:N that the renderer resolves.
    EXPECT_EQ(articleInsert(ArticleInsert::photo, false, {}, 1), u"\n\n![Фото](photo:1)\n\n"_s);
    EXPECT_EQ(articleInsert(ArticleInsert::photo, true, {}, 2), u"\n<img src=\"photo:2\">\n"_s);
}

// ---- The dialog ----

class ArticleComposerTest : public ::testing::Test {
protected:
    // The renderer goes in before any dialog exists, so no test starts a real render. The state is
    // a child of host and is deleted with it.
    void SetUp() override {
        g_renders = {};
        ArticleComposer::setRenderer(&scriptedRender);
        state = new AppState(&host);
        state->settings.reduceMotion = true;
        Chat group;
        group.id = u"g_team"_s;
        group.name = u"Команда"_s;
        group.kind = u"group"_s;
        group.group = true;
        Chat channel;
        channel.id = u"c_news"_s;
        channel.name = u"Новости"_s;
        channel.kind = u"channel"_s;
        // The list is assigned directly, so _bumpChats() has to announce it. The group is there
        // for the test that changes chats while the dialog is open.
        state->chats = {group, channel};
        state->_bumpChats();
        ChatAdminState owner;
        // The owner role is what allows posting in the channel; the refusal test below replaces
        // this entry with a plain member.
        owner.myRole = u"owner"_s;
        state->admin.adminStates.insert(u"c_news"_s, owner);
        state->openChatWith(u"c_news"_s);
        host.resize(700, 900);
        host.show();
    }
    // The renderer is shared by the whole program, so the scripted one is taken out after each
    // test.
    void TearDown() override { ArticleComposer::setRenderer(nullptr); }

    ArticleComposer *openDialog() {
        auto *dialog = new ArticleComposer(*state, &host);
        dialog->open();
        pump();
        return dialog;
    }
    // Replaces all three fields. A description left out is set to empty, so text from an earlier
    // fill() does not remain.
    void fill(ArticleComposer *dialog, const QString &title, const QString &body, const QString &description = {}) {
        dialog->titleField()->setText(title);
        dialog->descriptionField()->setText(description);
        dialog->bodyField()->setPlainText(body);
    }
    QWidget host;
    AppState *state = nullptr;
};

TEST_F(ArticleComposerTest, InsertsReplaceTheSelectionAndPhotosCountFromOne) {
    ArticleComposer *dialog = openDialog();
    QPlainTextEdit *body = dialog->bodyField();
    body->setPlainText(u"начало"_s);
    // Never focused: the insert goes at the end, whatever the widget's own caret says.
    QTextCursor start = body->textCursor();
    start.movePosition(QTextCursor::Start);
    body->setTextCursor(start);
    dialog->insert(ArticleInsert::bold);
    EXPECT_EQ(body->toPlainText(), u"начало**Текст**"_s);

    // Once the body has had the focus its own caret and selection count, so the same insert call
    // now replaces the selected text.
    body->setFocus();
    pump();
    QTextCursor word = body->textCursor();
    word.setPosition(0);
    // Positions 0 to 6 cover the six letters of the word. Two asterisks are added around them, so
    // the caret ends at 8.
    word.setPosition(6, QTextCursor::KeepAnchor);
    body->setTextCursor(word);
    dialog->insert(ArticleInsert::italic);
    EXPECT_EQ(body->toPlainText(), u"*начало***Текст**"_s);
    EXPECT_EQ(body->textCursor().position(), 8) << "the caret right after the insert";

    platform::ScriptedFilePicker picker;
    // One answer is used for each addPhoto() call, in this order; nullopt stands for a picker that
    // the user cancelled.
    picker.answers = {QList<platform::PickedFile>{{.name = u"a.png"_s, .bytes = pngBytes()}}, std::nullopt,
                      QList<platform::PickedFile>{{.name = u"b.png"_s, .bytes = pngBytes()}}};
    body->setPlainText({});
    QCoro::waitFor(dialog->addPhoto());
    QCoro::waitFor(dialog->addPhoto());  // cancelled: nothing
    QCoro::waitFor(dialog->addPhoto());
    // The cancelled call takes no number: the third call becomes photo 2, and its text follows at
    // the caret that the first insert left.
    EXPECT_EQ(dialog->photos().size(), 2);
    EXPECT_EQ(body->toPlainText(), u"\n\n![Фото](photo:1)\n\n\n\n![Фото](photo:2)\n\n"_s);
    delete dialog;
}

TEST_F(ArticleComposerTest, RefusalsFailuresAndBusy) {
    ArticleComposer *dialog = openDialog();
    // An empty title, a title of blanks and a body of white space are all refused with the same
    // message, before the renderer is called.
    for (const auto &[title, body] :
         QList<std::pair<QString, QString>>{{{}, u"текст"_s}, {u"  "_s, u"текст"_s}, {u"Заголовок"_s, u" \n\t "_s}}) {
        fill(dialog, title, body);
        QCoro::waitFor(dialog->finish());
        EXPECT_EQ(dialog->error(), u"Введите заголовок и текст статьи"_s);
        EXPECT_FALSE(dialog->busy());
    }
    EXPECT_EQ(g_renders.calls, 0);
    EXPECT_TRUE(dialog->findChild<QWidget *>(u"ArticleError"_s)->isVisible());

    // A failing render keeps everything the user wrote.
    g_renders.fail = true;
    dialog->setHtml(true);
    dialog->setSerif(true);
    fill(dialog, u"  Заголовок  "_s, u"  <p>тело</p>  "_s, u"  описание "_s);
    QCoro::waitFor(dialog->finish());
    EXPECT_EQ(g_renders.calls, 1);
    EXPECT_EQ(dialog->error(), u"Не удалось создать PDF. Проверьте содержимое статьи."_s);
    EXPECT_FALSE(dialog->busy());
    EXPECT_TRUE(dialog->isVisible());
    // Without a result the dialog stays open with the fields exactly as typed, so the user can
    // correct the text and try again.
    EXPECT_FALSE(dialog->result());
    EXPECT_EQ(dialog->titleField()->text(), u"  Заголовок  "_s);
    EXPECT_EQ(dialog->bodyField()->toPlainText(), u"  <p>тело</p>  "_s);
    EXPECT_TRUE(g_renders.html);
    EXPECT_TRUE(g_renders.serif);
    // Title and description are trimmed for the render alone; the field above still holds its
    // blanks. The body is passed on untouched, since white space can matter in Markdown.
    EXPECT_EQ(g_renders.title, u"Заголовок"_s);
    EXPECT_EQ(g_renders.description, u"описание"_s);
    EXPECT_EQ(g_renders.body, u"  <p>тело</p>  "_s) << "the body goes as typed";

    // Busy: "Прикрепить PDF" disabled, the error cleared; the render's end closes with the result.
    g_renders.fail = false;
    g_renders.delayMs = 100;
    // finish() runs up to the renderer's delay and returns with the task pending, so the busy
    // state can be read before waitFor() lets the event loop go on.
    auto running = dialog->finish();
    EXPECT_TRUE(dialog->busy());
    EXPECT_FALSE(dialog->attachButton()->isEnabled());
    EXPECT_FALSE(dialog->error());
    // Cancel must keep working during a render; the next test relies on it.
    EXPECT_TRUE(dialog->cancelButton()->isEnabled());
    QCoro::waitFor(std::move(running));
    ASSERT_TRUE(dialog->result());
    EXPECT_EQ(dialog->result()->caption, u"Заголовок\nописание"_s);
    // A reference into the dialog's result, valid until the dialog is deleted at the end.
    const MediaFile &file = dialog->result()->file;
    EXPECT_EQ(file.name, u"Заголовок.article.pdf"_s);
    EXPECT_EQ(file.mime, u"application/pdf"_s);
    EXPECT_EQ(file.kind, u"file"_s);
    EXPECT_FALSE(file.isImage);
    EXPECT_EQ(file.size, QByteArray("%PDF-1.4 scripted").size());
    EXPECT_EQ(file.bytes, QByteArray("%PDF-1.4 scripted"));
    EXPECT_FALSE(dialog->isVisible());
    delete dialog;
}

TEST_F(ArticleComposerTest, CancelDuringARenderDropsTheResult) {
    ArticleComposer *dialog = openDialog();
    fill(dialog, u"Заголовок"_s, u"текст"_s);
    g_renders.delayMs = 150;
    auto running = dialog->finish();
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    // Cancelling hides the dialog but does not stop the render, which still completes. The dialog
    // must stay alive until the task has ended, so it is deleted after this wait.
    QCoro::waitFor(std::move(running));
    EXPECT_EQ(g_renders.calls, 1);
    EXPECT_FALSE(dialog->result());
    delete dialog;
}

// composeArticle's dialog, found once it is shown over the host.
ArticleComposer *shownComposer(QWidget &host) {
    ArticleComposer *found = nullptr;
    waitUntil([&] {
        found = host.findChild<ArticleComposer *>();
        return found && found->isVisible();
    });
    // If the wait runs out, this is null or a dialog that exists but is not visible yet.
    return found;
}

TEST_F(ArticleComposerTest, ComposeIntoTheSendPreview) {
    // The task stays pending while the dialog is open, so the test can act as the user and then
    // wait for the rest. The dialog pointer is not used after that wait, and the test does not
    // delete it.
    auto task = composeArticle(*state, &host);
    ArticleComposer *dialog = shownComposer(host);
    ASSERT_TRUE(dialog);
    fill(dialog, u"Статья дня"_s, u"**текст**"_s, u"коротко"_s);
    QTest::mouseClick(dialog->attachButton(), Qt::LeftButton);
    QCoro::waitFor(std::move(task));
    ASSERT_EQ(state->mediaSend.previewFiles.size(), 1);
    EXPECT_EQ(state->mediaSend.previewFiles.first().name, u"Статья дня.article.pdf"_s);
    // The article goes to the preview as a file with the title and description as its caption, and
    // nothing is sent yet.
    EXPECT_TRUE(state->mediaSend.previewAsFiles);
    EXPECT_EQ(state->mediaSend.previewCaption, u"Статья дня\nкоротко"_s);
    EXPECT_FALSE(state->composer.toast);
}

TEST_F(ArticleComposerTest, ARefusedChatGetsTheToast) {
    ChatAdminState member;
    member.myRole = u"member"_s;
    // Replaces the owner entry made in SetUp. The dialog still opens for a plain member; the
    // refusal comes after the PDF is attached.
    state->admin.adminStates.insert(u"c_news"_s, member);
    auto task = composeArticle(*state, &host);
    ArticleComposer *dialog = shownComposer(host);
    ASSERT_TRUE(dialog);
    fill(dialog, u"Статья"_s, u"текст"_s);
    QTest::mouseClick(dialog->attachButton(), Qt::LeftButton);
    QCoro::waitFor(std::move(task));
    EXPECT_TRUE(state->mediaSend.previewFiles.isEmpty());
    EXPECT_EQ(state->composer.toast, u"Невозможно отправить сообщение"_s);
}

TEST_F(ArticleComposerTest, AChatChangedMeanwhileGetsTheToastNotThePreview) {
    auto task = composeArticle(*state, &host);
    ArticleComposer *dialog = shownComposer(host);
    ASSERT_TRUE(dialog);
    // The chat is changed after composeArticle() has started in the channel. It must compare the
    // open chat with the one it began in, otherwise the article would land in the group.
    state->openChatWith(u"g_team"_s);
    // Back in a chat the user may post to, but not the one the article was written for.
    fill(dialog, u"Статья"_s, u"текст"_s);
    QTest::mouseClick(dialog->attachButton(), Qt::LeftButton);
    QCoro::waitFor(std::move(task));
    EXPECT_TRUE(state->mediaSend.previewFiles.isEmpty());
    EXPECT_EQ(state->composer.toast, u"Невозможно отправить сообщение"_s);
}

TEST_F(ArticleComposerTest, CancelledComposeDoesNothing) {
    auto task = composeArticle(*state, &host);
    ArticleComposer *dialog = shownComposer(host);
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    QCoro::waitFor(std::move(task));
    EXPECT_TRUE(state->mediaSend.previewFiles.isEmpty());
    // A cancel is the user's own choice and is not reported: no preview and no toast, and the task
    // still ends.
    EXPECT_FALSE(state->composer.toast);
}

}  // namespace article_composer_test
