/*
 * Covers the parent with the state of a running update: title, explanation, progress bar and a
 * label. The service's available and progress notifiers, the signed-in state and the tokens all
 * feed refresh(), which settles _shown, the texts and _fraction before _layout() places the
 * labels. The bar is no widget: _layout() keeps its box in _bar, and paintEvent() draws it from
 * that box and _fraction.
 */
#include "features/chat/update/update_views.h"

#include "features/chat/update/update_install.h"
#include "features/chat/update/update_metrics.h"
#include "l10n/l10n.h"
#include "services/update_service.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "theme/fixed_tokens.h"
#include "theme/watch_tokens.h"
#include "widgets/slice_builder.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

using update_views::setTextColor;

UpdateProgressOverlay::UpdateProgressOverlay(AppState &state, QWidget *parent)
    : UpdateProgressOverlay(state, UpdateService::instance(), parent) {}

UpdateProgressOverlay::UpdateProgressOverlay(AppState &state, UpdateService &updates, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _updates(&updates),
      _title(update_views::plainLabel(this, "update-progress-title")),
      _text(update_views::plainLabel(this, "update-progress-text")),
      _label(update_views::plainLabel(this, "update-progress-label")) {
    setObjectName(QStringLiteral("UpdateProgressOverlay"));
    for (QLabel *label : {_title, _text, _label}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
    }
    _title->setFont(update_views::font(updatem::kCoverTitleSize, 800));
    _text->setFont(update_views::font(updatem::kCoverTextSize));
    _label->setFont(update_views::font(updatem::kCoverLabelSize, 500));
    // Fixed colours, independent of the theme, so they are set once here and refresh() leaves them
    // alone.
    setTextColor(_title, fixed::kUpdateCoverTitle);
    setTextColor(_text, fixed::kUpdateCoverText);
    setTextColor(_label, fixed::kUpdateCoverText);
    connect(&updates.available, &ValueNotifierBase::changed, this, &UpdateProgressOverlay::refresh);
    connect(&updates.progress, &ValueNotifierBase::changed, this, &UpdateProgressOverlay::refresh);
    observeSlice(
        this, &state, [](const AppState &s) { return const_cast<AppState &>(s).auth().status == AuthStatus::signedIn; },
        [this](bool) { refresh(); });
    watchTokens(this, state, [this](const ThemeTokens &) { refresh(); });
}

void UpdateProgressOverlay::refresh() {
    const std::optional<UpdateProgress> progress = _updates ? _updates->progress.value() : std::nullopt;
    const std::optional<UpdateInfo> release = _updates ? _updates->available.value() : std::nullopt;
    const bool signedIn = _state.auth().status == AuthStatus::signedIn;
    const bool installing = progress && progress->stage == UpdateStage::installing;
    // While signed in, the banner shows the download; this cover comes for the installer's start.
    _shown = progress && (installing || !signedIn);
    if (_shown) {
        _title->setText(release ? l10n::tr("Обновляем Hadrel до версии") + QLatin1Char(' ') + release->version
                                : l10n::tr("Обновляем Hadrel"));
        _text->setText(installing ? l10n::tr("Устанавливаем обновление. Окно закроется, и Hadrel откроется сам "
                                             "через минуту-другую.")
                                  : l10n::tr("Скачиваем обновление. После него Hadrel перезапустится сам — ничего "
                                             "делать не нужно."));
        if (installing) {
            _fraction = 1;
            _label->setText(l10n::tr("Установка…"));
        } else {
            // An unknown fraction leaves the bar empty and the label without a number. A fraction
            // of 0.426 fills 42.6 % of the bar and reads 43%.
            _fraction = progress->fraction ? std::clamp(*progress->fraction, 0.0, 1.0) : 0.0;
            QString label = l10n::tr("Скачивание…");
            if (progress->fraction)
                label += QLatin1Char(' ') + QString::number(std::lround(*progress->fraction * 100)) + QLatin1Char('%');
            _label->setText(label);
        }
        // Needed after each change of text: a message that wraps to another number of lines moves
        // everything below it, the painted bar included.
        _layout();
    }
    // A view not yet placed in a parent would show as a window of its own.
    if (parentWidget()) QWidget::setVisible(_shown);
    if (_shown) raise();
    update();
}

// Lets a caller hide the cover at will but show it only while _shown holds; refresh() goes past
// this to QWidget::setVisible.
void UpdateProgressOverlay::setVisible(bool visible) { QWidget::setVisible(visible && _shown); }

void UpdateProgressOverlay::resizeEvent(QResizeEvent *) { _layout(); }

// The part without a widget reserves the bar's room between the text and the label.
void UpdateProgressOverlay::_layout() {
    const double column = update_views::columnWidth(this, updatem::kCoverColumn, updatem::kCoverPad);
    const QList<QRectF> boxes =
        update_views::stackCentred(this, updatem::kCoverColumn, updatem::kCoverPad,
                                   {{_title, update_views::wrappedHeight(_title, column), updatem::kCoverGap},
                                    {_text, update_views::wrappedHeight(_text, column), updatem::kCoverBarGap},
                                    {nullptr, updatem::kCoverBarHeight, updatem::kCoverLabelGap},
                                    {_label, update_views::wrappedHeight(_label, column)}});
    // Index 2 is the bar's entry in the list above, as the boxes come back in the order of the
    // parts; inserting a part before it means changing the index.
    _bar = boxes[2];
}

void UpdateProgressOverlay::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    // At an alpha of 0.95 the content beneath shows through faintly, so this view, unlike one that
    // paints opaquely, needs Qt to draw what lies behind it first.
    painter.fillRect(event->rect(), withAlpha(fixed::kUpdateCover, updatem::kCoverAlpha));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(fixed::kUpdateCoverBar, updatem::kCoverBarTrackAlpha));
    painter.drawRoundedRect(_bar, updatem::kCoverBarRadius, updatem::kCoverBarRadius);
    if (_fraction <= 0) return;
    painter.setBrush(fixed::kUpdateCoverBar);
    // The fill shares the track's left edge and height: at a fraction of 0.5 a 360-pixel bar is
    // filled for 180.
    painter.drawRoundedRect(QRectF(_bar.topLeft(), QSizeF(_bar.width() * _fraction, _bar.height())),
                            updatem::kCoverBarRadius, updatem::kCoverBarRadius);
}

namespace views {
QWidget *makeUpdateProgressOverlay(AppState &state, QWidget *parent) {
    return new UpdateProgressOverlay(state, parent);
}
}  // namespace views
