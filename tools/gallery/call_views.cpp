// Gallery views of the call views in both themes: the kit (pills, chips, spinner, speaking bars),
// the call menus, tiles over synthetic frames, the lobby, the invite picker and the incoming
// card. The call views keep their dark palette; the theme shows in what lies around them.

#include "gallery.h"

#include "features/calls/kit/call_icons.h"
#include "features/calls/kit/call_kit.h"
#include "features/calls/lobby/call_invite_picker.h"
#include "features/calls/lobby/call_lobby.h"
#include "features/calls/lobby/incoming_call_overlay.h"
#include "features/calls/menu/call_menu.h"
#include "features/calls/plate/call_plate.h"
#include "features/calls/tiles/call_tiles.h"
#include "platform/rtc/rtc_video_view.h"
#include "util/identity.h"
#include "platform/preferences/preferences_store.h"
#include "platform/rtc/fake_rtc.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/call_engine.h"
#include "state/call_session.h"
#include "state/live_kit_room.h"
#include "theme/call_palette.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

namespace call_views {

namespace {

// Builds scenes of the call widgets over scripted data. Each scene function returns a new Host
// with its widgets on top, or a RoomHost when tiles need a connected room. State, participants and
// frames are put in place before the widget that shows them is built. The rooms share one scripted
// client, session and preferences store for the whole process, while the lobby installs a client
// of its own as the global instance. The block at the end registers every scene in both themes and
// leaves the building to the moment a scene is requested.
const QSize kWindow(1100, 720);

// A window with a state of the theme; the call views sit on top of it.
class Host : public QWidget {
public:
    // The state is a child of the host and is set here, so it is never null in a scene and goes
    // away with the window.
    explicit Host(bool light, QSize size = kWindow) {
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = light ? AppTheme::light : AppTheme::dark;
        resize(size);
    }
    AppState *state;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), state->tokens()->panel); }
};

QString path(const char *icon) { return QString::fromLatin1(icon); }

// An empty optional marks a gap between groups of buttons: four, then two, then the red one alone.
QList<std::optional<CallBtnDef>> fullRow() {
    return {CallBtnDef{crossedOut(path(call_icons::kMic)), {}, CallBtnKind::off},
            CallBtnDef{path(call_icons::kCamera), {}, CallBtnKind::on},
            CallBtnDef{path(call_icons::kScreen), {}, CallBtnKind::normal},
            CallBtnDef{path(call_icons::kSpeaker), {}, CallBtnKind::normal},
            std::nullopt,
            CallBtnDef{path(call_icons::kPlus), {}, CallBtnKind::normal},
            CallBtnDef{path(call_icons::kMore), {}, CallBtnKind::normal},
            std::nullopt,
            CallBtnDef{path(call_icons::kPhone), {}, CallBtnKind::danger, 135}};
}

// The crossed-out outline and the kind are independent: the camera here is crossed out yet normal,
// while the microphone in fullRow() is crossed out and off.
QList<std::optional<CallBtnDef>> compactRow() {
    return {CallBtnDef{path(call_icons::kMic), {}, CallBtnKind::normal},
            CallBtnDef{crossedOut(path(call_icons::kCamera)), {}, CallBtnKind::normal},
            CallBtnDef{path(call_icons::kMore), {}, CallBtnKind::normal}, std::nullopt,
            CallBtnDef{path(call_icons::kPhone), {}, CallBtnKind::danger, 135}};
}

QWidget *kit(bool light) {
    auto *host = new Host(light, {640, 360});
    host->state->settings.reduceMotion = false;  // the active bars at their first heights
    // A dark panel with a margin of 20 pixels on each side, 600 by 320 in a window of 640 by 360,
    // so the colour of the theme shows around it.
    auto *ground = new QWidget(host);
    ground->setGeometry(20, 20, 600, 320);
    // A plain QWidget does not paint its own background; without this flag the palette colour set
    // below would have no effect.
    ground->setAutoFillBackground(true);
    QPalette pal = ground->palette();
    pal.setColor(QPalette::Window, CallPalette::kGround);
    ground->setPalette(pal);
    auto *full = new CallControlsPill(fullRow(), ground);
    full->move(20, 20);
    auto *compact = new CallControlsPill(compactRow(), ground);
    compact->move(20, 90);
    auto *chipLabel = new QLabel(QStringLiteral("12:04"));
    // The label needs its own text colour, since it would otherwise take that of the application
    // palette, which knows nothing of the dark ground.
    QPalette lp = chipLabel->palette();
    lp.setColor(QPalette::WindowText, CallPalette::kText);
    chipLabel->setPalette(lp);
    auto *chip = new CallChip({new Equalizer(CallPalette::accent(), true, 11), chipLabel}, ground);
    chip->move(20, 160);
    // No layout manages the children of the ground, so the chip must be told to take the size of
    // its content.
    chip->adjustSize();
    auto *spinner = new CallSpinner(CallPalette::accent(), 2.5, ground);
    spinner->setGeometry(20, 210, 28, 28);
    // The two bar sets differ only in the flag, which puts the active and the resting look side by
    // side.
    auto *moving = new Equalizer(CallPalette::accent(), true, 22, ground);
    moving->move(80, 212);
    auto *resting = new Equalizer(CallPalette::accent(), false, 22, ground);
    resting->move(110, 212);
    return host;
}

// The tap handler is present but does nothing. Fields such as danger, disabled or keepOpen are not
// covered, so callers set them on the result or build the item themselves.
CallMenuItem item(const char *icon, QString label, bool checked = false) {
    return CallMenuItem{.icon = path(icon), .label = std::move(label), .onTap = [] {}, .checked = checked};
}

// Returns a fresh list on each call, chosen by name. A name that matches none of the three
// comparisons gets the confirmation at the end, so a misspelt name does not fail but shows that
// menu.
QList<CallMenuEntry> menuEntries(const QString &which) {
    if (which == QLatin1String("self"))
        return {CallMenuHeader{QStringLiteral("Ада Лавлейс"), [] {}},
                CallMenuSeparator{},
                item(call_icons::kMic, QStringLiteral("Выключить микрофон")),
                item(call_icons::kCamera, QStringLiteral("Включить камеру")),
                item(call_icons::kScreen, QStringLiteral("Демонстрация экрана")),
                CallMenuItem{.icon = path(call_icons::kSpeaker),
                             .label = QStringLiteral("Зеркалить камеру"),
                             .onTap = [] {},
                             .checked = true,
                             .keepOpen = true}};
    if (which == QLatin1String("participant")) {
        // Combines the disabled state with a hint giving the reason, which no other entry in these
        // menus does.
        CallMenuItem disabled = item(call_icons::kCamera, QStringLiteral("Скрыть видео"));
        disabled.disabled = true;
        disabled.hint = QStringLiteral("нет видео");
        CallMenuItem kick = item(call_icons::kCross, QStringLiteral("Исключить из звонка"));
        kick.danger = true;
        // The slider value goes above 1 here, while the stream menu uses 0.6, so both sides of 1
        // are covered.
        return {CallMenuHeader{QStringLiteral("Мира Королёва"), [] {}},
                CallMenuSlider{.label = QStringLiteral("Громкость"), .value = 1.3},
                item(call_icons::kSpeaker, QStringLiteral("Заглушить для меня")),
                disabled,
                CallMenuSection{QStringLiteral("Администратор")},
                item(call_icons::kMic, QStringLiteral("Выключить микрофон")),
                kick};
    }
    // Exactly one of the three radio entries is selected, and it alone carries a hint.
    if (which == QLatin1String("stream"))
        return {CallMenuSection{QStringLiteral("Качество")},
                CallMenuRadio{.label = QStringLiteral("Авто"), .selected = true, .hint = QStringLiteral("720p")},
                CallMenuRadio{.label = QStringLiteral("Высокое")},
                CallMenuRadio{.label = QStringLiteral("Низкое")},
                CallMenuSeparator{},
                CallMenuSlider{.label = QStringLiteral("Громкость демонстрации"), .value = 0.6},
                item(call_icons::kScreen, QStringLiteral("Скрыть демонстрацию"))};
    // Reached for "kick", the name under which the block at the end registers it.
    CallMenuItem confirm = item(call_icons::kCross, QStringLiteral("Исключить"));
    confirm.danger = true;
    return {CallMenuSection{QStringLiteral("Исключить Миру из звонка?")}, confirm,
            item(call_icons::kCheck, QStringLiteral("Отмена"))};
}

QWidget *menu(bool light, QString which) {
    auto *host = new Host(light, {520, 460});
    // The host is shown first, because the menu is placed in global coordinates taken from this
    // window.
    host->show();
    // The menu gets a function rather than a finished list. It holds its own copy of the name, so
    // it can still be called after menu() has returned.
    showCallMenu(host, host->mapToGlobal(QPoint(40, 30)), [which] { return menuEntries(which); });
    // Lets the pending show and layout events run before the scene is handed back.
    QCoreApplication::processEvents();
    return host;
}

// A room of the scripted media client with synthetic pictures.
platform::FakeRtcClient &fakeClient() {
    // Created on first use and kept until the process ends, so the pointer stored in each room's
    // environment stays valid.
    static platform::FakeRtcClient client;
    return client;
}

// Paints a rough head and shoulders over a gradient. Both shapes are centred on x = 640; the
// shoulders reach from y = 500 to 760 and are cut off by the frame's edge at 720.
QImage syntheticFrame(QColor a, QColor b) {
    QImage frame(1280, 720, QImage::Format_RGB32);
    QPainter p(&frame);
    QLinearGradient g(0, 0, 1280, 720);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(frame.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawEllipse(QPointF(640, 330), 150, 150);
    p.drawRoundedRect(QRectF(400, 500, 480, 260), 120, 120);
    return frame;
}

// Finishes without suspending, so a wait for it cannot hang. The host name uses the reserved
// "invalid" domain, which never resolves.
QCoro::Task<LkToken> galleryToken() {
    co_return LkToken{QStringLiteral("wss://media.invalid/rtc"), QStringLiteral("t")};
}

// A host with a room that has gone through connect(). Scenes add participants first, then publish
// their tracks, and build the tiles last.
struct RoomHost : Host {
    explicit RoomHost(bool light, QSize size)
        : Host(light, size) {
        // The room environment holds plain pointers to the session and the preferences; as statics
        // they outlive every host. They are also shared, so a change made by one scene is visible
        // to the next.
        static CallSession session;
        static platform::PreferencesStore preferences{QString()};
        LkRoomEnv env;
        env.session = &session;
        env.client = &fakeClient();
        env.preferences = &preferences;
        // The lambda is not a coroutine itself and captures nothing; it only starts
        // galleryToken(), so the task does not depend on the lambda's lifetime.
        room = new LiveKitRoom(env, QStringLiteral("u_demo#desk"), QStringLiteral("call-1"),
                               [] { return galleryToken(); });
        // The room is created without a parent; from here on the host owns and deletes it.
        room->setParent(this);
        room->displayName = QStringLiteral("Ада Лавлейс");
        // Blocks in a nested event loop until connecting has finished, so the scene functions can
        // use native() right after construction.
        QCoro::waitFor(room->connect());
    }
    // The cast is unchecked. It holds only because the environment above uses the scripted client,
    // whose rooms are of this type.
    platform::FakeRtcRoom &native() { return *static_cast<platform::FakeRtcRoom *>(room->nativeRoom()); }
    // Publishes a camera and gives it one frame at once, so a tile built later has a picture to
    // show. The identity must already have been added with addRemote().
    void camera(const QString &identity, QColor a, QColor b) {
        auto pub = native().publishRemote(identity, platform::RtcTrackSource::camera);
        std::static_pointer_cast<platform::RtcVideoTrack>(pub->track)->pushFrame(syntheticFrame(a, b));
    }
    // Reads the tile sources once. Whoever joins or publishes after this call gets no tile in this
    // grid.
    CallGrid *grid(QRect area, bool compact = false) {
        auto *g = new CallGrid(this);
        g->setGeometry(area);
        QList<QWidget *> tiles;
        for (const CallTileSource &source : buildTileSources(*room))
            tiles.append(new CallTile(*room, source, compact, true));
        g->setTiles(tiles);
        return g;
    }
    LiveKitRoom *room;

protected:
    // The call screen's ground: the call views are dark in both themes.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), CallPalette::kGround); }
};

// count includes the local user, so the loop adds count - 1 others: 1 adds nobody, 5 adds u2 to
// u5. The arrays have four entries, which makes 5 the upper limit.
QWidget *tiles(bool light, int count) {
    auto *host = new RoomHost(light, {1100, 640});
    const char *names[] = {"Мира Королёва", "Олег Ветров", "Лев", "Вера Никитина"};
    const QColor colours[][2] = {{QColor(0x3A, 0x1C, 0x71), QColor(0xD7, 0x6D, 0x77)},
                                 {QColor(0x13, 0x4E, 0x5E), QColor(0x71, 0xB2, 0x80)},
                                 {QColor(0x1F, 0x1C, 0x2C), QColor(0x92, 0x8D, 0xAB)},
                                 {QColor(0x42, 0x27, 0x5A), QColor(0x73, 0x4B, 0x6D)}};
    for (int i = 0; i + 1 < count; ++i) {
        const QString id = QStringLiteral("u%1").arg(i + 2);
        host->native().addRemote(id, QString::fromUtf8(names[i]));
        // The third guest, u4, has no camera, so the view with five tiles also shows one without a
        // picture.
        if (i != 2) host->camera(id, colours[i][0], colours[i][1]);
        // Only the second guest, u3, gets the extra flag on the microphone, the same flag that u3
        // has in specialTiles().
        host->native().publishRemote(id, platform::RtcTrackSource::microphone, i == 1);
    }
    // u2 is added only when there are at least two tiles, hence the check.
    if (count >= 2) host->native().setSpeaking(QStringLiteral("u2"), true);
    host->grid(QRect(20, 20, 1060, 600));
    return host;
}

// Shows what tiles() leaves out: one participant with both a camera and a screen, and one whose
// volume is set to zero. The same room appears twice, in a grid and in a row of compact tiles.
QWidget *specialTiles(bool light) {
    auto *host = new RoomHost(light, {1100, 640});
    host->native().addRemote(QStringLiteral("u2"), QStringLiteral("Мира Королёва"));
    host->camera(QStringLiteral("u2"), QColor(0x3A, 0x1C, 0x71), QColor(0xD7, 0x6D, 0x77));
    host->native().publishRemote(QStringLiteral("u2"), platform::RtcTrackSource::microphone);
    auto screen = host->native().publishRemote(QStringLiteral("u2"), platform::RtcTrackSource::screen);
    std::static_pointer_cast<platform::RtcVideoTrack>(screen->track)
        ->pushFrame(syntheticFrame(QColor(0xEE, 0xEE, 0xF2), QColor(0xB8, 0xC4, 0xD8)));
    host->native().addRemote(QStringLiteral("u3"), QStringLiteral("Олег Ветров"));
    host->native().publishRemote(QStringLiteral("u3"), platform::RtcTrackSource::microphone, true);
    host->native().setSpeaking(QStringLiteral("u2"), true);
    auto *room = host->room;
    // The volume call takes the participant object, so it is looked up by identity. The wait makes
    // the change complete before any tile is built.
    for (const auto &p : room->participants())
        if (p->identity == QLatin1String("u3")) QCoro::waitFor(room->setParticipantVolume(p, 0));
    host->grid(QRect(20, 20, 1060, 470));
    // The compact strip of the focus arrangement.
    int x = 20;
    // The grid ends at y = 490 and this row takes 510 to 617. Each tile is 190 wide and the step
    // is 200, which leaves a gap of 10.
    for (const CallTileSource &source : buildTileSources(*room)) {
        auto *t = new CallTile(*room, source, true, true, host);  // the focus arrangement's strip
        t->setGeometry(x, 510, 190, 107);
        x += 200;
    }
    return host;
}

// look selects the scene: 0 is the plain lobby, 1 has the camera switched on, 2 carries an error
// text.
QWidget *lobby(bool light, int look) {
    auto *host = new Host(light, {900, 720});
    static platform::FakeRtcClient client;
    // The lobby receives no client as an argument, so the global instance must be set before it is
    // constructed. The client is static because that pointer outlives this function.
    platform::RtcClient::setInstance(&client);
    auto *l = new CallLobby(
        QStringLiteral("Команда"),
        look == 2 ? QStringLiteral("Не удалось подключиться к звонку. Проверьте соединение.") : QString(),
        [](bool, bool) {}, [] {}, host);
    l->setGeometry(host->rect());
    if (look == 1) {
        l->_toggleCam();
        // Lets the work queued by the camera switch run first, since the search below only gives a
        // picture to views that already have a track.
        QCoreApplication::processEvents();
        // The scripted preview's own frame is a flat grey: give it a picture.
        for (auto *v : l->findChildren<QWidget *>())
            if (auto *view = dynamic_cast<platform::RtcVideoView *>(v))
                if (view->track())
                    view->track()->pushFrame(syntheticFrame(QColor(0x2C, 0x3E, 0x50), QColor(0xA3, 0x7E, 0x5C)));
    }
    QCoreApplication::processEvents();
    return host;
}

// Builds four direct chats and an active call in one of them. With empty set, the other three
// people are in the call too, so nobody remains to be invited.
QWidget *picker(bool light, bool empty) {
    auto *host = new Host(light, {900, 640});
    AuthUser me;
    me.id = QStringLiteral("u_demo");
    host->state->auth().user = me;
    const char *people[][3] = {{"dm_u_demo_u_lev", "u_lev", "Лев Соколов"},
                               {"dm_u_demo_u_vera", "u_vera", "Вера Никитина"},
                               {"dm_u_demo_u_ivan", "u_ivan", "Иван Петров"},
                               {"dm_u_demo_u_mira", "u_mira", "Мира Королёва"}};
    for (const auto &p : people) {
        Chat c;
        c.id = QLatin1String(p[0]);
        c.peerId = QLatin1String(p[1]);
        c.name = QString::fromUtf8(p[2]);
        // Initials and gradient are derived from the name, so the avatars follow when a name is
        // changed.
        const Identity id = displayFor(c.name);
        c.av = id.gradient;
        c.txt = id.initials;
        c.status = QStringLiteral("был(а) недавно");
        host->state->chats.append(c);
    }
    auto call = std::make_shared<CallState>();
    call->chatId = QStringLiteral("dm_u_demo_u_mira");
    call->phase = QStringLiteral("active");
    if (empty)
        for (const char *id : {"u_lev", "u_vera", "u_ivan"}) call->participants.append({QLatin1String(id)});
    // The call and the opened invite state come before the picker, which is constructed from that
    // state.
    host->state->calls().call = call;
    host->state->openCallInvite();
    auto *p = new CallInvitePicker(*host->state, host);
    p->setGeometry(host->rect());
    if (!empty) {
        // Selection goes by chat id, while the participants above are listed by user id. Only the
        // view with candidates selects two of them.
        p->_toggle(QStringLiteral("dm_u_demo_u_lev"));
        p->_toggle(QStringLiteral("dm_u_demo_u_ivan"));
    }
    return host;
}

// look varies the caller: 0 has a name and initials, 1 a name without initials and a video call, 2
// neither of them.
QWidget *incoming(bool light, int look) {
    auto *host = new Host(light, {720, 200});
    IncomingRing ring;
    ring.callerName = look == 2 ? QString() : QStringLiteral("Мира Королёва");
    ring.initials = look == 0 ? QStringLiteral("МК") : QString();
    ring.mode = look == 1 ? QStringLiteral("video") : QStringLiteral("audio");
    new IncomingCallOverlay(
        ring, host->state->tokens()->accent, [] {}, [] {}, [] {}, host);
    return host;
}

// The plate as the chat panel shows it under the header: outgoing, or active with three people.
QWidget *plate(bool light, bool active) {
    auto *host = new Host(light, {720, 120});
    // The active chat is the chat of the call, as when the user looks at the very conversation the
    // call belongs to.
    host->state->openChat.activeChatId = QStringLiteral("dm_u_demo_u_mira");
    auto call = std::make_shared<CallState>();
    call->chatId = QStringLiteral("dm_u_demo_u_mira");
    call->phase = active ? QStringLiteral("active") : QStringLiteral("outgoing");
    if (active)
        for (const char *name : {"Ада Лавлейс", "Мира Королёва", "Олег Ветров"})
            call->participants.append({.id = QString::fromUtf8(name), .name = QString::fromUtf8(name)});
    host->state->calls().call = call;
    // An active call gets a clock that has already run, an outgoing one stays at zero.
    host->state->calls().clock.setValue(active ? 65 : 0);
    auto *p = new CallPlate(*host->state, host);
    p->setGeometry(0, 30, 720, p->sizeHint().height());
    // Sent last, when call, clock and plate are all in place, so listeners see the finished state.
    host->state->notify();
    return host;
}

// The value is of no interest; initializing it runs the registrations during static
// initialization. Each theme adds 19 scenes, 38 in all, and only functions are stored, since no
// widget may be created that early.
const bool kRegistered = [] {
    for (const auto &[suffix, light] : {std::pair{"", false}, std::pair{"_light", true}}) {
        // A plain copy for the lambdas, because C++17 does not allow a structured binding to be
        // captured. The copies of look below serve the same purpose.
        const bool l = light;
        const QString s = QLatin1String(suffix);
        Gallery::add({QStringLiteral("call_kit") + s, {640, 360}, [l] { return kit(l); }});
        for (const char *which : {"self", "participant", "stream", "kick"}) {
            const QString w = QLatin1String(which);
            // The theme suffix comes last in each name, for example call_menu_kick_light. The size
            // repeats the one menu() gives its host, and both must change together.
            Gallery::add({QStringLiteral("call_menu_") + w + s, {520, 460}, [l, w] { return menu(l, w); }});
        }
        // One tile alone, a pair, and the largest number the name table in tiles() allows.
        for (int n : {1, 2, 5})
            Gallery::add({QStringLiteral("call_tiles_%1").arg(n) + s, {1100, 640}, [l, n] { return tiles(l, n); }});
        Gallery::add({QStringLiteral("call_tiles_marks") + s, {1100, 640}, [l] { return specialTiles(l); }});
        for (const auto &[name, look] : {std::pair{"off", 0}, std::pair{"preview", 1}, std::pair{"error", 2}}) {
            const int one = look;
            Gallery::add({QStringLiteral("call_lobby_") + QLatin1String(name) + s, {900, 720}, [l, one] {
                              return lobby(l, one);
                          }});
        }
        Gallery::add({QStringLiteral("call_plate_outgoing") + s, {720, 120}, [l] { return plate(l, false); }});
        Gallery::add({QStringLiteral("call_plate_active") + s, {720, 120}, [l] { return plate(l, true); }});
        Gallery::add({QStringLiteral("call_invite_empty") + s, {900, 640}, [l] { return picker(l, true); }});
        Gallery::add({QStringLiteral("call_invite_picked") + s, {900, 640}, [l] { return picker(l, false); }});
        // The numbers are the look values that incoming() tests, so the order of name and number
        // must match its conditions.
        for (const auto &[name, look] : {std::pair{"audio", 0}, std::pair{"video", 1}, std::pair{"unknown", 2}}) {
            const int one = look;
            Gallery::add({QStringLiteral("call_incoming_") + QLatin1String(name) + s, {720, 200}, [l, one] {
                              return incoming(l, one);
                          }});
        }
    }
    return true;
}();

}  // namespace

}  // namespace call_views
