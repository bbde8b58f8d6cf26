#pragma once
// The screen gallery's registry: named views, each built with fixture state of its own, that the
// gallery renders to PNG files. Every area registers its views in its own file of this folder
// with a GalleryRegistration at namespace scope.

#include <QSize>
#include <QString>

#include <functional>
#include <initializer_list>
#include <vector>

class QByteArray;
class QImage;
class QWidget;
class TokenSource;

struct GalleryView {
    QString name;                     // what the command line asks for, e.g. "boot_splash"
    QSize size;                       // in logical pixels
    std::function<QWidget *()> make;  // a new, parentless view; the gallery deletes it
};

class Gallery {
public:
    /// Adds a view; a later view of the same name replaces the earlier one.
    static void add(GalleryView view);
    /// Every view, in name order.
    static std::vector<GalleryView> views();
    /// The view called `name`, or nullptr.
    static const GalleryView *find(const QString &name);
};

/// Registers views when the program starts:
///     const GalleryRegistration kShellViews{{"boot_splash", {1280, 720}, [] { return ...; }}};
struct GalleryRegistration {
    GalleryRegistration(std::initializer_list<GalleryView> views);
};

/// A token source of the dark or the light theme with the default accent, for views that take one.
TokenSource &galleryTokens(bool light);
/// `image` as PNG bytes (fixture bytes for views that decode what they show).
QByteArray galleryPng(const QImage &image);

/// Runs the event loop until `done` holds, at most `limitMs` (views whose pictures decode on a
/// worker or whose devices start later).
void gallerySettle(const std::function<bool()> &done, int limitMs = 2000);
