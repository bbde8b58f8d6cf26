// The release notes: the covers test, the display order, the date text, the body's line format
// and the translation at every fetch.

#include "features/news/news.h"
#include "l10n/l10n.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace news_service_test {

namespace {

TEST(ReleaseCovers, ComparesThreeNumericPartsWithinTheRange) {
    struct Case {
        const char *covers, *running;
        bool covered;
    };
    const Case cases[] = {
        {"0.24.08–0.24.10", "0.24.9", true},
        {"0.24.08–0.24.10", "0.24.10", true},
        {"0.24.08–0.24.10", "0.24.11", false},
        {"0.24.08–0.24.10", "0.24.7", false},
        {"0.24.11", "0.24.11", true},
        {"0.24.11", "0.24.10", false},
        {"0.24.0", "0.24.x", true},    // a letter part counts as 0
        {"0.24.9", "0.24.9.7", true},  // a fourth part is ignored
        {"0.24", "0.24.0", true},      // a missing part counts as 0
        {"", "0.24.24", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(releaseCovers(QString::fromUtf8(c.covers), QString::fromUtf8(c.running)), c.covered)
            << c.covers << " / " << c.running;
    // No built-in note covers the running version 0.24.24.
    EXPECT_EQ(runningVersion(), QStringLiteral("0.24.24"));
    for (const NewsItem &item : NewsService::newsNow())
        EXPECT_FALSE(releaseCovers(item.covers)) << item.covers.toStdString();
}

TEST(NewestFirst, LaterDatesFirstStableAndUndatedLast) {
    const auto note = [](const char *version, const char *date) {
        return NewsItem{.date = QString::fromUtf8(date), .version = QString::fromUtf8(version)};
    };
    const QList<NewsItem> sorted =
        newestFirst({note("undated", "soon"), note("a", "2026-11-24"), note("old", "2026-10-01"),
                     note("b", "2026-11-24"), note("time", "2026-11-30T10:00:00"), note("empty", "")});
    QStringList order;
    for (const NewsItem &item : sorted) order << item.version;
    EXPECT_EQ(order, (QStringList{"time", "a", "b", "old", "undated", "empty"}));
    EXPECT_EQ(sorted[4].date, QStringLiteral("soon"));
    // The stored list is already in display order; 0.24.21 stays above 0.24.20 on the same day.
    const QList<NewsItem> builtIn = NewsService::newsNow();
    EXPECT_EQ(newestFirst(builtIn), builtIn);
    EXPECT_EQ(builtIn.size(), 9);
    EXPECT_EQ(builtIn[0].version, QStringLiteral("0.24.21"));
}

TEST(NewsDate, DayGenitiveMonthAndYear) {
    EXPECT_EQ(newsDate(QStringLiteral("2026-11-24")), QStringLiteral("24 ноября 2026"));
    EXPECT_EQ(newsDate(QStringLiteral("2026-02-03")), QStringLiteral("3 февраля 2026"));
    EXPECT_EQ(newsDate(QStringLiteral("soon")), QStringLiteral("soon"));
    EXPECT_EQ(newsDate(QString()), QString());
}

TEST(ReleaseLines, ReadsCaptionsBulletsAndParagraphs) {
    using K = ReleaseLine::Kind;
    const QList<ReleaseLine> lines =
        releaseLines(QStringLiteral("## Что нового\n- one\n\n   - indented\n\n##x\nplain\n  \n-no blank"));
    const QList<ReleaseLine> expected{
        {K::caption, QStringLiteral("ЧТО НОВОГО")}, {K::bullet, QStringLiteral("one")},
        {K::bullet, QStringLiteral("indented")},    {K::paragraph, QStringLiteral("##x")},
        {K::paragraph, QStringLiteral("plain")},    {K::paragraph, QStringLiteral("-no blank")}};
    EXPECT_EQ(lines, expected);
}

QCoro::Task<QList<NewsItem>> fetchCaught() {
    try {
        co_return co_await NewsService::fetchNews();
    } catch (...) {
        co_return QList<NewsItem>{};
    }
}

TEST(FetchNews, TranslatesAtEveryCallSoALocaleSwitchShowsNext) {
    l10n::L10n l10n;
    l10n::L10n::Scope scope(l10n);
    const QString title = QString::fromUtf8("Обмен подарками");
    l10n.setEnglish(std::make_shared<const l10n::Catalogue>(l10n::Catalogue{{title, QStringLiteral("Gift trading")}}));
    l10n.setLocale(QStringLiteral("ru"));
    const QList<NewsItem> russian = QCoro::waitFor(fetchCaught());
    ASSERT_EQ(russian.size(), 9);
    EXPECT_EQ(russian[3].title, title);
    l10n.setLocale(QStringLiteral("en"));
    const QList<NewsItem> english = QCoro::waitFor(fetchCaught());
    EXPECT_EQ(english[3].title, QStringLiteral("Gift trading"));
    EXPECT_EQ(english[3].date, russian[3].date);
    // The earlier list is a fresh copy and keeps its text.
    EXPECT_EQ(russian[3].title, title);
}

}  // namespace

}  // namespace news_service_test
