/*
 * Shows release news as a column of cards and opens an item as an article panel that grows out of
 * a given rectangle, or offers a context menu for it. The panel rebuilds its cards when the items
 * change, and a card reports its global rectangle through callbacks when it is opened. Menu and
 * article are child widgets laid over the whole window: showing them starts a 0 to 1 animation,
 * closing runs it back from where it stands, and they delete themselves at the end. Hover fades
 * and both popups jump to their end state when the app state asks for reduced motion.
 */
#include "features/auth/news_corner.h"

#include "features/auth/auth_decorations.h"
#include "features/auth/auth_metrics.h"
#include "features/auth/markdown_preview.h"
#include "l10n/l10n.h"
#include "platform/clipboard/clipboard.h"
#include "state/app_state.h"
#include "util/text_style.h"
#include "widgets/svg_icon.h"

#include <QDateTime>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

const QString kRefreshIcon = QStringLiteral("M20 12a8 8 0 1 1-2.34-5.66M20 4v4h-4");
const QString kCloseIcon = QStringLiteral("M6 6l12 12M18 6 6 18");
const QString kOpenIcon = QStringLiteral("M14 4h6v6M20 4l-9 9M18 14v5a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1h5");
const QString kLinkIcon = QStringLiteral(
    "M10 14a4 4 0 0 0 5.66 0l3-3a4 4 0 0 0-5.66-5.66l-1 1M14 10a4 4 0 0 0-5.66 0l-3 3a4 4 0 0 0 5.66 5.66l1-1");

// Clamps because callers pass products of a constant and an animated value, and setAlphaF expects
// 0 to 1.
QColor white(double a) {
    QColor c = authm::kWhite;
    c.setAlphaF(std::clamp(a, 0.0, 1.0));
    return c;
}

// Gives nothing for blank or unreadable text; fmtDate and fmtFull then show the text as it came.
std::optional<QDate> calendarDate(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    const QDate date = QDate::fromString(trimmed, Qt::ISODate);
    if (date.isValid()) return date;
    const QDateTime at = QDateTime::fromString(trimmed, Qt::ISODate);
    if (at.isValid()) return at.toLocalTime().date();
    return std::nullopt;
}

// A hover value animated towards 1 or 0 (jumping under reduced motion).
void runHover(QVariantAnimation &fade, QWidget *view, bool on, int durationMs) {
    // Read before the ends are changed, since setting them can recompute the current value. A
    // pointer that leaves halfway through the fade thus fades back from there instead of flashing
    // to full first.
    const double from = fade.currentValue().isValid() ? fade.currentValue().toDouble() : 0.0;
    fade.stop();
    if (newscorner::motionReducedFor(view)) {
        // Both ends get the target, so whatever progress the animation reports, its value is the
        // final one.
        fade.setStartValue(on ? 1.0 : 0.0);
        fade.setEndValue(on ? 1.0 : 0.0);
        fade.setDuration(0);
    } else {
        fade.setStartValue(from);
        fade.setEndValue(on ? 1.0 : 0.0);
        fade.setDuration(durationMs);
    }
    fade.start();
}

// An animation that has never run has no valid value and counts as 0, the state at rest.
double valueOf(const QVariantAnimation &animation) {
    const QVariant v = animation.currentValue();
    return v.isValid() ? v.toDouble() : 0.0;
}

QLabel *plainLabel(const QString &text, const TextStyle &style, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    // QLabel would otherwise guess the format and could render a news title containing tags as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(style.font());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    label->setPalette(palette);
    return label;
}

}  // namespace

namespace newscorner {

// Day and short month: "2024-03-05" becomes "5 мар". Month numbers start at 1, hence the - 1 for
// the table.
QString fmtDate(const QString &date) {
    const auto d = calendarDate(date);
    if (!d) return date;
    static const char *const months[] = {"янв", "фев", "мар", "апр", "мая", "июн",
                                         "июл", "авг", "сен", "окт", "ноя", "дек"};
    return QString::number(d->day()) + QLatin1Char(' ') + QString::fromUtf8(months[d->month() - 1]);
}

// The long form with the year: "2024-03-05" becomes "5 марта 2024". The names are in the genitive,
// as Russian needs after a day number.
QString fmtFull(const QString &date) {
    const auto d = calendarDate(date);
    if (!d) return date;
    static const char *const months[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                         "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    return QString::number(d->day()) + QLatin1Char(' ') + QString::fromUtf8(months[d->month() - 1]) + QLatin1Char(' ') +
           QString::number(d->year());
}

QSize contextMenuSize(int itemCount) {
    return {authm::kMenuWidth, authm::kMenuRow * itemCount + 2 * authm::kMenuPadding};
}

// Opens right and down from the pointer, and flips to the other side on an axis where it would
// overflow. A menu 200 wide at x 900 in a window 1000 wide would reach 1100, so it starts at 700.
// The clamp afterwards keeps it off the edges.
QPoint contextMenuPosition(QPoint pointer, QSize screen, int itemCount) {
    const QSize size = contextMenuSize(itemCount);
    int x = pointer.x();
    int y = pointer.y();
    if (screen.width() < x + size.width()) x -= size.width();
    if (screen.height() < y + size.height()) y -= size.height();
    const int edge = authm::kMenuEdge;
    // A screen smaller than the menu keeps it at the top-left edge rather than off screen.
    x = std::max(edge, std::min(x, screen.width() - size.width() - edge));
    y = std::max(edge, std::min(y, screen.height() - size.height() - edge));
    return {x, y};
}

// Centred in the view. The width is a share held between a minimum and a maximum; the height is a
// plain share.
QRectF articleTargetRect(QSizeF view) {
    const double width = std::clamp(authm::kArticleWidthShare * view.width(), double(authm::kArticleMinWidth),
                                    double(authm::kArticleMaxWidth));
    const double height = authm::kArticleHeightShare * view.height();
    return {(view.width() - width) / 2, (view.height() - height) / 2, width, height};
}

// Moves the edges, not position and size: t 0 gives the origin, t 1 the target, and a left edge
// going from 100 to 300 stands at 200 halfway.
QRectF articleRectAt(const QRectF &origin, const QRectF &target, double t) {
    const auto lerp = [t](double a, double b) { return a + (b - a) * t; };
    return QRectF(QPointF(lerp(origin.left(), target.left()), lerp(origin.top(), target.top())),
                  QPointF(lerp(origin.right(), target.right()), lerp(origin.bottom(), target.bottom())));
}

// Takes ownership of the route: it becomes a child of the window, or is deleted at once when there
// is no `from`.
void pushPopupRoute(QWidget *from, QWidget *route) {
    QWidget *host = from ? from->window() : nullptr;
    if (!host) {
        delete route;
        return;
    }
    route->setParent(host);
    // Set before show(), because the show event starts the opening, which needs the final size.
    // Showing must also come after setParent, which hides a widget.
    route->setGeometry(host->rect());
    route->show();
    route->raise();
    // Without the focus the route would not receive the Escape key that closes it.
    route->setFocus(Qt::PopupFocusReason);
}

// Without a view or an app state, motion counts as allowed.
bool motionReducedFor(const QWidget *view) {
    const AppState *state = view ? AppState::of(view) : nullptr;
    return state && state->motionReduced();
}

}  // namespace newscorner

// ---- IconBtn -----------------------------------------------------------------------------------

IconBtn::IconBtn(QString iconPath, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent),
      _icon(std::move(iconPath)),
      _onTap(std::move(onTap)) {
    setFixedSize(authm::kIconBox, authm::kIconBox);
    setCursor(Qt::PointingHandCursor);
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

QSize IconBtn::sizeHint() const { return {authm::kIconBox, authm::kIconBox}; }

void IconBtn::enterEvent(QEnterEvent *) {
    _hover = true;
    runHover(_fade, this, true, authm::kIconHoverMs);
}

void IconBtn::leaveEvent(QEvent *) {
    _hover = false;
    runHover(_fade, this, false, authm::kIconHoverMs);
}

// The tap counts on release inside the box, so dragging off the button before letting go cancels
// it.
void IconBtn::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

void IconBtn::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double h = valueOf(_fade);
    p.setPen(Qt::NoPen);
    p.setBrush(white(authm::kIconHoverFill * h));
    p.drawRoundedRect(QRectF(rect()), authm::kIconRadius, authm::kIconRadius);
    const double s = authm::kIconSize;
    // The icon switches to full white at once with _hover, while the fill behind it follows the
    // fade.
    SvgIcon::paint(p, QRectF((width() - s) / 2, (height() - s) / 2, s, s),
                   {.path = _icon, .size = s, .color = white(_hover ? 1.0 : authm::kIconRestAlpha), .strokeWidth = 2});
}

// ---- ModalAction -------------------------------------------------------------------------------

ModalAction::ModalAction(QString label, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent),
      _label(std::move(label)),
      _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

// Leaves 14 on either side of the label and 8 above and below: a text 60 by 17 gives 88 by 33. The
// font must match the one in paintEvent, or the label no longer fits its box.
QSize ModalAction::sizeHint() const {
    const QFontMetricsF metrics(ts(authm::kWhite, {.size = authm::kActionSize, .weight = authm::kActionWeight}).font());
    return QSizeF(metrics.horizontalAdvance(_label) + 28, metrics.height() + 16).toSize();
}

void ModalAction::enterEvent(QEnterEvent *) {
    _hover = true;
    runHover(_fade, this, true, authm::kIconHoverMs);
}

void ModalAction::leaveEvent(QEvent *) {
    _hover = false;
    runHover(_fade, this, false, authm::kIconHoverMs);
}

void ModalAction::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

void ModalAction::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double h = valueOf(_fade);
    p.setPen(QPen(white(authm::kActionBorder), 1));
    // The fill is present at rest and doubles at full hover, as h goes from 0 to 1.
    p.setBrush(white(authm::kActionFill * (1 + h)));
    // Half a pixel inwards, so the one pixel border lies within the widget instead of being
    // clipped at its edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), authm::kActionRadius, authm::kActionRadius);
    const TextStyle style = ts(authm::kWhite, {.size = authm::kActionSize, .weight = authm::kActionWeight});
    p.setFont(style.font());
    p.setPen(style.color);
    p.drawText(rect(), Qt::AlignCenter, _label);
}

// ---- ContextMenuRoute --------------------------------------------------------------------------

ContextMenuRoute::ContextMenuRoute(QPoint position, QSize screenSize, QList<CtxItem> items, QWidget *parent)
    : QWidget(parent),
      _items(std::move(items)) {
    setObjectName(QStringLiteral("ContextMenuRoute"));
    // Move events must arrive with no button held, or rows would not light up under the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // `position` and `screenSize` are in window coordinates. The menu's place is fixed here,
    // before the route has a parent or a size of its own.
    _menu = QRect(newscorner::contextMenuPosition(position, screenSize, static_cast<int>(_items.size())),
                  newscorner::contextMenuSize(static_cast<int>(_items.size())));
    _route.setStartValue(0.0);
    _route.setEndValue(1.0);
    _route.setDuration(authm::kMenuMs);
    connect(&_route, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _shown = value.toDouble();
        update();
    });
    connect(&_route, &QVariantAnimation::finished, this, [this] {
        // The signal also comes at the end of the opening, so _closing tells the two apart.
        if (_closing) deleteLater();
    });
    connect(&_rowFade, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void ContextMenuRoute::showEvent(QShowEvent *) {
    // The opening plays once; a later show event, as after the window was hidden, leaves the menu
    // as it is.
    if (_started) return;
    _started = true;
    if (newscorner::motionReducedFor(this)) {
        _shown = 1;
        update();
        return;
    }
    _route.start();
}

// Inset by 6 at the sides and by 1 above and below, which leaves a gap of 2 between rows. A point
// in the gap belongs to no row, so _rowAt gives -1 there.
QRect ContextMenuRoute::rowRect(int index) const {
    return QRect(_menu.left() + 6, _menu.top() + authm::kMenuPadding + index * authm::kMenuRow + 1, _menu.width() - 12,
                 authm::kMenuRow - 2);
}

int ContextMenuRoute::_rowAt(QPoint point) const {
    for (int i = 0; i < _items.size(); ++i)
        if (rowRect(i).contains(point)) return i;
    return -1;
}

// Further calls do nothing, so a press outside, Escape and a chosen row may follow one another
// freely. Deletion is left to the event loop, because the call often comes from the route's own
// event handler.
void ContextMenuRoute::close() {
    if (_closing) return;
    _closing = true;
    // The fading menu lets clicks through to the window beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (newscorner::motionReducedFor(this)) {
        hide();
        deleteLater();
        return;
    }
    // Copied first: the valueChanged handler writes _shown, and changing the animation's ends may
    // trigger it.
    const double from = _shown;
    _route.stop();
    _route.setStartValue(from);
    _route.setEndValue(0.0);
    // Scaled to how far the menu had opened, so one closed at 0.5 takes half the time.
    _route.setDuration(std::max(1, static_cast<int>(authm::kMenuMs * from)));
    _route.start();
}

void ContextMenuRoute::mouseMoveEvent(QMouseEvent *event) {
    const int row = _rowAt(event->position().toPoint());
    // Moving within one row must not restart its fade.
    if (row == _hover) return;
    _hover = row;
    setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // One fade serves all rows: the new row lights up from 0, while the one just left loses its
    // highlight at once.
    _rowFade.stop();
    _rowFade.setStartValue(0.0);
    _rowFade.setEndValue(1.0);
    _rowFade.setDuration(newscorner::motionReducedFor(this) ? 0 : authm::kMenuRowHoverMs);
    _rowFade.start();
}

void ContextMenuRoute::mousePressEvent(QMouseEvent *event) {
    // A press outside the menu closes it; inside, the release decides.
    if (!_menu.contains(event->position().toPoint())) close();
}

void ContextMenuRoute::mouseReleaseEvent(QMouseEvent *event) {
    // A release in the padding or between rows keeps the menu open, since the press there was
    // inside it.
    if (_closing || event->button() != Qt::LeftButton) return;
    const int row = _rowAt(event->position().toPoint());
    if (row < 0) return;
    // Copied out of _items so that the call doesn't depend on the route any more. It runs after
    // close(), so whatever the action opens finds the menu already on its way out.
    const std::function<void()> action = _items.at(row).onTap;
    close();
    if (action) action();
}

void ContextMenuRoute::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ContextMenuRoute::paintEvent(QPaintEvent *) {
    const double t = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(_shown);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Opacity follows the raw progress, while the scale uses the eased value.
    p.setOpacity(std::clamp(_shown, 0.0, 1.0));
    const double scale = authm::kMenuScaleFrom + (1 - authm::kMenuScaleFrom) * t;
    // Moving the corner to the origin, scaling and moving back keeps the menu's top-left corner in
    // place while it grows.
    p.translate(_menu.topLeft());
    p.scale(scale, scale);
    p.translate(-_menu.topLeft());
    p.setPen(QPen(white(authm::kMenuBorder), 1));
    p.setBrush(authm::kMenuFill);
    p.drawRoundedRect(QRectF(_menu).adjusted(0.5, 0.5, -0.5, -0.5), authm::kMenuRadius, authm::kMenuRadius);
    const TextStyle label = ts(authm::kWhite, {.size = authm::kMenuLabelSize});
    for (int i = 0; i < _items.size(); ++i) {
        const QRect row = rowRect(i);
        if (i == _hover) {
            p.setPen(Qt::NoPen);
            p.setBrush(white(authm::kMenuRowHover * valueOf(_rowFade)));
            p.drawRoundedRect(QRectF(row), authm::kMenuRowRadius, authm::kMenuRowRadius);
        }
        const double icon = authm::kMenuIcon;
        const QRectF iconRect(row.left() + 12, row.center().y() - icon / 2 + 0.5, icon, icon);
        SvgIcon::paint(p, iconRect, {.path = _items[i].icon, .size = icon, .color = white(0.8), .strokeWidth = 2});
        p.setFont(label.font());
        p.setPen(label.color);
        // The label begins 10 after the icon and ends 12 before the row's right edge, the same
        // distance the icon keeps on the left.
        p.drawText(QRectF(iconRect.right() + 10, row.top(), row.right() - 12 - iconRect.right() - 10, row.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, _items[i].label);
    }
}

// ---- ArticleContent ----------------------------------------------------------------------------

namespace {

// The hairline under the article header.
class Hairline : public QWidget {
public:
    explicit Hairline(QWidget *parent)
        : QWidget(parent) {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), white(0.08));
    }
};

}  // namespace

// A fixed header over a scrolling body. It paints no background of its own, so the panel drawn by
// ArticleMorphRoute shows through; that is why the viewport and the page have their fill switched
// off.
ArticleContent::ArticleContent(NewsItem item, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ArticleContent"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(authm::kArticlePadding, 18, 18, 16);
    row->setSpacing(10);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto *title = plainLabel(item.title, ts(authm::kWhite, {.size = authm::kArticleTitleSize, .weight = 800}), header);
    title->setObjectName(QStringLiteral("ArticleTitle"));
    title->setWordWrap(true);
    titles->addWidget(title);
    if (!item.date.isEmpty()) {
        auto *date = plainLabel(newscorner::fmtFull(item.date),
                                ts(white(authm::kDimAlpha), {.size = authm::kArticleDateSize}), header);
        date->setObjectName(QStringLiteral("ArticleDate"));
        titles->addWidget(date);
    }
    // The titles take the spare width, which keeps the two buttons at the right edge.
    row->addLayout(titles, 1);
    row->addWidget(new ModalAction(
                       l10n::tr("На сайте"), [] { NewsService::openInBrowser(); }, header),
                   0, Qt::AlignVCenter);
    auto *close = new IconBtn(kCloseIcon, onClose, header);
    close->setAccessibleName(l10n::tr("Закрыть"));
    row->addWidget(close, 0, Qt::AlignVCenter);
    column->addWidget(header);
    column->addWidget(new Hairline(this));

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("ArticleScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(authm::kArticlePadding, 16, authm::kArticlePadding, authm::kArticlePadding);
    pageColumn->addWidget(new MarkdownBody(item.body, page));
    // Takes up the leftover height, so a short article stays at the top.
    pageColumn->addStretch();
    scroll->setWidget(page);
    page->setAutoFillBackground(false);  // setWidget turns it on
    column->addWidget(scroll, 1);
}

// ---- ArticleMorphRoute -------------------------------------------------------------------------

ArticleMorphRoute::ArticleMorphRoute(NewsItem item, QRectF originRect, QWidget *parent)
    : QWidget(parent),
      _item(std::move(item)),
      _origin(originRect) {
    setObjectName(QStringLiteral("ArticleMorphRoute"));
    setFocusPolicy(Qt::StrongFocus);
    // The content holds this callback, so it goes through a guarded pointer instead of a bare
    // `this`.
    QPointer<ArticleMorphRoute> self(this);
    _content = new ArticleContent(
        _item,
        [self] {
            if (self) self->close();
        },
        this);
    // _apply looks this effect up to fade the content in; the widget owns it.
    _content->setGraphicsEffect(new QGraphicsOpacityEffect(_content));
    _route.setStartValue(0.0);
    _route.setEndValue(1.0);
    _route.setDuration(authm::kArticleOpenMs);
    _route.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_route, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _t = value.toDouble();
        _apply();
    });
    connect(&_route, &QVariantAnimation::finished, this, [this] {
        if (_closing) deleteLater();
    });
    // Puts the content in its state for the starting t before anything is shown.
    _apply();
}

double ArticleMorphRoute::t() const { return _t; }

// The one source of the panel's place: content geometry, the press test and painting all ask here,
// so they agree at each moment of the animation.
QRectF ArticleMorphRoute::panelRect() const {
    // The origin is global; the route fills the window.
    const QRectF origin(mapFromGlobal(_origin.topLeft().toPoint()), _origin.size());
    return newscorner::articleRectAt(origin, newscorner::articleTargetRect(size()), std::clamp(t(), 0.0, 1.0));
}

void ArticleMorphRoute::showEvent(QShowEvent *) {
    if (_started) return;
    _started = true;
    if (newscorner::motionReducedFor(this)) {
        // The animation is skipped, so _t has to be set and applied by hand.
        _t = 1;
        _apply();
        return;
    }
    _route.start();
}

// Unlike the menu, the route keeps taking the mouse while it shrinks; a press in that time ends at
// the _closing check.
void ArticleMorphRoute::close() {
    if (_closing) return;
    _closing = true;
    if (newscorner::motionReducedFor(this)) {
        hide();
        deleteLater();
        return;
    }
    // Shrinks back along an ease-in curve from wherever the opening got to.
    const double from = _t;
    _route.stop();
    _route.setStartValue(from);
    _route.setEndValue(0.0);
    _route.setEasingCurve(QEasingCurve::InCubic);
    // Proportional to how far it had opened: closed at 0.5, it takes half the closing time, and
    // never less than 1 ms.
    _route.setDuration(std::max(1, static_cast<int>(authm::kArticleCloseMs * from)));
    _route.start();
}

// Must run after each change of _t or of the size, since the content is a child widget and doesn't
// follow the painted panel by itself.
void ArticleMorphRoute::_apply() {
    const QRectF panel = panelRect();
    const double t = this->t();
    // The content waits until the panel has grown past this threshold, then fades in over the
    // rest. With a threshold of 0.4, t 0.7 gives (0.7 - 0.4) / 0.6, an opacity of 0.5.
    const bool showContent = t > authm::kArticleContentFrom;
    _content->setVisible(showContent);
    if (showContent) {
        _content->setGeometry(panel.toAlignedRect());
        if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(_content->graphicsEffect()))
            effect->setOpacity(
                std::clamp((t - authm::kArticleContentFrom) / (1 - authm::kArticleContentFrom), 0.0, 1.0));
    }
    update();
}

void ArticleMorphRoute::resizeEvent(QResizeEvent *) { _apply(); }

void ArticleMorphRoute::mousePressEvent(QMouseEvent *event) {
    // Tested by position, because a press that a child inside the panel leaves unhandled also
    // arrives here.
    if (!panelRect().contains(event->position())) close();
}

void ArticleMorphRoute::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ArticleMorphRoute::paintEvent(QPaintEvent *) {
    const double t = std::clamp(this->t(), 0.0, 1.0);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The scrim goes down first and the panel over it; the content, a child, is drawn on top of
    // both.
    QColor scrim = authm::kScrim;
    scrim.setAlphaF(std::clamp(authm::kArticleScrim * t, 0.0, authm::kArticleScrim));
    p.fillRect(rect(), scrim);
    const double radius = authm::kArticleRadiusFrom + (authm::kArticleRadiusTo - authm::kArticleRadiusFrom) * t;
    QColor fill = authm::kArticleFill;
    // Translucent at the start and fully opaque once t reaches 1.
    fill.setAlphaF(authm::kArticleFillFrom + (1 - authm::kArticleFillFrom) * t);
    p.setPen(QPen(white(authm::kArticleBorder * t), 1));
    p.setBrush(fill);
    p.drawRoundedRect(panelRect().adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// `rect` is in global coordinates, as cardRect returns it; the route maps it into the window
// itself. The returned route belongs to the window and deletes itself after closing.
ArticleMorphRoute *showArticle(QWidget *context, const NewsItem &item, QRect rect) {
    auto *route = new ArticleMorphRoute(item, QRectF(rect));
    newscorner::pushPopupRoute(context, route);
    return route;
}

// ---- NewsCard ----------------------------------------------------------------------------------

NewsCard::NewsCard(NewsItem item, std::function<void(QRect)> onOpen, QWidget *parent)
    : QWidget(parent),
      _item(std::move(item)),
      _onOpen(std::move(onOpen)) {
    setObjectName(QStringLiteral("NewsCard"));
    setCursor(Qt::PointingHandCursor);
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(authm::kCardPadding, authm::kCardPadding, authm::kCardPadding, authm::kCardPadding);
    column->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    auto *title = plainLabel(_item.title, ts(authm::kWhite, {.size = authm::kCardTitleSize, .weight = 700}), this);
    title->setObjectName(QStringLiteral("CardTitle"));
    title->setWordWrap(true);
    // At most two lines: the label's height is capped, the rest cut.
    title->setMaximumHeight(static_cast<int>(std::ceil(QFontMetricsF(title->font()).lineSpacing() * 2)));
    // The labels let the mouse through, so the card alone decides about hover and clicks over its
    // whole area.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    top->addWidget(title, 1);
    if (!_item.date.isEmpty()) {
        auto *date = plainLabel(newscorner::fmtDate(_item.date),
                                ts(white(authm::kDimAlpha), {.size = authm::kCardDateSize}), this);
        date->setObjectName(QStringLiteral("CardDate"));
        date->setAttribute(Qt::WA_TransparentForMouseEvents);
        top->addWidget(date, 0, Qt::AlignTop);
    }
    column->addLayout(top);
    column->addWidget(new MarkdownPreview(_item.body, authm::kPreviewLines, this));
}

// In global coordinates, because the card and the popup it opens have different parents. Empty
// while the card is hidden, not yet created or without a size.
QRect NewsCard::cardRect() const {
    if (!isVisible() || !testAttribute(Qt::WA_WState_Created) || size().isEmpty()) return {};
    return QRect(mapToGlobal(QPoint(0, 0)), size());
}

void NewsCard::enterEvent(QEnterEvent *) {
    _hover = true;
    runHover(_fade, this, true, authm::kCardHoverMs);
}

void NewsCard::leaveEvent(QEvent *) {
    _hover = false;
    runHover(_fade, this, false, authm::kCardHoverMs);
}

// As with the buttons, the release must fall inside. Left opens the article, right opens the menu
// at the pointer.
void NewsCard::mouseReleaseEvent(QMouseEvent *event) {
    if (!rect().contains(event->position().toPoint())) return;
    if (event->button() == Qt::LeftButton) {
        if (_onOpen) _onOpen(cardRect());
    } else if (event->button() == Qt::RightButton) {
        showContextMenu(event->globalPosition().toPoint());
    }
}

ContextMenuRoute *NewsCard::showContextMenu(QPoint globalPos) {
    QWidget *host = window();
    // The menu is a child of the window and can outlive the card, since NewsPanel deletes its
    // cards when the items change. "Open" then does nothing.
    QPointer<NewsCard> self(this);
    QList<CtxItem> items{
        {l10n::tr("Открыть"), kOpenIcon,
         [self] {
             if (self && self->_onOpen) self->_onOpen(self->cardRect());
         }},
        {l10n::tr("Открыть в браузере"), kOpenIcon, [] { NewsService::openInBrowser(); }},
        {l10n::tr("Копировать ссылку"), kLinkIcon,
         [] { platform::Clipboard::instance().setText(NewsService::webSite()); }},
    };
    // Pointer and size are both taken relative to the window, the space in which the route will
    // lie.
    auto *route = new ContextMenuRoute(host->mapFromGlobal(globalPos), host->size(), std::move(items));
    newscorner::pushPopupRoute(this, route);
    return route;
}

void NewsCard::paintEvent(QPaintEvent *) {
    const double h = valueOf(_fade);
    // At rest the card has neither fill nor border.
    if (h <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(white(authm::kCardHoverBorder * h), 1));
    p.setBrush(white(authm::kCardHoverFill * h));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), authm::kCardRadius, authm::kCardRadius);
}

// ---- NewsPanel ---------------------------------------------------------------------------------

NewsPanel::NewsPanel(QList<NewsItem> items, bool loading, std::function<void()> onClose,
                     std::function<void()> onRefresh, OpenArticle onOpenArticle, QWidget *parent)
    : QWidget(parent),
      _onClose(std::move(onClose)),
      _onRefresh(std::move(onRefresh)),
      _onOpenArticle(std::move(onOpenArticle)) {
    setObjectName(QStringLiteral("NewsPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(authm::kPanelGap);
    auto *header = new QHBoxLayout;
    header->setSpacing(authm::kHeaderGap);
    header->addStretch(1);
    _refresh = new IconBtn(
        kRefreshIcon,
        [this] {
            if (_onRefresh) _onRefresh();
        },
        this);
    _refresh->setAccessibleName(l10n::tr("Обновить"));
    _spinner = new QWidget(this);
    // A box of fixed size, with the spinner centred in it; it takes the refresh button's place in
    // the header.
    _spinner->setFixedSize(authm::kHeaderButton, authm::kHeaderButton);
    auto *spinnerBox = new QHBoxLayout(_spinner);
    spinnerBox->setContentsMargins(0, 0, 0, 0);
    spinnerBox->addWidget(new MiniSpinner(_spinner), 0, Qt::AlignCenter);
    header->addWidget(_refresh);
    header->addWidget(_spinner);
    auto *close = new IconBtn(
        kCloseIcon,
        [this] {
            if (_onClose) _onClose();
        },
        this);
    close->setAccessibleName(l10n::tr("Закрыть"));
    header->addWidget(close);
    column->addLayout(header);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scrolled by the wheel; no Tab stop ahead of the sign-in fields beside it.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    _list = new QWidget;
    _list->setAutoFillBackground(false);
    _listLayout = new QVBoxLayout(_list);
    _listLayout->setContentsMargins(0, 0, 0, 0);
    _listLayout->setSpacing(authm::kCardGap);
    // The stretch stays last in the list: cards are inserted ahead of it and so gather at the top.
    _listLayout->addStretch(1);
    scroll->setWidget(_list);
    _list->setAutoFillBackground(false);  // setWidget turns it on
    column->addWidget(scroll, 1);
    // Comes last, because it uses the refresh button, the spinner and the list layout made above.
    setState(std::move(items), loading);
}

// Shows either the refresh button or the spinner, before the early return, so a change of
// `loading` always takes effect.
void NewsPanel::setState(QList<NewsItem> items, bool loading) {
    _refresh->setVisible(!loading);
    _spinner->setVisible(loading);
    // With equal items and cards already matching them, the cards stay, and with them their hover
    // state and the scroll position.
    if (items == _items && !cards().isEmpty() == !_items.isEmpty()) return;
    _items = std::move(items);
    _refreshCards();
}

QList<NewsCard *> NewsPanel::cards() const { return _cards; }

void NewsPanel::_refreshCards() {
    // Deleting a card also takes it out of the layout, so only the stretch is left for the inserts
    // below.
    qDeleteAll(_cards);
    _cards.clear();
    int index = 0;
    for (const NewsItem &item : _items) {
        QPointer<NewsPanel> self(this);
        // The callback keeps its own copy of the item, independent of later changes to _items, and
        // passes the panel along as the context for opening the article.
        auto *card = new NewsCard(
            item,
            [self, item](QRect rect) {
                if (self && self->_onOpenArticle) self->_onOpenArticle(self, item, rect);
            },
            _list);
        // Indices count up from 0, so three cards land at 0, 1 and 2 in the order of the items,
        // and the stretch moves to 3.
        _listLayout->insertWidget(index++, card);
        _cards.append(card);
    }
}
