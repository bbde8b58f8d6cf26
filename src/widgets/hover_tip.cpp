/*
 * Shows a small text box as a child of the target's window, driven by an event filter on the
 * target: entering shows it, leaving or hiding removes it, and moving or resizing places it again.
 * A touch press starts the long-press timer, which leads to showForTouch and so to a second timer
 * that ends in hideTip. The box is built anew for each showing, so its text and colours are those
 * of that moment.
 */
#include "widgets/hover_tip.h"

#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/text_block.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

namespace {

constexpr double kPadX = 10;
constexpr double kPadY = 6;
constexpr double kRadius = 8;
constexpr double kTextSize = 12;

// Takes its colours and message once, at construction, and sizes itself to the text plus padding:
// a text of 50 by 15 gives a box of 70 by 27.
class TipBox : public QWidget {
public:
    TipBox(QWidget *window, const ThemeTokens &tokens, const QString &message)
        : QWidget(window),
          _fill(tokens.panelStrong),
          _border(tokens.border) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        _text = new TextBlock(this);
        _text->setStyle(ts(tokens.text, {.size = kTextSize}));
        _text->setText(message);
        const QSize content = _text->sizeHint();
        resize(int(content.width() + 2 * kPadX), int(content.height() + 2 * kPadY));
        _text->setGeometry(int(kPadX), int(kPadY), content.width(), content.height());
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(_border, 1));
        p.setBrush(_fill);
        // Half a pixel inwards, the one-pixel outline covers the edge pixels exactly, so it stays
        // sharp and is not cut by the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    }

private:
    QColor _fill;
    QColor _border;
    TextBlock *_text;
};

}  // namespace

HoverTip::HoverTip(QWidget *target, TokenSource &tokens, std::function<QString()> message)
    : QObject(target),
      _target(target),
      _tokens(tokens),
      _message(std::move(message)) {
    _touchTimer.setSingleShot(true);
    _touchTimer.setTimerType(Qt::PreciseTimer);
    _touchTimer.setInterval(kTouchShowMs);
    connect(&_touchTimer, &QTimer::timeout, this, &HoverTip::hideTip);
    _longPress.setSingleShot(true);
    _longPress.setInterval(kLongPressMs);
    connect(&_longPress, &QTimer::timeout, this, &HoverTip::showForTouch);
    target->setAttribute(Qt::WA_Hover);
    target->installEventFilter(this);
}

// The box belongs to the window, not to this object, so it has to be deleted here; the guarded
// pointer is null if the window went first.
HoverTip::~HoverTip() { delete _tip; }

void HoverTip::showTip() {
    if (_tip) return;
    QWidget *window = _target->window();
    // A target that is itself the window has no surface around it to hold the layer.
    if (!window || window == _target) return;
    _tip = new TipBox(window, *_tokens.tokens(), _message ? _message() : QString());
    _place();
    _tip->show();
    _tip->raise();
}

void HoverTip::showForTouch() {
    _touchTimer.stop();
    showTip();
    _touchTimer.start();
}

void HoverTip::hideTip() {
    _touchTimer.stop();
    if (!_tip) return;
    // Hiding can happen while the window walks its children (closing it hides them all), so the
    // layer goes later rather than at once.
    _tip->hide();
    _tip->deleteLater();
    // Cleared at once although deletion is deferred, so isShown turns false and showTip can build
    // a new box straight away.
    _tip.clear();
}

void HoverTip::_place() {
    if (!_tip) return;
    const QWidget *window = _target->window();
    const QPoint topCentre = _target->mapTo(window, QPoint(_target->width() / 2, 0));
    // Centred over the view, but kept inside the window so the text is never cut.
    const int x = std::clamp(topCentre.x() - _tip->width() / 2, 0, std::max(0, window->width() - _tip->width()));
    _tip->move(x, topCentre.y() - int(kGapAbove) - _tip->height());
}

bool HoverTip::eventFilter(QObject *watched, QEvent *event) {
    if (watched != _target) return false;
    switch (event->type()) {
    case QEvent::Enter: showTip(); break;
    case QEvent::Leave:
        // While the touch timer runs, the tip outlasts the leave and the timer removes it.
        if (!_touchTimer.isActive()) hideTip();
        break;
    case QEvent::Move:
    case QEvent::Resize: _place(); break;
    case QEvent::Hide: hideTip(); break;
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->pointingDevice() && mouse->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen) {
            _longPress.start();
        }
        break;
    }
    // A move or release before the 500 ms are over cancels the long press.
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: _longPress.stop(); break;
    default: break;
    }
    // The filter only observes; the target still gets its events.
    return false;
}
