// Gallery views of the story layers (story content has no theme, so one picture each): strokes
// over a gradient, placed text elements with one selected, the gradient forms, a picture while it
// loads and once it shows, an audio clip's card, and a story video on its poster.

#include "gallery.h"

#include "platform/media_player/fake_media_engine.h"
#include "src/features/stories/stories.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGridLayout>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace story_views {

namespace {

// Draws the story layers by themselves, without an AppState or a viewer around them. Each view
// function makes a bare root widget of the registered size, puts a background or a video on it
// and, where needed, an overlay above, then returns the root. Clips and videos get a fake engine
// and a signing function that only joins strings. The table at the end registers the functions
// themselves, so a widget is built when its view is asked for.
constexpr QSize kStory{360, 640};
const QString kViolet = QStringLiteral("linear-gradient(165deg,#7C5CFF,#C05CFF)");

// Static, because each VideoMedia keeps only the engine's address.
platform::FakeMediaEngine &storyEngine() {
    static platform::FakeMediaEngine engine;
    return engine;
}

// Takes the path by value so that the coroutine has its own copy.
QCoro::Task<QString> demoSigned(QString path) { co_return QStringLiteral("https://demo.invalid") + path; }

VideoMedia storyMedia() {
    return VideoMedia{.engine = &storyEngine(),
                      .playable = [](QString path) { return demoSigned(std::move(path)); },
                      .serviceBase = QStringLiteral("https://demo.invalid"),
                      .yieldAudio = [] {}};
}

// The root has no parent, so it belongs to whoever receives it. It is sized at once because the
// layers take their geometry from its rect.
QWidget *slot(QSize size = kStory) {
    auto *root = new QWidget;
    root->resize(size);
    return root;
}

QByteArray demoPicture() {
    QImage image(720, 1280, QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 1280);
    sky.setColorAt(0, QColor(255, 170, 90));
    sky.setColorAt(0.6, QColor(220, 90, 120));
    sky.setColorAt(1, QColor(40, 30, 80));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 230, 160));
    p.drawEllipse(QPointF(360, 700), 160, 160);
    p.setBrush(QColor(30, 25, 60));
    p.drawRect(0, 900, 720, 380);
    // The painter must be done before the image is saved.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer writes straight into bytes, and has to be open for writing before save() is
    // called.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The background is created first: later siblings lie on top in Qt, so the strokes stay visible.
QWidget *drawing() {
    QWidget *root = slot();
    storyBackground(kViolet, {}, root);
    QList<StoryStroke> strokes;
    strokes.append(
        {.color = 0xFFFFFFFF, .width = 0.012, .points = {{0.15, 0.3}, {0.3, 0.22}, {0.45, 0.32}, {0.6, 0.24}}});
    // The last point repeats the first, which closes the shape. A y of 1.15 is still on the
    // canvas, since y is measured in widths: 1.15 × 360 = 414 of 640.
    strokes.append(
        {.color = 0xFFFFD54F, .width = 0.03, .points = {{0.2, 1.0}, {0.5, 0.85}, {0.8, 1.0}, {0.5, 1.15}, {0.2, 1.0}}});
    QList<QPointF> spiral;
    // The angle reaches 59 × 0.25 = 14.75, a little over two turns, while the radius grows from
    // 0.01 to 0.187. Around x = 0.7 the spiral therefore ends short of the right edge.
    for (int i = 0; i < 60; ++i) {
        const double a = i * 0.25;
        const double r = 0.01 + i * 0.003;
        spiral.append({0.7 + r * std::cos(a), 1.45 + r * std::sin(a)});
    }
    strokes.append({.color = 0xFF4DB6AC, .width = 0.008, .points = spiral});
    storyDrawingOverlay(encodeStoryDrawing(strokes), root);
    return root;
}

QWidget *textElements() {
    QWidget *root = slot();
    storyBackground(QStringLiteral("linear-gradient(180deg,#1E3C72,#2A5298)"), {}, root);
    auto *overlay = new StoryTextOverlay(root);
    overlay->setGeometry(root->rect());
    // The element positions are relative, so the overlay needs the canvas size as well as its own
    // geometry.
    overlay->setCanvasSize(QSizeF(kStory));
    overlay->setElements({
        {.text = QStringLiteral("Жирный текст"), .x = 0.12, .y = 0.1, .style = QStringLiteral("bold")},
        {.text = QStringLiteral("На плашке\nв две строки"),
         .x = 0.3,
         .y = 0.28,
         .rotation = -0.15,
         .style = QStringLiteral("regular"),
         .bgColor = 0xCC000000},
        {.text = QStringLiteral("Serif слева"),
         .x = 0.08,
         .y = 0.48,
         .align = QStringLiteral("left"),
         .style = QStringLiteral("serif"),
         .bgColor = 0xFFFFFFFF,
         .textColor = 0xFF202020},
        {.text = QStringLiteral("mono 1.5×"),
         .x = 0.3,
         .y = 0.64,
         .scale = 1.5,
         .style = QStringLiteral("mono"),
         .textColor = 0xFFFFD54F},
        {.text = QStringLiteral("выбран, без фона"),
         .x = 0.2,
         .y = 0.82,
         .rotation = 0.2,
         .style = QStringLiteral("cursive")},
    });
    // Counted from zero, so this is the fifth element, the one with neither a box nor a text
    // colour set.
    overlay->setSelected(4);
    return root;
}

// One cell for each way a background may be written; the last is no colour at all and shows what
// is painted then.
QWidget *gradients() {
    const QStringList forms = {kViolet,
                               QStringLiteral("linear-gradient(90deg,#FF512F 0%,#F09819 50%,#DD2476 100%)"),
                               QStringLiteral("linear-gradient(0deg,#00C9FF,#92FE9D)"),
                               QStringLiteral("#5C8CFF"),
                               QStringLiteral("rgb(40, 160, 90)"),
                               QStringLiteral("not a colour")};
    QWidget *root = slot({360, 420});
    auto *grid = new QGridLayout(root);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setSpacing(8);
    for (qsizetype i = 0; i < forms.size(); ++i) {
        auto *cell = new QWidget(root);
        cell->setMinimumSize(100, 120);
        storyBackground(forms.at(i), {}, cell);
        // Three cells to a row: index 4 goes to row 1, column 1. The casts are there because the
        // layout takes int and the index is a qsizetype.
        grid->addWidget(cell, int(i / 3), int(i % 3));
    }
    return root;
}

QWidget *pictureLoading() {
    QWidget *root = slot();
    // No window pictures here: a media reference stays on its placeholder.
    storyBackground(QStringLiteral("/media/story.jpg"), {}, root);
    return root;
}

QWidget *pictureLoaded() {
    QWidget *root = slot();
    // The cast gives null if the background is not a StoryPicture. The condition below tests for
    // that, so the wait runs out instead of using a null pointer.
    auto *picture = qobject_cast<StoryPicture *>(
        storyBackground(QString(), {.localBytes = demoPicture(), .localName = QStringLiteral("sunset.png")}, root));
    // The picture is not there at once, so the root is returned only after it has loaded;
    // otherwise the view could catch the placeholder.
    gallerySettle([picture] { return picture && picture->hasPicture(); });
    return root;
}

// The long file name is the point of this view: it has to break over two lines on the card.
QWidget *clipAudio() {
    QWidget *root = slot();
    storyBackground(QString(),
                    {.localBytes = QByteArray("ID3"),
                     .localName = QStringLiteral("Очень длинное название трека для проверки двух строк.flac"),
                     .media = std::make_shared<VideoMedia>(storyMedia())},
                    root);
    return root;
}

QWidget *videoPoster() {
    QWidget *root = slot();
    auto *video = new StoryVideo({.src = QStringLiteral("/media/story.mp4"), .poster = kViolet, .motionReduced = true},
                                 root, storyMedia());
    // No layout manages the root, so the video is stretched over it by hand.
    video->setGeometry(root->rect());
    return root;
}

// Each size must match the one its function gives to slot(); the gradients are the exception to
// kStory and repeat 360 × 420 in both places.
const GalleryRegistration kStoryViews{
    {"story_drawing", kStory, drawing},
    {"story_text_elements", kStory, textElements},
    {"story_gradients", {360, 420}, gradients},
    {"story_picture_loading", kStory, pictureLoading},
    {"story_picture_loaded", kStory, pictureLoaded},
    {"story_clip_audio", kStory, clipAudio},
    {"story_video_poster", kStory, videoPoster},
};

}  // namespace

}  // namespace story_views
