// Gallery views of the mini chats, dark and light: the floating mini chat over the window (a
// group with sender lines, a channel's notice, a channel whose role is loading, a send under
// way), the full chat window's frame (signed in on a chat, signed out), and the mini chat
// sub-window (messages, a failed send, no right to post), which always wears the dark look.

#include "gallery.h"

#include "src/app/full_chat_window.h"
#include "src/app/shell.h"
#include "platform/engine/engine.h"
#include "src/features/modals/mini/mini.h"
#include "src/features/modals/mini/mini_chat_window.h"
#include "src/state/app_state.h"
#include "src/state/app_state_background.h"
#include "src/state/auth_controller.h"
#include "src/util/selectable_editable_text.h"
#include "tests/fakes/fake_tolvar_families.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QPainter>

namespace mini_views {

namespace {

// Used both to size the widgets and to register the views, which keeps the two equal.
constexpr QSize kWindowSize{1000, 640};
constexpr QSize kFullSize{900, 640};
constexpr QSize kMiniSize{340, 460};

// Ids, kinds and gradients are plain ASCII and read as Latin-1; the name and the avatar text hold
// Cyrillic and must be read as UTF-8.
Chat miniChatRow(const char *id, const char *name, bool group, const char *kind, const char *av, const char *txt) {
    Chat c;
    c.id = QString::fromLatin1(id);
    c.name = QString::fromUtf8(name);
    c.group = group;
    c.kind = QString::fromLatin1(kind);
    c.av = QString::fromLatin1(av);
    c.txt = QString::fromUtf8(txt);
    return c;
}

// `at` counts minutes from a fixed moment, so the times are the same on every run: 3 gives
// 1750000180. The sender's id is made from the name, so messages under one name share one id.
Message miniMessage(const char *id, const char *text, bool out, const char *sender, qint64 at) {
    Message m;
    m.id = QString::fromLatin1(id);
    m.text = QString::fromUtf8(text);
    m.out = out;
    m.sender = QString::fromUtf8(sender);
    m.senderId = QStringLiteral("u_") + QString::fromUtf8(sender);
    m.timeUnix = 1'750'000'000 + at * 60;
    return m;
}

// A window with its own state over the wallpaper; the scene's view fills it.
class MiniHost : public QWidget {
public:
    explicit MiniHost(AppTheme theme, QSize size) {
        resize(size);
        // A child of the host, so it is deleted by the base destructor, after this class's own
        // members are gone.
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->appearance.themeMode = theme == AppTheme::dark ? "dark" : "light";
        state->auth().user = AuthUser{"me", "Demo"};
        state->auth().status = AuthStatus::signedIn;
        // The state gets a plain pointer to a member of the host. Calls go to this fake service,
        // which lets a scene hold one of them unanswered.
        state->service = &facade;
        state->chats = {
            miniChatRow("g_team", "Команда Hadrel", true, "group", "linear-gradient(135deg,#64B5F6,#1E88E5)", "К"),
            miniChatRow("g_news", "Новости Hadrel", false, "channel", "linear-gradient(135deg,#FFD54F,#FFA000)", "Н"),
            miniChatRow("dm_u_mira", "Мира", false, "", "linear-gradient(135deg,#FF8A65,#F4511E)", "М")};
        // Covers the direct chat too, which is given no messages and therefore opens empty.
        for (const Chat &c : state->chats) state->sync.historyLoaded.insert(c.id);
        state->msgs["g_team"] = {miniMessage("m1", "Всем привет! Сегодня созвон в 15:00", false, "Мира", 1),
                                 miniMessage("m2", "Буду, только чуть опоздаю", true, "Demo", 2),
                                 miniMessage("m3", "Макет главного экрана", false, "Олег", 3),
                                 miniMessage("m4", "Отлично, спасибо 🙌", false, "Мира", 4)};
        // Marks the third message, m3, as a photo; the list must already be filled for this index
        // to exist.
        state->msgs["g_team"][2].photo = true;
        state->msgs["g_news"] = {
            miniMessage("n1", "Вышла версия 2.4: мини-окна чатов и новые стикеры.", false, "Новости Hadrel", 1)};
        // Created before any view is placed, so it stays behind the view.
        wallpaper = new Wallpaper(*state, windowGlass(this), nullptr, this);
        wallpaper->setGeometry(rect());
    }
    ~MiniHost() override {
        // The view works on the state and has to go before the state is disposed. Deleting it also
        // takes it off the host's child list, so it is not deleted twice, and a null view is
        // harmless. Disposing here, in the destructor's body, happens while the fake service still
        // exists.
        delete view;
        state->dispose();
    }
    // Takes ownership through the parent link. Meant to be called once, before the host is shown:
    // a new child then becomes visible together with its parent, and `view` remembers only the
    // latest one.
    void place(QWidget *v) {
        view = v;
        view->setParent(this);
        view->setGeometry(rect());
    }
    fakes::FakeTolvarService facade;
    AppState *state = nullptr;
    QWidget *wallpaper = nullptr;
    QWidget *view = nullptr;

protected:
    // Runs queued events while the host is being shown, so work posted during the scene's
    // construction has a chance to settle. Four rounds let events posted by earlier ones be
    // delivered too.
    void showEvent(QShowEvent *) override {
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    }
};

enum class MiniScene { group, channelNotice, roleLoading, sending };

// Arranges the state first and creates the mini window last, so the window starts out in the
// wanted situation.
QWidget *miniWindowScene(AppTheme theme, MiniScene scene) {
    auto *host = new MiniHost(theme, kWindowSize);
    AppState &s = *host->state;
    ChatAdminState reader;
    reader.myRole = QStringLiteral("member");
    switch (scene) {
    case MiniScene::group: s.openMini(QStringLiteral("g_team")); break;
    case MiniScene::channelNotice:
        // The role is put in place before the chat is shown. The mini chat is opened on another
        // chat and then pointed at the channel, so openMini is not run for the channel itself and
        // the window finds the role inserted here.
        s.admin.adminStates.insert(QStringLiteral("g_news"), reader);
        s.openMini(QStringLiteral("dm_u_mira"));
        s.composer.miniChatId = QStringLiteral("g_news");
        break;
    case MiniScene::roleLoading:
        // The hold must precede the opening: the role request then stays unanswered and the window
        // keeps waiting for it.
        host->facade.hold(QStringLiteral("getChatAdminState"));
        s.openMini(QStringLiteral("g_news"));
        break;
    case MiniScene::sending:
        // Held before sending, so the message stays on its way for as long as the view exists.
        host->facade.hold(QStringLiteral("sendText"));
        s.openMini(QStringLiteral("dm_u_mira"));
        s.miniSetDraft(QStringLiteral("Сейчас буду"));
        // The send is started but not awaited, since its held call would not finish; the draft has
        // to be set before it.
        appstate::logged(s.miniSend(), "miniSend");
        break;
    }
    // Set after the switch, so that every scene ends up with the same position inside the 1000x640
    // window.
    s.composer.miniPos = QPointF(560, 150);
    host->place(new MiniWindow(s));
    return host;
}

QWidget *fullChatScene(AppTheme theme, bool signedIn) {
    auto *host = new MiniHost(theme, kFullSize);
    AppState &s = *host->state;
    // The host signs in by default, so the status is changed back before the shell is built on it.
    if (!signedIn) s.auth().status = AuthStatus::signedOut;
    // The shell's callback does nothing, as the gallery has nothing to react with.
    host->place(new PoppedChatShell(s, QStringLiteral("g_team"), [] {}));
    return host;
}

enum class SubScene { messages, failed, cannotPost };

// Needs no host or application state: everything the view shows arrives in the JSON arguments, so
// there is no theme to choose either.
QWidget *miniSubWindowScene(SubScene scene) {
    // Own messages leave out the sender; only incoming ones name it.
    QJsonArray messages{QJsonObject{{"out", false}, {"sender", "Мира"}, {"text", "Ты сегодня на созвоне?"}},
                        QJsonObject{{"out", true}, {"text", "Да, буду в 15:00"}},
                        QJsonObject{{"out", false}, {"sender", "Мира"}, {"text", "Отлично, тогда до встречи 👋"}}};
    QJsonObject args{{"w", "mini"},
                     {"chatId", "dm_u_mira"},
                     {"name", "Мира"},
                     {"canPost", scene != SubScene::cannotPost},
                     {"messages", messages}};
    // The number differs for each scene, 990001 to 990003, so no two of these views share it.
    auto *view = new MiniChatView({990001 + int(scene), {}, nullptr}, args);
    view->resize(kMiniSize);
    if (scene == SubScene::failed) {
        // The field is filled before sending. The caret offset 20 is the length of this text,
        // which puts it at the end; change both together.
        view->field()->setValue({QStringLiteral("Опаздываю на 5 минут"), TextSelection::collapsed(20)});
        // Nobody answers "tolvar_mini" in the gallery: the send fails as without a main window.
        appstate::logged(view->_send(), "send");
        // The send is not awaited, so these rounds give its failure time to reach the view before
        // the view is returned.
        for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
    }
    return view;
}

// Each entry's size is the constant its scene is built with, and the sub-window scenes have no
// light variant.
const GalleryRegistration kMiniViews{
    {QStringLiteral("mini_window_group"), kWindowSize,
     [] { return miniWindowScene(AppTheme::dark, MiniScene::group); }},
    {QStringLiteral("mini_window_group_light"), kWindowSize,
     [] { return miniWindowScene(AppTheme::light, MiniScene::group); }},
    {QStringLiteral("mini_window_channel_notice"), kWindowSize,
     [] { return miniWindowScene(AppTheme::dark, MiniScene::channelNotice); }},
    {QStringLiteral("mini_window_channel_notice_light"), kWindowSize,
     [] { return miniWindowScene(AppTheme::light, MiniScene::channelNotice); }},
    {QStringLiteral("mini_window_role_loading"), kWindowSize,
     [] { return miniWindowScene(AppTheme::dark, MiniScene::roleLoading); }},
    {QStringLiteral("mini_window_role_loading_light"), kWindowSize,
     [] { return miniWindowScene(AppTheme::light, MiniScene::roleLoading); }},
    {QStringLiteral("mini_window_sending"), kWindowSize,
     [] { return miniWindowScene(AppTheme::dark, MiniScene::sending); }},
    {QStringLiteral("mini_window_sending_light"), kWindowSize,
     [] { return miniWindowScene(AppTheme::light, MiniScene::sending); }},
    {QStringLiteral("full_chat_window"), kFullSize, [] { return fullChatScene(AppTheme::dark, true); }},
    {QStringLiteral("full_chat_window_light"), kFullSize, [] { return fullChatScene(AppTheme::light, true); }},
    {QStringLiteral("full_chat_window_signed_out"), kFullSize, [] { return fullChatScene(AppTheme::dark, false); }},
    {QStringLiteral("full_chat_window_signed_out_light"), kFullSize,
     [] { return fullChatScene(AppTheme::light, false); }},
    {QStringLiteral("mini_chat_window"), kMiniSize, [] { return miniSubWindowScene(SubScene::messages); }},
    {QStringLiteral("mini_chat_window_failed"), kMiniSize, [] { return miniSubWindowScene(SubScene::failed); }},
    {QStringLiteral("mini_chat_window_cannot_post"), kMiniSize,
     [] { return miniSubWindowScene(SubScene::cannotPost); }},
};

}  // namespace

}  // namespace mini_views
