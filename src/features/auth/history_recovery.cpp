/*
 * Shows the history recovery panel inside a simple settings screen. HistoryRecoverySettings
 * listens to the app state and ties its panel to the current user, service and token: a change in
 * any of them replaces the panel, other changes just refresh it. SettingsScreenStandIn swaps its
 * body between a link and that recovery widget according to the settings section held in the app
 * state. Its buttons do not switch pages themselves; they call the state, and the observed section
 * drives _show.
 */
#include "features/auth/history_recovery.h"

#include "features/auth/recovery_panel.h"
#include "l10n/l10n.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "theme/watch_tokens.h"
#include "widgets/slice_builder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

HistoryRecoverySettings::HistoryRecoverySettings(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("HistoryRecoverySettings"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    QObject::connect(&state, &AppState::changed, this, [this] { _follow(); });
    // The signal reports later changes only, so the present state is read once here.
    _follow();
}

RecoveryPanel *HistoryRecoverySettings::panel() const { return _panel.data(); }

void HistoryRecoverySettings::_follow() {
    const QString userId = _state.myUserId();
    TolvarVaultCalls *facade = _state.service;
    std::optional<Key> key;
    if (!userId.isEmpty() && facade) {
        // The token is part of the key so that the same user signing in again with another token
        // gets a new panel. Just its hash is kept for the comparison. Without a user or a service
        // the key stays empty, which removes the panel and builds none.
        const size_t tokenHash = qHash(_state.auth().token.value_or(QString()));
        key = Key{userId, facade, tokenHash};
    }
    if (key != _key) {
        _key = key;
        if (_panel) {
            // It may be in the middle of its own button's press: taken off now, deleted later.
            _panel->unmount();
            _panel->hide();
            _column->removeWidget(_panel);
            _panel->deleteLater();
            // The old panel lives on until the event loop deletes it, so the pointer is cleared
            // now; otherwise a later call with an empty key would refresh an unmounted panel.
            _panel = nullptr;
        }
        if (key) {
            _panel = new RecoveryPanel(_state, *facade, userId, this);
            _column->addWidget(_panel);
        }
        return;
    }
    if (_panel) _panel->refresh();
}

// ---- The settings screen's stand-in --------------------------------------------------------------

SettingsScreenStandIn::SettingsScreenStandIn(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("SettingsScreen"));
    watchTokens(this, state);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(12);
    auto *header = new QHBoxLayout;
    auto *back = new QPushButton(QStringLiteral("←"), this);
    back->setObjectName(QStringLiteral("settingsBack"));
    back->setFlat(true);
    back->setCursor(Qt::PointingHandCursor);
    // The button does not own the state, so the click handler holds a guarded pointer and does
    // nothing once the state is gone.
    QPointer<AppState> guard(&state);
    QObject::connect(back, &QPushButton::clicked, this, [guard] {
        if (guard) guard->settingsBack();
    });
    auto *title = new QLabel(l10n::tr("Настройки"), this);
    title->setObjectName(QStringLiteral("settingsTitle"));
    header->addWidget(back);
    header->addWidget(title, 1);
    column->addLayout(header);
    // Made before the section is observed, because _show puts its pages into this layout.
    _body = new QVBoxLayout;
    column->addLayout(_body, 1);
    observeSlice(
        this, &state, [](const AppState &s) { return s.screens.settingsSection; },
        [this](const QString &section) { _show(section); });
}

void SettingsScreenStandIn::_show(const QString &section) {
    const ThemeTokens &t = *_state.tokens();
    setStyleSheet(QStringLiteral("QLabel#settingsTitle{color:%1; font-size:18px; font-weight:700;}"
                                 "QPushButton#settingsBack, QPushButton#openRecovery{color:%2; border:none;"
                                 " font-size:15px; padding:6px 8px; text-align:left;}")
                      .arg(t.text.name(QColor::HexArgb), t.accent.name(QColor::HexArgb)));
    // The switch can start from a click on the link inside this very page, so the page is taken
    // out and hidden at once but deleted later.
    if (_page) {
        _body->removeWidget(_page);
        _page->hide();
        _page->deleteLater();
        _page = nullptr;
    }
    // Any other section, the empty one included, gets the page with the link.
    if (section == QLatin1String("historyRecovery")) {
        auto *scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->viewport()->setAutoFillBackground(false);
        _recovery = new HistoryRecoverySettings(_state);
        // The scroll area takes ownership, so the recovery widget is deleted together with its
        // page.
        scroll->setWidget(_recovery);
        // Has to follow setWidget, which turns the background fill on.
        _recovery->setAutoFillBackground(false);  // the screen's own fill shows through
        _page = scroll;
    } else {
        auto *link = new QPushButton(l10n::tr("Восстановление переписки"), this);
        link->setObjectName(QStringLiteral("openRecovery"));
        link->setCursor(Qt::PointingHandCursor);
        QPointer<AppState> guard(&_state);
        QObject::connect(link, &QPushButton::clicked, this, [guard] {
            if (guard) guard->setSettingsSection(QStringLiteral("historyRecovery"));
        });
        auto *page = new QWidget(this);
        auto *lines = new QVBoxLayout(page);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->addWidget(link);
        lines->addStretch(1);
        _page = page;
    }
    _body->addWidget(_page, 1);
}

// Reads the tokens at each paint, so a repaint picks up the current panel colour.
void SettingsScreenStandIn::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    QPainter painter(this);
    painter.fillRect(rect(), t.panelStrong);
}
