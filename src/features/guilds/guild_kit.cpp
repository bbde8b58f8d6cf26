/*
 * Derives a guild's tints from its accent and provides the modal frame for guild dialogs.
 * GuildDialog nests the content in a scroll area inside a glass panel, _layout sizes the panel
 * from the content's height, and one fade value drives both the panel's opacity and the barrier's
 * alpha. A caller passes the content to setContent and the dialog to openGuildDialog, which pushes
 * it as a route; close pops that route.
 */
#include "features/guilds/guild_kit.h"

#include "app/root_navigator.h"
#include "features/guilds/guilds_metrics.h"
#include "features/guilds/guilds_tokens.h"
#include "state/app_state.h"
#include "state/guild_state.h"
#include "theme/linear_gradient.h"
#include "theme/watch_tokens.h"
#include "widgets/glass_surface.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

// ---- Accent ------------------------------------------------------------------------------------

QColor guildAccent(const Guild &guild, const ThemeTokens &tokens) {
    return GuildState::_hex(guild.accent).value_or(tokens.accent);
}

QColor guildAccentText(const Guild &guild, const ThemeTokens &tokens) {
    const QColor accent = guildAccent(guild, tokens);
    // A channel of 100 becomes about 146 in the dark theme (100 + 155 × 0.3) and 88 in the light
    // one (100 × 0.88).
    return tokens.isDark() ? lerpColor(accent, guilds_colours::kWhite, 0.3)
                           : lerpColor(accent, guilds_colours::kBlack, 0.12);
}

QColor guildAccentSoft(const Guild &guild, const ThemeTokens &tokens) {
    return withAlpha(guildAccent(guild, tokens), tokens.isDark() ? 0.16 : 0.12);
}

QString guildBadgeText(qint64 count, bool at) {
    // Mentions have no upper cap: 1 gives "@" and 120 gives "@120", while a plain count of 120
    // gives "99+".
    if (at) return count < 2 ? QStringLiteral("@") : QStringLiteral("@") + QString::number(count);
    return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

// ---- The dialog frame --------------------------------------------------------------------------

namespace guild_kit {

void seeThrough(QWidget *w) {
    QPalette palette = w->palette();
    palette.setBrush(QPalette::Window, Qt::transparent);
    palette.setBrush(QPalette::Base, Qt::transparent);
    w->setPalette(palette);
    w->setAutoFillBackground(false);
}

GlassPanelArgs panelArgs(const ThemeTokens &t) {
    const double pad = guildsm::kDialogPadding;
    return GlassPanelArgs{.color = t.panelStrong,
                          .radius = guildsm::kDialogRadius,
                          .borderColor = t.kitHairline,
                          .shadows = t.bigShadow,
                          .padding = QMarginsF(pad, pad, pad, pad)};
}

}  // namespace guild_kit

GuildDialog::GuildDialog(AppState &state, QString barrierLabel, double width, double maxHeightFraction, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _barrierLabel(std::move(barrierLabel)),
      _width(width),
      _maxHeightFraction(maxHeightFraction) {
    setObjectName(QStringLiteral("GuildDialog"));
    setAccessibleName(_barrierLabel);
    setFocusPolicy(Qt::StrongFocus);
    _scroll = new QScrollArea;
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    guild_kit::seeThrough(_scroll);
    guild_kit::seeThrough(_scroll->viewport());
    _panel = new GlassPanel(guild_kit::panelArgs(*state.tokens()), _scroll, this);
    _panelOpacity = new QGraphicsOpacityEffect(_panel);
    _panel->setGraphicsEffect(_panelOpacity);
    _fade.setDuration(guildsm::kDialogFadeMs);
    _fade.setStartValue(0.0);
    _fade.setEndValue(1.0);
    _fade.setEasingCurve(QEasingCurve::OutCubic);
    // The barrier is painted by this widget, outside the panel's opacity effect, so it needs its
    // own repaint at each step of the fade.
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _panelOpacity->setOpacity(v.toDouble());
        update();
    });
    // Starting at zero keeps the panel from flashing before the fade and tells showEvent that the
    // fade has yet to run.
    _panelOpacity->setOpacity(0.0);
    watchTokens(this, state, [this](const ThemeTokens &t) {
        _panel->setArgs(guild_kit::panelArgs(t));
        update();
    });
}

void GuildDialog::setContent(QWidget *content) {
    _content = content;
    _scroll->setWidget(content);
    // Must follow setWidget, because QScrollArea turns on the content's autoFillBackground there,
    // which would cover the glass.
    guild_kit::seeThrough(content);
    _layout();
}

QRect GuildDialog::panelRect() const { return _panel->geometry(); }

void GuildDialog::close() {
    if (_closed) return;
    // Set before the pop, so a close() that arrives while the route is being removed returns at
    // once.
    _closed = true;
    if (RootNavigator *navigator = RootNavigator::of(this); navigator && navigator->routeIndexOf(this) > 0)
        navigator->maybePop();
}

void GuildDialog::_layout() {
    const double edge = guildsm::kDialogEdge;
    // With a width of 320, an 800 px window gives 320 and a 300 px window gives 300 - 32 = 268;
    // the outer max stops a tiny window from giving a negative width.
    const double w = std::max(0.0, std::min(_width, width() - 2 * edge));
    const double chrome = 2 * guildsm::kDialogPadding + 2 * GlassPanel::kBorderWidth;
    double contentH = 0;
    if (_content) {
        const int inner = int(std::max(0.0, w - chrome));
        contentH = _content->hasHeightForWidth() ? _content->heightForWidth(inner) : _content->sizeHint().height();
    }
    // The tighter limit wins: in a 600 px high window a fraction of 0.7 caps the panel at 420, and
    // a fraction of 1.0 at 600 - 32 = 568. Taller content scrolls.
    const double cap = std::min(height() * _maxHeightFraction, height() - 2 * edge);
    const double h = std::max(0.0, std::min(contentH + chrome, cap));
    _panel->setGeometry(int((width() - w) / 2), int((height() - h) / 2), int(w), int(h));
}

void GuildDialog::resizeEvent(QResizeEvent *) { _layout(); }

void GuildDialog::showEvent(QShowEvent *) {
    _layout();
    // Being shown again neither restarts a running fade nor replays a finished one.
    if (_fade.state() == QAbstractAnimation::Running || _panelOpacity->opacity() >= 1.0) return;
    if (_state.settings.reduceMotion) {
        _panelOpacity->setOpacity(1.0);
        update();
        return;
    }
    _fade.start();
}

void GuildDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), scaledAlpha(_state.tokens()->scrim, _panelOpacity->opacity()));
}

void GuildDialog::mousePressEvent(QMouseEvent *event) {
    if (!_panel->geometry().contains(event->position().toPoint())) close();
}

void GuildDialog::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool openGuildDialog(QWidget *context, GuildDialog *dialog) {
    RootNavigator *navigator = context ? RootNavigator::of(context) : nullptr;
    if (!navigator) {
        // The dialog is taken over even on failure, so the caller must not touch its pointer after
        // false.
        delete dialog;
        return false;
    }
    // Runs on the next event loop turn, after the push below, and leaves the focus alone if a
    // child has already claimed it. With the dialog as context, the call is dropped if the dialog
    // is destroyed first.
    QTimer::singleShot(0, dialog, [dialog] {
        if (!dialog->focusWidget()) dialog->setFocus();
    });
    // The push completes when the route pops; nothing waits for it.
    navigator->push(dialog, RootNavigator::RouteKind::popup);
    return true;
}

GuildDialogColumn::GuildDialogColumn(int spacing, QWidget *parent)
    : QWidget(parent) {
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(spacing);
}

void GuildDialogColumn::add(QWidget *w) { _layout->addWidget(w); }

void GuildDialogColumn::addSpacing(int size) { _layout->addSpacing(size); }

int GuildDialogColumn::heightForWidth(int width) const { return _layout->totalHeightForWidth(width); }

QSize GuildDialogColumn::sizeHint() const { return _layout->totalSizeHint(); }
