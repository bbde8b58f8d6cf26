/*
 * Shows an optional text in a panel centred low over the parent widget. setText stores the text,
 * shows or hides the view with its panel, and ends in _layout, which measures the panel and places
 * it; a resize and a token change run the same _layout. An event filter on the parent keeps this
 * view's rectangle equal to the parent's, so _layout can work from its own width and height.
 */
#include "widgets/toast.h"

#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/glass_surface.h"
#include "widgets/text_block.h"

#include <QEvent>

namespace {

namespace toast {

constexpr double kRadius = 16;
constexpr double kPadX = 18;
constexpr double kPadY = 9;
constexpr double kTextSize = 13;
constexpr int kTextWeight = 500;
constexpr double kSideMargin = 24;  // keeps a long toast off the window's edges

}  // namespace toast

}  // namespace

ToastView::ToastView(TokenSource &tokens, QWidget *parent)
    : QWidget(parent),
      _tokens(tokens) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    _label = new TextBlock;
    _label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _panel = new GlassPanel({}, _label, this);
    // The callback writes to both _panel and _label, so it is registered only after they exist.
    watchTokens(this, _tokens, [this](const ThemeTokens &) { _applyTokens(); });
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    setText(std::nullopt);
}

void ToastView::_applyTokens() {
    const ThemeTokens &t = *_tokens.tokens();
    _panel->setArgs({.color = t.panelStrong,
                     .radius = toast::kRadius,
                     .borderColor = t.border,
                     .shadows = t.bigShadow,
                     .padding = QMarginsF(toast::kPadX, toast::kPadY, toast::kPadX, toast::kPadY),
                     .width = std::nullopt,
                     .height = std::nullopt,
                     .clip = true,
                     .borderOnTop = false});
    _label->setStyle(ts(t.text, {.size = toast::kTextSize * t.fontScale, .weight = toast::kTextWeight}));
    _layout();
}

// Only nullopt hides the view; an empty string still counts as a toast. Raising on each new text
// puts the view above siblings added or raised since.
void ToastView::setText(const std::optional<QString> &text) {
    _text = text;
    _label->setText(text.value_or(QString()));
    _panel->setVisible(text.has_value());
    setVisible(text.has_value());
    if (text) raise();
    _layout();
    updateGeometry();
}

QSize ToastView::sizeHint() const { return _text ? QWidget::sizeHint() : QSize(0, 0); }

QRect ToastView::panelGeometry() const { return _text ? _panel->geometry() : QRect(); }

bool ToastView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void ToastView::resizeEvent(QResizeEvent *) { _layout(); }

void ToastView::_layout() {
    if (!_text) return;
    const int maxWidth = std::max(0, int(width() - 2 * toast::kSideMargin));
    QSize s = _panel->sizeHint();
    if (s.width() > maxWidth) {
        // Too long for one line: wrap inside the widest panel that fits.
        const int inner = std::max(1, int(maxWidth - 2 * (toast::kPadX + GlassPanel::kBorderWidth)));
        // At a view width of 400 the panel may take 352, which leaves the text 316 less both
        // borders; the wrapped text's height then gets the same padding and borders back.
        s = QSize(maxWidth, int(_label->heightForWidth(inner) + 2 * (toast::kPadY + GlassPanel::kBorderWidth)));
    }
    const int x = (width() - s.width()) / 2;
    // The factor takes 93% of the free height: a 40 high panel in a 600 high view gets y = 560 *
    // 0.93, cut to 520.
    const int y = int((height() - s.height()) * (1 + kAlignY) / 2);
    _panel->setGeometry(x, y, s.width(), s.height());
}
