// An engine's next-frame callbacks over its shown view: the first frame paints the view before
// they run; a later frame paints only what is dirty (nothing when nothing changed), before they
// run.

#include "platform/engine/engine.h"
#include "support/ui_test.h"

#include <QEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <map>

namespace engine_frame_test {

namespace {

using namespace std::chrono_literals;
using testing_support::pump;
using testing_support::waitUntil;

class PaintCounter : public QObject {
public:
    void watch(QWidget *widget) { widget->installEventFilter(this); }
    // The lookup is guarded because at() throws for a widget that has not been painted yet.
    int of(QObject *widget) const { return _paints.count(widget) ? _paints.at(widget) : 0; }
    void reset() { _paints.clear(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) ++_paints[watched];
        // Returning false passes the event on, so counting a paint does not suppress it.
        return false;
    }

private:
    std::map<QObject *, int> _paints;
};

TEST(EngineFrames, AShownViewsFramePaintsWhatIsDirtyAndNothingMore) {
    platform::Engine engine(platform::EngineProject{}, QString(), 0);
    QWidget *view = engine.view();
    auto *root = new QWidget;
    auto *part = new QWidget(root);
    part->setGeometry(10, 10, 50, 20);
    engine.setRootView(root);
    PaintCounter paints;
    paints.watch(view);
    paints.watch(part);
    // The view counts as shown and gets paint events, yet no window appears on the screen.
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(200, 100);
    view->show();

    // -1 means the callback has not run; a count of 0 would end the wait and then fail the check
    // below.
    int viewPaintsAtFirstFrame = -1;
    engine.addNextFrameCallback([&] { viewPaintsAtFirstFrame = paints.of(view); });
    ASSERT_TRUE(waitUntil([&] { return viewPaintsAtFirstFrame >= 0; }));
    EXPECT_GE(viewPaintsAtFirstFrame, 1);

    // Paints left over from showing the view must be through before the counts are cleared, or
    // they would be taken for new ones.
    pump(20ms);
    paints.reset();
    bool ran = false;
    engine.addNextFrameCallback([&] { ran = true; });
    ASSERT_TRUE(waitUntil([&] { return ran; }));
    // The extra wait also catches a paint that comes only after the callback.
    pump(20ms);
    EXPECT_EQ(paints.of(view), 0) << "nothing was dirty";

    int partPaintsAtFrame = -1;
    // update() only marks the part dirty, so the paint counted below has to come from the frame.
    part->update();
    engine.addNextFrameCallback([&] { partPaintsAtFrame = paints.of(part); });
    ASSERT_TRUE(waitUntil([&] { return partPaintsAtFrame >= 0; }));
    EXPECT_EQ(partPaintsAtFrame, 1) << "the dirty part paints before the callback";
}

}  // namespace

}  // namespace engine_frame_test
