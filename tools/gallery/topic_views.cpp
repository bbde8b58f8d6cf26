// Gallery views of the forum: the topic list in the pane (loading, failed, empty, full with
// badges and locks), the topic menus (a manager's general topic with its note, an own topic),
// the editor (new, general), the delete confirmation, the topic info panel (each tab, loading,
// empty) and the header of a post's comments; each in both themes.

#include "gallery.h"

#include "src/app/root_navigator.h"
#include "src/features/chat/pane/chat_panel.h"
#include "src/features/chat/topics/topic_dialogs.h"
#include "src/features/chat/topics/topic_info_panel.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"
#include "src/state/discussion_state.h"
#include "src/state/topics_state.h"
#include "tests/fakes/fake_tolvar_families.h"

#include <QCoreApplication>

#include <functional>

namespace topic_views {

namespace {

// Builds a forum with a fake service behind it and shows one part of its interface per scene. Host
// fills the state and puts a ChatPanel inside a RootNavigator; the scene functions then alter the
// state or open a dialog over that panel, letting events run in between. Scenes are described by
// views(), which makes a dark and a light entry from each description, and a static object hands
// them to the gallery at startup. The forum's id ties the chat, its topics page and its messages
// together.
const QString kForum = QStringLiteral("g_forum");

// Times follow from the sequence number: 40 gives 1'765'024'000 and the label "12:40", while 5
// would be padded to "12:05". Odd numbers get one sender name and even numbers the other; own
// messages get none.
Message line(const QString &id, qint64 seq, const QString &root, const QString &text, bool out = false) {
    Message m;
    m.id = id;
    m.seq = seq;
    m.threadRootId = root;
    m.text = text;
    m.out = out;
    m.timeUnix = 1'765'000'000 + seq * 600;
    m.time = QStringLiteral("12:%1").arg(seq % 60, 2, 10, QLatin1Char('0'));
    if (!out) {
        m.sender = seq % 2 ? QStringLiteral("Мира") : QStringLiteral("Олег");
        m.senderId = QStringLiteral("u_mira");
    }
    return m;
}

// Other scenes pick topics by position: index 0 is the news topic and index 3 the own one, so keep
// the order. The manager flag affects only the page, since the own topic carries its own right to
// be managed.
TopicsPage forumPage(bool manager) {
    TopicsPage page;
    page.canCreate = true;
    page.canManage = manager;
    page.generalUnread = 3;
    page.generalLastMessage = line("g1", 40, {}, "Добро пожаловать на форум!");
    TopicInfo news{.id = "t_news", .title = "Новости", .icon = "📢", .createdAt = 1'760'000'000, .unread = 128};
    news.lastMessage = line("n1", 44, "t_news", "Вышел новый выпуск", true);
    // Equals the sequence number of the topic's last message, which is an own one, so that message
    // counts as read.
    news.peerReadSeq = 44;
    TopicInfo help{.id = "t_help", .title = "Помощь", .icon = "❓", .unread = 7};
    help.lastMessage = line("h1", 42, "t_help", "Как включить тёмную тему?");
    TopicInfo archive{.id = "t_archive", .title = "Архив встреч с очень длинным названием темы", .closed = true};
    archive.lastMessage = line("a1", 12, "t_archive", "Встреча перенесена", true);
    TopicInfo own{.id = "t_own", .title = "Моя тема", .icon = "📌", .canManage = true};
    page.topics = {news, help, archive, own};
    return page;
}

// The service is a member and the state a child object, so the service is destroyed first. This is
// why the destructor detaches it from the state by hand.
class Host : public QWidget {
public:
    Host(AppTheme theme, QSize size, bool manager = true) {
        resize(size);
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->appearance.themeMode = theme == AppTheme::dark ? "dark" : "light";
        state->auth().user = AuthUser{"me", "Я"};
        // The state keeps a plain pointer to a member of this host.
        state->service = &facade;
        Chat chat;
        chat.id = kForum;
        chat.name = "Форум";
        chat.kind = "group";
        chat.group = true;
        chat.topicsEnabled = true;
        state->chats = {chat};
        state->openChat.activeChatId = chat.id;
        // The page is in place before the panel is built, so the panel starts with a loaded topic
        // list.
        state->topics().pages.insert(kForum, forumPage(manager));
        panel = new ChatPanel(*state);
        navigator = new RootNavigator(panel, this);
        navigator->setGeometry(rect());
    }
    ~Host() override {
        // The order matters: the interface goes while the state and the service still work, then
        // the service is detached, and only then is the state disposed of.
        delete navigator;
        state->service = nullptr;
        state->dispose();
    }
    void settle() {
        // Several passes, because handling one event may post more. Work that needs longer than
        // eight passes is not waited for.
        for (int i = 0; i < 8; ++i) QCoreApplication::processEvents();
    }
    fakes::FakeTolvarService facade;
    AppState *state = nullptr;
    ChatPanel *panel = nullptr;
    RootNavigator *navigator = nullptr;
};

// The panel already exists when arrange changes the state, so notify() is needed to make the
// change visible.
QWidget *list(AppTheme theme, std::function<void(AppState &)> arrange) {
    auto *host = new Host(theme, {900, 700});
    arrange(*host->state);
    host->state->notify();
    host->settle();
    return host;
}

// The first settle lets the panel take its place before anything opens over it; the second lets
// the opened dialog do the same.
QWidget *dialog(AppTheme theme, bool manager, std::function<void(Host &)> open) {
    auto *host = new Host(theme, {900, 700}, manager);
    host->settle();
    open(*host);
    host->settle();
    return host;
}

// All sample messages belong to "t_news", the topic at index 0 that is opened below. Each of them
// feeds a different tab: photos, a file, a link and a voice note. With empty set, the forum gets
// an empty timeline.
QWidget *info(AppTheme theme, TopicMediaTab tab, bool loading, bool empty) {
    auto *host = new Host(theme, {900, 760});
    QList<Message> timeline;
    if (!empty) {
        Message photos = line("ph", 30, "t_news", "Фото со встречи");
        for (int i = 0; i < 5; ++i)
            photos.media << MediaFile{.name = QStringLiteral("p%1.png").arg(i), .kind = "photo"};
        Message doc = line("doc", 31, "t_news", "");
        doc.media << MediaFile{.name = "Протокол.pdf", .size = 96'000, .url = "/media/r.pdf", .kind = "file"};
        Message link = line("ln", 32, "t_news", "Подробности: https://hadrel.local/forum/25.");
        Message voice = line("vc", 33, "t_news", "");
        voice.voice = VoiceData{};
        voice.voice->dur = "0:05";
        timeline = {photos, doc, link, voice};
    }
    host->state->msgs.insert(kForum, timeline);
    // Must come before the panel opens, or its request would be answered at once. The hold is not
    // released, so the scene stays in its loading state.
    if (loading) host->facade.hold("getThread");
    showTopicInfo(host->panel, kForum, host->state->topics().pages[kForum].topics[0]);
    host->settle();
    // The panel is found only after it has opened and settled, and the tab change then needs
    // another round of events.
    if (auto *panel = host->findChild<TopicInfoPanel *>()) panel->selectTab(tab);
    host->settle();
    return host;
}

// Reuses the forum host but turns the state to another group. The id "r1" must agree in the root
// message, in the comments' thread root, in the discussion and in the admin state.
QWidget *comments(AppTheme theme) {
    auto *host = new Host(theme, {900, 700});
    AppState &s = *host->state;
    Chat talk;
    talk.id = "g_talk";
    talk.name = "Вестник форума";
    talk.kind = "group";
    talk.group = true;
    // This group is not in the chat list, which holds only the forum, so it is supplied as the
    // preview chat.
    s.openChat.previewChat = talk;
    s.openChat.activeChatId = talk.id;
    Message root = line("r1", 10, {}, "Вышел новый выпуск вестника: что изменилось на форуме");
    s.msgs.insert(talk.id,
                  {root, line("c1", 11, "r1", "Отличный выпуск!"), line("c2", 12, "r1", "Спасибо за новости")});
    // The count of 2 matches the two comments inserted above.
    s.discussion().active =
        DiscussionInfo{.groupId = talk.id, .rootMessageId = "r1", .commentCount = 2, .canComment = true};
    s.discussion().originChatId = "c_news";
    s.admin.threadRootId = "r1";
    s.notify();
    host->settle();
    return host;
}

std::vector<GalleryView> views() {
    std::vector<GalleryView> out;
    // Adds two entries per call: "topics_list" gives "topics_list" and "topics_list_light". The
    // inner lambdas copy make, because they run long after this call has returned.
    const auto both = [&out](const QString &name, QSize size, std::function<QWidget *(AppTheme)> make) {
        out.push_back({name, size, [make] { return make(AppTheme::dark); }});
        out.push_back({name + "_light", size, [make] { return make(AppTheme::light); }});
    };
    both("topics_list", {900, 700}, [](AppTheme t) { return list(t, [](AppState &) {}); });
    // No page plus a loading mark gives the loading state. The failed scene below clears the page
    // too, but sets no mark.
    both("topics_list_loading", {900, 700}, [](AppTheme t) {
        return list(t, [](AppState &s) {
            s.topics().pages.clear();
            s.topics().loading.insert(kForum);
        });
    });
    both("topics_list_failed", {900, 700},
         [](AppTheme t) { return list(t, [](AppState &s) { s.topics().pages.clear(); }); });
    both("topics_list_empty", {900, 700}, [](AppTheme t) {
        // Inserting under the same key replaces the full page that the host had set up.
        return list(t, [](AppState &s) { s.topics().pages.insert(kForum, TopicsPage{.canCreate = true}); });
    });
    both("topic_menu_general", {900, 700}, [](AppTheme t) {
        return dialog(t, true, [](Host &h) { showTopicActions(h.panel, h.state->topics().pages[kForum].general()); });
    });
    // The manager flag is false here, so the rights shown come from the topic itself.
    both("topic_menu_own", {900, 700}, [](AppTheme t) {
        return dialog(t, false, [](Host &h) { showTopicActions(h.panel, h.state->topics().pages[kForum].topics[3]); });
    });
    both("topics_menu", {900, 700},
         [](AppTheme t) { return dialog(t, true, [](Host &h) { showTopicsMenu(h.panel); }); });
    both("topic_editor_new", {900, 700},
         [](AppTheme t) { return dialog(t, true, [](Host &h) { showTopicEditor(h.panel, std::nullopt); }); });
    both("topic_editor_general", {900, 700}, [](AppTheme t) {
        return dialog(t, true, [](Host &h) { showTopicEditor(h.panel, h.state->topics().pages[kForum].general()); });
    });
    both("topic_delete", {900, 700}, [](AppTheme t) {
        return dialog(t, true, [](Host &h) { confirmTopicDelete(h.panel, *h.state, QStringLiteral("Помощь")); });
    });
    both("topic_info_media", {900, 760}, [](AppTheme t) { return info(t, TopicMediaTab::media, false, false); });
    both("topic_info_links", {900, 760}, [](AppTheme t) { return info(t, TopicMediaTab::links, false, false); });
    both("topic_info_files", {900, 760}, [](AppTheme t) { return info(t, TopicMediaTab::files, false, false); });
    both("topic_info_voice", {900, 760}, [](AppTheme t) { return info(t, TopicMediaTab::voice, false, false); });
    // The empty timeline matters here: with sample messages present, the panel would have
    // something to show while the request is held.
    both("topic_info_loading", {900, 760}, [](AppTheme t) { return info(t, TopicMediaTab::media, true, true); });
    both("topic_info_empty", {900, 760}, [](AppTheme t) { return info(t, TopicMediaTab::links, false, true); });
    both("comments_header", {900, 700}, [](AppTheme t) { return comments(t); });
    return out;
}

// Its constructor runs during static initialisation. It only stores factories, and no widget is
// made until one is called.
struct Registrar {
    Registrar() {
        for (GalleryView &view : views()) Gallery::add(std::move(view));
    }
} const kTopicViews;

}  // namespace

}  // namespace topic_views
