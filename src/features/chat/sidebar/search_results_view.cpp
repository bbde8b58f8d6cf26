/*
 * Flattens four result lists into one list of rows ready to paint and routes a tap on a row to the
 * matching callback. setInput and select both end in _rebuild, which first checks the selected
 * category against tabs() and then writes _rows again from _input. Each row carries copies of what
 * it shows and of the ids or records its tap needs, so tap reads the row and not the lists.
 * Positions in rows() hold only until the next of those two calls.
 */
#include "features/chat/sidebar/search_results_view.h"

#include "l10n/l10n.h"
#include "util/search_match.h"

#include <QDateTime>
#include <QSet>

namespace {

// Handles come with or without a leading @; the bare form lets both be compared and printed alike.
// Only one @ is removed.
QString stripAt(const QString &handle) { return handle.startsWith(QLatin1Char('@')) ? handle.mid(1) : handle; }

// "@main · @other, @third": the other handles that differ from the main one, each once.
QString personSubtitle(const UserResult &user) {
    QStringList parts;
    const QString main = stripAt(user.username);
    if (!main.isEmpty()) parts << QLatin1Char('@') + main;
    QStringList others;
    // Seeding the set with the main handle keeps it from being listed again among the others. The
    // comparison ignores case but the first spelling is printed: main "Sky" with "@sky", "Rain"
    // and "@rain" gives "@Sky · @Rain".
    QSet<QString> seen{main.toLower()};
    for (const QString &handle : user.usernames) {
        const QString bare = stripAt(handle);
        if (bare.isEmpty() || seen.contains(bare.toLower())) continue;
        seen.insert(bare.toLower());
        others << QLatin1Char('@') + bare;
    }
    if (!others.isEmpty()) parts << others.join(QStringLiteral(", "));
    return parts.join(QStringLiteral(" · "));
}

QString kindLabel(const Chat &chat) {
    // The kind is tested before the group flag, so a channel that also counts as a group is still
    // labelled a channel. A personal chat gets an empty label.
    if (chat.kind == QLatin1String("channel") || chat.kind == QLatin1String("guild_news")) return l10n::tr("Канал");
    if (chat.group) return l10n::tr("Группа");
    return {};
}

QString messageTime(const Message &m) {
    // A positive Unix time is shown in the viewer's own time zone; without one the message's time
    // string is used as it stands.
    if (m.timeUnix > 0)
        return QDateTime::fromSecsSinceEpoch(m.timeUnix).toLocalTime().toString(QStringLiteral("HH:mm"));
    return m.time;
}

}  // namespace

void SearchResultsView::setInput(SearchResultsInput input) {
    _input = std::move(input);
    _rebuild();
}

void SearchResultsView::select(SearchCat cat) {
    _selected = cat;
    _rebuild();
}

bool SearchResultsView::empty() const {
    return _input.chats.isEmpty() && _input.people.isEmpty() && _input.groups.isEmpty() && _input.messages.isEmpty();
}

QList<SearchTab> SearchResultsView::tabs() const {
    QList<SearchTab> out{{SearchCat::all, l10n::tr("Все")}};
    if (!_input.chats.isEmpty()) out.append({SearchCat::chats, l10n::tr("Чаты")});
    if (!_input.people.isEmpty()) out.append({SearchCat::people, l10n::tr("Люди")});
    if (!_input.groups.isEmpty()) out.append({SearchCat::groups, l10n::tr("Группы и каналы")});
    if (!_input.messages.isEmpty()) out.append({SearchCat::messages, l10n::tr("Сообщения")});
    return out;
}

void SearchResultsView::_rebuild() {
    // A category whose results vanished gives way to "all".
    const QList<SearchTab> offered = tabs();
    // This has to run before the rows are built: a selection that has no tab would otherwise list
    // nothing. With people selected and new input that holds only chats, the view goes back to
    // "all" and shows the chats.
    if (std::none_of(offered.cbegin(), offered.cend(), [&](const SearchTab &t) { return t.cat == _selected; }))
        _selected = SearchCat::all;
    _rows.clear();
    if (empty()) return;
    const bool all = _selected == SearchCat::all;
    // Tells the caller whether to add the rows of `cat`, and under "all" appends the section's
    // header first. A category without results gets neither header nor rows.
    const auto section = [&](SearchCat cat, bool present, const char *header) {
        if (!present || (!all && _selected != cat)) return false;
        if (all) {
            SearchResultRow row;
            row.kind = SearchResultRow::Kind::header;
            row.key = QStringLiteral("header:") + QString::number(int(cat));
            row.title = l10n::tr(QString::fromUtf8(header));
            _rows.append(row);
        }
        return true;
    };
    if (section(SearchCat::chats, !_input.chats.isEmpty(), "Чаты")) {
        for (const Chat &chat : std::as_const(_input.chats)) {
            SearchResultRow row;
            row.kind = SearchResultRow::Kind::chat;
            // The prefix for the kind keeps keys distinct when two categories return the same id.
            row.key = QStringLiteral("chat:") + chat.id;
            const bool saved = !_input.savedChatId.isEmpty() && chat.id == _input.savedChatId;
            row.title = saved ? l10n::tr("Избранное") : chat.name;
            row.bookmark = saved;
            row.av = chat.av;
            row.txt = chat.txt;
            row.avatarUrl = saved ? QString() : chat.avatarUrl;
            row.verified = chat.verified;
            row.community = chat.group;
            if (!chat.group) row.nameBadges = chat.nameBadges;
            row.subtitle = kindLabel(chat);
            row.chatId = chat.id;
            _rows.append(row);
        }
    }
    if (section(SearchCat::people, !_input.people.isEmpty(), "Глобальный поиск")) {
        for (const UserResult &user : std::as_const(_input.people)) {
            SearchResultRow row;
            row.kind = SearchResultRow::Kind::user;
            row.key = QStringLiteral("user:") + user.id;
            row.title = user.name;
            row.av = user.avatar;
            row.txt = user.initials;
            row.avatarUrl = user.avatarUrl;
            row.verified = user.verified;
            row.nameBadges = user.nameBadges;
            row.subtitle = personSubtitle(user);
            row.user = user;
            _rows.append(row);
        }
    }
    if (section(SearchCat::groups, !_input.groups.isEmpty(), "Группы и каналы")) {
        for (const GroupResult &group : std::as_const(_input.groups)) {
            SearchResultRow row;
            row.kind = SearchResultRow::Kind::group;
            row.key = QStringLiteral("group:") + group.id;
            row.title = group.name;
            row.av = group.av;
            row.txt = group.txt;
            row.avatarUrl = group.avatarUrl;
            row.subtitle = group.channel ? l10n::tr("Канал") : l10n::tr("Группа");
            if (!group.username.isEmpty()) row.subtitle += QStringLiteral(" · @") + group.username;
            row.group = group;
            _rows.append(row);
        }
    }
    if (section(SearchCat::messages, !_input.messages.isEmpty(), "Сообщения")) {
        for (const MessageHit &hit : std::as_const(_input.messages)) {
            SearchResultRow row;
            row.kind = SearchResultRow::Kind::message;
            row.messageId = hit.message.id.value_or(QString());
            row.chatId = hit.chatId;
            // The chat id is part of the key because it keeps equal message ids from two chats
            // apart.
            row.key = QStringLiteral("msg:") + hit.chatId + QLatin1Char(':') + row.messageId;
            // A hit may belong to a chat that chatsById does not hold. Its row then shows the chat
            // id as the title and leaves the avatar fields empty.
            const auto chat = _input.chatsById.constFind(hit.chatId);
            const bool known = chat != _input.chatsById.cend();
            const bool saved = !_input.savedChatId.isEmpty() && hit.chatId == _input.savedChatId;
            row.title = known ? chat->name : hit.chatId;
            if (known) {
                row.av = chat->av;
                row.txt = chat->txt;
                if (!saved) row.avatarUrl = chat->avatarUrl;
            }
            row.bookmark = saved;
            row.time = messageTime(hit.message);
            row.snippet = snippet(hit.message.text.value_or(QString()), _input.query);
            _rows.append(row);
        }
    }
}

// Callbacks that are not set are skipped, and a header does nothing, so a host may handle only
// some kinds of row.
void SearchResultsView::tap(const SearchResultRow &row, const Callbacks &callbacks) const {
    switch (row.kind) {
    case SearchResultRow::Kind::chat:
        if (callbacks.onChat) callbacks.onChat(row.chatId);
        break;
    case SearchResultRow::Kind::user:
        if (callbacks.onUser) callbacks.onUser(row.user);
        break;
    case SearchResultRow::Kind::group:
        if (callbacks.onGroup) callbacks.onGroup(row.group);
        break;
    case SearchResultRow::Kind::message:
        if (callbacks.onMessage) callbacks.onMessage(row.chatId, row.messageId);
        break;
    case SearchResultRow::Kind::header: break;
    }
}
