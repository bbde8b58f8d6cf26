#include "features/moderation/staff_kit.h"

#include "theme/theme_tokens.h"
#include "util/text_style.h"
#include "widgets/svg_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kCompactHeight = 40;
constexpr int kCompactSideRoom = 96;
constexpr int kChevronWidth = 56;
constexpr double kHairline = 0.5;
const QString kChevron = QStringLiteral("M15 18l-6-6 6-6");

// A tappable text or glyph whose tap area is the whole widget.
class Tappable : public QWidget {
public:
    Tappable(std::function<void()> onTap, QWidget *parent = nullptr)
        : QWidget(parent),
          _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
};

class BarAction : public Tappable {
public:
    BarAction(const TextStyle &style, QString text, std::function<void()> onTap)
        : Tappable(std::move(onTap)),
          _style(style),
          _text(std::move(text)) {
        setAccessibleName(_text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(_style.font());
        return QSizeF(metrics.horizontalAdvance(_text) + 20, metrics.height() + 20).toSize();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setFont(_style.font());
        p.setPen(_style.color);
        p.drawText(rect(), Qt::AlignCenter, _text);
    }

private:
    TextStyle _style;
    QString _text;
};

class Chevron : public Tappable {
public:
    Chevron(QColor colour, std::function<void()> onTap)
        : Tappable(std::move(onTap)),
          _colour(colour) {
        setFixedSize(kChevronWidth, kCompactHeight);
        setAccessibleName(QStringLiteral("back"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        SvgIcon::paint(p, QRectF(8, (height() - 22) / 2.0, 22, 22),
                       {.path = kChevron, .size = 22, .color = _colour, .strokeWidth = 2.3});
    }

private:
    QColor _colour;
};

class NavBar : public QWidget {
public:
    NavBar(QColor background, QColor hairline, bool wide)
        : _background(background),
          _hairline(hairline),
          _wide(wide) {
        setObjectName(QStringLiteral("StaffNavBar"));
    }
    QLabel *title = nullptr;
    QWidget *right = nullptr;
    QWidget *back = nullptr;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), _background);
        p.fillRect(QRectF(0, height() - kHairline, width(), kHairline), _hairline);
    }
    void resizeEvent(QResizeEvent *) override {
        if (_wide) return;
        // Compact: the title centred over the whole width, clear of the chevron and the actions.
        title->setGeometry(kCompactSideRoom, 0, std::max(0, width() - 2 * kCompactSideRoom), height());
        if (back) back->setGeometry(0, 0, kChevronWidth, height());
        if (right) {
            const QSize hint = right->sizeHint();
            right->setGeometry(width() - hint.width(), (height() - hint.height()) / 2, hint.width(), hint.height());
        }
    }

private:
    QColor _background, _hairline;
    bool _wide;
};

}  // namespace

QWidget *staffBarAction(const ThemeTokens &tokens, const QString &text, std::function<void()> onTap, bool quiet) {
    return new BarAction(ts(quiet ? tokens.kitSoftText : tokens.accentText, {.size = 15, .weight = 500}), text,
                         std::move(onTap));
}

QWidget *staffNavBar(QWidget *context, const ThemeTokens &tokens, const QString &title, QList<QWidget *> actions,
                     std::function<void()> onBack, bool wide) {
    auto *bar = new NavBar(tokens.headerBg, tokens.border, wide);
    bar->setParent(context);
    const TextStyle titleStyle =
        wide ? ts(tokens.text, {.size = 24, .weight = 700}) : ts(tokens.text, {.size = 17, .weight = 600});
    bar->title = new QLabel(title, bar);
    bar->title->setTextFormat(Qt::PlainText);
    bar->title->setFont(titleStyle.font());
    QPalette palette = bar->title->palette();
    palette.setColor(QPalette::WindowText, titleStyle.color);
    bar->title->setPalette(palette);
    auto *right = new QWidget(bar);
    auto *row = new QHBoxLayout(right);
    row->setContentsMargins(0, 0, wide ? 0 : 6, 0);
    row->setSpacing(0);
    for (QWidget *action : actions) row->addWidget(action);
    bar->right = right;
    if (wide) {
        auto *layout = new QHBoxLayout(bar);
        layout->setContentsMargins(24, 14, 14, 10);
        layout->addWidget(bar->title, 1);
        layout->addWidget(right);
        bar->title->setMinimumWidth(0);
    } else {
        bar->setFixedHeight(kCompactHeight);
        bar->title->setAlignment(Qt::AlignCenter);
        if (onBack) bar->back = new Chevron(tokens.accentText, std::move(onBack));
        if (bar->back) bar->back->setParent(bar);
    }
    return bar;
}
