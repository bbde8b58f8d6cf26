#pragma once
// The settings kit's choice surfaces: colour swatches, theme preview tiles and the pressable
// row surface.

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class TokenSource;

/// A 38 x 38 colour disc; a ring and a check mark show the selected one.
class KitSwatch : public QWidget {
public:
    static constexpr int kAnimMs = 180;

    KitSwatch(TokenSource &tokens, QColor color, bool selected, std::function<void()> onTap, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    QSize sizeHint() const override { return {38, 38}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TokenSource &_tokens;
    QColor _color;
    bool _selected;
    std::function<void()> _onTap;
    QVariantAnimation _anim;  // 0 unselected .. 1 selected
};

/// A miniature screen of a theme ("system", "dark" or anything else for light) with its label
/// and a radio mark.
class KitThemeTile : public QWidget {
public:
    static constexpr int kAnimMs = 200;
    enum class Miniature { light, dark, system };
    static Miniature miniatureFor(const QString &mode);

    KitThemeTile(TokenSource &tokens, QString mode, QString label, bool selected, QColor accent,
                 std::function<void()> onTap, QWidget *parent = nullptr);
    void setSelected(bool selected);
    Miniature miniature() const { return miniatureFor(_mode); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TokenSource &_tokens;
    QString _mode;
    QString _label;
    bool _selected;
    QColor _accent;
    std::function<void()> _onTap;
    QVariantAnimation _anim;
};

/// A row surface that darkens (or lightens) while pressed and fades back over 220 ms.
class KitPressable : public QWidget {
public:
    static constexpr int kFadeMs = 220;

    KitPressable(TokenSource &tokens, std::function<void()> onTap, QWidget *child, QWidget *parent = nullptr);

    bool isPressed() const { return _pressed; }
    /// The pressed fill's opacity now, 0..1.
    double fillLevel() const { return _fade.currentValue().toDouble(); }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void _setPressed(bool pressed);

    TokenSource &_tokens;
    std::function<void()> _onTap;
    QPointer<QWidget> _child;
    bool _pressed = false;
    QVariantAnimation _fade;
};
