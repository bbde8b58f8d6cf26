// The body view's layout: a picture that fails leaves only its space below; one that loads is as
// wide as it comes, within the column.

#include "features/news/news.h"

#include <gtest/gtest.h>

namespace markdown_body_view_test {

namespace {

const QString kText = QStringLiteral("before\n\n![p](https://example.org/p.png)\n\nafter");

TEST(MarkdownBodyView, AFailedPictureLeavesOnlyItsSpaceBelow) {
    NewsMarkdownBody failed(kText);
    failed.setImageLoader([](const QString &, QObject *, std::function<void(const QImage &)> done) { done(QImage()); });
    NewsMarkdownBody none(kText);  // no loader at all
    for (NewsMarkdownBody *body : {&failed, &none}) {
        const QList<QRectF> rects = body->blockRects(400);
        ASSERT_EQ(rects.size(), 3);
        EXPECT_TRUE(rects[1].isEmpty());
        EXPECT_DOUBLE_EQ(rects[2].top() - rects[0].bottom(), 12 + 12);  // the paragraph's 12 and the picture's
    }
    NewsMarkdownBody loaded(kText);
    loaded.setImageLoader([](const QString &, QObject *, std::function<void(const QImage &)> done) {
        QImage image(800, 200, QImage::Format_ARGB32);
        image.fill(Qt::red);
        done(image);
    });
    const QList<QRectF> rects = loaded.blockRects(400);
    EXPECT_EQ(rects[1].size(), QSizeF(400, 100));  // scaled down to the column
    EXPECT_DOUBLE_EQ(rects[2].top() - rects[1].bottom(), 12 + 0);
    EXPECT_TRUE(NewsMarkdownBody(QString()).blocks().isEmpty());
    EXPECT_EQ(NewsMarkdownBody(QString()).heightForWidth(400), 0);
}

// The window's loader finds the media through the window, so a body asks for its pictures when it
// is shown, once, and not while it is still being built outside any window.
TEST(MarkdownBodyView, TheDefaultLoaderIsAskedWhenTheBodyIsShown) {
    QStringList asked;
    setDefaultMarkdownImageLoader([&asked](const QString &src, QObject *, std::function<void(const QImage &)> done) {
        asked << src;
        QImage image(40, 20, QImage::Format_ARGB32);
        image.fill(Qt::red);
        done(image);
    });
    NewsMarkdownBody body(kText);
    EXPECT_TRUE(asked.isEmpty());
    body.resize(400, 300);
    body.show();
    body.hide();
    body.show();
    EXPECT_EQ(asked, QStringList{"https://example.org/p.png"});
    EXPECT_EQ(body.blockRects(400)[1].size(), QSizeF(40, 20));
    setDefaultMarkdownImageLoader({});
}

}  // namespace

}  // namespace markdown_body_view_test
