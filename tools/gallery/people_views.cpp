// Gallery views of the people behind messages: the people sheet over a chat (readers with more
// to load, the people who reacted with one emoji, loading, "Пусто", "Список недоступен" and a
// failed page with "Повторить"), member tag badges (bright, dark, the theme's colour, a long
// label, the role names), the role alert and the tag editor; each in both themes.

#include "gallery.h"

#include "src/app/root_navigator.h"
#include "src/features/chat/member_tag/member_tag.h"
#include "src/features/chat/message_people/message_people.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"

#include <QCoreApplication>
#include <QPainter>
#include <QVBoxLayout>

#include <functional>

namespace people_views {

namespace {

// Builds ready-made widgets for the gallery to draw. Each builder makes a Host, which holds a
// state with one group chat and a navigator over a plain background, lets queued events run, shows
// one surface on it and runs events again. The people sheet's builders share sheet(), which opens
// the real sheet and then overwrites its state through a callback, while the badges are laid
// straight onto the navigator. The table at the end registers the builders for both themes, and
// the Host that comes back has no parent, so whoever asked for it must delete it.
class Backdrop : public QWidget {
public:
    explicit Backdrop(AppState &state)
        : _state(state) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), _state.tokens()->panelChat);
    }

private:
    AppState &_state;
};

class Host : public QWidget {
public:
    // Fills the state completely before the navigator is built, so the pages start from the final
    // theme, user and chat. The theme is stored both as an enum and as a mode string, and the two
    // must agree.
    Host(AppTheme theme) {
        resize(520, 640);
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->appearance.themeMode = theme == AppTheme::dark ? "dark" : "light";
        state->auth().user = AuthUser{"me", "Я"};
        Chat chat;
        chat.id = "g_team";
        chat.name = "Команда";
        chat.kind = "group";
        chat.group = true;
        state->chats = {chat};
        state->openChat.activeChatId = chat.id;
        // Stored under the same id as the active chat; tagEditor() names that chat again as
        // "g_team", so the three must change together.
        ChatAdminState admin;
        admin.readersVisible = true;
        admin.myRole = "owner";
        state->admin.adminStates.insert(chat.id, admin);
        navigator = new RootNavigator(new Backdrop(*state), this);
        navigator->setGeometry(rect());
    }
    // The navigator goes first because its pages refer to the state: Backdrop reads the tokens
    // through a reference whenever it paints. Left to the base class, which deletes children in
    // list order, the state could be destroyed while those pages still exist.
    ~Host() override {
        delete navigator;
        state->dispose();
    }
    // Handling one event may post another, so a single pass might not be enough. The fixed count
    // keeps this from looping for ever, but it does not wait for timers that are not yet due.
    void settle() {
        for (int i = 0; i < 8; ++i) QCoreApplication::processEvents();
    }
    AppState *state = nullptr;
    RootNavigator *navigator = nullptr;
};

// Ids and usernames follow the index, while names repeat after six. Each index with remainder 2 by
// 4 gets no username: people(5) gives u_0 to u_4, with user1, user2, none, user4 and user5.
QList<UserResult> people(int n) {
    static const QStringList names{"Мира Соколова", "Олег", "Вера Лебедева", "Лев", "Анна Мария Ли", "Глеб"};
    QList<UserResult> out;
    for (int i = 0; i < n; ++i) {
        UserResult u;
        u.id = QStringLiteral("u_%1").arg(i);
        u.name = names[i % names.size()];
        if (i % 4 != 2) u.username = QStringLiteral("user%1").arg(i + 1);
        out << u;
    }
    return out;
}

// Opens the sheet (which finds no service and fails at once), then sets what it shows.
QWidget *sheet(AppTheme theme, const QString &emoji, std::function<void(_PeopleState &, AppState &)> arrange) {
    auto *host = new Host(theme);
    host->settle();
    showMessagePeople(host->navigator, QStringLiteral("m1"), emoji);
    // Runs before the state is overwritten, so a failure that arrives through the event queue
    // lands first and cannot replace what arrange sets.
    host->settle();
    // The sheet is found by its object name. If it is absent or of another type the cast gives
    // null, and the host is returned without arrange having run.
    if (auto *content = dynamic_cast<_People *>(host->findChild<QWidget *>(QStringLiteral("messagePeople")))) {
        _PeopleState &s = content->peopleState();
        // Cleared ahead of arrange, so that retry() can set it again.
        s.failed = false;
        arrange(s, *host->state);
        // The fields are written directly, which notifies nobody, so the signal is sent by hand.
        Q_EMIT s.changed();
    }
    host->settle();
    return host;
}

QWidget *readers(AppTheme t) {
    return sheet(t, QString(), [](_PeopleState &s, AppState &) {
        s.people = people(5);
        // The id of the last person in the list, as people(5) ends at u_4; it marks that more can
        // be loaded.
        s.cursor = QStringLiteral("u_4");
    });
}
QWidget *reactors(AppTheme t) {
    return sheet(t, QStringLiteral("🔥"), [](_PeopleState &s, AppState &) { s.people = people(3); });
}
QWidget *loading(AppTheme t) {
    return sheet(t, QString(), [](_PeopleState &s, AppState &) { s.loading = true; });
}
// Adds nothing to what sheet() leaves: no people, and the failure already cleared.
QWidget *empty(AppTheme t) {
    return sheet(t, QStringLiteral("👍"), [](_PeopleState &, AppState &) {});
}
QWidget *unavailable(AppTheme t) {
    return sheet(t, QString(), [](_PeopleState &s, AppState &) { s.denied = true; });
}
QWidget *retry(AppTheme t) {
    return sheet(t, QStringLiteral("❤️"), [](_PeopleState &s, AppState &) {
        // Rows are kept beside the failure, so the picture shows a failed further page and not a
        // failed first load.
        s.people = people(2);
        s.failed = true;
    });
}

QWidget *badges(AppTheme t) {
    auto *host = new Host(t);
    auto *column = new QWidget(host->navigator);
    column->setGeometry(24, 24, 300, 400);
    auto *layout = new QVBoxLayout(column);
    layout->setSpacing(10);
    // Fields left out keep their defaults. The first four tags differ in label and colour; the
    // last three have no label, so they show the role names.
    const QList<MemberTag> tags{
        {.role = "admin", .label = "Фото", .rgb = 0xFFD400},
        {.role = "admin", .label = "Редакция", .rgb = 0x1E1E1E},
        {.role = "member", .label = "Без цвета"},
        {.role = "member", .label = "Очень длинная метка участника"},
        {.role = "owner"},
        {.role = "admin"},
        {.role = "member"},
    };
    for (const MemberTag &tag : tags) {
        auto *badge = new MemberTagBadge(*host->state, tag, column);
        // The cap forces the long label to be shortened, and the left alignment below keeps short
        // badges from stretching across the column.
        badge->setMaximumWidth(140);
        layout->addWidget(badge, 0, Qt::AlignLeft);
    }
    // Takes up the spare height, so the badges stay packed at the top.
    layout->addStretch();
    column->show();
    host->settle();
    return host;
}

QWidget *roleAlert(AppTheme t) {
    auto *host = new Host(t);
    host->settle();
    showMemberTagAlert(host->navigator, MemberTag{.role = "admin", .label = "Фото", .rgb = 0xFFD400});
    host->settle();
    return host;
}

QWidget *tagEditor(AppTheme t) {
    auto *host = new Host(t);
    host->settle();
    ChatMember member;
    member.id = "u_mira";
    member.name = "Мира Соколова";
    member.tag = MemberTag{.role = "admin", .label = "Фото", .rgb = 0xFFD400};
    editMemberTag(host->navigator, "g_team", member);
    host->settle();
    return host;
}

// Built during static initialization, so nothing has to call it. The lambdas make their widgets
// only when run, and the size given here repeats the one in Host.
const GalleryRegistration kPeopleViews{
    {QStringLiteral("member_tag_badges"), {520, 640}, [] { return badges(AppTheme::dark); }},
    {QStringLiteral("member_tag_badges_light"), {520, 640}, [] { return badges(AppTheme::light); }},
    {QStringLiteral("member_tag_alert"), {520, 640}, [] { return roleAlert(AppTheme::dark); }},
    {QStringLiteral("member_tag_alert_light"), {520, 640}, [] { return roleAlert(AppTheme::light); }},
    {QStringLiteral("member_tag_editor"), {520, 640}, [] { return tagEditor(AppTheme::dark); }},
    {QStringLiteral("member_tag_editor_light"), {520, 640}, [] { return tagEditor(AppTheme::light); }},
    {QStringLiteral("message_people_readers"), {520, 640}, [] { return readers(AppTheme::dark); }},
    {QStringLiteral("message_people_readers_light"), {520, 640}, [] { return readers(AppTheme::light); }},
    {QStringLiteral("message_people_reactors"), {520, 640}, [] { return reactors(AppTheme::dark); }},
    {QStringLiteral("message_people_reactors_light"), {520, 640}, [] { return reactors(AppTheme::light); }},
    {QStringLiteral("message_people_loading"), {520, 640}, [] { return loading(AppTheme::dark); }},
    {QStringLiteral("message_people_loading_light"), {520, 640}, [] { return loading(AppTheme::light); }},
    {QStringLiteral("message_people_empty"), {520, 640}, [] { return empty(AppTheme::dark); }},
    {QStringLiteral("message_people_empty_light"), {520, 640}, [] { return empty(AppTheme::light); }},
    {QStringLiteral("message_people_unavailable"), {520, 640}, [] { return unavailable(AppTheme::dark); }},
    {QStringLiteral("message_people_unavailable_light"), {520, 640}, [] { return unavailable(AppTheme::light); }},
    {QStringLiteral("message_people_retry"), {520, 640}, [] { return retry(AppTheme::dark); }},
    {QStringLiteral("message_people_retry_light"), {520, 640}, [] { return retry(AppTheme::light); }},
};

}  // namespace

}  // namespace people_views
