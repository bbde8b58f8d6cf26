// Gallery views of the settings screen in both themes: the desktop window (account, a hovered
// rail row, search results, nothing found, a sub-page), the phone root page at rest and with its
// bar revealed, phone detail views, and the row kit.

#include "gallery.h"

#include "src/features/settings/connections_section.h"
#include "src/features/settings/settings.h"
#include "src/features/settings/support_form.h"
#include "src/state/activity_state.h"
#include "src/state/app_state.h"
#include "src/util/selectable_editable_text.h"
#include "src/widgets/kit_form.h"
#include "src/widgets/kit_rows.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QVBoxLayout>

#include <functional>

namespace settings_views {

namespace {

// Settings pictures are registered here during static initialisation and built later, when a
// stored factory is called. For a table entry the factory makes a Host, which fills a fresh
// AppState, opens settings on it and lays a SettingsScreen over its whole area. An optional drive
// then acts on the finished widget tree: it shows the widget, lets Qt process pending events and
// sends input or changes state. The support form and the row kit have their own builders, which
// need no Host. Every picture owns its AppState, so one view cannot disturb another.
const QSize kDesktop(1280, 800);
const QSize kPhone(420, 860);

using Drive = std::function<void(QWidget &)>;

// The state and the screen are both children of this widget, so deleting the host frees
// everything. The raw pointers are public for reading and own nothing.
class Host : public QWidget {
public:
    Host(AppTheme theme, QSize size, const QString &section) {
        state = new AppState(this);
        // Motion is reduced before the screen exists, because a view is looked at as a still
        // picture.
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->overlays.own.name = QStringLiteral("Ада Лавлейс");
        state->overlays.own.user = QStringLiteral("@ada");
        state->overlays.own.initials = QStringLiteral("АЛ");
        state->overlays.own.verified = true;
        state->openSettings();
        // The section is chosen after openSettings() and before the screen is built, so the screen
        // starts on that page. An empty section skips the call and leaves whatever openSettings()
        // set.
        if (!section.isEmpty()) state->setSettingsSection(section);
        resize(size);
        screen = new SettingsScreen(*state, this);
        // rect() reflects the resize() above, so the order matters. There is no layout and no
        // resize handler: a host resized later would leave the screen at its first size.
        screen->setGeometry(rect());
    }
    AppState *state;
    SettingsScreen *screen;

protected:
    void paintEvent(QPaintEvent *) override {
        // What lies under the scrim: the window's panel colour.
        QPainter p(this);
        p.fillRect(rect(), state->tokens()->panel);
    }
};

// Types the text into the settings search as separate key presses, so the field goes through its
// normal input path instead of having its value assigned. The widget is shown and pending events
// are run before the lookup. If the field is not found, the view stays as it was.
void typeInto(QWidget &root, const QString &text) {
    root.show();
    QCoreApplication::processEvents();
    auto *field = root.findChild<SelectableEditableText *>(QStringLiteral("SettingsSearchInput"));
    if (!field) return;
    for (const QChar c : text) {
        // The character travels in the event's text, so Cyrillic letters need no key code.
        // sendEvent() delivers before it returns, which lets the event live on the stack; a
        // six-letter word makes six presses and no releases.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field->editor(), &press);
    }
}

// Puts a navigation row into its hovered look without a real pointer. Rows share one object name,
// so the sectionId property tells them apart; an id that matches no row changes nothing.
void hoverRow(QWidget &root, const QString &id) {
    root.show();
    QCoreApplication::processEvents();
    for (QWidget *row : root.findChildren<QWidget *>(QStringLiteral("SettingsNavRow"))) {
        if (row->property("sectionId").toString() != id) continue;
        // The three points are the local, scene and global positions. They are all the same small
        // offset, so only the local one can be taken as a real place inside the row.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(row, &enter);
    }
}

// Scrolls the phone root page. Pending events run first because the scroll bar's range depends on
// the finished layout, and setValue() clamps to that range: with a maximum of 150, a request for
// 200 would stop at 150.
void scrollRoot(QWidget &root, int y) {
    root.show();
    QCoreApplication::processEvents();
    if (auto *scroll = root.findChild<QScrollArea *>(QStringLiteral("SettingsRootScroll")))
        scroll->verticalScrollBar()->setValue(y);
}

// The connections page with the own activity set: listening with a cover, or playing a game
// with two detected applications.
void shareActivity(QWidget &root, bool listening) {
    // The state is looked up from the widget, which lets this function keep the plain QWidget
    // signature that Drive requires.
    AppState *state = AppState::of(&root);
    if (!state) return;
    Activity activity;
    if (listening) {
        // The cover is painted here, so the picture depends on no file or network: a diagonal
        // gradient with a translucent white disc of radius 26 in the centre.
        QImage cover(120, 120, QImage::Format_RGB32);
        QPainter p(&cover);
        QLinearGradient fill(0, 0, 120, 120);
        fill.setColorAt(0, QColor(0xFF, 0x8A, 0x65));
        fill.setColorAt(1, QColor(0x5B, 0x3B, 0xE8));
        p.fillRect(cover.rect(), fill);
        p.setBrush(QColor(255, 255, 255, 200));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(60, 60), 26, 26);
        // The painter stays in scope until the end of the branch, so it is ended by hand to
        // release the image before encoding.
        p.end();
        QByteArray png;
        // The buffer writes straight into png, which therefore holds the whole encoded file once
        // save() returns. The art field gets it as bare base64 text with no data-URL prefix.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        cover.save(&buffer, "PNG");
        activity = {.kind = QStringLiteral("listening"),
                    .app = QStringLiteral("Spotify"),
                    .title = QStringLiteral("Северное сияние"),
                    .artist = QStringLiteral("Полярный экспресс"),
                    .art = QString::fromLatin1(png.toBase64())};
    } else {
        activity = {
            .kind = QStringLiteral("playing"), .app = QStringLiteral("Шахматы"), .title = QStringLiteral("Партия")};
        // Only the second application sets enabled, to false; the first keeps the struct's
        // default. The list is assigned directly to the field, which is why notify() follows.
        state->language.detectedApps = {
            DetectedApp{.id = QStringLiteral("chess"), .name = QStringLiteral("Шахматы")},
            DetectedApp{.id = QStringLiteral("obs"), .name = QStringLiteral("OBS Studio"), .enabled = false}};
        state->notify();
    }
    state->activity().setOwn(activity);
    root.show();
    // The cover may appear only after some turns of the event loop, so this polls up to 100 times
    // with 10 ms pauses, about one second plus the event time. The playing view leaves after the
    // first round. If the cover does not show up in time, the view is returned without it.
    for (int i = 0; i < 100; ++i) {
        QCoreApplication::processEvents();
        settings::NowLiveCard *card = nullptr;
        // The tree is searched again on every round, so a card rebuilt while events are processed
        // is not reached through a stale pointer. If several match, the last one found is used.
        for (QWidget *w : root.findChildren<QWidget *>())  // the card has no meta-object of its own
            if (auto *c = dynamic_cast<settings::NowLiveCard *>(w)) card = c;
        if (!listening || (card && card->showsCover())) break;
        QThread::msleep(10);
    }
}

// The row kit: every row kind in two groups under a title.
QWidget *kitRows(AppTheme theme) {
    auto *host = new QWidget;
    // The state is parented to the host and so lives as long as the rows that refer to it.
    auto *state = new AppState(host);
    state->appearance.theme = theme;
    state->settings.reduceMotion = true;
    // Both controllers are created without a parent and handed to the fields by reference, so they
    // must outlive the fields. The handler at the end of this function frees them.
    auto *name = new KitTextController(QStringLiteral("Ада Лавлейс"));
    auto *bio = new KitTextController(QStringLiteral("Первая программа — для аналитической машины."));
    const QString bell = QStringLiteral("M6 16V11a6 6 0 0 1 12 0v5l2 2H4zM10 20a2 2 0 0 0 4 0");
    // The form has no parent yet; adding it to the host's layout below gives it one. The rows
    // cover set and unset options side by side: with and without an icon, a toggle on and off, a
    // long value, and a field of one line and of four.
    auto *form = new KitForm(
        *state,
        {new KitTitle(*state, QStringLiteral("Уведомления")),
         new KitRow(*state, {.icon = bell,
                             .iconColor = QColor(0xFF, 0x45, 0x3A),
                             .title = QStringLiteral("Личные чаты"),
                             .subtitle = QStringLiteral("Звук, превью"),
                             .onTap = [] {}}),
         new KitToggle(
             *state, QStringLiteral("Звук в приложении"), true, [](bool) {}, bell, QColor(0x30, 0xD1, 0x58)),
         new KitToggle(*state, QStringLiteral("Превью текста"), false, [](bool) {}),
         new KitValueRow(*state, {.title = QStringLiteral("Язык"), .value = QStringLiteral("Русский"), .onTap = [] {}}),
         new KitValueRow(*state, {.title = QStringLiteral("Тёмная"), .value = {}, .onTap = [] {}, .checked = true}),
         new KitValueRow(*state, {.title = QStringLiteral("Очень длинное значение"),
                                  .value = QStringLiteral("Пользовательский язык с длинным названием"),
                                  .onTap = [] {}}),
         new KitSpacer, new KitField(*state, QStringLiteral("Имя"), *name, 1),
         new KitField(*state, QStringLiteral("О себе"), *bio, 4),
         new KitLinkRow(*state, QStringLiteral("Удалить аккаунт"), [] {}),
         new KitLinkRow(
             *state, QStringLiteral("Выйти из аккаунта"), [] {}, {}, std::nullopt, true)});
    auto *pill = new PillButton(QStringLiteral("Сохранить"), state->tokens()->accent, QColor(255, 255, 255), [] {});
    // The second pill is given no callback, unlike the first, so the two show the button with and
    // without an action.
    auto *off = new PillButton(QStringLiteral("Сохранено ✓"), state->tokens()->cardBg, state->tokens()->dim);
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(36, 34, 36, 24);
    column->addWidget(form);
    column->addSpacing(16);
    column->addWidget(pill);
    column->addWidget(off);
    column->addStretch(1);
    // A plain child QWidget does not paint its own background, so auto-fill is switched on and the
    // palette's Window colour replaced. Host reaches the same end with a paintEvent instead.
    host->setAutoFillBackground(true);
    QPalette palette = host->palette();
    palette.setColor(QPalette::Window, state->tokens()->panelStrong);
    host->setPalette(palette);
    // The controllers belong to the view, as a section's state would hold them.
    QObject::connect(host, &QObject::destroyed, [name, bio] {
        // Qt emits destroyed from the QObject destructor, after the QWidget destructor has deleted
        // the children. The fields using these controllers are gone by then, so nothing is left
        // pointing at freed memory.
        delete name;
        delete bio;
    });
    return host;
}

// One row of the view table. The two char pointers refer to string literals, so copying a Case is
// cheap and the copies stay valid. A null drive means the screen is shown just as constructed.
struct Case {
    const char *name;
    QSize size;
    const char *section;
    Drive drive;
};

// This table must stay above kRegistered: namespace-scope objects in one source file are
// initialised from top to bottom, and the registration loop reads it at once.
const std::vector<Case> kCases = {
    {"desktop", kDesktop, "", nullptr},
    {"desktop_hover", kDesktop, "privacy", [](QWidget &w) { hoverRow(w, QStringLiteral("appearance")); }},
    {"desktop_results", kDesktop, "", [](QWidget &w) { typeInto(w, QStringLiteral("пароль")); }},
    {"desktop_nothing", kDesktop, "", [](QWidget &w) { typeInto(w, QStringLiteral(" тема")); }},
    {"desktop_subpage", kDesktop, "password", nullptr},
    {"phone_root", kPhone, "", nullptr},
    {"phone_root_revealed", kPhone, "", [](QWidget &w) { scrollRoot(w, 200); }},
    {"phone_detail", kPhone, "privacy", nullptr},
    {"phone_appearance", kPhone, "appearance", nullptr},
    {"desktop_notif", kDesktop, "notif", nullptr},
    {"desktop_language", kDesktop, "language", nullptr},
    {"desktop_help", kDesktop, "help", nullptr},
    {"phone_help", kPhone, "help", nullptr},
    {"desktop_connections", kDesktop, "connections", nullptr},
    {"desktop_connections_listening", kDesktop, "connections", [](QWidget &w) { shareActivity(w, true); }},
    {"desktop_connections_playing", kDesktop, "connections", [](QWidget &w) { shareActivity(w, false); }},
};

// The support form over the window: empty, with five tiles, and while sending.
QWidget *supportForm(AppTheme theme, int look) {
    // The look selects the variant: 0 stops after the name, 1 adds the text and five attachments,
    // 2 adds the text, two attachments and the sending state. The topic is "bug" for look 1 and
    // "question" for the others.
    auto *host = new QWidget;
    host->resize(900, 820);
    auto *state = new AppState(host);
    state->appearance.theme = theme;
    state->settings.reduceMotion = true;
    auto *form = new SupportForm(*state, look == 1 ? QStringLiteral("bug") : QStringLiteral("question"), {}, host);
    form->setGeometry(host->rect());
    form->name().setValue({.text = QStringLiteral("Ада Лавлейс"), .selection = {}});
    if (look == 0) return host;
    form->body().setValue(
        {.text = QStringLiteral("После обновления не открываются фото в чате «Команда»."), .selection = {}});
    QList<MediaFile> files;
    // Five files are made, and the one at index 2 is a video with no bytes, so it takes the path
    // without image data. The photos get hues 60 degrees apart: index 4 uses 240 for the
    // background and 270 for the block, below the 360 limit of fromHsv().
    for (int i = 0; i < 5; ++i) {
        MediaFile file;
        file.name = QStringLiteral("shot%1.png").arg(i);
        file.kind = i == 2 ? QStringLiteral("video") : QStringLiteral("photo");
        if (i != 2) {
            QImage image(120, 90, QImage::Format_RGB32);
            QPainter p(&image);
            p.fillRect(image.rect(), QColor::fromHsv(i * 60, 160, 220));
            p.fillRect(QRect(20, 20, 50, 40), QColor::fromHsv(i * 60 + 30, 200, 120));
            p.end();
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            file.bytes = bytes;
        }
        files.append(file);
    }
    // For the sending look, mid(0, 2) keeps shot0 and shot1, both photos, so the video appears
    // only in the five-tile view.
    form->setAttachments(look == 2 ? files.mid(0, 2) : files);
    if (look == 2) form->setBusy(true);
    return host;
}

// The lambda runs once while static objects are initialised; the bool exists only to trigger it.
// Each theme adds 16 table cases, three support forms and one row kit, which makes 40 views in
// total.
const bool kRegistered = [] {
    for (const auto &[suffix, theme] : {std::pair{"dark", AppTheme::dark}, std::pair{"light", AppTheme::light}}) {
        // The closures run after these loops have ended, so they capture their own copies of the
        // theme, case and look by value. A reference to a loop variable would dangle by then.
        const AppTheme t = theme;
        for (const Case &c : kCases) {
            const Case one = c;
            Gallery::add(
                {QStringLiteral("settings_%1_%2").arg(QLatin1String(c.name), QLatin1String(suffix)), c.size, [one, t] {
                     // The Host is built inside the factory, not at registration, because widgets
                     // need a running QApplication, which does not exist during static
                     // initialisation.
                     auto *host = new Host(t, one.size, QString::fromLatin1(one.section));
                     if (one.drive) one.drive(*host);
                     return host;
                 }});
        }
        for (const auto &[name, look] : {std::pair{"empty", 0}, std::pair{"five", 1}, std::pair{"busy", 2}}) {
            const int one = look;
            Gallery::add({QStringLiteral("settings_support_%1_%2").arg(QLatin1String(name), QLatin1String(suffix)),
                          QSize(900, 820), [t, one] { return supportForm(t, one); }});
        }
        Gallery::add({QStringLiteral("settings_kit_rows_%1").arg(QLatin1String(suffix)), QSize(560, 900),
                      [t] { return kitRows(t); }});
    }
    return true;
}();

}  // namespace

}  // namespace settings_views
