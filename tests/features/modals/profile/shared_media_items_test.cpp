// The shared media browser's pure rules: which tab lists which file (audio by type or by
// extension), newest first, the search over names, texts and local dates, the empty texts,
// swipes at the ends and the selection label.

#include "features/modals/profile/shared_media_items.h"
#include "state/app_state.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace shared_media_items_test {

using namespace Qt::Literals::StringLiterals;
using sharedmedia::Item;

namespace {

// Leaving out the type gives a file that can be sorted only by its kind and its name's extension.
MediaFile file(const QString &kind, const QString &name, std::optional<QString> mime = std::nullopt) {
    MediaFile f;
    f.kind = kind;
    f.name = name;
    f.mime = std::move(mime);
    return f;
}

// The text is set only when there is some, so by default it stays as a new message has it. No
// sequence number is given: the order in these tests comes from the place in the list.
Message msg(const QString &id, QList<MediaFile> media, qint64 unix = 0, const QString &text = {}) {
    Message m;
    m.id = id;
    m.media = std::move(media);
    m.timeUnix = unix;
    if (!text.isEmpty()) m.text = text;
    return m;
}

// Noon in the machine's own time zone, so the local date is the given one wherever the test runs.
qint64 localUnix(int y, int mo, int d) { return QDateTime(QDate(y, mo, d), QTime(12, 0)).toSecsSinceEpoch(); }

}  // namespace

TEST(SharedMediaItems, TabsClassifyAndListNewestFirst) {
    // Voice and circle messages carry no files; their items use -1 as the file index.
    Message voice = msg(u"v"_s, {});
    voice.voice = VoiceData{};
    Message circle = msg(u"c"_s, {});
    circle.circle = CircleVideo{};
    // An item is a pair of message index and file index, so this order fixes the numbers below:
    // album 0, flac 1, ogg 2, clip 3, voice 4, circle 5.
    const QList<Message> messages{
        msg(u"album"_s, {file(u"photo"_s, u"a.jpg"_s), file(u"photo"_s, u"b.jpg"_s), file(u"file"_s, u"plan.pdf"_s)}),
        msg(u"flac"_s, {file(u"file"_s, u"song.FLAC"_s)}),
        msg(u"ogg"_s, {file(u"file"_s, u"notes.txt"_s, u"audio/ogg"_s)}),
        msg(u"clip"_s, {file(u"video"_s, u"clip.mp4"_s)}),
        voice,
        circle,
    };
    struct Case {
        const char *tab;
        QList<Item> expected;
    };
    // Messages run from last to first, but files within one keep their order: {3, 0} comes before
    // {0, 0} and {0, 1}. The text file counts as music by its audio type and the FLAC by its
    // extension in any case, and neither is listed under files again.
    const QList<Case> cases{
        {"media", {{3, 0}, {0, 0}, {0, 1}}},
        {"files", {{0, 2}}},
        {"music", {{2, 0}, {1, 0}}},
        {"voice", {{4, -1}}},
        {"circles", {{5, -1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tab);
        EXPECT_EQ(sharedmedia::buildItems(QString::fromLatin1(c.tab), QString(), messages), c.expected);
    }
}

TEST(SharedMediaItems, Search) {
    Message dated = msg(u"d"_s, {file(u"photo"_s, u"x.jpg"_s)}, localUnix(2025, 3, 14));
    Message texted = msg(u"t"_s, {file(u"photo"_s, u"y.jpg"_s)}, localUnix(2024, 1, 2), u"Море и Горы"_s);
    // No time is given here, only a stored date string, which the month search has to find as
    // well.
    Message stored = msg(u"s"_s, {file(u"photo"_s, u"z.jpg"_s)});
    stored.date = u"2025-03-01"_s;
    Message named = msg(u"n"_s, {file(u"photo"_s, u"Beach.JPG"_s)}, localUnix(2023, 5, 5));
    const QList<Message> messages{dated, texted, stored, named};
    struct Case {
        const char *name;
        QString query;
        QList<Item> expected;
    };
    // The order is that of the list, not of the times: the blank query puts message 3 first
    // although its date is the earliest. Queries are trimmed and compared without regard to case.
    const QList<Case> cases{
        {"a month by local date", u"2025-03"_s, {{2, 0}, {0, 0}}},
        {"the text, any case", u"  горы "_s, {{1, 0}}},
        {"the file name", u"beach"_s, {{3, 0}}},
        {"spaces are no search", u"   "_s, {{3, 0}, {2, 0}, {1, 0}, {0, 0}}},
        {"nothing", u"лес"_s, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sharedmedia::buildItems(u"media"_s, c.query, messages), c.expected);
    }
}

TEST(SharedMediaItems, EmptyTextsAndSwipes) {
    // The flags are loading, then failed, and the first that holds wins: with both set the text is
    // still the loading one. The query counts only when neither is set, and spaces alone are no
    // query.
    EXPECT_EQ(sharedmedia::emptyText(true, true, u"x"_s), u"Загрузка…"_s);
    EXPECT_EQ(sharedmedia::emptyText(false, true, u"x"_s), u"Не удалось загрузить"_s);
    EXPECT_EQ(sharedmedia::emptyText(false, false, u"x"_s), u"Ничего не найдено"_s);
    EXPECT_EQ(sharedmedia::emptyText(false, false, u"   "_s), u"Здесь пока пусто"_s);
    // True moves to the next tab, false to the one before. The ends give no target rather than
    // wrapping round.
    EXPECT_EQ(sharedmedia::swipeTarget(u"media"_s, false), std::nullopt) << "nothing before the first tab";
    EXPECT_EQ(sharedmedia::swipeTarget(u"media"_s, true), u"files"_s);
    EXPECT_EQ(sharedmedia::swipeTarget(u"circles"_s, true), std::nullopt) << "nothing after the last";
    EXPECT_EQ(sharedmedia::swipeTarget(u"circles"_s, false), u"voice"_s);
    EXPECT_EQ(sharedmedia::searchPlaceholder(u"music"_s), u"Поиск музыки"_s);
}

TEST(SharedMediaItems, SelectionLabel) {
    AppState state{AppStateEnv{}};
    // Russian plurals go by the last digits: 1 and 21 share a form, 2 and 22 another, while 5
    // takes the third. 11 ends in 1 but belongs with 5, and zero gives a prompt instead of a
    // count.
    const QList<std::pair<int, QString>> cases{
        {0, u"Выберите элементы"_s}, {1, u"1 элемент"_s},   {2, u"2 элемента"_s},   {5, u"5 элементов"_s},
        {11, u"11 элементов"_s},     {21, u"21 элемент"_s}, {22, u"22 элемента"_s},
    };
    for (const auto &[n, label] : cases) {
        // All cases share one state and reuse the keys from 0 up, so without clearing a smaller
        // count after a larger one would keep the old size.
        state.overlays.profileSelection.clear();
        for (int i = 0; i < n; ++i) state.overlays.profileSelection.insert(QString::number(i));
        EXPECT_EQ(state.profSelLabel(), label) << n;
    }
    state.dispose();
}

}  // namespace shared_media_items_test
