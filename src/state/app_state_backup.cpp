// AppState: the settings backup file. Export writes {"settings", "locale", "own"} as UTF-8 JSON
// with two-space indentation to a file the user chooses; import reads one back and applies it
// step by step, keeping what was applied when a later step fails.

#include "state/app_state.h"

#include "l10n/l10n.h"
#include "platform/preferences/preferences_store.h"
#include "state/folder_replica.h"
#include "state/settings_files.h"
#include "util/log.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <nlohmann/json.hpp>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

using Json = nlohmann::ordered_json;

}  // namespace

QCoro::Task<> AppState::exportSettingsBackup() {
    QPointer<AppState> self(this);
    try {
        // The document is parsed back with its member order kept, so the file shows the same
        // order as the stored document.
        Json file = Json::object();
        file["settings"] = Json::parse(_settingsJson(true, true).toStdString());
        file["locale"] = language.locale.toStdString();
        QStringList ownKeys = settings.ownOverrides.keys();
        ownKeys.sort();
        Json own = Json::object();
        for (const QString &key : ownKeys) own[key.toStdString()] = settings.ownOverrides.value(key).toStdString();
        file["own"] = own;
        const QByteArray bytes =
            QByteArray::fromStdString(file.dump(2, ' ', false, Json::error_handler_t::replace)) + '\n';
        const QString title = l10n::tr("Экспорт настроек");
        const auto path = co_await _settingsFiles().saveFile(bytes, title, u"hadrel_settings.json"_s);
        if (!self) co_return;
        showToast(path ? l10n::tr("Файл сохранён") : l10n::tr("Отменено"));
    } catch (const std::exception &e) {
        qCWarning(lcState).noquote() << "[AppState] settings backup not saved:" << e.what();
        if (self) showToast(l10n::tr("Не удалось сохранить"));
    }
}

QCoro::Task<> AppState::importSettingsBackup() {
    QPointer<AppState> self(this);
    try {
        const auto picked = co_await _settingsFiles().pickJsonFile();
        if (!self || disposed || !picked) co_return;
        QStringDecoder utf8(QStringDecoder::Utf8);
        (void)utf8.decode(picked->bytes);
        if (utf8.hasError()) throw std::runtime_error("backup is not UTF-8");
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(picked->bytes, &error);
        if (error.error != QJsonParseError::NoError) throw std::runtime_error("backup is not JSON");
        const QJsonObject file = doc.object();
        if (!doc.isObject() ||
            !(file.contains("settings"_L1) || file.contains("own"_L1) || file.contains("locale"_L1))) {
            showToast(l10n::tr("Неверный файл"));
            co_return;
        }

        const QJsonValue document = file.value("settings"_L1);
        const bool hasSettings = file.contains("settings"_L1) && !document.isNull();
        const QJsonValue list = document.toObject().value("folders"_L1);
        if (hasSettings && list.isArray()) {
            // The account's folders are read before the import replaces them.
            co_await restoreFolderAccount();
            if (!self || disposed) co_return;
        }
        // Stickers, emoji, folders, the settings document and the profile overrides: one
        // rewrite of the preferences for all of them.
        const bool stored = _prefs().apply([&] {
            if (hasSettings) {
                // Only an object is a document; anything else applies nothing and fails below.
                if (document.isObject())
                    _applySettingsJson(
                        QString::fromUtf8(QJsonDocument(document.toObject()).toJson(QJsonDocument::Compact)));
                if (!document.isObject()) throw std::runtime_error("backup settings are not an object");
                if (list.isArray()) {
                    _installFolders(decodeFolders(list));
                    _persistFolders();
                }
                _saveSettingsPrefs();
            }
            const QJsonValue own = file.value("own"_L1);
            if (own.isObject()) {
                const auto overrides =
                    l10n::L10n::decodePack(QJsonDocument(own.toObject()).toJson(QJsonDocument::Compact));
                if (overrides) importOwnOverrides(*overrides);
            }
        });
        if (!stored) qCWarning(lcState) << "[AppState] imported settings are not all on disk";

        const QJsonValue locale = file.value("locale"_L1);
        if (locale.isString()) {
            co_await setLocale(locale.toString());
            if (!self) co_return;
        }
        notify();
        showToast(l10n::tr("Настройки импортированы"));
    } catch (const std::exception &e) {
        qCWarning(lcState).noquote() << "[AppState] settings backup not imported:" << e.what();
        if (self) showToast(l10n::tr("Не удалось загрузить"));
    }
}

std::function<void()> AppState::boundTask(QCoro::Task<> (AppState::*op)()) {
    QPointer<AppState> self(this);
    return [self, op] {
        if (self && !self->disposed) (self.data()->*op)();
    };
}
