#include "fake_tokens.h"
#include "widgets/name_badge_icons.h"
#include "widgets/name_cluster.h"
#include "widgets/verified_badge.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

double midY(const QWidget *w) { return w->geometry().top() + w->geometry().height() / 2.0; }

TEST(NameCluster, ShowsOnlyTheMarksItIsGivenCentredOnTheLine) {
    FakeTokens tokens;
    struct Case {
        bool verified;
        QStringList badges;
        bool status;
        bool hasVerified, hasBadges;
    };
    const Case cases[] = {
        {false, {}, false, false, false},
        {true, {}, false, true, false},
        {false, {u"sponsor"_s, u"owner"_s}, false, false, true},
        {false, {u"no_such"_s}, false, false, false},  // unknown ids take no room
        {true, {u"identity"_s}, true, true, true},
    };
    for (const Case &c : cases) {
        auto *status = c.status ? new QWidget : nullptr;
        if (status) status->setFixedSize(20, 20);
        NameCluster cluster(tokens, {.name = u"Мира"_s,
                                     .style = ts(Qt::white, {.size = 18, .weight = 700}),
                                     .verified = c.verified,
                                     .nameBadges = c.badges,
                                     .badgeSize = 18,
                                     .emojiStatus = status});
        cluster.resize(300, 40);
        cluster.show();
        EXPECT_EQ(cluster.verifiedBadge() != nullptr, c.hasVerified);
        EXPECT_EQ(cluster.badgeIcons() != nullptr, c.hasBadges);
        const double line = cluster.nameRect().center().y();
        double right = cluster.nameRect().right();
        for (QWidget *mark : {static_cast<QWidget *>(cluster.verifiedBadge()),
                              static_cast<QWidget *>(cluster.badgeIcons()), cluster.emojiStatus()}) {
            if (!mark) continue;
            EXPECT_NEAR(midY(mark), line, 1.0);
            EXPECT_GE(mark->geometry().left(), right - 0.5);  // after the name, in order
            right = mark->geometry().right();
        }
        // The whole line is centred in the width.
        EXPECT_NEAR(cluster.nameRect().left(), 300 - 1 - right, 2.0);
        if (cluster.badgeIcons()) {
            EXPECT_EQ(cluster.badgeIcons()->sizeHint().height(), 20);  // badge size + 2
        }
    }
}

TEST(NameCluster, ANarrowLineElidesTheNameAndKeepsTheMarks) {
    FakeTokens tokens;
    NameCluster cluster(tokens, {.name = u"Очень длинное название группы для проверки"_s,
                                 .style = ts(Qt::white, {.size = 16}),
                                 .verified = true,
                                 .badgeSize = 18});
    cluster.resize(120, 30);
    cluster.show();
    EXPECT_TRUE(cluster.shownName().endsWith(u'…'));
    EXPECT_LE(cluster.verifiedBadge()->geometry().right(), 120);
    EXPECT_GE(cluster.verifiedBadge()->geometry().left(), cluster.nameRect().right());
}

}  // namespace
