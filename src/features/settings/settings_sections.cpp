// sectionBody: the one table from a section or sub-page to the view that shows it. Each section
// adds its line here when it lands; until then a section shows its title alone and a sub-page its
// header alone.

#include "features/appearance/appearance.h"
#include "features/auth/history_recovery.h"
#include "features/settings/account_section.h"
#include "features/settings/calls_section.h"
#include "features/settings/connections_section.h"
#include "features/settings/data_section.h"
#include "features/settings/privacy_section.h"
#include "features/settings/settings_internal.h"
#include "features/settings/sponsor_section.h"
#include "state/app_state.h"
#include "state/settings_nav.h"
#include "widgets/kit_form.h"
#include "widgets/slice_builder.h"

#include <QVBoxLayout>

#include <functional>

namespace settings {

namespace {

using Body = settingsnav::Body;

// A column of views, stretched to the full width; its titles follow the language.
QWidget *column(AppState &state, QList<QWidget *> views, std::function<void()> onLocale = {}) {
    auto *page = new QWidget;
    page->setAttribute(Qt::WA_TranslucentBackground);
    auto *lines = new QVBoxLayout(page);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    for (QWidget *view : views) lines->addWidget(view);
    if (onLocale) {
        observeSlice(
            page, &state, [](const AppState &s) { return s.language.localeVersion; },
            [onLocale](qint64) { onLocale(); });
    }
    return page;
}

// A section whose body has not landed: its title alone.
QWidget *titleOnly(AppState &state, const QString &id) {
    auto *title = new KitTitle(state, settingsnav::titleFor(id));
    QPointer<KitTitle> guard(title);
    return column(state, {title}, [guard, id] {
        if (guard) guard->setTitle(settingsnav::titleFor(id));
    });
}

QWidget *historyRecovery(AppState &state) {
    return column(state, {subBack(state, settingsnav::titleFor(QStringLiteral("historyRecovery"))),
                          new HistoryRecoverySettings(state)});
}

using Make = std::function<QWidget *(AppState &)>;

[[maybe_unused]] Make titled(const char *id) {
    return [id](AppState &s) { return titleOnly(s, QString::fromLatin1(id)); };
}

const QHash<Body, Make> &table() {
    static const QHash<Body, Make> bodies{
        {Body::account, &accountSection},
        {Body::notif, &notifSection},
        {Body::calls, [](AppState &s) -> QWidget * { return new CallsSection(s); }},
        {Body::privacy, &privacySection},
        {Body::connections, &connectionsSection},
        {Body::appearance, &appearanceSection},
        {Body::data, [](AppState &s) -> QWidget * { return new DataSection(s); }},
        {Body::language, &languageSection},
        {Body::sponsor, &sponsorSection},
        {Body::help, &helpSection},
        {Body::sessions, [](AppState &s) -> QWidget * { return new SessionsSection(s); }},
        {Body::blocked, &blockedSection},
        {Body::password, [](AppState &s) -> QWidget * { return new PasswordSection(s); }},
        {Body::historyRecovery, &historyRecovery},
        {Body::deleteAccount, [](AppState &s) -> QWidget * { return new DeleteAccountSection(s); }},
    };
    return bodies;
}

std::function<QWidget *(AppState &, const QString &)> &overridden() {
    static std::function<QWidget *(AppState &, const QString &)> make;
    return make;
}

}  // namespace

void overrideSectionBodies(std::function<QWidget *(AppState &, const QString &)> make) {
    overridden() = std::move(make);
}

QWidget *sectionBody(AppState &state, const QString &id) {
    if (overridden()) return overridden()(state, id);
    const Body body = settingsnav::bodyFor(id);
    // The sponsor section is shown only while it is offered; otherwise the account section.
    if (body == Body::sponsor && !settingsnav::sectionShown(id)) return table().value(Body::account)(state);
    QWidget *view = table().value(body)(state);
    view->setObjectName(QStringLiteral("SettingsSection"));
    view->setProperty("sectionId", id);
    return view;
}

}  // namespace settings
