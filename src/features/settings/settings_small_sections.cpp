// The notification, language and help sections: plain builders over AppState. Each page holds no
// state of its own; it builds its form anew whenever the values it shows change.

#include "build_info.h"
#include "features/legal/legal.h"
#include "features/settings/settings_internal.h"
#include "features/settings/settings_tokens.h"
#include "features/settings/support_form.h"
#include "l10n/l10n.h"
#include "services/call_diag_log.h"
#include "state/app_state.h"
#include "state/settings_nav.h"
#include "widgets/kit_form.h"
#include "widgets/kit_rows.h"
#include "widgets/slice_builder.h"

#include <QPointer>
#include <QVBoxLayout>

#include <functional>

namespace settings {

namespace {

using l10n::tr;
namespace icons = settingsnav::icons;

// The strings from here on are SVG path data for row icons, converted with fromLatin1 where a row
// is built.
inline constexpr auto kBubble = "M4 5h16v11H9l-5 4z";
inline constexpr auto kDownload = "M12 4v11M7 10l5 5 5-5M5 20h14";
inline constexpr auto kUpload = "M12 20V9M7 14l5-5 5 5M5 4h14";
inline constexpr auto kUpdate = "M20 12a8 8 0 1 1-2.3-5.6M20 4v4h-4M12 8v5l3 2";
inline constexpr auto kNetwork = "M2 9a15 15 0 0 1 20 0M5.5 12.5a10 10 0 0 1 13 0M9 16a5 5 0 0 1 6 0M12 20h.01";
inline constexpr auto kFolder = "M3 6h6l2 2h10v11H3zM3 10h18";
inline constexpr auto kAgent = "M4 14v-2a8 8 0 0 1 16 0v2M4 14h3v5H4zM17 14h3v5h-3zM20 19a3 3 0 0 1-3 3h-3";
inline constexpr auto kBug =
    "M8 9a4 4 0 0 1 8 0v5a4 4 0 0 1-8 0zM12 9v9M4 12h4M16 12h4M5 7l3 2M19 7l-3 2M5 18l3-2M19 18l-3-2";
inline constexpr auto kShield = "M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6zM9 12l2 2 4-4";
inline constexpr auto kPrivacyTip = "M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6zM12 8h.01M12 11v5";
inline constexpr auto kDocument = "M6 3h8l4 4v14H6zM14 3v4h4M9 12h6M9 16h6";

// A page that builds its form from `build` whenever `select` gives another slice.
template <class Slice>
QWidget *rebuilt(AppState &state, std::function<Slice(const AppState &)> select,
                 std::function<QList<QWidget *>(QWidget *page)> build) {
    // The page itself stays the same widget for its whole life; only the form inside it is
    // replaced, so whoever holds the returned pointer is not affected by a rebuild.
    auto *page = new QWidget;
    page->setAttribute(Qt::WA_TranslucentBackground);
    auto *lines = new QVBoxLayout(page);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    QPointer<QWidget> guard(page);
    AppState *owner = &state;
    // select is moved in because it is needed only here, while build is copied into the callback,
    // which runs it again for every new slice. The slice's value is ignored: build reads the state
    // directly, so everything it shows must also be covered by select, or the page goes stale.
    observeSlice(page, &state, std::move(select), [guard, owner, build, lines](const Slice &) {
        if (!guard) return;
        while (QLayoutItem *item = lines->takeAt(0)) {
            // Deferred because a rebuild can be set off by a control in the old form, such as a
            // toggle whose handler is still running.
            if (QWidget *old = item->widget()) old->deleteLater();
            delete item;
        }
        // The page is passed to build so that handlers can use it as the context for windows they
        // open.
        lines->addWidget(new KitForm(*owner, build(guard)));
    });
    return page;
}

// Holds just the two preferences this page shows, so a change to another one does not rebuild it.
struct NotifSlice {
    bool privateOn = true;
    bool preview = true;
    qint64 localeVersion = 0;
    bool operator==(const NotifSlice &) const = default;
};

struct LanguageSlice {
    QString locale;
    // A flat list that alternates code and label, for example "en", "English", "de", "Deutsch". A
    // language added, removed or renamed therefore changes the slice.
    QStringList labels;
    // Compared as well, so the page is built anew when the version moves even if the locale code
    // stays the same.
    qint64 localeVersion = 0;
    bool operator==(const LanguageSlice &) const = default;
};

// Runs the call network probe and toasts its one-line summary.
QCoro::Task<> probeCalls(QPointer<AppState> state) {
    // Shown before the wait, so the press has a visible effect while the probe is still running.
    state->showToast(l10n::tr("Проверяем связь…"));
    const QString summary = co_await CallDiagLog::probe(callMediaAddress(), QStringLiteral("settings"));
    // The state may have gone during the probe, and then there is nowhere left to show the result.
    if (!state || state->disposed) co_return;
    // An empty summary is taken as failure and replaced by a fixed message.
    state->showToast(summary.isEmpty() ? l10n::tr("Проверка не удалась") : summary);
}

}  // namespace

QString versionText() { return QStringLiteral("Hadrel Chat ") + QString::fromLatin1(buildinfo::version()); }

QWidget *notifSection(AppState &state) {
    AppState *app = &state;
    return rebuilt<NotifSlice>(
        state,
        [](const AppState &s) {
            // A preference that was never stored counts as on. The builder below uses the same
            // default, so the slice and the toggles agree.
            return NotifSlice{s.settings.notifPrefs.value(QStringLiteral("private"), true),
                              s.settings.notifPrefs.value(QStringLiteral("preview"), true), s.language.localeVersion};
        },
        [app](QWidget *) -> QList<QWidget *> {
            QPointer<AppState> self(app);
            // Makes one handler per preference key. The key is kept as a bare pointer, which is
            // valid because the callers pass string literals; a temporary string would dangle by
            // the time of the click.
            auto setter = [self](const char *key) {
                return [self, key](bool value) {
                    if (self) self->setNotifPref(QString::fromLatin1(key), value);
                };
            };
            const auto &prefs = app->settings.notifPrefs;
            return {new KitTitle(*app, l10n::tr("Уведомления")),
                    new KitToggle(*app, l10n::tr("Уведомления"), prefs.value(QStringLiteral("private"), true),
                                  setter("private"), QString::fromLatin1(icons::kBell), settingsm::kPlateRed),
                    new KitToggle(*app, l10n::tr("Превью текста"), prefs.value(QStringLiteral("preview"), true),
                                  setter("preview"), QString::fromLatin1(kBubble), settingsm::kPlateBlue),
                    new KitFooter(*app, l10n::tr("Показывать содержимое сообщения в уведомлении"))};
        });
}

QWidget *languageSection(AppState &state) {
    AppState *app = &state;
    return rebuilt<LanguageSlice>(
        state,
        [](const AppState &s) {
            QStringList labels;
            // Reads the same locales and labels that the builder lists, so the slice covers each
            // row's text.
            for (const QString &code : s.availableLocales()) labels << code << s.localeLabel(code);
            return LanguageSlice{s.language.locale, labels, s.language.localeVersion};
        },
        [app](QWidget *) -> QList<QWidget *> {
            QPointer<AppState> self(app);
            QList<QWidget *> rows{new KitTitle(*app, l10n::tr("Язык"))};
            for (const QString &code : app->availableLocales()) {
                // Decided at build time and captured by the handler; choosing another language
                // changes the slice, and the rebuild computes it afresh.
                const bool current = code == app->language.locale;
                rows << new KitValueRow(*app, {.title = app->localeLabel(code),
                                               .value = {},
                                               .onTap =
                                                   [self, code, current] {
                                                       // Tapping the language already in use does nothing,
                                                       // not even the click feedback.
                                                       if (current || !self) return;
                                                       kitSelectionClick();
                                                       self->setLocale(code);
                                                   },
                                               .hideChevron = true,
                                               .checked = current});
            }
            // The export and import rows follow the languages whatever their number, so they are
            // there even if the list is empty.
            rows << new KitCaption(*app, l10n::tr("Пользовательский язык"))
                 << new KitLinkRow(*app, l10n::tr("Скачать перевод"), app->boundTask(&AppState::exportLanguage),
                                   QString::fromLatin1(kDownload), settingsm::kPlateBlue)
                 << new KitLinkRow(*app, l10n::tr("Загрузить свой язык"), app->boundTask(&AppState::importLanguage),
                                   QString::fromLatin1(kUpload), settingsm::kPlateGreen)
                 << new KitFooter(*app, l10n::tr("Скачайте файл, отредактируйте значения и загрузите как свой язык."));
            return rows;
        });
}

QWidget *helpSection(AppState &state) {
    AppState *app = &state;
    // The locale version alone is enough here: besides translated texts the page shows only the
    // build's version, which cannot change while the program runs.
    return rebuilt<qint64>(
        state, [](const AppState &s) { return s.language.localeVersion; },
        [app](QWidget *page) -> QList<QWidget *> {
            QPointer<AppState> self(app);
            // Support and legal windows open on this page, so their handlers hold it weakly and do
            // nothing once it is gone.
            QPointer<QWidget> context(page);
            // The topic is also kept as a bare pointer, so pass only literals, as the three rows
            // below do.
            auto support = [context](const char *topic) {
                return [context, topic] {
                    if (context) openSupportForm(context, QString::fromLatin1(topic));
                };
            };
            auto legal = [context](LegalDoc doc) {
                return [context, doc] {
                    if (context) LegalScreen::open(context, doc);
                };
            };
            return {
                new KitTitle(*app, l10n::tr("Помощь")),
                new KitValueRow(*app, {.title = l10n::tr("Версия"),
                                       .value = versionText(),
                                       .onTap = app->boundTask(&AppState::checkForUpdates),
                                       .icon = QString::fromLatin1(kUpdate),
                                       .iconColor = settingsm::kPlateGrey}),
                new KitSpacer,
                new KitLinkRow(
                    *app, l10n::tr("Проверить связь со звонками"),
                    [self] {
                        // The task is started and not awaited; probeCalls reports through toasts,
                        // so the row needs no result.
                        if (self) probeCalls(self);
                    },
                    QString::fromLatin1(kNetwork), settingsm::kPlateGreen),
                new KitLinkRow(
                    *app, l10n::tr("Журнал звонков"), [] { CallDiagLog::openFolder(); }, QString::fromLatin1(kFolder),
                    settingsm::kPlateGrey),
                new KitLinkRow(*app, l10n::tr("Связаться с поддержкой"), support("question"),
                               QString::fromLatin1(kAgent), settingsm::kPlateBlue),
                new KitLinkRow(*app, l10n::tr("Сообщить о баге"), support("bug"), QString::fromLatin1(kBug),
                               settingsm::kPlateRed),
                new KitLinkRow(*app, l10n::tr("Написать администрации"), support("admin"), QString::fromLatin1(kShield),
                               settingsm::kPlatePurple),
                new KitSpacer,
                new KitLinkRow(*app, l10n::tr("Политика конфиденциальности"), legal(LegalDoc::privacy),
                               QString::fromLatin1(kPrivacyTip), settingsm::kPlateGrey),
                new KitLinkRow(*app, l10n::tr("Условия использования"), legal(LegalDoc::terms),
                               QString::fromLatin1(kDocument), settingsm::kPlateGrey),
            };
        });
}

}  // namespace settings
