#pragma once
// The story creator's small control kit: one painted tappable control and the shapes the
// creator's steps build from it (round buttons, the primary button, step headers, section labels
// and chips). Looks are read when painting, so a control follows the theme and the creator's
// state without being rebuilt.

#include "theme/theme_tokens.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class TokenSource;

namespace story_kit {

/// How a control looks at one moment.
struct ControlLook {
    QColor fill{};                        // none when transparent
    std::optional<QColor> gradientEnd{};  // a left-to-right gradient from `fill` to it
    QString css{};                        // a `Css` gradient string filling the box instead
    QColor ring{};                        // none when transparent
    double ringPx = 0;
    double radius = -1;  // -1: a circle (or a pill)
    QString text{};      // translated
    Qt::Alignment textAlign = Qt::AlignCenter;
    QColor textColor{};
    double textPx = 13;
    int weight = 600;
    QString icon{};  // SVG path data (24-unit box), drawn when no text
    double iconPx = 18;
    double opacity = 1;
    bool inert = false;  // takes no taps
};

/// A painted control that calls `onTap` on a left click released inside it (or Space/Enter
/// while focused). It has the size its owner gives it; sizeHint fits its text.
class StoryControl : public QWidget {
public:
    StoryControl(std::function<ControlLook()> look, std::function<void()> onTap, QWidget *parent = nullptr);

    void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
    ControlLook look() const { return _look ? _look() : ControlLook{}; }
    /// What a tap does (tests and keyboard call it).
    void tap();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<ControlLook()> _look;
    std::function<void()> _onTap;
    bool _pressed = false;
};

/// 38 × 38 circle with a white 18-unit icon: violet at 80 % while `active`, else black at 25 %.
StoryControl *_roundBtn(const QString &icon, const QString &accessibleName, std::function<void()> tap,
                        std::function<bool()> active = {}, QWidget *parent = nullptr);
/// The accent-to-violet button; 14-unit text and radius 14 when `big`, else 13
/// and 11. `text` is read when painting (already translated).
StoryControl *_primaryBtn(TokenSource &tokens, std::function<QString()> text, std::function<void()> tap,
                          bool big = false, QWidget *parent = nullptr);
/// A row with a 36 × 36 back arrow and the bold 15-unit title (a source text) over a border.
QWidget *_stepHeader(TokenSource &tokens, std::function<void()> back, const QString &title, QWidget *parent = nullptr);
/// A small section label (a source text): dim, 11 units, bold, spaced letters, 10 units below.
QWidget *_label(TokenSource &tokens, const QString &text, QWidget *parent = nullptr);
/// A rounded chip: accent fill and white text while selected, else hover fill and normal text.
/// `key`, when given, becomes its object name.
StoryControl *_chip(TokenSource &tokens, std::function<QString()> text, std::function<bool()> selected,
                    std::function<void()> tap, const QString &key = {}, QWidget *parent = nullptr);

/// Lays `items` out in rows left to right within `width`, `gap` apart both ways, from `origin`;
/// each keeps its size hint. Returns the height used.
int wrapRow(const QList<QWidget *> &items, QPoint origin, int width, int gap);

}  // namespace story_kit
