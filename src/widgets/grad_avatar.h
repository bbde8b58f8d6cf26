#pragma once
// GradAvatar: the round avatar of users, chats and guilds: a photo when there is one, otherwise
// initials or an icon on the identity gradient. Photos come from an AvatarPhotoSource that the
// caller supplies (the media layer), so the kit itself never fetches anything.

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

/// What the avatar asks of the media layer for one photo.
struct AvatarPhotoRequest {
    QString url = {};            // absolute, with the version query
    std::optional<int> variant;  // server size variant: 160, 512, or none for the full picture
    int decodeWidth = 0;         // pixels

    bool operator==(const AvatarPhotoRequest &) const = default;
};

class AvatarPhotoSource {
public:
    virtual ~AvatarPhotoSource() = default;
    /// A media path or address made absolute.
    virtual QString absoluteUrl(const QString &pathOrUrl) const = 0;
    /// Loads the photo and calls `done` on the UI thread, at once when it is at hand, with a null
    /// image when it cannot be had. `done` must not be called after `context` is destroyed.
    virtual void load(const AvatarPhotoRequest &request, QObject *context,
                      std::function<void(const QImage &)> done) = 0;
};

namespace avatar {
/// `url` with "?v=" (or "&v=" when it already has a query) and the version; unchanged for 0.
QString versionedUrl(const QString &url, int version);
/// ceil((decodeSize or size) x pixel ratio), clamped to 1..4096; a ratio <= 0 counts as 1.
int decodeWidth(double size, std::optional<double> decodeSize, double devicePixelRatio);
/// 160 up to 160 pixels, 512 up to 512, none above.
std::optional<int> sizeVariant(int decodeWidth);
}  // namespace avatar

/// The photos of a painted list's rows (members, channels): each address is asked of the source
/// once, at the decode width of the rows' avatar size, and kept; `arrived` tells the list which
/// address came, so that it repaints. A photo that cannot be had stays empty and the row keeps
/// its initials.
class RowPhotos {
public:
    void setSource(AvatarPhotoSource *source, QObject *context, std::function<void(const QString &url)> arrived);
    /// The photo at `url` for an avatar `size` across; empty while it loads.
    QImage photo(const QString &url, double size);
    /// Whether the photo at `url` has arrived.
    bool has(const QString &url) const { return _cache.contains(url); }

private:
    AvatarPhotoSource *_source = nullptr;
    QPointer<QObject> _context;
    std::function<void(const QString &)> _arrived;
    QHash<QString, QImage> _cache;
    QSet<QString> _asked;
};

struct GradAvatarArgs {
    QString av = {};                                // gradient string read by Css::linear
    QString txt = {};                               // initials
    double size = 40;                               // diameter
    std::optional<double> fontSize = std::nullopt;  // default 0.31 x size
    std::optional<QString> icon = std::nullopt;     // SVG path drawn instead of the initials
    std::optional<QString> avatarUrl = std::nullopt;
    int version = 0;  // cache-busting counter; 0 = none
    std::optional<double> decodeSize = std::nullopt;
    AvatarPhotoSource *photos = nullptr;  // not owned; none = initials only

    bool operator==(const GradAvatarArgs &) const = default;
};

class GradAvatar : public QWidget {
public:
    explicit GradAvatar(GradAvatarArgs args, QWidget *parent = nullptr);

    void setArgs(GradAvatarArgs args);
    const GradAvatarArgs &args() const { return _args; }

    /// The photo request for the current arguments and pixel ratio, or nothing without a photo.
    std::optional<AvatarPhotoRequest> photoRequest() const;
    /// Whether the photo (rather than the fallback) is drawn now.
    bool showsPhoto() const { return !_photo.isNull(); }

    /// Paints the fallback (gradient and glyph) into a `size` circle at `topLeft`; cached.
    static void paintFallback(QPainter &painter, QPointF topLeft, const GradAvatarArgs &args);
    /// Paints `photo` into `box`, cut to the circle inscribed in it (painted rows' photos).
    static void paintPhoto(QPainter &painter, const QRectF &box, const QImage &photo);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _refresh();

    GradAvatarArgs _args;
    std::optional<AvatarPhotoRequest> _requested;
    QImage _photo;  // the last picture that arrived; kept while a new one loads
    quint64 _loadToken = 0;
};
