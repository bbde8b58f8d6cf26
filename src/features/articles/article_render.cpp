// The article renderer: fonts, pictures, the block builder and the page flow, run on a worker.

#include "features/articles/article_blocks.h"
#include "features/articles/article_flow.h"
#include "features/articles/article_html.h"
#include "features/articles/article_metrics.h"
#include "features/articles/articles.h"
#include "util/assets.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMutex>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <variant>

using namespace Qt::StringLiterals;
namespace am = article_metrics;

namespace article_render {

// A font file is small; anything far larger is not one of ours.
constexpr qint64 kFontMaxBytes = 32 * 1024 * 1024;

// A file that fails to open, is too large or is empty gives the same error, so loadFonts never
// passes on empty bytes. The size is checked before readAll, so an oversized file is never loaded
// into memory.
QByteArray readFont(const QString &key) {
    QFile file(Assets::path(key));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kFontMaxBytes)
        throw ArticleRenderError("article: a font cannot be read");
    QByteArray bytes = file.readAll();
    if (bytes.isEmpty()) throw ArticleRenderError("article: a font cannot be read");
    return bytes;
}

// Each face is registered once per process, keyed by its contents, and reused by later renders.
QString familyOf(const QByteArray &bytes) {
    static QMutex mutex;
    static QHash<QByteArray, QString> families;
    // Hashing happens before the lock is taken, so parallel renders wait for each other only
    // during the lookup and the registration.
    const QByteArray key = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    // Held from the lookup to the insert. Otherwise two workers could both miss the same face and
    // register it twice.
    QMutexLocker lock(&mutex);
    if (const auto found = families.constFind(key); found != families.constEnd()) return *found;
    const int id = QFontDatabase::addApplicationFontFromData(bytes);
    // A failed registration gives id -1 and so an empty list, which throws before the insert.
    // Nothing is remembered, and a later render tries the face again.
    const QStringList names = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    if (names.isEmpty()) throw ArticleRenderError("article: a font cannot be loaded");
    families.insert(key, names.first());
    return names.first();
}

article::FontFamilies loadFonts(bool serif) {
    const QString regular = serif ? u"assets/fonts/article/DejaVuSerif.ttf"_s : u"assets/fonts/Inter-Regular.ttf"_s;
    const QString bold = serif ? u"assets/fonts/article/DejaVuSerif-Bold.ttf"_s : u"assets/fonts/Inter-Bold.ttf"_s;
    // Every file is read at every render, so a font that went missing fails the render.
    const QByteArray regularBytes = readFont(regular);
    const QByteArray boldBytes = readFont(bold);
    const QByteArray italicBytes = readFont(u"assets/fonts/article/DejaVuSerif-Italic.ttf"_s);
    const QByteArray boldItalicBytes = readFont(u"assets/fonts/article/DejaVuSerif-BoldItalic.ttf"_s);
    const QByteArray monoBytes = readFont(u"assets/fonts/article/DejaVuSansMono.ttf"_s);
    // The values are positional: regular, bold, italic, bold italic, mono. Only the first two
    // depend on `serif`; the others come from the same files in both cases.
    return {familyOf(regularBytes), familyOf(boldBytes), familyOf(italicBytes), familyOf(boldItalicBytes),
            familyOf(monoBytes)};
}

}  // namespace article_render

namespace article {

QByteArray pictureAsPng(const QByteArray &bytes) {
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(am::kDecodeAllocationMb);
    reader.setAutoTransform(true);
    // The size is asked for before decoding, so that the reduced size can be set before read(). A
    // format that cannot tell its size is refused here.
    const QSize intrinsic = reader.size();
    if (!intrinsic.isValid() || intrinsic.isEmpty()) throw ArticleRenderError("article: a picture cannot be decoded");
    // The longer side is brought down to 1500 and nothing is enlarged: 3000 x 2000 gives scale 0.5
    // and 1500 x 1000, while 800 x 600 stays as it is. For 6000 x 1 the height rounds to 0, and
    // the lower bound of 1 keeps the target valid.
    const double scale = std::min(1.0, double(am::kPictureMaxSide) / std::max(intrinsic.width(), intrinsic.height()));
    const QSize target(std::max(1, int(std::lround(intrinsic.width() * scale))),
                       std::max(1, int(std::lround(intrinsic.height() * scale))));
    // Scaling comes before the automatic turn, so the target is in the stored orientation. A
    // quarter turn only swaps the sides, and the limit on the longer one still holds.
    if (target != intrinsic) reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull()) throw ArticleRenderError("article: a picture cannot be decoded");
    image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // A fresh image over the same pixels: no text keys of the source reach the file.
    const QImage clean =
        QImage(image.constBits(), image.width(), image.height(), image.bytesPerLine(), image.format()).copy();
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "png");
    if (!writer.write(clean)) throw ArticleRenderError("article: a picture cannot be encoded");
    return png;
}

}  // namespace article

namespace article_render {

using Outcome = std::variant<QByteArray, QString>;

// Failures leave the worker as the variant's QString and the PDF as its QByteArray, so no
// std::exception has to cross threads. The parameters are taken by value, which gives the worker
// its own copies while the caller is suspended.
Outcome renderOnWorker(bool html, QList<QByteArray> photos, bool serif, QString body, QString description,
                       QString title) {
    try {
        return renderArticleNow(html, photos, serif, body, description, title);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

}  // namespace article_render

QByteArray renderArticleNow(bool html, const QList<QByteArray> &photos, bool serif, const QString &body,
                            const QString &description, const QString &title) {
    const article::FontFamilies fonts = article_render::loadFonts(serif);
    QList<article::HtmlNode> nodes = article::parseFragment(html ? body : article::markdownToHtml(body));
    // Runs before the pictures are collected, so one inside a removed element is neither decoded
    // nor able to fail the render. The pointers from images() lead into this tree, which must not
    // change while they are in use.
    article::removeHidden(nodes);
    // Keyed by node id, so two img elements naming the same photo get an entry each. An img
    // without picture bytes gets none.
    QHash<int, QByteArray> pictures;
    for (const article::HtmlNode *img : article::images(nodes))
        if (const auto bytes = article::pictureBytes(img->attribute(u"src"_s).value_or(QString()), photos))
            pictures.insert(img->id, article::pictureAsPng(*bytes));

    // With a description the order is title, description, gaps of about 14.17 and 12 points, then
    // the body; without one, only the 12-point gap separates title and body.
    QList<article::Block> blocks;
    blocks.append({.kind = article::Block::Kind::text, .text = title, .size = am::kTitleSize, .bold = true});
    if (!description.isEmpty()) {
        blocks.append({.kind = article::Block::Kind::justified,
                       .text = description,
                       .size = am::kTextSize,
                       .breakable = true,
                       .spacing = am::kDescriptionSpacing});
        blocks.append({.kind = article::Block::Kind::gap, .height = am::kAfterDescription});
    }
    blocks.append({.kind = article::Block::Kind::gap, .height = am::kAfterHead});
    blocks.append(article::ArticleRenderer(std::move(pictures)).blocks(nodes));
    return article::writePdf(blocks, fonts, title, description);
}

QCoro::Task<QByteArray> renderArticle(bool html, QList<QByteArray> photos, bool serif, QString body,
                                      QString description, QString title) {
    const article_render::Outcome outcome =
        co_await QtConcurrent::run(&article_render::renderOnWorker, html, std::move(photos), serif, std::move(body),
                                   std::move(description), std::move(title));
    // Rethrown after the co_await, in the awaiting coroutine, whatever std::exception type the
    // worker caught. Past this line the outcome must hold the PDF, so std::get cannot fail.
    if (const QString *failure = std::get_if<QString>(&outcome)) throw ArticleRenderError(failure->toStdString());
    co_return std::get<QByteArray>(outcome);
}
