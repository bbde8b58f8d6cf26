// The article renderer: the block model of Markdown and HTML bodies (no PDF), and whole renders
// read back with Qt Pdf: pages, document information, pictures, tables across pages, formulas,
// superscripts and the refusals.

#include "features/articles/article_blocks.h"
#include "features/articles/article_html.h"
#include "features/articles/articles.h"
#include "support/task_outcome.h"
#include "util/assets.h"
#include "tests/features/articles/article_pdf.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

namespace article_render_test {

using namespace Qt::StringLiterals;
using article::Block;
using testing_support::ArticlePdf;
using Kind = article::Block::Kind;

// A plain one-colour picture encoded in memory. Tests tell pictures apart by their size, and the
// format is chosen so that the JPEG cases hold real JPEG data.
QByteArray picture(int w, int h, const char *format = "PNG") {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(0xFF3366AA);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return bytes;
}

// Takes the steps up to the block model without laying out a PDF. Markdown is first turned into
// HTML, so both kinds of body share one parser, and hidden nodes are removed before the blocks are
// built. The renderer is given no photos, so a picture here falls back to its alt text.
QList<Block> blocksOf(const QString &body, bool html = true) {
    QList<article::HtmlNode> nodes = article::parseFragment(html ? body : article::markdownToHtml(body));
    article::removeHidden(nodes);
    return article::ArticleRenderer().blocks(nodes);
}

// One line per block: its kind and what it shows, so that tables of cases read as expectations.
QString describe(const Block &block) {
    switch (block.kind) {
    case Kind::text: return u"text%1:%2"_s.arg(block.size).arg(block.text);
    case Kind::paragraph: {
        QString text;
        for (const article::Run &run : block.runs) text += article::runText(run);
        // White space is collapsed, so the expectations do not depend on the line breaks and
        // blanks of the source.
        return u"p:"_s + text.simplified();
    }
    case Kind::bullet: return u"bullet:"_s + block.text.simplified();
    case Kind::table: {
        QStringList rows;
        // Cells are joined with | and rows with /, after the number of header rows: one header row
        // a above b reads table1:a/b.
        for (const QStringList &row : block.rows) rows.append(row.join(u'|'));
        return u"table%1:"_s.arg(block.headerRows) + rows.join(u'/');
    }
    case Kind::picture: return u"picture"_s;
    case Kind::gap: return u"gap%1"_s.arg(block.height);
    // Rows, columns and boxes all read as "math"; the formula test looks inside them.
    default: return u"math"_s;
    }
}

QStringList describe(const QList<Block> &blocks) {
    QStringList out;
    for (const Block &block : blocks) out.append(describe(block));
    return out;
}

// Every document gets the same title, and a description unless a test passes an empty one. Both
// are printed before the body, so expected page texts begin with them.
QByteArray render(const QString &body, bool html = true, const QList<QByteArray> &photos = {},
                  const QString &description = u"Коротко"_s) {
    return renderArticleNow(html, photos, false, body, description, u"Заголовок"_s);
}

// ---- The block model ----

TEST(ArticleBlocks, ElementsBecomeBlocks) {
    struct Case {
        const char *name;
        QString body;
        bool html;
        QStringList blocks;
    };
    // A gap follows most blocks: 7 after a paragraph, 5 after a heading, 8 after code or a table,
    // 6 after a picture's alt text. A heading closes the pending paragraph, so lead, Head and tail
    // become three blocks, while a quote does not, which runs its words together. Short table rows
    // are filled up with empty cells: two cells above three give a|b| and 1|2|3.
    const QList<Case> cases{
        {"blank text between paragraphs adds nothing",
         u"<p>one</p>\n\n\n<p>two</p>"_s,
         true,
         {u"p:one"_s, u"gap7"_s, u"p:two"_s, u"gap7"_s}},
        {"text after a heading in one container is a paragraph of its own",
         u"<div>lead<h2>Head</h2>tail</div>"_s,
         true,
         {u"p:lead"_s, u"gap7"_s, u"text16:Head"_s, u"gap5"_s, u"p:tail"_s, u"gap7"_s}},
        {"links, struck text and task boxes are plain text",
         u"[site](https://example.org) ~~old~~\n\n- [x] done"_s,
         false,
         {u"p:site old"_s, u"gap7"_s, u"bullet:done"_s}},
        {"a quote joins the pending paragraph",
         u"before<blockquote>quoted</blockquote>after"_s,
         true,
         {u"p:beforequotedafter"_s, u"gap7"_s}},
        {"a rule adds nothing", u"<hr>"_s, true, {}},
        {"a nested list is part of its item's text",
         u"- outer\n  - inner\n- second"_s,
         false,
         {u"bullet:outer inner"_s, u"bullet:second"_s}},
        {"ordered items are numbered from one",
         u"<ol><li>a</li><li>b</li></ol>"_s,
         true,
         {u"text12:1. a"_s, u"text12:2. b"_s}},
        {"h1 is larger than the other headings",
         u"# Big\n\n#### Small"_s,
         false,
         {u"text20:Big"_s, u"gap5"_s, u"text16:Small"_s, u"gap5"_s}},
        {"code keeps its text", u"```\na < b\n```"_s, false, {u"text10:a < b"_s, u"gap8"_s}},
        {"rows of two and three cells make three columns",
         u"<table><tr><td>a</td><td>b</td></tr><tr><td>1</td><td>2</td><td>3</td></tr></table>"_s,
         true,
         {u"table0:a|b|/1|2|3"_s, u"gap8"_s}},
        {"a th anywhere makes the first row the header",
         u"<table><tr><td>a</td></tr><tr><th>b</th></tr></table>"_s,
         true,
         {u"table1:a/b"_s, u"gap8"_s}},
        {"a table of empty rows adds nothing", u"<table><tr></tr><tr></tr></table>"_s, true, {}},
        {"a picture without bytes shows its alt text",
         u"<img src=\"https://example.org/a.png\" alt=\"Фото\">"_s,
         true,
         {u"text12:Фото"_s, u"gap6"_s}},
        {"a picture inside a link is dropped", u"<a href=\"x\"><img src=\"photo:1\" alt=\"A\"></a>"_s, true, {}},
        {"script, style and hidden elements are gone with their content",
         u"<script>x</script><style>p{}</style><p hidden>y<b>w</b></p><div><span hidden>q</span>z</div>"_s,
         true,
         {u"p:z"_s, u"gap7"_s}},
    };
    for (const Case &c : cases) EXPECT_EQ(describe(blocksOf(c.body, c.html)), c.blocks) << c.name;
}

TEST(ArticleBlocks, InlineStylesNest) {
    const QList<Block> blocks = blocksOf(u"<p><b>bold <i>both</i></b> x<sup>2</sup>H<sub>2</sub> <code>c</code></p>"_s);
    ASSERT_FALSE(blocks.isEmpty());
    ASSERT_EQ(blocks[0].kind, Kind::paragraph);
    const article::Run &paragraph = blocks[0].runs[0];
    // Seven children, text between elements included: the bold run, " x", the superscript, "H",
    // the subscript, a blank and the code.
    ASSERT_EQ(paragraph.children.size(), 7);
    const article::Run &bold = paragraph.children[0];
    EXPECT_TRUE(bold.bold);
    EXPECT_TRUE(bold.children[1].italic);
    const article::Run &sup = paragraph.children[2];
    EXPECT_EQ(sup.size, 8);
    // A positive shift raises the run and a negative one lowers it: 4 up for the superscript, 3
    // down for the subscript.
    EXPECT_EQ(sup.shift, 4);
    EXPECT_EQ(paragraph.children[4].shift, -3);
    EXPECT_TRUE(paragraph.children[6].mono);
    EXPECT_EQ(paragraph.children[6].size, 10);
}

TEST(ArticleBlocks, TheFormulaSampleIsAFractionAnEqualsSignAndASquare) {
    // Uses what the toolbar inserts and sends it through Markdown, so the inserted sample and the
    // parser are checked together.
    const QString sample = articleInsert(ArticleInsert::formula, false, {});
    const QList<Block> blocks = blocksOf(sample, false);
    ASSERT_EQ(describe(blocks), (QStringList{u"math"_s, u"gap8"_s}));
    const Block &math = blocks[0];
    ASSERT_EQ(math.kind, Kind::row);
    ASSERT_EQ(math.children.size(), 3);
    const Block &fraction = math.children[0];
    ASSERT_EQ(fraction.kind, Kind::column);
    // The fraction bar is part of the numerator's box, a rule of 1 with a padding of 3; the
    // denominator is plain text below it.
    ASSERT_EQ(fraction.children[0].kind, Kind::box);
    EXPECT_EQ(fraction.children[0].rule, 1);
    EXPECT_EQ(fraction.children[0].padding, 3);
    EXPECT_EQ(fraction.children[0].children[0].text, u"a"_s);
    // The formula's base size is 14. Parts of a fraction are set at 0.88 of it (12.32) and the
    // exponent at 0.72 (10.08).
    EXPECT_DOUBLE_EQ(fraction.children[0].children[0].size, 14 * 0.88);
    EXPECT_EQ(fraction.children[1].text, u"b"_s);
    EXPECT_EQ(math.children[1].text, u"="_s);
    const Block &square = math.children[2];
    ASSERT_EQ(square.kind, Kind::row);
    EXPECT_EQ(square.children[0].text, u"x"_s);
    EXPECT_EQ(square.children[1].children[0].text, u"2"_s);
    EXPECT_DOUBLE_EQ(square.children[1].children[0].size, 14 * 0.72);
    EXPECT_DOUBLE_EQ(square.children[1].children[1].height, 14 * 0.75);  // the space below raises it
}

TEST(ArticleBlocks, PictureSources) {
    const QList<QByteArray> photos{picture(4, 4), picture(6, 6)};
    const QByteArray png = picture(3, 3);
    const QByteArray jpeg = picture(3, 3, "JPEG");
    struct Case {
        QString src;
        // Without a value the renderer shows the alt text; that is a different outcome from the
        // exception for malformed data below.
        std::optional<QByteArray> bytes;
    };
    // A photo address is photo: and a number from one, with nothing before or after: 0, a number
    // past the list, a suffix, a leading blank and a number too large for an integer all find
    // nothing. Embedded data must be declared image/png or image/jpeg; image/jpg is not accepted
    // even with genuine JPEG bytes.
    const QList<Case> cases{
        {u"photo:1"_s, photos[0]},
        {u"photo:2"_s, photos[1]},
        {u"photo:0"_s, std::nullopt},
        {u"photo:3"_s, std::nullopt},
        {u"photo:1x"_s, std::nullopt},
        {u" photo:1"_s, std::nullopt},
        {u"photo:99999999999999999999999"_s, std::nullopt},
        {u"data:image/png;base64,"_s + QString::fromLatin1(png.toBase64()), png},
        {u"data:image/jpeg;base64,"_s + QString::fromLatin1(jpeg.toBase64()), jpeg},
        {u"data:image/jpg;base64,"_s + QString::fromLatin1(jpeg.toBase64()), std::nullopt},
        {u"data:image/gif;base64,R0lGOD=="_s, std::nullopt},
        {u"https://example.org/a.png"_s, std::nullopt},
        {u""_s, std::nullopt},
        {u"data:image/png;base64,"_s + QString(12000000, u'A'), std::nullopt},  // over the length limit
    };
    for (const Case &c : cases)
        EXPECT_EQ(article::pictureBytes(c.src, photos), c.bytes) << c.src.left(40).toStdString();
    // An accepted type with broken base64 fails the render and does not fall back to the alt text.
    // The cases are a length that is not a multiple of four, a blank inside, padding before the
    // end, and the - and _ of the URL alphabet.
    for (const QString &malformed : {u"data:image/png;base64,abc"_s, u"data:image/png;base64,ab c="_s,
                                     u"data:image/png;base64,ab=c"_s, u"data:image/jpeg;base64,a-_b"_s})
        EXPECT_THROW(article::pictureBytes(malformed, photos), ArticleRenderError) << malformed.toStdString();
}

TEST(ArticleBlocks, DeeplyNestedBodiesAreRefused) {
    for (const QString &tag : {u"b"_s, u"div"_s, u"mrow"_s}) {
        // One inline, one block and one formula element, each nested 100000 deep. The body must be
        // refused with an exception before any recursive walk can run out of stack, in HTML and in
        // Markdown alike.
        const QString body = (u"<"_s + tag + u'>').repeated(100000) + u"x"_s + (u"</"_s + tag + u'>').repeated(100000);
        EXPECT_THROW(render(body), ArticleRenderError) << tag.toStdString();
        EXPECT_THROW(render(body, false), ArticleRenderError) << tag.toStdString();
    }
    // Nesting within the limit renders; so do many elements side by side.
    EXPECT_NO_THROW(render(u"<div>"_s.repeated(200) + u"x"_s + u"</div>"_s.repeated(200)));
    EXPECT_NO_THROW(render(u"<p>a</p>"_s.repeated(3000)));
    // The items have no end tags, so each must end where the next begins. Nesting them instead
    // would turn a flat list into a thousand levels.
    EXPECT_NO_THROW(render(u"<ul>"_s + u"<li>item"_s.repeated(1000) + u"</ul>"_s));
}

// ---- Whole renders ----

TEST(ArticlePdfRender, PagesInformationAndText) {
    ArticlePdf pdf(render(u"Первый абзац.\n\n<script>x</script>"_s, false));
    ASSERT_TRUE(pdf.ready());
    EXPECT_EQ(pdf.pages(), 1);
    // A4 in points, with half a point of tolerance.
    EXPECT_NEAR(pdf.pageSize().width(), 595.28, 0.5);
    EXPECT_NEAR(pdf.pageSize().height(), 841.89, 0.5);
    EXPECT_EQ(pdf.info(QPdfDocument::MetaDataField::Title), u"Заголовок"_s);
    EXPECT_EQ(pdf.info(QPdfDocument::MetaDataField::Subject), u"Коротко"_s);
    EXPECT_TRUE(pdf.info(QPdfDocument::MetaDataField::CreationDate).isEmpty() == false);
    // simplified() removes the line breaks that the reader adds, which leaves title, description
    // and body in reading order, without the script.
    EXPECT_EQ(pdf.text(0).simplified(), u"Заголовок Коротко Первый абзац."_s);

    // Only script and style: the title and the description alone; hidden elements are gone.
    ArticlePdf bare(render(u"<script>x</script><style>p{}</style>"_s));
    EXPECT_EQ(bare.text(0).simplified(), u"Заголовок Коротко"_s);
    ArticlePdf hidden(render(u"<script>x</script><p hidden>y</p><p>z</p>"_s, true, {}, {}));
    EXPECT_EQ(hidden.text(0).simplified(), u"Заголовок z"_s);
    // An empty description leaves the Subject field out as well as the line on the page.
    EXPECT_TRUE(hidden.info(QPdfDocument::MetaDataField::Subject).isEmpty());

    // Bullet items and numbered items carry their text into the page.
    ArticlePdf lists(render(u"- первый\n- второй\n\n1. раз\n2. два"_s, false, {}, {}));
    // Numbers such as "1." are text on the page, but the bullets are not: none appears between the
    // words here.
    EXPECT_EQ(lists.compact(0), u"Заголовокпервыйвторой1.раз2.два"_s);
}

TEST(ArticlePdfRender, PhotosAndEmbeddedPictures) {
    const QList<QByteArray> photos{picture(4000, 3000, "JPEG"), picture(20, 10)};
    const QByteArray large = render(u"![big](photo:1)"_s, false, photos);
    // The size is looked up in the raw PDF bytes, where the image's dictionary is readable. The
    // photo is scaled by 0.375, from 4000 × 3000 to 1500 × 1125; the 20 × 10 one below keeps its
    // size.
    EXPECT_TRUE(large.contains("/Width 1500")) << "a 4000 × 3000 photo is embedded at 1500 × 1125";
    EXPECT_TRUE(large.contains("/Height 1125"));
    EXPECT_FALSE(large.contains("/Width 4000"));
    const QByteArray small = render(u"![small](photo:2)"_s, false, photos);
    EXPECT_TRUE(small.contains("/Width 20"));
    EXPECT_TRUE(small.contains("/Height 10"));
    // The alt text replaces a picture that cannot be shown; next to a drawn one it must not
    // appear.
    EXPECT_FALSE(ArticlePdf(small).text(0).contains(u"small"_s));

    // Numbers without a photo and other addresses show their alt text instead.
    ArticlePdf alts(render(u"![zero](photo:0) ![three](photo:3) ![suffix](photo:1x)"_s, false, photos));
    const QString text = alts.text(0);
    for (const QString &alt : {u"zero"_s, u"three"_s, u"suffix"_s})
        EXPECT_TRUE(text.contains(alt)) << alt.toStdString();

    // Two photos, the first placeholder deleted: only photo 2 is drawn.
    const QByteArray second = render(u"text ![Фото](photo:2)"_s, false, photos);
    // The number in the address picks the photo, not its order in the body, so deleting the first
    // placeholder does not shift the others.
    EXPECT_TRUE(second.contains("/Width 20"));
    EXPECT_FALSE(second.contains("/Width 1500"));

    const QString jpeg = QString::fromLatin1(picture(30, 15, "JPEG").toBase64());
    const QByteArray drawn = render(u"<img alt=\"jpeg\" src=\"data:image/jpeg;base64,"_s + jpeg + u"\">"_s);
    EXPECT_TRUE(drawn.contains("/Width 30"));
    EXPECT_FALSE(ArticlePdf(drawn).text(0).contains(u"jpeg"_s));
    // The same bytes as above with just the declared type changed: the picture is left out and its
    // alt text printed.
    const QByteArray notUsed = render(u"<img alt=\"jpg\" src=\"data:image/jpg;base64,"_s + jpeg + u"\">"_s);
    EXPECT_FALSE(notUsed.contains("/Width 30"));
    EXPECT_TRUE(ArticlePdf(notUsed).text(0).contains(u"jpg"_s));

    EXPECT_THROW(render(u"<img src=\"data:image/png;base64,!!!!\">"_s), ArticleRenderError);
    // A photo that exists but cannot be decoded fails the render, unlike a number with no photo,
    // which gives the alt text.
    EXPECT_THROW(render(u"![x](photo:1)"_s, false, {QByteArray("not a picture")}), ArticleRenderError);
}

TEST(ArticlePdfRender, LongTablesRepeatTheirHeader) {
    QString rows;
    for (int i = 1; i <= 120; ++i) rows += u"<tr><td>r%1a</td><td>r%1b</td></tr>"_s.arg(i);
    // The first row has plain td cells; the empty th in the last row is what makes it the header.
    ArticlePdf pdf(render(u"<table><tr><td>Имя</td><td>Число</td></tr>"_s + rows + u"<tr><th></th></tr></table>"_s));
    // Fatal, because the second and third page (indexes 1 and 2) are read next.
    ASSERT_GE(pdf.pages(), 3);
    EXPECT_TRUE(pdf.compact(1).startsWith(u"ИмяЧисло"_s)) << pdf.compact(1).left(60).toStdString();
    EXPECT_TRUE(pdf.compact(2).startsWith(u"ИмяЧисло"_s));
    EXPECT_EQ(pdf.compact(1).count(u"Имя"_s), 1);
    // Without a th no row repeats.
    ArticlePdf plain(render(u"<table><tr><td>Имя</td><td>Число</td></tr>"_s + rows + u"</table>"_s));
    EXPECT_FALSE(plain.compact(1).contains(u"Имя"_s));

    // Rows of two and three cells: three columns, the first row's cells above the second's.
    ArticlePdf grid(
        render(u"<table><tr><td>aa</td><td>bb</td></tr><tr><td>11</td><td>22</td><td>33</td></tr></table>"_s));
    const QRectF a = grid.find(0, u"aa"_s), b = grid.find(0, u"bb"_s);
    const QRectF one = grid.find(0, u"11"_s), two = grid.find(0, u"22"_s), three = grid.find(0, u"33"_s);
    // Equal left edges show that both rows share one column grid, although the first row has a
    // cell less. Vertical positions grow downwards, so a smaller bottom means higher on the page.
    EXPECT_NEAR(a.left(), one.left(), 0.5);
    EXPECT_NEAR(b.left(), two.left(), 0.5);
    EXPECT_LT(two.right(), three.left());
    EXPECT_LT(a.bottom(), one.top());
}

TEST(ArticlePdfRender, FormulaAndSuperscriptPositions) {
    ArticlePdf math(render(articleInsert(ArticleInsert::formula, false, {}), false, {}, {}));
    const QRectF a = math.find(0, u"a"_s);  // the title is Cyrillic: the first Latin letters are the formula's
    const QRectF b = math.find(0, u"b"_s), equals = math.find(0, u"="_s);
    const QRectF x = math.find(0, u"x"_s), two = math.find(0, u"2"_s);
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    EXPECT_LT(a.bottom(), b.top()) << "a over b";
    EXPECT_LT(b.right(), equals.left());
    EXPECT_LT(equals.right(), x.left());
    // The 2 must end more than 2 points above the bottom of the x; its smaller type alone would
    // not lift it.
    EXPECT_LT(two.bottom(), x.bottom() - 2) << "the 2 is raised";
    // The bar between a and b: a filled path under a in the page, seen as dark pixels in a render.
    const QImage page = math.render(0, QSize(595 * 4, 842 * 4));
    // The page is rendered at 4 pixels a point, so positions are multiplied by 4. With a ending at
    // 100 and b starting at 106 the middle is 103, pixel row 412, and rows 406 to 418 are searched
    // for a dark pixel below the centre of a.
    const int barY = int((a.bottom() + b.top()) / 2 * 4);
    bool dark = false;
    for (int y = barY - 6; y <= barY + 6; ++y)
        if (qGray(page.pixel(int((a.left() + a.right()) / 2 * 4), y)) < 100) dark = true;
    EXPECT_TRUE(dark) << "a fraction bar between a and b";

    // The superscript x sits 4 points above the plain x, in smaller type.
    ArticlePdf sup(render(u"<p>x<sup>x</sup></p>"_s, true, {}, {}));
    const QRectF base = sup.find(0, u"x"_s), raised = sup.find(0, u"x"_s, 1);
    ASSERT_FALSE(raised.isEmpty());
    // Both are the same letter, so the difference of their bottoms is the shift itself.
    EXPECT_NEAR(base.bottom() - raised.bottom(), 4, 0.6);
    EXPECT_LT(raised.height(), base.height());
}

TEST(ArticlePdfRender, Refusals) {
    // A formula taller than a page: fractions of fractions, each level doubling the height.
    std::function<QString(int)> tower = [&tower](int depth) -> QString {
        if (depth == 0) return u"<mi>a</mi>"_s;
        // Numerator and denominator are both a full tower of the level below, so the number of
        // stacked letters doubles each time: 4 at depth 2, 512 at depth 9. The nesting stays
        // shallow, so the refusal comes from the height and not from the depth limit.
        return u"<mfrac>"_s + tower(depth - 1) + tower(depth - 1) + u"</mfrac>"_s;
    };
    EXPECT_THROW(render(u"<math>"_s + tower(9) + u"</math>"_s), ArticleRenderError);
    EXPECT_NO_THROW(render(u"<math>"_s + tower(2) + u"</math>"_s));

    // A missing font file fails the render.
    QTemporaryDir data;
    // Read before the variable is changed, because the fonts are copied from the real data
    // directory.
    const QString source = Assets::dataDir();
    // Four of the five fonts are copied. The sans monospace one is left out on purpose.
    for (const QString &file : {u"Inter-Regular.ttf"_s, u"Inter-Bold.ttf"_s, u"article/DejaVuSerif-Italic.ttf"_s,
                                u"article/DejaVuSerif-BoldItalic.ttf"_s}) {
        QDir().mkpath(data.filePath(u"assets/fonts/article"_s));
        QFile::copy(source + u"/assets/fonts/"_s + file, data.filePath(u"assets/fonts/"_s + file));
    }
    const QByteArray saved = qgetenv("HADREL_DATA_DIR");
    qputenv("HADREL_DATA_DIR", data.path().toLocal8Bit());
    // The body has no code in it, so a missing font fails the render even when the article does
    // not use it.
    EXPECT_THROW(render(u"text"_s), ArticleRenderError) << "DejaVuSansMono.ttf is missing";
    QFile::copy(source + u"/assets/fonts/article/DejaVuSansMono.ttf"_s,
                data.filePath(u"assets/fonts/article/DejaVuSansMono.ttf"_s));
    // With the last file added the same body renders, which shows that the font was the sole cause
    // and that the earlier failure is not remembered.
    EXPECT_NO_THROW(render(u"text"_s));
    // qgetenv() returns an empty value for a variable that is not set, so in that case it is
    // removed again and not left behind as an empty one.
    if (saved.isEmpty()) {
        qunsetenv("HADREL_DATA_DIR");
    } else {
        qputenv("HADREL_DATA_DIR", saved);
    }
}

TEST(ArticlePdfRender, TheTaskThrowsOnTheCallingThread) {
    // The one render in this file that uses the serif type; the others pass false.
    auto ok = testing_support::run(renderArticle(false, {}, true, u"**жирный**"_s, {}, u"T"_s));
    ASSERT_TRUE(ok.value);
    EXPECT_TRUE(ok.value->startsWith("%PDF"));
    auto failed =
        testing_support::run(renderArticle(true, {}, false, u"<img src=\"data:image/png;base64,*\">"_s, {}, u"T"_s));
    // The exception must arrive through the task with its own type, since callers tell a failed
    // render by ArticleRenderError.
    EXPECT_TRUE(testing_support::threw<ArticleRenderError>(failed));
}

}  // namespace article_render_test
