// Gallery views of the conversation pane: the empty pane, a conversation over three days with
// a pinned bar, the jump button with its badge and the floating date pill, selection mode, each
// header kind, the drop halves, the greeting, the delete choice, an open thread with its
// start-of-discussion marker and a highlighted message, and the quote dialog; each in both themes.

#include "gallery.h"

#include "src/features/chat/bubble/message_bubble.h"
#include "src/features/chat/pane/chat_panel.h"
#include "src/features/chat/pane/drop_zone.h"
#include "src/features/chat/pane/jump_button.h"
#include "src/features/chat/pane/message_list.h"
#include "src/features/chat/pane/pane_header.h"
#include "src/features/chat/pane/quote_choice.h"
#include "src/features/chat/pane/selection_bar.h"
#include "src/models/account.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"
#include "widgets/virtual_list.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

namespace pane_views {

namespace {

// Only incoming lines carry a sender. The id is the same whatever name is passed and matches the
// peer of direct(). `time` is in seconds, and the clock text is derived from it in local time.
Message line(const QString &id, bool out, const QString &text, qint64 time, const QString &sender = "Вера") {
    Message m;
    m.id = id;
    m.out = out;
    m.text = text;
    m.timeUnix = time;
    m.time = QDateTime::fromSecsSinceEpoch(time).toString("HH:mm");
    m.seq = 10;
    if (!out) {
        m.sender = sender;
        m.senderId = "u_vera";
    }
    return m;
}

// Four days of the same nine lines, `rounds` times a day.
QList<Message> conversation(int rounds = 1) {
    // Each day starts at 09:00 local time and the lines follow 600 seconds apart: one round ends
    // at 10:20, two at 11:50. Up to ten rounds stay within the day, the last line then falling at
    // 23:50; more would run into the next date.
    const qint64 today = QDateTime(QDate::currentDate(), QTime(9, 0)).toSecsSinceEpoch();
    const qint64 day = 24 * 3600;
    QList<Message> out;
    const QStringList texts = {"Привет! Как прошла поездка?",
                               "Отлично, только вернулись",
                               "Фото пришлёшь?",
                               "Да, вечером",
                               "Договорились 👍",
                               "Кстати, завтра встреча в десять",
                               "Помню, буду",
                               "Возьми документы",
                               "Хорошо"};
    int n = 0;
    // Days run from three days ago to today, so the list is in time order. `n` counts on across
    // days: with one round the ids are m0 to m35, the id's number equals the position in the list,
    // and today starts at m27. Other views rely on these numbers.
    for (int d = 3; d >= 0; --d) {
        for (int i = 0; i < texts.size() * rounds; ++i, ++n)
            out << line(QStringLiteral("m%1").arg(n), i % texts.size() % 2 == 1, texts[i % texts.size()],
                        today - d * day + i * 600);
    }
    return out;
}

// The order in the constructor matters: size, theme and user come first, then `arrange` fills the
// state, and only then is the panel built on it, so the panel finds the chat and its messages from
// the start. `arrange` may be an empty function, which leaves the state without a chat.
struct PaneHost : QWidget {
    PaneHost(AppTheme theme, QSize size, const std::function<void(AppState &)> &arrange) {
        resize(size);
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->appearance.themeMode = theme == AppTheme::dark ? "dark" : "light";
        state->auth().user = AuthUser{"me", "Я"};
        if (arrange) arrange(*state);
        panel = new ChatPanel(*state, this);
        // Set once from the size given above, with no layout to follow a later resize, so that
        // size should be the one the view is registered with.
        panel->setGeometry(rect());
    }
    // The body runs before Qt deletes the children, so the state is disposed of while both it and
    // the panel still exist.
    ~PaneHost() override { state->dispose(); }
    AppState *state = nullptr;
    ChatPanel *panel = nullptr;
};

// Makes `chat` the only chat and the active one. The list, the loaded mark and the messages all go
// by the same id, so they have to be set together. The mark is set even when `rows` is empty, as
// for the greeting.
void openChat(AppState &s, Chat chat, QList<Message> rows) {
    s.chats = {chat};
    s.openChat.activeChatId = chat.id;
    s.sync.historyLoaded.insert(chat.id);
    s.msgs[chat.id] = std::move(rows);
}

// The peer id equals the sender id that line() writes. The pinned id m5 is the sixth message of
// the oldest day, which exists for any number of rounds from one up.
Chat direct() {
    Chat c;
    c.id = "dm_me_vera";
    c.name = "Вера Миронова";
    c.txt = "ВМ";
    c.av = "linear-gradient(135deg, #FF8A5C, #7C5CFF)";
    c.peerId = "u_vera";
    c.online = true;
    c.pinnedMessageId = "m5";
    return c;
}

// Settles the pane's first frames so the list has laid out and jumped.
template <class F>
QWidget *settled(PaneHost *host, F after) {
    // The host has to be visible for its layout and paint events to happen. Several passes are
    // made because handling one event may post others. `after` then works on a pane that has been
    // laid out, and the second group of passes lets its changes take effect before the host is
    // returned.
    host->show();
    for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
    after(*host);
    for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
    return host;
}

// No chat is set up and the host is returned without being shown or settled here.
QWidget *emptyPane(AppTheme theme) { return new PaneHost(theme, {900, 640}, {}); }

QWidget *conversationPane(AppTheme theme) {
    auto *host = new PaneHost(theme, {900, 700}, [](AppState &s) {
        // Days longer than the view, so that one day can fill it.
        openChat(s, direct(), conversation(2));
        // The quote repeats the text of message m5, the one direct() names as pinned. The key can
        // be taken from a fresh direct() because its id is constant.
        s.openChat.localPins[direct().id] = ReplyQuote{"Вера", "Кстати, завтра встреча в десять", "m5"};
    });
    return settled(host, [](PaneHost &h) {
        // Scrolled back into yesterday, today's separator just below the view: the jump button
        // shows its badge, the floating date pill the day, and no separator is in view beside it.
        MessageList &list = *h.panel->messageList();
        // Each separator found overwrites the last, so the loop ends with the lowest one in the
        // list, today's. With no separators it would stay -1, so this view needs a conversation
        // with dated messages.
        int today = -1;
        for (int r = 0; r < list.rows().source().rowCount(); ++r)
            if (list.rows().source().separatorAt(r)) today = r;
        list.list().alignRow(today, -0.05);
        // Lets the list act on the first alignment before the second one sets the final position.
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
        list.list().alignRow(today, -0.12);
        // Written after the scrolling, so this value is the last one set here, whatever the
        // scrolling did to the counter.
        list.unread().setValue(3);
    });
}

QWidget *badgePane(AppTheme theme) {
    auto *host = new PaneHost(theme, {900, 700}, [](AppState &s) { openChat(s, direct(), conversation()); });
    return settled(host, [](PaneHost &h) {
        MessageList &list = *h.panel->messageList();
        // Goes to the oldest messages, far from the end that the jump button leads to.
        list.list().scrollTo(0);
        list.unread().setValue(250);
    });
}

// The jump button with the badges 3 and "99+" (250 unread), side by side.
QWidget *jumpButtons(AppTheme theme) {
    auto *host = new PaneHost(theme, {240, 100}, {});
    // The panel fills the host, so it is hidden to leave the two buttons on a plain background.
    host->panel->hide();
    // The buttons take the notifiers by reference, so these are created on the heap with the host
    // as parent and outlive this function. Both buttons share the one `atBottom`, held at false.
    auto *atBottom = new ValueNotifier<bool>(false, host);
    auto *three = new ValueNotifier<int>(3, host);
    auto *many = new ValueNotifier<int>(250, host);
    auto *a = new JumpToBottomButton(
        *atBottom, *three, *host->state, [] {}, host);
    auto *b = new JumpToBottomButton(
        *atBottom, *many, *host->state, [] {}, host);
    a->move(50, 24);
    b->move(140, 24);
    a->raise();
    b->raise();
    return host;
}

QWidget *selectionPane(AppTheme theme) {
    auto *host = new PaneHost(theme, {900, 700}, [](AppState &s) {
        openChat(s, direct(), conversation());
        s.composer.selecting = true;
        // Positions in the 36 messages of one round: 33 and 35 are the seventh and the last line
        // of today, near the end of the list, with 34 left unselected between them.
        s.composer.selectedIdx = {33, 35};
    });
    return settled(host, [](PaneHost &) {});
}

QWidget *greetingPane(AppTheme theme) {
    // The chat is open but has no messages, unlike the empty pane, where no chat is open at all.
    auto *host = new PaneHost(theme, {900, 640}, [](AppState &s) { openChat(s, direct(), {}); });
    return settled(host, [](PaneHost &) {});
}

QWidget *dropPane(AppTheme theme, bool photo) {
    auto *host = new PaneHost(theme, {900, 640}, [](AppState &s) { openChat(s, direct(), conversation()); });
    return settled(host, [photo](PaneHost &h) {
        // The panel's drag methods are called directly, entering first and then moving, so no real
        // drag is needed. The pane is 900 wide with its middle at 450, so x = 100 falls in the
        // left half and x = 800 in the right.
        h.panel->dragEntered();
        h.panel->dragMovedTo(QPointF(photo ? 100 : 800, 300));
    });
}

QWidget *headers(AppTheme theme) {
    auto *host = new PaneHost(theme, {900, 420}, {});
    // The layout goes on the host itself, which has none so far. The panel is not part of it and
    // is hidden so that it does not show behind the headers.
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    host->panel->hide();
    Chat saved;
    saved.id = "saved";
    saved.name = "Избранное";
    saved.saved = true;
    Chat channel;
    channel.id = "chan";
    channel.name = "Новости клуба";
    channel.kind = "channel";
    channel.memberCount = 1204;
    channel.txt = "НК";
    Chat text;
    text.id = "gt";
    text.name = "общий";
    text.kind = "guild_text";
    text.guildId = "g1";
    Chat voice;
    voice.id = "gv";
    voice.name = "Голосовой";
    voice.kind = "guild_voice";
    voice.guildId = "g1";
    Chat group;
    group.id = "grp";
    group.name = "Клуб";
    group.kind = "group";
    group.group = true;
    group.memberCount = 22;
    group.txt = "К";
    // The order here is the order on screen, from top to bottom.
    for (const Chat &c : {direct(), saved, channel, text, voice, group}) {
        auto *header = new ChatPaneHeader(*host->state, c, host);
        // Each header is held at its own preferred height; the stretch added after the loop takes
        // what is left of the 420.
        header->setFixedHeight(header->sizeHint().height());
        column->addWidget(header);
    }
    column->addStretch();
    return host;
}

QWidget *deleteChoice(AppTheme theme) {
    auto *host = new PaneHost(theme, {900, 640}, [](AppState &s) { openChat(s, direct(), conversation()); });
    // Opened from the settled step, so the choice appears over a pane that is already shown and
    // laid out. Both callbacks do nothing, so picking an option changes no data.
    return settled(host, [](PaneHost &h) {
        showDeleteChoice(
            h.panel, [] {}, [] {}, true);
    });
}

// A discussion thread open under its root post, one comment highlighted by a jump.
QWidget *threadPane(AppTheme theme) {
    auto *host = new PaneHost(theme, {900, 700}, [](AppState &s) {
        QList<Message> rows = conversation();
        // m27 is the first message of today and serves as the root; the eight after it, m28 to
        // m35, become its comments, while the root itself carries no thread id. The bounds rest on
        // one round giving exactly 36 messages, so a change to conversation() has to be carried
        // over here.
        for (int i = 28; i < 36; ++i) rows[i].threadRootId = "m27";
        openChat(s, direct(), rows);
        s.admin.threadRootId = "m27";
        // Has to be one of the comments marked above, m28 to m35, to belong to the open thread.
        s.search.highlightId = "m31";
    });
    // Scrolled to the thread's start, where the root post and the marker show.
    return settled(host, [](PaneHost &h) { h.panel->messageList()->list().scrollTo(0); });
}

// The quote dialog over the pane, a few words of the message chosen.
QWidget *quoteDialog(AppTheme theme) {
    auto *host = new PaneHost(theme, {900, 640}, [](AppState &s) { openChat(s, direct(), conversation()); });
    return settled(host, [](PaneHost &h) {
        // The dialog is a child of the host, not of the panel, and is stretched over the whole
        // host by hand.
        auto *dialog = new QuoteChoiceDialog(
            *h.state, "Кстати, завтра встреча в десять. Возьми, пожалуйста, документы и ноутбук — обсудим план.", &h);
        dialog->setGeometry(h.rect());
        dialog->show();
        // textCursor() returns a copy, so the selection shows only once the cursor is set back on
        // the view.
        QTextCursor c = dialog->textView().textCursor();
        c.setPosition(15);
        // The first call puts both ends of the cursor at 15; KeepAnchor leaves one there and moves
        // the other to 31, which selects the 16 characters "встреча в десять" without the full
        // stop. Without KeepAnchor nothing would be selected. Changing the text means counting
        // these positions again.
        c.setPosition(31, QTextCursor::KeepAnchor);
        dialog->textView().setTextCursor(c);
    });
}

// The sizes repeat those given to PaneHost, which lays the panel out once from its own, so the two
// must be changed together. The drop view is the one exception to the theme pairs: the photo half
// is shown dark and the file half light.
const GalleryRegistration kPaneViews{
    {"chat_pane_thread", {900, 700}, [] { return threadPane(AppTheme::dark); }},
    {"chat_pane_thread_light", {900, 700}, [] { return threadPane(AppTheme::light); }},
    {"chat_pane_quote", {900, 640}, [] { return quoteDialog(AppTheme::dark); }},
    {"chat_pane_quote_light", {900, 640}, [] { return quoteDialog(AppTheme::light); }},
    {"chat_pane_empty", {900, 640}, [] { return emptyPane(AppTheme::dark); }},
    {"chat_pane_empty_light", {900, 640}, [] { return emptyPane(AppTheme::light); }},
    {"chat_pane_conversation", {900, 700}, [] { return conversationPane(AppTheme::dark); }},
    {"chat_pane_conversation_light", {900, 700}, [] { return conversationPane(AppTheme::light); }},
    {"chat_pane_badge_99plus", {900, 700}, [] { return badgePane(AppTheme::dark); }},
    {"chat_pane_badge_99plus_light", {900, 700}, [] { return badgePane(AppTheme::light); }},
    {"chat_pane_jump_buttons", {240, 100}, [] { return jumpButtons(AppTheme::dark); }},
    {"chat_pane_jump_buttons_light", {240, 100}, [] { return jumpButtons(AppTheme::light); }},
    {"chat_pane_selection", {900, 700}, [] { return selectionPane(AppTheme::dark); }},
    {"chat_pane_selection_light", {900, 700}, [] { return selectionPane(AppTheme::light); }},
    {"chat_pane_greeting", {900, 640}, [] { return greetingPane(AppTheme::dark); }},
    {"chat_pane_greeting_light", {900, 640}, [] { return greetingPane(AppTheme::light); }},
    {"chat_pane_drop_photo", {900, 640}, [] { return dropPane(AppTheme::dark, true); }},
    {"chat_pane_drop_file_light", {900, 640}, [] { return dropPane(AppTheme::light, false); }},
    {"chat_pane_headers", {900, 420}, [] { return headers(AppTheme::dark); }},
    {"chat_pane_headers_light", {900, 420}, [] { return headers(AppTheme::light); }},
    {"chat_pane_delete_choice", {900, 640}, [] { return deleteChoice(AppTheme::dark); }},
    {"chat_pane_delete_choice_light", {900, 640}, [] { return deleteChoice(AppTheme::light); }},
};

}  // namespace

}  // namespace pane_views
