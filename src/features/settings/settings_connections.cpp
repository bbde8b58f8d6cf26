// The connections section: the now-live card over the user's own activity, and the switches of
// the activity sources and of the detected applications.

#include "features/settings/connections_section.h"
#include "features/settings/connections_tokens.h"
#include "features/settings/settings_internal.h"
#include "l10n/l10n.h"
#include "state/activity_state.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "util/activity_art.h"
#include "util/text_style.h"
#include "widgets/kit_form.h"
#include "widgets/kit_rows.h"
#include "widgets/kit_style.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace settings {

namespace {

using l10n::tr;

// The paddings and the tile give the card its fixed height, and paintEvent lays out the text from
// the same numbers. The three text lines are centred against the tile, so larger font sizes or
// gaps need room within kTile.
constexpr double kPad = 14;
constexpr double kTile = 58;
constexpr double kTileRadius = 12;
constexpr double kIcon = 30;
constexpr double kDot = 7;
constexpr double kDotGap = 6;
constexpr double kStatusSize = 11;
constexpr double kStatusSpacing = 0.8;
constexpr double kHeadlineGap = 5;
constexpr double kHeadlineSize = 16.5;
constexpr double kLineGap = 2;
constexpr double kLineSize = 13.5;
constexpr int kAnimationMs = 300;

constexpr auto kAntenna = "M12 12v9M8.5 8.5a5 5 0 0 1 7 0M5.6 5.6a9 9 0 0 1 12.8 0M12 12h.01";
constexpr auto kMusic = "M9 18V5l11-2v13M9 18a3 3 0 1 1-6 0 3 3 0 0 1 6 0zM20 16a3 3 0 1 1-6 0 3 3 0 0 1 6 0z";
constexpr auto kPlay = "M7 4l13 8-13 8z";
constexpr auto kGamepad =
    "M6 8h12a4 4 0 0 1 4 4v2a3 3 0 0 1-5.4 1.8L15 14H9l-1.6 1.8A3 3 0 0 1 2 14v-2a4 4 0 0 1 4-4zM7 11v3M5.5 12.5h3M16 "
    "12h.01M18 13h.01";
constexpr auto kHeadphones = "M4 15v-3a8 8 0 0 1 16 0v3M4 15h3v5H4zM17 15h3v5h-3z";

// The antenna leaves the switch and is returned after it, so it also serves as the fallback.
const char *iconPath(NowLiveIcon icon) {
    switch (icon) {
    case NowLiveIcon::music: return kMusic;
    case NowLiveIcon::play: return kPlay;
    case NowLiveIcon::gamepad: return kGamepad;
    case NowLiveIcon::antenna: break;
    }
    return kAntenna;
}

// Mixes channel by channel: over * alpha + under * (1 - alpha). With over at 1, under at 0.5 and
// alpha 0.2 a channel becomes 0.2 + 0.4 = 0.6. The result keeps the alpha of the lower colour, so
// a translucent surface stays as translucent as it was.
QColor blend(const QColor &over, double alpha, const QColor &under) {
    const auto mix = [alpha](double a, double b) { return a * alpha + b * (1 - alpha); };
    return QColor::fromRgbF(float(mix(over.redF(), under.redF())), float(mix(over.greenF(), under.greenF())),
                            float(mix(over.blueF(), under.blueF())), under.alphaF());
}

// Holds what the switches show, and the defaulted comparison covers every field. A new switch
// needs its value here, or the rows will not be rebuilt when it changes. The locale version is
// included because the captions are translated while the rows are built.
struct SourcesSlice {
    bool media = true;
    bool games = false;
    QList<DetectedApp> apps;
    qint64 localeVersion = 0;
    bool operator==(const SourcesSlice &) const = default;
};

}  // namespace

// The cases are tried in order: no activity or an empty kind, listening, watching, and whatever is
// left counts as playing. A missing title is replaced by the application name in the headline.
// When listening without an artist the line names the application: title "Song" and application
// "Player" give "Song" over "Слушает Player".
NowLiveText nowLiveText(const std::optional<Activity> &activity) {
    if (!activity || activity->kind.isEmpty())
        return {false, l10n::tr("Ничего не транслируется"), l10n::tr("Включите источник ниже"), NowLiveIcon::antenna};
    const QString app = activity->appName();
    const QString headline = activity->title.isEmpty() ? app : activity->title;
    if (activity->isListening())
        return {true, headline,
                l10n::tr("Слушает") + QLatin1Char(' ') + (activity->artist.isEmpty() ? app : activity->artist),
                NowLiveIcon::music};
    if (activity->isWatching())
        return {true, headline, l10n::tr("Смотрит") + QLatin1Char(' ') + app, NowLiveIcon::play};
    // A game may come without an application name; the title then stands in for it, so the line
    // does not end after the verb.
    return {true, headline, l10n::tr("Играет в") + QLatin1Char(' ') + (app.isEmpty() ? activity->title : app),
            NowLiveIcon::gamepad};
}

// ---- NowLiveCard --------------------------------------------------------------------------------

NowLiveCard::NowLiveCard(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The animation value is the strength of the live wash alone, from 0 (idle) to 1. The texts
    // and the tile take their state from _text and change at once.
    _liveness.setStartValue(0.0);
    _liveness.setEndValue(1.0);
    _liveness.setDuration(kAnimationMs);
    _liveness.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_liveness, &QVariantAnimation::valueChanged, this, [this] { update(); });
    watchTokens(this, state);
    // Only the own activity: the card follows nothing else of the state.
    connect(&state.activity(), &ActivityState::changed, this, [this] {
        // The signal covers more than the own activity, so the comparison with the stored copy
        // keeps other changes from reloading and repainting the card.
        if (_state.activity().own() != _own) _refresh();
    });
    _own = state.activity().own();
    _refresh();
    // _refresh may just have started the fade. Moving the clock to 300 of 300 ms for a live
    // activity, or to 0 otherwise, makes the card open in its final state instead of fading in.
    _liveness.setCurrentTime(_text.live ? kAnimationMs : 0);
}

// Takes the own activity from the state again and derives the text, the fade and the cover from
// it. The old live flag has to be read before _text is replaced. The fade runs when that flag
// flips, so going from one song to the next leaves the wash as it is.
void NowLiveCard::_refresh() {
    _own = _state.activity().own();
    const bool wasLive = _text.live;
    _text = nowLiveText(_own);
    if (_text.live != wasLive) kitRunTowards(_liveness, _text.live, _state);
    _loadCover(_own ? _own->art : QString());
    update();
}

// _coverArt remembers which art was asked for last. It stops the same art from being decoded
// twice, and lets a late result see that it is out of date. While a new cover is being decoded the
// previous one stays on the tile; art without readable bytes clears it, and the icon is drawn
// instead.
void NowLiveCard::_loadCover(const QString &art) {
    if (art == _coverArt) return;
    _coverArt = art;
    const std::optional<QByteArray> bytes = activityart::bytesOf(art);
    if (!bytes) {
        _cover = QImage();
        return;
    }
    // The decode size is in device pixels and rounded up, so the tile is not filled from a smaller
    // picture: at a scale of 1.25, 58 * 1.25 = 72.5 becomes 73.
    const int pixels = int(std::ceil(kTile * devicePixelRatioF()));
    activityart::decodeCoveringLater(*bytes, pixels, this, [this, art](const QImage &cover) {
        if (art != _coverArt) return;  // a newer cover was asked for meanwhile
        _cover = cover;
        update();
    });
}

// The height does not depend on the width: 14 * 2 + 58 = 86. Long texts are elided and do not
// wrap.
int NowLiveCard::heightForWidth(int) const { return int(kPad * 2 + kTile); }
QSize NowLiveCard::sizeHint() const { return {320, heightForWidth(320)}; }

void NowLiveCard::changeEvent(QEvent *event) {
    // The translated texts are stored in _text, so a repaint alone would keep the old language.
    if (event->type() == QEvent::LanguageChange) _refresh();
    QWidget::changeEvent(event);
}

void NowLiveCard::paintEvent(QPaintEvent *) {
    const auto tokens = _state.tokens();
    const ThemeTokens &t = *tokens;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double live = _liveness.currentValue().toDouble();

    if (live > 0) {
        const QColor surface = kitSurface(t);
        QLinearGradient wash(rect().topLeft(), rect().bottomRight());
        // The live colour is first mixed into the card's surface, then the alpha is scaled by the
        // fade. At a fade of 0 the wash is not there, and at 1 it has the surface's own alpha.
        QColor from = blend(connectionsm::kLive, connectionsm::kLiveWashFrom, surface);
        QColor to = blend(connectionsm::kLive, connectionsm::kLiveWashTo, surface);
        from.setAlphaF(from.alphaF() * float(live));
        to.setAlphaF(to.alphaF() * float(live));
        wash.setColorAt(0, from);
        wash.setColorAt(1, to);
        p.fillRect(rect(), wash);
    }

    const QRectF tile(kPad, kPad, kTile, kTile);
    QPainterPath clip;
    clip.addRoundedRect(tile, kTileRadius, kTileRadius);
    p.save();
    p.setClipPath(clip);
    if (!_cover.isNull()) {
        // The cover is scaled until it fills the tile, then centred, and the clip cuts off the
        // rest. A picture of 200 by 100 becomes 116 by 58, losing 29 on the left and on the right.
        const QSizeF shown = QSizeF(_cover.size()).scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(tile.center() - QPointF(shown.width() / 2, shown.height() / 2), shown), _cover);
    } else {
        QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
        fill.setColorAt(0, _text.live ? connectionsm::kLiveTileTop : connectionsm::kIdleTileTop);
        fill.setColorAt(1, _text.live ? connectionsm::kLiveTileBottom : connectionsm::kIdleTileBottom);
        p.fillRect(tile, fill);
        const QRectF icon(tile.center() - QPointF(kIcon / 2, kIcon / 2), QSizeF(kIcon, kIcon));
        SvgIcon::paint(
            p, icon,
            {.path = QString::fromLatin1(iconPath(_text.icon)), .size = kIcon, .color = connectionsm::kTileIcon});
    }
    p.restore();

    // The text starts at 14 + 58 + 14 = 86. On a card 320 wide this leaves 320 - 86 - 14 = 220 for
    // it; on a very narrow card the width stops at 0 instead of going negative.
    const double x = tile.right() + kPad;
    const double width = std::max(0.0, this->width() - x - kPad);
    const QColor soft = kitSoftText(t);
    const QColor status = _text.live ? connectionsm::kLive : soft;
    QFont statusFont = ts(status, {.size = kStatusSize, .weight = 700, .letterSpacing = kStatusSpacing}).font();
    const QFontMetricsF statusMetrics(statusFont);
    const QFont headlineFont = ts(t.text, {.size = kHeadlineSize, .weight = 600}).font();
    const QFontMetricsF headlineMetrics(headlineFont);
    const QFont lineFont = ts(soft, {.size = kLineSize}).font();
    const QFontMetricsF lineMetrics(lineFont);
    // The three line heights and two gaps form one block, centred on the tile. Heights of 13, 20
    // and 16 give 13 + 5 + 20 + 2 + 16 = 56, so the block starts 1 below the tile's top, at y =
    // 15.
    const double block =
        statusMetrics.height() + kHeadlineGap + headlineMetrics.height() + kLineGap + lineMetrics.height();
    double y = tile.top() + (kTile - block) / 2;

    p.setPen(Qt::NoPen);
    p.setBrush(status);
    p.drawEllipse(QRectF(x, y + (statusMetrics.height() - kDot) / 2, kDot, kDot));
    p.setFont(statusFont);
    p.setPen(status);
    // The dot and its gap take 13 of the width, so of 220 the status text gets 207. It is put in
    // capitals before eliding because the capitals are what must fit.
    const QString statusText = statusMetrics.elidedText(l10n::tr("Сейчас в профиле").toUpper(), Qt::ElideRight,
                                                        std::max(0.0, width - kDot - kDotGap));
    // Drawing text at a point places its baseline there, hence the ascent added to the top of the
    // line here and in the two lines below.
    p.drawText(QPointF(x + kDot + kDotGap, y + statusMetrics.ascent()), statusText);
    y += statusMetrics.height() + kHeadlineGap;

    p.setFont(headlineFont);
    p.setPen(t.text);
    p.drawText(QPointF(x, y + headlineMetrics.ascent()),
               headlineMetrics.elidedText(_text.headline, Qt::ElideRight, width));
    y += headlineMetrics.height() + kLineGap;

    p.setFont(lineFont);
    p.setPen(soft);
    p.drawText(QPointF(x, y + lineMetrics.ascent()), lineMetrics.elidedText(_text.line, Qt::ElideRight, width));
}

// ---- The section --------------------------------------------------------------------------------

QWidget *connectionsSection(AppState &state) {
    auto *page = new QWidget;
    page->setAttribute(Qt::WA_TranslucentBackground);
    auto *lines = new QVBoxLayout(page);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    AppState *app = &state;
    auto *title = new KitTitle(state, l10n::tr("Подключения"));
    auto *card = new NowLiveCard(state);
    auto *footer = new KitFooter(state, l10n::tr("Это видят собеседники в вашем профиле и в списке чатов."));
    lines->addWidget(new KitForm(state, {title, card, footer}));

    // The switches build anew whenever what they show changes; the card above keeps its state.
    auto *sources = new QWidget;
    sources->setAttribute(Qt::WA_TranslucentBackground);
    auto *sourceLines = new QVBoxLayout(sources);
    sourceLines->setContentsMargins(0, 0, 0, 0);
    lines->addWidget(sources);
    // The callback can outlive neither widget unnoticed: it checks the container before touching
    // its layout, and the title separately, since the title lives in another form.
    QPointer<QWidget> guard(sources);
    QPointer<KitTitle> titleGuard(title);
    observeSlice(
        sources, &state,
        [](const AppState &s) {
            return SourcesSlice{s.language.shareMedia, s.language.shareGames, s.language.detectedApps,
                                s.language.localeVersion};
        },
        [guard, titleGuard, app, sourceLines](const SourcesSlice &slice) {
            if (!guard) return;
            if (titleGuard) titleGuard->setTitle(l10n::tr("Подключения"));
            // Removes the old form before the new one is added. Deleting the layout item does not
            // delete its widget, so the widget is released separately, and with a delay, because
            // the change may come from a switch in that very form whose handler is still running.
            while (QLayoutItem *item = sourceLines->takeAt(0)) {
                if (QWidget *old = item->widget()) old->deleteLater();
                delete item;
            }
            QPointer<AppState> self(app);
            // Makes the handler for one source. The name is kept as a bare pointer, so it has to
            // be a string literal. These names are ids for toggleSource and must not be
            // translated.
            auto source = [self](const char *name) {
                return [self, name](bool on) {
                    if (self) self->toggleSource(QString::fromLatin1(name), on);
                };
            };
            QList<QWidget *> rows{
                new KitCaption(*app, l10n::tr("Источники")),
                new KitToggle(*app, l10n::tr("Музыка и видео"), slice.media, source("spotify"),
                              QString::fromLatin1(kHeadphones), connectionsm::kLive),
                new KitToggle(*app, l10n::tr("Игры и приложения"), slice.games, source("games"),
                              QString::fromLatin1(kGamepad), connectionsm::kGamesPlate),
                new KitFooter(*app, l10n::tr("Любое медиа из системного «Сейчас играет»") + QStringLiteral(". ") +
                                        l10n::tr("Игры и приложения · десктоп") + QLatin1Char('.')),
            };
            // Without detected applications the caption is left out too, so no empty group
            // appears.
            if (!slice.apps.isEmpty()) {
                rows << new KitCaption(*app, l10n::tr("Обнаруженные приложения и игры"));
                for (const DetectedApp &detected : slice.apps) {
                    // The id is copied because the handler runs long after the slice that
                    // `detected` refers to is gone.
                    const QString id = detected.id;
                    rows << new KitToggle(
                        *app, detected.name, detected.enabled,
                        [self, id](bool on) {
                            if (self) self->setAppEnabled(id, on);
                        },
                        QString::fromLatin1(kGamepad), connectionsm::kAppPlate);
                }
            }
            sourceLines->addWidget(new KitForm(*app, rows));
        });
    // The page has no parent yet; the layout it is put into takes it over, as the content area of
    // the desktop window does.
    return page;
}

}  // namespace settings
