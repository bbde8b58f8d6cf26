#pragma once
// What the profile card shows, resolved from the window state in one pure step: the values of
// the own profile or of the cached user, the derived presence line, the media title and the
// states of the action strip and the safety card. The card observes it as its slice, so a
// notification that changes none of it rebuilds nothing. Also the item menu's placement.

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

class AppState;

struct ProfileFace {
    bool own = false;
    bool cached = false;  // another user's record is in the cache
    std::optional<QString> profileUserId;
    QString name, av, initials, photoUrl;
    QString handle;  // as shown; on the own profile with its "@"
    QStringList extraHandles;
    bool verified = false;
    QStringList nameBadges;
    bool collectible = false;  // the handle is a collectible one
    QString banner, bannerUrl;
    QString about;
    QString musicUrl, musicTitle;
    QString userId;  // "" when unknown
    bool banned = false;
    bool hasStories = false;
    bool online = false;
    QString presence;  // "" when online or on the own profile
    QString mediaTitle;
    QString emojiStatus;
    QString qrHandle;  // the real user name without "@", or "" (the code then names the id)
    bool tradeShown = false;
    bool blocked = false;
    bool selecting = false;

    bool operator==(const ProfileFace &) const = default;
};

ProfileFace profileFace(const AppState &state);

/// The music text of a user's profile: the address before the first line break, the title
/// after it; without a line break all of it is the address.
std::pair<QString, QString> splitProfileMusic(const QString &text);

/// "Мои материалы" on the own profile, else "Общее с" and the name's first word.
QString profileMediaTitle(bool own, const QString &name);

/// The item menu's height: 4 items with "Удалить", else 3, plus its padding.
double profCtxMenuHeight(bool canDelete);
/// The menu's top-left corner for a pointer at `pointer` in an area of `area`: to the left of
/// or above the pointer where it would pass the right or bottom edge, then kept 8 px inside.
QPointF profCtxMenuPos(QSizeF area, QPointF pointer, bool canDelete);
