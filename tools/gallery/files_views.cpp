// The views that bring files into a message, dark and light: the attachment menu without
// recents, with five recents two of them selected and the caption bar, and its sources in a
// channel and in a direct chat with trades; the send preview with one photo, an album, a PDF
// alone and ten files; the timed messages dialog empty, with a text and a chosen time, with a list
// holding a failed item, and with an error.

#include "gallery.h"

#include "src/features/chat/media_preview_modal.h"
#include "src/features/chat/timed_messages_dialog.h"
#include "src/features/panels/attachment_menu.h"
#include "src/state/app_state.h"
#include "src/util/selectable_editable_text.h"
#include "tests/fakes/fake_tolvar_families.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QThreadPool>

namespace files_views {

namespace {

// Draws a gradient with a disc in the opposite colour and returns it as JPEG. The hue must lie in
// 0 to 359, because only the derived hues are wrapped: 200 runs to 240 with a disc at 20, and 300
// runs to 340 with a disc at 120.
QByteArray picture(int hue, int w = 640, int h = 480) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor::fromHsv(hue, 160, 230));
    g.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 200, 120));
    p.fillRect(image.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromHsv((hue + 180) % 360, 90, 250, 160));
    // The disc scales with the picture. At 640 by 480 its centre is (448, 168) and its radius
    // about 86.
    p.drawEllipse(QPointF(w * 0.7, h * 0.35), h * 0.18, h * 0.18);
    p.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // The format has to stay JPEG, since photo() labels these bytes "image/jpeg".
    image.save(&buffer, "JPEG", 85);
    return jpeg;
}

// The size comes from the encoded bytes, so the two agree. The path is only a label; nothing is
// written there.
MediaFile photo(const QString &name, int hue) {
    const QByteArray bytes = picture(hue);
    return MediaFile{.name = name,
                     .size = bytes.size(),
                     .isImage = true,
                     .mime = "image/jpeg",
                     .bytes = bytes,
                     .path = "/pictures/" + name,
                     .kind = "photo"};
}

// Carries a name and a stated size but no bytes, so the size can be any number. A caller that
// needs content adds it afterwards.
MediaFile plain(const QString &name, qint64 size) {
    return MediaFile{.name = name, .size = size, .path = "/documents/" + name, .kind = "file"};
}

// Pictures are decoded on workers: wait for them so that the picture shows them.
void settle() {
    // Finished work may be handed over through events, and handling those may start more work,
    // hence three rounds. Each waits at most three seconds for the global pool and then goes on,
    // so work on other threads is not covered.
    for (int i = 0; i < 3; ++i) {
        QThreadPool::globalInstance()->waitForDone(3000);
        QCoreApplication::processEvents();
    }
}

Chat row(const QString &id, const QString &name, const QString &kind, const QString &peer = {}) {
    Chat c;
    c.id = id;
    c.name = name;
    c.kind = kind;
    // Only the kind "group" sets the flag; channels and direct chats, whose kind is empty here,
    // leave it false.
    c.group = kind == "group";
    c.peerId = peer;
    return c;
}

// Seeds one group, one channel and one direct chat. The builders open them by these ids, so
// renaming one here means changing the builders too.
struct FilesHost : QWidget {
    FilesHost(AppTheme theme, QSize size) {
        resize(size);
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->screens.giftsAvailable = true;
        // The user is made owner of the channel "c_news", so the channel view is seen by someone
        // with full rights there.
        ChatAdminState owner;
        owner.myRole = "owner";
        state->admin.adminStates.insert("c_news", owner);
        state->chats = {row("g_team", "Команда", "group"), row("c_news", "Новости", "channel"),
                        row("dm_me_ann", "Анна", {}, "u_ann")};
        state->_bumpChats();
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), state->tokens()->panelChat);
    }
    AppState *state = nullptr;
};

enum class Menu { empty, selected, channel, trade };

QWidget *menuView(AppTheme theme, Menu kind) {
    auto *host = new FilesHost(theme, {420, 560});
    // The chat is opened before the menu is built, because the sources on offer depend on it. Both
    // the empty and the selected case use the group.
    host->state->openChatWith(kind == Menu::channel ? "c_news" : kind == Menu::trade ? "dm_me_ann" : "g_team");
    auto *menu = new AttachmentMenu(*host->state, host);
    // Starts from an empty list whatever the menu already held, so the recents shown are just the
    // ones added below.
    menu->recent().clear();
    if (kind == Menu::selected) {
        QList<MediaFile> files{photo("sea.jpg", 200), photo("hills.jpg", 110), plain("report.pdf", 480'000),
                               photo("city.jpg", 20), MediaFile{.name = "clip.mp4", .size = 9, .kind = "video"}};
        // These edits go by position, where 4 is the clip and 2 is the report, so they must stay
        // ahead of the reversal.
        files[4].bytes = QByteArray("....");
        files[4].dur = "0:42";
        files[2].bytes = QByteArray("%PDF-1.4");
        std::reverse(files.begin(), files.end());
        menu->_remember(files);
        // The second entry is toggled before the first, so the order of picking differs from the
        // order in the list.
        menu->_toggle(1);
        menu->_toggle(0);
        // The caption has 15 characters, so a collapsed selection at 15 puts the caret at its end.
        menu->captionField()->setValue({"Вечер на заливе", TextSelection::collapsed(15)});
    }
    menu->setMaxPanelHeight(540);
    // The panel is placed by its bottom edge at y = 540: a height of 300 would give a top of 240.
    // The size hint is read only now because the recents, the caption and the height limit can all
    // change it.
    menu->setGeometry(QRect(QPoint(24, 540 - menu->sizeHint().height()), menu->sizeHint()));
    settle();
    return host;
}

enum class Preview { one, album, pdf, ten };

// The order matters: open the chat, add the pending files, set the caption, and only then build
// the modal over that state.
QWidget *previewView(AppTheme theme, Preview kind) {
    auto *host = new FilesHost(theme, {900, 720});
    host->state->openChatWith("g_team");
    QList<MediaFile> files;
    switch (kind) {
    case Preview::one: files = {photo("sunset.jpg", 20)}; break;
    case Preview::album:
        files = {photo("a.jpg", 200), photo("b.jpg", 100), photo("c.jpg", 300), photo("d.jpg", 40)};
        break;
    case Preview::pdf: files = {plain("Отчёт за квартал.pdf", 1'800'000)}; break;
    case Preview::ten:
        // Names are numbered from 1 to 10 and sizes grow with them, from 20,000 to 200,000 bytes,
        // so that each row reads differently.
        for (int i = 0; i < 10; ++i) files.append(plain(QString("документ_%1.docx").arg(i + 1), 20'000 * (i + 1)));
        break;
    }
    host->state->addPendingFiles(files);
    if (kind == Preview::one) host->state->setPreviewCaption("Закат над заливом");
    auto *modal = new MediaPreviewModal(*host->state, host);
    modal->setGeometry(host->rect());
    settle();
    return host;
}

// The timed dialog over a chat with a fake facade; fixed times so that the labels stay put.
const QDateTime kTimedNow(QDate(2026, 3, 10), QTime(12, 0));

// Both answers finish at once without opening a picker: the day after kTimedNow, 11 March 2026,
// and 9:30. Together they lie after the fixed "now", as a time to send at must.
QCoro::Task<std::optional<QDate>> pickedDay() { co_return kTimedNow.date().addDays(1); }
QCoro::Task<std::optional<QTime>> pickedTime() { co_return QTime(9, 30); }

struct TimedHost : FilesHost {
    using FilesHost::FilesHost;
    // The facade is a member, so it is destroyed before QWidget deletes the children. The state's
    // pointer to it is therefore cleared first, ahead of dispose(), so that nothing reaches the
    // facade during teardown.
    ~TimedHost() override {
        state->service = nullptr;
        state->dispose();
    }
    fakes::FakeTolvarService facade;
};

enum class Timed { empty, chosen, list, error };

QWidget *timedView(AppTheme theme, Timed kind) {
    auto *host = new TimedHost(theme, {520, 560});
    AppState &s = *host->state;
    // The fake service is in place before the chat is opened and the dialog is built, so requests
    // from either go to it.
    s.service = &host->facade;
    s.openChatWith("dm_me_ann");
    // Only the chosen and error cases have a draft; the other two show an empty text field.
    if (kind != Timed::empty && kind != Timed::list) s.openChat.draftText = "Не забудь купить билеты на субботу";
    // The answer is set up before the dialog exists, so a request made during construction already
    // gets it. The three branches give a failure, a list of two with the second marked failed, or
    // an empty list.
    if (kind == Timed::error) host->facade.fail("scheduledTexts", std::make_exception_ptr(std::runtime_error("down")));
    else if (kind == Timed::list)
        host->facade.reply(
            "scheduledTexts",
            QList<ScheduledText>{
                {.at = kTimedNow.addDays(1),
                 .failed = false,
                 .id = "s1",
                 .text = "Поздравляю с днём рождения! Хорошего дня и отличного настроения"},
                {.at = kTimedNow.addDays(2), .failed = true, .id = "s2", .text = "Напоминание о встрече"}});
    else host->facade.reply("scheduledTexts", QList<ScheduledText>{});
    auto *dialog = new TimedDialog(s, "dm_me_ann", host);
    dialog->setGeometry(host->rect());
    // This is a reference to the dialog's own state, so the clock and pickers set below take
    // effect in the dialog itself.
    TimedDialogState &m = dialog->dialogState();
    m.now = [] { return kTimedNow; };
    m.pickDate = [](QDate, QDate, QDate) { return pickedDay(); };
    m.pickTime = [](QTime) { return pickedTime(); };
    // Lets the request for the list finish before the state is changed further.
    settle();
    if (kind == Timed::chosen) {
        // Uses the replaced pickers, so the date and time come from pickedDay and pickedTime.
        m.selectDate();
        m.setDeleteTimer(3600);
    }
    if (kind == Timed::error) m.setDeleteTimer(60);
    // A second wait, since the calls above may have queued events of their own.
    settle();
    return host;
}

// Twelve looks in two themes make 24 entries; names without a suffix are dark. The size in an
// entry repeats the one its builder gives the host, so a change has to be made in both places.
const GalleryRegistration kFilesViews{
    {"timed_dialog_empty", {520, 560}, [] { return timedView(AppTheme::dark, Timed::empty); }},
    {"timed_dialog_empty_light", {520, 560}, [] { return timedView(AppTheme::light, Timed::empty); }},
    {"timed_dialog_chosen", {520, 560}, [] { return timedView(AppTheme::dark, Timed::chosen); }},
    {"timed_dialog_chosen_light", {520, 560}, [] { return timedView(AppTheme::light, Timed::chosen); }},
    {"timed_dialog_list", {520, 560}, [] { return timedView(AppTheme::dark, Timed::list); }},
    {"timed_dialog_list_light", {520, 560}, [] { return timedView(AppTheme::light, Timed::list); }},
    {"timed_dialog_error", {520, 560}, [] { return timedView(AppTheme::dark, Timed::error); }},
    {"timed_dialog_error_light", {520, 560}, [] { return timedView(AppTheme::light, Timed::error); }},
    {"attachment_menu_empty", {420, 560}, [] { return menuView(AppTheme::dark, Menu::empty); }},
    {"attachment_menu_empty_light", {420, 560}, [] { return menuView(AppTheme::light, Menu::empty); }},
    {"attachment_menu_selected", {420, 560}, [] { return menuView(AppTheme::dark, Menu::selected); }},
    {"attachment_menu_selected_light", {420, 560}, [] { return menuView(AppTheme::light, Menu::selected); }},
    {"attachment_menu_channel", {420, 560}, [] { return menuView(AppTheme::dark, Menu::channel); }},
    {"attachment_menu_channel_light", {420, 560}, [] { return menuView(AppTheme::light, Menu::channel); }},
    {"attachment_menu_trade", {420, 560}, [] { return menuView(AppTheme::dark, Menu::trade); }},
    {"attachment_menu_trade_light", {420, 560}, [] { return menuView(AppTheme::light, Menu::trade); }},
    {"media_preview_one", {900, 720}, [] { return previewView(AppTheme::dark, Preview::one); }},
    {"media_preview_one_light", {900, 720}, [] { return previewView(AppTheme::light, Preview::one); }},
    {"media_preview_album", {900, 720}, [] { return previewView(AppTheme::dark, Preview::album); }},
    {"media_preview_album_light", {900, 720}, [] { return previewView(AppTheme::light, Preview::album); }},
    {"media_preview_pdf", {900, 720}, [] { return previewView(AppTheme::dark, Preview::pdf); }},
    {"media_preview_pdf_light", {900, 720}, [] { return previewView(AppTheme::light, Preview::pdf); }},
    {"media_preview_ten", {900, 720}, [] { return previewView(AppTheme::dark, Preview::ten); }},
    {"media_preview_ten_light", {900, 720}, [] { return previewView(AppTheme::light, Preview::ten); }},
};

}  // namespace

}  // namespace files_views
