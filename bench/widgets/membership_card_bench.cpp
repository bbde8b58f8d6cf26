// One tilt step of the donation certificate: a pointer move over the 340-wide card, its
// projective transform and the repaint at pixel ratio 2, against a bare QPainter that draws the
// cached surface raster and the same texts under the same transform. The step must stay within
// 2 ms and 1.3 times the bare drawing; the surface itself is never repainted by a tilt.

#include "features/settings/sponsor_section.h"
#include "state/app_state.h"
#include "util/text_style.h"
#include "widgets/hologram.h"
#include "widgets/membership_card.h"
#include "widgets/tilt_card.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace membership_card_bench {

namespace {

// Times one pointer step in two ways. The certificate path sends a mouse move to the real card in
// a window and renders that card to an image; the bare path works out the tilt itself and draws
// surface, texts and seal with its own painter. Both follow the same 64-step pointer path at the
// same scale, and both do their setup before the timed loop.
constexpr double kWidth = 340;
constexpr double kScale = 2;
const CardFinish kFinish{QColor(0x2A, 0x07, 0x09), QColor(0x8E, 0x22, 0x24), QColor(0xFF, 0x9A, 0x6B)};

// The pointer's path: a sweep across the card and back.
QPointF pointerAt(qint64 step, QRectF card) {
    // Dividing by 63 makes the path reach both ends: step 0 is the bottom-left corner, step 63 the
    // top-right, and step 64 starts again at the bottom-left.
    const double f = double(step % 64) / 63.0;
    return {card.left() + f * card.width(), card.top() + (1 - f) * card.height()};
}

QImage target(QSizeF size) {
    QImage image((size * kScale).toSize(), QImage::Format_ARGB32_Premultiplied);
    // Callers draw in logical units and the ratio maps them to pixels. The pixels start
    // uninitialised, so the timed loops clear them before drawing.
    image.setDevicePixelRatio(kScale);
    return image;
}

void BM_CertificateTiltStep(benchmark::State &state) {
    QWidget window;
    window.resize(480, 320);
    auto *app = new AppState(&window);
    app->settings.reduceMotion = false;
    auto *certificate = new settings::SponsorCertificate(
        *app, {settings::formatRub(1000), QStringLiteral("Месяц машин")}, QStringLiteral("Ада Лавлейс"), 0, &window);
    const int width = int(kWidth + 2 * tilt::kOverflow);
    certificate->setGeometry(0, 0, width, certificate->heightForWidth(width));
    window.show();
    // Lets pending show and layout events run before the card's size is read for the image.
    QCoreApplication::processEvents();
    TiltCard *card = certificate->tiltCard();
    QImage image = target(card->size());
    qint64 step = 0;
    for (auto _ : state) {
        const QPointF at = pointerAt(step++, card->cardRect());
        QMouseEvent move(QEvent::MouseMove, at, card->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent returns after the card has handled the move, so the render below already sees
        // the new pointer position.
        QCoreApplication::sendEvent(card, &move);
        image.fill(Qt::transparent);
        card->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_CertificateTiltStep)->Unit(benchmark::kMicrosecond);

void BM_BareTransformedCertificate(benchmark::State &state) {
    const QSizeF size(kWidth, kWidth / cardkit::kAspect);
    QImage image = target(size + QSizeF(2 * tilt::kOverflow, 2 * tilt::kOverflow));
    {
        // The block ends the painter before its image is destroyed, as Qt requires.
        QImage warm = target(size);
        QPainter p(&warm);
        MembershipCard::drawSurface(p, size, kFinish, 11, kScale);  // fills the cache
    }
    const TextStyle title = ts(Qt::white, {.size = 22, .weight = 700, .letterSpacing = -0.5});
    const TextStyle subtitle = ts(Qt::white, {.size = 10.5, .weight = 600, .letterSpacing = 1.6});
    const TextStyle amount = ts(Qt::white, {.size = 38, .weight = 700, .letterSpacing = -1.2});
    const TextStyle name = ts(Qt::white, {.size = 11.5, .weight = 600, .letterSpacing = 1.8});
    qint64 step = 0;
    for (auto _ : state) {
        const QPointF at = pointerAt(step++, QRectF(QPointF(0, 0), size));
        const QPointF tiltValue = tilt::tiltAt(at, size);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(tilt::kOverflow, tilt::kOverflow);
        // `true` combines the tilt with the translation above instead of replacing it: points are
        // tilted in card coordinates first, then shifted by the margin.
        p.setWorldTransform(tilt::transformFor(tiltValue, size), true);
        // Same arguments as the warm-up call, so that the loop draws the raster cached there.
        MembershipCard::drawSurface(p, size, kFinish, 11, kScale);
        p.setFont(title.font());
        p.drawText(QPointF(20, 40), QStringLiteral("Спонсорство"));
        p.setFont(subtitle.font());
        p.drawText(QPointF(20, 62), QStringLiteral("РАЗОВЫЙ ВКЛАД · МЕСЯЦ МАШИН"));
        p.setFont(amount.font());
        p.drawText(QPointF(20, 160), settings::formatRub(1000));
        p.setFont(name.font());
        p.drawText(QPointF(20, 190), QStringLiteral("АДА ЛАВЛЕЙС"));
        Hologram::paintSeal(p, QRectF(size.width() - 60, size.height() - 58, 40, 40), 1.6 * tiltValue.x());
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_BareTransformedCertificate)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace membership_card_bench
