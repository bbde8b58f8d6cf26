// The screen gallery: renders named views with fixture state to PNG files, for a person to look
// at or to compare between builds.
//     gallery --list
//     gallery <name> [<file.png>]      (default: <name>.png in the current folder)
//     gallery --all <folder>           every view, one file each
// Views are drawn offscreen unless QT_QPA_PLATFORM says otherwise.

#include "gallery.h"

#include "theme/watch_tokens.h"
#include "widgets/scroll_bar_style.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QThread>
#include <QDir>
#include <QImage>
#include <QMap>
#include <QTextStream>
#include <QWidget>

#include <memory>

namespace {

// Turns a command line into picked views and writes each one as a picture. GalleryRegistration
// objects in the view files call Gallery::add while the program starts, and main later reads the
// same map by name or as a whole. The map is a static inside a function so that it is built on
// first use, whichever file's registrations happen to run first. Each chosen view passes through
// render(), which makes, shows, grabs, checks and saves it, and reports failures on stderr.
QMap<QString, GalleryView> &registry() {
    static QMap<QString, GalleryView> views;
    return views;
}

// A fully transparent or single-coloured picture means the view drew nothing of its own.
bool looksDrawn(const QImage &image) {
    if (image.isNull()) return false;
    const QRgb first = image.pixel(0, 0);
    // Samples every fourth pixel both ways and stops at the first one that differs from the
    // corner. A detail narrower than four pixels can fall between samples.
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            if (image.pixel(x, y) != first) return true;
        }
    }
    return qAlpha(first) != 0;
}

bool render(const GalleryView &view, const QString &file, QTextStream &err) {
    // The view has no parent, so this pointer owns it and deletes it on each return path.
    std::unique_ptr<QWidget> widget(view.make());
    if (!widget) {
        err << "gallery: " << view.name << " made no view\n";
        return false;
    }
    // Sized before it is shown, so the first layout already has the registered size; the event
    // pass then delivers what showing has queued before the grab.
    widget->resize(view.size);
    widget->show();
    QCoreApplication::processEvents();
    const QImage image = widget->grab().toImage();
    if (!looksDrawn(image)) {
        err << "gallery: " << view.name << " drew nothing\n";
        return false;
    }
    // No format is passed, so QImage picks it from the file's suffix and fails on one it does not
    // know.
    if (!image.save(file)) {
        err << "gallery: cannot write " << file << "\n";
        return false;
    }
    return true;
}

int usage(QTextStream &err) {
    err << "usage: gallery --list | gallery <name> [<file.png>] | gallery --all <folder>\n";
    return 2;
}

}  // namespace

// QMap::insert takes key and value by const reference, so view.name is still intact when it is
// read as the key.
void Gallery::add(GalleryView view) { registry().insert(view.name, std::move(view)); }

std::vector<GalleryView> Gallery::views() {
    const auto &views = registry();
    return {views.begin(), views.end()};
}

// The pointer leads into the registry's own entry, so it must not be kept across a later add of
// that name.
const GalleryView *Gallery::find(const QString &name) {
    const auto &views = registry();
    const auto it = views.constFind(name);
    return it == views.constEnd() ? nullptr : &it.value();
}

GalleryRegistration::GalleryRegistration(std::initializer_list<GalleryView> views) {
    for (const GalleryView &view : views) Gallery::add(view);
}

namespace gallery_shared {

class FixedTokens : public TokenSource {
public:
    explicit FixedTokens(AppTheme theme)
        : _tokens(
              std::make_shared<const ThemeTokens>(QColor(0x7C, 0x5C, 0xFF), theme, 1, QStringLiteral("purple"), 1.0)) {}
    std::shared_ptr<const ThemeTokens> tokens() const override { return _tokens; }
    int localeVersion() const override { return 0; }

private:
    std::shared_ptr<const ThemeTokens> _tokens;
};

}  // namespace gallery_shared

TokenSource &galleryTokens(bool light) {
    static gallery_shared::FixedTokens dark(AppTheme::dark), bright(AppTheme::light);
    return light ? static_cast<TokenSource &>(bright) : dark;
}

// The condition is tested before the clock, so one that already holds returns without running any
// events. A timeout is not reported; the caller has to test again. The short sleep keeps the loop
// from spinning while workers decode.
void gallerySettle(const std::function<bool()> &done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

QByteArray galleryPng(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

int main(int argc, char **argv) {
    // Must come before QApplication, whose constructor loads the platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // The views are drawn with the application's own scroll bars.
    installScrollBarStyle();
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) return usage(err);

    if (args.first() == QLatin1String("--list")) {
        for (const GalleryView &view : Gallery::views()) out << view.name << "\n";
        return 0;
    }
    if (args.first() == QLatin1String("--all")) {
        if (args.size() != 2) return usage(err);
        const QDir folder(args.at(1));
        if (!QDir().mkpath(folder.path())) {
            err << "gallery: cannot make " << folder.path() << "\n";
            return 1;
        }
        bool ok = true;
        for (const GalleryView &view : Gallery::views()) {
            // render() stands left of &&, so an earlier failure does not stop later views: if the
            // second of three fails, three are still tried and the exit code is 1.
            ok = render(view, folder.filePath(view.name + QStringLiteral(".png")), err) && ok;
        }
        return ok ? 0 : 1;
    }
    if (args.size() > 2) return usage(err);
    const GalleryView *view = Gallery::find(args.first());
    if (!view) {
        err << "gallery: no view called " << args.first() << " (see --list)\n";
        return 2;
    }
    const QString file = args.size() == 2 ? args.at(1) : view->name + QStringLiteral(".png");
    return render(*view, file, err) ? 0 : 1;
}
