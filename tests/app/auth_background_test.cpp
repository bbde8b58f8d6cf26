// The sign-in backdrop is rendered once per size and frame kind: the card's looping decorations
// repaint small bands above it many times a second, and each of those must be a copy of the held
// picture at the band's place, not a new gradient.

#include "app/title_bar.h"

#include <QImage>
#include <QRegion>

#include <gtest/gtest.h>

namespace auth_background_test {

namespace {

QImage band(AuthBackground &backdrop, const QRect &box) {
    QImage picture(backdrop.size(), QImage::Format_RGB32);
    picture.fill(Qt::red);
    backdrop.render(&picture, box.topLeft(), QRegion(box), QWidget::DrawWindowBackground);
    return picture.copy(box);
}

TEST(AuthBackground, ABandRepaintCopiesTheHeldPictureAtItsPlace) {
    AuthBackground backdrop(nullptr, false);
    backdrop.resize(640, 400);
    const QImage whole = backdrop.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(backdrop.renders(), 1);
    // Bands where the glow changes fastest and far from it, and one at the edge.
    for (const QRect box : {QRect(60, 20, 170, 14), QRect(300, 250, 170, 14), QRect(0, 386, 640, 14)}) {
        EXPECT_EQ(band(backdrop, box), whole.copy(box)) << box.x() << "," << box.y();
    }
    EXPECT_EQ(backdrop.renders(), 1);
}

TEST(AuthBackground, ANewSizeOrFrameKindRendersAgain) {
    AuthBackground backdrop(nullptr, false);
    backdrop.resize(640, 400);
    const QImage wide = backdrop.grab().toImage();
    backdrop.setCompact(true);
    const QImage compact = backdrop.grab().toImage();
    EXPECT_EQ(backdrop.renders(), 2);
    EXPECT_NE(compact, wide);
    backdrop.resize(400, 640);
    EXPECT_EQ(backdrop.grab().toImage().size(), QSize(400, 640));
    EXPECT_EQ(backdrop.renders(), 3);
    backdrop.setCompact(false);
    backdrop.resize(640, 400);
    EXPECT_EQ(backdrop.grab().toImage(), wide);
}

}  // namespace

}  // namespace auth_background_test
