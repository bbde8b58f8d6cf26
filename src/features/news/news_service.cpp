// The built-in release notes and their helpers: the constant list, translated on every fetch, the
// display order, the date text, the covers test and the body's line format.

#include "features/news/news.h"

#include "build_info.h"
#include "l10n/l10n.h"
#include "platform/url_launcher/url_launcher.h"
#include "services/safe_external_uri.h"
#include "util/log.h"

#include <QDateTime>

#include <algorithm>
#include <array>

namespace {

// One stored note: the texts are Russian source texts, translated when a list is handed out.
struct StoredNote {
    // The title, summary and body go through l10n::tr in newsNow, with the literal itself as the
    // text to look up, so editing a literal changes what the translation is found by. The other
    // fields are copied as they stand.
    const char *title;
    const char *date;
    const char *version;
    const char *summary;
    const char *body;
    const char *image;
    // Either one version or a first and a last one joined by an en dash (U+2013), as releaseCovers
    // splits it. An empty text covers no version.
    const char *covers;
};

// Newest first, as the notes were published.
const std::array<StoredNote, 9> &storedNotes() {
    // Built once, on the first call, and shared from then on. The size is part of the type: with
    // fewer entries than nine the rest would be filled with null pointers, and with more the code
    // would not compile, so change the number together with the list.
    static const std::array<StoredNote, 9> notes{{
        {"Обновление по вашим предложениям", "2026-11-24", "0.24.21",
         "Новое меню сообщений, цитаты из части сообщения, удобный ввод длинных текстов и синхронизация папок.",
         "## Что нового\n"
         "- Меню сообщения собрано заново: частые действия теперь сверху.\n"
         "- Можно процитировать только выделенную часть сообщения.\n"
         "- Поле ввода растёт вместе с длинным текстом и не закрывает переписку.\n"
         "- Файлы открываются прямо в приложении.\n"
         "- Папки чатов синхронизируются между устройствами.\n"
         "\n"
         "Спасибо всем, кто присылал идеи: это обновление собрано из них.",
         "", "0.24.21"},
        {"Переезд истории на новое устройство", "2026-11-24", "0.24.20",
         "Личную историю теперь можно перенести на новое устройство по коду восстановления или с доверенного "
         "устройства.",
         "Зашифрованные переписки больше не остаются на старом устройстве.\n"
         "## Как перенести\n"
         "- Введите код восстановления на новом устройстве.\n"
         "- Или подтвердите вход с устройства, которому вы уже доверяете.\n"
         "\n"
         "Ключи передаются только в зашифрованном виде.",
         "", "0.24.20"},
        {"Папки на компьютере и истории одной кнопкой", "2026-11-17", "0.24.18",
         "Папки чатов появились в версии для компьютера, а истории на телефоне собраны в одну кнопку.",
         "## На компьютере\n"
         "- Папки чатов в отдельной колонке слева.\n"
         "- Перетаскивайте папки, чтобы поменять порядок.\n"
         "## На телефоне\n"
         "- Истории свёрнуты в одну кнопку над списком чатов.",
         "", "0.24.18"},
        {"Обмен подарками", "2026-11-12", "0.24.16", "Подарками теперь можно меняться с другими пользователями.",
         "Предложите обмен из профиля собеседника или из своей коллекции.\n"
         "- В обмен можно добавить перья.\n"
         "- Обе стороны видят предложение целиком до подтверждения.\n"
         "- Обмен совершается, только когда согласны оба.",
         "", "0.24.16"},
        {"Темы в группах", "2026-11-09", "0.24.15",
         "Большие группы можно разделить на темы, чтобы разговоры не смешивались.",
         "## Темы\n"
         "- Администраторы создают темы и закрепляют важные.\n"
         "- У каждой темы своя лента и свои непрочитанные.\n"
         "- Уведомления настраиваются для каждой темы отдельно.",
         "", "0.24.15"},
        {"Коллекционные подарки и аукцион", "2026-11-01", "0.24.11",
         "Коллекционные подарки с номерами и первый аукцион подарков.",
         "У каждого коллекционного подарка есть номер и редкость.\n"
         "## Аукцион\n"
         "- Делайте ставки перьями на редкие подарки.\n"
         "- Ставку можно повысить до конца торгов.\n"
         "- Победитель получает подарок сразу после окончания.",
         "assets/news/autumn_gifts.webp", "0.24.11"},
        {"Звонки на новой основе", "2026-10-26", "0.24.08",
         "Звонки перестроены вокруг сервера: соединение устанавливается быстрее и держится стабильнее.",
         "## Звонки\n"
         "- Соединение идёт через сервер, а не напрямую между устройствами.\n"
         "- Звонок переживает смену сети без разрыва.\n"
         "- Качество подстраивается под скорость соединения.",
         "", "0.24.08–0.24.10"},
        {"Единые списки настроек и поиск в каналах", "2026-10-25", "0.24.03",
         "Все разделы настроек выглядят одинаково, а в каналах серверов появился поиск.",
         "- Разделы настроек собраны из одинаковых строк и переключателей.\n"
         "- В текстовых каналах серверов можно искать по сообщениям.",
         "", "0.24.03–0.24.07"},
        {"Истории и ответ из уведомления", "2026-10-23", "0.23.104",
         "Появились истории, а на сообщение можно ответить прямо из уведомления.",
         "## Истории\n"
         "- Публикуйте фото и видео на сутки.\n"
         "- Выбирайте, кто увидит историю.\n"
         "## Уведомления\n"
         "- Отвечайте на сообщение, не открывая приложение.",
         "", "0.23.104–0.24.02"},
    }};
    return notes;
}

// An ISO 8601 date or date and time; none when the text is neither.
std::optional<QDateTime> parseIso(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    const QDate date = QDate::fromString(trimmed, Qt::ISODate);
    // A bare date becomes local midnight, so that dated notes can be compared as points in time.
    if (date.isValid()) return QDateTime(date, QTime(0, 0));
    const QDateTime dateTime = QDateTime::fromString(trimmed, Qt::ISODate);
    if (dateTime.isValid()) return dateTime;
    return std::nullopt;
}

// Three numeric parts; a part that is no number counts as 0, parts past the third are ignored.
std::array<qint64, 3> versionParts(const QString &version) {
    // Starting from zeros lets a short version compare as if padded: "1.2" gives {1, 2, 0}.
    // Leading zeros vanish in the conversion, so "0.24.08" and "0.24.8" both give {0, 24, 8}.
    std::array<qint64, 3> parts{0, 0, 0};
    const QStringList pieces = version.trimmed().split(QLatin1Char('.'));
    // The bound of 3 also guards the array index, since the text may have more pieces than there
    // are parts.
    for (qsizetype i = 0; i < pieces.size() && i < 3; ++i) {
        bool ok = false;
        const qint64 value = pieces[i].trimmed().toLongLong(&ok);
        parts[static_cast<size_t>(i)] = ok ? value : 0;
    }
    return parts;
}

}  // namespace

// Keeps the stored order and builds new items on each call, so a caller may change its list
// freely. Sorting is left to newestFirst.
QList<NewsItem> NewsService::newsNow() {
    QList<NewsItem> items;
    for (const StoredNote &note : storedNotes()) {
        items.append(NewsItem{
            .title = l10n::tr(QString::fromUtf8(note.title)),
            .date = QString::fromUtf8(note.date),
            .version = QString::fromUtf8(note.version),
            .summary = l10n::tr(QString::fromUtf8(note.summary)),
            .body = l10n::tr(QString::fromUtf8(note.body)),
            .image = QString::fromUtf8(note.image),
            .covers = QString::fromUtf8(note.covers),
        });
    }
    return items;
}

// Nothing is awaited here, so the task is already finished when the caller receives it.
QCoro::Task<QList<NewsItem>> NewsService::fetchNews() { co_return newsNow(); }

QString NewsService::webSite() { return QString::fromLatin1(buildinfo::webSite()); }

QCoro::Task<> NewsService::openInBrowser() {
    // Any exception ends in the log, so an awaiting caller cannot tell a failed opening from a
    // successful one.
    try {
        platform::UrlLauncher::instance().openExternal(webSite(),
                                                       [](const QString &address) { return safeExternalUri(address); });
    } catch (...) {
        qCWarning(lcView) << "opening the web site failed";
    }
    // With no co_await in the body, this statement is what makes the function a coroutine and
    // gives it a task to return.
    co_return;
}

// Sorts small keys of parsed date and original position instead of the notes, so each date is
// parsed once. Notes dated 2026-11-17, nothing, 2026-11-24 at positions 0, 1, 2 come out as 2, 0,
// 1.
QList<NewsItem> newestFirst(const QList<NewsItem> &notes) {
    struct Keyed {
        std::optional<QDateTime> at;
        qsizetype position;
    };
    QList<Keyed> keyed;
    for (qsizetype i = 0; i < notes.size(); ++i) keyed.append({parseIso(notes[i].date), i});
    std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        // std::sort does not keep equal elements in order, so the position decides between notes
        // of the same date.
        if (a.at && b.at) return *a.at != *b.at ? *a.at > *b.at : a.position < b.position;
        // Exactly one of the two has a date here, and that one goes first; notes whose date cannot
        // be read gather at the end in their given order.
        if (a.at || b.at) return a.at.has_value();
        return a.position < b.position;
    });
    QList<NewsItem> out;
    for (const Keyed &k : keyed) out.append(notes[k.position]);
    return out;
}

QString newsDate(const QString &text) {
    const std::optional<QDateTime> at = parseIso(text);
    // Text that is no date is shown as it came rather than dropped.
    if (!at) return text;
    static const char *const months[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                         "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    const QDate date = at->date();
    // Months count from 1 and the array from 0: "2026-11-24" takes index 10 and gives "24 ноября
    // 2026" before translation. The order of day, month and year is the same in every language.
    return QString::number(date.day()) + QLatin1Char(' ') + l10n::tr(QString::fromUtf8(months[date.month() - 1])) +
           QLatin1Char(' ') + QString::number(date.year());
}

QString runningVersion() { return QString::fromLatin1(buildinfo::version()); }

bool releaseCovers(const QString &covers) { return releaseCovers(covers, runningVersion()); }

// Tests whether the running version lies in the range, both ends included. For "0.24.08–0.24.10"
// the bounds are {0, 24, 8} and {0, 24, 10}, so 0.24.9 is covered and 0.24.11 is not.
bool releaseCovers(const QString &covers, const QString &running) {
    // Without this test an empty text would parse as {0, 0, 0} and match a running version that
    // has no numeric parts.
    if (covers.trimmed().isEmpty()) return false;
    // A text without the en dash gives one piece, which is then both first and last, so only that
    // exact version matches. A plain hyphen does not separate bounds.
    const QStringList bounds = covers.split(QChar(0x2013));
    const auto lower = versionParts(bounds.first());
    const auto upper = versionParts(bounds.last());
    const auto current = versionParts(running);
    // Arrays compare part by part from the left, as numbers, which puts 0.24.9 before 0.24.10
    // where a text comparison would not.
    return !(current < lower) && !(upper < current);
}

QList<ReleaseLine> releaseLines(const QString &body) {
    QList<ReleaseLine> lines;
    for (const QString &raw : body.split(QLatin1Char('\n'))) {
        // Trimming comes before the marker tests, so indented markers still count, while a lone "-
        // " shrinks to "-" and becomes a paragraph.
        const QString line = raw.trimmed();
        if (line.isEmpty()) continue;
        // The space belongs to the marker: "##Text" is a paragraph. The caption is put in capitals
        // here, so "## Звонки" yields "ЗВОНКИ".
        if (line.startsWith(QLatin1String("## "))) {
            lines.append({ReleaseLine::Kind::caption, line.mid(3).toUpper()});
        } else if (line.startsWith(QLatin1String("- "))) {
            lines.append({ReleaseLine::Kind::bullet, line.mid(2)});
        } else {
            lines.append({ReleaseLine::Kind::paragraph, line});
        }
    }
    return lines;
}
