#include "features/calls/menu/call_menu.h"

#include "features/calls/menu/call_menu_metrics.h"
#include "l10n/l10n.h"
#include "services/adaptive_quality.h"
#include "state/app_state.h"
#include "theme/call_palette.h"
#include "util/identity.h"
#include "util/text_style.h"
#include "widgets/blur.h"
#include "widgets/grad_avatar.h"
#include "widgets/svg_icon.h"

#include <QEnterEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <memory>

namespace call_menu {

double entryHeight(const CallMenuEntry &entry) {
    struct Heights {
        double operator()(const CallMenuHeader &) const { return kHeaderHeight; }
        double operator()(const CallMenuSection &) const { return kSectionHeight; }
        double operator()(const CallMenuSeparator &) const { return kSeparatorHeight; }
        double operator()(const CallMenuItem &) const { return kItemHeight; }
        double operator()(const CallMenuRadio &) const { return kRadioHeight; }
        double operator()(const CallMenuSlider &) const { return kSliderHeight; }
    };
    return std::visit(Heights{}, entry);
}

double estimateHeight(const QList<CallMenuEntry> &entries) {
    double h = 2 * kPanelPadding;
    for (const CallMenuEntry &e : entries) h += entryHeight(e);
    return h;
}

namespace {
// One axis of the placement: `at` for a panel of `size` in `extent`. A panel that fits stays; one
// that would cross the far edge flips to the anchor's other side, kept `kEdge` from both edges.
// Where those bounds cross (the window is too small), the panel starts at the edge margin when
// it fits that way, else at 0, and is cut to the window.
std::pair<double, double> axis(double at, double size, double extent) {
    if (extent < size + 2 * kEdge) {
        const double start = extent >= size + kEdge ? kEdge : 0;
        return {start, std::min(size, extent - start)};
    }
    if (at + size <= extent - kEdge) return {at, size};
    return {std::clamp(at - size, kEdge, extent - size - kEdge), size};
}
}  // namespace

QRectF placement(QPointF anchor, double height, QSizeF window) {
    const auto [x, w] = axis(anchor.x(), kPanelWidth, window.width());
    const auto [y, h] = axis(anchor.y(), height, window.height());
    return {x, y, std::max(0.0, w), std::max(0.0, h)};
}

namespace {

QFont menuFont(double size, int weight, std::optional<double> spacing = std::nullopt) {
    return ts(CallPalette::kText, {.size = size, .weight = weight, .letterSpacing = spacing}).font();
}

// A row that fills with the highlight under the pointer and shows the click cursor, only while it
// has an action and is not disabled; otherwise it stays transparent with the arrow.
class HoverRow : public QWidget {
public:
    HoverRow(double height, std::function<void()> onTap, bool disabled, QWidget *parent)
        : QWidget(parent),
          _onTap(std::move(onTap)),
          _disabled(disabled) {
        setObjectName(QStringLiteral("CallMenuRow"));
        setFixedHeight(int(height));
        setCursor(acts() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setProperty("acts", acts());
    }
    bool acts() const { return _onTap && !_disabled; }
    bool isHighlighted() const { return acts() && _hovered; }

protected:
    virtual void paintContent(QPainter &p, const QRectF &content) = 0;

    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF fill = QRectF(rect()).adjusted(kRowInsetX, 0, -kRowInsetX, 0);
        if (isHighlighted()) {
            p.setPen(Qt::NoPen);
            p.setBrush(CallPalette::kHighlight);
            p.drawRoundedRect(fill, kRowRadius, kRowRadius);
        }
        paintContent(p, fill.adjusted(kRowPadX, 0, -kRowPadX, 0));
    }
    void enterEvent(QEnterEvent *) override {
        _hovered = true;
        update();
    }
    void leaveEvent(QEvent *) override {
        _hovered = false;
        update();
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        event->accept();
        if (event->button() != Qt::LeftButton || !acts() || !rect().contains(event->position().toPoint())) return;
        if (auto tap = _onTap) tap();  // a copy: the tap may rebuild the menu and drop this row
    }

    std::function<void()> _onTap;
    bool _disabled;
    bool _hovered = false;
};

class HeaderRow : public HoverRow {
public:
    HeaderRow(CallMenuHeader header, std::function<void()> tap, QWidget *parent)
        : HoverRow(kHeaderHeight, std::move(tap), false, parent),
          _name(std::move(header.name)) {}

protected:
    void paintContent(QPainter &p, const QRectF &c) override {
        const Identity id = displayFor(_name);
        GradAvatar::paintFallback(p, QPointF(c.left(), c.center().y() - kHeaderAvatar / 2),
                                  {.av = id.gradient, .txt = id.initials, .size = kHeaderAvatar});
        const QRectF text = c.adjusted(kHeaderAvatar + kGap, 0, 0, 0);
        p.setFont(menuFont(13.5, 600));
        p.setPen(CallPalette::kText);
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(_name, Qt::ElideRight, int(text.width())));
    }

private:
    QString _name;
};

class SectionRow : public HoverRow {
public:
    SectionRow(QString title, QWidget *parent)
        : HoverRow(kSectionHeight, {}, false, parent),
          _title(std::move(title)) {}

protected:
    void paintContent(QPainter &p, const QRectF &c) override {
        p.setFont(menuFont(10.5, 700, 0.6));
        p.setPen(CallPalette::kMuted);
        p.drawText(c, Qt::AlignVCenter | Qt::AlignLeft, _title.toUpper());
    }

private:
    QString _title;
};

class SeparatorRow : public QWidget {
public:
    explicit SeparatorRow(QWidget *parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("CallMenuSeparator"));
        setFixedHeight(int(kSeparatorHeight));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter(this).fillRect(QRectF(kRowInsetX + kRowPadX / 2, height() / 2, width() - 2 * kRowInsetX - kRowPadX, 1),
                                CallPalette::kBorder);
    }
};

void drawHint(QPainter &p, QRectF &c, const std::optional<QString> &hint) {
    if (!hint || hint->isEmpty()) return;
    p.setFont(menuFont(11, 400));
    p.setPen(CallPalette::kMuted);
    const double w = p.fontMetrics().horizontalAdvance(*hint);
    p.drawText(QRectF(c.right() - w, c.top(), w, c.height()), Qt::AlignVCenter | Qt::AlignRight, *hint);
    c.setRight(c.right() - w - kGap);
}

class ItemRow : public HoverRow {
public:
    ItemRow(CallMenuItem item, std::function<void()> tap, QWidget *parent)
        : HoverRow(kItemHeight, item.onTap ? std::move(tap) : std::function<void()>(), item.disabled, parent),
          _item(std::move(item)) {
        setProperty("checked", _item.checked);
        setAccessibleName(_item.label);
    }
    /// The label's colour: danger, grey while inert, else near-white.
    QColor labelColor() const {
        if (_item.danger) return CallPalette::kDangerText;
        return acts() ? CallPalette::kText : CallPalette::kMuted;
    }

protected:
    void paintContent(QPainter &p, const QRectF &content) override {
        QRectF c = content;
        const QColor iconColour = _item.danger ? CallPalette::kDangerText : CallPalette::kMuted;
        if (!_item.icon.isEmpty())
            SvgIcon::paintStroked(p, QRectF(c.left(), c.center().y() - kItemIcon / 2, kItemIcon, kItemIcon), _item.icon,
                                  iconColour, 1.8);
        c.setLeft(c.left() + kItemIcon + kGap);
        if (_item.checked) {
            SvgIcon::paintStroked(p,
                                  QRectF(c.right() - kItemIcon, c.center().y() - kItemIcon / 2, kItemIcon, kItemIcon),
                                  QStringLiteral("M5 12.5l4.5 4.5L19 7.5"), CallPalette::accent(), 2.2);
            c.setRight(c.right() - kItemIcon - kGap);
        }
        drawHint(p, c, _item.hint);
        p.setFont(menuFont(13, 500));
        p.setPen(labelColor());
        p.drawText(c, Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(_item.label, Qt::ElideRight, int(c.width())));
    }

private:
    CallMenuItem _item;
};

class RadioRow : public HoverRow {
public:
    RadioRow(CallMenuRadio radio, std::function<void()> tap, QWidget *parent)
        : HoverRow(kRadioHeight, std::move(tap), false, parent),
          _radio(std::move(radio)) {
        setProperty("selected", _radio.selected);
    }

protected:
    void paintContent(QPainter &p, const QRectF &content) override {
        QRectF c = content;
        const QRectF ring(c.left() + 1, c.center().y() - kRadioRing / 2, kRadioRing, kRadioRing);
        const QColor colour = _radio.selected ? CallPalette::accent() : CallPalette::kMuted;
        p.setPen(QPen(colour, kRadioStroke));
        p.setBrush(_radio.selected ? QBrush(colour) : QBrush(Qt::NoBrush));
        p.drawEllipse(ring.adjusted(kRadioStroke / 2, kRadioStroke / 2, -kRadioStroke / 2, -kRadioStroke / 2));
        if (_radio.selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(CallPalette::kPanel);
            p.drawEllipse(ring.center(), kRadioDot / 2, kRadioDot / 2);
        }
        c.setLeft(ring.right() + kGap);
        drawHint(p, c, _radio.hint);
        p.setFont(menuFont(13, 500));
        p.setPen(CallPalette::kText);
        p.drawText(c, Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(_radio.label, Qt::ElideRight, int(c.width())));
    }

private:
    CallMenuRadio _radio;
};

// The volume row: the label with the value in percent, and a 0 … 2 track. The row keeps its own
// value, so that a rebuild of the menu does not move a slider the user is dragging.
class SliderRow : public QWidget {
public:
    SliderRow(CallMenuSlider slider, double value, std::function<void(double)> remember, QWidget *parent)
        : QWidget(parent),
          _slider(std::move(slider)),
          _v(value),
          _remember(std::move(remember)) {
        setObjectName(QStringLiteral("CallMenuSlider"));
        setFixedHeight(int(kSliderHeight));
        setCursor(Qt::PointingHandCursor);
        setProperty("valueText", valueText());
    }
    double value() const { return _v; }
    QString valueText() const { return QString::number(std::lround(_v * 100)) + QLatin1Char('%'); }
    /// The track's rectangle (its width W is 200 until the row is laid out).
    QRectF track() const {
        const double w =
            width() > 2 * (kRowInsetX + kRowPadX) ? width() - 2 * (kRowInsetX + kRowPadX) : kTrackWidthBeforeLayout;
        return {kRowInsetX + kRowPadX, height() - kTrackHeight - 4, w, kTrackHeight};
    }
    void set(double v) {
        _v = std::clamp(v, 0.0, kSliderMax);
        setProperty("valueText", valueText());
        update();
        if (_remember) _remember(_v);
        if (_slider.onChanged) _slider.onChanged(_v);
    }
    void dragTo(double x) { set(x / track().width() * kSliderMax); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF t = track();
        const QRectF line(t.left(), 2, t.width(), height() - kTrackHeight - 6);
        p.setFont(menuFont(12.5, 500));
        p.setPen(CallPalette::kText);
        p.drawText(line, Qt::AlignVCenter | Qt::AlignLeft, _slider.label);
        p.setFont(menuFont(12.5, 600));
        p.setPen(CallPalette::accent());
        p.drawText(line, Qt::AlignVCenter | Qt::AlignRight, valueText());
        const double barY = t.center().y() - kBarHeight / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(CallPalette::kTrack);
        p.drawRoundedRect(QRectF(t.left(), barY, t.width(), kBarHeight), kBarHeight / 2, kBarHeight / 2);
        const double fill = _v / kSliderMax * t.width();
        p.setBrush(CallPalette::accent());
        p.drawRoundedRect(QRectF(t.left(), barY, fill, kBarHeight), kBarHeight / 2, kBarHeight / 2);
        const double knob = std::clamp(fill - kKnob / 2, 0.0, t.width() - kKnob);
        p.setBrush(CallPalette::kKnob);
        p.drawEllipse(QRectF(t.left() + knob, t.center().y() - kKnob / 2, kKnob, kKnob));
    }
    void mousePressEvent(QMouseEvent *event) override {
        event->accept();
        if (event->button() != Qt::LeftButton || !track().contains(event->position())) return;
        _dragging = true;
        dragTo(event->position().x() - track().left());
    }
    void mouseMoveEvent(QMouseEvent *event) override {
        event->accept();
        if (_dragging) dragTo(event->position().x() - track().left());
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        event->accept();
        _dragging = false;
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override {
        event->accept();
        set(1);
    }
    void wheelEvent(QWheelEvent *event) override {
        event->accept();
        // Scrolling down (towards the user) lowers the volume; any other step raises it.
        set(_v + (event->angleDelta().y() < 0 ? -kWheelStep : kWheelStep));
    }

private:
    CallMenuSlider _slider;
    double _v;
    std::function<void(double)> _remember;
    bool _dragging = false;
};

// The layer over the whole window: it holds the panel, draws its card and shadow, and closes on
// any press outside it and on Escape.
class MenuOverlay : public QWidget {
public:
    MenuOverlay(QWidget *window, QPointF anchor, CallMenuEntries entries)
        : QWidget(window),
          _anchor(anchor),
          _entries(std::move(entries)),
          _closed(std::make_shared<bool>(false)) {
        setObjectName(QStringLiteral("CallMenuOverlay"));
        setFocusPolicy(Qt::StrongFocus);
        _state = AppState::of(window);
        _scroll = new QScrollArea(this);
        _scroll->setObjectName(QStringLiteral("CallMenuPanel"));
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scroll->setAttribute(Qt::WA_TranslucentBackground);
        _scroll->viewport()->setAutoFillBackground(false);
        _scroll->setStyleSheet(QStringLiteral("background: transparent;"));
        _column = new QWidget;
        _column->setAttribute(Qt::WA_TranslucentBackground);
        _scroll->setWidget(_column);
        window->installEventFilter(this);
        setGeometry(window->rect());
        rebuild();
        raise();
        show();
        // The keyboard focus once the menu has been drawn, so that Escape reaches it.
        QTimer::singleShot(0, this, [this] { setFocus(Qt::PopupFocusReason); });
    }

    std::shared_ptr<bool> closedFlag() const { return _closed; }

    void close() {
        if (*_closed) return;
        *_closed = true;
        hide();
        deleteLater();
    }

    void rebuild() {
        if (*_closed) return;
        const QList<CallMenuEntry> entries = _entries ? _entries() : QList<CallMenuEntry>();
        for (QWidget *row : std::as_const(_rows)) {
            row->hide();
            row->deleteLater();  // a row may be handling the tap that asked for this rebuild
        }
        _rows.clear();
        int sliderIndex = 0;
        for (const CallMenuEntry &entry : entries) _rows.append(_make(entry, sliderIndex));
        _place(estimateHeight(entries));
    }

    QRectF panelRect() const { return _panel; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            rebuild();
        }
        return false;
    }
    void mousePressEvent(QMouseEvent *event) override {
        event->accept();
        close();
    }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }
    void wheelEvent(QWheelEvent *event) override { event->accept(); }
    void keyPressEvent(QKeyEvent *event) override {
        event->accept();
        if (event->key() == Qt::Key_Escape) close();
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool shadows = !_state || !_state->adaptiveQuality().effectsReduced();
        if (shadows)
            paintBoxShadow(p, _panel, kRadius, BoxShadow{CallPalette::kShadow, {}, kShadowBlur, kShadowSpread});
        p.setPen(QPen(CallPalette::kBorder, 1));
        p.setBrush(CallPalette::kPanel);
        p.drawRoundedRect(_panel.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    }

private:
    QWidget *_make(const CallMenuEntry &entry, int &sliderIndex) {
        QPointer<MenuOverlay> self(this);
        const auto closeThen = [self](std::function<void()> tap) {
            return [self, tap] {
                if (self) self->close();
                if (tap) tap();
            };
        };
        QWidget *row = nullptr;
        if (const auto *h = std::get_if<CallMenuHeader>(&entry)) {
            row = new HeaderRow(*h, closeThen(h->onTap), _column);
        } else if (const auto *s = std::get_if<CallMenuSection>(&entry)) {
            row = new SectionRow(s->title, _column);
        } else if (std::holds_alternative<CallMenuSeparator>(entry)) {
            row = new SeparatorRow(_column);
        } else if (const auto *i = std::get_if<CallMenuItem>(&entry)) {
            std::function<void()> tap;
            if (i->keepOpen) {
                tap = [self, onTap = i->onTap] {
                    if (onTap) onTap();
                    if (self) self->rebuild();
                };
            } else {
                tap = closeThen(i->onTap);
            }
            row = new ItemRow(*i, std::move(tap), _column);
        } else if (const auto *r = std::get_if<CallMenuRadio>(&entry)) {
            row = new RadioRow(
                *r,
                [self, onTap = r->onTap] {
                    if (onTap) onTap();
                    if (self) self->close();
                },
                _column);
        } else if (const auto *sl = std::get_if<CallMenuSlider>(&entry)) {
            const QString key = QString::number(sliderIndex++) + QLatin1Char(':') + sl->label;
            const double value = _sliderValues.value(key, sl->value);
            row = new SliderRow(
                *sl, value,
                [self, key](double v) {
                    if (self) self->_sliderValues.insert(key, v);
                },
                _column);
        }
        row->show();
        return row;
    }

    void _place(double height) {
        _panel = placement(QPointF(mapFromGlobal(_anchor.toPoint())), height, QSizeF(size()));
        const QRect inner = _panel.toRect();
        _scroll->setGeometry(inner);
        const int w = inner.width() - (_panel.height() < height ? _scroll->verticalScrollBar()->sizeHint().width() : 0);
        int y = int(kPanelPadding);
        for (QWidget *row : std::as_const(_rows)) {
            row->setGeometry(0, y, w, row->height());
            y += row->height();
        }
        _column->resize(w, y + int(kPanelPadding));
        update();
    }

    QPointF _anchor;  // global
    CallMenuEntries _entries;
    std::shared_ptr<bool> _closed;
    QPointer<AppState> _state;
    QScrollArea *_scroll;
    QWidget *_column;
    QList<QWidget *> _rows;
    QHash<QString, double> _sliderValues;
    QRectF _panel;
};

}  // namespace
}  // namespace call_menu

CallMenuHandle showCallMenu(QWidget *context, QPoint globalAnchor, CallMenuEntries entries) {
    QWidget *window = context ? context->window() : nullptr;
    if (!window) return {nullptr, [] {}, [] {}};
    auto *overlay = new call_menu::MenuOverlay(window, QPointF(globalAnchor), std::move(entries));
    QPointer<call_menu::MenuOverlay> guard(overlay);
    const std::shared_ptr<bool> closed = overlay->closedFlag();
    return {overlay,
            [guard, closed] {
                if (*closed) return;
                if (guard) guard->close();
                *closed = true;
            },
            [guard] {
                if (guard) guard->rebuild();
            }};
}
