// Gallery views of making stickers, dark and light: the sticker manager (the built-in pack alone;
// own packs and stickers of no pack; a file drag over a pack; a narrow window whose sections put
// their controls on a second line), the new-pack dialog (empty, staged, a drag over it), the
// sticker editor (photo and text layers; an error) and the custom emoji dialog (empty, a file, a
// glyph, the own emoji).

#include "gallery.h"

#include "src/features/emoji/custom_emoji_create.h"
#include "src/features/stickers/sticker_create.h"
#include "src/features/stickers/sticker_editor.h"
#include "src/features/stickers/sticker_manager.h"
#include "src/features/stickers/sticker_manager_parts.h"
#include "src/state/app_state.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollArea>
#include <QPainter>
#include <QThread>
#include <QUrl>

namespace sticker_making_views {

namespace {

using namespace Qt::StringLiterals;

// Builds widgets that show the sticker manager, the new-pack dialog, the sticker editor and the
// custom emoji dialog in prepared states, and registers a dark and a light variant of each state
// with the gallery. A builder makes a MakingHost, fills the AppState it holds, then creates the
// view on top, because the view is handed that state in its constructor. After that it drives the
// view with events or direct calls, and settleMaking runs the event loop so that worker results
// arrive before the host is returned. The faces and pictures are generated in memory, so no image
// files are needed.
QString makingFaceSvg(const char *fill, const char *mouth) {
    return QString::fromLatin1(
               R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100"><circle cx="50" cy="50" r="44" fill="%1"/>)"
               R"(<circle cx="35" cy="42" r="7" fill="#222"/><circle cx="65" cy="42" r="7" fill="#222"/>)"
               R"(<path d="%2" stroke="#222" stroke-width="6" fill="none" stroke-linecap="round"/></svg>)")
        .arg(QLatin1String(fill), QLatin1String(mouth));
}

// Puts the SVG markup itself into the data field, not base64. The pack id is not checked against
// the pack list, which lets ownPacks make a sticker whose pack does not exist.
CustomSticker makingFace(const QString &id, const QString &pack, const char *fill,
                         const char *mouth = "M32 64 Q50 78 68 64") {
    return CustomSticker{.id = id, .format = u"svg"_s, .data = makingFaceSvg(fill, mouth), .pack = pack};
}

QByteArray makingPicture(QSize size, QColor a, QColor b) {
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage holds uninitialised memory, so without this fill the corners outside the
    // rounded rectangle would show garbage instead of transparency.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    // The inset leaves a clear 6-pixel border: a 160 × 160 picture gets a 148 × 148 rectangle with
    // its corner at (6, 6).
    p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(6, 6, -6, -6), 40, 40);
    // The painter has to finish before the image is encoded below, as it is still active on the
    // image until then.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

MediaFile makingFile(QString name, QByteArray bytes) {
    MediaFile f;
    f.name = std::move(name);
    // The size is read before the bytes are moved away on the next line; in the other order it
    // would be taken from a moved-from array.
    f.size = bytes.size();
    f.bytes = std::move(bytes);
    return f;
}

// Paints the view once, so that pictures decoding on a worker start, then lets them land.
void settleMaking(QWidget *view, int ms = 900) {
    (void)view->grab();
    // Waits the full time whether or not work is left, since nothing here reports that decoding is
    // done. processEvents returns early when the queue is empty, so the short sleep keeps the loop
    // from spinning and leaves processor time to the workers. Too small a value of ms captures a
    // view whose pictures have not landed.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

// A window with its own state and stickers; the sticker views sit over it.
class MakingHost : public QWidget {
public:
    MakingHost(AppTheme theme, QSize size) {
        resize(size);
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        // Theme and mode are separate fields, so both are set to the same choice and cannot
        // disagree about dark or light.
        state->appearance.themeMode = theme == AppTheme::dark ? "dark" : "light";
        // Assigning whole lists, here and below, replaces whatever the new AppState started with,
        // so the views depend on these three stickers and one pack alone.
        state->stickerState.stickerPacks = {StickerPack{.id = u"tolvar"_s, .name = u"Hadrel Chat"_s}};
        state->stickerState.customStickers = {makingFace(u"tlv_1"_s, u"tolvar"_s, "#FFC83D"),
                                              makingFace(u"tlv_2"_s, u"tolvar"_s, "#FF8A65", "M32 68 L68 68"),
                                              makingFace(u"tlv_3"_s, u"tolvar"_s, "#9CCC65", "M32 70 Q50 58 68 70")};
        state->stickerState.activePackId = u"tolvar"_s;
        state->stickerState.customEmojis.clear();
    }
    // This body runs before the QWidget destructor deletes the children, so the state is disposed
    // while the views using it still exist.
    ~MakingHost() override { state->dispose(); }
    // Appends to what the constructor set up, so the built-in pack stays first. Call it before
    // creating the view, as makingManagerView does, so that the view is built from the full lists.
    void ownPacks() {
        state->stickerState.stickerPacks.append(StickerPack{.id = u"pack_cats"_s, .name = u"Котики и их друзья"_s});
        // No sticker is given this pack's id. The dragging case looks the section up by the same
        // id, so the two strings must match.
        state->stickerState.stickerPacks.append(StickerPack{.id = u"pack_empty"_s, .name = u"Новый набор"_s});
        for (int i = 0; i < 11; ++i) {
            static const char *fills[] = {"#4FC3F7", "#BA68C8", "#FFD54F", "#E57373", "#81C784", "#64B5F6"};
            // Eleven stickers share six colours, so they repeat from the seventh: st_6 takes
            // fills[0] like st_0, and st_10 takes fills[4].
            state->stickerState.customStickers.append(
                makingFace(u"st_"_s + QString::number(i), u"pack_cats"_s, fills[i % 6]));
        }
        // No pack in the list has the id pack_gone, which makes this the sticker that belongs to
        // no pack.
        state->stickerState.customStickers.append(makingFace(u"st_lost"_s, u"pack_gone"_s, "#F06292"));
        state->stickerState.activePackId = u"pack_cats"_s;
    }
    AppState *state = nullptr;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), state->tokens()->panelChat); }
};

// All cases but BuiltIn call ownPacks; Dragging and Narrow differ from Packs by an added event and
// by the window size.
enum class ManagerCase { BuiltIn, Packs, Dragging, Narrow };

QWidget *makingManagerView(ManagerCase which, AppTheme theme) {
    // These sizes are repeated in the registration entries at the end, so change both places
    // together.
    const QSize size = which == ManagerCase::Narrow ? QSize(491, 700) : QSize(900, 720);
    auto *host = new MakingHost(theme, size);
    if (which != ManagerCase::BuiltIn) host->ownPacks();
    host->state->stickerState.stickerManagerOpen = true;
    auto *manager = new StickerManager(*host->state, host);
    // The host has no layout, so the view gets its geometry by hand; the other builders do the
    // same.
    manager->setGeometry(host->rect());
    if (which == ManagerCase::Dragging) {
        for (sticker_manager::PackSection *section : manager->sections())
            if (section->packId() == u"pack_empty"_s) {
                // The event keeps a plain pointer to the mime data and does not own it. A local
                // object is enough because sendEvent delivers the event before it returns.
                QMimeData mime;
                mime.setUrls({QUrl::fromLocalFile(u"/tmp/sticker.svg"_s)});
                QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
                // Just the enter event is sent, with no leave or drop after it, so the drag is
                // still in progress for the section when the view is captured.
                QCoreApplication::sendEvent(section, &enter);
            }
        // Show the empty pack's drop zone in view.
        manager->scrollArea()->ensureVisible(0, manager->scrollArea()->widget()->height(), 0, 0);
    }
    settleMaking(host);
    return host;
}

enum class CreateCase { Empty, Staged, Dragging };

QWidget *makingCreateView(CreateCase which, AppTheme theme) {
    auto *host = new MakingHost(theme, {820, 720});
    host->state->stickerState.stickerCreateOpen = true;
    auto *dialog = new StickerCreate(*host->state, host);
    dialog->setGeometry(host->rect());
    if (which == CreateCase::Staged) {
        // Hands over the files directly, without a drop event. SVG and PNG files alternate, so
        // both kinds appear among the staged stickers.
        dialog->_takeDropped(
            {makingFile(u"cover.svg"_s, makingFaceSvg("#FFC83D", "M32 64 Q50 78 68 64").toUtf8()),
             makingFile(u"a.png"_s, makingPicture({160, 160}, QColor(0x5C, 0xE1, 0xA0), QColor(0x1E, 0x8C, 0xFF))),
             makingFile(u"b.svg"_s, makingFaceSvg("#BA68C8", "M32 68 L68 68").toUtf8()),
             makingFile(u"c.png"_s, makingPicture({160, 160}, QColor(0xFF, 0x8A, 0x65), QColor(0xF0, 0x62, 0x92)))});
        dialog->nameField()->setText(u"Котики"_s);
    }
    if (which == CreateCase::Dragging) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(u"/tmp/sticker.svg"_s)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // Here the dialog itself is the target of the drag, not a section inside it.
        QCoreApplication::sendEvent(dialog, &enter);
    }
    settleMaking(host);
    return host;
}

enum class EditorCase { Layers, Error };

// Takes both arguments by value, so the coroutine frame holds its own copies and they outlive the
// caller's temporaries while the load is suspended. The QPointer is tested once, before the call:
// an editor already deleted by then is skipped.
QCoro::Task<> addPhotoLayer(QPointer<StickerEditor> editor, QByteArray bytes) {
    if (editor) co_await editor->_addPhoto(std::move(bytes));
}

QWidget *makingEditorView(EditorCase which, AppTheme theme) {
    auto *host = new MakingHost(theme, {460, 720});
    auto *editor = new StickerEditor(*host->state, std::nullopt, host);
    // Makes the editor a plain child that is painted as part of the host instead of a window of
    // its own. Changing window flags can hide a widget, which is why show() is called at the end.
    editor->setWindowFlags(Qt::Widget);
    editor->setGeometry(host->rect());
    addPhotoLayer(editor, makingPicture({400, 300}, QColor(0xFF, 0xC8, 0x3D), QColor(0xF0, 0x62, 0x92)));
    // The task above is not awaited, so the event loop must run here until the photo has landed.
    // The change below applies to the selected layer and counts on that being the new photo.
    settleMaking(host, 400);
    editor->changeSelected([](StickerLayer &l) {
        l.tone = 0.4;
        l.position = QPointF(256, 230);
    });
    editor->addTextLayer();
    // Both layers share x 256, while y 420 against 230 places the text lower than the photo.
    editor->changeSelected([](StickerLayer &l) { l.position = QPointF(256, 420); });
    if (auto *field = editor->findChild<QLineEdit *>(u"LayerText"_s)) field->setText(u"Привет!"_s);
    // No image format matches these bytes, so decoding fails. The call comes after both layers are
    // set up, so the error appears in an editor that already has content.
    if (which == EditorCase::Error) addPhotoLayer(editor, "not a picture");
    settleMaking(host, 300);
    editor->refresh();
    editor->show();
    return host;
}

enum class EmojiCase { Empty, File, Glyph, Existing };

QWidget *makingEmojiView(EmojiCase which, AppTheme theme) {
    auto *host = new MakingHost(theme, {820, 760});
    if (which == EmojiCase::Existing) {
        // Covers the three formats, each with its own kind of data: the glyph itself for emoji,
        // markup for svg and base64 of the PNG bytes for image. Just the first entry has a name.
        host->state->stickerState.customEmojis = {
            CustomEmoji{.id = u"ce_1"_s, .format = u"emoji"_s, .data = u"🦊"_s, .name = u"fox"_s},
            CustomEmoji{.id = u"ce_2"_s, .format = u"svg"_s, .data = makingFaceSvg("#FFD54F", "M30 62 Q50 84 70 62")},
            CustomEmoji{.id = u"ce_3"_s,
                        .format = u"image"_s,
                        .data = QString::fromLatin1(
                            makingPicture({96, 96}, QColor(0x5C, 0xE1, 0xA0), QColor(0x1E, 0x8C, 0xFF)).toBase64())},
            CustomEmoji{.id = u"ce_4"_s, .format = u"emoji"_s, .data = u"🎉"_s}};
    }
    host->state->stickerState.emojiCreateOpen = true;
    auto *dialog = new CustomEmojiCreate(*host->state, host);
    dialog->setGeometry(host->rect());
    if (which == EmojiCase::File)
        dialog->setFile(makingFile(u"sun.svg"_s, makingFaceSvg("#FFB300", "M30 62 Q50 84 70 62").toUtf8()));
    if (which == EmojiCase::Glyph) dialog->glyphField()->setText(u"🐱"_s);
    settleMaking(host);
    return host;
}

// This object is built during static initialisation, before a QApplication exists, when no widget
// may be created. The entries therefore hold lambdas, and a host is made when one of them is
// called.
const GalleryRegistration kStickerMakingViews{
    {u"sticker_manager_builtin"_s, {900, 720}, [] { return makingManagerView(ManagerCase::BuiltIn, AppTheme::dark); }},
    {u"sticker_manager_builtin_light"_s,
     {900, 720},
     [] { return makingManagerView(ManagerCase::BuiltIn, AppTheme::light); }},
    {u"sticker_manager_packs"_s, {900, 720}, [] { return makingManagerView(ManagerCase::Packs, AppTheme::dark); }},
    {u"sticker_manager_packs_light"_s,
     {900, 720},
     [] { return makingManagerView(ManagerCase::Packs, AppTheme::light); }},
    {u"sticker_manager_dragging"_s,
     {900, 720},
     [] { return makingManagerView(ManagerCase::Dragging, AppTheme::dark); }},
    {u"sticker_manager_dragging_light"_s,
     {900, 720},
     [] { return makingManagerView(ManagerCase::Dragging, AppTheme::light); }},
    {u"sticker_manager_379"_s, {491, 700}, [] { return makingManagerView(ManagerCase::Narrow, AppTheme::dark); }},
    {u"sticker_manager_379_light"_s,
     {491, 700},
     [] { return makingManagerView(ManagerCase::Narrow, AppTheme::light); }},
    {u"sticker_create_empty"_s, {820, 720}, [] { return makingCreateView(CreateCase::Empty, AppTheme::dark); }},
    {u"sticker_create_empty_light"_s, {820, 720}, [] { return makingCreateView(CreateCase::Empty, AppTheme::light); }},
    {u"sticker_create_staged"_s, {820, 720}, [] { return makingCreateView(CreateCase::Staged, AppTheme::dark); }},
    {u"sticker_create_staged_light"_s,
     {820, 720},
     [] { return makingCreateView(CreateCase::Staged, AppTheme::light); }},
    {u"sticker_create_dragging"_s, {820, 720}, [] { return makingCreateView(CreateCase::Dragging, AppTheme::dark); }},
    {u"sticker_create_dragging_light"_s,
     {820, 720},
     [] { return makingCreateView(CreateCase::Dragging, AppTheme::light); }},
    {u"sticker_editor_layers"_s, {460, 720}, [] { return makingEditorView(EditorCase::Layers, AppTheme::dark); }},
    {u"sticker_editor_layers_light"_s,
     {460, 720},
     [] { return makingEditorView(EditorCase::Layers, AppTheme::light); }},
    {u"sticker_editor_error"_s, {460, 720}, [] { return makingEditorView(EditorCase::Error, AppTheme::dark); }},
    {u"sticker_editor_error_light"_s, {460, 720}, [] { return makingEditorView(EditorCase::Error, AppTheme::light); }},
    {u"custom_emoji_empty"_s, {820, 760}, [] { return makingEmojiView(EmojiCase::Empty, AppTheme::dark); }},
    {u"custom_emoji_empty_light"_s, {820, 760}, [] { return makingEmojiView(EmojiCase::Empty, AppTheme::light); }},
    {u"custom_emoji_file"_s, {820, 760}, [] { return makingEmojiView(EmojiCase::File, AppTheme::dark); }},
    {u"custom_emoji_file_light"_s, {820, 760}, [] { return makingEmojiView(EmojiCase::File, AppTheme::light); }},
    {u"custom_emoji_glyph"_s, {820, 760}, [] { return makingEmojiView(EmojiCase::Glyph, AppTheme::dark); }},
    {u"custom_emoji_glyph_light"_s, {820, 760}, [] { return makingEmojiView(EmojiCase::Glyph, AppTheme::light); }},
    {u"custom_emoji_existing"_s, {820, 760}, [] { return makingEmojiView(EmojiCase::Existing, AppTheme::dark); }},
    {u"custom_emoji_existing_light"_s,
     {820, 760},
     [] { return makingEmojiView(EmojiCase::Existing, AppTheme::light); }},
};

}  // namespace

}  // namespace sticker_making_views
