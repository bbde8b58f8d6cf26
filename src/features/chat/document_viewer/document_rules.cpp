/*
 * Sorts a file by name, MIME type and size into a kind of preview, decides where its bytes may be
 * read from, and decodes them once loaded. The traits come first: their limit bounds the load and
 * their view selects the decoder. The functions keep no shared mutable state.
 */
#include "features/chat/document_viewer/document_rules.h"

#include "models/media_kind.h"
#include "services/presigned_upload.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace {

bool isTextExt(const QString &ext) {
    // The listed text formats and one more source-code extension, "cpp".
    static const QSet<QString> set{u"txt"_s,  u"md"_s,  u"csv"_s,  u"json"_s, u"log"_s, u"xml"_s,
                                   u"yaml"_s, u"yml"_s, u"html"_s, u"htm"_s,  u"js"_s,  u"py"_s,
                                   u"go"_s,   u"css"_s, u"sql"_s,  u"toml"_s, u"ini"_s, u"cpp"_s};
    return set.contains(ext);
}

QString lowerMime(const MediaFile &file) { return file.mime.value_or(QString()).toLower(); }

}  // namespace

DocumentTraits documentTraits(const MediaFile &file) {
    DocumentTraits t;
    t.ext = mediaExt(file.name);
    const QString mime = lowerMime(file);
    t.isPhoto = nameLooksLikePhoto(file.name) || mimeLooksLikePhoto(file.mime);
    t.isPdf = t.ext == "pdf"_L1 || mime == "application/pdf"_L1;
    t.isText = isTextExt(t.ext) || mime.startsWith("text/"_L1);
    // Text decides the bound even when another view wins: a .pdf sent as text/plain opens as a PDF
    // but under the 1 MiB limit. A size equal to the limit still passes.
    t.limit = t.isText ? kDocumentTextLimit : kDocumentOtherLimit;
    t.canPreview = (t.isText || t.isPdf || t.isPhoto) && file.size <= t.limit;
    if (t.canPreview) {
        if (t.isPdf) t.view = DocumentView::pdf;
        else if (t.isPhoto) t.view = DocumentView::photo;
        else t.view = DocumentView::text;
    }
    return t;
}

bool documentIsVideo(const MediaFile &file) {
    return nameLooksLikeVideo(file.name) || lowerMime(file).startsWith("video/"_L1);
}

std::optional<MediaFile> documentSource(const MediaFile &file) {
    MediaFile source = file;
    if (file.bytes) return source;
    const QString url = file.url.value_or(QString());
    if (!url.isEmpty()) {
        const QString absolute = absoluteUploadUrl(url);
        // A refused address ends here; the local path isn't tried in its place.
        if (!absolute.startsWith("https://"_L1, Qt::CaseInsensitive)) return std::nullopt;
        source.url = absolute;
        // Only the checked source is left in the copy, so the loader can't take the other one.
        source.path.reset();
        return source;
    }
    const QString path = file.path.value_or(QString());
    if (path.isEmpty()) return std::nullopt;
    const QFileInfo info(path);
    if (!info.isAbsolute() || !info.isFile()) return std::nullopt;
    source.url.reset();
    return source;
}

QString documentText(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    return decoder.decode(bytes);
}

QImage decodeDocumentPhoto(const QByteArray &bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the picture. A quarter turn only swaps the sides, so the
    // pixel count checked below still holds.
    reader.setAutoTransform(true);
    // The header's claimed size decides before any pixel is allocated.
    const QSize size = reader.size();
    // A format that can't report its size before decoding is refused too.
    if (!size.isValid() || size.isEmpty()) return {};
    // Widened first, as 50000 x 50000 already overflows an int. 8192 x 8192 x 4 is exactly 256 MiB
    // and passes.
    if (qint64(size.width()) * qint64(size.height()) * 4 > kDocumentPhotoPixelBytes) return {};
    QImage image;
    if (!reader.read(&image)) return {};
    return image;
}
