// Gallery views of the media path: avatars and photos drawn from a seeded media store through a
// real media cache, decoded pictures and the avatars' photo source (nothing is fetched).

#include "gallery.h"

#include "platform/files/app_folders.h"
#include "src/services/media_cache.h"
#include "src/services/media_image.h"
#include "src/services/media_store_io.h"
#include "src/state/avatar_photo_source.h"
#include "src/theme/watch_tokens.h"
#include "src/widgets/grad_avatar.h"

#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

namespace media_views {

namespace {

// Token source with a fixed theme: the tokens are built once in the constructor and the locale
// version stays 0, so nothing a widget reads from it changes while the view lives.
class MediaTokens : public TokenSource {
public:
    explicit MediaTokens(AppTheme theme)
        : _tokens(
              std::make_shared<const ThemeTokens>(QColor(0x7C, 0x5C, 0xFF), theme, 1, QStringLiteral("purple"), 1.0)) {}
    std::shared_ptr<const ThemeTokens> tokens() const override { return _tokens; }
    int localeVersion() const override { return 0; }

private:
    std::shared_ptr<const ThemeTokens> _tokens;
};

// Encodes in memory: the buffer writes straight into `bytes`, which is then handed back as a
// complete PNG.
QByteArray png(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/// A portrait-like picture on a gradient of `from` to `to`.
QImage picture(QSize size, QColor from, QColor to) {
    // The format has no alpha and the memory starts uninitialised, so the gradient fill has to
    // cover the whole rectangle before anything else is drawn.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(image.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 200));
    // Both ellipses scale with the shorter side, so they keep their shape in wide and tall
    // pictures. At 640x640 the upper circle is centred at y 268.8 with radius 115.2; the lower
    // ellipse is centred at y 627.2 and runs off the bottom edge.
    const double s = std::min(size.width(), size.height());
    p.drawEllipse(QPointF(size.width() / 2.0, size.height() * 0.42), s * 0.18, s * 0.18);
    p.drawEllipse(QPointF(size.width() / 2.0, size.height() * 0.98), s * 0.36, s * 0.32);
    return image;
}

struct Seed {
    const char *name;
    QSize size;
    QColor from;
    QColor to;
};

// Every entry is stored as PNG bytes, the names ending in .jpg included. The view also asks for
// g_missing.png and g_gone.jpg, which must stay out of this table because they show the
// placeholders.
const Seed kSeeds[] = {
    {"g_anna.png", {640, 640}, QColor(0xF9, 0xA8, 0xD4), QColor(0x3B, 0x82, 0xF6)},
    {"g_boris.png", {640, 640}, QColor(0xFD, 0xE6, 0x8A), QColor(0xEA, 0x58, 0x0C)},
    {"g_ci.png", {640, 640}, QColor(0x86, 0xEF, 0xAC), QColor(0x0F, 0x76, 0x6E)},
    {"g_sea.jpg", {1600, 900}, QColor(0x38, 0xBD, 0xF8), QColor(0x1E, 0x3A, 0x8A)},
    {"g_tower.jpg", {600, 1200}, QColor(0xC0, 0x84, 0xFC), QColor(0x31, 0x2E, 0x81)},
};

/// The window-like media objects of the gallery, over a store seeded once in a folder of its own.
struct GalleryMedia {
    // Declared first, so it is destroyed last: the folder is removed only after the cache and the
    // objects built on it are gone.
    QTemporaryDir folder;
    std::unique_ptr<MediaCache> cache;
    std::unique_ptr<MediaImages> images;
    std::unique_ptr<MediaAvatarPhotos> photos;

    GalleryMedia() {
        // Has to come before the first write, so that the seeded files go to the temporary folder
        // and not to the application's usual one.
        platform::AppFolders::setApplicationSupportDirOverride(folder.filePath(QStringLiteral("support")));
        for (const Seed &seed : kSeeds) {
            const QImage image = picture(seed.size, seed.from, seed.to);
            const QString name = QString::fromLatin1(seed.name);
            media_store_io::writeMediaNow(name, png(image));
            // The renditions the server keeps beside every picture.
            for (int variant : {kMediaVariantSmall, kMediaVariantMedium}) {
                // Cuts the seven characters of "/media/" off the variant's URL, leaving the bare
                // name the store is written under. This relies on the variant URL keeping that
                // prefix.
                const QString variantName = mediaVariantUrl(QStringLiteral("/media/") + name, variant).mid(7);
                // The variant's value doubles as the target width in pixels and the height follows
                // the aspect: the 600x1200 tower becomes twice as tall as the variant is wide.
                media_store_io::writeMediaNow(variantName, png(image.scaledToWidth(variant, Qt::SmoothTransformation)));
            }
        }
        MediaCacheEnv env;
        env.serviceBase = QStringLiteral("https://127.0.0.1:9");  // nothing answers: the store serves all
        env.transferTimeout = std::chrono::milliseconds(2'000);
        // Built bottom up, since the images take a reference to the cache and the photo source one
        // to the images. The members are declared in the same order, so they are destroyed in
        // reverse.
        cache = std::make_unique<MediaCache>(env);
        images = std::make_unique<MediaImages>(*cache);
        photos = std::make_unique<MediaAvatarPhotos>(*images);
    }
    ~GalleryMedia() { platform::AppFolders::setApplicationSupportDirOverride({}); }
};

// The store is seeded on the first call, which comes from building a view, not at program start.
// Both themes then share the one seeded store.
GalleryMedia &media() {
    static GalleryMedia value;
    return value;
}

// Turns every failure into a null image, which the strip paints as a placeholder. The image
// description is taken by value because the coroutine may outlive the caller's temporary.
QCoro::Task<QImage> frameOf(MediaImages *images, SizedMediaImage image) {
    try {
        const auto frames = co_await images->load(image);
        co_return frames ? frames->first() : QImage();
    } catch (...) {
        co_return QImage();
    }
}

/// Photos decoded for their shown width, drawn with rounded corners; a missing one shows its
/// placeholder.
class PhotoStrip : public QWidget {
public:
    PhotoStrip(TokenSource &tokens, QList<std::pair<QString, QSizeF>> photos)
        : _tokens(tokens) {
        for (const auto &[url, size] : photos) {
            const SizedMediaImage sized = sizedMediaImage(url, size.width(), 1.0);
            // Waits in a nested event loop until the picture is decoded or has failed, so the
            // constructor returns with all results in hand and painting never has to load
            // anything.
            _photos.append({QCoro::waitFor(frameOf(media().images.get(), sized)), size});
        }
        // Leaves room for the tallest photo of the view, 240 high.
        setMinimumHeight(260);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        double x = 0;
        for (const auto &[image, size] : _photos) {
            // Boxes run left to right with 16 between them: widths 400, 120 and 160 start at x 0,
            // 416 and 552.
            const QRectF box(x, 0, size.width(), size.height());
            QPainterPath clip;
            clip.addRoundedRect(box, 14, 14);
            p.setClipPath(clip);
            if (image.isNull()) {
                p.fillRect(box, QColor(128, 128, 128, 60));
            } else {
                // Stretches the picture to the box. The sizes passed in keep the seeds'
                // proportions, 400x225 for 1600x900 and 120x240 for 600x1200, so nothing is
                // distorted.
                p.drawImage(box, image);
            }
            p.setClipping(false);
            x += size.width() + 16;
        }
    }

private:
    TokenSource &_tokens;
    QList<std::pair<QImage, QSizeF>> _photos;
};

class MediaStage : public QWidget {
public:
    explicit MediaStage(TokenSource &tokens)
        : _tokens(tokens) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // The fill is made for the current rectangle at each paint, so it follows the widget's
        // size.
        p.fillRect(rect(), _tokens.tokens()->wallBase.toQt(QRectF(rect())));
    }

private:
    TokenSource &_tokens;
};

// Run for its effect on the images' cache; the frames are dropped and the result tells only
// whether the load threw. An avatar whose photo fails is still built and shown.
QCoro::Task<bool> warm(MediaImages *images, MediaImage image) {
    try {
        co_await images->load(image);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

/// Loads the avatar's photo into the decoded cache first, so that the first paint shows it.
GradAvatar *warmAvatar(GradAvatarArgs args) {
    auto *avatar = new GradAvatar(args);
    // The request comes from the avatar itself, so the URL, variant and decode width loaded here
    // are the ones it asks for. An avatar that wants no photo skips the wait.
    if (const std::optional<AvatarPhotoRequest> request = avatar->photoRequest()) {
        QCoro::waitFor(warm(media().images.get(), MediaImage(request->url, request->variant, request->decodeWidth)));
    }
    return avatar;
}

QWidget *mediaView(TokenSource &tokens) {
    auto *stage = new MediaStage(tokens);
    auto *column = new QVBoxLayout(stage);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(20);
    auto *avatars = new QHBoxLayout;
    avatars->setSpacing(18);
    // The same portrait appears at 72 and at 28 to compare two sizes of one source, and the last
    // entry names a picture that was never seeded.
    const struct {
        const char *path;
        const char *initials;
        double size;
    } people[] = {{"/media/g_anna.png", "АИ", 72},
                  {"/media/g_boris.png", "B", 56},
                  {"/media/g_ci.png", "CW", 40},
                  {"/media/g_anna.png", "АИ", 28},
                  {"/media/g_missing.png", "NO", 56}};
    for (const auto &person : people) {
        avatars->addWidget(warmAvatar({.av = QStringLiteral("linear-gradient(135deg,#7C5CFF,#5B3BE8)"),
                                       .txt = QString::fromUtf8(person.initials),
                                       .size = person.size,
                                       .avatarUrl = QString::fromLatin1(person.path),
                                       .photos = media().photos.get()}));
    }
    avatars->addStretch();
    // The avatars have no parent until here: adding their row to the stage's layout makes the
    // stage their owner.
    column->addLayout(avatars);
    // The three boxes take 712 in width, which with the 24 margins on both sides makes 760 of the
    // view's 820.
    column->addWidget(new PhotoStrip(tokens, {{QStringLiteral("/media/g_sea.jpg"), {400, 225}},
                                              {QStringLiteral("/media/g_tower.jpg"), {120, 240}},
                                              {QStringLiteral("/media/g_gone.jpg"), {160, 160}}}));
    column->addStretch();
    return stage;
}

// Static because the widgets keep a reference to the token source, which must therefore outlive
// the call that builds the view.
MediaTokens &darkTokens() {
    static MediaTokens tokens(AppTheme::dark);
    return tokens;
}
MediaTokens &lightTokens() {
    static MediaTokens tokens(AppTheme::light);
    return tokens;
}

// The entries hold functions, so no widget or media store is made until a view is asked for.
const GalleryRegistration kMediaViews{
    {QStringLiteral("media_avatars_photos"), {820, 420}, [] { return mediaView(darkTokens()); }},
    {QStringLiteral("media_avatars_photos_light"), {820, 420}, [] { return mediaView(lightTokens()); }},
};

}  // namespace

}  // namespace media_views
