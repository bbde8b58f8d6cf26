// The release-notes screen: the timeline's dots and lines, the close actions, the cover frame.

#include "features/news/news.h"
#include "state/app_state.h"
#include "support/ui_test.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace news_screen_test {

namespace {

using testing_support::pump;
using testing_support::waitUntil;

QList<QWidget *> releases(QWidget *screen) { return screen->findChildren<QWidget *>(QStringLiteral("Release")); }

TEST(NewsScreen, NewestDotFilledAndNoLineAfterTheLast) {
    AppState state;
    for (const int width : {1200, 600}) {
        SCOPED_TRACE(width);
        int closes = 0;
        std::unique_ptr<QWidget> screen(makeNewsScreen(state, [&] { ++closes; }));
        screen->resize(width, 800);
        screen->show();
        ASSERT_TRUE(waitUntil([&] { return releases(screen.get()).size() == 9; }));
        const QList<QWidget *> entries = releases(screen.get());
        for (qsizetype i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i]->property("dotFilled").toBool(), i == 0) << i;
            EXPECT_EQ(entries[i]->property("hasLine").toBool(), i != entries.size() - 1) << i;
        }
        // The running version 0.24.24 is covered by no note.
        EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("NewsRunningMark")), nullptr);
        QTest::keyClick(screen.get(), Qt::Key_Escape);
        EXPECT_EQ(closes, 1);
        testing_support::savePicture(*screen, QStringLiteral("news_screen_%1").arg(width));
    }
}

TEST(NewsScreen, OnlyTheNoteWithADecodableCoverHasAFrame) {
    AppState state;
    std::unique_ptr<QWidget> screen(makeNewsScreen(state, {}));
    screen->resize(1200, 800);
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return releases(screen.get()).size() == 9; }));
    const QList<QWidget *> covers = screen->findChildren<QWidget *>(QStringLiteral("NewsCover"));
    // Only the gifts note names a cover; every other card has no frame at all.
    EXPECT_LE(covers.size(), 1);
    for (QWidget *entry : releases(screen.get())) {
        const bool hasCover = entry->findChild<QWidget *>(QStringLiteral("NewsCover")) != nullptr;
        if (hasCover) {
            EXPECT_NE(entry->findChild<QLabel *>(QStringLiteral("NewsTitle"))
                          ->text()
                          .indexOf(QStringLiteral("Коллекционные")),
                      -1);
        }
    }
}

}  // namespace

}  // namespace news_screen_test
