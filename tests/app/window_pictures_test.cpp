// The window's picture hooks: message rows and markdown bodies reach the media objects of the
// window that holds them, and nothing outside any window; views the shell makes before placing
// them take their window's photos once placed.

#include "app/window_media.h"
#include "features/chat/bubble/message_bubble.h"
#include "features/chat/pane/pane_header.h"
#include "features/modals/compose/compose.h"
#include "features/modals/compose/compose_parts.h"
#include "features/news/news.h"
#include "platform/engine/engine.h"
#include "services/media_image.h"
#include "state/app_state.h"
#include "widgets/grad_avatar.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace window_pictures_test {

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

TEST(WindowPictures, TheChatHeaderDrawsTheChatsPhotoFromTheWindowsSource) {
    // The list draws a chat's photo from the window's source; the header above the open chat
    // must draw the same picture, not the initials.
    AppState state;
    state.chats = {Chat{.id = "c1",
                        .name = "Мира",
                        .av = "linear-gradient(135deg,#FF8A65,#F4511E)",
                        .txt = "М",
                        .avatarUrl = "/media/demo_u_mira.png"}};
    state.openChatWith("c1");
    auto engine = std::make_unique<platform::Engine>(platform::EngineProject{}, QString(), 0);
    auto *root = new QWidget;
    engine->setRootView(root);
    auto *header = new ChatPaneHeader(state, std::nullopt, root);
    root->resize(800, 100);
    root->show();
    const GradAvatar *avatar = nullptr;
    for (QWidget *child : header->findChildren<QWidget *>())
        if (auto *found = dynamic_cast<GradAvatar *>(child)) avatar = found;
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->args().avatarUrl, QString("/media/demo_u_mira.png"));
    EXPECT_EQ(avatar->args().photos, &windowAvatarPhotos(*engine));
    EXPECT_TRUE(avatar->photoRequest().has_value());
}

TEST(WindowPictures, TheCreationModalsMadeBeforeTheirWindowTakeItsPhotosWhenPlaced) {
    // The shell's reveal layers and the root make these views without a parent.
    AppState state;
    state.openCompose();
    InvitePreview shown;
    shown.chat.name = "Новости";
    shown.chat.avatarUrl = "/media/demo_news.png";
    state.holdPublicPreview(shown);
    auto engine = std::make_unique<platform::Engine>(platform::EngineProject{}, QString(), 0);
    auto *root = new QWidget;
    engine->setRootView(root);
    const AvatarPhotoSource *window = &windowAvatarPhotos(*engine);

    auto *composeModal = static_cast<compose::ComposeModal *>(compose::makeComposeModal(state, nullptr));
    auto *joinModal = static_cast<compose::JoinPreviewModal *>(compose::makeJoinPreviewModal(state, nullptr));
    QWidget *preview = compose::makePublicPreviewScreen(state, nullptr);
    EXPECT_EQ(composeModal->rows().photoSource(), nullptr);
    for (QWidget *view : {static_cast<QWidget *>(composeModal), static_cast<QWidget *>(joinModal), preview})
        view->setParent(root);
    EXPECT_EQ(composeModal->rows().photoSource(), window);
    EXPECT_EQ(composeModal->card()->avatar()->args().photos, window);
    EXPECT_EQ(joinModal->card()->avatar()->args().photos, window);
    int avatars = 0;
    for (QWidget *child : preview->findChildren<QWidget *>()) {
        if (auto *avatar = dynamic_cast<GradAvatar *>(child)) {
            ++avatars;
            EXPECT_EQ(avatar->args().photos, window);
        }
    }
    EXPECT_EQ(avatars, 2);  // the bar's and the card's
    state.dispose();
}

}  // namespace

}  // namespace window_pictures_test
