// Gallery views of the profile card, dark and light: the own profile, another user online,
// banned and uncached; three and four actions; blocked; the item menu; the QR card in themes 0
// and 4 with the photo and the logo; each media tab, the empty text and a selection with its bar.

#include "gallery.h"

#include "src/features/modals/profile/profile.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"
#include "src/state/presence_state.h"

#include <QCoreApplication>
#include <QPainter>
#include <QScrollArea>

namespace profile_views {

namespace {

// Builds each picture of the profile card as a Host widget with its own AppState, filled with demo
// users, chats and shared media. profile() sets the order: the host is seeded, an optional step
// changes the state, the modal is made from that state, and another optional step runs from
// showEvent, when the modal exists and pending events have been handled. views() pairs names with
// factories that build nothing until called, and a static object hands them to the Gallery at
// program start. Some steps pick messages by position, so they depend on the order sharedItems()
// gives.
MediaFile mediaFile(const char *kind, const char *name, const char *mime = nullptr, const char *dur = "") {
    MediaFile f;
    f.kind = QString::fromLatin1(kind);
    f.name = QString::fromUtf8(name);
    if (mime) f.mime = QString::fromLatin1(mime);
    f.dur = QString::fromLatin1(dur);
    f.size = 3'400'000;
    return f;
}

// Eleven messages, oldest first: photos at positions 0 to 4, the video at 5, three files at 6 to
// 8, then the voice and the circle. t grows by a day before each use, so the first is dated 3
// March and the last 13 March, while seq runs from 1 to 11.
QList<Message> sharedItems() {
    QList<Message> list;
    qint64 t = QDateTime(QDate(2025, 3, 2), QTime(10, 0)).toSecsSinceEpoch();
    // The returned pointer goes into the list and holds only until the next append, which may move
    // the storage. That is why the voice message is completed before the circle one is added.
    const auto add = [&list, &t](QList<MediaFile> media, bool out) {
        Message m;
        m.id = QStringLiteral("g") + QString::number(list.size() + 1);
        m.seq = list.size() + 1;
        m.out = out;
        m.timeUnix = (t += 86400);
        m.media = std::move(media);
        list << m;
        return &list.last();
    };
    for (int i = 0; i < 5; ++i) add({mediaFile("photo", "photo.jpg")}, i % 2 == 0);
    add({mediaFile("video", "clip.mp4", "video/mp4", "0:42")}, false);
    add({mediaFile("file", "План поездки.pdf", "application/pdf")}, true);
    // With no MIME type and the same kind, only the name's extension tells this document from the
    // audio file after it.
    add({mediaFile("file", "Отчёт.docx")}, false);
    add({mediaFile("file", "Рассвет.flac")}, false);
    Message *voice = add({}, false);
    voice->voice = VoiceData{};
    voice->voice->dur = QStringLiteral("0:17");
    Message *circle = add({}, true);
    circle->circle = CircleVideo{};
    circle->circle->dur = QStringLiteral("0:09");
    return list;
}

class Host : public QWidget {
public:
    Host(AppTheme theme, QSize size) {
        resize(size);
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->appearance.themeMode = theme == AppTheme::dark ? "dark" : "light";
        state->auth().user = AuthUser{.id = "me", .name = "Демо", .username = "demo"};
        state->overlays.own.name = "Демо Пользователь";
        state->overlays.own.user = "@demo";
        state->overlays.own.initials = "ДП";
        state->overlays.own.bio = "Пишу код и фотографирую закаты.";
        state->appearance.profileMusicTitle = "Рассвет — Лес";
        Chat dm;
        dm.id = "dm_me_mira";
        dm.name = "Мира";
        dm.peerId = "mira";
        Chat saved;
        saved.id = "saved";
        saved.saved = true;
        state->chats = {dm, saved};
        // Both chats get the same list, so a position used by select() means the same item in
        // either.
        state->msgs["dm_me_mira"] = sharedItems();
        state->msgs["saved"] = sharedItems();
        UserResult mira;
        mira.id = "mira";
        mira.name = "Мира Соколова";
        mira.initials = "МС";
        mira.avatar = "linear-gradient(135deg,#FF7A59,#FF3D77)";
        mira.banner = "linear-gradient(135deg,#3A1C71,#D76D77)";
        mira.username = "mira";
        mira.verified = true;
        mira.nameBadges = {"notable"};
        mira.usernames = {"mira_photo"};
        mira.bio = "Фотограф. Снимаю города на плёнку.";
        mira.profileMusic = "https://music.example/dawn.mp3\nРассвет — Лес";
        state->paging.users.insert(mira.id, mira);
        // Oleg gets a cached profile but no chat and no messages, which the empty-tab view relies
        // on as well as the banned one.
        UserResult oleg;
        oleg.id = "oleg";
        oleg.name = "Олег";
        oleg.initials = "О";
        oleg.avatar = "linear-gradient(135deg,#43E97B,#38F9D7)";
        oleg.username = "oleg";
        oleg.banned = true;
        state->paging.users.insert(oleg.id, oleg);
    }
    // The modal was given a reference to the state, so it goes first. The state is a child object
    // that QWidget deletes only after this body, by then disposed.
    ~Host() override {
        delete modal;
        state->dispose();
    }
    // No id means the own profile. The overlay fields are written before the modal is constructed,
    // so it can start from them. Call this once per host: a second call would overwrite the
    // pointer and leave the first card behind as a child.
    void open(std::optional<QString> id) {
        state->overlays.modal = QStringLiteral("profile");
        state->overlays.profileUserId = id;
        modal = new ProfileModal(*state, this);
        modal->setGeometry(rect());
    }
    AppState *state = nullptr;
    ProfileModal *modal = nullptr;
    std::function<void()> afterShow;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), state->tokens()->panelChat);
    }
    // Handling one round of events can post more, such as layout requests, so three rounds run
    // before the step and three after it. Another show event would run the step again.
    void showEvent(QShowEvent *) override {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        if (afterShow) afterShow();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
};

constexpr QSize kSize{900, 1100};

// setUp gets a host whose modal is still null, so it may only touch the state; after may use the
// modal too. The returned host has no parent and belongs to the caller.
QWidget *profile(AppTheme theme, std::optional<QString> id, std::function<void(Host &)> setUp = {},
                 std::function<void(Host &)> after = {}) {
    auto *host = new Host(theme, kSize);
    if (setUp) setUp(*host);
    host->open(std::move(id));
    // The lambda is stored in the very host it points to, so the raw pointer stays valid for as
    // long as the lambda exists.
    if (after) host->afterShow = [host, after] { after(*host); };
    return host;
}

void online(Host &h) { h.state->presence().set(QStringLiteral("mira"), true); }
void gifts(Host &h) { h.state->screens.giftsAvailable = true; }
void blocked(Host &h) { h.state->sync.blockedIds = {QStringLiteral("mira")}; }
// The point lies in the modal's own coordinates and is turned into a global one. first() needs a
// list that is not empty, which the seeded dialog with mira provides.
void menu(Host &h) {
    const QList<Message> items = h.state->profileMsgs();
    h.modal->openCtx(h.modal->mapToGlobal(QPointF(600, 700)), items.first());
}
void qr(Host &h, int theme, bool photo) {
    h.modal->openQr();
    if (!h.modal->qrCard()) return;
    h.modal->qrCard()->setTheme(theme);
    // togglePhoto() only flips the setting, so it is called just when the current value differs
    // from the wanted one.
    if (h.modal->qrCard()->photo() != photo) h.modal->qrCard()->togglePhoto();
}
void tab(Host &h, const char *key) { h.state->setProfileTab(QString::fromLatin1(key)); }
void scrollDown(Host &h) {
    QScrollArea *area = h.modal->scrollArea();
    area->ensureWidgetVisible(h.modal->browser(), 0, 0);
}
void select(Host &h) {
    const QList<Message> items = h.state->profileMsgs();
    // The video and the newest photo: the first two tiles.
    h.state->enterProfileSelection(AppState::profKey(items[5]));
    h.state->toggleProfileSel(AppState::profKey(items[4]));
    scrollDown(h);
}
// No user zed is in the cache, so the name passed here is all the state is told about this person.
// Host::open() then writes the same id again.
void uncached(Host &h) { h.state->openProfile(QStringLiteral("zed"), QStringLiteral("Зоя Ким")); }

// Sixteen views per theme, thirty-two in all; the dark ones carry no suffix.
QList<GalleryView> views() {
    QList<GalleryView> out;
    for (AppTheme theme : {AppTheme::dark, AppTheme::light}) {
        const QString sfx = theme == AppTheme::dark ? QString() : QStringLiteral("_light");
        const auto add = [&out, &sfx](const char *name, std::function<QWidget *()> make) {
            out.append({QString::fromLatin1(name) + sfx, kSize, std::move(make)});
        };
        add("profile_own", [theme] { return profile(theme, std::nullopt); });
        add("profile_other_online", [theme] { return profile(theme, QStringLiteral("mira"), online); });
        add("profile_other_four_actions",
            [theme] { return profile(theme, QStringLiteral("mira"), [](Host &h) { gifts(h); }); });
        add("profile_banned", [theme] { return profile(theme, QStringLiteral("oleg")); });
        add("profile_uncached", [theme] { return profile(theme, QStringLiteral("zed"), uncached); });
        add("profile_blocked", [theme] { return profile(theme, QStringLiteral("mira"), blocked); });
        add("profile_menu", [theme] { return profile(theme, QStringLiteral("mira"), {}, menu); });
        add("profile_qr_0_photo",
            [theme] { return profile(theme, QStringLiteral("mira"), {}, [](Host &h) { qr(h, 0, true); }); });
        add("profile_qr_4_logo",
            [theme] { return profile(theme, QStringLiteral("mira"), {}, [](Host &h) { qr(h, 4, false); }); });
        // The lambdas keep key as a bare pointer after the loop ends, which works because it
        // points at a string literal.
        for (const char *key : {"media", "files", "music", "voice", "circles"}) {
            const QString name = QStringLiteral("profile_tab_") + QString::fromLatin1(key) + sfx;
            out.append({name, kSize, [theme, key] {
                            return profile(theme, std::nullopt, {}, [key](Host &h) {
                                tab(h, key);
                                scrollDown(h);
                            });
                        }});
        }
        add("profile_tab_empty", [theme] {
            return profile(theme, QStringLiteral("oleg"), {}, [](Host &h) {
                h.state->searchProfileMedia(QStringLiteral("ничего"));
                scrollDown(h);
            });
        });
        add("profile_selection", [theme] { return profile(theme, std::nullopt, {}, select); });
    }
    return out;
}

struct Register {
    Register() {
        for (GalleryView &v : views()) Gallery::add(std::move(v));
    }
} kRegister;

}  // namespace

}  // namespace profile_views
