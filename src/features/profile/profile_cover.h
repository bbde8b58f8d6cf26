#pragma once
// ProfileCover: the own banner with its veil and chips over the avatar in its ring and camera
// badge, as the account section and the profile editor show it; the owner says what to show and
// what a tap on the banner, the avatar or "Убрать" does. ProfilePhotoPillFace: the face of the
// "Изменить фото и баннер" pill under it.

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class GradAvatar;
class TokenSource;

/// The sizes of one cover, in logical pixels.
struct ProfileCoverMetrics {
    double height = 196;
    double bannerHeight = 148;
    double avatar = 96;
    std::optional<double> avatarFont = std::nullopt;  // none: the avatar's own default
    double ring = 4;                                  // the panel-coloured margin around the avatar
    double badge = 28;
    double badgeBorder = 2;
    double badgeIcon = 14;
    double badgeRight = 2;     // from the ring's right edge; the bottom keeps 2
    bool strongPanel = false;  // the ring and the badge border in the strong panel colour
    double bannerDecodeCap = 900;
    bool decodeForWindow = false;  // the banner decodes for the window's width, else the cover's
};

/// What the cover shows. `bannerAddress` is absolute and ready to load (none: no banner photo,
/// and no "Убрать" chip); `version` is the avatar's cache-busting counter (0: none).
struct ProfileCoverLook {
    QString bannerGradient = {};
    QString bannerAddress = {};
    QString av = {};
    QString initials = {};
    QString avatarUrl = {};
    int version = 0;
    bool operator==(const ProfileCoverLook &) const = default;
};

class ProfileCover : public QWidget {
public:
    /// `pick(banner)` runs for a tap on the banner or its camera chip (true) and on the avatar or
    /// its badge (false); `removeBanner` for "Убрать".
    ProfileCover(TokenSource &tokens, ProfileCoverMetrics metrics, std::function<void(bool banner)> pick,
                 std::function<void()> removeBanner, QWidget *parent = nullptr);

    void setLook(ProfileCoverLook look);
    const ProfileCoverLook &look() const { return _look; }
    QRectF bannerRect() const;
    /// The avatar with its ring.
    QRectF avatarRect() const;
    GradAvatar *avatar() const { return _avatar; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _layout();
    void _loadBanner();

    TokenSource &_tokens;
    ProfileCoverMetrics _m;
    std::function<void(bool)> _pick;
    ProfileCoverLook _look;
    GradAvatar *_avatar;
    QWidget *_badge;
    QWidget *_remove;
    QWidget *_camera;
    QImage _bannerImage;
    QString _bannerKey;  // the banner request the image is for
    bool _pressed = false;
};

/// The pill's face: a surface-coloured pill with the add-photo icon and "Изменить фото и баннер"
/// in the accent text colour. It takes no taps: the pressable around it does.
class ProfilePhotoPillFace : public QWidget {
public:
    explicit ProfilePhotoPillFace(TokenSource &tokens, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TokenSource &_tokens;
};
