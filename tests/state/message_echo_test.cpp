// The echo matcher between a local send and its server copy, and the direct-chat ids.

#include "state/message_echo.h"

#include <gtest/gtest.h>

#include <functional>

namespace message_echo_test {

namespace {

// Both builders stamp this time, so a pair lies zero seconds apart unless a case shifts one side.
constexpr qint64 kNoon = 1'750'000'000;

// An unconfirmed send: it has a client key but no server id. Cases start from this matching half
// and change what they test.
Message local(const QString &text = QStringLiteral("hello")) {
    Message m;
    m.clientKey = QStringLiteral("k1");
    m.out = true;
    m.text = text;
    m.timeUnix = kNoon;
    return m;
}

// The server copy has an id but no client key, so a match with local() has to rest on content,
// direction and time.
Message server(const QString &text = QStringLiteral("hello")) {
    Message m;
    m.id = QStringLiteral("s1");
    m.out = true;
    m.text = text;
    m.timeUnix = kNoon;
    return m;
}

// The text is empty and the status says "uploading", which leaves the file's address as what the
// cases vary.
Message uploading(const QString &url) {
    Message m = local(QString());
    m.status = QStringLiteral("uploading");
    m.media = {MediaFile{.isImage = true, .url = url}};
    return m;
}

// Works on its own copy of the message. A nullopt address still leaves one image in the list, so
// the file counts while its address is unknown.
Message withMedia(Message m, const std::optional<QString> &url) {
    m.media = {MediaFile{.isImage = true, .url = url}};
    return m;
}

}  // namespace

TEST(MessageEcho, Boundaries) {
    struct Case {
        const char *name;
        // Both sides are functions, so the loop builds fresh messages for each row. Rows that
        // capture by reference use the two lambdas below, which must therefore be declared before
        // the table.
        std::function<Message()> local;
        std::function<Message()> server;
        bool echo;
    };
    // A time of 0 means unknown: the row with local time 0 and a server time 9999 s past kNoon
    // still expects a match.
    const auto at = [](Message m, qint64 t) {
        m.timeUnix = t;
        return m;
    };
    const auto sticker = [](Message m, const QString &s) {
        m.sticker = s;
        return m;
    };
    // The time window includes both ends: a shift of 120 s matches and 121 s does not, earlier or
    // later. Text is compared without outer blanks but with letter case. For uploads the file's
    // path decides instead: "/media/p.jpg" matches "/media/p.jpg?sig=abc&e=1", even 9999 s apart,
    // while a local "file:" address never stands for a server file.
    const std::vector<Case> cases = {
        {"same text and time", [] { return local(); }, [] { return server(); }, true},
        {"120 s later", [] { return local(); }, [&] { return at(server(), kNoon + 120); }, true},
        {"121 s later", [] { return local(); }, [&] { return at(server(), kNoon + 121); }, false},
        {"120 s earlier", [] { return local(); }, [&] { return at(server(), kNoon - 120); }, true},
        {"121 s earlier", [] { return local(); }, [&] { return at(server(), kNoon - 121); }, false},
        {"server time unknown", [] { return local(); }, [&] { return at(server(), 0); }, true},
        {"local time unknown", [&] { return at(local(), 0); }, [&] { return at(server(), kNoon + 9999); }, true},
        {"blanks at either end", [] { return local("hello "); }, [] { return server("  hello"); }, true},
        {"letter case differs", [] { return local("Hello"); }, [] { return server("hello"); }, false},
        {"incoming server copy", [] { return local(); },
         [] {
             // Text and time still agree here, so the direction alone has to reject the pair.
             Message m = server();
             m.out = false;
             return m;
         },
         false},
        {"local already confirmed",
         [] {
             // A local message that already has an id was matched to its own server message, so a
             // second one with equal text must not claim it.
             Message m = local();
             m.id = QStringLiteral("s0");
             return m;
         },
         [] { return server(); }, false},
        {"other thread", [] { return local(); },
         [] {
             // The same words posted inside a thread are a different message from those in the
             // main timeline.
             Message m = server();
             m.threadRootId = QStringLiteral("root");
             return m;
         },
         false},
        {"sticker vs another sticker", [&] { return sticker(local(""), "tlv:a"); },
         [&] { return sticker(server(""), "tlv:b"); }, false},
        {"same sticker", [&] { return sticker(local(""), "tlv:a"); }, [&] { return sticker(server(""), "tlv:a"); },
         true},
        {"sticker vs GIF", [&] { return sticker(local(""), "tlv:a"); },
         [] {
             // Both texts are empty, so comparing text alone would take the GIF for the sticker's
             // copy.
             Message m = server("");
             m.gif = GifData{.id = QStringLiteral("g"), .url = QStringLiteral("https://x/g.gif")};
             return m;
         },
         false},
        {"voice vs text",
         [] {
             // Empty text equals empty text, so the voice part has to make the difference.
             Message m = local("");
             m.voice = VoiceData{};
             return m;
         },
         [] { return server(""); }, false},
        {"upload with a local path", [] { return uploading("file:///tmp/p.jpg"); },
         [] { return withMedia(server(""), QStringLiteral("file:///tmp/p.jpg")); }, false},
        {"upload with its server path and a signing query", [] { return uploading("/media/p.jpg"); },
         [] { return withMedia(server(""), QStringLiteral("/media/p.jpg?sig=abc&e=1")); }, true},
        {"upload against a file without an address", [] { return uploading("/media/p.jpg"); },
         [] { return withMedia(server(""), std::nullopt); }, false},
        {"upload: time not compared", [] { return uploading("/media/p.jpg"); },
         [&] { return at(withMedia(server(""), QStringLiteral("/media/p.jpg")), kNoon + 9999); }, true},
        {"upload without a client key",
         [] {
             // Address and status are those of the matching upload row; removing the key is what
             // turns the result to false.
             Message m = uploading("/media/p.jpg");
             m.clientKey.reset();
             return m;
         },
         [] { return withMedia(server(""), QStringLiteral("/media/p.jpg")); }, false},
        {"media count differs", [] { return local(""); },
         [] { return withMedia(server(""), QStringLiteral("/media/p.jpg")); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(optimisticOutgoingEcho(c.local(), c.server()), c.echo);
    }
}

// The page confirms "b" and also brings "zzz", which no local message matches. Only "b" is
// dropped, "zzz" is not added, and "a" and "c" keep their order.
TEST(MessageEcho, WithoutEchoedLocalsKeepsOrderOfTheRest) {
    const QList<Message> locals = {local("a"), local("b"), local("c")};
    const QList<Message> page = {server("b"), server("zzz")};
    QStringList kept;
    for (const Message &m : withoutEchoedLocals(locals, page)) kept << *m.text;
    EXPECT_EQ(kept, (QStringList{"a", "c"}));
    EXPECT_TRUE(withoutEchoedLocals({}, page).isEmpty());
}

// The id must not depend on who opens the chat, so the two user ids are sorted as text: "u10"
// comes before "u2" because '1' sorts before '2'.
TEST(DirectChatIds, BuildAndRead) {
    EXPECT_EQ(directChatId("u2", "u10"), "dm_u10_u2");  // plain text order, not numeric
    EXPECT_EQ(directChatId("u10", "u2"), "dm_u10_u2");
    EXPECT_EQ(savedChatIdFor("u7"), "dm_u7_u7");

    struct Case {
        QString chatId;
        QString me;
        std::optional<QString> peer;
    };
    // User ids may hold "_", so cutting at the first underscore is not enough: "dm_a_a_b" read by
    // "a" gives "a_b", and read by "a_b" gives "a". A reader who is not in the id, an empty reader
    // or another prefix gives no peer, while the saved chat gives the reader back.
    const std::vector<Case> cases = {
        {"dm_a_b", "a", QStringLiteral("b")},
        {"dm_a_b", "b", QStringLiteral("a")},
        {directChatId("x_1", "x_2"), "x_1", QStringLiteral("x_2")},  // ids holding "_"
        {directChatId("x_1", "x_2"), "x_2", QStringLiteral("x_1")},
        {directChatId("a", "a_b"), "a", QStringLiteral("a_b")},
        {directChatId("a", "a_b"), "a_b", QStringLiteral("a")},
        {savedChatIdFor("me"), "me", QStringLiteral("me")},
        {"dm_a_b", "c", std::nullopt},
        {"dm_a_b", "", std::nullopt},
        {"grp_a_b", "a", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.chatId + " / " + c.me).toStdString());
        EXPECT_EQ(directChatPeer(c.chatId, c.me), c.peer);
    }
}

}  // namespace message_echo_test
