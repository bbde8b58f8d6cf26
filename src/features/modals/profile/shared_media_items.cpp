/*
 * Turns a chat's messages into the items a media tab shows, holding no state beyond one constant
 * tab table. buildItems normalises the query once, passes each candidate through matches and
 * returns index pairs into the caller's list, so a result holds only for the list it was built
 * from. Placeholders and swipe targets read the same ordered table through tabIndex.
 */
#include "features/modals/profile/shared_media_items.h"

#include "l10n/l10n.h"
#include "models/media_kind.h"

namespace sharedmedia {

const QList<Tab> &tabs() {
    static const QList<Tab> kTabs{{"media", "Медиа", "Поиск медиа"},
                                  {"files", "Файлы", "Поиск файлов"},
                                  {"music", "Музыка", "Поиск музыки"},
                                  {"voice", "Голосовые", "Поиск голосовых"},
                                  {"circles", "Кружки", "Поиск кружков"}};
    return kTabs;
}

int tabIndex(const QString &key) {
    const QList<Tab> &all = tabs();
    for (int i = 0; i < all.size(); ++i)
        if (key == QLatin1String(all[i].key)) return i;
    return -1;
}

QString searchPlaceholder(const QString &key) {
    const int i = tabIndex(key);
    return i < 0 ? QString() : l10n::tr(QString::fromUtf8(tabs()[i].placeholder));
}

QString normalQuery(const QString &query) { return query.trimmed().toLower(); }

bool matches(const Message &message, const MediaFile *file, const QString &q) {
    if (q.isEmpty()) return true;
    if (file && file->name.toLower().contains(q)) return true;
    if (message.text && message.text->toLower().contains(q)) return true;
    if (message.localDate().contains(q)) return true;
    return message.date.contains(q);
}

QList<Item> buildItems(const QString &tab, const QString &query, const QList<Message> &messages) {
    const QString q = normalQuery(query);
    const bool media = tab == QLatin1String("media"), files = tab == QLatin1String("files"),
               music = tab == QLatin1String("music");
    QList<Item> out;
    // Walking from the end gives newest first, while the files of one message keep their own
    // order: two messages with two photos each yield {1,0}, {1,1}, {0,0}, {0,1}.
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        const Message &m = messages[i];
        if (media || files || music) {
            for (qsizetype f = 0; f < m.media.size(); ++f) {
                const MediaFile &file = m.media[f];
                // A file of kind "file" is on the music tab if isAudioFile accepts it and on the
                // files tab otherwise, so it is never on both.
                bool wanted = false;
                if (media) wanted = file.kind == QLatin1String("photo") || file.kind == QLatin1String("video");
                else if (file.kind == QLatin1String("file")) wanted = isAudioFile(file) == music;
                if (wanted && matches(m, &file, q)) out.append({i, f});
            }
        } else if (tab == QLatin1String("voice")) {
            // Without a file, a search here reaches only the message's text and dates.
            if (m.voice && matches(m, nullptr, q)) out.append({i, -1});
        } else if (tab == QLatin1String("circles")) {
            if (m.circle && matches(m, nullptr, q)) out.append({i, -1});
        }
    }
    return out;
}

// The order decides: loading hides an earlier failure, and a query of spaces alone counts as no
// query.
QString emptyText(bool loading, bool failed, const QString &query) {
    if (loading) return l10n::tr("Загрузка…");
    if (failed) return l10n::tr("Не удалось загрузить");
    if (!normalQuery(query).isEmpty()) return l10n::tr("Ничего не найдено");
    return l10n::tr("Здесь пока пусто");
}

std::optional<QString> swipeTarget(const QString &tab, bool towardsNext) {
    const int i = tabIndex(tab);
    const int next = towardsNext ? i + 1 : i - 1;
    // An unknown tab has index -1, whose successor 0 would look valid, so i is tested as well as
    // next.
    if (i < 0 || next < 0 || next >= tabs().size()) return std::nullopt;
    return QString::fromLatin1(tabs()[next].key);
}

}  // namespace sharedmedia
