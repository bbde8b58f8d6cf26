// Prepared text drawn from a kept picture of its glyphs: the same pixels as drawing the glyphs,
// over any background, at each pixel ratio and fraction of a pixel; the picture is drawn afresh
// only when the colour, ratio or fraction changes.

#include "widgets/static_text_picture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace static_text_picture_test {

namespace {

// A background of every shade, so a blend that rounds differently shows.
QImage canvas(double dpr) {
    QImage image(int(220 * dpr), int(60 * dpr), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba((x * 7 + y * 3) % 256, (x * 13) % 256, (y * 29 + x) % 256, 255));
    image.setDevicePixelRatio(dpr);
    return image;
}

QFont pixelFont(int px) {
    QFont f;
    f.setPixelSize(px);
    return f;
}

}  // namespace

TEST(StaticTextPicture, PaintsTheGlyphsPixelsOverAnyBackground) {
    struct Case {
        const char *text;
        QColor colour;
        QPointF at;
        double dpr;
        QPointF shift;  // the painter's own translation
    };
    const Case cases[] = {
        {"Ответить с цитатой", QColor(20, 20, 24), QPointF(40, 9.5), 1.0, {}},
        {"Копировать текст", QColor(255, 80, 80), QPointF(12.25, 7.75), 1.0, {}},
        {"office AVA Wy", QColor(250, 250, 255, 140), QPointF(3.6, 11.3), 1.0, QPointF(5.5, 0.25)},
        {"Удалить", QColor(20, 20, 24), QPointF(40, 9.5), 2.0, {}},
        {"Выбрать ffi", QColor(120, 200, 90, 200), QPointF(7.3, 4.7), 2.0, QPointF(0.75, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.dpr));
        const QFont font = pixelFont(15);
        QStaticText prepared(QString::fromUtf8(c.text));
        prepared.setTextFormat(Qt::PlainText);
        prepared.prepare(QTransform(), font);
        StaticTextPicture label(prepared, font);
        QImage direct = canvas(c.dpr), kept = canvas(c.dpr);
        {
            QPainter p(&direct);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(c.shift);
            p.setFont(font);
            p.setPen(c.colour);
            p.drawStaticText(c.at, prepared);
        }
        for (int round = 0; round < 2; ++round) {
            kept = canvas(c.dpr);
            QPainter p(&kept);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(c.shift);
            label.draw(p, c.at, c.colour);
        }
        EXPECT_EQ(direct, kept);
        EXPECT_EQ(label.renders(), 1);
    }
}

TEST(StaticTextPicture, DrawsAfreshForAnotherColourOrFractionAndDirectlyWhenScaled) {
    const QFont font = pixelFont(14);
    StaticTextPicture label(QStaticText(QStringLiteral("Закрепить")), font);
    QImage image = canvas(1.0);
    QPainter p(&image);
    label.draw(p, QPointF(4, 4), Qt::black);
    label.draw(p, QPointF(30, 20), Qt::black);  // another whole pixel: the same picture
    EXPECT_EQ(label.renders(), 1);
    label.draw(p, QPointF(4, 4), Qt::red);
    label.draw(p, QPointF(4.5, 4), Qt::red);
    EXPECT_EQ(label.renders(), 3);

    // A scaled painter gets the glyphs drawn at that scale, as a direct draw does.
    QImage direct = canvas(1.0), kept = canvas(1.0);
    {
        QPainter q(&direct);
        q.scale(1.5, 1.5);
        q.setFont(font);
        q.setPen(Qt::blue);
        q.drawStaticText(QPointF(3, 3), label.text());
    }
    {
        QPainter q(&kept);
        q.scale(1.5, 1.5);
        label.draw(q, QPointF(3, 3), Qt::blue);
    }
    EXPECT_EQ(direct, kept);
    EXPECT_EQ(label.renders(), 3);
}

}  // namespace static_text_picture_test
