// The document page: which files it previews under which bound and as what (PDF before photo
// before text), where it may read bytes from, and offscreen in both themes a PDF page that
// renders, a text that previews and selects, a retry that loads again, a save that runs once for
// two quick presses, a page closed mid-save, and a photo whose header claims too much.

#include "features/chat/document_viewer/document_viewer.h"
#include "platform/files/save_dialog.h"
#include "state/app_state.h"
#include "support/ui_test.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTimer>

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

QByteArray samplePdf(int pages) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    QPainter p(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i > 0) writer.newPage();
        p.fillRect(QRect(40, 40, 300, 200), QColor(30, 90, 200));
        p.drawText(QPointF(60, 300), u"Страница %1"_s.arg(i + 1));
    }
    p.end();
    return out;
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
    auto *view = qobject_cast<QPdfView *>(page->body());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->document(), nullptr);
    EXPECT_TRUE(view->document()->objectName().startsWith(u"attachment-"_s));
    ASSERT_TRUE(waitUntil([&] { return view->document()->status() == QPdfDocument::Status::Ready; }));
    EXPECT_EQ(view->document()->pageCount(), 3);
    // The first page's blue block shows up in the view.
    ASSERT_TRUE(waitUntil([&] {
        const QImage shot = view->grab().toImage();
        for (int y = 0; y < shot.height(); y += 4)
            for (int x = 0; x < shot.width(); x += 4) {
                const QColor c = shot.pixelColor(x, y);
                if (c.blue() > 150 && c.red() < 80) return true;
            }
        return false;
    }));
    testing_support::savePicture(*page, GetParam() ? u"document_pdf_dark"_s : u"document_pdf_light"_s);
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
