#include "util/search_match.h"

#include <gtest/gtest.h>

namespace search_match_test {

namespace {

const QString kEllipsis(QChar(0x2026));

Chat chat(const QString &id, const QString &name, const QString &peer = QString()) {
    Chat c;
    c.id = id;
    c.name = name;
    c.peerId = peer;
    return c;
}

Message text(const QString &id, const QString &body) {
    Message m;
    if (!id.isEmpty()) m.id = id;
    m.text = body;
    return m;
}

QStringList ids(const QList<Chat> &chats) {
    QStringList out;
    for (const Chat &c : chats) out << c.id;
    return out;
}

QStringList ids(const QList<MessageHit> &hits) {
    QStringList out;
    for (const MessageHit &h : hits) out << h.chatId + QLatin1Char('/') + h.message.id.value_or(QString());
    return out;
}

// A text of `n` letters "a".."z" repeated, so that positions are easy to read off.
QString letters(qsizetype n) {
    QString out;
    for (qsizetype i = 0; i < n; ++i) out += QChar(u'a' + char16_t(i % 26));
    return out;
}

TEST(SearchMatch, ChatsMatchByNameThenByPeer) {
    const QList<Chat> chats = {chat("c1", "Book club"), chat("dm_1", "Vera", "u7"), chat("c3", "@team news"),
                               chat("dm_2", "Max", "gone")};
    QHash<QString, UserResult> users;
    users.insert("u7", UserResult{.id = "u7", .name = "Vera Okonkwo"});
    const struct {
        const char *query;
        QStringList expected;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"o", {"c1", "dm_1"}},     // one character finds chats
        {" OK ", {"c1", "dm_1"}},  // trimmed, case-insensitive; the peer's name counts
        {"u7", {"dm_1"}},          // the peer's user id counts
        {"@team", {"c3"}},         // an at sign is matched literally
        {"gone", {}},              // a peer not among the users matches by name only
    };
    for (const auto &c : cases) EXPECT_EQ(ids(matchChats(chats, users, c.query)), c.expected) << c.query;
}

TEST(SearchMatch, MessagesNeedTwoCharactersAndStopAtFifty) {
    QHash<QString, QList<Message>> timelines;
    timelines.insert("a", {text("a1", "Hello there"), text("a2", "no"), text("a3", "HELLO again")});
    EXPECT_TRUE(matchLocalMessages(timelines, " h ").isEmpty()) << "one character after trimming";
    EXPECT_EQ(ids(matchLocalMessages(timelines, " He ")), QStringList({"a/a3", "a/a1"})) << "newest first";
    timelines["a"].append(text("a4", "mail @he"));
    EXPECT_EQ(ids(matchLocalMessages(timelines, "@he")), QStringList({"a/a4"}));

    QHash<QString, QList<Message>> many;
    QList<Message> first, second;
    for (int i = 0; i < 30; ++i) first.append(text(QString("f%1").arg(i), "match"));
    for (int i = 0; i < 30; ++i) second.append(text(QString("s%1").arg(i), "match"));
    Message noText;
    first.append(noText);
    many.insert("x", first);
    many.insert("y", second);
    const QList<MessageHit> hits = matchLocalMessages(many, "match");
    ASSERT_EQ(hits.size(), 50);
    // All of the first chat in map order, newest first, before any of the next one.
    const QString firstChat = many.cbegin().key();
    for (int i = 0; i < 30; ++i) EXPECT_EQ(hits[i].chatId, firstChat) << i;
    EXPECT_EQ(hits[0].message.id, firstChat == "x" ? QString("f29") : QString("s29")) << "the text-less one skipped";
    EXPECT_NE(hits[30].chatId, firstChat);
}

TEST(SearchMatch, MergeKeepsServerOrderAndDropsKnownLocalHits) {
    const QList<MessageHit> server = {{"c1", text("m1", "a")}, {"c2", text("", "b")}, {"c1", text("m2", "c")}};
    const QList<MessageHit> local = {{"c1", text("m2", "c")}, {"c3", text("", "d")}, {"c1", text("m9", "e")}};
    EXPECT_EQ(ids(mergeMessageHits(local, server)), QStringList({"c1/m1", "c2/", "c1/m2", "c3/", "c1/m9"}));
}

TEST(SearchMatch, SnippetCutsAroundTheFirstMatch) {
    // The query occurs once, at 10 and at 60.
    const QString hundred = QString(10, u'a') + "qzqz" + QString(86, u'a');
    const QString seventy = QString(60, u'a') + "qzqz" + QString(6, u'a');
    const struct {
        QString text;
        QString query;
        QString expected;
    } cases[] = {
        {hundred, "QZQZ", hundred.left(38) + kEllipsis},  // at 10: nothing in front
        {seventy, "qzqz", kEllipsis + seventy.mid(36)},   // near the end: nothing behind
        {letters(48), "zzz", letters(48)},                // no match, short enough
        {letters(49), "zzz", letters(48) + kEllipsis},
        {letters(49), "", letters(48) + kEllipsis},
        {"Short TEXT", "text", "Short TEXT"},
    };
    for (const auto &c : cases) EXPECT_EQ(snippet(c.text, c.query), c.expected) << c.text.toStdString();
}

TEST(SearchMatch, SnippetPositionsStayOnTheTextAndCharactersStayWhole) {
    // "İ" is one letter: lower-casing the whole text would shift the match by one unit per "İ".
    const QString turkish = QString(30, QChar(0x0130)) + "needle" + QString(30, u'x');
    EXPECT_EQ(snippet(turkish, "NEEDLE"),
              kEllipsis + QString(24, QChar(0x0130)) + "needle" + QString(24, u'x') + kEllipsis);
    EXPECT_TRUE(foldedContains(QString("İstanbul"), normalizedQuery("istan")));

    const QString emoji = QString::fromUtf8("😀");
    // An emoji across each cut: before the excerpt, behind it and at the 48-unit head.
    const QString front = letters(3) + emoji + letters(23) + "key" + letters(40);  // the cut 24 before falls at 4
    const QString frontCut = snippet(front, "key");
    EXPECT_TRUE(frontCut.startsWith(kEllipsis + emoji)) << frontCut.toStdString();

    const QString back = letters(10) + "key" + letters(23) + emoji + letters(10);
    const QString backCut = snippet(back, "key");
    EXPECT_TRUE(backCut.endsWith(emoji + kEllipsis)) << backCut.toStdString();

    const QString head = letters(47) + emoji + letters(5);
    EXPECT_EQ(snippet(head, "zzz"), letters(47) + emoji + kEllipsis);
    for (const QString &cut : {frontCut, backCut, snippet(head, "zzz")})
        for (qsizetype i = 0; i < cut.size(); ++i)
            EXPECT_FALSE(cut[i].isLowSurrogate() && (i == 0 || !cut[i - 1].isHighSurrogate())) << i;
}

}  // namespace

}  // namespace search_match_test
