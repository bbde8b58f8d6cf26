// Gallery views of the phone conversation screen: a direct chat, a group, a topic's thread
// header, the search, pinned and tag bars, a list scrolled back (compact header, day pill,
// scroll-down badge), the greeting, the placeholders, a row pulled to reply, selection and the
// date calendar; each in both themes.

#include "gallery.h"

#include "src/features/chat/bubble/message_bubble.h"
#include "src/features/mobile/mobile_chat_screen.h"
#include "src/models/account.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"
#include "src/state/topics_state.h"
#include "src/widgets/virtual_list.h"

#include <QCoreApplication>
#include <QDateTime>

namespace phone_chat_views {

namespace {

// Builds the phone conversation screen from made-up state. ScreenHost fills an AppState with two
// chats and three days of messages, lets a view's arrange callback change it, and only then
// creates the screen, so the screen starts from the final data. view() shows the host, runs events
// so that it gets laid out, calls an optional second callback for things that need a live screen,
// such as scrolling or dragging, and runs events again. The views are registered for both themes
// during static initialization.
Message line(const QString &id, bool out, const QString &text, qint64 time) {
    Message m;
    m.id = id;
    m.out = out;
    m.text = text;
    m.timeUnix = time;
    m.time = QDateTime::fromSecsSinceEpoch(time).toString("HH:mm");
    m.seq = 10;
    if (!out) {
        m.sender = "Мира";
        m.senderId = "u_mira";
    }
    return m;
}

// Three days of the same lines.
QList<Message> conversation(int rounds = 1) {
    // The base is nine o'clock local time on the current day, so the last day is always today
    // whenever the gallery runs.
    const qint64 today = QDateTime(QDate::currentDate(), QTime(9, 0)).toSecsSinceEpoch();
    const QStringList texts = {"Привет! Как прошла поездка?",
                               "Отлично, только вернулись",
                               "Фото пришлёшь?",
                               "Да, вечером",
                               "Договорились 👍",
                               "Кстати, завтра встреча в десять",
                               "Помню, буду",
                               "Возьми документы",
                               "Хорошо"};
    QList<Message> out;
    int n = 0;
    // Goes from the oldest day to today, so times rise through the list, while n runs on across
    // days to keep ids unique. One round gives m0 to m26; m25 has d = 0 and i = 7, so it is an
    // outgoing line at 10:10. There are nine texts, an odd number, so in a second round each text
    // comes from the other side.
    for (int d = 2; d >= 0; --d)
        for (int i = 0; i < texts.size() * rounds; ++i, ++n)
            out << line(QStringLiteral("m%1").arg(n), i % 2 == 1, texts[i % texts.size()],
                        today - d * 24 * 3600 + i * 600);
    return out;
}

Chat direct() {
    Chat c;
    c.id = "dm_me_mira";
    c.name = "Мира Соколова";
    c.txt = "МС";
    c.av = "linear-gradient(135deg, #FF9F0A, #FF375F)";
    c.peerId = "u_mira";
    c.online = true;
    c.verified = true;
    return c;
}

struct ScreenHost : QWidget {
    ScreenHost(AppTheme theme, const std::function<void(AppState &)> &arrange) {
        resize(420, 820);
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->appearance.themeMode = theme == AppTheme::dark ? "dark" : "light";
        state->auth().user = AuthUser{"me", "Я"};
        // A second chat with unread messages, next to the one that is open.
        Chat other = direct();
        other.id = "oleg";
        other.name = "Олег";
        other.unread = 12;
        state->chats = {direct(), other};
        state->openChat.activeChatId = direct().id;
        // Marks the history as loaded; the skeleton view takes this mark away again.
        state->sync.historyLoaded.insert(direct().id);
        state->msgs[direct().id] = conversation();
        // Must come after the defaults, which it may replace, and before the screen is built. An
        // empty function is allowed and skipped.
        if (arrange) arrange(*state);
        screen = new MobileChatScreen(*state, {}, {}, {}, {}, this);
        screen->setGeometry(rect());
    }
    // dispose() runs while the state and the screen both still exist; the base class deletes them
    // afterwards as children.
    ~ScreenHost() override { state->dispose(); }
    AppState *state = nullptr;
    MobileChatScreen *screen = nullptr;
};

QWidget *view(AppTheme theme, const std::function<void(AppState &)> &arrange,
              const std::function<void(ScreenHost &)> &after = {}) {
    auto *host = new ScreenHost(theme, arrange);
    host->show();
    // Gives the list a layout before the second callback, which reads scroll ranges and message
    // keys.
    for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
    if (after) after(*host);
    for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
    return host;
}

// Changes the first chat in place and keeps its id, because the messages, the loaded mark and the
// active chat are all looked up by it.
void group(AppState &s) {
    Chat &c = s.chats[0];
    c.name = "Команда дизайна";
    c.txt = "КД";
    c.kind = "group";
    c.group = true;
    c.memberCount = 8;
    c.onlineCount = 3;
    c.peerId.clear();
}

void topic(AppState &s) {
    Chat &c = s.chats[0];
    c.name = "Форум";
    c.txt = "Ф";
    c.kind = "group";
    c.group = true;
    c.topicsEnabled = true;
    QList<Message> &m = s.msgs[c.id];
    // The messages, the active topic and the open thread must carry the same root id, here "tp1".
    for (Message &x : m) x.threadRootId = "tp1";
    TopicInfo t;
    t.id = "tp1";
    t.title = "Новости";
    t.icon = "📰";
    s.topics().activeTopic = t;
    s.topics().activeTopicChatId = c.id;
    s.admin.threadRootId = "tp1";
}

}  // namespace

// The constant exists only to run this lambda before main().
const bool kPhoneChatViewsAdded = [] {
    for (AppTheme theme : {AppTheme::dark, AppTheme::light}) {
        const QString suffix = theme == AppTheme::dark ? QString() : QStringLiteral("_light");
        // The suffix is captured by reference because add is used only within this pass of the
        // loop. The builders run later, so they capture the theme by value.
        const auto add = [&suffix](const char *name, std::function<QWidget *()> make) {
            Gallery::add({QLatin1String(name) + suffix, {420, 820}, std::move(make)});
        };
        add("phone_chat_direct", [theme] { return view(theme, {}); });
        add("phone_chat_group", [theme] { return view(theme, group); });
        add("phone_chat_topic", [theme] { return view(theme, topic); });
        add("phone_chat_bars", [theme] {
            return view(theme, [](AppState &s) {
                // The fifth line of the oldest day.
                s.chats[0].pinnedMessageId = "m4";
                s.search.inChatSearchOpen = true;
            });
        });
        add("phone_chat_scrolled", [theme] {
            // Two rounds make 54 messages, enough for the list to scroll.
            return view(
                theme, [](AppState &s) { s.msgs[s.chats[0].id] = conversation(2); },
                [](ScreenHost &h) {
                    MobileMessageList &list = *h.screen->messageList();
                    list.list().scrollTo(list.list().maxScroll() - 500);
                    // Lets updates queued by the scroll run before the badge count and the day
                    // pill are forced, so they do not overwrite them.
                    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
                    list.unreadBelow().setValue(7);
                    h.screen->dayPillVisible().setValue(true);
                });
        });
        // The messages are gone but the history still counts as loaded, which separates this from
        // the skeleton below.
        add("phone_chat_greeting", [theme] { return view(theme, [](AppState &s) { s.msgs[s.chats[0].id] = {}; }); });
        add("phone_chat_skeleton", [theme] {
            return view(theme, [](AppState &s) {
                s.msgs[s.chats[0].id] = {};
                // The same empty list, but with no loaded mark and a fetch in progress.
                s.sync.historyLoaded.clear();
                s.paging.historyFetching.insert(s.chats[0].id);
            });
        });
        add("phone_chat_reply_armed", [theme] {
            return view(theme, {}, [](ScreenHost &h) {
                MobileMessageList &list = *h.screen->messageList();
                const QString key = h.state->msgs[h.state->chats[0].id][25].viewKey();
                list.swipes().dragStart(key);
                // No end of the drag follows, so the row stays pulled aside.
                list.swipes().dragUpdate(-60);
            });
        });
        add("phone_chat_selection", [theme] {
            return view(theme, [](AppState &s) {
                s.composer.selecting = true;
                // Neighbouring lines of the last day, one incoming and one outgoing.
                s.composer.selectedIdx = {24, 25};
            });
        });
        add("phone_chat_calendar", [theme] {
            return view(theme, {},
                        [](ScreenHost &h) { h.state->openDateCalendar(QDate::currentDate().toString(Qt::ISODate)); });
        });
    }
    return true;
}();

}  // namespace phone_chat_views
