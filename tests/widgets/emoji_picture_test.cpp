// Emoji drawn from cached bitmaps: the same pixels as drawing the text, one bitmap per text, font,
// colour and pixel ratio, and a new one when the colour of a monochrome glyph changes.

#include "widgets/emoji_picture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace emoji_picture_test {

namespace {

QImage canvas(double dpr) {
    QImage image(int(64 * dpr), int(48 * dpr), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

// The box of the painted pixels.
QRect ink(const QImage &image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y))) box |= QRect(x, y, 1, 1);
    return box;
}

QFont pixelFont(int px) {
    QFont f;
    f.setPixelSize(px);
    return f;
}

}  // namespace

TEST(EmojiPicture, DrawsWhatTheTextWouldAtEachRatio) {
    EmojiPicture::clear();
    // A colour emoji, one in text presentation (drawn in the pen's colour) and plain letters.
    for (const QString &text : {QStringLiteral("👍"), QStringLiteral("❤"), QStringLiteral("Ab")}) {
        for (const double dpr : {1.0, 2.0}) {
            SCOPED_TRACE(text.toStdString() + " @" + std::to_string(dpr));
            const QFont font = pixelFont(20);
            QImage direct = canvas(dpr), cached = canvas(dpr), centred = canvas(dpr), centredDirect = canvas(dpr);
            {
                QPainter p(&direct);
                p.setFont(font);
                p.setPen(Qt::red);
                p.drawText(QPointF(7, 5 + QFontMetricsF(font).ascent()), text);
            }
            {
                QPainter p(&cached);
                EmojiPicture::draw(p, QPointF(7, 5), text, font, Qt::red);
            }
            EXPECT_EQ(direct, cached);
            {
                QPainter p(&centredDirect);
                p.setFont(font);
                p.setPen(Qt::red);
                p.drawText(QRectF(4, 4, 40, 36), Qt::AlignCenter, text);
            }
            {
                QPainter p(&centred);
                EmojiPicture::drawCentred(p, QRectF(4, 4, 40, 36), text, font, Qt::red);
            }
            if (text == QStringLiteral("👍")) {
                EXPECT_EQ(centredDirect, centred);
            } else {
                // Outline glyphs drawn at a fraction of a pixel are shaded for that fraction; the
                // bitmap's are shaded for a whole pixel, in the same place to a pixel.
                const QRect a = ink(centredDirect), b = ink(centred);
                EXPECT_FALSE(b.isEmpty());
                EXPECT_LE(a.united(b).width() - std::min(a.width(), b.width()), 1) << a.x() << " vs " << b.x();
                EXPECT_LE(a.united(b).height() - std::min(a.height(), b.height()), 1) << a.y() << " vs " << b.y();
            }
            const EmojiPicture::Picture &picture = EmojiPicture::of(text, font, Qt::red, dpr);
            EXPECT_DOUBLE_EQ(picture.pixmap.devicePixelRatio(), dpr);
        }
    }
}

TEST(EmojiPicture, OneBitmapPerLookAndANewOneForANewColour) {
    EmojiPicture::clear();
    const QFont font = pixelFont(20);
    const QString heart = QStringLiteral("❤");
    const qint64 dark = EmojiPicture::of(heart, font, Qt::white, 1).pixmap.cacheKey();
    EXPECT_EQ(EmojiPicture::of(heart, font, Qt::white, 1).pixmap.cacheKey(), dark) << "drawn once";
    EXPECT_EQ(EmojiPicture::size(), 1);
    // A theme whose text colour differs: the monochrome glyph is drawn again, in that colour.
    const EmojiPicture::Picture &light = EmojiPicture::of(heart, font, Qt::black, 1);
    EXPECT_NE(light.pixmap.cacheKey(), dark);
    EXPECT_NE(light.pixmap.toImage(), EmojiPicture::of(heart, font, Qt::white, 1).pixmap.toImage());
    // Another size or ratio is another bitmap.
    EXPECT_NE(EmojiPicture::of(heart, pixelFont(24), Qt::white, 1).pixmap.cacheKey(), dark);
    EXPECT_NE(EmojiPicture::of(heart, font, Qt::white, 2).pixmap.cacheKey(), dark);
    EXPECT_EQ(EmojiPicture::size(), 4);
    EmojiPicture::clear();
    EXPECT_EQ(EmojiPicture::size(), 0);
}

}  // namespace emoji_picture_test
