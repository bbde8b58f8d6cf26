// Gallery views of articles: the composer dialog (empty, Markdown after every insert, HTML mode,
// the error, busy) in both themes, and the two pages of the sample article read back through
// Qt Pdf (paper has no theme).

#include "gallery.h"
#include "src/features/articles/article_composer.h"
#include "src/features/articles/articles.h"
#include "src/state/app_state.h"
#include "tests/features/articles/article_pdf.h"

#include <QBuffer>
#include <QCoro/QCoroTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace article_views {

using namespace Qt::StringLiterals;

namespace {

// Shows the article composer in its different states and the pages of a rendered article. This
// host supplies the state and the backdrop; composerView() places the dialog in it and drives it
// through its own fields and inserts. For the busy and error looks it swaps in a render coroutine
// that waits or throws, calls finish() and takes the coroutine out again. Apart from that,
// pageView() runs the real renderer on a sample text and photo and turns one page of the PDF into
// a picture on a label.
class Host : public QWidget {
public:
    explicit Host(AppTheme theme) {
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
    }
    AppState *state;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), state->tokens()->scrim);
    }
};

// A render that stays busy for as long as the gallery looks.
QCoro::Task<QByteArray> endlessRender(bool, QList<QByteArray>, bool, QString, QString, QString) {
    // The timer lives in the coroutine frame, so it survives the suspension at co_await. Empty
    // bytes are returned if it ever runs out after 60 seconds.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(60000);
    co_await timer;
    co_return QByteArray();
}

// The co_return is never reached, yet it has to stay: it makes this a coroutine, so the exception
// is kept in the task and reaches whoever awaits it. Without it the throw would leave the plain
// call at once.
QCoro::Task<QByteArray> failingRender(bool, QList<QByteArray>, bool, QString, QString, QString) {
    throw ArticleRenderError("gallery");
    co_return QByteArray();
}

enum class Shown { empty, inserts, html, error, busy };

QWidget *composerView(AppTheme theme, Shown shown) {
    auto *host = new Host(theme);
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(20, 20, 20, 20);
    auto *dialog = new ArticleComposer(*host->state, host);
    // Takes away the dialog's window flags, so that it sits in the host's layout instead of
    // opening as a window of its own.
    dialog->setWindowFlags(Qt::Widget);
    column->addWidget(dialog);
    if (shown == Shown::empty) return host;
    dialog->titleField()->setText(u"Итоги недели"_s);
    dialog->descriptionField()->setText(u"Что изменилось в приложении за семь дней"_s);
    if (shown == Shown::inserts) {
        for (const ArticleInsert kind : {ArticleInsert::bold, ArticleInsert::italic, ArticleInsert::table,
                                         ArticleInsert::formula, ArticleInsert::code})
            dialog->insert(kind);
        // The photo snippet is put into the text directly, so no picture has to be chosen for it.
        dialog->bodyField()->insertPlainText(articleInsert(ArticleInsert::photo, false, {}, 1));
    } else if (shown == Shown::html) {
        // HTML mode is switched on before the text is set and the table inserted, so both steps
        // happen in that mode.
        dialog->setHtml(true);
        dialog->setSerif(true);
        dialog->bodyField()->setPlainText(u"<h1>Итоги</h1>\n<p>Текст с <strong>жирным</strong> словом.</p>"_s);
        dialog->insert(ArticleInsert::table);
    } else {
        dialog->bodyField()->setPlainText(u"Текст статьи."_s);
        // The renderer is set on the class, not on this dialog, so it is put back right after
        // finish(); otherwise composers created later would use it too. This relies on finish()
        // having picked up the renderer by the time it returns.
        ArticleComposer::setRenderer(shown == Shown::busy ? &endlessRender : &failingRender);
        dialog->finish();
        ArticleComposer::setRenderer(nullptr);
    }
    return host;
}

// Encodes a 1600 x 900 gradient as JPEG. The painter is ended first, because the image must not be
// read while it is still being painted on.
QByteArray samplePhoto() {
    QImage image(1600, 900, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, 1600, 900);
    gradient.setColorAt(0, QColor::fromRgb(0x2F6FEB));
    gradient.setColorAt(1, QColor::fromRgb(0xF2A33A));
    p.fillRect(image.rect(), gradient);
    p.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return jpeg;
}

QString sampleBody() {
    QString rows;
    // Fills the table with varying but repeatable values. For week 3 the number is 111 % 101 = 10
    // and the last cell says no, as 3 divides evenly; week 1 gives 37 and yes.
    for (int i = 1; i <= 34; ++i)
        rows += u"| Неделя %1 | %2 | %3 |\n"_s.arg(i).arg(i * 37 % 101).arg(i % 3 ? u"да"_s : u"нет"_s);
    // The rows follow the table's separator line without a blank line, which would end the table.
    // The photo reference counts from one and means the single picture that pageView() passes.
    return u"# Что нового\n\n"
           u"Абзац с **жирным**, *курсивом*, ***обоими***, `кодом`, H<sub>2</sub>O и x<sup>2</sup>, "
           u"а ещё <u>подчёркнутым</u> текстом и [ссылкой](https://example.org).\n\n"
           u"## Пункты\n\n- первый пункт\n- второй пункт, подлиннее, чтобы он занял больше одной строки на странице "
           u"и показал перенос\n\n1. раз\n2. два\n3. три\n\n"
           u"## "
           u"Формула\n\n<math><mfrac><mi>a</mi><mi>b</mi></mfrac><mo>=</mo><msup><mi>x</mi><mn>2</mn></msup></math>\n\n"
           u"![Фото](photo:1)\n\n"
           u"```\nint main() {\n    return 0;\n}\n```\n\n"
           u"## Таблица\n\n| Неделя | Число | Готово |\n| --- | --- | --- |\n"_s +
           rows + u"\nПосле таблицы.\n"_s;
}

// The page index counts from zero, so 0 gives the view named page1. The label has no parent and
// belongs to the caller.
QWidget *pageView(int page) {
    auto *label = new QLabel;
    label->setObjectName(u"ArticlePage"_s);
    // A failure while rendering or reading back becomes text on the label, so the view shows the
    // reason instead of letting the exception reach the gallery.
    try {
        const QByteArray pdf =
            renderArticleNow(false, {samplePhoto()}, false, sampleBody(),
                             u"Короткое описание статьи, выровненное по ширине строки."_s, u"Пример статьи"_s);
        testing_support::ArticlePdf document(pdf);
        // Rendered at the size the view is registered with, so the label needs no scaling.
        label->setPixmap(QPixmap::fromImage(document.render(page, QSize(595, 842))));
    } catch (const std::exception &e) {
        label->setText(QString::fromUtf8(e.what()));
    }
    return label;
}

}  // namespace

// Only names, sizes and functions are stored at start-up. The widgets wait for the call, since Qt
// needs a running application object before a widget can be made.
const GalleryRegistration kArticleViews{
    {u"article_composer"_s, {620, 760}, [] { return composerView(AppTheme::dark, Shown::empty); }},
    {u"article_composer_light"_s, {620, 760}, [] { return composerView(AppTheme::light, Shown::empty); }},
    {u"article_composer_inserts"_s, {620, 760}, [] { return composerView(AppTheme::dark, Shown::inserts); }},
    {u"article_composer_inserts_light"_s, {620, 760}, [] { return composerView(AppTheme::light, Shown::inserts); }},
    {u"article_composer_html"_s, {620, 760}, [] { return composerView(AppTheme::dark, Shown::html); }},
    {u"article_composer_html_light"_s, {620, 760}, [] { return composerView(AppTheme::light, Shown::html); }},
    {u"article_composer_error"_s, {620, 760}, [] { return composerView(AppTheme::dark, Shown::error); }},
    {u"article_composer_error_light"_s, {620, 760}, [] { return composerView(AppTheme::light, Shown::error); }},
    {u"article_composer_busy"_s, {620, 760}, [] { return composerView(AppTheme::dark, Shown::busy); }},
    {u"article_composer_busy_light"_s, {620, 760}, [] { return composerView(AppTheme::light, Shown::busy); }},
    {u"article_pdf_page1"_s, {595, 842}, [] { return pageView(0); }},
    {u"article_pdf_page2"_s, {595, 842}, [] { return pageView(1); }},
};

}  // namespace article_views
