// Gallery views of the donation page in both themes: the page wide (desktop window) and narrow
// (phone window), the certificate flat and tilted to a corner, and the hologram at three phases.

#include "gallery.h"

#include "src/features/settings/sponsor_section.h"
#include "src/state/app_state.h"
#include "src/theme/theme_tokens.h"
#include "src/widgets/hologram.h"
#include "src/widgets/tilt_card.h"

#include <QPainter>

namespace sponsor_views {

namespace {

class SponsorHost : public QWidget {
public:
    SponsorHost(AppTheme theme, QSize size) {
        state = new AppState(this);
        state->settings.reduceMotion = false;
        state->appearance.theme = theme;
        state->overlays.own.name = QStringLiteral("Ада Лавлейс");
        resize(size);
    }
    AppState *state;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), state->tokens()->panel);
    }
};

// The page at `width` inside a window of `size`, padded like the settings content.
QWidget *sponsorPage(AppTheme theme, QSize size, int width) {
    auto *host = new SponsorHost(theme, size);
    auto *section = new settings::SponsorSection(*host->state, {}, host);
    section->setGeometry((size.width() - width) / 2, 24, width, section->heightForWidth(width));
    return host;
}

// The certificate alone, flat or leaning towards its bottom-right corner.
QWidget *certificate(AppTheme theme, bool tilted) {
    auto *host = new SponsorHost(theme, QSize(480, 340));
    auto *card =
        new settings::SponsorCertificate(*host->state, {settings::formatRub(1000), QStringLiteral("Месяц машин")},
                                         QStringLiteral("Ада Лавлейс"), 0, host);
    card->setGeometry(60, 50, 360, card->heightForWidth(360));
    if (tilted && card->tiltCard()) {
        TiltCard *tilt = card->tiltCard();
        const QRectF r = tilt->cardRect();
        tilt->_aim(r.bottomRight());
    }
    return host;
}

QWidget *holograms(AppTheme theme) {
    auto *host = new SponsorHost(theme, QSize(480, 180));
    const double phases[] = {0.0, 1.6, 3.2};
    for (int i = 0; i < 3; ++i) {
        auto *seal = new Hologram(120, phases[i], host);
        seal->move(30 + i * 150, 30);
    }
    return host;
}

const bool kRegistered = [] {
    for (const auto &[suffix, theme] : {std::pair{"dark", AppTheme::dark}, std::pair{"light", AppTheme::light}}) {
        const AppTheme t = theme;
        const QString s = QLatin1String(suffix);
        Gallery::add({QStringLiteral("sponsor_wide_") + s, {1100, 640}, [t] {
                          return sponsorPage(t, {1100, 640}, 640);
                      }});
        Gallery::add({QStringLiteral("sponsor_narrow_") + s, {420, 1500}, [t] {
                          return sponsorPage(t, {420, 1500}, 380);
                      }});
        Gallery::add(
            {QStringLiteral("sponsor_certificate_flat_") + s, {480, 340}, [t] { return certificate(t, false); }});
        Gallery::add(
            {QStringLiteral("sponsor_certificate_tilted_") + s, {480, 340}, [t] { return certificate(t, true); }});
        Gallery::add({QStringLiteral("sponsor_hologram_phases_") + s, {480, 180}, [t] { return holograms(t); }});
    }
    return true;
}();

}  // namespace

}  // namespace sponsor_views
