#pragma once
// The small pieces the sign-in steps and the challenge screens share: labels in the fixed
// light-on-dark look, a text link, the gradient back button, the main button with its spinner,
// the captcha notice and the welcome heading.

#include "util/colour.h"

#include <QLabel>
#include <QLinearGradient>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class PressScale;

namespace signin {

/// A plain-text label (outside text is never read as markup).
QLabel *textLabel(const QString &text, double pointSize, int weight, const QColor &color, QWidget *parent,
                  Qt::Alignment align = Qt::AlignLeft, bool wrap = true);
void setLabelColor(QLabel *label, const QColor &color);
/// The accent fill of the sign-in's buttons and badges: diagonal across `box`.
QLinearGradient accentGradient(const QRectF &box);

/// A centred text link: the link colour and active while enabled, white at 40 % and inert otherwise.
class SecondaryLink : public QLabel {
public:
    SecondaryLink(const QString &label, std::function<void()> onTap, bool enabled, QWidget *parent = nullptr);
    void setArgs(std::function<void()> onTap, bool enabled);
    bool active() const { return _enabled; }
    void tap();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> _onTap;
    bool _enabled;
};

/// The main button: a full-width bar of the accent gradient (flat when disabled) with the white
/// label or, while busy, a turning spinner. Its opacity is 0.6 busy, 0.45 disabled, else 1 (over
/// 200 ms), times 0.4 while `dimmed` (over 250 ms, the action row's dimming). Spinner and label,
/// and one label and the next, cross-fade over 200 ms. A tap runs the action only when enabled and
/// not busy. Nothing runs at rest; under reduced motion every change lands at once.
class AnimatedButton : public QWidget {
public:
    AnimatedButton(int height, QWidget *parent = nullptr);
    void setState(const QString &label, std::function<void()> onTap, bool busy, bool enabled, bool dimmed = false);
    bool busy() const { return _busy; }
    /// The opacity the button settles at.
    double targetOpacity() const;
    /// The opacity drawn now.
    double opacity() const;
    QString label() const { return _label; }
    /// How strongly the label and the spinner are drawn now, 0 to 1 each.
    double labelOpacity() const;
    double spinnerOpacity() const;
    /// Whether any of its animations runs (none at rest).
    bool animating() const;
    void tap();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // What the button shows inside: the spinner, or a label.
    struct Face {
        bool busy = false;
        QString label;
        bool operator==(const Face &) const = default;
    };
    double _ownTarget() const;
    double _swapValue() const;
    void _animateTo(QVariantAnimation &anim, double from, double to, bool reduced);
    void _paintFace(QPainter &painter, const QRectF &box, const Face &face, double alpha);
    void _syncTurn();

    int _height;
    QString _label;
    std::function<void()> _onTap;
    bool _busy = false, _enabled = true, _dimmed = false, _pressed = false;
    Face _from, _to;
    QVariantAnimation _opacity, _dim, _swap, _turn;
};

/// A 48 × 48 gradient circle with a back arrow; shrinks to 0.9 while pressed.
QWidget *makeBackButton(std::function<void()> onTap, QWidget *parent);

/// "Защищено reCAPTCHA: …" with the provider's two pages as links.
class RecaptchaNotice : public QLabel {
public:
    explicit RecaptchaNotice(QWidget *parent = nullptr);
};

/// The logo, "Добро пожаловать" and "в Hadrel Chat" with the underlined name.
QWidget *makeWelcomeTitle(double headingSize, QWidget *parent);

}  // namespace signin
