// The document page: which files it previews under which bound and as what (PDF before photo
// before text), where it may read bytes from, and offscreen in both themes a PDF page that
// renders (and its view's pages: their places, when they render), a text that previews and selects, a retry that loads
// again, a save that runs once for two quick presses, a page closed mid-save, and a photo whose header claims too much.

#include "features/chat/document_viewer/document_viewer.h"
#include "platform/files/save_dialog.h"
#include "state/app_state.h"
#include "support/held_workers.h"
#include "support/ui_test.h"
#include "widgets/svg_icon.h"

#include <gtest/gtest.h>

#include <QBackingStore>
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTimer>

namespace document_viewer_test {

using namespace Qt::StringLiterals;
using testing_support::pump;
using testing_support::waitUntil;

namespace {

constexpr qint64 kKiB = 1024;
constexpr qint64 kMiB = 1024 * 1024;

MediaFile fileNamed(const QString &name, qint64 size, std::optional<QString> mime = std::nullopt) {
    MediaFile f;
    f.name = name;
    f.size = size;
    f.mime = std::move(mime);
    return f;
}

// A PDF at 72 dots per inch, drawn by `draw` on the writer's pages.
QByteArray pdfDrawn(const std::function<void(QPdfWriter &, QPainter &)> &draw) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    QPainter p(&writer);
    draw(writer, p);
    p.end();
    return out;
}

QByteArray samplePdf(int pages) {
    return pdfDrawn([pages](QPdfWriter &writer, QPainter &p) {
        for (int i = 0; i < pages; ++i) {
            if (i > 0) writer.newPage();
            p.fillRect(QRect(40, 40, 300, 200), QColor(30, 90, 200));
            p.drawText(QPointF(60, 300), u"Страница %1"_s.arg(i + 1));
        }
    });
}

// Three pages, the second one landscape; each with a block of its own colour.
QByteArray mixedPdf() {
    return pdfDrawn([](QPdfWriter &writer, QPainter &p) {
        const QColor colours[] = {QColor(30, 90, 200), QColor(200, 40, 40), QColor(30, 180, 60)};
        for (int i = 0; i < 3; ++i) {
            if (i > 0) {
                writer.setPageOrientation(i == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
                writer.newPage();
            }
            p.fillRect(QRect(40, 40, 300, 200), colours[i]);
        }
    });
}

// One page with soft edges in colour from top to bottom: text, a translucent ellipse, a rotated
// block.
QByteArray softPdf() {
    return pdfDrawn([](QPdfWriter &, QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(200, 60, 20));
        for (int line = 0; line < 36; ++line) p.drawText(QPointF(48, 60 + line * 20), u"Строка %1 — текст"_s.arg(line));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 160, 90, 128));
        p.drawEllipse(QPointF(380, 200), 150, 110);
        p.translate(360, 620);
        p.rotate(20);
        p.fillRect(QRectF(-90, -50, 180, 100), QColor(40, 70, 220, 200));
    });
}

bool hasColour(const QImage &shot, const std::function<bool(QColor)> &match) {
    for (int y = 0; y < shot.height(); y += 4)
        for (int x = 0; x < shot.width(); x += 4)
            if (match(shot.pixelColor(x, y))) return true;
    return false;
}

TEST(DocumentRulesTest, PreviewKindsAndBounds) {
    struct Case {
        MediaFile file;
        bool canPreview;
        DocumentView view;
    } cases[] = {
        {fileNamed(u"notes.txt"_s, 2 * kMiB), false, DocumentView::none},
        {fileNamed(u"notes.txt"_s, 900 * kKiB), true, DocumentView::text},
        {fileNamed(u"big.pdf"_s, 40 * kMiB), false, DocumentView::none},
        {fileNamed(u"book.pdf"_s, 30 * kMiB), true, DocumentView::pdf},
        {fileNamed(u"drawing"_s, 10 * kKiB, u"image/svg+xml"_s), false, DocumentView::none},
        {fileNamed(u"scan"_s, 10 * kKiB, u"IMAGE/PNG"_s), true, DocumentView::photo},
        {fileNamed(u"page.html"_s, 0), true, DocumentView::text},
        {fileNamed(u"main.cpp"_s, 10), true, DocumentView::text},
        {fileNamed(u"report.txt"_s, 10, u"application/pdf"_s), true, DocumentView::pdf},  // PDF first
        {fileNamed(u"photo.png"_s, 10, u"text/plain"_s), true, DocumentView::photo},      // photo before text
        {fileNamed(u"archive.zip"_s, 10), false, DocumentView::none},
        {fileNamed(u"dot."_s, 10), false, DocumentView::none},
    };
    for (const Case &c : cases) {
        const DocumentTraits t = documentTraits(c.file);
        EXPECT_EQ(t.canPreview, c.canPreview) << c.file.name.toStdString();
        EXPECT_EQ(t.view, c.view) << c.file.name.toStdString();
    }
    EXPECT_EQ(documentTraits(fileNamed(u"a.TXT"_s, 0)).limit, kMiB);
    EXPECT_EQ(documentTraits(fileNamed(u"a.pdf"_s, 0)).limit, 32 * kMiB);
    EXPECT_TRUE(documentIsVideo(fileNamed(u"clip.MOV"_s, 0)));
    EXPECT_TRUE(documentIsVideo(fileNamed(u"clip"_s, 0, u"video/webm"_s)));
    EXPECT_FALSE(documentIsVideo(fileNamed(u"clip.txt"_s, 0)));
}

TEST(DocumentRulesTest, SourcesAreHttpsAddressesAndAbsoluteRegularFiles) {
    QTemporaryDir dir;
    QFile file(dir.filePath(u"a.txt"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    const auto with = [](std::optional<QString> url, std::optional<QString> path) {
        MediaFile f = fileNamed(u"a.txt"_s, 1);
        f.url = std::move(url);
        f.path = std::move(path);
        return f;
    };
    EXPECT_TRUE(documentSource(with(u"https://m.example/a.txt"_s, std::nullopt)).has_value());
    EXPECT_FALSE(documentSource(with(u"http://m.example/a.txt"_s, std::nullopt)).has_value());
    EXPECT_TRUE(documentSource(with(std::nullopt, file.fileName())).has_value());
    EXPECT_FALSE(documentSource(with(std::nullopt, u"a.txt"_s)).has_value());  // relative
    EXPECT_FALSE(documentSource(with(std::nullopt, dir.path())).has_value());  // a folder
    EXPECT_FALSE(documentSource(with(std::nullopt, std::nullopt)).has_value());
    MediaFile held = with(u"http://m.example/a.txt"_s, std::nullopt);
    held.bytes = QByteArray("x");
    EXPECT_TRUE(documentSource(held).has_value());  // bytes in memory need no fetch
}

TEST(DocumentRulesTest, PhotoWithAnOversizedHeaderIsRefused) {
    QImage small(4, 4, QImage::Format_RGB32);
    small.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "PNG");
    EXPECT_FALSE(decodeDocumentPhoto(png).isNull());
    // The same PNG claiming 30000 x 30000 pixels in its header (IHDR width and height).
    QByteArray claimed = png;
    const QByteArray side = QByteArray::fromHex("00007530");
    claimed.replace(16, 4, side);
    claimed.replace(20, 4, side);
    // The chunk's CRC over its type and data, so that the header itself reads as valid.
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : claimed.mid(12, 17)) {
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    const char crcBytes[4] = {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
    claimed.replace(29, 4, QByteArray(crcBytes, 4));
    QBuffer probe(&claimed);
    probe.open(QIODevice::ReadOnly);
    EXPECT_EQ(QImageReader(&probe).size(), QSize(30000, 30000));
    EXPECT_TRUE(decodeDocumentPhoto(claimed).isNull());
    EXPECT_TRUE(decodeDocumentPhoto("no picture").isNull());
}

// A dialog that answers later, so a save can be caught in the middle.
class SlowSaveDialog final : public platform::SaveDialog {
public:
    QCoro::Task<std::optional<QString>> choosePath(QString name, QString, QString) override {
        asked.append(name);
        QTimer later;
        later.setSingleShot(true);
        later.start(30);
        co_await later;
        co_return answer;
    }
    QStringList asked;
    std::optional<QString> answer;
};

class DocumentPageTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        state = new AppState(AppStateEnv{.saveDialog = &dialog}, &host);
        state->appearance.theme = GetParam() ? AppTheme::dark : AppTheme::light;
        state->settings.reduceMotion = true;
        host.resize(800, 700);
        host.show();
    }
    DocumentPage *open(MediaFile file) {
        page = new DocumentPage(*state, std::move(file), &host);
        page->setGeometry(host.rect());
        page->show();
        return page;
    }
    MediaFile held(const QString &name, QByteArray bytes, qint64 size = -1) {
        MediaFile f = fileNamed(name, size < 0 ? bytes.size() : size);
        f.bytes = std::move(bytes);
        return f;
    }

    QWidget host;
    SlowSaveDialog dialog;
    AppState *state = nullptr;
    QPointer<DocumentPage> page;
    QTemporaryDir dir;
};

TEST_P(DocumentPageTest, PdfPageRenders) {
    open(held(u"plan.pdf"_s, samplePdf(3)));
    ASSERT_TRUE(waitUntil([&] { return page->bodyKind() == u"pdf"_s; }));
    auto *view = dynamic_cast<DocumentPdfView *>(page->body());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->document()->objectName().startsWith(u"attachment-"_s));
    EXPECT_EQ(view->document()->status(), QPdfDocument::Status::Ready);
    EXPECT_EQ(view->pageCount(), 3);
    // The first paint already shows the first page's blue block.
    EXPECT_TRUE(hasColour(view->grab().toImage(), [](QColor c) { return c.blue() > 150 && c.red() < 80; }));
    testing_support::savePicture(*page, GetParam() ? u"document_pdf_dark"_s : u"document_pdf_light"_s);
}

// The title is the file's name, painted in the bar and cut short with an ellipsis to its room
// between the buttons, and whole again when the page widens.
TEST_P(DocumentPageTest, TitleFitsTheBarBetweenItsButtons) {
    const QString name = u"Квартальный отчёт отдела продаж за третий квартал 2026 года.txt"_s;
    open(held(name, "text"));
    EXPECT_EQ(page->titleText(), name);
    page->resize(300, 700);
    const QString cut = page->titleText();
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    EXPECT_TRUE(name.startsWith(cut.chopped(1)));
    // Its ink lies within its room: none between the room and the save button.
    const QRect room = page->titleRect();
    const QImage bar = page->grab(QRect(0, 0, page->width(), room.height() - 1)).toImage();
    const QColor fill = state->tokens()->panelStrong;
    const auto inked = [&](int from, int to) {
        for (int x = from; x < to; ++x)
            for (int y = 0; y < bar.height(); ++y)
                if (bar.pixelColor(x, y) != fill) return true;
        return false;
    };
    EXPECT_TRUE(inked(room.left(), room.right() + 1));
    EXPECT_FALSE(inked(room.right() + 1, page->downloadButton()->x()));
    page->resize(host.size());
    EXPECT_EQ(page->titleText(), name);
}

// The page is marked as painting all of itself, so nothing is painted under it: whatever its body,
// no pixel of what lies below shows through.
TEST_P(DocumentPageTest, PaintsEveryPixelItself) {
    for (const MediaFile &file : {held(u"plan.pdf"_s, samplePdf(3)), held(u"tool.bin"_s, "\x01\x02")}) {
        SCOPED_TRACE(file.name.toStdString());
        open(file);
        pump();
        QImage under(page->size(), QImage::Format_ARGB32_Premultiplied);
        under.fill(Qt::magenta);
        page->render(&under, {}, {}, QWidget::DrawChildren);
        EXPECT_FALSE(hasColour(under, [](QColor c) { return c == QColor(Qt::magenta); }));
        delete page;
    }
}

// The PDF view on its own: where its pages go and when they are rendered.
class DocumentPdfViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.resize(600, 500);
        host.show();
        view = new DocumentPdfView(mixedPdf(), u"attachment-test"_s, &host);
        view->setFrameShape(QFrame::NoFrame);
        view->setGeometry(host.rect());
        view->show();
        pump();
    }
    void scrollTo(int page) {
        view->verticalScrollBar()->setValue(view->pageGeometry(page).top());
        pump();
    }
    bool rendered(int page) const {
        return view->renderedSize(page) == view->pageGeometry(page).size() * view->devicePixelRatioF();
    }

    QWidget host;
    QPointer<DocumentPdfView> view;
};

TEST_F(DocumentPdfViewTest, PagesStackAtTheirOwnShapeAcrossTheWidth) {
    // Pages past the first are taken to be like it until their sizes are read.
    ASSERT_TRUE(waitUntil([&] { return view->measuredPages() == 3; }));
    const int room = view->viewport()->width() - 2 * DocumentPdfView::kMargin;
    int top = DocumentPdfView::kMargin;
    for (int page = 0; page < 3; ++page) {
        const QRect place = view->pageGeometry(page);
        SCOPED_TRACE(page);
        EXPECT_EQ(place.left(), DocumentPdfView::kMargin);
        EXPECT_EQ(place.width(), room);
        EXPECT_EQ(place.top(), top);
        top = place.bottom() + 1 + DocumentPdfView::kSpacing;
    }
    EXPECT_GT(view->pageGeometry(0).height(), room);  // portrait
    EXPECT_LT(view->pageGeometry(1).height(), room);  // landscape
    EXPECT_EQ(view->verticalScrollBar()->maximum(), top + DocumentPdfView::kMargin - view->viewport()->height());
}

TEST_F(DocumentPdfViewTest, PagesRenderAsTheyComeIntoViewAndAgainAtANewWidth) {
    ASSERT_TRUE(waitUntil([&] { return view->measuredPages() == 3; }));
    EXPECT_TRUE(rendered(0));
    EXPECT_TRUE(view->renderedSize(1).isEmpty());
    EXPECT_TRUE(view->renderedSize(2).isEmpty());
    scrollTo(2);
    ASSERT_TRUE(waitUntil([&] { return rendered(2); }));
    // Page 3's green block is on screen.
    EXPECT_TRUE(hasColour(view->grab().toImage(), [](QColor c) { return c.green() > 150 && c.red() < 80; }));
    host.resize(700, 500);
    view->setGeometry(host.rect());
    ASSERT_TRUE(waitUntil([&] { return rendered(2); }));
    EXPECT_EQ(view->renderedSize(2).width(), view->viewport()->width() - 2 * DocumentPdfView::kMargin);
}

// Page 1 shows as the document renders it, laid on white paper: as the view first paints, with
// only the rows on screen rendered, and scrolled further down, once the rest has been.
TEST(DocumentPdfViewPaintTest, ShowsThePageAsTheDocumentRendersItOnPaper) {
    QWidget host;
    host.resize(520, 400);
    host.show();
    auto *view = new DocumentPdfView(softPdf(), u"attachment-test"_s, &host);
    view->setFrameShape(QFrame::NoFrame);
    view->setGeometry(host.rect());
    view->show();
    pump();
    const QRect place = view->pageGeometry(0);
    ASSERT_GT(place.height(), view->viewport()->height());
    const QImage page = view->document()->render(0, place.size()).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const auto expected = [&](int scroll) {
        QImage out(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        out.fill(view->palette().color(QPalette::Dark));
        QPainter p(&out);
        p.translate(0, -scroll);
        p.fillRect(place, Qt::white);
        p.drawImage(place.topLeft(), page);
        return out;
    };
    const auto shown = [&] {
        return view->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    EXPECT_LT(view->renderedRows(0), place.height());
    // What the first paint left in the window's own pixels (the rows are laid on the paper as
    // they go there), and what painting the view again elsewhere shows.
    const auto *screen = dynamic_cast<const QImage *>(host.backingStore()->paintDevice());
    ASSERT_NE(screen, nullptr);
    const QRect port(view->viewport()->mapTo(&host, QPoint(0, 0)), view->viewport()->size());
    EXPECT_EQ(screen->copy(port).convertToFormat(QImage::Format_ARGB32_Premultiplied), expected(0));
    EXPECT_EQ(shown(), expected(0));
    view->verticalScrollBar()->setValue(place.height() / 2);
    const int scroll = view->verticalScrollBar()->value();
    ASSERT_GT(scroll, 0);
    ASSERT_TRUE(waitUntil([&] { return view->renderedRows(0) == place.height(); }));
    EXPECT_EQ(shown(), expected(scroll));
}

TEST_F(DocumentPdfViewTest, ClosingWhileAPageRendersLeavesTheWorkerItsDocument) {
    ASSERT_TRUE(waitUntil([&] { return view->measuredPages() == 3; }));
    QPointer<QPdfDocument> document = view->document();
    // The worker is held up, so that page 3's render is still to run when the view goes.
    testing_support::HeldWorkers held;
    view->verticalScrollBar()->setValue(view->pageGeometry(2).top());
    delete view;
    EXPECT_TRUE(document);
    held.release();
    ASSERT_TRUE(waitUntil([&] { return !document; }));  // then let go of, on this thread
}

TEST_P(DocumentPageTest, TextPreviewsPlainAndSelects) {
    open(held(u"page.html"_s, "<b>жирный</b>\n\xff\xfe ok"));
    ASSERT_TRUE(waitUntil([&] { return page->bodyKind() == u"text"_s; }));
    auto *text = qobject_cast<QPlainTextEdit *>(page->body());
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->toPlainText().startsWith(u"<b>жирный</b>"_s));  // the source, not rendered
    EXPECT_TRUE(text->toPlainText().contains(QChar(0xFFFD)));
    EXPECT_TRUE(text->isReadOnly());
    text->selectAll();
    EXPECT_FALSE(text->textCursor().selectedText().isEmpty());
}

// A theme change while a page is open: its title, body and bar buttons take the new colours, as
// on a page opened in that theme.
TEST_P(DocumentPageTest, ATurnOfTheThemeRestylesTheOpenPage) {
    const auto colours = [](DocumentPage *shown) {
        QStringList out;
        // The bar as painted: its fill, its title and its buttons.
        const QImage bar = shown->grab(QRect(0, 0, shown->width(), shown->titleRect().height())).toImage();
        out << QString::number(qHash(QByteArrayView(bar.constBits(), bar.sizeInBytes())));
        // The icon has no meta-object of its own: found among the widgets by its type.
        for (QWidget *widget : shown->findChildren<QWidget *>())
            if (auto *glyph = dynamic_cast<SvgIcon *>(widget)) out << glyph->args().color.name(QColor::HexArgb);
        if (auto *text = qobject_cast<QPlainTextEdit *>(shown->body()))
            out << text->palette().color(QPalette::Base).name() << text->palette().color(QPalette::Text).name();
        if (auto *label = qobject_cast<QLabel *>(shown->body()))
            out << label->palette().color(QPalette::WindowText).name();
        return out;
    };
    for (const MediaFile &file : {held(u"notes.txt"_s, "строка"), held(u"tool.bin"_s, "\x01\x02")}) {
        SCOPED_TRACE(file.name.toStdString());
        state->appearance.theme = GetParam() ? AppTheme::dark : AppTheme::light;
        state->notify();
        open(file);
        ASSERT_TRUE(waitUntil([&] { return page->bodyKind() != u"progress"_s; }));
        state->appearance.theme = GetParam() ? AppTheme::light : AppTheme::dark;
        state->notify();
        pump();
        const QStringList turned = colours(page);
        delete page;
        open(file);
        ASSERT_TRUE(waitUntil([&] { return page->bodyKind() != u"progress"_s; }));
        EXPECT_EQ(turned.join(u' ').toStdString(), colours(page).join(u' ').toStdString());
        delete page;
    }
}

TEST_P(DocumentPageTest, RetryLoadsAgainAndOversizedBytesFail) {
    const QString path = dir.filePath(u"later.txt"_s);
    MediaFile f = fileNamed(u"later.txt"_s, 0);
    f.path = path;
    open(f);
    ASSERT_TRUE(waitUntil([&] { return page->bodyKind() == u"retry"_s; }));  // no such file yet
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("готово");
    file.close();
    auto *retry = page->findChild<QPushButton *>(u"DocumentRetry"_s);
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->bodyKind() == u"text"_s; }));
    delete page;

    // Stated as 0 but over the bound once read: the retry state.
    open(held(u"huge.txt"_s, QByteArray(kMiB + 1, 'a'), 0));
    ASSERT_TRUE(waitUntil([&] { return page->bodyKind() == u"retry"_s; }));
    delete page;

    // An address that is not https is never fetched.
    MediaFile plain = fileNamed(u"a.txt"_s, 10);
    plain.url = u"http://m.example/a.txt"_s;
    open(plain);
    ASSERT_TRUE(waitUntil([&] { return page->bodyKind() == u"retry"_s; }));
}

TEST_P(DocumentPageTest, TwoQuickPressesSaveOnce) {
    open(held(u"notes.txt"_s, "текст"));
    ASSERT_TRUE(waitUntil([&] { return page->bodyKind() == u"text"_s; }));
    dialog.answer = std::nullopt;  // cancelled: nothing written
    page->save();
    EXPECT_TRUE(page->isSaving());
    EXPECT_FALSE(page->downloadButton()->isEnabled());
    page->save();
    ASSERT_TRUE(waitUntil([&] { return !page->isSaving(); }));
    EXPECT_EQ(dialog.asked, QStringList{u"notes.txt"_s});
    EXPECT_FALSE(page->showsSaveError());

    // A failing write shows the bar and leaves the page usable.
    dialog.answer = dir.filePath(u"missing-folder/notes.txt"_s);
    page->save();
    ASSERT_TRUE(waitUntil([&] { return !page->isSaving(); }));
    EXPECT_TRUE(page->showsSaveError());
    EXPECT_TRUE(page->downloadButton()->isEnabled());
}

TEST_P(DocumentPageTest, PageClosedMidSaveShowsNothing) {
    const QString path = dir.filePath(u"a.zip"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(64 * kKiB, 'z'));
    file.close();
    MediaFile f = fileNamed(u"a.zip"_s, 64 * kKiB);
    f.path = path;
    open(f);
    EXPECT_EQ(page->bodyKind(), u"none"_s);
    page->save();  // reads the file off the UI thread first
    delete page;
    pump(std::chrono::milliseconds(200));
    EXPECT_TRUE(dialog.asked.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Themes, DocumentPageTest, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "dark" : "light"; });

}  // namespace

}  // namespace document_viewer_test
