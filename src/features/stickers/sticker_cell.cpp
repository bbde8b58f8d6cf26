#include "features/stickers/sticker_cell.h"

#include "features/stickers/sticker_cell_tokens.h"
#include "features/stickers/stickers.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "theme/watch_tokens.h"
#include "widgets/kit_style.h"
#include "widgets/root_overlay.h"

#include <QEasingCurve>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

namespace {

// The hold preview: a full-window layer of black at 40 % with the sticker centred on it, fading
// in and scaling up with a slight overshoot. It takes no pointer events, so the press that
// opened it stays with the cell below.
class StickerPreview : public QWidget {
public:
    StickerPreview(CustomSticker sticker, TokenSource &tokens)
        : _sticker(std::move(sticker)),
          _tokens(tokens) {
        setObjectName(QStringLiteral("StickerPreview"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        _c.setStartValue(0.0);
        _c.setEndValue(1.0);
        _c.setDuration(stickercell::kPreviewMs);
        connect(&_c, &QVariantAnimation::valueChanged, this, [this] { update(); });
        _play.setStartValue(0.0);
        _play.setEndValue(1.0);
        _play.setDuration(1000);
        _play.setLoopCount(-1);
        connect(&_play, &QVariantAnimation::valueChanged, this, [this] {
            _clockMs = qint64(_play.currentLoop()) * 1000 + _play.currentLoopTime();
            update();
        });
        kitRunTowards(_c, true, _tokens);
    }

    double side() const {
        const QWidget *window = parentWidget() ? parentWidget()->window() : nullptr;
        const QSize size = window ? window->size() : this->size();
        return stickerPreviewSide(std::min(size.width(), size.height()));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const double t = _c.currentValue().toDouble();
        QPainter p(this);
        p.setOpacity(std::clamp(t, 0.0, 1.0));
        p.fillRect(rect(), stickercell::kPreviewScrim);
        static const QEasingCurve scale(QEasingCurve::OutBack);
        const double s = side() * scale.valueForProgress(t);
        if (s <= 0) return;
        const QRectF box(width() / 2.0 - s / 2, height() / 2.0 - s / 2, s, s);
        AppState *state = AppState::of(this);
        const auto result =
            StickerRenderer::instance().paint(p, box, _sticker, !_tokens.motionReduced(), _clockMs,
                                              _tokens.tokens()->text, state ? state->mediaCache() : nullptr);
        _animated = result.animated;
        // The loop runs only while the sticker moves and the preview is shown.
        if (_animated && !_tokens.motionReduced() && _play.state() != QAbstractAnimation::Running) _play.start();
    }
    void hideEvent(QHideEvent *) override { _play.stop(); }

private:
    CustomSticker _sticker;
    TokenSource &_tokens;
    QVariantAnimation _c;
    QVariantAnimation _play;
    qint64 _clockMs = 0;
    bool _animated = false;
};

}  // namespace

double stickerPreviewSide(double shortest) {
    return std::clamp(shortest * stickercell::kPreviewFraction, stickercell::kPreviewMin, stickercell::kPreviewMax);
}

// ---- Behaviour -----------------------------------------------------------------------------------

StickerCellBehaviour::StickerCellBehaviour(QWidget *host, TokenSource &tokens)
    : QObject(host),
      _host(host),
      _tokens(tokens) {
    _fade.setStartValue(0.0);
    _fade.setEndValue(1.0);
    _fade.setDuration(stickercell::kHoverMs);
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this] { Q_EMIT changed(); });
    _hold.setSingleShot(true);
    connect(&_hold, &QTimer::timeout, this, [this] { fireHoldForTests(); });
}

StickerCellBehaviour::~StickerCellBehaviour() {
    // The cells are going too: nothing to repaint.
    blockSignals(true);
    hidePreview();
}

void StickerCellBehaviour::setHovered(const QString &key) {
    if (key == _hovered) return;
    const bool was = !_hovered.isEmpty();
    _hovered = key;
    // Moving from one cell to the next starts the new cell's fade afresh.
    if (was && !key.isEmpty()) {
        _fade.stop();
        _fade.setCurrentTime(0);
    }
    kitRunTowards(_fade, !key.isEmpty(), _tokens);
    Q_EMIT changed();
}

double StickerCellBehaviour::hoverAmount(const QString &key) const {
    if (key.isEmpty() || key != _hovered) return 0;
    return _fade.currentValue().toDouble();
}

void StickerCellBehaviour::press(const QString &key, CustomSticker sticker, std::function<void()> tap) {
    cancel();
    _pressedKey = key;
    _pressedSticker = std::move(sticker);
    _tap = std::move(tap);
    _hold.start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
}

void StickerCellBehaviour::release() {
    if (_pressedKey.isEmpty()) return;
    const bool held = previewing() || !_hold.isActive();
    _hold.stop();
    _pressedKey.clear();
    std::function<void()> tap = std::exchange(_tap, {});
    if (held) {
        hidePreview();
        return;
    }
    if (tap) tap();
}

void StickerCellBehaviour::cancel() {
    _hold.stop();
    _pressedKey.clear();
    _tap = {};
    hidePreview();
}

void StickerCellBehaviour::fireHoldForTests() {
    _hold.stop();
    if (_pressedKey.isEmpty()) return;
    showPreview(_pressedSticker);
}

void StickerCellBehaviour::showPreview(const CustomSticker &sticker) {
    if (_preview || !_host) return;
    auto *entry = new StickerPreview(sticker, _tokens);
    _preview = RootOverlay::of(_host).insert(entry);
    Q_EMIT changed();
}

void StickerCellBehaviour::hidePreview() {
    if (!_preview) return;
    QWidget *entry = _preview;
    _preview = nullptr;
    if (_host) RootOverlay::of(_host).remove(entry);
    else delete entry;
    Q_EMIT changed();
}

// ---- The widget ----------------------------------------------------------------------------------

StickerCell::StickerCell(CustomSticker sticker, double box, QColor hover, std::function<void()> onTap,
                         TokenSource &tokens, QWidget *parent)
    : QWidget(parent),
      _sticker(std::move(sticker)),
      _box(box),
      _hover(std::move(hover)),
      _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("StickerCell"));
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    _behaviour = new StickerCellBehaviour(this, tokens);
    _image = new StickerImage(_sticker, box, false, this);
    _image->setAttribute(Qt::WA_TransparentForMouseEvents);
    _image->move(int(stickercell::kPadding), int(stickercell::kPadding));
    if (AppState *state = parent ? AppState::of(parent) : nullptr) _image->setMedia(state->mediaCache());
    connect(_behaviour, &StickerCellBehaviour::changed, this, [this] { _sync(); });
}

StickerCell::~StickerCell() { _behaviour->hidePreview(); }

QSize StickerCell::sizeHint() const {
    const int side = int(std::ceil(_box + 2 * stickercell::kPadding));
    return {side, side};
}

void StickerCell::setMedia(MediaCache *media) { _image->setMedia(media); }

bool StickerCell::stickerAnimates() const { return _behaviour->animates(QStringLiteral("cell")); }

void StickerCell::_sync() {
    _image->setAnimate(stickerAnimates());
    update();
}

void StickerCell::paintEvent(QPaintEvent *) {
    const double amount = _behaviour->hoverAmount(QStringLiteral("cell"));
    if (amount <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = _hover;
    fill.setAlphaF(fill.alphaF() * float(amount));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), stickercell::kRadius, stickercell::kRadius);
}

void StickerCell::enterEvent(QEnterEvent *) { _behaviour->setHovered(QStringLiteral("cell")); }

void StickerCell::leaveEvent(QEvent *) { _behaviour->setHovered(QString()); }

void StickerCell::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    _behaviour->press(QStringLiteral("cell"), _sticker, [this] {
        if (_onTap) _onTap();
    });
}

void StickerCell::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    _behaviour->release();
}

void StickerCell::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    _behaviour->cancel();
}
