// The phone conversation screen on a real window state, offscreen: the keyboard and header-height
// rules, the header snapshot and its buttons, back inside a topic, the composer area over a
// topic list, and what message traffic rebuilds.

#include "features/mobile/mobile_chat_screen.h"
#include "features/mobile/mobile_glass.h"
#include "features/chat/topics/topics_list.h"
#include "l10n/l10n.h"
#include "models/guild.h"
#include "platform/rtc/fake_rtc.h"
#include "platform/wake_lock/wake_lock.h"
#include "state/app_state.h"
#include "state/app_state_env.h"
#include "state/call_engine.h"
#include "state/discussion_state.h"
#include "state/guild_state.h"
#include "state/topics_state.h"
#include "state/typing_state.h"
#include "support/scripted_call_signaling.h"
#include "support/ui_test.h"
#include "theme/theme_tokens.h"

#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace mobile_chat_screen_test {

namespace {

using testing_support::pump;

// Builds a chat whose name equals its id, so a header title of "c1" means the plain chat name came
// through. kind stays empty, which the button table below treats as a direct chat. Ids go through
// fromLatin1, so keep them ASCII.
Chat chat(const char *id, qint64 unread = 0) {
    Chat c;
    c.id = QString::fromLatin1(id);
    c.name = QString::fromLatin1(id);
    c.unread = unread;
    return c;
}

// Messages built here share one clock time and seq 1; they differ in id, text and direction. An
// outgoing one keeps the default senderId, while an incoming one comes from "u_ann", the id the
// header rows also use as peerId.
Message msg(const QString &id, bool out) {
    Message m;
    m.id = id;
    m.out = out;
    m.text = QStringLiteral("text ") + id;
    m.time = QStringLiteral("12:00");
    m.timeUnix = QDateTime(QDate(2024, 3, 5), QTime(12, 0)).toSecsSinceEpoch();
    m.seq = 1;
    if (!out) m.senderId = QStringLiteral("u_ann");
    return m;
}

// Runs a real MobileChatScreen in a 420x800 window over an AppState whose platform services are
// fakes. By the time the constructor returns, the state is filled, the screen is built and shown,
// and the first frames have run, so a test can read counters as a baseline or click at once.
struct Screen {
    explicit Screen(std::function<void(AppState &)> arrange = {}) {
        window.resize(420, 800);
        AppStateEnv env;
        // The environment gets bare pointers to members of this fixture. rtc and wakeLock are
        // declared before window, so they are destroyed after it and outlive whatever the window
        // owns.
        env.rtcClient = &rtc;
        env.wakeLock = &wakeLock;
        // The factory hands ownership of the scripted service to its caller and keeps a raw
        // pointer for the tests. Until it has run, calls is null; afterwards the pointer is good
        // just as long as the new owner keeps the service.
        env.callSignaling = [this](AppState &) {
            auto scripted = std::make_unique<testing_support::ScriptedCallSignaling>();
            calls = scripted.get();
            return scripted;
        };
        state = new AppState(env, &window);
        state->settings.reduceMotion = true;
        // These are defaults that arrange may overwrite: chat c1 is open, holds one incoming and
        // one outgoing message, and counts as having its history loaded.
        state->chats = {chat("c1")};
        state->msgs["c1"] = {msg("m1", false), msg("m2", true)};
        state->sync.historyLoaded.insert("c1");
        state->openChat.activeChatId = "c1";
        // Runs after the defaults and before the screen exists, so arrange can edit chats[0] in
        // place and the screen's first build already sees the result. Changes made later need a
        // notify and settle() to reach the widgets. An empty function tests false and is skipped.
        if (arrange) arrange(*state);
        // The first callback is the one for leaving the conversation. Counting it in backs lets a
        // test tell a back that left the screen from one that just closed a topic.
        screen = new MobileChatScreen(
            *state, [this] { ++backs; }, {}, {}, {}, &window);
        screen->setGeometry(0, 0, 420, 800);
        window.show();
        settle();
    }
    // The screen works on a reference to the state, so it has to go before dispose(). Deleting it
    // here also takes it off the window's child list, so the window does not delete it a second
    // time.
    ~Screen() {
        delete screen;
        state->dispose();
    }
    // Takes four short turns rather than one long one, so that work queued while handling one turn
    // still gets a later turn before the test looks at the result.
    void settle() {
        for (int i = 0; i < 4; ++i) pump(std::chrono::milliseconds(5));
    }
    MobileChatHeader &header() { return *screen->header(); }
    // Looks a part up in what the header lays out at this moment. nullopt means the button is
    // absent, which is how the tests check for hidden buttons. The rectangle is in header
    // coordinates, so its centre can be clicked on the header directly. Ask again after a change,
    // since parts may move or vanish.
    std::optional<QRectF> part(MobileChatHeader::Part p) {
        for (const auto &[part, rect] : header().parts())
            if (part == p) return rect;
        return std::nullopt;
    }

    platform::FakeRtcClient rtc;
    platform::FakeWakeLock wakeLock;
    // Not owned. It is set by the callSignaling factory in the constructor, so check it for null
    // before use.
    testing_support::ScriptedCallSignaling *calls = nullptr;
    QWidget window;
    AppState *state = nullptr;
    MobileChatScreen *screen = nullptr;
    int backs = 0;
};

// Title and icon are decoded as UTF-8 because the tests pass Cyrillic and emoji; the id is plain
// ASCII.
TopicInfo topic(const char *id, const char *title, const char *icon) {
    TopicInfo t;
    t.id = QString::fromLatin1(id);
    t.title = QString::fromUtf8(title);
    t.icon = QString::fromUtf8(icon);
    return t;
}

}  // namespace

// Each row names just the fields it cares about and the rest keep their defaults, on both the
// input and the expected side. The gap is the largest of the three bottom insets while no keyboard
// shows, so 10, 20 and 14 give 20, and it is 8 once a keyboard shows. A window counts as resized
// where the view is taller than the media by the keyboard: 800 - 500 = 300. In the two short
// keyboard rows, height and lift add up to 40: 20 + 20 and 10 + 30.
TEST(MobileChatRules, KeyboardAndSafeArea) {
    struct Case {
        const char *name;
        ViewInsets in;
        ChatKeyboard out;
    };
    const Case cases[] = {
        {"this desktop: nothing", {}, {}},
        {"safe area only: the gap is the largest bottom inset",
         {.paddingBottom = 10, .viewPaddingBottom = 20, .gestureBottom = 14},
         {.safeBottom = 20, .gap = 20}},
        {"a window that resized for the keyboard: no screen padding, gap 8",
         {.keyboard = 300, .viewHeight = 800, .mediaHeight = 500, .paddingBottom = 34},
         {.resized = true, .safeBottom = 34, .keyboardShown = true, .gap = 8, .lift = 0, .screenPad = 0}},
        {"a full keyboard over a window that stays: padded by it, no lift",
         {.keyboard = 300, .viewHeight = 800, .mediaHeight = 800, .paddingBottom = 34},
         {.safeBottom = 34, .keyboardShown = true, .gap = 8, .lift = 0, .screenPad = 300}},
        {"a short keyboard under the safe area lifts by the difference",
         {.keyboard = 20, .viewHeight = 800, .mediaHeight = 800, .paddingBottom = 34},
         {.safeBottom = 34, .keyboardShown = true, .gap = 8, .lift = 20, .screenPad = 20}},
        {"only the platform's own inset shows the keyboard",
         {.paddingBottom = 34, .rawKeyboard = 10},
         {.safeBottom = 34, .keyboardShown = true, .gap = 8, .lift = 30}},
    };
    for (const Case &c : cases) EXPECT_EQ(chatKeyboardFor(c.in), c.out) << c.name;
}

// The first argument is added as it is, and each flag adds a fixed strip to the 56 px bar: 108 -
// 56 = 52, 110 - 56 = 54 and 106 - 56 = 50. The last line checks that they simply add up: 20 + 56
// + 52 + 54 + 50 = 232.
TEST(MobileChatRules, HeaderHeights) {
    EXPECT_EQ(chatHeaderHeight(0, false, false, false), 56);
    EXPECT_EQ(chatHeaderHeight(0, true, false, false), 108);
    EXPECT_EQ(chatHeaderHeight(0, false, true, false), 110);
    EXPECT_EQ(chatHeaderHeight(0, false, false, true), 106);
    EXPECT_EQ(chatHeaderHeight(20, true, true, true), 20 + 56 + 52 + 54 + 50);
}

TEST(MobileChatRules, HeaderShrinkAndTheBlankBelowTheNewestRow) {
    // 600 px high, 28 below the rows: the newest row's leading edge times 600 is how far it sits up.
    EXPECT_EQ(headerShrinkFor(28.0 / 600, 28, 600, false), 0) << "at rest";
    EXPECT_EQ(headerShrinkFor((28.0 - 16) / 600, 28, 600, false), 0) << "16 px away: not yet";
    // The leading edge is a fraction of the height measured from the bottom, so it turns negative
    // once the row has slid below: (28 - 56) / 600 is about -0.047. That is 56 px away from rest
    // and gives half the shrink.
    EXPECT_DOUBLE_EQ(headerShrinkFor((28.0 - 56) / 600, 28, 600, false), 0.5);
    EXPECT_EQ(headerShrinkFor((28.0 - 200) / 600, 28, 600, false), 1);
    EXPECT_EQ(headerShrinkFor(std::nullopt, 28, 600, false), 1) << "the newest row scrolled out";
    // With reduced motion there are no values in between: 50 px away still gives 0 and 60 px gives
    // 1, on either side of the 56 px where the smooth version reaches one half.
    EXPECT_EQ(headerShrinkFor((28.0 - 50) / 600, 28, 600, true), 0) << "reduced motion snaps";
    EXPECT_EQ(headerShrinkFor((28.0 - 60) / 600, 28, 600, true), 1);
    // The limit is 24 px above the resting 28 and it is inclusive: an edge at 52 px counts as
    // blank, one at 51 px does not.
    EXPECT_TRUE(blankBelowNewest((28.0 + 24) / 600, 600, 28));
    EXPECT_FALSE(blankBelowNewest((28.0 + 23) / 600, 600, 28));
}

// A higher index is an older row, and within one row a smaller leading edge means the view moved
// towards older ones. The result has three states: nullopt leaves the pill as it is, true shows
// it, false hides it. A lastIndex of -1 stands for no earlier report. The last two rows differ
// just in the leading edge, 0.85 against 0.5, so that edge decides whether the separator counts as
// being at the very top.
TEST(MobileChatRules, DayPillDirection) {
    struct Case {
        const char *name;
        int lastIndex;
        double lastLeading;
        RowPosition top;
        bool separator;
        std::optional<bool> pill;
    };
    const Case cases[] = {
        {"first report: unchanged", -1, 0, {5, 0.9, 1.1}, false, std::nullopt},
        {"towards older rows shows it", 5, 0.9, {6, 0.9, 1.1}, false, true},
        {"the same row moving up (older) shows it", 5, 0.9, {5, 0.8, 1.0}, false, true},
        {"towards newer rows hides it", 6, 0.9, {5, 0.9, 1.1}, false, false},
        {"the day's own separator at the very top hides it", 5, 0.9, {6, 0.85, 1.0}, true, false},
        {"a separator lower down does not", 5, 0.9, {6, 0.5, 1.0}, true, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dayPillAfter(c.lastIndex, c.lastLeading, c.top, c.separator), c.pill) << c.name;
}

// The dark theme lays translucent white over the glass: alpha 128 is about 50 %, 158 about 62 %
// and 36 about 14 %. The light theme uses its own dim colour for text and icons, and a dark tint
// of alpha 20 for fills.
TEST(MobileChatRules, GlassColours) {
    const ThemeTokens dark(QColor(0x7C, 0x5C, 0xFF), AppTheme::dark, 1, QString(), 1.0);
    EXPECT_EQ(softWhite(dark), QColor(255, 255, 255, 128));
    EXPECT_EQ(glassIcon(dark), QColor(255, 255, 255, 158));
    EXPECT_EQ(onGlass(dark), QColor(255, 255, 255, 36));
    const ThemeTokens light(QColor(0x7C, 0x5C, 0xFF), AppTheme::light, 1, QString(), 1.0);
    EXPECT_EQ(softWhite(light), light.dim);
    EXPECT_EQ(glassIcon(light), light.dim);
    EXPECT_EQ(onGlass(light), QColor(20, 16, 34, 20));
}

// Works without a widget: each row edits a fresh state, takes Hdr::of once and checks that value.
// A new kind of chat needs just another row with its arrange and check.
TEST(MobileChatHeader, SnapshotOfTheActiveChat) {
    struct Case {
        const char *name;
        std::function<void(AppState &)> arrange;
        std::function<void(const Hdr &, const ThemeTokens &)> check;
    };
    const Case cases[] = {
        {"a direct chat online",
         [](AppState &s) {
             s.chats[0].online = true;
             s.chats[0].peerId = "u_ann";
             s.chats[0].emojiStatus = "⭐";
         },
         [](const Hdr &h, const ThemeTokens &t) {
             EXPECT_EQ(h.subtitle, l10n::tr("в сети"));
             EXPECT_EQ(h.subtitleColor, t.online);
             EXPECT_EQ(h.emojiStatus, "⭐");
             EXPECT_TRUE(h.allowsCalls);
             EXPECT_FALSE(h.opensInfo);
             EXPECT_EQ(h.peerId, "u_ann");
         }},
        {"a direct chat offline",
         [](AppState &s) {
             s.chats[0].peerId = "u_ann";
             // Relative to the current time, so the resulting text depends on when the test runs.
             // The check therefore asks for a non-empty subtitle and its colour, not for the
             // wording.
             s.chats[0].statusAt = QDateTime::currentSecsSinceEpoch() - 3600;
         },
         [](const Hdr &h, const ThemeTokens &t) {
             EXPECT_FALSE(h.subtitle.isEmpty());
             EXPECT_EQ(h.subtitleColor, softWhite(t));
         }},
        {"a group: soft subtitle even while online, opens info, no emoji status",
         [](AppState &s) {
             s.chats[0].group = true;
             s.chats[0].kind = "group";
             // Online and an emoji status are set on purpose. They would change a direct chat's
             // header, and the check proves that a group ignores both.
             s.chats[0].online = true;
             s.chats[0].emojiStatus = "⭐";
         },
         [](const Hdr &h, const ThemeTokens &t) {
             EXPECT_EQ(h.subtitleColor, softWhite(t));
             EXPECT_TRUE(h.opensInfo);
             EXPECT_TRUE(h.group);
             EXPECT_EQ(h.emojiStatus, QString());
         }},
        {"saved messages",
         [](AppState &s) {
             s.chats[0].saved = true;
             // The saved chat is described in two places, the flag on the chat and its id in
             // openChat, and both are set here. The chat's own name "c1" must then give way to the
             // translated title.
             s.openChat.savedChatId = "c1";
         },
         [](const Hdr &h, const ThemeTokens &) {
             EXPECT_EQ(h.title, l10n::tr("Избранное"));
             EXPECT_TRUE(h.isSaved);
             EXPECT_FALSE(h.allowsCalls);
         }},
        {"a typing line takes the accent", [](AppState &s) { s.typing().record("c1", "Ann", ""); },
         [](const Hdr &h, const ThemeTokens &t) { EXPECT_EQ(h.subtitleColor, t.accent); }},
        {"a guild text channel: its glyph, no call button",
         [](AppState &s) {
             s.chats[0].kind = "guild_text";
             s.chats[0].guildId = "g1";
         },
         [](const Hdr &h, const ThemeTokens &) {
             EXPECT_TRUE(h.guildChannel);
             EXPECT_EQ(h.channelGlyph, channelGlyphFor("guild_text"));
             EXPECT_FALSE(h.allowsCalls);
         }},
        {"a guild news channel",
         [](AppState &s) {
             s.chats[0].kind = "guild_news";
             s.chats[0].guildId = "g1";
         },
         [](const Hdr &h, const ThemeTokens &) {
             EXPECT_EQ(h.channelGlyph, channelGlyphFor("guild_news"));
             EXPECT_FALSE(h.allowsCalls);
         }},
        {"a guild voice channel",
         [](AppState &s) {
             s.chats[0].kind = "guild_voice";
             s.chats[0].guildId = "g1";
         },
         [](const Hdr &h, const ThemeTokens &) {
             EXPECT_EQ(h.channelGlyph, channelGlyphFor("guild_voice"));
             // Without these two inequalities the glyph checks would pass even if channelGlyphFor
             // returned one glyph for all three kinds.
             EXPECT_NE(channelGlyphFor("guild_voice"), channelGlyphFor("guild_text"));
             EXPECT_NE(channelGlyphFor("guild_news"), channelGlyphFor("guild_text"));
         }},
        {"a channel opens info and has no call button", [](AppState &s) { s.chats[0].kind = "channel"; },
         [](const Hdr &h, const ThemeTokens &) {
             EXPECT_TRUE(h.opensInfo);
             EXPECT_FALSE(h.allowsCalls);
         }},
        {"a topic: its emoji and title, the chat's name and the plural count",
         [](AppState &s) {
             s.chats[0].topicsEnabled = true;
             s.chats[0].name = "Форум";
             Message a = msg("t1", false), b = msg("t2", false);
             // Both messages belong to the topic's thread, which gives the count in the subtitle
             // something to count. The check stops at the prefix before the count.
             a.threadRootId = b.threadRootId = "tp";
             s.msgs["c1"] = {a, b};
             // Being inside a topic is spread over three fields: the topic, the chat it belongs to
             // and the thread root. They have to agree, here on "tp" and "c1"; the back test
             // further down sets the same three.
             s.topics().activeTopic = topic("tp", "Новости", "📰");
             s.topics().activeTopicChatId = "c1";
             s.admin.threadRootId = "tp";
         },
         [](const Hdr &h, const ThemeTokens &t) {
             EXPECT_TRUE(h.isThread);
             EXPECT_EQ(h.title, QString::fromUtf8("📰 Новости"));
             EXPECT_TRUE(h.subtitle.startsWith(QString::fromUtf8("Форум · "))) << h.subtitle.toStdString();
             EXPECT_TRUE(h.titleOpensTopic);
             EXPECT_EQ(h.subtitleColor, softWhite(t));
         }},
        {"the general topic",
         [](AppState &s) {
             s.chats[0].topicsEnabled = true;
             // The general topic has no thread root of its own. The chat id alone marks it, and
             // the header must still report a thread with a title that opens the topic.
             s.topics().generalChatId = "c1";
         },
         [](const Hdr &h, const ThemeTokens &) {
             EXPECT_TRUE(h.isThread);
             EXPECT_EQ(h.title, l10n::tr("Общая"));
             EXPECT_TRUE(h.titleOpensTopic);
         }},
        {"a post's comments without any",
         [](AppState &s) {
             s.chats[0].kind = "channel";
             s.admin.threadRootId = "m1";
             // The thread root and the discussion's root message are both m1, and no messages are
             // stored for c1, so the subtitle is the text for an empty discussion. Unlike a topic,
             // the title here opens nothing.
             s.discussion().active = DiscussionInfo{.groupId = "c1", .rootMessageId = "m1"};
         },
         [](const Hdr &h, const ThemeTokens &) {
             EXPECT_TRUE(h.isThread);
             EXPECT_EQ(h.title, l10n::tr("Обсуждение"));
             EXPECT_EQ(h.subtitle, l10n::tr("Пока нет комментариев"));
             EXPECT_FALSE(h.titleOpensTopic);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new state for each row keeps one row's typing line, topic or discussion from leaking
        // into the next.
        AppState state;
        state.chats = {chat("c1")};
        state.openChat.activeChatId = "c1";
        c.arrange(state);
        c.check(Hdr::of(state), *state.tokens());
        state.dispose();
    }
}

// Counts direct rows and guild channels together: 2 + 3 from the unmuted chats and 4 from the
// unmuted text channel. Each row left out has its own unread number, so a wrong total tells which
// one slipped in: 7 muted, 5 archived, 9 open, 6 voice, 8 muted channel.
TEST(MobileChatHeader, UnreadElsewhereAndItsBadge) {
    AppState state;
    Chat muted = chat("muted", 7), archived = chat("archived", 5), open = chat("open", 9);
    muted.mute = true;
    archived.archived = true;
    state.chats = {chat("a", 2), chat("b", 3), muted, archived, open};
    state.openChat.activeChatId = "open";
    GuildSnapshot g;
    Chat text = chat("gch_t", 4), voice = chat("gch_v", 6), quiet = chat("gch_q", 8);
    text.kind = "guild_text";
    voice.kind = "guild_voice";
    quiet.kind = "guild_text";
    quiet.mute = true;
    g.channels = {text, voice, quiet};
    state.guilds().snapshots.insert("g1", g);
    EXPECT_EQ(unreadElsewhere(state), 2 + 3 + 4) << "muted, archived, voice and the open chat left out";
    // Raising the first chat from 2 to 91 moves the sum to 91 + 3 + 4 = 98, so unreadElsewhere
    // itself does not cap. The cap sits in tabBadgeText, which keeps 99 and turns 100 into "99+".
    state.chats[0].unread = 91;
    EXPECT_EQ(unreadElsewhere(state), 98);
    EXPECT_EQ(tabBadgeText(99), "99");
    EXPECT_EQ(tabBadgeText(100), "99+");
    EXPECT_EQ(tabBadgeText(0), "");
    state.dispose();
}

// The first half checks which buttons each kind of chat gets; the second half clicks them in a
// direct chat, where a short tap must start a voice call and a long press a video call.
TEST(MobileChatHeader, ButtonsAndCalls) {
    struct Case {
        const char *name;
        const char *kind;
        bool call;
    };
    const Case cases[] = {
        {"a direct chat", "", true},
        {"a channel", "channel", false},
        {"a guild text channel", "guild_text", false},
        {"a guild news channel", "guild_news", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Screen s([&](AppState &a) {
            a.chats[0].kind = QString::fromLatin1(c.kind);
            if (QString::fromLatin1(c.kind).startsWith("guild")) a.chats[0].guildId = "g1";
        });
        EXPECT_EQ(s.part(MobileChatHeader::Part::call).has_value(), c.call);
        EXPECT_TRUE(s.part(MobileChatHeader::Part::search).has_value());
    }
    Screen s;
    // Dereferenced without a check, which relies on a direct chat having the call button, as the
    // first row of the table expects. The point is in header coordinates and is reused for the
    // clicks below.
    const QPoint call = s.part(MobileChatHeader::Part::call)->center().toPoint();
    // Nothing of the screen lies over the header or the composer.
    const QPoint inScreen = s.header().mapTo(s.screen, call);
    // childAt returns the deepest child at a point. Getting the header itself shows that nothing
    // covers the button, and that the button is part of the header rather than a child widget.
    EXPECT_EQ(s.screen->childAt(inScreen), &s.header()) << s.screen->childAt(inScreen)->metaObject()->className();
    const QPoint composer = s.screen->composer()->mapTo(s.screen, s.screen->composer()->rect().center());
    // The composer has children of its own, so a hit on one of them counts as well as a hit on the
    // composer itself.
    EXPECT_TRUE(s.screen->composer()->isAncestorOf(s.screen->childAt(composer)) ||
                s.screen->childAt(composer) == s.screen->composer())
        << s.screen->childAt(composer)->metaObject()->className() << " "
        << s.screen->childAt(composer)->objectName().toStdString();
    // Asking for the call engine makes sure the signaling factory has run and s.calls is set
    // before the lambda below reads through it.
    s.state->calls();
    ASSERT_NE(s.calls, nullptr);
    // Reads the log anew on each call and keeps just the StartCall lines, so other signaling
    // traffic does not disturb the counts.
    const auto starts = [&] {
        QStringList lines;
        for (const QString &line : s.calls->sent)
            if (line.startsWith(QLatin1String("StartCall"))) lines << line;
        return lines;
    };
    QTest::mouseClick(&s.header(), Qt::LeftButton, {}, call);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !starts().isEmpty(); }));
    EXPECT_EQ(starts().value(0), "StartCall c1") << "a tap starts a voice call";
    // Let the first call end (the scripted service has no media server to offer) before the next.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return !s.state->call() || s.state->call()->phase == QLatin1String("ended"); }));
    pump(std::chrono::milliseconds(1200));
    // Press and release are sent apart with 560 ms between them and no movement, which has to
    // register as a long press.
    QTest::mousePress(&s.header(), Qt::LeftButton, {}, call);
    pump(std::chrono::milliseconds(560));
    QTest::mouseRelease(&s.header(), Qt::LeftButton, {}, call);
    ASSERT_TRUE(testing_support::waitUntil([&] { return starts().size() >= 2; }));
    // The wait above ends as soon as the second line appears. These extra 50 ms give a stray tap
    // from the release time to add a third line, which the exact comparison below would catch.
    pump(std::chrono::milliseconds(50));
    EXPECT_EQ(starts(), (QStringList{"StartCall c1", "StartCall c1 video"})) << "the long press's release is no tap";
    // The magnifier opens the in-chat search and closes it again.
    QTest::mouseClick(&s.header(), Qt::LeftButton, {}, s.part(MobileChatHeader::Part::search)->center().toPoint());
    EXPECT_TRUE(s.state->search.inChatSearchOpen);
}

TEST(MobileChatScreen, BackInsideATopicLeavesTheTopicFirst) {
    Screen s([](AppState &a) {
        a.chats[0].topicsEnabled = true;
        a.topics().activeTopic = topic("tp", "Новости", "📰");
        a.topics().activeTopicChatId = "c1";
        a.admin.threadRootId = "tp";
    });
    // Stops here if the topic did not open, since the first back would then leave the conversation
    // and the checks below would mislead.
    ASSERT_TRUE(s.header().hdr().isThread);
    QTest::mouseClick(&s.header(), Qt::LeftButton, {}, s.part(MobileChatHeader::Part::back)->center().toPoint());
    s.settle();
    EXPECT_FALSE(s.state->topics().inTopic());
    EXPECT_EQ(s.state->active(), "c1") << "the conversation stays";
    EXPECT_EQ(s.backs, 0);
    ASSERT_FALSE(s.header().hdr().isThread);
    QTest::mouseClick(&s.header(), Qt::LeftButton, {}, s.part(MobileChatHeader::Part::back)->center().toPoint());
    EXPECT_EQ(s.backs, 1) << "the second back leaves the conversation";
    // The screen's back does the same: a topic first.
    s.state->topics().activeTopic = topic("tp", "Новости", "📰");
    s.state->topics().activeTopicChatId = "c1";
    s.state->admin.threadRootId = "tp";
    // Called straight after the three fields are set again, with no notify in between, so back()
    // has to decide from the state and not from what the header last drew. backs staying at 1
    // shows that the topic took this one.
    s.screen->back();
    EXPECT_EQ(s.backs, 1);
    EXPECT_FALSE(s.state->topics().inTopic());
}

// A chat with topics enabled and no topic chosen shows the list of topics in place of the
// messages. There is nothing to write to yet, so the composer is hidden, but its area keeps the
// height of the gap to stay clear of the bottom inset.
TEST(MobileChatScreen, TheTopicListLeavesAnEmptyComposerAreaOfTheGap) {
    Screen s([](AppState &a) { a.chats[0].topicsEnabled = true; });
    ASSERT_TRUE(s.state->topics().showList());
    EXPECT_TRUE(s.screen->topicsList()->isVisible());
    EXPECT_FALSE(s.screen->messageList()->isVisible());
    EXPECT_FALSE(s.screen->composer()->isVisible());
    EXPECT_EQ(s.screen->composerArea()->height(), int(s.screen->keyboard().gap));
    // New insets apply at once, without a settle(): a bottom padding of 24 is the largest inset,
    // so both the gap and the area become 24.
    s.screen->setViewInsets({.paddingBottom = 24});
    EXPECT_EQ(s.screen->composerArea()->height(), 24);
    EXPECT_TRUE(s.part(MobileChatHeader::Part::topics).has_value()) << "the topics menu button";
}

TEST(MobileChatScreen, MessageTrafficRebuildsNeitherHeaderNorComposer) {
    Screen s;
    // Baselines are taken after the constructor has settled, so the builds of the first frames do
    // not count. The checks below compare against them and not against fixed numbers.
    const int header = s.header().redraws(), column = s.screen->headerColumnBuilds(),
              composer = s.screen->composerBuilds();
    for (int i = 0; i < 5; ++i) {
        s.state->msgs["c1"].append(msg(QStringLiteral("n%1").arg(i), i % 2 == 0));
        // The list was changed in place, so the change has to be announced. Settling inside the
        // loop makes each of the five messages an update of its own; otherwise several could merge
        // and hide a rebuild per message.
        s.state->_bumpMsgs();
        s.state->notify();
        s.settle();
    }
    EXPECT_EQ(s.header().redraws(), header);
    EXPECT_EQ(s.screen->headerColumnBuilds(), column);
    EXPECT_EQ(s.screen->composerBuilds(), composer);
    // A bar that shows does rebuild the column, once.
    s.state->openChatSearch();
    s.settle();
    EXPECT_EQ(s.screen->headerColumnBuilds(), column + 1);
    EXPECT_EQ(s.screen->composerBuilds(), composer);
}

// A redraw must follow from a changed header snapshot, not from the notify. The three steps are
// nothing changed, a new badge list, and an equal list assigned again; the last shows that lists
// are compared by value.
TEST(MobileChatHeader, ChangedNameBadgesRedrawTheHeaderOnce) {
    Screen s;
    const int before = s.header().redraws();
    s.state->notify();
    s.settle();
    EXPECT_EQ(s.header().redraws(), before) << "an unchanged snapshot redraws nothing";
    s.state->chats[0].nameBadges = {"early"};
    s.state->notify();
    s.settle();
    EXPECT_EQ(s.header().redraws(), before + 1);
    EXPECT_EQ(s.header().hdr().nameBadges, QStringList{"early"});
    s.state->chats[0].nameBadges = {"early"};  // the same list again
    s.state->notify();
    s.settle();
    EXPECT_EQ(s.header().redraws(), before + 1);
}

}  // namespace mobile_chat_screen_test
