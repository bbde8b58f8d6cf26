/*
 * Keeps a row of filter chips in step with the app state. The observed slice of state is handed to
 * the build step, which replaces the chips and then places them; a resize runs the placing alone.
 * A chip's tap just writes the filter to the state, and the new selection comes back through the
 * slice. The first chip is a direct child of the bar and stays put, while the tag chips sit on a
 * strip that scrolls sideways.
 */
#include "features/chat/saved_tag_bar/saved_tag_bar.h"

#include "features/chat/saved_tag_bar/saved_tag_bar_metrics.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "util/text_style.h"
#include "widgets/slice_builder.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>
#include <functional>
#include "saved_tag_bar_tokens.h"

namespace {

// Measuring and painting share this font, so the text fits the width worked out for it. Only the
// font is taken from the style; the black is not painted.
QFont chipFont() { return ts(saved_tag_bar_colours::kBlack, {.size = savedtagm::kChipText, .weight = 600}).font(); }

// One rounded chip: the soft accent when selected, the translucent header fill otherwise; the
// hover colour under the pointer.
class TagChip : public QWidget {
public:
    // The selected state is fixed for the chip's life; the bar makes new chips to change it. The
    // size is fixed here too: text 40.3 wide plus 12 on each side is 64.3, rounded up to 65.
    TagChip(AppState &state, QString text, bool selected, std::function<void()> tap, QWidget *parent)
        : QWidget(parent),
          _state(state),
          _text(std::move(text)),
          _selected(selected),
          _tap(std::move(tap)) {
        setObjectName(QStringLiteral("SavedTagChip"));
        setAccessibleName(_text);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        const double w = std::ceil(QFontMetricsF(chipFont()).horizontalAdvance(_text) + 2 * savedtagm::kChipPadX);
        setFixedSize(int(w), int(savedtagm::kChipHeight));
    }
    bool isSelected() const { return _selected; }

protected:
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
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _tap) _tap();
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = t.headerBg;
        // Scales the token's own alpha instead of replacing it: an opaque header colour ends at
        // 0.65, a half-clear one at 0.325.
        fill.setAlphaF(float(fill.alphaF() * savedtagm::kHeaderFillOpacity));
        if (_selected) fill = t.accentSoft;
        // The half pixel of inset keeps the 1 px outline within the widget. The box is then 25
        // high, and a radius of 12.5 makes the ends half circles.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double r = box.height() / 2;
        p.setPen(QPen(_selected ? t.accentBord : t.border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(box, r, r);
        if (_hovered) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.hover);
            p.drawRoundedRect(box, r, r);
        }
        p.setFont(chipFont());
        p.setPen(_selected ? t.accentText : t.dim);
        p.drawText(rect(), Qt::AlignCenter, _text);
    }

private:
    AppState &_state;
    QString _text;
    bool _selected;
    std::function<void()> _tap;
    bool _hovered = false;
};

// The sideways scroller: a vertical wheel turn scrolls it too.
class SidewaysScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void wheelEvent(QWheelEvent *event) override {
        const QPoint delta = event->angleDelta();
        // A sideways delta wins over a vertical one. A common notch of 120 moves the strip 60 px,
        // to the left for a positive delta; the scroll bar itself limits the value to its range.
        const int step = delta.x() != 0 ? delta.x() : delta.y();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step / 2);
        event->accept();
    }
};

}  // namespace

SavedTagBar::SavedTagBar(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("SavedTagBar"));
    _scroll = new SidewaysScroll(this);
    _scroll->setObjectName(QStringLiteral("SavedTagScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    _scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent, because setWidget takes ownership of it.
    _strip = new QWidget;
    _scroll->setWidget(_strip);
    // The scroll area turns its widget's background filling on: the chips sit on the pane itself.
    _strip->setAutoFillBackground(false);
    observeSlice(
        this, &state,
        [](const AppState &s) {
            auto &m = const_cast<AppState &>(s);
            // The tokens are part of the slice, so a replaced theme counts as a change and the
            // chips are built again with it.
            return SavedTagFace{s.tokens(), s.openChat.savedTagFilter, m.usedSavedTags()};
        },
        [this](const SavedTagFace &face) { _build(face); });
}

void SavedTagBar::_build(const SavedTagFace &face) {
    ++_builds;
    // Must be read before _face is replaced. Going from no tags to one changes the height from 0
    // to 44; going from three tags to five changes nothing for the parent's layout.
    const bool heightChanged = _face.tags.isEmpty() != face.tags.isEmpty();
    _face = face;
    delete _all;
    // Null stands for "no tags": _layout() and selection() both test it.
    _all = nullptr;
    qDeleteAll(_chips);
    _chips.clear();
    // Goes null when the state is destroyed, so a tap after that does nothing.
    QPointer<AppState> guard(&_state);
    if (!face.tags.isEmpty()) {
        _all = new TagChip(
            _state, l10n::tr("Все"), !face.filter.has_value(),
            [guard] {
                if (guard) guard->setSavedTagFilter(std::nullopt);
            },
            this);
        // A child added to a parent that is already visible stays hidden until it is shown.
        _all->show();
        for (const QString &tag : face.tags) {
            // Tapping the selected tag again keeps it: there is no toggle.
            auto *chip = new TagChip(
                _state, tag, face.filter == tag,
                [guard, tag] {
                    if (guard) guard->setSavedTagFilter(tag);
                },
                _strip);
            chip->show();
            _chips.append(chip);
        }
    }
    _layout();
    if (heightChanged) updateGeometry();
}

QStringList SavedTagBar::tagChips() const { return _face.tags; }

QList<bool> SavedTagBar::selection() const {
    QList<bool> out;
    // The cast relies on _build() putting nothing but TagChip objects into _all and _chips.
    if (_all) out.append(static_cast<TagChip *>(_all)->isSelected());
    for (QWidget *chip : _chips) out.append(static_cast<TagChip *>(chip)->isSelected());
    return out;
}

QSize SavedTagBar::sizeHint() const { return QSize(0, _face.tags.isEmpty() ? 0 : int(savedtagm::kRowHeight)); }

void SavedTagBar::resizeEvent(QResizeEvent *) { _layout(); }

void SavedTagBar::_layout() {
    _scroll->setVisible(_all != nullptr);
    if (!_all) return;
    const int chipY = int((savedtagm::kRowHeight - savedtagm::kChipHeight) / 2);
    _all->move(int(savedtagm::kSidePad), chipY);
    // With a first chip 50 wide, the scroller starts at 14 + 50 + 8 = 72. In a bar 300 wide it
    // gets 300 - 72 - 14 = 214; a bar too narrow for that gives it 0, not a negative width.
    const int left = int(savedtagm::kSidePad + _all->width() + savedtagm::kGap);
    _scroll->setGeometry(left, chipY, std::max(0, width() - left - int(savedtagm::kSidePad)),
                         int(savedtagm::kChipHeight));
    int x = 0;
    for (QWidget *chip : std::as_const(_chips)) {
        chip->move(x, 0);
        x += chip->width() + int(savedtagm::kGap);
    }
    // The loop leaves x one gap past the last chip: widths 60 and 40 give 116, so the strip is 108
    // wide. The scroll area does not resize its widget by itself, and its scroll range follows
    // from this size.
    _strip->resize(std::max(0, x - int(savedtagm::kGap)), int(savedtagm::kChipHeight));
}
