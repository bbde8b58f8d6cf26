// The window's picture hooks: message rows and markdown bodies reach the media objects of the
// window that holds them, and nothing outside any window.

#include "app/window_media.h"
#include "features/chat/bubble/message_bubble.h"
#include "features/news/news.h"
#include "platform/engine/engine.h"
#include "services/media_image.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(WindowPictures, RowsAndMarkdownBodiesFindTheirWindowsMedia) {
    installWindowPictures();
    auto engine = std::make_unique<platform::Engine>(platform::EngineProject{}, QString(), 0);
    auto *root = new QWidget;
    engine->setRootView(root);
    auto *inside = new QWidget(root);
    QWidget outside;

    const MessageRowPictures none = MessageRowPictures::forWidget(&outside);
    EXPECT_FALSE(none.avatar || none.gif || none.photo);
    const MessageRowPictures found = MessageRowPictures::forWidget(inside);
    EXPECT_TRUE(found.avatar && found.gif && found.photo);

    // Media addresses off the service and off public https hosts are refused at once, without
    // a request (a load would answer later).
    for (const QString &url : {QString("http://media.example.net/p.png"), QString("https://10.0.0.5/p.png"),
                               QString("https://127.0.0.1/p.png"), QString("https://[::1]/p.png")}) {
        for (const MessageRowPictures::Loader &load : {found.avatar, found.photo}) {
            int answered = 0;
            load(url, 64, inside, [&](const QImage &image) { answered += image.isNull() ? 1 : 100; });
            EXPECT_EQ(answered, 1) << url.toStdString();
        }
    }

    // Outside any window a markdown picture is refused at once, without a request.
    int answers = 0;
    bool null = false;
    defaultMarkdownImageLoader()("/media/p.png", &outside, [&](const QImage &image) {
        ++answers;
        null = image.isNull();
    });
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(null);
    EXPECT_EQ(windowMediaImages(*engine).cachedCount(), 0);

    MessageRowPictures::forWidget = {};
    setDefaultMarkdownImageLoader({});
}

}  // namespace
