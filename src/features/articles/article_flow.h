#pragma once
// Lays the article's blocks out on A4 pages and writes the PDF: text through QTextLayout line by
// line, tables row by row with their header again on every page, everything else whole. Runs on
// the render worker; needs the fonts registered (article_render.cpp).

#include "features/articles/article_blocks.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace article {

/// The families of the five faces of one render.
struct FontFamilies {
    QString regular;
    QString bold;
    QString italic;
    QString boldItalic;
    QString mono;
};

/// The PDF of `blocks` with the document information Title `title` and, when not empty, Subject
/// `subject`. Throws ArticleRenderError when a block that may not break is taller than a page.
QByteArray writePdf(const QList<Block> &blocks, const FontFamilies &fonts, const QString &title,
                    const QString &subject);

/// A picture no larger than 1500 pixels on its longer side (scaled while decoding, never
/// enlarged), turned as its orientation tag says, as PNG without any metadata. Throws
/// ArticleRenderError when the codec cannot decode it.
QByteArray pictureAsPng(const QByteArray &bytes);

/// Appends an incremental update to `pdf` whose information dictionary is the old one with
/// Subject added; the bytes unchanged when `pdf` has no readable trailer.
QByteArray withSubject(const QByteArray &pdf, const QString &subject);

}  // namespace article
