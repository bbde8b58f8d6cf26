// The forward picker over the window, with results, with the stand-alone saved entry and with no
// result, and the forward options sheet for one captioned photo and for three messages, in both
// themes.

#include "gallery.h"

#include "src/features/chat/forward/forward.h"
#include "src/state/app_state.h"

#include <QPainter>

namespace forward_views {

namespace {

// Seeds a chat list and a started forward in a fresh AppState, then lays the picker or the options
// sheet over a plain backdrop. Each registration goes through view(), which binds a theme and a
// Kind into a factory, so a ForwardHost and its state exist only once the gallery renders that
// entry. The Kind decides which rows the list holds, which messages are forwarded and which widget
// is built. The state is filled before that widget is constructed on it.
const QSize kSize(900, 640);

// An empty kind means a person, and only then is peerId set: "dm_me_oleg" gives "u_dm_me_oleg".
// Channels count as groups too. The avatar text is the first letter of the name in upper case.
Chat sample(const QString &id, const QString &name, const QString &av, const QString &kind = {}) {
    Chat c;
    c.id = id;
    c.name = name;
    c.av = av;
    c.txt = name.left(1).toUpper();
    c.prev = "Последнее сообщение в чате";
    c.kind = kind;
    c.group = kind == "group" || kind == "channel";
    if (kind.isEmpty()) c.peerId = "u_" + id;
    return c;
}

Message message(const QString &id, const QString &text, bool photo = false) {
    Message m;
    m.id = id;
    m.text = text;
    m.sender = "Мира";
    m.senderId = "u_mira";
    m.serverTextIsPlain = true;
    if (photo) {
        m.photo = true;
        MediaFile file;
        file.url = "/media/sunset.png";
        file.kind = "photo";
        m.media = {file};
    }
    return m;
}

enum class Kind { results, standalone, empty, captionedPhoto, threeMessages };

// A window's backdrop (the panel colour) under one of the two views.
struct ForwardHost : QWidget {
    ForwardHost(AppTheme theme, Kind kind) {
        resize(kSize);
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->sync.chatsLoaded = true;
        // The id is set for each Kind, but the chat itself joins the list only for results and
        // empty; that difference is what the stand-alone entry view shows.
        state->openChat.savedChatId = "dm_me_me";
        Chat saved = sample("dm_me_me", "Избранное", "#7C5CFF");
        saved.saved = true;
        Chat team = sample("g_team", "Команда", "linear-gradient(135deg,#64B5F6,#1E88E5)", "group");
        team.verified = true;
        Chat oleg = sample("dm_me_oleg", "Олег", "linear-gradient(135deg,#4DB6AC,#00897B)");
        oleg.status = "online";
        state->chats = {sample("dm_me_mira", "Мира", "linear-gradient(135deg,#FF8A65,#F4511E)"), oleg, team,
                        sample("c_news", "Новости", "linear-gradient(135deg,#FFD54F,#FFA000)", "channel"),
                        sample("dm_me_lev", "Лев", "linear-gradient(135deg,#FFB74D,#F57C00)")};
        // Index 2 puts the saved chat after Мира and Олег and before the team.
        if (kind == Kind::results || kind == Kind::empty) state->chats.insert(2, saved);
        state->_bumpChats();
        state->openChatWith("dm_me_mira");
        // The picker views forward the captioned photo as well; only threeMessages sends plain
        // texts.
        const QList<Message> list = kind == Kind::threeMessages
                                        ? QList<Message>{message("a", "Закат над заливом"), message("b", "Смотри"),
                                                         message("c", "Красиво, правда?")}
                                        : QList<Message>{message("p", "Закат над заливом", true)};
        state->beginForward(list, "dm_me_mira");
        if (kind == Kind::captionedPhoto || kind == Kind::threeMessages) {
            // The target is picked after beginForward and before the sheet opens, so the sheet has
            // both messages and a recipient.
            state->forwardPick("dm_me_oleg");
            state->openForwardOptions();
            view = new ForwardOptions(*state, this);
        } else {
            auto *picker = new ForwardPicker(*state, this);
            // No fixture chat has "xyz" in its name or id.
            if (kind == Kind::empty) picker->setQuery("xyz");
            view = picker;
        }
        // Set once, with no resize handler, so kSize must stay both the host's size and the
        // registered one.
        view->setGeometry(rect());
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), state->tokens()->panelChat);
    }
    AppState *state;
    QWidget *view = nullptr;
};

// Light views get a suffix: "forward_picker" becomes "forward_picker_light".
GalleryView view(const char *name, AppTheme theme, Kind kind) {
    const QString suffix = theme == AppTheme::light ? QStringLiteral("_light") : QString();
    return {QString::fromLatin1(name) + suffix, kSize, [theme, kind] { return new ForwardHost(theme, kind); }};
}

const GalleryRegistration kForwardViews{
    view("forward_picker", AppTheme::dark, Kind::results),
    view("forward_picker", AppTheme::light, Kind::results),
    view("forward_picker_saved_entry", AppTheme::dark, Kind::standalone),
    view("forward_picker_saved_entry", AppTheme::light, Kind::standalone),
    view("forward_picker_no_result", AppTheme::dark, Kind::empty),
    view("forward_picker_no_result", AppTheme::light, Kind::empty),
    view("forward_options_photo", AppTheme::dark, Kind::captionedPhoto),
    view("forward_options_photo", AppTheme::light, Kind::captionedPhoto),
    view("forward_options_three", AppTheme::dark, Kind::threeMessages),
    view("forward_options_three", AppTheme::light, Kind::threeMessages),
};

}  // namespace

}  // namespace forward_views
