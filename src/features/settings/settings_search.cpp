/*
 * Answers a settings query by scanning the section titles and then a fixed label table, testing
 * each text in its source form and in the current translation. The functions keep no search state;
 * a result carries the id to open.
 */
#include "features/settings/settings_search.h"

#include "l10n/l10n.h"
#include "state/settings_nav.h"

namespace settings {

// Built on the first call and kept for the whole process, so the reference stays valid. Each label
// is also the key passed to l10n::tr, so its wording must match the translation source.
const QList<QPair<QString, QString>> &searchLabels() {
    static const QList<QPair<QString, QString>> table{
        {"account", "Имя"},
        {"account", "Имя пользователя"},
        {"account", "О себе"},
        {"account", "Изменить фото"},
        {"account", "Изменить баннер"},
        {"account", "Вид карточки профиля"},
        {"account", "Выйти из аккаунта"},
        {"notif", "Личные чаты"},
        {"notif", "Группы"},
        {"notif", "Каналы"},
        {"notif", "Превью текста"},
        {"notif", "Звук в приложении"},
        {"privacy", "Онлайн-статус"},
        {"privacy", "Был(а) в сети"},
        {"privacy", "Фото профиля"},
        {"privacy", "Кто может звонить"},
        {"privacy", "Приглашения в группы"},
        {"privacy", "Облачный пароль (2FA)"},
        {"password", "Изменить пароль"},
        {"sessions", "Активные сессии"},
        {"blocked", "Заблокированные пользователи"},
        {"appearance", "Тема"},
        {"appearance", "Акцент"},
        {"appearance", "Размер текста"},
        {"appearance", "Уменьшить движение"},
        {"data", "Занятое место"},
        {"data", "Очистить кэш"},
        {"data", "Экспорт настроек"},
        {"data", "Импорт настроек"},
        {"language", "Скачать перевод"},
        {"language", "Загрузить свой язык"},
        {"sponsor", "Спонсорство"},
        {"help", "Версия"},
        {"help", "Связаться с поддержкой"},
        {"help", "Сообщить о баге"},
        {"help", "Написать администрации"},
        {"help", "Политика конфиденциальности"},
    };
    return table;
}

bool searchActive(const QString &query) { return !query.trimmed().isEmpty(); }

namespace {
// The needle must already be lower-cased. An empty one is contained in every text and would match
// everything, which is why searchActive() is a separate check.
bool matches(const QString &text, const QString &needle) {
    return text.toLower().contains(needle) || l10n::tr(text).toLower().contains(needle);
}
}  // namespace

QList<SearchResult> searchResults(const QString &query) {
    // Inner and outer spaces count: "тем" finds "Тема", but "тема " with a trailing space does
    // not.
    const QString needle = query.toLower();
    QList<SearchResult> out;
    for (const settingsnav::Section &s : settingsnav::sections())
        if (matches(s.title, needle)) out.append({s.id, s.title, QString()});
    // The subtitle is translated now while the label stays in source form, so results kept across
    // a language change hold the old subtitle.
    for (const auto &[id, label] : searchLabels())
        if (matches(label, needle)) out.append({id, label, settingsnav::titleFor(settingsnav::parentSection(id))});
    return out;
}

}  // namespace settings
