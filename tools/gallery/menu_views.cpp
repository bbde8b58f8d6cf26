// The message menu over the conversation pane: on an incoming text, on an own edited message
// with its footer, with the full reaction grid, on a photo, and the saved-messages tag palette.

#include "gallery.h"

#include "src/features/chat/menus/context_menu.h"
#include "src/features/chat/menus/message_menu.h"
#include "src/features/chat/pane/chat_panel.h"
#include "src/models/account.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace menu_views {

namespace {

// Builds one row of the conversation. The shown time is the local clock time of `time`, and only
// incoming rows carry a sender; own rows are told apart by `out` alone.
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

// The picture travels inside the message as encoded bytes, so the photo row needs no file and no
// download.
QByteArray photoBytes() {
    QImage image(320, 220, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 320, 220);
    g.setColorAt(0, QColor(0xFF, 0x8A, 0x65));
    g.setColorAt(1, QColor(0x5C, 0x8C, 0xFF));
    p.fillRect(image.rect(), g);
    // The painter has to let go of the image before it is encoded.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Picks both the last message and what is done to its menu. `expanded` uses the same incoming text
// as `incoming` and differs only in the strip being toggled afterwards.
enum class Kind { incoming, ownEdited, expanded, photo, palette };

// A window with its own state, the chat panel and the menu overlay above it. All three are
// children of the host, which deletes them.
struct MenuHost : QWidget {
    MenuHost(AppTheme theme, Kind kind) {
        // Comes first because the panel and the overlay take their geometry from this rectangle.
        resize(900, 700);
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        // Kept in step with the theme set above, so that the two fields never disagree.
        state->appearance.themeMode = theme == AppTheme::dark ? "dark" : "light";
        state->auth().user = AuthUser{"me", "Я"};
        Chat chat;
        chat.id = kind == Kind::palette ? "dm_me_me" : "dm_me_mira";
        chat.name = kind == Kind::palette ? "Избранное" : "Мира";
        chat.txt = "М";
        chat.peerId = "u_mira";
        // Naming the open chat as the saved one is what makes this conversation the saved
        // messages.
        if (kind == Kind::palette) state->openChat.savedChatId = chat.id;
        // Anchored at 11:00 local time today, so the rows fall on yesterday and today whenever the
        // view is built. With no clock change in between, they read 10:00 and 11:00 yesterday,
        // then 10:40 and 10:50 today.
        const qint64 now = QDateTime(QDate::currentDate(), QTime(11, 0)).toSecsSinceEpoch();
        QList<Message> rows = {line("m1", false, "Привет! Как прошла поездка?", now - 86400 - 3600),
                               line("m2", true, "Отлично, только вернулись", now - 86400),
                               line("m3", false, "Фото пришлёшь? 😊", now - 1200)};
        // The flag is true for `ownEdited` and `palette` only. menuView works out the same value
        // for the menu, so the two conditions must be changed together.
        Message last = line("m4", kind != Kind::incoming && kind != Kind::photo && kind != Kind::expanded,
                            "Кстати, завтра встреча в десять", now - 600);
        if (kind == Kind::ownEdited) last.edited = true;
        if (kind == Kind::photo) {
            MediaFile photo;
            photo.name = "IMG_2041.png";
            photo.kind = "photo";
            photo.isImage = true;
            photo.bytes = photoBytes();
            last.media = {photo};
            last.text = "Вот, с горы";
        }
        // The count matches the two names listed, and `me` marks one of them as the user's own.
        last.reacts = {Reaction{.e = "🔥", .n = 2, .me = true, .who = {"Вы", "Мира"}}};
        rows << last;
        state->chats = {chat};
        state->openChat.activeChatId = chat.id;
        // The rows are supplied here and no service is set, so the history is marked as loaded
        // before the panel is created.
        state->sync.historyLoaded.insert(chat.id);
        state->msgs[chat.id] = rows;
        panel = new ChatPanel(*state, this);
        panel->setGeometry(rect());
        // Created after the panel, because later siblings stack on top and the menu has to cover
        // the conversation.
        overlay = new ContextMenuOverlay(*state, this);
        overlay->setGeometry(rect());
    }
    // Disposes the state while it and both widgets still exist; the base destructor deletes the
    // children afterwards.
    ~MenuHost() override { state->dispose(); }
    AppState *state = nullptr;
    ChatPanel *panel = nullptr;
    ContextMenuOverlay *overlay = nullptr;
};

// Brings a host to the point where its menu is open. The order matters: show, settle, open the
// menu, settle, act on it, settle.
QWidget *menuView(AppTheme theme, Kind kind) {
    auto *host = new MenuHost(theme, kind);
    host->show();
    // Several rounds, because handling one event can post others that only a later round delivers.
    // The window must be laid out before a point in it is mapped to the screen.
    for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
    const bool out = kind == Kind::ownEdited || kind == Kind::palette;
    // Index 3 is the last of the four rows, the one shaped by `kind`. The position is given in
    // screen coordinates.
    host->state->openMessageCtx(3, QPointF(host->mapToGlobal(QPoint(420, 330))), out);
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    // Asked for only after the events above have run. If there is no menu, or it is of another
    // type, the cast gives null and the view stays as it is.
    if (auto *menu = qobject_cast<MsgMenu *>(host->overlay->menu())) {
        // The row is named by its label, so this text has to follow the menu's wording.
        if (kind == Kind::palette) menu->chooseRow("Добавить тег");
        if (kind == Kind::expanded) menu->toggleStrip();
    }
    for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
    return host;
}

// The sizes repeat the one the host gives itself and should change with it.
const GalleryRegistration kMenuViews{
    {"message_menu_incoming", {900, 700}, [] { return menuView(AppTheme::dark, Kind::incoming); }},
    {"message_menu_incoming_light", {900, 700}, [] { return menuView(AppTheme::light, Kind::incoming); }},
    {"message_menu_own_edited", {900, 700}, [] { return menuView(AppTheme::dark, Kind::ownEdited); }},
    {"message_menu_own_edited_light", {900, 700}, [] { return menuView(AppTheme::light, Kind::ownEdited); }},
    {"message_menu_strip_expanded", {900, 700}, [] { return menuView(AppTheme::dark, Kind::expanded); }},
    {"message_menu_strip_expanded_light", {900, 700}, [] { return menuView(AppTheme::light, Kind::expanded); }},
    {"message_menu_photo", {900, 700}, [] { return menuView(AppTheme::dark, Kind::photo); }},
    {"message_menu_photo_light", {900, 700}, [] { return menuView(AppTheme::light, Kind::photo); }},
    {"message_menu_saved_palette", {900, 700}, [] { return menuView(AppTheme::dark, Kind::palette); }},
    {"message_menu_saved_palette_light", {900, 700}, [] { return menuView(AppTheme::light, Kind::palette); }},
};

}  // namespace

}  // namespace menu_views
