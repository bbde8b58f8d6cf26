// The message list's sticker clock: one animated sticker in view repaints only its box, and
// nothing ticks while motion is reduced or the sticker is scrolled out of view; the widget face
// loops only while it is shown, animated and motion is not reduced.

#include "features/chat/bubble/message_bubble.h"
#include "features/chat/bubble/message_bubble_layout.h"
#include "features/stickers/stickers.h"
#include "state/app_state.h"
#include "support/ui_test.h"

#include <QPaintEvent>
#include <gtest/gtest.h>

namespace sticker_list_test {

namespace {

using namespace Qt::StringLiterals;
using testing_support::pump;
using testing_support::waitUntil;

// A 30-frame Lottie square sliding across its box.
const QString kMoving =
    uR"({"v":"5.7.0","fr":30,"ip":0,"op":30,"w":64,"h":64,"layers":[{"ty":4,"ind":1,"ip":0,
"op":30,"st":0,"ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]},
"p":{"a":1,"k":[{"t":0,"s":[16,32,0],"o":{"x":[0],"y":[0]},"i":{"x":[1],"y":[1]}},{"t":30,"s":[48,32,0]}]}},
"shapes":[{"ty":"rc","p":{"a":0,"k":[0,0]},"s":{"a":0,"k":[30,64]},"r":{"a":0,"k":0}},
{"ty":"fl","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100}}]}]})"_s;

// Records the rectangles the viewport is asked to paint.
struct PaintLog : QObject {
    QList<QRect> rects;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) rects.append(static_cast<QPaintEvent *>(event)->rect());
        return false;
    }
};

struct StickerRows {
    explicit StickerRows(int textsAfter) {
        window.resize(600, 500);
        state = new AppState(&window);
        state->settings.reduceMotion = false;
        Chat chat;
        chat.id = u"c1"_s;
        chat.name = u"Chat"_s;
        state->chats = {chat};
        state->openChat.activeChatId = u"c1"_s;
        QList<Message> rows;
        Message sticker;
        sticker.id = u"st"_s;
        sticker.time = u"12:00"_s;
        sticker.customSticker = CustomSticker{.id = u"cs"_s, .format = u"lottie"_s, .data = kMoving};
        rows << sticker;
        for (int i = 0; i < textsAfter; ++i) {
            Message m;
            m.id = u"t%1"_s.arg(i);
            m.out = i % 2;
            m.text = u"Сообщение %1"_s.arg(i);
            m.time = u"12:01"_s;
            rows << m;
        }
        state->msgs[u"c1"_s] = rows;
        list = new MessageRowList(*state, &window);
        list->setGeometry(0, 0, 600, 500);
        window.show();
        pump();
        EXPECT_TRUE(waitUntil([&] { return list->list().isMeasured(list->source().rowCount() - 1); }));
        list->list().viewport()->installEventFilter(&log);
    }
    ~StickerRows() {
        delete list;
        state->dispose();
    }
    QRect stickerBox() {
        const auto layout = list->source().lastLayout(u"st"_s);
        if (!layout || layout->stickerBoxes.isEmpty()) return {};
        return layout->stickerBoxes.first().translated(list->list().rowRect(0).topLeft()).toAlignedRect();
    }

    QWidget window;
    AppState *state = nullptr;
    MessageRowList *list = nullptr;
    PaintLog log;
};

TEST(StickerListTest, AnAnimatedStickerInViewRepaintsOnlyItsBox) {
    StickerRenderer::instance().resetForTests();
    StickerRows f(2);
    ASSERT_TRUE(waitUntil([&] { return f.list->stickersPlaying(); })) << "the parse ends and the clock starts";
    pump(std::chrono::milliseconds(600));  // what the list does once when it is shown has ended
    const QRect box = f.stickerBox();
    ASSERT_FALSE(box.isEmpty());
    f.log.rects.clear();
    const qint64 before = f.list->stickerRepaints();
    pump(std::chrono::milliseconds(300));
    EXPECT_GT(f.list->stickerRepaints() - before, 3);
    ASSERT_FALSE(f.log.rects.isEmpty());
    for (const QRect &r : f.log.rects)
        EXPECT_TRUE(box.adjusted(-1, -1, 1, 1).contains(r))
            << "box " << box.x() << "," << box.y() << " " << box.width() << "x" << box.height() << " painted " << r.x()
            << "," << r.y() << " " << r.width() << "x" << r.height();

    // Reduced motion: the clock stops and nothing more is painted.
    f.state->settings.reduceMotion = true;
    f.state->notify();
    pump();
    EXPECT_FALSE(f.list->stickersPlaying());
    const qint64 still = f.list->stickerRepaints();
    f.log.rects.clear();
    pump(std::chrono::milliseconds(300));
    EXPECT_EQ(f.list->stickerRepaints(), still);
    EXPECT_TRUE(f.log.rects.isEmpty());
}

TEST(StickerListTest, AStickerScrolledOutOfViewDoesNotTick) {
    StickerRenderer::instance().resetForTests();
    StickerRows f(60);  // the list opens at the bottom, far from the sticker
    pump(std::chrono::milliseconds(200));
    EXPECT_FALSE(f.list->stickersPlaying());
    EXPECT_EQ(f.list->stickerRepaints(), 0);

    // Rows above are measured as they come into view, so the top is reached in steps.
    ASSERT_TRUE(waitUntil([&] {
        f.list->list().scrollToEdge(VirtualList::Edge::Start);
        return f.list->stickersPlaying();
    }));
    f.list->list().scrollToEdge(VirtualList::Edge::End);
    pump();
    EXPECT_FALSE(f.list->stickersPlaying());
    const qint64 away = f.list->stickerRepaints();
    pump(std::chrono::milliseconds(300));
    EXPECT_EQ(f.list->stickerRepaints(), away);
}

}  // namespace

namespace {

TEST(StickerImageTest, TheWidgetLoopsOnlyWhileShownAnimatedAndMotionIsNotReduced) {
    StickerRenderer::instance().resetForTests();
    QWidget window;
    window.resize(200, 200);
    auto *state = new AppState(&window);
    state->settings.reduceMotion = false;
    const CustomSticker moving{.id = u"m"_s, .format = u"lottie"_s, .data = kMoving};
    auto *face = new StickerImage(moving, 72, true, &window);
    auto *still = new StickerImage(moving, 72, false, &window);
    still->move(80, 0);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return face->playing(); })) << "it loops once the animation is parsed";
    pump(std::chrono::milliseconds(50));
    EXPECT_FALSE(still->playing()) << "animate off: the first frame, no clock";

    face->hide();
    EXPECT_FALSE(face->playing());
    face->show();
    pump();
    EXPECT_TRUE(face->playing());

    state->settings.reduceMotion = true;
    face->setAnimate(false);
    face->setAnimate(true);  // the view is asked again under reduced motion
    pump();
    EXPECT_FALSE(face->playing());
    state->dispose();
}

}  // namespace

}  // namespace sticker_list_test
