// Gallery views of the update views in both themes: the banner offering a release, half of a
// 100 MiB download, a download of unknown size and the installer's start; the forced gate idle
// and updating; the progress cover of a signed-out download and of the installer's start.

#include "gallery.h"

#include "src/features/chat/update/update_views.h"
#include "src/services/update_service.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"

#include <QPainter>

namespace update_views {

namespace {

// Shows the update widgets at fixed stages without any download. Each view creates a Host, takes
// an UpdateService from it, writes the release and the progress straight into the service's
// notifiers, and then builds the widget on that service. Nothing here starts a check or a
// transfer; the values alone select what is drawn. The values are set before the widget is
// constructed, so it starts in the wanted stage.
constexpr qint64 kMiB = 1'048'576;

UpdateInfo sampleRelease() {
    return {QStringLiteral("0.25.0"), QStringLiteral("https://hadrel.chat/releases/HadrelSetup-0.25.0.exe"),
            QString(64, QLatin1Char('a')), QStringLiteral("0.25.0")};
}

// A host that owns a window state and paints the chat list's backdrop.
class Host : public QWidget {
public:
    explicit Host(AppTheme theme) {
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
    }
    /// A service of the host's own whose notifiers the view follows.
    UpdateService &service() {
        // Each call makes another service, so keep the reference instead of calling again. The
        // host is its parent and deletes it.
        auto *updates = new UpdateService(UpdateEnv{.base = QStringLiteral("https://hadrel.chat")}, this);
        return *updates;
    }
    AppState *state;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), state->tokens()->panelChat);
    }
};

// Stacks one banner per stage. A service holds a single progress value, so each banner needs a
// service of its own.
QWidget *bannersView(AppTheme theme) {
    auto *host = new Host(theme);
    // Unset progress means that the release is merely offered. The second entry has 50 of 100 MiB,
    // hence 0.5; the default one carries no total, which gives the unknown size.
    const std::optional<UpdateProgress> stages[] = {
        std::nullopt,
        UpdateProgress{UpdateStage::downloading, 0.5, 50 * kMiB, 100 * kMiB},
        UpdateProgress{},
        UpdateProgress{.stage = UpdateStage::installing},
    };
    int y = 16;
    for (const std::optional<UpdateProgress> &stage : stages) {
        UpdateService &updates = host->service();
        updates.available.setValue(sampleRelease());
        updates.progress.setValue(stage);
        auto *banner = new UpdateBanner(*host->state, updates, host);
        // Measured after the values are set, since the stage may change the height. A banner 80
        // high at y = 16 would put the next at 16 + 80 + 16 = 112.
        const int h = banner->heightForWidth(300);
        banner->setGeometry(16, y, 300, h);
        y += h + 16;
    }
    return host;
}

// Sets forced and not available, which is what separates the gate from the banner. When idle,
// progress stays unset.
QWidget *gateView(AppTheme theme, bool updating) {
    auto *host = new Host(theme);
    UpdateService &updates = host->service();
    updates.forced.setValue(sampleRelease());
    if (updating) updates.progress.setValue(UpdateProgress{UpdateStage::downloading, 0.4, 40 * kMiB, 100 * kMiB});
    auto *gate = new ForcedUpdateGate(*host->state, updates, host);
    // No layout is involved, so this size must match the one registered for the view.
    gate->setGeometry(0, 0, 900, 600);
    return host;
}

QWidget *coverView(AppTheme theme, bool installing) {
    auto *host = new Host(theme);
    // Set before the cover is built, because the cover is meant for a signed-out window.
    host->state->auth().status = AuthStatus::signedOut;
    UpdateService &updates = host->service();
    updates.available.setValue(sampleRelease());
    updates.progress.setValue(installing ? UpdateProgress{.stage = UpdateStage::installing}
                                         : UpdateProgress{UpdateStage::downloading, 0.5, 50 * kMiB, 100 * kMiB});
    auto *cover = new UpdateProgressOverlay(*host->state, updates, host);
    cover->setGeometry(0, 0, 900, 600);
    return host;
}

// The banner width of 332 is 300 plus a margin of 16 on both sides; the height must hold all four
// banners.
const GalleryRegistration kUpdateViews{
    {QStringLiteral("update_banner_dark"), {332, 440}, [] { return bannersView(AppTheme::dark); }},
    {QStringLiteral("update_banner_light"), {332, 440}, [] { return bannersView(AppTheme::light); }},
    {QStringLiteral("forced_update_gate_dark"), {900, 600}, [] { return gateView(AppTheme::dark, false); }},
    {QStringLiteral("forced_update_gate_light"), {900, 600}, [] { return gateView(AppTheme::light, false); }},
    {QStringLiteral("forced_update_gate_updating_dark"), {900, 600}, [] { return gateView(AppTheme::dark, true); }},
    {QStringLiteral("forced_update_gate_updating_light"), {900, 600}, [] { return gateView(AppTheme::light, true); }},
    {QStringLiteral("update_cover_download_dark"), {900, 600}, [] { return coverView(AppTheme::dark, false); }},
    {QStringLiteral("update_cover_download_light"), {900, 600}, [] { return coverView(AppTheme::light, false); }},
    {QStringLiteral("update_cover_installing_dark"), {900, 600}, [] { return coverView(AppTheme::dark, true); }},
    {QStringLiteral("update_cover_installing_light"), {900, 600}, [] { return coverView(AppTheme::light, true); }},
};

}  // namespace

}  // namespace update_views
