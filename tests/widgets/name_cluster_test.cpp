/*
 * Checks how a name and its optional marks share one line, and that the name is drawn correctly
 * when shaped text is reused. Layout is read from the geometry after resize and show: marks follow
 * the name in order, share its middle and are centred with it as a group. When room runs out, the
 * name gives way and the marks stay. Drawing is compared pixel for pixel with a plain painter
 * call, using names, fonts and widths ordered so that a wrongly reused entry would show.
 */
#include "fake_tokens.h"
#include "widgets/name_badge_icons.h"
#include "widgets/name_cluster.h"
#include "widgets/verified_badge.h"

#include <QFontMetricsF>
#include <QPainter>

#include <gtest/gtest.h>

namespace name_cluster_test {

using namespace Qt::StringLiterals;

namespace {

// Halves the height as a double, because QRect::center() rounds to whole pixels and would add its
// own error to the comparison.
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
        // Holds the right edge of whatever was placed last. It starts at the name and moves on
        // with each mark present, so absent marks leave no gap in the check.
        double right = cluster.nameRect().right();
        for (QWidget *mark : {static_cast<QWidget *>(cluster.verifiedBadge()),
                              static_cast<QWidget *>(cluster.badgeIcons()), cluster.emojiStatus()}) {
            if (!mark) continue;
            EXPECT_NEAR(midY(mark), line, 1.0);
            // The name's edge can be fractional while widgets sit on whole pixels, hence the half
            // pixel of slack.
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
    // Both ends matter: the badge must stay inside the 120 pixels and must not overlap the
    // shortened name.
    EXPECT_LE(cluster.verifiedBadge()->geometry().right(), 120);
    EXPECT_GE(cluster.verifiedBadge()->geometry().left(), cluster.nameRect().right());
}

// The shaped names are kept between clusters: each still draws its own name, at its own font
// and width, exactly as one line centred in the name's box is drawn.
TEST(NameCluster, DrawsItsNameAsOneCentredLine) {
    FakeTokens tokens;
    // Neighbouring steps share part of what identifies a shaped name: another name in the same
    // font and width, the first name in another font, two long names cut at 150, then the earlier
    // long name at 210.
    const struct {
        const char *name;
        double size;
        int weight;
        int width;
    } steps[] = {{"Ада Лавлейс", 26, 800, 300},
                 {"Мира", 26, 800, 300},
                 {"Ада Лавлейс", 18, 400, 300},
                 {"Очень длинное название группы для проверки", 16, 400, 150},
                 {"Совсем другое длинное имя для той же ширины", 16, 400, 150},
                 {"Очень длинное название группы для проверки", 16, 400, 210}};
    for (const auto &step : steps) {
        const TextStyle style = ts(Qt::white, {.size = step.size, .weight = step.weight, .letterSpacing = -0.5});
        // Starts with a placeholder, so the name under test arrives through setName() and has to
        // replace what the cluster was built with.
        NameCluster cluster(tokens, {.name = u"—"_s, .style = style});
        cluster.setName(QString::fromUtf8(step.name), style);
        cluster.resize(step.width, 40);
        QImage drawn(cluster.size(), QImage::Format_ARGB32_Premultiplied), expected(drawn);
        drawn.fill(Qt::black);
        // DrawChildren alone leaves out the window background, so the black fill stays behind the
        // text as it does in the expected image.
        cluster.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        expected.fill(Qt::black);
        {
            QPainter p(&expected);
            p.setFont(style.font());
            p.setPen(Qt::white);
            // Draws the text already shortened by the cluster, so this comparison covers placement
            // and shaping. Where the cut falls is checked separately below.
            p.drawText(cluster.nameRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, cluster.shownName());
        }
        EXPECT_EQ(drawn, expected) << step.name << " " << step.size << " at " << step.width;
        // The widths 150 and 210 force a cut, while at 300 the names fit whole and their measured
        // width is checked instead.
        if (step.width < 250) {
            EXPECT_TRUE(cluster.shownName().endsWith(u'…')) << "cut to the narrow box";
            // The first four letters tell the two long names apart, so a cut text kept for the
            // other one would fail here.
            EXPECT_TRUE(cluster.shownName().startsWith(QString::fromUtf8(step.name).left(4))) << step.name;
            EXPECT_EQ(cluster.shownName(),
                      QFontMetricsF(style.font())
                          .elidedText(QString::fromUtf8(step.name), Qt::ElideRight, cluster.nameRect().width() + 0.5))
                << "cut to its own width, not to one kept for another: " << step.name << " at " << step.width;
        } else {
            EXPECT_NEAR(cluster.nameRect().width(),
                        QFontMetricsF(style.font()).horizontalAdvance(QString::fromUtf8(step.name)), 0.01)
                << "measured in its own font: " << step.name << " " << step.size;
        }
    }
}

}  // namespace

}  // namespace name_cluster_test
