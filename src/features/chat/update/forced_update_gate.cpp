/*
 * Covers its parent with a notice that an update is required, a button that starts the
 * installation and a link that opens the service's base address. The state comes from the update
 * service: a change of its forced or progress notifier, or of the tokens, leads to refresh(),
 * which renews texts, busy state, geometry and visibility together. The button's click hands over
 * to update_views::startInstall and changes nothing here; the busy look follows once progress
 * holds a value. _shown records whether a forced release exists, and setVisible() obeys it, so a
 * caller's show() can't bring up an empty gate.
 */
#include "features/chat/update/update_views.h"

#include "features/chat/update/update_install.h"
#include "features/chat/update/update_metrics.h"
#include "l10n/l10n.h"
#include "platform/url_launcher/url_launcher.h"
#include "services/safe_external_uri.h"
#include "services/update_service.h"
#include "state/app_state.h"
#include "theme/fixed_tokens.h"
#include "theme/watch_tokens.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

namespace forced_gate {
using update_views::PaintedButton;
}  // namespace forced_gate

// The full-width install button: inert and drawn at 60 % while an installation runs.
class GateButton : public forced_gate::PaintedButton {
public:
    GateButton(AppState &state, QWidget *parent)
        : forced_gate::PaintedButton(state, "forced-update-button",
                                     update_views::font(updatem::kGateButtonTextSize, 700), parent) {}

    bool isBusy() const { return _busy; }
    // Leaves the button enabled, so clicks still arrive while busy; the gate's click handler asks
    // isBusy() and drops them. An unchanged value returns early, which spares a repaint on each
    // progress step.
    void setBusy(bool busy) {
        if (busy == _busy) return;
        _busy = busy;
        setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The opacity holds for all that is painted after it, so the plate and its text fade
        // together.
        painter.setOpacity(_busy ? updatem::kGateBusyOpacity : 1.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isDown() && !_busy ? t.accent.darker(110) : t.accent);
        painter.drawRoundedRect(QRectF(rect()), updatem::kGateButtonRadius, updatem::kGateButtonRadius);
        painter.setPen(fixed::kOnColor);
        painter.setFont(font());
        painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
    }

private:
    bool _busy = false;
};

// The download page's link: text in the accent's text colour.
class GateLink : public forced_gate::PaintedButton {
public:
    GateLink(AppState &state, QWidget *parent)
        : forced_gate::PaintedButton(state, "forced-update-link", update_views::font(updatem::kGateLinkSize, 600),
                                     parent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setPen(_state.tokens()->accentText);
        QFont shown = font();
        shown.setUnderline(underMouse());
        painter.setFont(shown);
        painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
    }
};

}  // namespace

ForcedUpdateGate::ForcedUpdateGate(AppState &state, QWidget *parent)
    : ForcedUpdateGate(state, UpdateService::instance(), parent) {}

ForcedUpdateGate::ForcedUpdateGate(AppState &state, UpdateService &updates, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _updates(&updates),
      _title(update_views::plainLabel(this, "forced-update-title")),
      _text(update_views::plainLabel(this, "forced-update-text")),
      _button(new GateButton(state, this)),
      _link(new GateLink(state, this)) {
    setObjectName(QStringLiteral("ForcedUpdateGate"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    _title->setFont(update_views::font(updatem::kGateTitleSize, 800));
    _title->setAlignment(Qt::AlignCenter);
    _title->setWordWrap(true);
    _text->setFont(update_views::font(updatem::kGateTextSize));
    _text->setAlignment(Qt::AlignCenter);
    _text->setWordWrap(true);
    // The click handlers keep a guarded pointer and not the reference: if the service is destroyed
    // before the gate, it reads as null instead of dangling.
    const QPointer<UpdateService> service(&updates);
    connect(_button, &QAbstractButton::clicked, this, [this, service] {
        if (static_cast<GateButton *>(_button)->isBusy()) return;
        update_views::startInstall(this, &_state, service);
    });
    connect(_link, &QAbstractButton::clicked, this, [service] {
        if (!service) return;
        platform::UrlLauncher::instance().openExternal(service->env().base + QLatin1Char('/'),
                                                       [](const QString &address) { return safeExternalUri(address); });
    });
    connect(&updates.forced, &ValueNotifierBase::changed, this, &ForcedUpdateGate::refresh);
    connect(&updates.progress, &ValueNotifierBase::changed, this, &ForcedUpdateGate::refresh);
    watchTokens(this, state, [this](const ThemeTokens &) { refresh(); });
}

// Without a service or a forced release the gate is hidden and the labels keep their old texts,
// unseen, until the next release replaces them.
void ForcedUpdateGate::refresh() {
    const std::optional<UpdateInfo> release = _updates ? _updates->forced.value() : std::nullopt;
    // Any progress value counts as busy, whatever its stage, so the button stays inert from the
    // download through to the installer's start.
    const bool busy = _updates && _updates->progress.value().has_value();
    _shown = release.has_value();
    if (release) {
        const ThemeTokens &t = *_state.tokens();
        _title->setText(l10n::tr("Нужно обновить приложение"));
        _text->setText(l10n::tr("Эта версия больше не поддерживается. Установите версию") + QLatin1Char(' ') +
                       release->version + QStringLiteral(", ") + l10n::tr("чтобы продолжить."));
        update_views::setTextColor(_title, t.text);
        update_views::setTextColor(_text, t.dim);
        _button->setText(busy ? l10n::tr("Обновляем…") : l10n::tr("Установить обновление"));
        static_cast<GateButton *>(_button)->setBusy(busy);
        _link->setText(l10n::tr("Открыть страницу загрузки"));
        // Must follow the new texts, since the wrapped heights are measured from them.
        _layout();
    }
    // A view not yet placed in a parent would show as a window of its own.
    if (parentWidget()) QWidget::setVisible(_shown);
    // Siblings created later lie above the gate, so it is lifted over them on each refresh that
    // shows it.
    if (_shown) raise();
    update();
}

void ForcedUpdateGate::setVisible(bool visible) { QWidget::setVisible(visible && _shown); }

void ForcedUpdateGate::resizeEvent(QResizeEvent *) { _layout(); }

// The texts are measured at the width stackCentred will give the labels, hence the same two
// constants in both calls; with differing widths the wrapped lines would be cut or leave a hole.
// An 800-pixel gate gets a column of min(380, 800 - 48) = 380, a 300-pixel one 252.
void ForcedUpdateGate::_layout() {
    const double column = update_views::columnWidth(this, updatem::kGateColumn, updatem::kGatePad);
    const double linkH = std::ceil(QFontMetricsF(_link->font()).height()) + 8;
    update_views::stackCentred(this, updatem::kGateColumn, updatem::kGatePad,
                               {{_title, update_views::wrappedHeight(_title, column), updatem::kGateGap},
                                {_text, update_views::wrappedHeight(_text, column), updatem::kGateButtonGap},
                                {_button, updatem::kGateButtonHeight, updatem::kGateLinkGap},
                                {_link, linkH}});
}

void ForcedUpdateGate::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    // The constructor sets WA_OpaquePaintEvent, so Qt clears nothing beforehand: the fill has to
    // cover the whole exposed rect or stale pixels would stay.
    painter.fillRect(event->rect(), _state.tokens()->isDark() ? fixed::kForcedGateDark : fixed::kForcedGateLight);
}

namespace views {
QWidget *makeForcedUpdateGate(AppState &state, QWidget *parent) { return new ForcedUpdateGate(state, parent); }
}  // namespace views
