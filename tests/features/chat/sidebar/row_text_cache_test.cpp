// The measured labels of the sidebar's rows: the cache gives what the font metrics give, shapes
// a label once while text, font, width and pixel ratio stay, and again when one of them moves.

#include "features/chat/sidebar/row_text_cache.h"
#include "util/text_style.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

namespace row_text_cache_test {

namespace {

// Only the weight varies between calls, so font(700) differs from font() in that alone.
QFont font(int weight = 400) { return ts(QColor(), {.size = 13, .weight = weight}).font(); }

TEST(RowTextCacheTest, ElidesAsTheFontMetricsDoAtEveryRoomAroundTheFit) {
    // The empty text has an advance of 0, so its rooms include negative ones, such as fit - 1 =
    // -1. The fourth text is wrapped in direction isolates, which are part of the measured string.
    const QStringList texts{QStringLiteral("Anna"),
                            QStringLiteral("A longer preview line of a chat"),
                            QStringLiteral("Привет, как дела?"),
                            QString(QChar(0x2068)) + "evil" + QChar(0x2069),
                            QStringLiteral("ab"),
                            QString()};
    RowTextCache cache;
    cache.useFor(300, 1);
    const QFontMetricsF metrics(font());
    for (const QString &text : texts) {
        const double fit = metrics.horizontalAdvance(text);
        // The rooms lie closest together around the exact fit, where a rounding difference would
        // cut a label that fits or keep one that doesn't.
        for (const double room : {0.0, fit / 2, fit - 1, fit - 1.0 / 64, fit, fit + 1.0 / 128, fit + 0.3, fit + 40}) {
            SCOPED_TRACE(qPrintable(QStringLiteral("%1 in %2").arg(text).arg(room)));
            EXPECT_EQ(cache.elided(font(), text, room), metrics.elidedText(text, Qt::ElideRight, room));
            EXPECT_EQ(cache.width(font(), text), fit);
        }
    }
}

TEST(RowTextCacheTest, ShapesALabelOnceUntilTheFontTheWidthOrThePixelRatioMoves) {
    RowTextCache cache;
    cache.useFor(300, 1);
    const QString title = QStringLiteral("A title that is far too long for its room");
    const QString cut = cache.elided(font(), title, 80);
    cache.width(font(), QStringLiteral("12:35"));
    const qint64 first = cache.shapes();
    EXPECT_GT(first, 0);

    // The same width and ratio again must keep what is cached.
    cache.useFor(300, 1);
    EXPECT_EQ(cache.elided(font(), title, 80), cut);
    cache.width(font(), QStringLiteral("12:35"));
    // A text that fits is shown whole from its advance, whatever room it is given.
    cache.elided(font(), QStringLiteral("12:35"), 70);
    cache.elided(font(), QStringLiteral("12:35"), 90);
    EXPECT_EQ(cache.shapes(), first) << "nothing changed, nothing shaped";

    cache.elided(font(700), title, 80);
    // One elided() call on a title too long for its room adds two shapes, while a plain width()
    // call below adds one.
    EXPECT_EQ(cache.shapes(), first + 2) << "another font is measured on its own";

    // The first pair changes only the width, from 300 to 320, and the second only the ratio, so
    // each is shown to empty the cache by itself.
    for (const auto &[width, ratio] : {std::pair{320.0, 1.0}, std::pair{320.0, 2.0}}) {
        cache.useFor(width, ratio);
        const qint64 before = cache.shapes();
        cache.width(font(), QStringLiteral("12:35"));
        EXPECT_EQ(cache.shapes(), before + 1) << width << " " << ratio;
    }
    const qint64 before = cache.shapes();
    cache.clear();
    cache.width(font(), QStringLiteral("12:35"));
    EXPECT_EQ(cache.shapes(), before + 1);
}

TEST(RowTextCacheTest, KeepsTheLabelsInUseWhileManyOthersPass) {
    RowTextCache cache;
    cache.useFor(300, 1);
    const QString kept = QStringLiteral("the row in view");
    cache.width(font(), kept);
    // The kept label is asked for again after each hundred others, so it stays in use. "row 0" is
    // asked for once and then followed by 2,999 more labels, so it has to be measured again at the
    // end.
    for (int i = 0; i < 3000; ++i) {
        cache.width(font(), QStringLiteral("row %1").arg(i));
        if (i % 100 == 0) cache.width(font(), kept);
    }
    const qint64 before = cache.shapes();
    cache.width(font(), kept);
    EXPECT_EQ(cache.shapes(), before);
    cache.width(font(), QStringLiteral("row 0"));
    EXPECT_EQ(cache.shapes(), before + 1) << "the old labels are let go";
}

}  // namespace

}  // namespace row_text_cache_test
