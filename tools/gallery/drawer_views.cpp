// Gallery views of the application drawer (two groups with the gradient header, a staff
// administrator, a banner header), the folder rail buttons (selected, "1234"), the folder editor
// dialog with its stand-in editor, the saved tag bar and the document pages (PDF, photo, text, no
// preview, retry and the failed-save bar), each in both themes.

#include "gallery.h"

#include "src/app/root_navigator.h"
#include "src/features/chat/document_viewer/document_viewer.h"
#include "src/features/chat/folder_editor_dialog/folder_editor_dialog.h"
#include "src/features/guilds/guilds.h"
#include "src/features/chat/saved_tag_bar/saved_tag_bar.h"
#include "src/features/drawer/app_drawer.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>

namespace drawer_views {

namespace {

// The result ends up in the view names built by both(), so changing either word renames those
// views.
const char *suffix(AppTheme theme) { return theme == AppTheme::dark ? "dark" : "light"; }

// A host that owns a window state and paints the chat pane's backdrop.
class DrawerHost : public QWidget {
public:
    explicit DrawerHost(AppTheme theme) {
        state = new AppState(this);
        // Settings and theme are stored before a builder puts a widget on the host, so a widget
        // that reads them while it is being constructed already finds the final values.
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        AuthUser me;
        me.id = "me";
        me.name = "Мария Лебедева";
        state->auth().user = me;
        state->auth().status = AuthStatus::signedIn;
        OwnUser &own = state->overlays.own;
        own.name = "Мария Лебедева";
        own.user = "@maria";
        own.initials = "МЛ";
        own.av = "linear-gradient(135deg,#FF9F0A,#FF375F)";
        own.verified = true;
    }
    AppState *state;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), state->tokens()->panelChat); }
};

// Runs the event loop until `done` holds or a second has passed (decodes run on workers).
void settle(const std::function<bool()> &done) {
    // The condition is tested before events are handled, so a condition that already holds returns
    // at once. Running out of time is not reported: the caller goes on with whatever state was
    // reached, and a condition that never holds costs the full second.
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Staff flags go into the state before the drawer is built, the banner goes in afterwards through
// a notification, and opening comes last, when the drawer already exists and has its size.
QWidget *drawerView(AppTheme theme, bool staff, bool banner) {
    auto *host = new DrawerHost(theme);
    if (staff) {
        // The user is dereferenced here, which relies on the DrawerHost constructor having stored
        // one.
        host->state->auth().user->isAdmin = true;
        host->state->screens.giftsAvailable = true;
    }
    host->resize(900, 700);
    auto *drawer = new AppDrawer(*host->state, host);
    // There is no layout on the host, so its rectangle is copied once. The resize has to come
    // first, and a later resize of the host would not carry over to the drawer.
    drawer->setGeometry(host->rect());
    if (banner) {
        host->state->overlays.own.bannerUrl = "https://media.hadrel.local/banners/maria.jpg";
        host->state->overlays.ownMediaVersion = 3;
        // The header takes the new address first (and drops any picture it held), then the
        // stand-in for the loaded banner.
        host->state->notify();
        // A new QImage has uninitialised pixels, so the gradient below has to fill the whole
        // rectangle.
        QImage picture(600, 200, QImage::Format_RGB32);
        QPainter p(&picture);
        QLinearGradient g(0, 0, 600, 200);
        g.setColorAt(0, QColor("#1E5AA8"));
        g.setColorAt(0.5, QColor("#30B0C7"));
        g.setColorAt(1, QColor("#FFD60A"));
        p.fillRect(picture.rect(), g);
        // The painter is still in scope when the picture is handed over, so it is ended by hand;
        // an image should not be shared while a painter is active on it.
        p.end();
        drawer->setBannerPicture(picture);
    }
    host->state->openDrawer();
    return host;
}

// The id doubles as the visible name, which is enough for views that show folders and counts
// instead of chat rows.
Chat chatWith(const QString &id, qint64 unread) {
    Chat c;
    c.id = id;
    c.name = id;
    c.unread = unread;
    return c;
}

Folder folderOf(const QString &id, const QString &name, const QString &emoji, QStringList included) {
    Folder f;
    f.id = id;
    f.name = name;
    f.emoji = emoji;
    f.included = std::move(included);
    return f;
}

// Chats go in before the folders that refer to them by id. The unread counts are chosen per
// folder: "work" holds a and b, 1200 + 34 = 1234, "home" holds only c with 0, and "study" holds
// only d with 5. Its long name also tries out a label that has little room.
void seedFolders(AppState &state) {
    state.sync.chatsLoaded = true;
    state.chats = {chatWith("a", 1200), chatWith("b", 34), chatWith("c", 0), chatWith("d", 5)};
    // The list was assigned straight to the field, so the bump has to follow the assignment.
    state._bumpChats();
    state._installFolders({folderOf("work", "Работа", "💼", {"a", "b"}), folderOf("home", "Личное", "🏠", {"c"}),
                           folderOf("study", "Учёба с длинным названием", "📚", {"d"})});
}

QWidget *railView(AppTheme theme) {
    auto *host = new DrawerHost(theme);
    seedFolders(*host->state);
    // The id has to be one that seedFolders installed, so the selection comes after the seeding.
    host->state->setFolder("work");
    host->resize(96, 420);
    auto *column = makeUnifiedRail(*host->state, host);
    // Leaves a margin of 12 on every side of the host: 12 + 72 + 12 = 96 across and 12 + 396 + 12
    // = 420 down.
    column->setGeometry(12, 12, 72, 396);
    return host;
}

QWidget *dialogView(AppTheme theme) {
    auto *host = new DrawerHost(theme);
    seedFolders(*host->state);
    host->resize(900, 800);
    // An empty page for the navigator to start from; the dialog is then pushed over it as a popup.
    auto *home = new QWidget;
    auto *navigator = new RootNavigator(home, host);
    navigator->setGeometry(host->rect());
    navigator->push(new FolderEditorDialog(*host->state, "work", false), RootNavigator::RouteKind::popup);
    return host;
}

QWidget *tagBarView(AppTheme theme) {
    auto *host = new DrawerHost(theme);
    AppState &s = *host->state;
    // The same id is used for the saved chat and the active chat, so the open chat is the saved
    // one. The messages below are stored under that id too.
    s.openChat.savedChatId = "saved";
    s.openChat.activeChatId = "saved";
    QList<Message> list;
    for (int i = 0; i < 4; ++i) {
        Message m;
        // Ids run from m0 to m3 while seq runs from 1 to 4. The tag table below is keyed by these
        // ids, so the two must stay in step.
        m.id = QString("m%1").arg(i);
        m.seq = i + 1;
        m.out = true;
        list << m;
    }
    s.msgs["saved"] = list;
    s._bumpMsgs();
    s.openChat.savedTags = {{"m0", {"идеи", "работа"}},
                            {"m1", {"рецепты"}},
                            {"m2", {"книги", "путешествия"}},
                            {"m3", {"ссылки", "музыка", "фильмы"}}};
    s._bumpTags();
    // The filter is a tag that m1 carries, so one of the eight tags in the table is the chosen
    // one.
    s.openChat.savedTagFilter = "рецепты";
    host->resize(560, 68);
    auto *bar = new SavedTagBar(s, host);
    bar->setGeometry(0, 12, 560, 44);
    return host;
}

// Builds a two-page PDF in memory. The buffer writes straight into the returned array, so no
// temporary file is involved.
QByteArray samplePdf() {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one painter unit is one point, so the coordinates and pixel sizes below
    // can be read as points.
    writer.setResolution(72);
    writer.setTitle("План");
    QPainter p(&writer);
    for (int page = 0; page < 2; ++page) {
        // The writer starts out on its first page, so a new one is asked for only from the second
        // round on; asking in the first round would leave a blank page in front.
        if (page > 0) writer.newPage();
        QFont title("Inter");
        title.setPixelSize(28);
        title.setBold(true);
        p.setFont(title);
        p.drawText(QPointF(48, 80), QString("План запуска — страница %1").arg(page + 1));
        QFont body("Inter");
        body.setPixelSize(14);
        p.setFont(body);
        // Fourteen lines, 24 apart, run from y = 130 to 130 + 13 * 24 = 442, which keeps them
        // above the block that starts at 500.
        for (int line = 0; line < 14; ++line)
            p.drawText(QPointF(48, 130 + line * 24), QString("%1. Пункт плана с пояснением.").arg(line + 1));
        p.fillRect(QRect(48, 500, 300, 120), QColor("#0A84FF"));
    }
    // The PDF is completed when painting ends, so this must come before the bytes are returned;
    // otherwise the caller would get an unfinished document.
    p.end();
    return out;
}

QByteArray samplePhoto() {
    QImage image(640, 420, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 420);
    sky.setColorAt(0, QColor("#5AC8FA"));
    sky.setColorAt(1, QColor("#FFCC00"));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor("#34C759"));
    p.setPen(Qt::NoPen);
    // The centre lies below the 420-high picture, so only the top of the ellipse shows: it peaks
    // at 520 - 220 = 300 and forms a hill along the bottom edge.
    p.drawEllipse(QPointF(320, 520), 480, 220);
    p.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

enum class Doc { pdf, photo, text, none, retry, saveFailed };

// Fills a file according to the kind, opens a page on it and waits for the body to leave its
// progress state. The PDF and failed-save kinds then need further steps before the host is
// returned.
QWidget *documentView(AppTheme theme, Doc kind) {
    auto *host = new DrawerHost(theme);
    host->resize(900, 640);
    MediaFile file;
    switch (kind) {
    case Doc::pdf:
        file.name = "План запуска.pdf";
        file.bytes = samplePdf();
        break;
    case Doc::photo:
        file.name = "закат.png";
        file.bytes = samplePhoto();
        break;
    case Doc::text:
    // The failed-save case begins as the plain text document and is turned into a broken one
    // further down.
    case Doc::saveFailed:
        file.name = "заметки.txt";
        file.bytes = QByteArray(
            "Список дел на неделю\n\n1. Подготовить отчёт\n2. Созвониться с командой\n"
            "3. <b>Разметка остаётся текстом</b>\n");
        break;
    case Doc::none:
        file.name = "архив проекта.zip";
        // No bytes are given here, so the size is set by hand: 5 << 20 is 5,242,880, or 5 MiB.
        file.size = 5 << 20;
        file.path = "/nonexistent/archive.zip";
        break;
    case Doc::retry:
        file.name = "недоступно.txt";
        // The .invalid top-level domain is reserved and does not resolve, so the load fails
        // without depending on a real server.
        file.url = "http://example.invalid/file.txt";
        break;
    }
    // Only kinds that carry bytes get a measured size; the archive keeps the one set above.
    if (file.bytes) file.size = file.bytes->size();
    auto *page = new DocumentPage(*host->state, file, host);
    page->setGeometry(host->rect());
    // Events run while waiting and could delete the page, so the condition holds a guarded pointer
    // and also ends the wait once the page is gone.
    QPointer<DocumentPage> guard(page);
    settle([guard] { return !guard || (guard->bodyKind() != "progress"); });
    // The PDF view renders its first page as it first paints, and reads the other pages' sizes
    // after that.
    if (kind == Doc::pdf) {
        if (guard) guard->grab();
        // This condition never holds, so events are handled for the full second.
        settle([] { return false; });
    }
    if (kind == Doc::saveFailed) {
        // A save whose bytes cannot be had: the page shows its short bar.
        MediaFile broken = file;
        // Only the bytes are dropped; the name and the size measured earlier stay, so the page
        // still describes the same document.
        broken.bytes.reset();
        broken.url = "http://example.invalid/file.txt";
        auto *failing = new DocumentPage(*host->state, broken, host);
        failing->setGeometry(host->rect());
        // The first page covers the same rectangle and is no longer needed. Deleting it also
        // clears the guard above, which is not used again.
        delete page;
        failing->save();
        QPointer<DocumentPage> g(failing);
        settle([g] { return !g || g->showsSaveError(); });
    }
    return host;
}

QList<GalleryView> both(const char *name, QSize size, std::function<QWidget *(AppTheme)> make) {
    QList<GalleryView> out;
    // Each theme gives one view, dark first, named like "saved_tag_bar_dark". The builder is
    // captured by value because it is called after this function has returned.
    for (AppTheme theme : {AppTheme::dark, AppTheme::light})
        out.append({QString("%1_%2").arg(name, suffix(theme)), size, [make, theme] { return make(theme); }});
    return out;
}

// Initialising this constant is what registers the views; its value carries no information. Twelve
// calls to both() give 24 views, and the sizes repeat those the builders set on their hosts, so
// change the two together.
const bool kDrawerViewsAdded = [] {
    QList<GalleryView> views;
    views << both("app_drawer_two_groups", {900, 700}, [](AppTheme t) { return drawerView(t, false, false); });
    views << both("app_drawer_staff_admin", {900, 700}, [](AppTheme t) { return drawerView(t, true, false); });
    views << both("app_drawer_banner", {900, 700}, [](AppTheme t) { return drawerView(t, false, true); });
    views << both("folder_rail_buttons", {96, 420}, &railView);
    views << both("folder_editor_dialog", {900, 800}, &dialogView);
    views << both("saved_tag_bar", {560, 68}, &tagBarView);
    views << both("document_pdf", {900, 640}, [](AppTheme t) { return documentView(t, Doc::pdf); });
    views << both("document_photo", {900, 640}, [](AppTheme t) { return documentView(t, Doc::photo); });
    views << both("document_text", {900, 640}, [](AppTheme t) { return documentView(t, Doc::text); });
    views << both("document_no_preview", {900, 640}, [](AppTheme t) { return documentView(t, Doc::none); });
    views << both("document_retry", {900, 640}, [](AppTheme t) { return documentView(t, Doc::retry); });
    views << both("document_save_failed", {900, 640}, [](AppTheme t) { return documentView(t, Doc::saveFailed); });
    for (GalleryView &view : views) Gallery::add(std::move(view));
    return true;
}();

}  // namespace

}  // namespace drawer_views
