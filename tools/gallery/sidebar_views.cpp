// Gallery views of the desktop chat-list sidebar: full and compact in both themes, the archive,
// the loading skeleton, the search surface, each tab of the search results, the compose menu and
// the appearance preview's chat row.

#include "gallery.h"

#include "src/features/chat/sidebar/sidebar.h"
#include "src/features/chat/sidebar/sidebar_chat_preview.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"
#include "src/state/guild_state.h"
#include "src/state/story_state.h"
#include "src/widgets/grad_avatar.h"

#include <QLineEdit>
#include <QPainter>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

namespace sidebar_views {

namespace {

// Sidebar pictures are built from invented chats, people and stories. Host fills a fresh AppState
// first and then constructs a real Sidebar over it, so the common data is there from the start.
// The view functions start from that host and change its state for one situation; since they write
// fields directly, they raise the matching revision or notify afterwards so that the sidebar can
// take the change in. The table at the end ties each name and size to a factory, which runs only
// when called. The photo source is the one object that all hosts share.
Chat sample(const QString &id, const QString &name, const QString &av, const QString &prev) {
    Chat c;
    c.id = id;
    c.name = name;
    c.av = av;
    c.txt = name.left(1).toUpper();
    c.prev = prev;
    return c;
}

// Returns fourteen chats whose ids and order other functions rely on. Host refers to dm_me_me, g1,
// dm_a and dm_b by id, while results() takes positions 1 and 2, so moving or inserting rows near
// the top changes that view.
QList<Chat> sampleChats() {
    QList<Chat> chats;
    Chat saved = sample("dm_me_me", "Избранное", "#5E5CE6", "Заметка на завтра");
    saved.pin = true;
    Chat team = sample("g1", "Команда дизайна", "linear-gradient(135deg, #FF9F0A, #FF453A)", "Вера: макеты готовы");
    team.group = true;
    team.pin = true;
    team.unread = 3;
    team.mentionCount = 1;
    Chat anna = sample("dm_a", "Анна Котова", "#0A84FF", "Ты: до вечера!");
    anna.online = true;
    anna.verified = true;
    // The address names no real file. SamplePhotos uses such an address only to choose a colour.
    anna.avatarUrl = "/media/anna.png";
    Chat news = sample("c4", "Новости проекта", "#30D158", "Вышла версия 0.24");
    news.group = true;
    news.kind = "channel";
    // A four-digit count on a muted, verified channel puts several marks into one row, which tests
    // how they share the width.
    news.unread = 1234;
    news.mute = true;
    news.verified = true;
    Chat boris = sample("dm_b", "Борис", "#BF5AF2", "Созвонимся?");
    boris.avatarUrl = "/media/boris.png";
    boris.unread = 2;
    Chat club = sample("g5", "Книжный клуб", "#FF375F", "Лиза: следующая книга…");
    club.group = true;
    chats << saved << team << anna << news << boris << club;
    // These fillers make the list longer than the six detailed rows. The time loop below takes
    // three minutes off per row, so the fourteenth gets 12:19. Minutes stay valid up to index 19,
    // which gives 12:01; index 20 would give minute -2, an invalid QTime that formats as an empty
    // string.
    for (int i = 0; i < 8; ++i)
        chats << sample(QString("x%1").arg(i), QString("Чат %1").arg(i + 1), "#64D2FF", "Привет");
    // Later rows, earlier times: 12:58, 12:55, 12:52 and so on.
    for (int i = 0; i < chats.size(); ++i) chats[i].time = QTime(12, 58 - 3 * i).toString(QStringLiteral("HH:mm"));
    return chats;
}

// Photos made on the spot: a portrait on a gradient tinted by the address.
class SamplePhotos : public AvatarPhotoSource {
public:
    // The path is passed through unchanged, so no server address has to be configured.
    QString absoluteUrl(const QString &path) const override { return path; }
    // Paints the photo and calls done before returning. Nothing stays pending, so the context
    // object is not needed and is left unnamed.
    void load(const AvatarPhotoRequest &request, QObject *, std::function<void(const QImage &)> done) override {
        // The lower bound of 8 keeps the image valid if the requested width is zero or negative.
        const int side = std::max(8, request.decodeWidth);
        // The remainder keeps the hue within 0 to 359, as fromHsv() requires. Equal addresses get
        // equal colours within a run, so one person looks the same wherever the photo appears.
        const int hue = static_cast<int>(qHash(request.url) % 360);
        QImage image(side, side, QImage::Format_RGB32);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, side, side);
        g.setColorAt(0, QColor::fromHsv(hue, 140, 235));
        // The second hue is 60 degrees further round the wheel and wraps: 330 becomes 30.
        g.setColorAt(1, QColor::fromHsv((hue + 60) % 360, 190, 150));
        p.fillRect(image.rect(), g);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 210));
        // With a side of 100, the head is a circle of radius 18 around (50, 40). The shoulders are
        // centred at (50, 98) with a vertical radius of 32, so they start at 66 and run off the
        // bottom edge.
        p.drawEllipse(QPointF(side / 2.0, side * 0.40), side * 0.18, side * 0.18);
        p.drawEllipse(QPointF(side / 2.0, side * 0.98), side * 0.36, side * 0.32);
        // The painter must let go of the image before it is handed on.
        p.end();
        done(image);
    }
};

// A host with a window state of its own around one sidebar.
class Host : public QWidget {
public:
    // Everything the sidebar reads is put in place before the Sidebar is constructed. Callers that
    // change the state afterwards have to announce it themselves.
    Host(AppTheme theme, double sidebarWidth, QSize size) {
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->openChat.sidebarWidth = sidebarWidth;
        state->openChat.savedChatId = "dm_me_me";
        state->sync.chatsLoaded = true;
        state->chats = sampleChats();
        // These are the ids of the two sample chats that have pin set; the flag and this order are
        // kept in step by hand.
        state->folderState.pinOrder = {"dm_me_me", "g1"};
        state->openChat.activeChatId = "dm_a";
        // The open chat's last message is an own one that the other side has read.
        Message own;
        own.out = true;
        // The same number goes into the chat's peerReadSeq below, which is what marks this message
        // as read. Change both together.
        own.seq = 7;
        // constFirst() needs a non-empty list, which sampleChats() guarantees. The samples set
        // only the time text, so this copies the default timeUnix.
        own.timeUnix = state->chats.constFirst().timeUnix;
        state->msgs["dm_a"] = {own};
        for (Chat &chat : state->chats)
            if (chat.id == "dm_a") chat.peerReadSeq = 7;
        // The draft contains a line break, so the row has to fit a two-line text into its preview.
        state->openChat.drafts.insert("dm_b", "Не забудь\nпро отчёт");
        state->_bumpChats();
        resize(size);
        sidebar = new Sidebar(*state, this);
        // The sidebar is given a pointer, so the source must outlive this constructor. One static
        // object can serve all hosts because it keeps no data between calls.
        static SamplePhotos photos;
        sidebar->setPhotoSource(&photos);
        // The sidebar sits 8 pixels in from each edge and is never wider than the room left. A
        // 348-wide host leaves 332 and a 116-wide one leaves 100, both exact fits; the 340-wide
        // preview host cuts 332 down to 324.
        sidebar->setGeometry(8, 8, int(std::min<double>(sidebarWidth, size.width() - 16)), size.height() - 16);
    }
    AppState *state;
    Sidebar *sidebar;

protected:
    // Fills the whole host, which shows as the 8-pixel margin around the sidebar.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), state->tokens()->panelChat);
    }
};

// The width is the full sidebar's 332 plus 8 on both sides. The compact views follow the same sum:
// 100 plus 16 gives 116.
const QSize kSize(348, 720);

QWidget *full(AppTheme theme) { return new Host(theme, 332, kSize); }
QWidget *compact(AppTheme theme) { return new Host(theme, 100, QSize(116, 720)); }

// Adds one archived chat and one archived server to the normal data, then switches the list to the
// archive. The server counts as archived through its id in archivedIds, so that id must equal the
// one in guildList.
QWidget *archive() {
    auto *host = new Host(AppTheme::dark, 332, kSize);
    Chat old = sample("a1", "Старый проект", "#8E8E93", "Архивный чат");
    old.archived = true;
    host->state->chats << old;
    host->state->guilds().guildList = {Guild{.id = "s1", .name = "Игровой сервер"}};
    host->state->guilds().archivedIds = {"s1"};
    host->state->chatList.archivedView = true;
    host->state->_bumpChats();
    host->state->notify();
    return host;
}

// Takes back what Host set up: the list is emptied and chatsLoaded returns to false. Both are
// needed, since an empty list alone could also mean an account with no chats.
QWidget *skeleton() {
    auto *host = new Host(AppTheme::dark, 332, kSize);
    host->state->chats.clear();
    host->state->sync.chatsLoaded = false;
    host->state->_bumpChats();
    host->state->notify();
    return host;
}

// Opens the search surface by focusing the field while no search text is set, after two recent
// chats have been recorded.
QWidget *surface(AppTheme theme) {
    auto *host = new Host(theme, 332, kSize);
    host->state->pushRecent("g1");
    host->state->pushRecent("dm_me_me");
    host->sidebar->searchField()->setFocus();
    // The first focus request comes before the view is shown, so it is repeated once the event
    // loop runs. The sidebar is the timer's context object, so the callback is dropped if the
    // sidebar is deleted first.
    QTimer::singleShot(0, host->sidebar, [s = host->sidebar] { s->searchField()->setFocus(); });
    return host;
}

// Fills every result group whatever the category, so the tabs differ only in what they select from
// the same data.
QWidget *results(SearchCat cat, AppTheme theme = AppTheme::dark) {
    auto *host = new Host(theme, 332, kSize);
    AppState &s = *host->state;
    s.openChat.chatSearch = "ко";
    // Positions 1 and 2 are the design team and Анна Котова, whose names both contain the typed
    // letters.
    s.search.chatMatches = {s.chats[1], s.chats[2]};
    s.search.userResults = {
        UserResult{.id = "u9", .name = "Костя Орлов", .username = "kostya", .verified = true, .usernames = {"orlov"}}};
    s.search.groupResults = {
        GroupResult{.id = "p1", .name = "Кофейня", .username = "coffee", .members = 1200, .channel = true}};
    Message m;
    m.id = "m1";
    m.text = "Встречаемся у входа в кофейню в семь, не опаздывайте пожалуйста";
    m.timeUnix = 1'750'000'000;
    // The second hit names a chat id that is not in the list, to cover a message whose chat cannot
    // be looked up there.
    s.search.messageMatches = {MessageHit{"g1", m}, MessageHit{"zz_unknown", m}};
    // The result lists are replaced directly, so the generation is raised before notify() to mark
    // them as new. The same pair is repeated after the tab is selected, so the second notification
    // also carries a fresh number.
    ++s.search._searchGeneration;
    s.notify();
    host->sidebar->results().select(cat);
    ++s.search._searchGeneration;
    s.notify();
    return host;
}

QWidget *composeMenu() {
    auto *host = new Host(AppTheme::dark, 332, kSize);
    // The menu is toggled from the event loop, after this function has returned the host. The
    // timer fires once, which matters because a second toggle would undo the first.
    QTimer::singleShot(0, host->sidebar, [s = host->sidebar] { s->_toggleComposeMenu(); });
    return host;
}

// Host always builds a sidebar, so it is hidden here and two preview rows are laid out in its
// place. The same local chat is edited between them: the first row is made with two unread
// messages, the second with none.
QWidget *chatPreview(AppTheme theme) {
    auto *host = new Host(theme, 332, QSize(340, 140));
    host->sidebar->hide();
    auto *column = new QVBoxLayout(host);
    Chat chat = sample("p", "Анна Котова", "#0A84FF", "Увидимся завтра в десять");
    chat.unread = 2;
    chat.online = true;
    column->addWidget(new SidebarChatPreview(*host->state, chat, true));
    chat.unread = 0;
    column->addWidget(new SidebarChatPreview(*host->state, chat, false));
    return host;
}

// Makes an author with a single slide, so the slide's seen flag decides whether the whole author
// counts as seen. The slide id is derived from the author's: u_lev gives u_lev-1.
StoryAuthor storyAuthor(const QString &id, const QString &name, const QString &av, bool seen) {
    StoryAuthor a;
    a.id = id;
    a.name = name;
    a.avatar = av;
    a.initials = name.left(1);
    StorySlide slide;
    slide.id = id + "-1";
    slide.seen = seen;
    a.slides = {slide};
    return a;
}

// The story strip: the signed-in user with or without stories of their own, then the authors
// with unseen slides (Мира with a photo), then the seen ones.
QWidget *stories(AppTheme theme, double sidebarWidth, QSize size, bool ownStory) {
    auto *host = new Host(theme, sidebarWidth, size);
    AppState &s = *host->state;
    // The signed-in user's id must equal the id of the author prepended below, since that is what
    // ties the story to its owner.
    AuthUser me;
    me.id = "u_me";
    s.auth().user = me;
    s.overlays.own.initials = "Я";
    // The photo address is kept in a user record stored under the same id as the story author, not
    // in the author itself.
    UserResult mira;
    mira.id = "u_mira";
    mira.avatarUrl = "/media/mira.png";
    s.paging.users.insert(mira.id, mira);
    // Seen and unseen authors are mixed on purpose: Лев is seen yet comes first here, so the
    // strip's own ordering becomes visible.
    QList<StoryAuthor> authors = {
        storyAuthor("u_lev", "Лев", "#8E8E93", true), storyAuthor("u_mira", "Мира", "#FF375F", false),
        storyAuthor("u_oleg", "Олег Петров", "#0A84FF", false),
        storyAuthor("ch_demo", "Hadrel Новости", "#30D158", false), storyAuthor("u_vera", "Вера", "#BF5AF2", true)};
    if (ownStory) authors.prepend(storyAuthor("u_me", "Я", "", false));
    s.stories().storyAuthors = authors;
    // The list is replaced directly, so the revision is raised before notify() to show that the
    // stories changed.
    ++s.stories().storiesRevision;
    s.notify();
    return host;
}

// The size stands twice for some entries, here and in the call that builds the host. The two must
// agree, because the sidebar's geometry is worked out once from the host's own size.
const GalleryRegistration kSidebarViews{
    {"sidebar_stories_full", kSize, [] { return stories(AppTheme::dark, 332, kSize, false); }},
    {"sidebar_stories_full_light", kSize, [] { return stories(AppTheme::light, 332, kSize, false); }},
    {"sidebar_stories_own", kSize, [] { return stories(AppTheme::dark, 332, kSize, true); }},
    {"sidebar_stories_own_light", kSize, [] { return stories(AppTheme::light, 332, kSize, true); }},
    {"sidebar_stories_compact", QSize(116, 720), [] { return stories(AppTheme::dark, 100, QSize(116, 720), true); }},
    {"sidebar_stories_compact_light", QSize(116, 720),
     [] { return stories(AppTheme::light, 100, QSize(116, 720), true); }},
    {"sidebar_full_dark", kSize, [] { return full(AppTheme::dark); }},
    {"sidebar_full_light", kSize, [] { return full(AppTheme::light); }},
    {"sidebar_compact_dark", QSize(116, 720), [] { return compact(AppTheme::dark); }},
    {"sidebar_compact_light", QSize(116, 720), [] { return compact(AppTheme::light); }},
    {"sidebar_archive", kSize, [] { return archive(); }},
    {"sidebar_skeleton", kSize, [] { return skeleton(); }},
    {"sidebar_surface_dark", kSize, [] { return surface(AppTheme::dark); }},
    {"sidebar_surface_light", kSize, [] { return surface(AppTheme::light); }},
    {"sidebar_results_all", kSize, [] { return results(SearchCat::all); }},
    {"sidebar_results_chats", kSize, [] { return results(SearchCat::chats); }},
    {"sidebar_results_people", kSize, [] { return results(SearchCat::people); }},
    {"sidebar_results_groups", kSize, [] { return results(SearchCat::groups); }},
    {"sidebar_results_messages", kSize, [] { return results(SearchCat::messages); }},
    {"sidebar_results_all_light", kSize, [] { return results(SearchCat::all, AppTheme::light); }},
    {"sidebar_results_chats_light", kSize, [] { return results(SearchCat::chats, AppTheme::light); }},
    {"sidebar_results_people_light", kSize, [] { return results(SearchCat::people, AppTheme::light); }},
    {"sidebar_results_groups_light", kSize, [] { return results(SearchCat::groups, AppTheme::light); }},
    {"sidebar_results_messages_light", kSize, [] { return results(SearchCat::messages, AppTheme::light); }},
    {"sidebar_compose_menu", kSize, [] { return composeMenu(); }},
    {"sidebar_chat_preview_dark", QSize(340, 140), [] { return chatPreview(AppTheme::dark); }},
    {"sidebar_chat_preview_light", QSize(340, 140), [] { return chatPreview(AppTheme::light); }},
};

}  // namespace

}  // namespace sidebar_views
