// Gallery views of the story creator, dark and light: the camera step on the synthetic camera
// and without one, the gallery step, the editor (a photo with strokes and texts, one selected;
// drawing; the emoji tray), the text editor in each style, the share step (own, as a channel,
// close friends), the people picker and a publish under way.

#include "gallery.h"

#include "platform/camera/fake_camera.h"
#include "platform/camera/synthetic_media.h"
#include "platform/file_picker/file_picker.h"
#include "src/features/stories/creator/story_creator.h"
#include "src/features/stories/creator/story_creator_kit.h"
#include "src/features/stories/creator/story_people_picker.h"
#include "src/features/stories/text/story_text_editor.h"
#include "src/features/stories/text/story_text_overlay.h"
#include "src/models/account.h"
#include "src/models/chat.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"
#include "src/state/story_state.h"

#include <QCoreApplication>
#include <QFuture>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPromise>

#include <QCoro/QCoroFuture>

namespace story_creator_views {

namespace {

using namespace Qt::Literals::StringLiterals;

// Stages the story creator for the gallery, one widget per picture. Each view is stored as a name,
// a size and a factory, and the factory builds a CreatorHost for one scene and theme. The host
// fills its own AppState, opens the creator at the step the scene needs, and then drives the
// creator's own handlers, so a stroke, a text or a picked file arrives by the route user input
// takes. The camera system is process-wide: it is set before the creator is built and cleared
// before staging begins. A static object at the end registers the views.
const QSize kSize{480, 820};

// A value decides two things: the step the creator opens at (stepOf) and what is done to it
// afterwards (stage). Camera, CameraNone and Gallery need nothing beyond the step, so stage leaves
// them to its default branch.
enum class Scene {
    Camera,
    CameraNone,
    Gallery,
    Editor,
    Drawing,
    Tray,
    Share,
    ShareChannel,
    ShareCloseFriends,
    PeoplePicker,
    Publishing
};

// The chat id and the peer id differ: "mira" gives a chat "dm_mira" whose peerId is "mira". The
// close friends list and the people picker below are given the bare peer ids.
Chat person(const QString &id, const QString &name, const QString &av, const QString &txt) {
    Chat c;
    c.id = u"dm_"_s + id;
    c.name = name;
    c.peerId = id;
    c.av = av;
    c.txt = txt;
    return c;
}

// Painted in code, so the picture is the same on every run and needs no file. 720 × 1280 is the
// upright 9:16 shape of a story.
QByteArray demoPhoto() {
    QImage image(720, 1280, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 1280);
    sky.setColorAt(0, QColor(120, 180, 230));
    sky.setColorAt(0.7, QColor(250, 200, 150));
    sky.setColorAt(1, QColor(60, 50, 90));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 240, 190));
    p.drawEllipse(QPointF(500, 380), 110, 110);
    p.setBrush(QColor(40, 70, 60));
    p.drawRect(0, 980, 720, 300);
    // Painting has to end before the image is handed on for encoding.
    p.end();
    return galleryPng(image);
}

// An upload that never ends, for the view of a publish under way.
QCoro::Task<std::optional<QString>> neverUploaded() {
    // Static, because a QPromise destroyed before it finishes cancels its future, and that would
    // wake the waiting coroutine and end the publish.
    static QPromise<void> never;
    static bool started = false;
    if (!started) {
        // The promise is shared by all calls, so it is started once, on the first of them.
        never.start();
        started = true;
    }
    co_await never.future();
    // Not reached while the promise stays unfinished; it only supplies a result of the declared
    // type.
    co_return std::nullopt;
}

// Both systems are static, so the address given to setInstance stays valid after this returns.
// Only Scene::Camera gets the synthetic one; the other scenes get the fake with nothing set up on
// it.
platform::CameraSystem &camerasFor(Scene scene) {
    static platform::SyntheticCameraSystem synthetic;
    static platform::FakeCameraSystem none;
    return scene == Scene::Camera ? static_cast<platform::CameraSystem &>(synthetic) : none;
}

// A window with its own state; the creator covers it as it covers the shell.
class CreatorHost : public QWidget {
public:
    // The order matters: the state is filled first, then the camera system is set, then the
    // creator is built on both, shown and laid out, and only then is the scene staged.
    CreatorHost(AppTheme theme, Scene scene) {
        resize(kSize);
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        // The theme is held twice, as an enum and as a string, and the two must agree.
        state->appearance.themeMode = theme == AppTheme::dark ? "dark" : "light";
        AuthUser me;
        me.id = u"me"_s;
        me.name = u"Алексей"_s;
        state->auth().user = me;
        Chat news;
        // This id ties three places together: the chat here, the publishChannelIds entry below,
        // and the object name "story-channel-ch_news" that the ShareChannel scene looks up.
        news.id = u"ch_news"_s;
        news.name = u"Hadrel Новости"_s;
        news.kind = u"channel"_s;
        state->chats = {person(u"mira"_s, u"Мира"_s, u"linear-gradient(135deg,#FF8A5C,#FF5C7A)"_s, u"М"_s),
                        person(u"oleg"_s, u"Олег"_s, u"linear-gradient(135deg,#5C8CFF,#7C5CFF)"_s, u"О"_s), news,
                        person(u"anna"_s, u"Анна Мирова"_s, u"linear-gradient(135deg,#1FA866,#3DDC97)"_s, u"А"_s),
                        person(u"ivan"_s, u"Иван"_s, u"linear-gradient(135deg,#C05CFF,#5C6CFF)"_s, u"И"_s)};
        // The chat list was assigned directly, so this call has to follow the assignment.
        state->_bumpChats();
        state->stories().storyQuota.publishChannelIds = {u"ch_news"_s};
        state->storyView.storyCreateOpen = true;
        // Set before the creator exists, so that it is built on the right step.
        state->stories().storyStep = stepOf(scene);
        // Has to come before the creator is built, as the camera step looks for its camera from
        // then on.
        platform::CameraSystem::setInstance(&camerasFor(scene));
        creator = new StoryCreator(*state, this);
        creator->setGeometry(rect());
        // Laid out before the scene is staged: strokes are kept relative to the canvas's width.
        show();
        QCoreApplication::processEvents();
        // A ready camera is not enough for a picture: the first frame must have arrived too, or
        // the preview would be blank. The other scenes have no frame to wait for.
        if (scene == Scene::Camera)
            gallerySettle(
                [this] { return creator->state()._cameraReady && !creator->state()._cameraCtrl->frame().isNull(); });
        // The instance is process-wide, so it is cleared here to keep this scene's cameras from
        // reaching whatever is built next.
        platform::CameraSystem::setInstance(nullptr);
        stage(scene);
    }
    // The creator works on a reference to the state, so it goes first, while the state is still
    // whole. Deleting it by hand also takes it off this widget's child list. The state object
    // itself is freed later, with the remaining children.
    ~CreatorHost() override {
        delete creator;
        state->dispose();
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), state->tokens()->panelChat); }

private:
    // All the share scenes fall to the default branch, and so do the people picker and the
    // publish. Share and Publishing bring in their content first and then set the share step
    // again.
    static QString stepOf(Scene scene) {
        switch (scene) {
        case Scene::Camera:
        case Scene::CameraNone: return u"camera"_s;
        case Scene::Gallery: return u"gallery"_s;
        case Scene::Editor:
        case Scene::Drawing:
        case Scene::Tray: return u"editor"_s;
        default: return u"share"_s;
        }
    }
    // Enters a text through the editor, then moves it. The editor takes no position, so the
    // finished element is read back from the end of the list and its y is changed through the
    // overlay's own callback. For the second text the list holds two, so index 1 is moved to y =
    // 0.62.
    void addText(const QString &text, const QString &style, qint64 box, double y) {
        creator->_openTextEditor(std::nullopt);
        StoryTextEditor *editor = creator->textEditor();
        editor->field()->setPlainText(text);
        editor->setStyleKey(style);
        editor->setBoxColor(box);
        editor->_done();
        // last() must not be called on an empty list, which is what remains if the editor kept
        // nothing.
        if (!creator->state()._texts.isEmpty()) {
            // A copy: changing it does nothing to the creator until onChanged hands it back with
            // its index.
            StoryTextElement placed = creator->state()._texts.last();
            placed.y = y;
            creator->textOverlay()->onChanged(int(creator->state()._texts.size()) - 1, placed);
        }
    }
    // Replays a drag in canvas pixels. The points must not be empty, since the first one starts
    // the drag and the loop goes on from index 1. With finish false the drag is never ended, which
    // leaves the stroke under way.
    void stroke(int colour, const QList<QPointF> &points, bool finish = true) {
        creator->_setColor(colour);
        const QSizeF size = creator->canvasSize();
        creator->_panStart(points.first(), size);
        for (qsizetype i = 1; i < points.size(); ++i) creator->_panUpdate(points[i], size);
        if (finish) creator->_panEnd();
    }
    // A file picked in the gallery step, as the picker hands it over.
    void pick(const QString &name, QByteArray bytes) {
        // The picker lives on this stack frame, so the wait below must stay in this function: it
        // keeps the picker alive until the creator has taken the file.
        platform::ScriptedFilePicker picker;
        // The content travels as bytes with an empty path, so nothing has to exist on disk.
        picker.answers = {QList<platform::PickedFile>{
            platform::PickedFile{.name = name, .path = {}, .size = bytes.size(), .bytes = bytes}}};
        creator->_pickPhoto();
        gallerySettle([this] { return creator->state()._media.has_value(); });
    }
    // Fills the editor in the order a user would: photo, strokes between opening and closing the
    // brush, texts, caption. Without a photo the strokes and texts lie on the creator's plain
    // canvas.
    void content(bool withPhoto) {
        if (withPhoto) pick(u"photo.png"_s, demoPhoto());
        creator->_toggleBrush();
        QList<QPointF> wave;
        // 41 points running from x = 40 to x = 320, swinging 30 pixels either side of y = 430.
        for (int i = 0; i <= 40; ++i) wave.append(QPointF(40 + i * 7, 430 + 30 * std::sin(i / 4.0)));
        stroke(3, wave);
        QList<QPointF> loop;
        // The angle ends at 40 / 6 ≈ 6.67, a little past a full turn of 6.28, so the ring closes
        // with a short overlap.
        for (int i = 0; i <= 40; ++i) loop.append(QPointF(260 + 50 * std::cos(i / 6.0), 200 + 50 * std::sin(i / 6.0)));
        stroke(2, loop);
        creator->_brushDone();
        addText(u"Привет"_s, u"serif"_s, 4294956288, 0.25);
        addText(u"Хорошего дня!"_s, u"bold"_s, 0, 0.62);
        creator->caption()->setText(u"Вечер у моря 🔥"_s);
    }
    // Runs after the creator has been shown and laid out, because stroke() reads the canvas size.
    void stage(Scene scene) {
        switch (scene) {
        case Scene::Editor:
            content(true);
            creator->textOverlay()->onSelect(0);
            break;
        case Scene::Drawing: {
            content(true);
            // content() closed the brush, so it is opened again for the stroke that stays
            // unfinished.
            creator->_toggleBrush();
            QList<QPointF> live;
            for (int i = 0; i <= 20; ++i) live.append(QPointF(80 + i * 9, 560 - i * 4));
            stroke(5, live, false);
            break;
        }
        case Scene::Tray:
            content(false);
            creator->_showStickerTray();
            break;
        case Scene::Share:
            // The host opened at the share step, but the content is made in the editor, so the
            // step goes there and back.
            state->setStoryStep(u"editor"_s);
            content(true);
            state->setStoryStep(u"share"_s);
            break;
        case Scene::ShareChannel:
            // If the chip is not found, the scene is simply left without a channel chosen.
            if (auto *chip = creator->findChild<story_kit::StoryControl *>(u"story-channel-ch_news"_s)) chip->tap();
            break;
        case Scene::ShareCloseFriends:
            // The friends are in the state before the choice opens the picker, so it has them from
            // the start.
            state->stories().closeFriends = QStringList{u"mira"_s, u"oleg"_s};
            creator->_choosePrivacy(3);
            gallerySettle([this] { return creator->picker() != nullptr; }, 500);
            if (creator->picker()) creator->picker()->finish(false);
            // The condition is never met, so this is a plain wait that lets the closed picker go
            // away.
            gallerySettle([] { return false; }, 50);
            break;
        case Scene::PeoplePicker:
            creator->_choosePrivacy(4);
            if (StoryPeoplePicker *picker = creator->picker()) {
                picker->toggle(u"mira"_s);
                picker->toggle(u"anna"_s);
            }
            break;
        case Scene::Publishing:
            state->mediaSend.uploadBytes = [](QByteArray, QString) { return neverUploaded(); };
            pick(u"a.gif"_s, QByteArray("GIF89a------"));
            state->setStoryStep(u"share"_s);
            creator->_publish();
            break;
        default: break;
        }
        // A fixed wait once more. Editor and Share, which show the full content, get 400; the rest
        // get 100.
        gallerySettle([] { return false; }, scene == Scene::Editor || scene == Scene::Share ? 400 : 100);
    }

    AppState *state = nullptr;
    StoryCreator *creator = nullptr;
};

// The text editor in each of its five styles, side by side.
class TextEditorsHost : public QWidget {
public:
    explicit TextEditorsHost(AppTheme theme) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        // These three lists are read by the same index as the style keys, so each needs an entry
        // for every key. A new style means a new entry in all three.
        const QList<qint64> boxes = {0, 4294956288, 4278221567, 4294967295, 4294925420};
        const QList<qint64> texts = {4294967295, 4278190080, 4294967295, 4278190080, 4294967295};
        const QStringList aligns = {u"center"_s, u"left"_s, u"center"_s, u"right"_s, u"center"_s};
        for (int i = 0; i < storyTextStyleKeys().size(); ++i) {
            StoryTextElement element{.text = u"Привет,\nмир"_s,
                                     .align = aligns[i],
                                     .style = storyTextStyleKeys()[i],
                                     .bgColor = boxes[i],
                                     .textColor = texts[i]};
            auto *editor = new StoryTextEditor(
                element, [](StoryTextElement) {}, [] {}, this);
            // Five editors of 384 with four gaps of 4 make 1936, the width this view is registered
            // with; a change here has to be made there too.
            editor->setFixedSize(384, 640);
            row->addWidget(editor);
        }
        Q_UNUSED(theme);
    }
};

// The light view gets a suffix, so "creator_camera" becomes "creator_camera_light" and the names
// stay distinct. The lambda captures by value, since the widget is built after this function has
// returned.
GalleryView creatorView(const char *name, Scene scene, AppTheme theme) {
    const QString suffix = theme == AppTheme::light ? u"_light"_s : QString();
    return {QString::fromLatin1(name) + suffix, kSize, [scene, theme] { return new CreatorHost(theme, scene); }};
}

// Twelve views per theme, eleven scenes and the row of text editors, so 24 in all.
std::vector<GalleryView> creatorViews() {
    std::vector<GalleryView> out;
    for (AppTheme theme : {AppTheme::dark, AppTheme::light}) {
        out.push_back(creatorView("creator_camera", Scene::Camera, theme));
        out.push_back(creatorView("creator_camera_none", Scene::CameraNone, theme));
        out.push_back(creatorView("creator_gallery", Scene::Gallery, theme));
        out.push_back(creatorView("creator_editor", Scene::Editor, theme));
        out.push_back(creatorView("creator_editor_drawing", Scene::Drawing, theme));
        out.push_back(creatorView("creator_editor_tray", Scene::Tray, theme));
        out.push_back(creatorView("creator_share", Scene::Share, theme));
        out.push_back(creatorView("creator_share_channel", Scene::ShareChannel, theme));
        out.push_back(creatorView("creator_share_close_friends", Scene::ShareCloseFriends, theme));
        out.push_back(creatorView("creator_people_picker", Scene::PeoplePicker, theme));
        out.push_back(creatorView("creator_publishing", Scene::Publishing, theme));
        const QString suffix = theme == AppTheme::light ? u"_light"_s : QString();
        out.push_back(
            {u"creator_text_editor"_s + suffix, QSize(1936, 640), [theme] { return new TextEditorsHost(theme); }});
    }
    return out;
}

// Registers the views from a constructor that runs during static initialization. It must stay
// below kSize, which the views copy at that moment; the widgets are not built until a factory is
// called.
struct CreatorViewsAdder {
    CreatorViewsAdder() {
        for (GalleryView &v : creatorViews()) Gallery::add(std::move(v));
    }
} const kAddCreatorViews;

}  // namespace

}  // namespace story_creator_views
