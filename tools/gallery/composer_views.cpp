// Gallery views of the desktop composer in both themes: empty, with text, the reply, edit and
// forward bars, mention suggestions, the sticker strip, the blocked cards, the join button, the
// role status, the lock rail at three progresses and both lists of the input menu.

#include "gallery.h"

#include "src/features/chat/composer/composer.h"
#include "src/features/chat/composer/composer_bars.h"
#include "src/features/chat/composer/input_format_menu.h"
#include "src/state/app_state.h"
#include "src/state/topics_state.h"
#include "src/util/selectable_editable_text.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace composer_views {

namespace {

// Shows the message composer alone at the bottom of a small window, once for each state it can be
// in. A state is described by an Arrange function that edits a fresh AppState; Host runs it before
// it creates the Composer, so the composer is built over the finished state. view and light wrap
// an Arrange into a dark and a light gallery entry, while rails and menu start from a Host and
// change it afterwards.
const QSize kSize(560, 260);

Chat chatOf(const QString &id, const QString &name, const QString &kind) {
    Chat c;
    c.id = id;
    c.name = name;
    // Any non-empty kind counts as a group here, so channels have the flag set too.
    c.group = !kind.isEmpty();
    c.kind = kind;
    return c;
}

// A window state of its own with one composer at the bottom.
class Host : public QWidget {
public:
    // Sets defaults, lets arrange override them, then builds the composer and notifies once at the
    // end. An arrange function can therefore count on the three chats and on "g" being active, but
    // must not expect a composer.
    Host(AppTheme theme, const std::function<void(AppState &)> &arrange, QSize size = kSize) {
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->chats = {chatOf("g", "Команда", "group"), chatOf("ch", "Новости", "channel"),
                        chatOf("g2", "Клуб", "group")};
        // Index 1 is the channel "ch"; keep the order of the list above in step with this.
        state->chats[1].signMessages = true;
        state->openChat.activeChatId = "g";
        arrange(*state);
        resize(size);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        // The stretch takes the spare height and pushes the composer to the bottom edge.
        column->addStretch();
        composer = new Composer(*state, this);
        column->addWidget(composer);
        state->notify();
    }
    AppState *state;
    Composer *composer;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), state->tokens()->panelChat);
    }
};

Message msg(const QString &id, const QString &text, bool out) {
    Message m;
    m.id = id;
    m.text = text;
    m.out = out;
    m.sender = out ? QStringLiteral("Вы") : QStringLiteral("Анна");
    return m;
}

ChatMember person(const QString &id, const QString &name, const QString &handle, const QString &av) {
    ChatMember m;
    m.id = id;
    m.name = name;
    m.username = handle;
    m.avatar = av;
    m.initials = name.left(1);
    return m;
}

// A plain member with no permissions at all. The argument tells the two uses apart: 0 for a lack
// of rights alone, a non-zero time for a restriction.
ChatAdminState noRight(qint64 restrictedUntil) {
    ChatAdminState s;
    s.myRole = QStringLiteral("member");
    s.myEffectivePerms = 0;
    s.myRestrictedUntil = restrictedUntil;
    return s;
}

using Arrange = std::function<void(AppState &)>;

const Arrange kEmpty = [](AppState &) {};
const Arrange kText = [](AppState &s) { s.draft(QStringLiteral("Привет! Посмотри **новый** макет, пожалуйста")); };
const Arrange kReply = [](AppState &s) {
    s.msgs["g"] = {msg("m1", "Встречаемся в 7, ||сюрприз|| не говори", false)};
    // Quotes m1, the message stored just above, and keeps the || marks, so the bar is seen
    // handling marked-up text.
    s.replyTo(ReplyQuote{QStringLiteral("Анна"), QStringLiteral("Встречаемся в 7, ||сюрприз|| не говори"), "m1"});
};
const Arrange kEdit = [](AppState &s) {
    s.msgs["g"] = {msg("m1", "Исправленный текст сообщения", true)};
    // Points at the user's own message m1 in "g", and the draft repeats its text, as when an edit
    // has just begun.
    s.openChat.editing = Editing{"g", QStringLiteral("m1"), 0};
    s.draft(QStringLiteral("Исправленный текст сообщения"));
};
const Arrange kForward = [](AppState &s) {
    // All three messages are incoming, so msg gives them the sender "Анна", the same name as
    // forwardAuthorName below. The target is the active chat.
    s.viewer.forwardMsgs = QList<Message>{msg("a", "1", false), msg("b", "2", false), msg("c", "3", false)};
    s.viewer.forwardTargetId = QStringLiteral("g");
    s.viewer.forwardAuthorName = QStringLiteral("Анна");
};
const Arrange kMentions = [](AppState &s) {
    // All three names begin with "Ан", so they fit the query; the second person has no handle,
    // which shows a row without one.
    s.admin.members.insert("g", {person("u2", "Анна Котова", "anna", "#0A84FF"), person("u3", "Андрей", "", "#FF9F0A"),
                                 person("u4", "Аня Петрова", "anya_p", "#30D158")});
    s.draft(QStringLiteral("Спросим @ан"));
    // The offsets frame the mention in "Спросим @ан": the @ stands at 8 and the text ends at 11.
    s.updateMentionQuery(QStringLiteral("ан"), 8, 11);
};
const Arrange kStickers = [](AppState &s) {
    CustomSticker a;
    a.id = "s1";
    a.emoji = QStringLiteral("🔥");
    a.format = QStringLiteral("svg");
    a.data = QStringLiteral(
        "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><path d='M12 2c1 4 6 6 6 "
        "12a6 6 0 0 1-12 0c0-3 2-5 3-7 1 2 2 3 3 3-1-3 0-6 0-8z' fill='#ff7a2f'/></svg>");
    // Copies keep the emoji of the first sticker, so all three belong to the one emoji in the
    // draft and differ only in how they are drawn.
    CustomSticker b = a;
    b.id = "s2";
    b.format = QStringLiteral("emoji");
    b.data = QStringLiteral("🔥");
    CustomSticker c = a;
    c.id = "s3";
    c.data.clear();  // nothing to draw: the fallback
    s.stickerState.customStickers = {a, b, c};
    s.draft(QStringLiteral("🔥"));
};
const Arrange kBlockedChannel = [](AppState &s) {
    s.openChat.activeChatId = "ch";
    s.admin.adminStates.insert("ch", noRight(0));
};
const Arrange kBlockedRestricted = [](AppState &s) { s.admin.adminStates.insert("g", noRight(1'900'000'000'000)); };
const Arrange kBlockedTopic = [](AppState &s) {
    s.topics().activeTopic = TopicInfo{.id = QStringLiteral("t1"), .closed = true};
    // Host has already made "g" active, so the closed topic is tied to that chat.
    s.topics().activeTopicChatId = s.active();
};
const Arrange kJoin = [](AppState &s) {
    // The chat "p" is not in the chat list, only in previewChat, and the active id has to match
    // it.
    s.openChat.previewChat = chatOf("p", "Открытый канал", "channel");
    s.openChat.activeChatId = "p";
};
const Arrange kRole = [](AppState &s) {
    s.subWindow = true;
    s.openChat.activeChatId = "ch";
    // The role is marked as being fetched and no admin state is stored for the channel, so it is
    // still unknown.
    s.admin.roleFetching.insert("ch");
};
// The same channel as in kBlockedChannel, but without the entry that takes the rights away.
const Arrange kChannelWriting = [](AppState &s) { s.openChat.activeChatId = "ch"; };

// Host always builds a composer, so it is hidden here and the rails take its place. The cast holds
// because Host installs a QVBoxLayout; index 0 puts the row above the stretch.
QWidget *rails(AppTheme theme) {
    auto *host = new Host(theme, kEmpty, QSize(260, 140));
    host->composer->hide();
    auto *row = new QHBoxLayout;
    for (double p : {0.3, 0.8, 0.98}) row->addWidget(new LockRail(p, host));
    static_cast<QVBoxLayout *>(host->layout())->insertLayout(0, row);
    return host;
}

QWidget *menu(AppTheme theme, bool formats) {
    auto *host = new Host(theme, kText, QSize(420, 420));
    SelectableEditableText *field = host->composer->field();
    // Offset 8 is the start of the second word of the kText draft, just after "Привет! ", so the
    // menu opens with text selected.
    field->setValue({field->text(), TextSelection{8, 15}});
    showInputFormatMenu(field, *field, QPoint(60, 40), [](const QString &) {});
    if (formats) {
        // The row is looked up by object name among the host's descendants; if it is not found,
        // the main list simply stays open.
        if (QWidget *row = host->findChild<QWidget *>(QStringLiteral("Форматирование"))) {
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(20, 10), row->mapToGlobal(QPointF(20, 10)),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(row, &release);
        }
    }
    return host;
}

// The lambda copies arrange and size, so it does not depend on the references passed in.
GalleryView view(const char *name, const Arrange &arrange, QSize size = kSize) {
    return {QString::fromLatin1(name), size, [arrange, size] { return new Host(AppTheme::dark, arrange, size); }};
}
GalleryView light(const char *name, const Arrange &arrange, QSize size = kSize) {
    return {QString::fromLatin1(name) + QStringLiteral("_light"), size,
            [arrange, size] { return new Host(AppTheme::light, arrange, size); }};
}

// view and light copy the Arrange constants during static initialization, so those must stay
// defined above this table. The explicit sizes at the end repeat those in rails and menu.
const GalleryRegistration kComposerViews{
    view("composer_empty", kEmpty),
    light("composer_empty", kEmpty),
    view("composer_text", kText),
    light("composer_text", kText),
    view("composer_reply", kReply),
    light("composer_reply", kReply),
    view("composer_edit", kEdit),
    light("composer_edit", kEdit),
    view("composer_forward", kForward),
    light("composer_forward", kForward),
    view("composer_mentions", kMentions, {560, 320}),
    light("composer_mentions", kMentions, {560, 320}),
    view("composer_stickers", kStickers),
    light("composer_stickers", kStickers),
    view("composer_channel", kChannelWriting),
    light("composer_channel", kChannelWriting),
    view("composer_blocked_channel", kBlockedChannel),
    light("composer_blocked_channel", kBlockedChannel),
    view("composer_blocked_restricted", kBlockedRestricted),
    light("composer_blocked_restricted", kBlockedRestricted),
    view("composer_blocked_topic", kBlockedTopic),
    light("composer_blocked_topic", kBlockedTopic),
    view("composer_join", kJoin),
    light("composer_join", kJoin),
    view("composer_role_status", kRole),
    light("composer_role_status", kRole),
    {"composer_lock_rails", QSize(260, 140), [] { return rails(AppTheme::dark); }},
    {"composer_lock_rails_light", QSize(260, 140), [] { return rails(AppTheme::light); }},
    {"composer_menu_main", QSize(420, 420), [] { return menu(AppTheme::dark, false); }},
    {"composer_menu_main_light", QSize(420, 420), [] { return menu(AppTheme::light, false); }},
    {"composer_menu_formats", QSize(420, 420), [] { return menu(AppTheme::dark, true); }},
    {"composer_menu_formats_light", QSize(420, 420), [] { return menu(AppTheme::light, true); }},
};

}  // namespace

}  // namespace composer_views
