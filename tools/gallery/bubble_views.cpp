// Gallery views of the message rows: a group conversation with every bubble variant at window
// widths 400 and 1280, a channel with comments bars and a snapping post, the saved-messages chat
// with tags in selection mode, link preview cards, and the sample bubble; each in the dark and
// the light theme.

#include "gallery.h"

#include "src/features/chat/bubble/message_bubble.h"
#include "src/models/account.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"
#include "src/state/discussion_state.h"

#include <QPainter>
#include <QVBoxLayout>

namespace bubble_views {

namespace {

// Builds the message-row scenes from hand-written data. base() makes a plain message, the scene
// functions add content to it, and Host keeps the rows in an AppState of its own and shows them in
// a MessageRowList. A scene with a list first fills the state its rows look up, such as avatars,
// comment counts or link previews, and then calls Host::open(), which builds the list. Pictures
// are painted in memory and handed over at once, so the loaders fetch nothing. The table at the
// end names the scenes and builds each one on request.
Message base(const QString &id, bool out, const QString &text, const QString &sender = QString()) {
    Message m;
    m.id = id;
    m.out = out;
    if (!text.isEmpty()) m.text = text;
    // The minute is 10 plus the id length modulo 40, so it stays between 10 and 49 and has two
    // digits: "a1" gives 14:12, "call_ended" gives 14:20.
    m.time = "14:" + QString::number(10 + id.size() % 40);
    // Every row shares this number; groupView() sets peerReadSeq to the same 10, so the peer's
    // read position reaches all its rows.
    m.seq = 10;
    // A sender given for an own message is dropped. The call rows rely on this: they pass a name
    // each time, and only the incoming ones keep it.
    if (!out && !sender.isEmpty()) {
        m.sender = sender;
        // groupView() builds its avatar key with the same expression, so a change here must be
        // made there too or the avatar is no longer found.
        m.senderId = "u_" + sender.toLower();
    }
    return m;
}

QImage gifFrame() {
    QImage image(440, 330, QImage::Format_RGB32);
    QPainter p(&image);
    // The frame is 4:3, the same ratio as the 400 by 300 declared by the GIF row, so it fits that
    // box without distortion.
    QLinearGradient g(0, 0, 440, 330);
    g.setColorAt(0, QColor(0xFF, 0x8A, 0x5C));
    g.setColorAt(1, QColor(0x7C, 0x5C, 0xFF));
    p.fillRect(image.rect(), g);
    p.setPen(QColor(255, 255, 255));
    p.setFont(QFont("Inter", 48, 800));
    p.drawText(image.rect(), Qt::AlignCenter, "GIF");
    return image;
}

// A picture for the album tiles, posters and avatars: a gradient tinted by its address.
QImage samplePicture(const QString &url) {
    // The modulo keeps the hue in 0 to 359, the range fromHsv() accepts. One address gives one hue
    // within a run, so a picture looks the same wherever it is repeated.
    const int hue = static_cast<int>(qHash(url) % 360);
    QImage image(480, 320, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 320);
    g.setColorAt(0, QColor::fromHsv(hue, 110, 240));
    // Hues wrap around the colour circle: 330 plus 50 becomes 20 instead of leaving the valid
    // range.
    g.setColorAt(1, QColor::fromHsv((hue + 50) % 360, 170, 170));
    p.fillRect(image.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 240, 190));
    p.drawEllipse(QPointF(340, 110), 40, 40);
    p.setBrush(QColor::fromHsv((hue + 180) % 360, 120, 100));
    // The centre lies 40 pixels below the bottom edge and the vertical radius is 130, so only the
    // part from y = 230 down to 320 shows, as a hill.
    p.drawEllipse(QPointF(140, 360), 240, 130);
    return image;
}

// List order is display order, and each id is used once. Neighbours by one author occur on both
// sides: a1 and a2 come from one sender, b1 and b2 are own rows.
QList<Message> groupConversation() {
    QList<Message> rows;
    Message sys = base("s1", false, QString());
    // The fields are positional: the kind of event, then up to three values, with unneeded ones
    // left empty. A join uses one, name_change two and gift all three.
    sys.system = SystemEvent{"join", "Вера", "", ""};
    rows << sys;
    rows << base("a1", false,
                 "Привет всем! Это длинное сообщение, чтобы показать, как текст переносится по строкам "
                 "внутри пузыря и как время встаёт в конец последней строки.",
                 "Вера");
    rows << base("a2", false, "**Жирный**, *курсив*, `код`, ||спойлер|| и ссылка https://example.org/page", "Вера");
    Message edited = base("b1", true, "Исправленный текст");
    edited.edited = true;
    rows << edited;
    Message reply = base("b2", true, "Отвечаю на вопрос");
    // The last field is the id of the quoted row and the middle one repeats the start of its text,
    // so both must follow a change to a1.
    reply.reply = ReplyQuote{"Вера", "Привет всем! Это длинное сообщение", "a1"};
    rows << reply;
    Message fwd = base("c1", false, "Пересланная заметка", "Олег");
    fwd.forwarded = ForwardInfo{"Новости", QString("ch_news")};
    rows << fwd;
    Message other = base("c2", false, "Написано с другого устройства");
    // The two signs of ownership disagree in this row: out is false, yet the sender id is that of
    // the user Host signs in.
    other.senderId = QString("me");
    rows << other;
    // The braces need tuples of one type, so each entry keeps the order of three C strings and an
    // int. Only the ended call has a duration other than zero.
    for (const auto &[result, mode, caller, dur] :
         {std::tuple{"ended", "audio", "me", 75}, std::tuple{"missed", "video", "u_oleg", 0},
          std::tuple{"busy", "audio", "u_oleg", 0}, std::tuple{"declined", "video", "me", 0}}) {
        // The caller decides the side: "ended" and "declined" become own rows, "missed" and "busy"
        // incoming ones. Wrapping it in QString makes the comparison one of text rather than of
        // pointers.
        Message call = base(QString("call_") + result, QString(caller) == "me", QString(), "Олег");
        call.call = CallLog{result, mode, dur, caller};
        rows << call;
    }
    Message sticker = base("st1", true, QString());
    // The sticker field takes two forms in these three rows: a "tlv:" prefix with an id, and in
    // st3 a bare emoji.
    sticker.sticker = QString("tlv:tlv_clap");
    rows << sticker;
    Message unknownSticker = base("st2", false, QString(), "Олег");
    unknownSticker.sticker = QString("tlv:tlv_nope");
    rows << unknownSticker;
    Message emojiSticker = base("st3", false, QString(), "Олег");
    emojiSticker.sticker = QString("🐱");
    rows << emojiSticker;
    Message gif = base("g1", true, QString());
    gif.gif = GifData{"gif1", "https://gifs.example.net/a.gif", {}, 400, 300};
    rows << gif;
    Message gifLocal = base("g2", false, QString(), "Вера");
    // The optional has to hold a value before the next lines write through it; writing through an
    // empty one is undefined.
    gifLocal.gif = GifData{};
    gifLocal.gif->e = "🎉";
    gifLocal.gif->bg = "linear-gradient(135deg,#FF5C8A,#7C5CFF)";
    rows << gifLocal;
    MediaFile photo;
    photo.name = "sea.jpg";
    photo.kind = "photo";
    photo.url = "/media/sea.jpg";
    Message pure = base("p1", true, QString());
    pure.media = {photo};
    rows << pure;
    Message caption = base("p2", false, "Подпись под фото", "Вера");
    caption.media = {photo};
    rows << caption;
    Message album = base("p4", false, QString(), "Олег");
    // The copy differs from the first photo only by its address, which is what samplePicture()
    // derives the tint from.
    MediaFile second = photo;
    second.url = "/media/hills.jpg";
    MediaFile clip;
    clip.name = "clip.mp4";
    clip.kind = "video";
    clip.url = "/media/clip.mp4";
    clip.poster = "/media/clip_poster.jpg";
    album.media = {photo, second, clip};
    rows << album;
    Message inlineSticker = base("st4", true, QString());
    // The meaning of data depends on format: here it is the SVG markup itself, while the "image"
    // sticker below stores the address of a picture.
    inlineSticker.customSticker =
        CustomSticker{.id = "cs_star",
                      .format = "svg",
                      .data =
                          "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><path fill='#FFD60A' "
                          "d='M12 2l3 7h7l-5.5 4.5 2 7.5-6.5-4.5-6.5 4.5 2-7.5L2 9h7z'/></svg>",
                      .emoji = "⭐"};
    rows << inlineSticker;
    Message hostedSticker = base("st5", false, QString(), "Вера");
    hostedSticker.customSticker =
        CustomSticker{.id = "cs_sea", .format = "image", .data = "/media/sticker_sea.png", .emoji = "🌊"};
    rows << hostedSticker;
    Message flag = base("p3", true, "Фото без файла");
    // Only the flag is set and media stays empty, which covers a photo message that has no file to
    // show.
    flag.photo = true;
    rows << flag;
    Message voice = base("v1", true, "подпись не видна");
    voice.voice = VoiceData{"0:12"};
    rows << voice;
    Message file = base("f1", false, QString(), "Олег");
    file.attach = AttachData{"file", "M14 2H6a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V8z", "Отчёт.pdf",
                             "2.4 МБ", "linear-gradient(135deg,#5C8CFF,#7C5CFF)"};
    rows << file;
    Message name = base("s2", false, QString());
    name.system = SystemEvent{"name_change", "Олег", "Клуб", ""};
    rows << name;
    Message gift = base("s3", false, QString());
    gift.system = SystemEvent{"gift", "Вера", "Роза", "gift_1"};
    rows << gift;
    Message react = base("r1", true, "ок");
    // Count and names are independent: the first reaction has 3 and three names, the second 12 and
    // a single name. The flag is true only where the names include the user.
    react.reacts = {Reaction{"👍", 3, true, {"Вы", "Вера", "Олег"}}, Reaction{"🔥", 12, false, {"Вера"}},
                    Reaction{"😂", 2, false, {"Олег"}}, Reaction{"🎉", 1, false, {"Вера"}}};
    rows << react;
    return rows;
}

// A window with its own AppState. list stays null until open() is called, and previewView() never
// calls it.
class Host : public QWidget {
public:
    Host(AppTheme theme, QSize size) {
        // The size must be set before open(), which takes the list's geometry from rect() once; a
        // later resize of the host does not reach the list.
        resize(size);
        state = new AppState(this);
        // Motion is off by default so that a scene is still; channelView() turns it on again
        // before its list is built.
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->appearance.themeMode = theme == AppTheme::dark ? "dark" : "light";
        // The id "me" ties the scenes together: the call rows and the message c2 use it to refer
        // to this user.
        state->auth().user = AuthUser{"me", "Я"};
    }
    // Call it once per host, after the scene has filled its state. Chats, active chat and messages
    // are stored first because the list is constructed from that state; the rows must sit under
    // the id that is also made active.
    void open(const Chat &chat, QList<Message> rows) {
        state->chats = {chat};
        state->openChat.activeChatId = chat.id;
        state->msgs[chat.id] = std::move(rows);
        list = new MessageRowList(*state, this);
        list->setGeometry(rect());
        // Painted on the first call and shared by all later hosts. Being static, it can be used in
        // the loader below without a capture.
        static const QImage frame = gifFrame();
        // done runs before the loader returns, so a row has its picture without waiting for the
        // event loop.
        const auto picture = [](const QString &url, int, QObject *, std::function<void(const QImage &)> done) {
            done(samplePicture(url));
        };
        list->setPictures(MessageRowPictures{
            picture, [](const QString &, int, QObject *, std::function<void(const QImage &)> done) { done(frame); },
            picture});
    }
    // dispose() runs while the state and the list still exist, as Qt deletes child objects only
    // later, in the base class destructor.
    ~Host() override { state->dispose(); }
    AppState *state = nullptr;
    MessageRowList *list = nullptr;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), state->tokens()->panelChat);
    }
};

QWidget *groupView(AppTheme theme, int width) {
    auto *host = new Host(theme, {width, 2900});
    Chat chat;
    chat.id = "grp";
    chat.name = "Клуб";
    chat.kind = "group";
    chat.group = true;
    chat.peerReadSeq = 10;
    // The entry must exist before open(). Only this sender gets an avatar address; the other one
    // has none, so both looks appear.
    host->state->paging.users[QString("u_") + QString("Олег").toLower()].avatarUrl = "/media/oleg.png";
    host->open(chat, groupConversation());
    return host;
}

QWidget *channelView(AppTheme theme) {
    auto *host = new Host(theme, {1280, 760});
    Chat chat;
    chat.id = "chan";
    chat.name = "Новости";
    chat.kind = "channel";
    chat.linkedChatId = "chan_talk";
    QList<Message> rows;
    Message a = base("post1", false, "Первый пост канала без комментариев.");
    a.authorSignature = "Редакция";
    rows << a;
    Message b = base("post2", false, "Второй пост с реакциями и тремя комментаторами.");
    b.reacts = {Reaction{"❤️", 24, false, {}}, Reaction{"👏", 5, true, {"Вы"}}};
    rows << b;
    Message c = base("post3", false, "Этот пост удаляется.");
    rows << c;
    // The key is the chat id, a bar and the message id. The count of 3 matches the three avatars,
    // and the other two posts get no entry.
    host->state->discussion().counts.insert("chan|post2", 3);
    host->state->discussion().avatars.insert("chan|post2", {"a", "b", "c"});
    host->state->snappingKeys.insert("post3");
    host->state->settings.reduceMotion = false;
    // The rows are marked as seen before the list is built, so they are not new to it although
    // motion is on.
    for (const Message &m : rows) MessageRowWindow::of(*host->state).seeOnce(m.viewKey());
    // The list exists only after this call, so the seek has to follow it.
    host->open(chat, rows);
    host->list->seekAnimations(300);  // the deleted post half way through its animation
    return host;
}

QWidget *savedView(AppTheme theme) {
    auto *host = new Host(theme, {400, 640});
    Chat chat;
    chat.id = "saved";
    chat.name = "Избранное";
    chat.saved = true;
    // This must equal the id of the opened chat, as must the tag key n1 the id of a row.
    host->state->openChat.savedChatId = "saved";
    host->state->openChat.savedTags["n1"] = {"#работа", "#позже", "#идеи"};
    host->state->composer.selecting = true;
    // Selection goes by zero-based position, not by id: 1 is the second row, n2. Reordering the
    // rows moves the selection.
    host->state->composer.selectedIdx = {1};
    host->open(chat, {base("n1", true, "Заметка с тегами"), base("n2", true, "Выбранная заметка"),
                      base("n3", true, "Ещё одна")});
    return host;
}

// Link preview cards under their messages: a picture card, a title alone, an own chat with its
// picture and one with its letter, and a full card on the user's own bubble.
QWidget *linkCardsView(AppTheme theme) {
    auto *host = new Host(theme, {460, 900});
    Chat chat;
    chat.id = "links";
    chat.name = "Ссылки";
    // Stores a preview under its address. A slug also sets the kind, which marks the card as a
    // chat of the app; without one the kind keeps its default.
    const auto card = [&](const QString &url, const QString &site, const QString &title, const QString &desc,
                          const QString &image, const QString &slug = QString()) {
        LinkPreview p;
        p.url = url;
        p.siteName = site;
        p.title = title;
        p.description = desc;
        p.imageUrl = image;
        if (!slug.isEmpty()) {
            p.kind = "tolvar";
            p.slug = slug;
        }
        host->state->previews.linkPreviews.insert(url, p);
    };
    card("https://sunset-notes.example/guide", "Sunset Notes", "Как снимать закаты: короткий гид",
         "Экспозиция, баланс белого и где встать за полчаса до захода солнца.", "/media/sunset.png");
    card("https://example.net/plain", QString(), "Страница без описания", QString(), QString());
    card("https://hadrel.chat/photo_club", QString(), "Фотоклуб", "Публичная группа · 240 участников",
         "/media/club.png", "photo_club");
    card("https://hadrel.chat/hikers", QString(), "щука и друзья", QString(), QString(), "hikers");
    card("https://news.example/long", "Новости науки",
         "Очень длинный заголовок статьи, который не помещается в две строки карточки и обрезается",
         "Описание тоже длинное: оно занимает больше трёх строк, поэтому последняя строка кончается многоточием, "
         "а остальное не показывается вовсе, как бы длинно ни писали.",
         "/media/science.png");
    // Each text contains a stored address letter for letter, since that address is the key of its
    // preview. l2 and l4 consist of the address alone.
    host->open(
        chat,
        {base("l1", false, "Вот гид: https://sunset-notes.example/guide"),
         base("l2", false, "https://example.net/plain"), base("l3", false, "Заходи: https://hadrel.chat/photo_club"),
         base("l4", false, "https://hadrel.chat/hikers"), base("l5", true, "Почитай https://news.example/long")});
    return host;
}

// Needs no chat or list: the bubbles take their message directly, and the host supplies the themed
// ground. The stretch at the end keeps them at the top.
QWidget *previewView(AppTheme theme) {
    auto *host = new Host(theme, {420, 220});
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(12, 12, 12, 12);
    column->addWidget(new PreviewMessageBubble(base("x1", false, "Доброе утро! Как дела?", "Вера"), host));
    column->addWidget(new PreviewMessageBubble(base("x2", true, "Отлично, спасибо!"), host));
    column->addStretch();
    return host;
}

// The table is filled during static initialization, when no widget may exist yet, so each entry
// holds a function that builds its scene later. The sizes repeat those given to Host and must be
// changed together with them.
const GalleryRegistration kBubbleViews{
    {QStringLiteral("message_rows_400"), {400, 2900}, [] { return groupView(AppTheme::dark, 400); }},
    {QStringLiteral("message_rows_400_light"), {400, 2900}, [] { return groupView(AppTheme::light, 400); }},
    {QStringLiteral("message_rows_1280"), {1280, 2900}, [] { return groupView(AppTheme::dark, 1280); }},
    {QStringLiteral("message_rows_1280_light"), {1280, 2900}, [] { return groupView(AppTheme::light, 1280); }},
    {QStringLiteral("message_rows_channel"), {1280, 760}, [] { return channelView(AppTheme::dark); }},
    {QStringLiteral("message_rows_channel_light"), {1280, 760}, [] { return channelView(AppTheme::light); }},
    {QStringLiteral("message_rows_saved"), {400, 640}, [] { return savedView(AppTheme::dark); }},
    {QStringLiteral("message_rows_saved_light"), {400, 640}, [] { return savedView(AppTheme::light); }},
    {QStringLiteral("link_cards"), {460, 900}, [] { return linkCardsView(AppTheme::dark); }},
    {QStringLiteral("link_cards_light"), {460, 900}, [] { return linkCardsView(AppTheme::light); }},
    {QStringLiteral("preview_message_bubble"), {420, 220}, [] { return previewView(AppTheme::dark); }},
    {QStringLiteral("preview_message_bubble_light"), {420, 220}, [] { return previewView(AppTheme::light); }},
};

}  // namespace

}  // namespace bubble_views
