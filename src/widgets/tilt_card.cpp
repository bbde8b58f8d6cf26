#include "widgets/tilt_card.h"

#include "widgets/kept_picture.h"
#include "widgets/membership_card_tokens.h"
#include "widgets/projective_warp.h"

#include <QGraphicsEffect>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

using Mat4 = std::array<std::array<double, 4>, 4>;

Mat4 tiltIdentity() {
    Mat4 m{};
    for (int i = 0; i < 4; ++i) m[size_t(i)][size_t(i)] = 1;
    return m;
}

Mat4 tiltProduct(const Mat4 &a, const Mat4 &b) {
    Mat4 out{};
    for (size_t r = 0; r < 4; ++r)
        for (size_t c = 0; c < 4; ++c)
            for (size_t k = 0; k < 4; ++k) out[r][c] += a[r][k] * b[k][c];
    return out;
}

double tiltRadians(double degrees) { return degrees * std::numbers::pi / 180; }

}  // namespace

// Draws the content's picture under the tilt's transform (scaled to the card) and the glare
// over it. The picture is kept between draws: a tilt step changes only the transform, so only
// the parts of the content that went stale are rendered into it again. The card marks them:
// its own lean, the content's kept::update notices and the content's structural changes. A
// draw that none of these asked for (an expose, or a child repainting with a plain update)
// renders the whole content, so the picture is fresh whenever the card is not being tilted.
class TiltEffect : public QGraphicsEffect {
public:
    explicit TiltEffect(QWidget *content)
        : _content(content) {}

    void setLook(QPointF tilt, double scale) {
        _tilt = tilt;
        _scale = scale;
        _expected = true;
        updateBoundingRect();
        update();
    }

    /// Marks `rect` of the content (all of it when empty) to be rendered again on the next draw.
    void markStale(const QRect &rect = {}) {
        _expected = true;
        if (rect.isEmpty()) _whole = true;
        else _stale += rect;
    }

    QTransform transform(QSizeF size) const {
        return tilt::transformFor(_tilt, size) * QTransform::fromScale(_scale, _scale);
    }

    QRectF boundingRectFor(const QRectF &source) const override {
        return transform(source.size()).mapRect(source).adjusted(-2, -2, 2, 2);
    }

    /// How many draws rendered the whole content (tests count with it).
    int wholeRenders() const { return _wholeRenders; }

protected:
    void draw(QPainter *painter) override {
        const double ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        _refresh(ratio);
        if (_picture.isNull()) return;
        const QSizeF size = _content->size();
        // The picture's pixels to the card's plane (where the glare lies), then to the tilt.
        const QTransform toPlane = QTransform::fromScale(1 / ratio, 1 / ratio);
        const double m = tilt::glareStrength(_tilt);
        warp::Glare glare;
        if (m > tilt::kGlareFrom) {
            glare.centre = QPointF((1 + _tilt.x()) * size.width() / 2, (1 + _tilt.y()) * size.height() / 2);
            glare.radius = tilt::kGlareRadius * std::min(size.width(), size.height());
            glare.alpha = cardkit::kGlareAlpha * m;
            glare.size = size;
            glare.cornerRadius = tilt::kCornerRadius;
        }
        warp::drawWarped(*painter, _picture, toPlane * transform(size), m > tilt::kGlareFrom ? &glare : nullptr,
                         toPlane);
    }

private:
    // Brings the kept picture up to date at `ratio` device pixels per logical pixel.
    void _refresh(double ratio) {
        const QRect area = _content->rect();
        const QSize pixels = (QSizeF(area.size()) * ratio).toSize();
        const bool whole = _whole || !_expected || _picture.size() != pixels || _picture.devicePixelRatio() != ratio;
        const QRegion stale = whole ? QRegion(area) : _stale & area;
        _whole = false;
        _expected = false;
        _stale = {};
        if (pixels.isEmpty()) {
            _picture = {};
            return;
        }
        if (stale.isEmpty()) return;
        if (whole) {
            ++_wholeRenders;
            if (_picture.size() != pixels) _picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            _picture.setDevicePixelRatio(ratio);
        }
        {
            QPainter clear(&_picture);
            clear.setCompositionMode(QPainter::CompositionMode_Source);
            clear.setClipRegion(stale);
            clear.fillRect(area, Qt::transparent);
        }
        // Inside the effect's draw the content paints itself, not through the effect again. The
        // region's top-left lands on the offset given, so the region stays where it lies.
        _content->render(&_picture, stale.boundingRect().topLeft(), stale, QWidget::DrawChildren);
    }

    QWidget *_content;
    QPointF _tilt;
    double _scale = 1;
    QImage _picture;
    QRegion _stale;
    bool _whole = true;
    bool _expected = false;  // whether the card asked for this draw
    int _wholeRenders = 0;
};

namespace tilt {

QPointF tiltAt(QPointF local, QSizeF size) {
    return {std::clamp(2 * local.x() / size.width() - 1, -1.0, 1.0),
            std::clamp(2 * local.y() / size.height() - 1, -1.0, 1.0)};
}

double elasticOut(double v) {
    if (v <= 0) return 0;
    if (v >= 1) return 1;
    return std::pow(2.0, -10 * v) * std::sin((v - kElasticPeriod / 4) * 2 * std::numbers::pi / kElasticPeriod) + 1;
}

QTransform transformFor(QPointF tilt, QSizeF size) {
    Mat4 m = tiltIdentity();
    m[3][2] = kPerspective;
    const double ax = tiltRadians(-tilt.y() * kMaxDegrees);
    const double ay = tiltRadians(tilt.x() * kMaxDegrees);
    Mat4 rx = tiltIdentity();
    rx[1][1] = std::cos(ax);
    rx[1][2] = -std::sin(ax);
    rx[2][1] = std::sin(ax);
    rx[2][2] = std::cos(ax);
    Mat4 ry = tiltIdentity();
    ry[0][0] = std::cos(ay);
    ry[0][2] = std::sin(ay);
    ry[2][0] = -std::sin(ay);
    ry[2][2] = std::cos(ay);
    m = tiltProduct(tiltProduct(m, rx), ry);
    // The plane z = 0 through the 4x4 matrix, with w from its last row: rows and columns
    // 0, 1 and 3 make the projective 3x3 (QTransform keeps it transposed).
    const QTransform plane(m[0][0], m[1][0], m[3][0], m[0][1], m[1][1], m[3][1], m[0][3], m[1][3], m[3][3]);
    const double cx = size.width() / 2;
    const double cy = size.height() / 2;
    return QTransform::fromTranslate(-cx, -cy) * plane * QTransform::fromTranslate(cx, cy);
}

double glareStrength(QPointF tilt) { return std::clamp(std::hypot(tilt.x(), tilt.y()), 0.0, 1.0); }

}  // namespace tilt

TiltCard::TiltCard(QWidget *content, OnTilt onTilt, double layoutWidth, QWidget *parent)
    : QWidget(parent),
      _content(content),
      _onTilt(std::move(onTilt)),
      _layoutWidth(layoutWidth),
      _effect(new TiltEffect(content)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    _content->setParent(this);
    _content->setAttribute(Qt::WA_TransparentForMouseEvents);
    _content->setGraphicsEffect(_effect);  // the content owns the effect
    _watch(_content);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _back.setStartValue(0.0);
    _back.setEndValue(1.0);
    _back.setDuration(tilt::kBackMs);
    connect(&_back, &QVariantAnimation::valueChanged, this, [this] { _onBack(); });
    // At rest the card shows its content rendered afresh, whatever changed while it leaned.
    connect(&_back, &QVariantAnimation::finished, this, [this] {
        _effect->markStale();
        _content->update();
    });
}

int TiltCard::wholeContentRenders() const { return _effect->wholeRenders(); }

void TiltCard::_watch(QWidget *widget) {
    widget->installEventFilter(this);
    for (QObject *child : widget->children())
        if (child->isWidgetType()) _watch(static_cast<QWidget *>(child));
}

bool TiltCard::eventFilter(QObject *watched, QEvent *event) {
    if (!watched->isWidgetType()) return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (event->type() == kept::StaleEvent::kind()) {
        const QRect rect = static_cast<kept::StaleEvent *>(event)->rect();
        _effect->markStale(widget == _content ? rect : QRect(widget->mapTo(_content, rect.topLeft()), rect.size()));
        return true;
    }
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (auto *child = static_cast<QChildEvent *>(event)->child(); child->isWidgetType())
            _watch(static_cast<QWidget *>(child));
        _effect->markStale();
        break;
    case QEvent::ChildRemoved:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::LayoutRequest:
    case QEvent::UpdateLater:
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::EnabledChange:
    case QEvent::ZOrderChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::ContentsRectChange:
        // The content's shape changed: render it whole on the next draw.
        _effect->markStale();
        break;
    default: break;
    }
    return false;
}

TiltCard::~TiltCard() { _back.stop(); }

QSizeF TiltCard::_contentSize(int width) const {
    const double inner = std::max(0.0, width - 2 * tilt::kOverflow);
    const double w = _layoutWidth > 0 ? _layoutWidth : inner;
    const double h =
        _content->hasHeightForWidth() ? _content->heightForWidth(int(std::round(w))) : _content->sizeHint().height();
    return {w, h};
}

double TiltCard::_scale() const {
    const double inner = std::max(0.0, width() - 2 * tilt::kOverflow);
    return _layoutWidth > 0 ? inner / _layoutWidth : 1.0;
}

QRectF TiltCard::cardRect() const {
    const QSizeF content = _contentSize(width());
    return {tilt::kOverflow, tilt::kOverflow, content.width() * _scale(), content.height() * _scale()};
}

int TiltCard::heightForWidth(int width) const {
    const double inner = std::max(0.0, width - 2 * tilt::kOverflow);
    const QSizeF content = _contentSize(width);
    const double scale = _layoutWidth > 0 ? inner / _layoutWidth : 1.0;
    return int(std::ceil(content.height() * scale + 2 * tilt::kOverflow));
}

QSize TiltCard::sizeHint() const {
    const int w = _layoutWidth > 0 ? int(_layoutWidth + 2 * tilt::kOverflow) : 340;
    return {w, heightForWidth(w)};
}

void TiltCard::resizeEvent(QResizeEvent *event) {
    const QSizeF content = _contentSize(width());
    _content->setGeometry(int(tilt::kOverflow), int(tilt::kOverflow), int(std::round(content.width())),
                          int(std::round(content.height())));
    _effect->setLook(_tilt, _scale());
    QWidget::resizeEvent(event);
}

void TiltCard::_apply() {
    _effect->setLook(_tilt, _scale());
    if (_onTilt) _onTilt(_tilt);
}

void TiltCard::_aim(QPointF local) {
    const QRectF card = cardRect();
    if (card.width() <= 0 || card.height() <= 0) return;
    _back.stop();
    _tilt = tilt::tiltAt(local - card.topLeft(), card.size());
    _apply();
}

void TiltCard::_release() {
    if (_tilt.isNull()) return;
    _from = _tilt;
    _back.stop();
    _back.setCurrentTime(0);
    _back.start();
}

void TiltCard::_onBack() {
    const double t = tilt::elasticOut(_back.currentValue().toDouble());
    _tilt = _from + (QPointF(0, 0) - _from) * t;
    _apply();
}

void TiltCard::mousePressEvent(QMouseEvent *event) { _aim(event->position()); }
void TiltCard::mouseMoveEvent(QMouseEvent *event) { _aim(event->position()); }
void TiltCard::mouseReleaseEvent(QMouseEvent *) { _release(); }
void TiltCard::leaveEvent(QEvent *event) {
    _release();
    QWidget::leaveEvent(event);
}

void TiltCard::hideEvent(QHideEvent *event) {
    // A hidden card rests flat: no spring-back ticks while nobody sees it.
    if (isSpringingBack()) {
        _back.stop();
        _tilt = {};
        _apply();
    }
    QWidget::hideEvent(event);
}
