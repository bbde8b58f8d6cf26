/*
 * Turns folders and chats into chip keys, a filtered chat list and finally a flat list of typed
 * rows. quickCoverOf raises flags that make quickChips leave chips out; the keys that remain are
 * named by quickLabel and choose the predicate in applyQuick. homeItems takes chats that have
 * already been filtered and decides just their grouping, placeholders and card edges. Nothing is
 * kept between calls, so a result depends on the arguments alone. The key strings are literals
 * repeated across these functions and have to change together.
 */
#include "features/mobile/mobile_home_rules.h"

namespace home_rules {

namespace {
// The kind decides, whatever the group flag says: a channel with group set falls under "channels"
// and not under "groups".
bool isChannel(const Chat &chat) { return chat.kind == QLatin1String("channel"); }
}  // namespace

QuickCover quickCoverOf(const QList<Folder> &folders) {
    QuickCover cover;
    for (const Folder &folder : folders) {
        if (folder.id == QLatin1String("all") || folder.types.contains(QLatin1String("unreadOnly"))) continue;
        // Either type is enough, so a folder listing just "contacts" already removes the "dm"
        // chip.
        if (folder.types.contains(QLatin1String("contacts")) || folder.types.contains(QLatin1String("nonContacts")))
            cover.dm = true;
        if (folder.types.contains(QLatin1String("groups"))) cover.groups = true;
        if (folder.types.contains(QLatin1String("channels"))) cover.channels = true;
    }
    return cover;
}

QStringList quickChips(const QuickCover &cover, bool hasUnread, const QString &selected) {
    QStringList keys{QStringLiteral("all")};
    // The selected chip stays after the last unread chat is read, so the active filter remains
    // visible.
    if (hasUnread || selected == QLatin1String("unread")) keys << QStringLiteral("unread");
    if (!cover.dm) keys << QStringLiteral("dm");
    if (!cover.groups) keys << QStringLiteral("groups");
    if (!cover.channels) keys << QStringLiteral("channels");
    return keys;
}

QString quickLabel(const QString &key) {
    if (key == QLatin1String("unread")) return QStringLiteral("Непрочит.");
    if (key == QLatin1String("dm")) return QStringLiteral("Личные");
    if (key == QLatin1String("groups")) return QStringLiteral("Группы");
    if (key == QLatin1String("channels")) return QStringLiteral("Каналы");
    return QStringLiteral("Все");
}

QList<Chat> applyQuick(const QList<Chat> &chats, const QString &key) {
    // Null means no filter: "all" and unknown keys leave it unset and get the whole list back.
    bool (*keep)(const Chat &) = nullptr;
    if (key == QLatin1String("unread")) keep = [](const Chat &c) { return c.unread > 0; };
    else if (key == QLatin1String("dm")) keep = [](const Chat &c) { return !c.group && !isChannel(c); };
    else if (key == QLatin1String("groups")) keep = [](const Chat &c) { return c.group && !isChannel(c); };
    else if (key == QLatin1String("channels")) keep = [](const Chat &c) { return isChannel(c); };
    if (!keep) return chats;
    QList<Chat> out;
    for (const Chat &chat : chats)
        if (keep(chat)) out.append(chat);
    return out;
}

QList<HomeItem> homeItems(const HomeInput &in) {
    using K = HomeItem::Kind;
    QList<HomeItem> items;
    // The returned reference points into the list and may dangle after the next append, so callers
    // fill the item in before adding another.
    const auto add = [&](K kind, QString key) -> HomeItem & {
        HomeItem item;
        item.kind = kind;
        item.key = std::move(key);
        items.append(std::move(item));
        return items.last();
    };
    if (!in.archivedView) {
        add(K::header, QStringLiteral("folders"));
        add(K::header, QStringLiteral("stories"));
    }
    // Chats that are already present are shown even before the loaded flag is set.
    if (!in.chatsLoaded && in.chats.isEmpty()) {
        add(K::skeleton, QStringLiteral("skeleton"));
        return items;
    }
    // Archived servers count as content in the archive view alone; elsewhere an empty chat list
    // ends here, before the archive entry is added.
    const bool noServers = !in.archivedView || in.archivedServers.isEmpty();
    if (in.chats.isEmpty() && noServers) {
        add(K::empty, QStringLiteral("empty")).text =
            in.archivedView ? QStringLiteral("Нет архивных чатов") : QStringLiteral("Нет чатов в этой папке");
        return items;
    }
    const qint64 archived = in.archivedChats + in.archivedServers.size();
    if (!in.archivedView && archived > 0) {
        HomeItem &entry = add(K::archiveEntry,
                              in.archiveCollapsed ? QStringLiteral("archive-folded") : QStringLiteral("archive-row"));
        entry.count = archived;
        entry.folded = in.archiveCollapsed;
    }
    if (in.archivedView)
        for (const Guild &guild : in.archivedServers)
            add(K::archivedServer, QStringLiteral("srv_") + guild.id).guild = guild;
    // Two passes keep the source order within each card: A, B (pinned), C, D (pinned) become B, D,
    // A, C. A card with a single row gets both first and last.
    const qsizetype firstPin = items.size();
    for (const Chat &chat : in.chats) {
        if (!chat.pin) continue;
        HomeItem &row = add(K::chat, QStringLiteral("sw_") + chat.id);
        row.chat = chat;
        row.pinned = true;
    }
    if (items.size() > firstPin) {
        items[firstPin].first = true;
        items.last().last = true;
    }
    const qsizetype firstRow = items.size();
    for (const Chat &chat : in.chats) {
        if (chat.pin) continue;
        add(K::chat, QStringLiteral("sw_") + chat.id).chat = chat;
    }
    if (items.size() > firstRow) {
        items[firstRow].first = true;
        // The card's last row rounds its corners only once no more chats are on the way.
        items.last().last = !in.loadingMore;
    }
    if (in.loadingMore) add(K::spinner, QStringLiteral("spinner"));
    return items;
}

}  // namespace home_rules
