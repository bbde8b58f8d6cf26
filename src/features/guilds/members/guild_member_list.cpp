/*
 * Shows the active guild's members, grouped by hoisted role and then by presence. GuildMemberList
 * follows the app state, loads the members in a coroutine and rebuilds the rows in refresh():
 * sections() orders them, refresh() fills in presence, colour and timeout, and MemberRowsSource
 * reports what changed so the virtual list redoes no more than it must. Bursts of presence signals
 * collapse into one rebuild, while activity changes touch visible rows alone. A load token ties a
 * finished load to the request that is still current.
 */
#include "features/guilds/members/guild_member_list.h"

#include "app/window_media.h"
#include "features/guilds/guild_icons.h"
#include "features/guilds/guilds.h"
#include "features/guilds/guilds_metrics.h"
#include "features/guilds/guilds_tokens.h"
#include "l10n/l10n.h"
#include "state/activity_state.h"
#include "state/auth_controller.h"
#include "state/app_state.h"
#include "state/guild_perms.h"
#include "state/guild_state.h"
#include "state/presence_state.h"
#include "theme/css.h"
#include "theme/watch_tokens.h"
#include "util/identity.h"
#include "util/log.h"
#include "util/text_style.h"
#include "widgets/glass_surface.h"
#include "widgets/grad_avatar.h"
#include "widgets/skeleton.h"
#include "widgets/svg_icon.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace guild_member_list {

// Text and avatar data that layoutRow measures and paintRow reads back through a static_cast, so
// both must use this exact type. A header row fills in just the name.
struct Paint : RowPaintData {
    QString name;      // cut to its room
    QString activity;  // cut to its room
    double nameWidth = 0;
    GradAvatarArgs avatar;
};

TextStyle headerStyle(const ThemeTokens &t) {
    return ts(guilds_colours::soft(t),
              {.size = guildsm::kSectionText, .weight = 500, .letterSpacing = guildsm::kSectionSpacing});
}
TextStyle nameStyle(const QColor &colour) { return ts(colour, {.size = guildsm::kMemberName, .weight = 600}); }
TextStyle activityStyle(const ThemeTokens &t) {
    return ts(guilds_colours::soft(t), {.size = guildsm::kMemberActivity});
}

// 32 + 10 + 6 = 48; the 6 is the avatar's left inset, which paintRow repeats as a literal, so the
// two must change together.
double textLeft() { return guildsm::kMemberAvatar + guildsm::kMemberTextGap + 6; }

}  // namespace guild_member_list

namespace guildmembers {

QString displayName(const GuildMemberInfo &member) { return member.nick.isEmpty() ? member.name : member.nick; }

// A member with neither nick nor name gets "?" to derive the avatar's initials and gradient from,
// while the name drawn in the row stays empty.
QString identityText(const GuildMemberInfo &member) {
    const QString name = displayName(member);
    return name.isEmpty() ? QStringLiteral("?") : name;
}

QString activityText(const std::optional<Activity> &activity) {
    if (!activity) return {};
    if (activity->isPlaying()) {
        // The app's name stands in for a missing title; with both empty the result is empty, and
        // the row then has one line.
        const QString what = activity->title.isEmpty() ? activity->app : activity->title;
        return what.isEmpty() ? QString() : l10n::tr("Играет в") + QLatin1Char(' ') + what;
    }
    if (activity->isListening()) {
        // An artist without a title counts as nothing to show; a title alone is shown without the
        // dash.
        if (activity->title.isEmpty()) return {};
        return activity->artist.isEmpty() ? activity->title
                                          : activity->title + QStringLiteral(" — ") + activity->artist;
    }
    return activity->title;
}

// Builds the rows in display order: hoisted roles from the highest position down, then the
// remaining online members, then the offline ones. Members keep their incoming order within a
// section. The activity, colour, online and timeout fields are left for refresh() to fill.
QList<Row> sections(const QList<GuildMemberInfo> &members, const QList<GuildRole> &roles, const QString &guildId,
                    const std::function<bool(const QString &)> &isOnline) {
    // Pointers into `roles` avoid copying and stay valid because the list isn't changed here. The
    // role whose id equals the guild's is skipped even when hoisted, so holding it alone leaves a
    // member in the presence sections.
    QList<const GuildRole *> hoisted;
    for (const GuildRole &role : roles)
        if (role.hoist && role.id != guildId) hoisted.append(&role);
    // The stable sort keeps roles with equal positions in their incoming order, so sections don't
    // swap places between refreshes.
    std::stable_sort(hoisted.begin(), hoisted.end(),
                     [](const GuildRole *a, const GuildRole *b) { return a->position > b->position; });
    const auto header = [](const QString &key, const QString &title, qsizetype count) {
        Row r;
        r.kind = Row::Kind::header;
        r.key = key;
        // A role named "Mods" with 3 members listed under it becomes "MODS — 3"; the count leaves
        // out holders already placed under a higher role.
        r.title = title.toUpper() + QStringLiteral(" — ") + QString::number(count);
        return r;
    };
    const auto memberRow = [](const GuildMemberInfo &m, bool dimmed) {
        Row r;
        r.kind = Row::Kind::member;
        // The "m:" prefix keeps member keys apart from the "h:" keys of headers, since both share
        // one index.
        r.key = QStringLiteral("m:") + m.userId;
        r.member = m;
        r.dimmed = dimmed;
        return r;
    };
    QList<Row> out;
    QSet<QString> placed;
    for (const GuildRole *role : hoisted) {
        QList<const GuildMemberInfo *> group;
        for (const GuildMemberInfo &m : members)
            if (!placed.contains(m.userId) && m.roleIds.contains(role->id)) group.append(&m);
        if (group.isEmpty()) continue;
        // Marks the group as taken before the next role is looked at: with roles at positions 5
        // and 2, a member holding both appears under the first and is not counted under the
        // second.
        for (const GuildMemberInfo *m : group) placed.insert(m->userId);
        out.append(header(QStringLiteral("h:") + role->id, role->name, group.size()));
        // Members under a hoisted role are not dimmed even when offline; their presence dot alone
        // tells the difference.
        for (const GuildMemberInfo *m : group) out.append(memberRow(*m, false));
    }
    QList<const GuildMemberInfo *> online, offline;
    for (const GuildMemberInfo &m : members) {
        // What is left has no hoisted role. Without an isOnline callback these members land in the
        // offline section.
        if (placed.contains(m.userId)) continue;
        (isOnline && isOnline(m.userId) ? online : offline).append(&m);
    }
    if (!online.isEmpty()) {
        out.append(header(QStringLiteral("h:online"), l10n::tr("В сети"), online.size()));
        for (const GuildMemberInfo *m : online) out.append(memberRow(*m, false));
    }
    if (!offline.isEmpty()) {
        out.append(header(QStringLiteral("h:offline"), l10n::tr("Не в сети"), offline.size()));
        for (const GuildMemberInfo *m : offline) out.append(memberRow(*m, true));
    }
    return out;
}

// Works out which member menu actions to offer. Timeout, kick and ban share one rule, while roles
// follow another because a user may be allowed to edit their own.
MenuCaps menuCaps(AppState &state, const QString &guildId, const GuildMemberInfo &member, bool isMe) {
    GuildState &g = state.guilds();
    const std::optional<Guild> guild = g.guildById(guildId);
    const bool iAmOwner = guild && guild->iAmOwner;
    const qint64 perms = g.myGuildPerms(guildId);
    const bool admin = (perms & kGuildAdministrator) != 0;
    const bool other = !isMe && !member.owner;
    // For an ordinary member, a user holding just the kick bit gets canKick and neither of the
    // other two; the owner and administrators get all three. Against oneself or the guild's owner
    // it is false whatever the permissions.
    const auto may = [&](qint64 bit) { return other && (iAmOwner || admin || (perms & bit) != 0); };
    MenuCaps caps;
    caps.canTimeout = may(kGuildTimeoutMembers);
    caps.canKick = may(kGuildKickMembers);
    caps.canBan = may(kGuildBanMembers);
    // The owner may edit their own roles without the canManageRoles check. For another member that
    // check must pass and the target must not be the owner.
    caps.canRoles = isMe ? (iAmOwner || g.canManageRoles(guildId)) : (g.canManageRoles(guildId) && !member.owner);
    return caps;
}

// ---- The row source ----------------------------------------------------------------------------

MemberRowsSource::MemberRowsSource(AppState &state)
    : _state(state) {}

// Replaces the rows and tells the caller how much to redo. A different count or key order sets
// `structure`; otherwise `rows` lists the keys whose contents differ. When `structure` is set,
// `rows` stays empty, because the whole list has to be rebuilt anyway.
MemberRowsSource::Change MemberRowsSource::setRows(QList<Row> rows) {
    Change change;
    change.structure = rows.size() != _rows.size();
    for (qsizetype i = 0; !change.structure && i < rows.size(); ++i) change.structure = rows[i].key != _rows[i].key;
    QHash<QString, int> index;
    index.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        index.insert(rows[i].key, int(i));
        // _index and _rows still describe the old list here, which is why both are replaced after
        // the loop.
        const int old = _index.value(rows[i].key, -1);
        if (old >= 0 && _rows[old] == rows[i]) continue;
        // New and changed rows draw from one rising counter, so a key that leaves and later
        // returns gets a number it has not had before.
        _versions.insert(rows[i].key, _nextVersion++);
        if (!change.structure && old >= 0) change.rows.append(rows[i].key);
    }
    _rows = std::move(rows);
    _index = std::move(index);
    return change;
}

void MemberRowsSource::setPhotoSource(AvatarPhotoSource *source, QObject *context,
                                      std::function<void(const QString &url)> arrived) {
    _photoRows.setSource(source, context, std::move(arrived));
}

QImage MemberRowsSource::_photo(const QString &url) { return _photoRows.photo(url, guildsm::kMemberAvatar); }

// `row` must be a valid index. The text is changed in place with a new version, and the return
// value tells the caller whether the row needs laying out again.
bool MemberRowsSource::setActivity(int row, const QString &text) {
    Row &r = _rows[row];
    if (r.activity == text) return false;
    r.activity = text;
    _versions.insert(r.key, _nextVersion++);
    return true;
}

// These are the same fixed heights layoutRow returns, so the scroll range doesn't shift as rows
// are laid out.
double MemberRowsSource::estimateHeight(int row, double) const {
    return _rows.at(row).kind == Row::Kind::header ? guildsm::kSectionHeight : guildsm::kMemberHeight;
}

RowLayout MemberRowsSource::layoutRow(int row, double width) {
    const Row &r = _rows.at(row);
    RowLayout layout;
    auto data = std::make_shared<guild_member_list::Paint>();
    const ThemeTokens &t = *_state.tokens();
    if (r.kind == Row::Kind::header) {
        layout.height = guildsm::kSectionHeight;
        data->name = QFontMetricsF(guild_member_list::headerStyle(t).font())
                         .elidedText(r.title, Qt::ElideRight, std::max(0.0, width - 12));
    } else {
        layout.height = guildsm::kMemberHeight;
        // The row's one element spans its full area; header rows get none.
        layout.elements.append(RowElement{1, QRectF(0, 0, width, layout.height)});
        const double left = guild_member_list::textLeft();
        // The crown and the clock each take 5 + 12 = 17 px from the name. At a width of 220 with
        // both, the name gets 220 - 48 - 8 - 34 = 130 px, so a long name is cut before it can push
        // a mark out of the row.
        double marks = 0;
        if (r.member.owner) marks += guildsm::kMemberMarkGap + guildsm::kMemberMark;
        if (r.timedOut) marks += guildsm::kMemberMarkGap + guildsm::kMemberMark;
        const double room = std::max(0.0, width - left - 8 - marks);
        const QFontMetricsF nameMetrics(guild_member_list::nameStyle(t.text).font());
        data->name = nameMetrics.elidedText(displayName(r.member), Qt::ElideRight, room);
        data->nameWidth = nameMetrics.horizontalAdvance(data->name);
        // The activity line has no marks beside it, so it keeps their width.
        data->activity = QFontMetricsF(guild_member_list::activityStyle(t).font())
                             .elidedText(r.activity, Qt::ElideRight, std::max(0.0, width - left - 8));
        const Identity identity = displayFor(identityText(r.member));
        data->avatar = GradAvatarArgs{.av = identity.gradient,
                                      .txt = identity.initials,
                                      .size = guildsm::kMemberAvatar,
                                      .fontSize = guildsm::kMemberInitials};
    }
    layout.data = std::move(data);
    return layout;
}

void MemberRowsSource::paintRow(QPainter &p, int row, const QRectF &rect, const RowLayout &layout,
                                const RowPaintState &state) {
    const Row &r = _rows.at(row);
    const ThemeTokens &t = state.tokens;
    const auto *data = static_cast<const guild_member_list::Paint *>(layout.data.get());
    if (!data) return;
    p.save();
    // From here on coordinates are relative to the row's own top left corner.
    p.translate(rect.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    if (r.kind == Row::Kind::header) {
        const TextStyle style = guild_member_list::headerStyle(t);
        p.setFont(style.font());
        p.setPen(style.color);
        p.drawText(QRectF(6, 0, rect.width() - 6, layout.height), Qt::AlignLeft | Qt::AlignBottom, data->name);
        p.restore();
        return;
    }
    if (state.hovered || state.pressed) {
        p.setPen(Qt::NoPen);
        p.setBrush(state.pressed ? t.hover : scaledAlpha(t.hover, 0.6));
        p.drawRoundedRect(QRectF(0, 0, rect.width(), layout.height), guildsm::kMemberRadius, guildsm::kMemberRadius);
    }
    // Set after the hover fill, so the fill keeps its full strength and the avatar, dot, texts and
    // marks are dimmed. The restore() at the end undoes it.
    if (r.dimmed) p.setOpacity(guildsm::kDimmedOpacity);
    const double a = guildsm::kMemberAvatar;
    const QRectF avatar(6, (layout.height - a) / 2, a, a);
    // Without a URL, or while _photo has no image to give, the gradient avatar is drawn; the
    // callback set in showEvent has the row redone once the photo arrives.
    const QImage photo = r.member.avatarUrl.isEmpty() ? QImage() : _photo(r.member.avatarUrl);
    if (!photo.isNull()) {
        GradAvatar::paintPhoto(p, avatar, photo);
    } else {
        GradAvatar::paintFallback(p, avatar.topLeft(), data->avatar);
    }
    // The presence dot over the avatar's lower right corner.
    const double d = guildsm::kPresenceDot;
    // The avatar covers x 6 to 38 and y 7 to 39, so the 10 px dot starts at 29,30 and sticks out 1
    // px to the right and below.
    const QRectF dot(avatar.right() - d + guildsm::kPresenceOverlap, avatar.bottom() - d + guildsm::kPresenceOverlap, d,
                     d);
    // Online is an accent disc with a ring in the panel colour that cuts it out of the avatar;
    // offline is a hollow faint ring.
    p.setPen(QPen(r.online ? t.panel : t.faint, guildsm::kPresenceRing));
    p.setBrush(r.online ? t.accent : t.panel);
    p.drawEllipse(dot);

    const double left = guild_member_list::textLeft();
    const bool twoLines = !data->activity.isEmpty();
    const double nameH = 20, actH = 16;
    // In the 46 px row the name starts at y 5 with an activity line, (46 - 36) / 2, and at y 13
    // without one.
    const double top = twoLines ? (layout.height - nameH - actH) / 2 : (layout.height - nameH) / 2;
    const TextStyle name = guild_member_list::nameStyle(r.nameColor.value_or(t.text));
    p.setFont(name.font());
    p.setPen(name.color);
    // The extra pixel keeps rounding of the fractional width from clipping the last letter.
    p.drawText(QRectF(left, top, data->nameWidth + 1, nameH), Qt::AlignLeft | Qt::AlignVCenter, data->name);
    double x = left + data->nameWidth + guildsm::kMemberMarkGap;
    const double m = guildsm::kMemberMark;
    const double markTop = top + (nameH - m) / 2;
    if (r.member.owner) {
        SvgIcon::paint(p, QRectF(x, markTop, m, m),
                       SvgIconArgs{.path = QString::fromLatin1(guild_icons::kCrown),
                                   .size = m,
                                   .color = guilds_colours::kCrown,
                                   .strokeWidth = 0,
                                   .fill = true});
        // Moves the clock past the crown when an owner is also timed out; layoutRow reserved room
        // for both.
        x += m + guildsm::kMemberMarkGap;
    }
    if (r.timedOut) {
        SvgIcon::paint(p, QRectF(x, markTop, m, m),
                       SvgIconArgs{.path = QString::fromLatin1(guild_icons::kClock), .size = m, .color = t.faint});
    }
    if (twoLines) {
        const TextStyle act = guild_member_list::activityStyle(t);
        p.setFont(act.font());
        p.setPen(act.color);
        p.drawText(QRectF(left, top + nameH, rect.width() - left - 8, actH), Qt::AlignLeft | Qt::AlignVCenter,
                   data->activity);
    }
    p.restore();
}

QString MemberRowsSource::rowAccessibleName(int row) const {
    const Row &r = _rows.at(row);
    return r.kind == Row::Kind::header ? r.title : displayName(r.member);
}

}  // namespace guildmembers

// ---- GuildMemberList ---------------------------------------------------------------------------

GuildMemberList::GuildMemberList(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _presence(&state.presence()),
      _source(state) {
    setObjectName(QStringLiteral("GuildMemberList"));
    _skeleton = new SkeletonChatList(guildsm::kSkeletonRows, guildsm::kMemberAvatar, this);
    _list = new VirtualList(_source, state, VirtualList::Mode::Top, this);
    _list->setObjectName(QStringLiteral("GuildMemberRows"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setLayoutAheadOnChange(false);
    _regroup.setSingleShot(true);
    // A zero interval fires once the pending events are handled, so a burst of presence changes
    // costs a single regrouping.
    _regroup.setInterval(0);
    connect(&_regroup, &QTimer::timeout, this, [this] {
        ++_presenceRegroups;
        refresh();
    });
    connect(_presence, &PresenceState::changed, this, [this] {
        if (!_regroup.isActive()) _regroup.start();
    });
    connect(&state.activity(), &ActivityState::changed, this, [this] { _readActivities(); });
    // Scrolling brings in rows whose activity text may be out of date, so it is read again for the
    // new view.
    connect(_list, &VirtualList::viewChanged, this, [this] { _readActivities(); });
    connect(_list, &VirtualList::rowActivated, this, [this](int, const QString &key, int) { _tap(key); });
    connect(&state, &AppState::changed, this, [this] { _follow(); });
    watchTokens(this, state, [this](const ThemeTokens &) {
        for (QWidget *w : {static_cast<QWidget *>(_list), _list->viewport()}) {
            QPalette palette = w->palette();
            palette.setBrush(QPalette::Base, Qt::transparent);
            palette.setBrush(QPalette::Window, Qt::transparent);
            w->setPalette(palette);
        }
        update();
    });
    _follow();
}

// Runs on each app state change. A new active guild starts a load, and the same guild just
// refreshes. A zero token means nothing has been loaded yet, which lets the constructor's call
// through even though both ids may be empty.
void GuildMemberList::_follow() {
    const QString active = _state.guilds().activeGuildId.value_or(QString());
    if (active != _guildId || _loadToken == 0) {
        _guildId = active;
        _members.clear();
        _seenRolesVersion = -1;
        if (!_guildId.isEmpty()) {
            _load(_guildId);
            return;
        }
        // With no active guild there is nothing to wait for; clearing the flag also ends the
        // skeleton of a load that was abandoned.
        _loading = false;
    }
    refresh();
}

QCoro::Task<> GuildMemberList::_load(QString guildId) {
    QPointer<GuildMemberList> self(this);
    // The token catches what the guild id can't: going from A to B and back to A makes tokens 1, 2
    // and 3, and the first A result fails on 1 against 3. The id check covers leaving for no
    // guild, which starts no load and so leaves the token as it was.
    const quint64 token = ++_loadToken;
    _loading = true;
    refresh();
    QList<GuildMemberInfo> loaded;
    try {
        loaded = co_await _state.guilds().members(guildId);
    } catch (const std::exception &e) {
        // `loaded` stays empty and the code below still runs, so a failed load ends in an empty
        // column rather than a lasting skeleton.
        qCWarning(lcView) << "guild members failed" << e.what();
    }
    // A result for an older guild, or after the view is gone, is dropped.
    if (!self || token != _loadToken || guildId != _guildId) co_return;
    _members = std::move(loaded);
    _loading = false;
    // Makes refresh() lay the cached roles over the members that just arrived.
    _seenRolesVersion = -1;
    refresh();
}

void GuildMemberList::refresh() {
    GuildState &g = _state.guilds();
    // The role cache is copied into the members when its version has moved; a member missing from
    // the cache keeps the role ids it was loaded with.
    if (g.memberRolesVersion != _seenRolesVersion) {
        _seenRolesVersion = g.memberRolesVersion;
        const QHash<QString, QStringList> cached = g.memberRoles.value(_guildId);
        for (GuildMemberInfo &m : _members)
            if (const auto found = cached.constFind(m.userId); found != cached.constEnd()) m.roleIds = *found;
    }
    _skeleton->setVisible(_loading);
    _list->setVisible(!_loading);
    QList<guildmembers::Row> rows;
    if (!_loading) {
        const GuildSnapshot *snapshot = g.snapshots.find(_guildId);
        // Without a snapshot there are no roles, so the members fall into the online and offline
        // sections.
        const QList<GuildRole> roles = snapshot ? snapshot->roles : QList<GuildRole>();
        rows = guildmembers::sections(_members, roles, _guildId,
                                      [this](const QString &id) { return _state.isUserOnline(id); });
        const qint64 now = _state._nowMs();
        const ActivityState &activities = _state.activity();
        // Most members share a few role sets (most hold none): each set's colour is read once.
        QHash<QStringList, std::optional<QColor>> colours;
        for (guildmembers::Row &r : rows) {
            if (r.kind != guildmembers::Row::Kind::member) continue;
            // A dimmed row is already known to be offline; members under a hoisted role still need
            // the lookup.
            r.online = !r.dimmed && _state.isUserOnline(r.member.userId);
            if (!r.member.roleIds.isEmpty()) {
                auto colour = colours.find(r.member.roleIds);
                if (colour == colours.end())
                    colour = colours.insert(r.member.roleIds, g.memberColor(_guildId, r.member.roleIds));
                r.nameColor = *colour;
            }
            // A timeout that has run out loses its clock at the next refresh; nothing here
            // schedules one for that moment.
            r.timedOut = now < r.member.timeoutUntil;
            // The activity line of a row is kept until its row is laid out again.
            const int old = _source.indexOf(r.key);
            r.activity = old >= 0 ? _source.rows().at(old).activity
                                  : guildmembers::activityText(activities.forUser(r.member.userId));
        }
    }
    const guildmembers::MemberRowsSource::Change change = _source.setRows(std::move(rows));
    // Changed keys or order reset the whole list; otherwise just the rows that differ are laid out
    // again.
    if (change.structure) _list->rowsChanged();
    else
        for (const QString &key : change.rows) _list->rowChanged(key);
    // Rows that were already present kept their old activity text above, so the visible ones are
    // brought up to date here.
    _readActivities();
    // The handler ignores its event, so null is fine; it puts the list and the skeleton back in
    // the padded area.
    resizeEvent(nullptr);
}

void GuildMemberList::_readActivities() {
    if (_loading || !_list->isVisible()) return;
    const auto [first, last] = _list->visibleRows();
    const ActivityState &activities = _state.activity();
    // The range is clamped at both ends, so it cannot index outside the current rows.
    for (int row = std::max(0, first); row <= last && row < _source.rowCount(); ++row) {
        const guildmembers::Row &r = _source.rows().at(row);
        if (r.kind != guildmembers::Row::Kind::member) continue;
        if (_source.setActivity(row, guildmembers::activityText(activities.forUser(r.member.userId))))
            _list->rowChanged(r.key);
    }
}

void GuildMemberList::_tap(const QString &key) {
    const int row = _source.indexOf(key);
    // The tap is looked up by key, and one whose row has since gone is ignored.
    if (row < 0) return;
    const guildmembers::Row &r = _source.rows().at(row);
    if (r.kind != guildmembers::Row::Kind::member) return;
    const auto &user = _state.auth().user;
    const bool isMe = user && user->id == r.member.userId;
    showGuildMemberMenu(this, _guildId, r.member, isMe);
}

void GuildMemberList::showEvent(QShowEvent *) {
    // The window's photo source is known once the list is in a window.
    if (AvatarPhotoSource *photos = avatarPhotosFor(this))
        _source.setPhotoSource(photos, this, [this](const QString &url) {
            // Rows are matched by URL, so members sharing a picture are updated together.
            for (const guildmembers::Row &r : _source.rows())
                if (r.kind == guildmembers::Row::Kind::member && r.member.avatarUrl == url) _list->rowChanged(r.key);
        });
}

void GuildMemberList::resizeEvent(QResizeEvent *) {
    const int px = int(guildsm::kMembersPadX), py = int(guildsm::kMembersPadY);
    const QRect inner = rect().adjusted(px, py, -px, -py);
    _list->setGeometry(inner);
    _skeleton->setGeometry(inner);
}

void GuildMemberList::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    GlassPanel::paint(p, QRectF(rect()),
                      GlassPanelArgs{.color = t.panel, .radius = t.rad, .borderColor = t.border, .shadows = t.shadow});
}

QWidget *makeGuildMemberList(AppState &state, QWidget *parent) { return new GuildMemberList(state, parent); }
