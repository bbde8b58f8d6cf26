/*
 * Provides the painted controls for the steps of the story creator, with a helper that lays items
 * out in rows. One widget class serves the tappable ones: it stores no appearance but calls its
 * look function again for each paint, size hint and tap, so an owner changes its own state and
 * then repaints the control. Mouse and keyboard meet in one tap method, which runs nothing when
 * the look is inert. The builder functions differ mainly in the look they pass, and those that use
 * theme tokens hold the token source by reference, so it must outlive the widgets.
 */
#include "features/stories/creator/story_creator_kit.h"

#include "features/stories/story_tokens.h"
#include "l10n/l10n.h"
#include "theme/css.h"
#include "theme/fixed_tokens.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/svg_icon.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace story_creator_kit {

constexpr double kRoundPx = 38;
constexpr double kBackPx = 36;
constexpr double kHeaderHeight = 52;
constexpr double kChipRadius = 11;
constexpr double kChipTextPx = 12.5;
constexpr int kChipHeight = 30;
constexpr int kChipPadX = 12;
constexpr int kPrimaryPadX = 18;
const char *const kBackIcon = "M15 5l-7 7 7 7";

// A plain painted text that reads its source text through tr when painting.
class Text : public QWidget {
public:
    // source is the untranslated text, since shown() passes it through tr at every paint; a text
    // already translated would be looked up again.
    Text(TokenSource &tokens, QString source, std::function<TextStyle(const ThemeTokens &)> style, QWidget *parent)
        : QWidget(parent),
          _tokens(tokens),
          _source(std::move(source)),
          _style(std::move(style)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        watchTokens(this, tokens);
    }
    QString shown() const { return l10n::tr(_source); }

protected:
    void paintEvent(QPaintEvent *) override {
        const TextStyle style = _style(*_tokens.tokens());
        QPainter p(this);
        QFont font = style.font();
        p.setFont(font);
        p.setPen(style.color);
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown());
    }

private:
    TokenSource &_tokens;
    QString _source;
    std::function<TextStyle(const ThemeTokens &)> _style;
};

}  // namespace story_creator_kit

namespace story_kit {

// look must be callable, because it is called unchecked; onTap may be empty, and a tap then does
// nothing. TabFocus leaves out click focus, so the dotted frame drawn in paintEvent answers the
// Tab key and not a mouse click.
StoryControl::StoryControl(std::function<ControlLook()> look, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent),
      _look(std::move(look)),
      _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void StoryControl::tap() {
    if (look().inert || !_onTap) return;
    // The tap may delete this control (a rebuild of its owner): call a copy.
    const std::function<void()> onTap = _onTap;
    onTap();
}

// Text controls are sized as chips: an advance of 40.3 becomes 41, plus 12 on either side, so 65
// by 30. Rounding up keeps the last letter from being cut. Without text the icon counts: 18 px
// gives 38 by 38.
QSize StoryControl::sizeHint() const {
    const ControlLook l = look();
    if (l.text.isEmpty()) return {int(l.iconPx) + 20, int(l.iconPx) + 20};
    const QFontMetricsF metrics(textFont(l.textPx, l.weight));
    return {int(std::ceil(metrics.horizontalAdvance(l.text))) + 2 * story_creator_kit::kChipPadX,
            story_creator_kit::kChipHeight};
}

void StoryControl::paintEvent(QPaintEvent *) {
    const ControlLook l = look();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(l.opacity);
    // A pen is centred on its path, so the box shrinks by half the ring on each side; a 2.5 px
    // ring moves it in by 1.25 and stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(l.ringPx / 2, l.ringPx / 2, -l.ringPx / 2, -l.ringPx / 2);
    // A negative radius means fully round: half the shorter side, so 19 for a 38 px button without
    // a ring.
    const double radius = l.radius < 0 ? std::min(box.width(), box.height()) / 2 : l.radius;
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    // One fill wins: css, then the left-to-right gradient, then the plain colour. Further down
    // text likewise comes before an icon, so a look with both shows the text alone.
    if (!l.css.isEmpty()) {
        p.fillPath(shape, Css::linear(l.css).toQt(box));
    } else if (l.gradientEnd) {
        QLinearGradient g(box.topLeft(), box.topRight());
        g.setColorAt(0, l.fill);
        g.setColorAt(1, *l.gradientEnd);
        p.fillPath(shape, g);
    } else if (l.fill.isValid() && l.fill.alpha() > 0) {
        p.fillPath(shape, l.fill);
    }
    if (l.ringPx > 0 && l.ring.isValid() && l.ring.alpha() > 0) {
        p.setPen(QPen(l.ring, l.ringPx));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }
    if (!l.text.isEmpty()) {
        p.setFont(textFont(l.textPx, l.weight));
        p.setPen(l.textColor);
        p.drawText(rect(), int(l.textAlign), l.text);
    } else if (!l.icon.isEmpty()) {
        const QRectF icon(QPointF((width() - l.iconPx) / 2, (height() - l.iconPx) / 2), QSizeF(l.iconPx, l.iconPx));
        SvgIcon::paint(p, icon, SvgIconArgs{.path = l.icon, .size = l.iconPx, .color = l.textColor});
    }
    if (hasFocus()) {
        p.setPen(QPen(l.textColor, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }
}

// Other buttons go to QWidget, which ignores them so that they reach the parent. An inert control
// still accepts the left press, so that does not fall through.
void StoryControl::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    _pressed = true;
    event->accept();
}

void StoryControl::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    const bool inside = _pressed && rect().contains(event->position().toPoint());
    _pressed = false;
    event->accept();
    // Must stay last: the tap may delete this control, so no member may be touched after it. The
    // same holds for the tap in keyPressEvent.
    if (inside) tap();
}

void StoryControl::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

// active may be empty for a button with no on state; the fill is then the resting one. The name is
// passed in untranslated and goes through tr once, here.
StoryControl *_roundBtn(const QString &icon, const QString &accessibleName, std::function<void()> tap,
                        std::function<bool()> active, QWidget *parent) {
    auto *button = new StoryControl(
        [icon, active] {
            const bool on = active && active();
            return ControlLook{.fill = on ? story_tokens::roundActive() : story_tokens::roundRest(),
                               .textColor = fixed::kOnColor,
                               .icon = icon,
                               .iconPx = 18};
        },
        std::move(tap), parent);
    button->setFixedSize(int(story_creator_kit::kRoundPx), int(story_creator_kit::kRoundPx));
    button->setAccessibleName(l10n::tr(accessibleName));
    return button;
}

StoryControl *_primaryBtn(TokenSource &tokens, std::function<QString()> text, std::function<void()> tap, bool big,
                          QWidget *parent) {
    auto *button = new StoryControl(
        [&tokens, text, big] {
            const ThemeTokens &t = *tokens.tokens();
            return ControlLook{.fill = t.accent,
                               .gradientEnd = story_tokens::primaryEnd(),
                               .radius = big ? 14.0 : 11.0,
                               .text = text ? text() : QString(),
                               .textColor = fixed::kOnColor,
                               .textPx = big ? 14.0 : 13.0,
                               .weight = 600};
        },
        std::move(tap), parent);
    button->setMinimumHeight(big ? 46 : 38);
    // Measured once from the present text, with 18 px more on either side than the hint: a text 42
    // px wide gives 42 + 24 + 36 = 102. StoryCreator::_layoutEditor takes this minimum as the
    // actual width.
    button->setMinimumWidth(button->sizeHint().width() + 2 * story_creator_kit::kPrimaryPadX);
    watchTokens(button, tokens);
    return button;
}

// The arrow must be created first and the title second, as Header's resizeEvent places them by
// index. In the height of 52 the 36 px arrow sits 8 from the top, and the title starts at 36 + 8 =
// 44 and takes the remaining width.
QWidget *_stepHeader(TokenSource &tokens, std::function<void()> back, const QString &title, QWidget *parent) {
    class Header : public QWidget {
    public:
        Header(TokenSource &tokens, QWidget *parent)
            : QWidget(parent),
              _tokens(tokens) {}

    protected:
        void paintEvent(QPaintEvent *) override {
            QPainter p(this);
            p.fillRect(QRectF(0, height() - 1, width(), 1), _tokens.tokens()->border);
        }
        void resizeEvent(QResizeEvent *) override {
            const QList<QWidget *> kids = findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
            if (kids.size() < 2) return;
            const int side = int(story_creator_kit::kBackPx);
            kids[0]->setGeometry(0, (height() - side) / 2, side, side);
            kids[1]->setGeometry(side + 8, 0, width() - side - 8, height());
        }

    private:
        TokenSource &_tokens;
    };
    auto *header = new Header(tokens, parent);
    header->setFixedHeight(int(story_creator_kit::kHeaderHeight));
    auto *arrow = new StoryControl(
        [&tokens] {
            const ThemeTokens &t = *tokens.tokens();
            return ControlLook{
                .fill = t.hover, .radius = 10, .textColor = t.text, .icon = story_creator_kit::kBackIcon};
        },
        std::move(back), header);
    arrow->setObjectName(QStringLiteral("story-step-back"));
    arrow->setAccessibleName(l10n::tr("Назад"));
    new story_creator_kit::Text(
        tokens, title, [](const ThemeTokens &t) { return ts(t.text, {.size = 15 * t.fontScale, .weight = 700}); },
        header);
    watchTokens(header, tokens);
    return header;
}

QWidget *_label(TokenSource &tokens, const QString &text, QWidget *parent) {
    auto *label = new story_creator_kit::Text(
        tokens, text,
        [](const ThemeTokens &t) { return ts(t.dim, {.size = 11 * t.fontScale, .weight = 700, .letterSpacing = 0.4}); },
        parent);
    label->setFixedHeight(14 + 10);
    return label;
}

// Sets no size of its own, so wrapRow takes it from sizeHint. text and selected may be empty,
// giving a blank or an unselected chip, and an empty key leaves the object unnamed.
StoryControl *_chip(TokenSource &tokens, std::function<QString()> text, std::function<bool()> selected,
                    std::function<void()> tap, const QString &key, QWidget *parent) {
    auto *chip = new StoryControl(
        [&tokens, text, selected] {
            const ThemeTokens &t = *tokens.tokens();
            const bool on = selected && selected();
            return ControlLook{.fill = on ? t.accent : t.hover,
                               .radius = story_creator_kit::kChipRadius,
                               .text = text ? text() : QString(),
                               .textColor = on ? fixed::kOnColor : t.text,
                               .textPx = story_creator_kit::kChipTextPx,
                               .weight = 600};
        },
        std::move(tap), parent);
    if (!key.isEmpty()) chip->setObjectName(key);
    watchTokens(chip, tokens);
    return chip;
}

// Places the items left to right and returns the height used, 0 for none, without the origin. With
// width 100, gap 6 and three items of 40 by 30, the first two start at 0 and 46; the third would
// end at 132, so it moves to y = 36 and the result is 66. Hidden items take up space too.
int wrapRow(const QList<QWidget *> &items, QPoint origin, int width, int gap) {
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (QWidget *item : items) {
        const QSize size = item->sizeHint();
        // At x = 0 an item stays even when it is wider than the row; wrapping it would gain
        // nothing and leave a gap above.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += rowHeight + gap;
            rowHeight = 0;
        }
        item->setGeometry(QRect(origin + QPoint(x, y), size));
        x += size.width() + gap;
        rowHeight = std::max(rowHeight, size.height());
    }
    return items.isEmpty() ? 0 : y + rowHeight;
}

}  // namespace story_kit
