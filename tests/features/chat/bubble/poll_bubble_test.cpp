// The poll bubble's pure layout: kinds and footers, percentages, voters lines, the shuffle's
// fixed order (checked again in a child process, whose hash seed differs) and closing by time.

#include "features/chat/bubble/poll_bubble.h"
#include "l10n/l10n.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace poll_bubble_test {

using namespace Qt::Literals::StringLiterals;

namespace {

// Every layout in this suite is given this one moment as its clock, so whether a poll has run out
// depends on the test data and not on the day the test runs.
constexpr qint64 kNow = 1'750'000'000'000;

// The label is built from the id, so `o1` reads "Вариант o1". Votes, the user's own mark and the
// voter names are independent inputs, so a test that sets them must also set `totalVoters` and
// `iVoted` on the poll to match.
PollOption opt(const QString &id, qint64 votes = 0, bool me = false, QStringList voters = {}) {
    return PollOption{.id = id, .text = u"Вариант "_s + id, .votes = votes, .me = me, .voterNames = voters};
}

// The id is optional because the shuffle test also needs a message without one, where the question
// takes over as the seed.
Message pollMessage(PollData p, bool out = false, std::optional<QString> id = u"m1"_s) {
    Message m;
    m.id = std::move(id);
    m.out = out;
    m.poll = std::move(p);
    return m;
}

// `own` is passed separately and is not derived from `m.out`, so a test for the footer of one's
// own poll has to set it here. A width of 1280 is well past the point where the column reaches its
// cap of 300, which the width check in KindsRowsAndFooters relies on.
PollBubbleLayout layoutOf(const Message &m, const PollViewState &view = {}, bool own = false) {
    return PollBubble::layout(m, own, view, 1280, 1.0, kNow);
}

/// Every line's text, in layout order.
QStringList texts(const PollBubbleLayout &L) {
    // The result is a list, so `contains` on it matches a whole line and not a part of one: "33%"
    // is found only if some line is exactly that.
    QStringList out;
    for (const PollBubbleLayout::Line &line : L.lines) out << line.text->text();
    return out;
}

QList<PollTap> taps(const PollBubbleLayout &L) {
    QList<PollTap> out;
    for (const PollBubbleLayout::Hit &h : L.hits) out << h.tap;
    return out;
}

// The options start in alphabetical order, so an order that was left alone always reads
// "a,b,c,d,e,f" and can be told apart from a shuffled one.
PollData shuffled() {
    PollData p;
    p.question = u"Какие дни удобны?"_s;
    for (const char *id : {"a", "b", "c", "d", "e", "f"}) p.options << opt(QString::fromLatin1(id));
    p.shuffle = true;
    p.multiple = true;
    return p;
}

// The `true` asks for the order of the vote rows; the shuffle test passes `false` to get the order
// of the result rows.
QString orderOf(const Message &m) {
    QStringList ids;
    for (const PollOption &o : PollBubble::_displayOptions(m, true)) ids << o.id;
    return ids.join(u',');
}

}  // namespace

TEST(PollBubble, PercentagesRoundHalfAwayFromZero) {
    struct Case {
        qint64 votes, total;
        int percent;
    };
    // Two cases are exact halves: 1/8 is 12.5 and must give 13, 3/8 is 37.5 and must give 38.
    // Rounding halves to even would turn the first into 12. A total of zero must give 0, even with
    // 3 votes, instead of dividing by it.
    for (const Case &c : {Case{1, 3, 33}, Case{2, 3, 67}, Case{1, 8, 13}, Case{0, 0, 0}, Case{3, 0, 0}, Case{1, 2, 50},
                          Case{3, 8, 38}, Case{5, 5, 100}}) {
        SCOPED_TRACE(testing::Message() << c.votes << "/" << c.total);
        EXPECT_EQ(PollBubble::percentOf(c.votes, c.total), c.percent);
    }
}

TEST(PollBubble, VotersLine) {
    // Three names still fit without a suffix. From the fourth on, the line keeps the first three
    // and counts the rest, so four names end in +1 and five in +2.
    EXPECT_EQ(PollBubble::_votersLine({u"Мира"_s, u"Олег"_s, u"Лев"_s}), u"Мира, Олег, Лев"_s);
    EXPECT_EQ(PollBubble::_votersLine({u"Мира"_s, u"Олег"_s, u"Лев"_s, u"Вера"_s}), u"Мира, Олег, Лев +1"_s);
    EXPECT_EQ(PollBubble::_votersLine({u"Мира"_s, u"Олег"_s, u"Лев"_s, u"Вера"_s, u"Ян"_s}), u"Мира, Олег, Лев +2"_s);
}

TEST(PollBubble, KindsRowsAndFooters) {
    // The polls below are built by copying one another and changing a few fields, so a new field
    // set here reaches all of them, and moving a copy above a change alters what it inherits.
    PollData open;
    open.question = u"Q"_s;
    open.options = {opt(u"o1"_s), opt(u"o2"_s)};
    open.allowRevote = true;
    open.allowAdd = true;

    PollData closedEmpty = open;
    closedEmpty.closed = true;

    PollData split = open;
    split.options = {opt(u"o1"_s, 1, true), opt(u"o2"_s, 1), opt(u"o3"_s, 1)};
    split.totalVoters = 3;
    split.iVoted = true;

    // Copied from `split`, so the user's vote on o1 comes along. With o2 as the right answer, o1
    // becomes the wrong mark and o2 the right one in the last check of this test.
    PollData quiz = split;
    quiz.quiz = true;
    quiz.allowRevote = false;
    quiz.correctId = u"o2"_s;

    // `closed` stays false here. The closing time, one unit before `kNow`, must be enough to show
    // results and drop the add and close lines.
    PollData expired = open;
    expired.closesAt = kNow - 1;

    PollData publicOne = open;
    publicOne.showWhoVoted = true;
    publicOne.options = {opt(u"o1"_s, 4, false, {u"A"_s, u"B"_s, u"C"_s, u"D"_s}), opt(u"o2"_s)};
    publicOne.totalVoters = 4;
    publicOne.closed = true;

    // Twelve and eleven options sit on both sides of the limit: with twelve the add line is gone,
    // with eleven it is still offered.
    PollData twelve = open;
    twelve.options.clear();
    for (int i = 1; i <= 12; ++i) twelve.options << opt(u"o"_s + QString::number(i));
    PollData eleven = twelve;
    eleven.options.removeLast();

    const QString add = u"+ "_s + l10n::tr("Добавить вариант");
    const QString retract = l10n::tr("Отозвать голос");
    const QString close = l10n::tr("Завершить опрос");
    struct Case {
        const char *name;
        PollData poll;
        bool own;
        // `has` and `hasNot` hold whole lines that must or must not be drawn, and `results` says
        // whether result rows replace the vote rows. Cases with `own` set and `close` in `hasNot`
        // show that the state of the poll, not the viewer, removed that line.
        QStringList has;
        QStringList hasNot;
        bool results;
    };
    const QList<Case> cases{
        {"closed, no voters",
         closedEmpty,
         true,
         {l10n::tr("Анонимный опрос") + u" · "_s + l10n::tr("Завершён"), l10n::tr("Голосов нет"), u"0%"_s},
         {add, close, retract},
         true},
        {"one third each", split, false, {u"33%"_s, l10n::tr("Проголосовало") + u": 3"_s, retract}, {close}, true},
        {"a quiz never offers withdrawal", quiz, false, {l10n::tr("Викторина")}, {retract}, true},
        {"expired shows results and closed",
         expired,
         true,
         {l10n::tr("Анонимный опрос") + u" · "_s + l10n::tr("Завершён"), u"0%"_s},
         {close, add},
         true},
        {"public voters line",
         publicOne,
         false,
         {l10n::tr("Публичный опрос") + u" · "_s + l10n::tr("Завершён"), u"A, B, C +1"_s},
         {},
         true},
        {"own open poll", open, true, {add, close}, {retract}, false},
        {"another's poll", open, false, {add}, {close}, false},
        {"twelve options", twelve, false, {}, {add}, false},
        {"eleven options", eleven, false, {add}, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PollBubbleLayout L = layoutOf(pollMessage(c.poll), {}, c.own);
        const QStringList shown = texts(L);
        for (const QString &t : c.has) EXPECT_TRUE(shown.contains(t)) << t.toStdString();
        for (const QString &t : c.hasNot) EXPECT_FALSE(shown.contains(t)) << t.toStdString();
        EXPECT_EQ(L.results, c.results);
        if (c.results) {
            // Result rows take no option taps; empty polls draw empty bars.
            EXPECT_FALSE(taps(L).contains(PollTap::option));
            EXPECT_EQ(L.bars.size(), size_t(c.poll.options.size()));
        }
        EXPECT_GT(L.size.height(), 0);
        EXPECT_LE(L.size.width(), 300);
    }
    // Zero voters: every bar is empty.
    for (const PollBubbleLayout::Bar &bar : layoutOf(pollMessage(closedEmpty)).bars) EXPECT_EQ(bar.fraction, 0);
    // A quiz marks the right answer green and the user's wrong one red.
    QList<PollBubbleLayout::MarkKind> marks;
    for (const PollBubbleLayout::Mark &m : layoutOf(pollMessage(quiz)).marks) marks << m.kind;
    // Comparing the whole list also proves that o3, neither chosen nor correct, gets no mark, and
    // that marks come in row order.
    EXPECT_EQ(marks, QList({PollBubbleLayout::MarkKind::wrong, PollBubbleLayout::MarkKind::right}));
}

TEST(PollBubble, VoteButtonFollowsTheTicks) {
    PollData p;
    p.question = u"Q"_s;
    p.options = {opt(u"o1"_s), opt(u"o2"_s)};
    p.multiple = true;
    const Message m = pollMessage(p);
    PollBubbleLayout L = layoutOf(m);
    // Without ticks the button is still laid out but disabled, and it leaves no hit area, so a
    // click on it reaches no tap at all.
    ASSERT_TRUE(L.voteButton);
    EXPECT_FALSE(L.voteEnabled);
    EXPECT_FALSE(taps(L).contains(PollTap::vote));
    L = layoutOf(m, PollViewState{{u"o2"_s}, false, {}});
    EXPECT_TRUE(L.voteEnabled);
    EXPECT_TRUE(taps(L).contains(PollTap::vote));
    int ticked = 0;
    for (const PollBubbleLayout::Mark &mark : L.marks) ticked += mark.ticked ? 1 : 0;
    EXPECT_EQ(ticked, 1);
    // The add row shows its field, confirm and cancel; a closed poll keeps none of it.
    L = layoutOf(m, PollViewState{{}, true, {}});
    ASSERT_TRUE(L.addBox);
    EXPECT_TRUE(L.addPlaceholder);
    EXPECT_TRUE(taps(L).contains(PollTap::addConfirm));
    EXPECT_TRUE(taps(L).contains(PollTap::addCancel));
    p.closed = true;
    // The view state still says the add row is open; the closed poll must win over it.
    EXPECT_FALSE(layoutOf(pollMessage(p), PollViewState{{}, true, {}}).addBox);
}

TEST(PollBubble, ColumnWidthIsClamped) {
    // The three widths cover the cap of 300, a value between the limits, and the floor of 160,
    // which holds even when the given width of 100 is smaller than the column.
    EXPECT_EQ(PollBubble::columnWidth(1280), 300);
    EXPECT_EQ(PollBubble::columnWidth(300), 228);
    EXPECT_EQ(PollBubble::columnWidth(100), 160);
}

TEST(PollBubble, ShuffleIsFixedPerMessageAndOnlyForVoteRows) {
    const Message m = pollMessage(shuffled());
    // The golden order of the id "m1": the same in every process and on every build.
    const QString golden = orderOf(m);
    // The order is written out as a literal, so a change to the seed or to the shuffle fails here
    // even if it is consistent within one run. Pinning the seed separately below tells which of
    // the two moved.
    EXPECT_EQ(golden, u"f,e,d,a,c,b"_s);
    EXPECT_EQ(orderOf(m), golden);
    // Without an id the question seeds it; result rows keep the poll's own order.
    EXPECT_NE(orderOf(pollMessage(shuffled(), false, std::nullopt)), u"a,b,c,d,e,f"_s);
    QStringList results;
    for (const PollOption &o : PollBubble::_displayOptions(m, false)) results << o.id;
    EXPECT_EQ(results.join(u','), u"a,b,c,d,e,f"_s);
    EXPECT_EQ(PollBubble::shuffleSeed(u"m1"_s), 0x08a98b07b5509b6bULL);

    // A second process, whose string hashing is seeded afresh, draws the same order.
    if (qEnvironmentVariableIsSet("HADREL_POLL_ORDER_CHILD")) return;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HADREL_POLL_ORDER_CHILD"_s, u"1"_s);
    env.insert(u"QT_HASH_SEED"_s, u"12345"_s);
    child.setProcessEnvironment(env);
    // The filter limits the child to PrintShuffle, so it cannot run this test and start a process
    // of its own.
    child.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=PollBubble.PrintShuffle"_s});
    ASSERT_TRUE(child.waitForFinished(60'000));
    // The child's output also carries the test runner's own lines, hence a search for "order="
    // plus the order and not a comparison of the whole text.
    EXPECT_TRUE(QString::fromUtf8(child.readAllStandardOutput()).contains(u"order="_s + golden));
}

TEST(PollBubble, PrintShuffle) {
    // The child's half of the check above; prints nothing unless asked to.
    if (!qEnvironmentVariableIsSet("HADREL_POLL_ORDER_CHILD")) return;
    // This must build the same message as the parent does, with the default id "m1"; any other
    // input would make the two orders incomparable.
    std::cout << "order=" << orderOf(pollMessage(shuffled())).toStdString() << std::endl;
}

}  // namespace poll_bubble_test
