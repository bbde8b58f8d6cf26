// The signed-out window as the host shows it: the engine's view in a frame that stays hidden
// until the first frame is drawn offscreen. The sign-in card must be painted, not only its
// backdrop: views that build their children on a resize must not keep the paint hold of that
// offscreen frame.

#include "main.h"
#include "platform/engine/engine.h"
#include "support/ui_test.h"

#include <QImage>
#include <QSet>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace sign_in_window_test {

namespace {

using namespace std::chrono_literals;
using testing_support::pump;
using testing_support::waitUntil;

// How many different colours the picture shows inside `rect`: a painted card has text, fields and
// a button; a bare backdrop is one smooth gradient.
int coloursIn(const QImage &picture, const QRect &rect) {
    QSet<QRgb> seen;
    for (int y = rect.top(); y <= rect.bottom(); y += 2)
        for (int x = rect.left(); x <= rect.right(); x += 2) seen.insert(picture.pixel(x, y) & 0xF0F0F0);
    return int(seen.size());
}

TEST(SignInWindow, TheCardIsPaintedInTheEngineWindow) {
    QWidget frame;
    auto *column = new QVBoxLayout(&frame);
    column->setContentsMargins(0, 0, 0, 0);
    frame.resize(1280, 800);
    platform::ViewController controller(1280, 800, platform::EngineProject{});
    controller.engine()->setRootView(app::makeMainRootView());
    column->addWidget(controller.view());
    controller.engine()->addNextFrameCallback([&frame] { frame.show(); });
    controller.forceRedraw();
    ASSERT_TRUE(waitUntil([&] { return frame.isVisible(); }, 5s));
    QWidget *form = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            form = frame.findChild<QWidget *>(QStringLiteral("StepForm"));
            return form && form->isVisible() && form->height() > 100;
        },
        10s));
    pump(1500ms);
    for (const QWidget *widget : frame.findChildren<QWidget *>())
        EXPECT_TRUE(widget->updatesEnabled())
            << widget->metaObject()->className() << " " << widget->objectName().toStdString();
    const QImage picture = frame.grab().toImage();
    const QRect rect(form->mapTo(&frame, QPoint(0, 0)), form->size());
    ASSERT_TRUE(picture.rect().contains(rect));
    EXPECT_GT(coloursIn(picture, rect), 40);
}

}  // namespace

}  // namespace sign_in_window_test
