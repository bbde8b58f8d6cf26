/*
 * Reduces the window state to the plain values of a profile card and places the card's item menu.
 * profileFace() starts from an empty face, lets fillOwn() or fillOther() fill it, then derives
 * what depends on the result: stories from the resolved user id, the media title from the name.
 * Nothing is stored between calls, so two faces can be compared to see whether the card has to
 * change.
 */
#include "features/modals/profile/profile_face.h"

#include "features/modals/profile/profile_metrics.h"
#include "l10n/l10n.h"
#include "l10n/localizers.h"
#include "state/activity_state.h"
#include "state/app_state.h"
#include "state/story_state.h"
#include "state/auth_controller.h"
#include "util/identity.h"
#include "features/gifts/gifts.h"

#include <algorithm>

namespace {

bool hasStoriesOf(const AppState &s, const QString &userId) {
    const StoryState *stories = s.storiesIfMade();
    // Authors without slides do not count, and stories that were never made in this state are not
    // created just to be asked.
    if (userId.isEmpty() || !stories) return false;
    return std::any_of(stories->storyAuthors.cbegin(), stories->storyAuthors.cend(),
                       [&userId](const StoryAuthor &a) { return a.id == userId && !a.slides.isEmpty(); });
}

bool onlineInChats(const AppState &s, const QString &userId) {
    return std::any_of(s.chats.cbegin(), s.chats.cend(),
                       [&userId](const Chat &c) { return c.peerId == userId && c.online; });
}

void fillOwn(const AppState &s, ProfileFace &f) {
    const OwnUser &own = s.overlays.own;
    f.name = own.name;
    f.av = own.av;
    f.initials = own.initials;
    f.photoUrl = own.avatarUrl;
    f.handle = own.user;
    f.extraHandles = own.usernames;
    f.verified = own.verified;
    f.nameBadges = own.nameBadges;
    f.collectible = own.collectible && !own.user.isEmpty();
    f.banner = own.banner;
    f.bannerUrl = own.bannerUrl;
    f.about = own.bio;
    f.musicUrl = s.appearance.profileMusicUrl;
    f.musicTitle = s.appearance.profileMusicTitle;
    f.userId = s.myUserId();
    f.emojiStatus = s.appearance.emojiStatus;
    // Without a user name of its own the account shows "@" and part of its id; that is no
    // handle anybody could look up, so the code names the id instead.
    AppState &state = const_cast<AppState &>(s);
    const bool realHandle = state.auth().user && !state.auth().user->username.isEmpty();
    // Left empty without a real user name, although `handle` is still filled with what the account
    // shows.
    if (realHandle) f.qrHandle = bareHandle(own.user);
    f.online = true;
}

void fillOther(const AppState &s, ProfileFace &f) {
    // Needs `profileUserId` to be set, as the optional is read without a test; profileFace() comes
    // here only when the state does not report the own profile.
    const QString id = *f.profileUserId;
    const auto known = s.paging.users.constFind(id);
    f.cached = known != s.paging.users.constEnd();
    // A user missing from the cache becomes an empty record: name, pictures and handles stay
    // blank, and only the id below falls back to the one asked for.
    const UserResult u = f.cached ? *known : UserResult{};
    f.name = u.name;
    f.av = u.avatar;
    f.initials = u.initials;
    f.photoUrl = u.avatarUrl;
    f.handle = u.username;
    f.extraHandles = u.usernames;
    f.verified = u.verified;
    f.nameBadges = u.nameBadges;
    f.collectible = u.collectible && !u.username.isEmpty();
    f.banner = u.banner;
    f.bannerUrl = u.bannerUrl;
    f.about = u.bio;
    std::tie(f.musicUrl, f.musicTitle) = splitProfileMusic(u.profileMusic);
    f.userId = !u.id.isEmpty() ? u.id : id;
    f.banned = u.banned;
    f.emojiStatus = u.emojiStatus;
    f.qrHandle = bareHandle(u.username);
    // A banned or uncached user is never shown online, whatever the presence data or the chats
    // say.
    f.online = !f.banned && f.cached && (s.isUserOnline(f.userId) || onlineInChats(s, f.userId));
    f.tradeShown = s.screens.giftsAvailable && kTradeBuilderShows;
    f.blocked = s.sync.blockedIds.contains(id);
    if (f.online) return;
    if (f.banned) {
        f.presence = l10n::tr("Аккаунт заблокирован");
        return;
    }
    const std::optional<Chat> chat = const_cast<AppState &>(s).profileChat();
    // The chat's status wins over the cached user's last seen time; the general line is used when
    // both are empty.
    if (chat && !chat->status.isEmpty()) f.presence = l10n::lastSeenLine(chat->status, chat->statusAt);
    else if (!u.lastSeen.isEmpty()) f.presence = l10n::lastSeenLine(u.lastSeen, u.lastSeenAt);
    else f.presence = l10n::tr("был(а) в сети недавно");
}

}  // namespace

std::pair<QString, QString> splitProfileMusic(const QString &text) {
    const qsizetype br = text.indexOf(QLatin1Char('\n'));
    if (br < 0) return {text, QString()};
    // Only the first break splits: "a\nb\nc" gives "a" and "b\nc".
    return {text.left(br), text.mid(br + 1)};
}

QString profileMediaTitle(bool own, const QString &name) {
    if (own) return l10n::tr("Мои материалы");
    // split() of an empty name still yields one empty part, so first() is valid before the user is
    // cached.
    return l10n::tr("Общее с") + QLatin1Char(' ') + name.split(QLatin1Char(' ')).first();
}

ProfileFace profileFace(const AppState &s) {
    ProfileFace f;
    f.own = s.viewingOwnProfile();
    f.profileUserId = s.overlays.profileUserId;
    f.selecting = s.overlays.profileSelecting;
    if (f.own) fillOwn(s, f);
    else fillOther(s, f);
    // A trade needs a partner's id, so the flag set by fillOther() is dropped when that id is
    // empty.
    f.tradeShown = f.tradeShown && f.profileUserId && !f.profileUserId->isEmpty();
    f.hasStories = hasStoriesOf(s, f.userId);
    f.mediaTitle = profileMediaTitle(f.own, f.name);
    return f;
}

double profCtxMenuHeight(bool canDelete) {
    return (canDelete ? 4 : 3) * profilem::kMenuItemH + 2 * profilem::kMenuPadY;
}

QPointF profCtxMenuPos(QSizeF area, QPointF pointer, bool canDelete) {
    const double w = profilem::kMenuW, e = profilem::kMenuEdge;
    const double h = profCtxMenuHeight(canDelete);
    double x = pointer.x(), y = pointer.y();
    // In an area of 800 by 600 with four items (height 164), a pointer at 700, 500 would put the
    // menu's edges at 930 and 664, past 792 and 592, so it flips to 470, 336.
    if (x + w > area.width() - e) x -= w;
    if (y + h > area.height() - e) y -= h;
    // Clamped to the edges; an area too small for the menu keeps it at the top-left margin.
    x = std::max(e, std::min(x, area.width() - w - e));
    // The lower bound is applied last and therefore wins: in an area 200 wide the upper bound is
    // 200 - 230 - 8 = -38, and x becomes 8.
    y = std::max(e, std::min(y, area.height() - h - e));
    return {x, y};
}
