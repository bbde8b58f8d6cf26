// AppState: the interface language, installed translation packs and the remembered width of
// the chat-list column. All three belong to the device and survive sign-out.

#include "state/app_state.h"

#include "l10n/l10n.h"
#include "platform/preferences/preferences_store.h"
#include "state/app_state_prefs.h"
#include "state/settings_files.h"
#include "state/shell_prefs.h"
#include "util/log.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

// Switches in memory and notifies before writing. A failed write is only logged: the language
// holds for this run, but the next start does not find it.
QCoro::Task<> AppState::setLocale(QString code) {
    language.locale = code;
    translations().setLocale(code);
    ++language.localeVersion;
    notify();
    if (!_prefs().setString(QLatin1String(appstate_keys::kLocale), code))
        qCWarning(lcState) << "[AppState] interface language could not be stored";
    co_return;
}

QCoro::Task<> AppState::_loadLocale() {
    QPointer<AppState> self(this);
    l10n::L10n *l = &translations();
    // The bundled catalogs come first; the stored pack and language code are applied on top of
    // them.
    co_await l->loadBundled();
    if (!self) co_return;
    try {
        auto &store = _prefs();
        if (const auto pack = store.getString(QLatin1String(appstate_keys::kCustomPack))) {
            auto decoded = l10n::L10n::decodePack(pack->toUtf8());
            // Jumps to the catch, so an unreadable pack also skips the stored language code and
            // the interface starts in "ru".
            if (!decoded) throw std::runtime_error("stored translation pack is not a JSON object");
            l->setCustom(std::move(*decoded),
                         store.getString(QLatin1String(appstate_keys::kCustomPackName)).value_or(QString()));
        }
        language.locale = store.getString(QLatin1String(appstate_keys::kLocale)).value_or(u"ru"_s);
    } catch (const std::exception &e) {
        qCWarning(lcState).noquote() << "[AppState] stored language not read:" << e.what();
        language.locale = u"ru"_s;
    }
    // Reached on both paths, and after setCustom, so that a stored "custom" code finds its pack in
    // place.
    l->setLocale(language.locale);
    ++language.localeVersion;
    notify();
}

QStringList AppState::availableLocales() const {
    QStringList codes{u"ru"_s, u"en"_s};
    // The pack's name decides whether the entry is offered.
    if (!translations().customName().isEmpty()) codes.append(u"custom"_s);
    return codes;
}

QString AppState::localeLabel(const QString &code) const {
    if (code == "ru"_L1) return l10n::tr("Русский");
    if (code == "en"_L1) return u"English"_s;
    if (code == "custom"_L1) {
        const QString name = translations().customName();
        return name.isEmpty() ? l10n::tr("Пользовательский язык") : name;
    }
    // An unknown code is shown as it is.
    return code;
}

// Checks the picked file completely before installing anything, so a rejected file leaves the
// current pack and language alone. Errors are thrown to the catch below, which turns them into one
// toast.
QCoro::Task<> AppState::importLanguage() {
    QPointer<AppState> self(this);
    try {
        const auto picked = co_await _settingsFiles().pickJsonFile();
        // A cancelled dialog ends here without a message.
        if (!self || disposed || !picked) co_return;
        QStringDecoder utf8(QStringDecoder::Utf8);
        // The decoder converts lazily: assigning to a QString performs the conversion, and only
        // then does hasError() below mean anything.
        const QString text = utf8.decode(picked->bytes);
        if (utf8.hasError()) throw std::runtime_error("translation pack is not UTF-8");
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(picked->bytes, &error);
        if (error.error != QJsonParseError::NoError) throw std::runtime_error("translation pack is not JSON");
        // A settings backup carries an object under "settings"; it is not a pack.
        if (!doc.isObject() || doc.object().value("settings"_L1).isObject()) {
            // Only an object counts: {"settings": {}} is refused here, while a pack that
            // translates the key "settings" with a string passes.
            showToast(l10n::tr("Неверный файл"));
            co_return;
        }
        auto pack = l10n::L10n::decodePack(picked->bytes);
        if (!pack) throw std::runtime_error("translation pack is not a JSON object");
        // Removes each lower-case ".json" in the name: "my.json" becomes "my", while "MY.JSON"
        // stays as it is.
        const QString name = QString(picked->name).remove(".json"_L1);
        // Installed before setLocale selects "custom". If storing fails below, the pack still
        // works until the program ends.
        translations().setCustom(*pack, name);
        auto &store = _prefs();
        const bool stored = store.apply([&store, &text, &name] {
            store.setString(QLatin1String(appstate_keys::kCustomPack), text);
            store.setString(QLatin1String(appstate_keys::kCustomPackName), name);
        });
        if (!stored) qCWarning(lcState) << "[AppState] translation pack could not be stored";
        co_await setLocale(u"custom"_s);
        if (!self) co_return;
        showToast(l10n::tr("Язык загружен"));
    } catch (const std::exception &e) {
        qCWarning(lcState).noquote() << "[AppState] translation pack not imported:" << e.what();
        if (self) showToast(l10n::tr("Не удалось загрузить"));
    }
}

QCoro::Task<> AppState::exportLanguage() {
    QPointer<AppState> self(this);
    try {
        // Encoded before the dialog opens, so a language change while it is open does not alter
        // the saved content.
        const QByteArray bytes = l10n::L10n::encodePack(translations().exportCatalog());
        const QString suggested = "hadrel_"_L1 + language.locale + ".json"_L1;
        const QString title = l10n::tr("Скачать перевод");
        const auto path = co_await _settingsFiles().saveFile(bytes, title, suggested);
        if (!self) co_return;
        // An empty result is reported as a cancellation; a thrown error gets the failure toast
        // below.
        showToast(path ? l10n::tr("Файл сохранён") : l10n::tr("Отменено"));
    } catch (const std::exception &e) {
        qCWarning(lcState).noquote() << "[AppState] translation not saved:" << e.what();
        if (self) showToast(l10n::tr("Не удалось сохранить"));
    }
}

// ---- Sidebar width --------------------------------------------------------------------------------

void AppState::setSidebarWidth(double width) {
    const double clamped = std::clamp(width, shellprefs::kSidebarMin, shellprefs::kSidebarMax);
    // Compares the clamped width, so dragging further past a limit neither writes the preference
    // nor redraws again.
    if (clamped == openChat.sidebarWidth) return;
    openChat.sidebarWidth = clamped;
    _saveSidebarWidth();
    notify();
}

void AppState::_saveSidebarWidth() {
    if (!_prefs().setDouble(QLatin1String(shellprefs::kSidebarWidthKey), openChat.sidebarWidth))
        qCWarning(lcState) << "[AppState] sidebar width could not be stored";
}

void AppState::_loadSidebarWidth() {
    const auto stored = _prefs().getDouble(QLatin1String(shellprefs::kSidebarWidthKey));
    if (!stored) return;
    // Clamped again because the stored number may lie outside the present limits. Assigned
    // directly, since going through setSidebarWidth would write back what was just read.
    openChat.sidebarWidth = std::clamp(*stored, shellprefs::kSidebarMin, shellprefs::kSidebarMax);
    notify();
}
