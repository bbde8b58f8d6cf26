#pragma once
// The document page's pure rules: what kind of preview a file gets and under which bound, where
// its bytes may be read from, and the text and photo decoding of the loaded bytes.

#include "models/message_media.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

inline constexpr qint64 kDocumentTextLimit = 1'048'576;    // 1 MiB
inline constexpr qint64 kDocumentOtherLimit = 33'554'432;  // 32 MiB
/// The largest decoded photo the page accepts, in bytes of its 32-bit pixels.
inline constexpr qint64 kDocumentPhotoPixelBytes = 256ll << 20;

enum class DocumentView { none, pdf, photo, text };

/// Each value is computed once per page from its file.
struct DocumentTraits {
    QString ext;  // lower case; empty without one
    bool isPhoto = false;
    bool isPdf = false;
    bool isText = false;
    qint64 limit = kDocumentOtherLimit;
    bool canPreview = false;
    DocumentView view = DocumentView::none;  // a PDF before a photo, a photo before text

    bool operator==(const DocumentTraits &) const = default;
};

DocumentTraits documentTraits(const MediaFile &file);
/// A video name (mp4, mov, …, any case) or a "video/" MIME type: the media viewer shows it.
bool documentIsVideo(const MediaFile &file);

/// The file as the page may hand it to the byte loader: bytes in memory as they are; a server
/// path or address made absolute, and only when that is https; a local path only when it is an
/// absolute path of an existing regular file. None when nothing may be read.
std::optional<MediaFile> documentSource(const MediaFile &file);

/// The bytes as UTF-8, malformed sequences replaced.
QString documentText(const QByteArray &bytes);
/// Decodes a photo (meant for a worker thread); a null image when the bytes are no picture or
/// the picture's pixels would pass kDocumentPhotoPixelBytes.
QImage decodeDocumentPhoto(const QByteArray &bytes);
