// Gallery views of the appearance screens in both themes: the settings section (default, the
// reset row armed, a custom accent), the appearance page in the three variants and below 450 px
// of preview, and the small preview card.

#include "gallery.h"

#include "src/features/appearance/appearance.h"
#include "src/features/settings/settings.h"
#include "platform/preferences/preferences_store.h"
#include "src/state/app_state.h"
#include "src/widgets/kit_choice.h"
#include "src/widgets/kit_rows.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace appearance_views {

namespace {

// Builds the appearance screens for the gallery, each on a host widget with its own AppState and
// preferences store. The functions section(), page() and miniPreview() first set accent, variant
// or open screen in the state, then create the widget on top of it, so it is built from the final
// values. The armed reset row is the exception: it needs a shown, laid-out and scrolled screen,
// and a simulated mouse click. The lambda at the end registers the views for both themes during
// static initialisation.
const QSize kAppearanceDesktop(1280, 800);

// The store is a member, so it already exists when the constructor body passes its address to the
// AppState.
class AppearanceHost : public QWidget {
public:
    AppearanceHost(AppTheme theme, QSize size) {
        // The views' setters store the document: into memory, never the machine's preferences.
        state = new AppState(AppStateEnv{.preferences = &prefs}, this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        // Kept in step with the theme above, so that the mode and the colours in use agree.
        state->appearance.themeMode = theme == AppTheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
        resize(size);
    }
    platform::PreferencesStore prefs{QString()};
    AppState *state;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), state->tokens()->panel);
    }
};

// Finds the row by object name and clicks it once. If the row or its pressable part is missing it
// returns silently, and the view then shows the row unarmed.
void pressResetRow(QWidget &root) {
    root.show();
    QCoreApplication::processEvents();
    auto *row = dynamic_cast<AppearanceResetRow *>(root.findChild<QWidget *>(QStringLiteral("appearance-reset")));
    if (!row || !row->row()) return;
    QWidget *target = nullptr;
    // There is no break, so the last KitPressable in findChildren order becomes the target.
    for (QWidget *child : row->row()->findChildren<QWidget *>())
        if (dynamic_cast<KitPressable *>(child)) target = child;
    if (!target) return;
    const QPointF at(20, 10);
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &press);
    // The button list is empty here, since Qt reports the buttons still held after the event; the
    // press above includes the left one.
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, {}, {});
    QCoreApplication::sendEvent(target, &release);
    QCoreApplication::processEvents();
}

// The looks build on each other: 0 is the default, 1 adds the accent, and 2 keeps that accent and
// also arms the reset row.
QWidget *section(AppTheme theme, int look) {
    auto *host = new AppearanceHost(theme, kAppearanceDesktop);
    if (look >= 1) host->state->setAccent(QColor(0xFF, 0x6B, 0x4A));
    host->state->openSettings();
    host->state->setSettingsSection(QStringLiteral("appearance"));
    auto *screen = new SettingsScreen(*host->state, host);
    screen->setGeometry(host->rect());
    if (look == 2) {
        // The reset row sits at the end of the section: scrolled into view, then pressed once.
        host->show();
        // The scroll range is known only after layout, so events are handled before the bars are
        // sent to their maximum.
        QCoreApplication::processEvents();
        for (QScrollArea *scroll : host->findChildren<QScrollArea *>())
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        pressResetRow(*host);
    }
    return host;
}

QWidget *page(AppTheme theme, int variant, QSize size) {
    auto *host = new AppearanceHost(theme, size);
    host->state->setVariant(variant);
    host->state->openAppearance();
    auto *view = new AppearancePage(*host->state, host);
    view->setGeometry(host->rect());
    return host;
}

QWidget *miniPreview(AppTheme theme) {
    auto *host = new AppearanceHost(theme, QSize(400, 216));
    auto *card = new AppearanceMiniPreview(*host->state, 176, host);
    // The card leaves 20 pixels on each side of the 400 x 216 host: 20 + 360 + 20 and 20 + 176 +
    // 20.
    card->setGeometry(20, 20, 360, 176);
    return host;
}

// Each theme adds three section views, three variants, the narrow page and the small card: eight,
// so 16 in total.
const bool kAppearanceRegistered = [] {
    for (const auto &[suffix, theme] : {std::pair{"dark", AppTheme::dark}, std::pair{"light", AppTheme::light}}) {
        const AppTheme t = theme;
        // Appends the theme, so "page_v1" becomes "appearance_page_v1_dark".
        const auto name = [suffix](const char *what) {
            return QStringLiteral("appearance_%1_%2").arg(QLatin1String(what), QLatin1String(suffix));
        };
        Gallery::add({name("section"), kAppearanceDesktop, [t] { return section(t, 0); }});
        Gallery::add({name("section_accent"), kAppearanceDesktop, [t] { return section(t, 1); }});
        Gallery::add({name("section_armed"), kAppearanceDesktop, [t] { return section(t, 2); }});
        for (int v = 0; v < 3; ++v) {
            Gallery::add({name(v == 0   ? "page_v0"
                               : v == 1 ? "page_v1"
                                        : "page_v2"),
                          kAppearanceDesktop, [t, v] { return page(t, v, kAppearanceDesktop); }});
        }
        Gallery::add({name("page_narrow"), QSize(880, 640), [t] { return page(t, 1, QSize(880, 640)); }});
        Gallery::add({name("mini"), QSize(400, 216), [t] { return miniPreview(t); }});
    }
    return true;
}();

}  // namespace

}  // namespace appearance_views
