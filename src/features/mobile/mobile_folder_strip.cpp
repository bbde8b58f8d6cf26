/*
 * Lays out, paints and scrolls a row of folder tabs and moves a lens to the selected one. Tab
 * boxes are kept in row coordinates, and _toWidget shifts them by the stack's width and the scroll
 * for painting and hit tests. New arguments rebuild the tabs and, if the selection changed, run
 * the label animation, whose ticks lay the boxes out again. A deferred _measure then copies the
 * selected box into the lens. _rebuildTabs leaves the boxes empty, so _layoutTabs has to follow it
 * before anything reads them.
 */
#include "features/mobile/mobile_folder_strip.h"

#include "features/mobile/mobile_folder_metrics.h"
#include "features/mobile/mobile_kit.h"
#include "features/mobile/mobile_metrics.h"
#include "l10n/localizers.h"
#include "util/text_style.h"
#include "widgets/curves.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>

namespace mobile_folder_strip {

// These three fonts serve both layout and painting, so measured widths match the drawn text. Just
// the font is taken from the style, which is why the colour is left invalid.
QFont labelFont() { return mts(QColor(), {.size = folderm::kLabelSize, .weight = folderm::kLabelWeight}).font(); }
QFont emojiFont() { return mts(QColor(), {.size = folderm::kEmojiSize}).font(); }
QFont badgeFont() { return mts(QColor(), {.size = folderm::kBadgeText, .weight = folderm::kBadgeWeight}).font(); }

double tabHeight() { return QFontMetricsF(labelFont()).height() + 2 * folderm::kTabPadV; }

// Returns 0 for no unread, which _layoutTabs takes as no badge and no gap. Text 6 wide gives 16
// and is raised to 18; text 20 wide gives 30.
double badgeWidth(qint64 unread) {
    if (unread <= 0) return 0;
    const double text = QFontMetricsF(badgeFont()).horizontalAdvance(QString::number(unread));
    return std::max(folderm::kBadgeMin, text + 2 * folderm::kBadgePad);
}

}  // namespace mobile_folder_strip

MobileFolderStrip::MobileFolderStrip(const ThemeTokens &tokens, Args args, QWidget *parent)
    : QWidget(parent),
      _tokens(tokens),
      _args(std::move(args)) {
    setObjectName(QStringLiteral("MobileFolderStrip"));
    _labels.setDuration(folderm::kLabelMs);
    _labels.setStartValue(0.0);
    _labels.setEndValue(1.0);
    _labels.setEasingCurve(curves::kEaseOutCubic.toEasing());
    // Each tick changes the label shares and with them the tab widths, so the boxes must be laid
    // out again before the repaint.
    connect(&_labels, &QVariantAnimation::valueChanged, this, [this] {
        _layoutTabs();
        update();
    });
    _lensAnim.setDuration(folderm::kLensMs);
    _lensAnim.setStartValue(0.0);
    _lensAnim.setEndValue(1.0);
    _lensAnim.setEasingCurve(curves::kEaseOutBack.toEasing());
    connect(&_lensAnim, &QVariantAnimation::valueChanged, this, [this] { update(); });
    _settle.setSingleShot(true);
    _settle.setInterval(folderm::kSettleMs);
    connect(&_settle, &QTimer::timeout, this, &MobileFolderStrip::_measure);
    _longPress.setSingleShot(true);
    _longPress.setInterval(mobilem::kLongPressMs);
    connect(&_longPress, &QTimer::timeout, this, [this] {
        // The tabs may have been rebuilt since the press, perhaps with fewer folders, so the index
        // is checked again when the timer fires.
        if (_pressTab < 0 || _pressTab >= _tabs.size() || _dragging) return;
        // Set before the callback, so that the release ending this press does not select the tab
        // as well.
        _longFired = true;
        if (_args.onFolderMenu) _args.onFolderMenu(_tabs[_pressTab].id, _pressGlobal);
    });
    _rebuildTabs();
    for (Tab &tab : _tabs) tab.open = (tab.emoji.isEmpty() || tab.selected) ? 1 : 0;
    _layoutTabs();
}

QString MobileFolderStrip::tabLabel(const Folder &folder) { return l10n::folderLabel(folder.name); }

void MobileFolderStrip::setArgs(Args args) {
    // Compared before _args is replaced below; afterwards the old selection is gone.
    const bool selectionChanged = args.selectedId != _args.selectedId;
    // _rebuildTabs clears the list, so the label shares are carried over by folder id. A folder
    // not seen before starts at its final share.
    QHash<QString, double> open;
    for (const Tab &tab : std::as_const(_tabs)) open.insert(tab.id, tab.open);
    _args = std::move(args);
    _rebuildTabs();
    for (Tab &tab : _tabs) tab.open = open.value(tab.id, (tab.emoji.isEmpty() || tab.selected) ? 1.0 : 0.0);
    if (selectionChanged) {
        // The animation starts from the shares shown at this moment, even halfway through an
        // earlier change, so a quick second selection does not make the labels jump.
        _openFrom.clear();
        for (const Tab &tab : std::as_const(_tabs)) _openFrom.insert(tab.id, tab.open);
        // start() does nothing on a running animation, so it is stopped first to begin again from
        // 0.
        _labels.stop();
        _labels.start();
    }
    _layoutTabs();
    update();
    _scheduleMeasure(selectionChanged);
}

void MobileFolderStrip::setTokens(const ThemeTokens &tokens) {
    _tokens = tokens;
    update();
}

void MobileFolderStrip::setStoriesStack(QWidget *stack) {
    // Without this check, passing the current stack again would delete the widget and then use it.
    if (_stack == stack) return;
    delete _stack.data();
    _stack = stack;
    if (_stack) {
        _stack->setParent(this);
        // Changing a widget's parent hides it, so it has to be shown again.
        _stack->show();
    }
    _layoutTabs();
    // Called directly because the strip's own size may stay the same. The handler ignores its
    // event, places the stack and clamps the scroll to the new room.
    resizeEvent(nullptr);
    _scheduleMeasure(false);
}

// Unread counts are fetched here and kept in the tabs, so they change on the next setArgs and not
// while painting. With no unreadOf callback they are 0.
void MobileFolderStrip::_rebuildTabs() {
    _tabs.clear();
    for (const Folder &folder : std::as_const(_args.folders)) {
        Tab tab;
        tab.id = folder.id;
        tab.emoji = folder.emoji.trimmed();
        tab.label = tabLabel(folder);
        tab.selected = folder.id == _args.selectedId;
        tab.unread = _args.unreadOf ? _args.unreadOf(folder.id) : 0;
        _tabs.append(tab);
    }
}

// Places the tabs side by side with no gap, each as wide as its padding, emoji, visible part of
// the label and badge. For an emoji 20 wide and a label 50 wide, an unselected tab at rest is 22 +
// 20 = 42 and a selected one 28 + 20 + 56 = 104. paintEvent walks through the same parts, so a
// change here must be repeated there.
void MobileFolderStrip::_layoutTabs() {
    // The label share of each tab: a tab with an emoji shows its label only while selected.
    const double t = _labels.state() == QAbstractAnimation::Running ? _labels.currentValue().toDouble() : 1.0;
    const QFontMetricsF label(mobile_folder_strip::labelFont());
    const QFontMetricsF emoji(mobile_folder_strip::emojiFont());
    const double height = mobile_folder_strip::tabHeight();
    double x = folderm::kPlatePad;
    for (Tab &tab : _tabs) {
        const double target = (tab.emoji.isEmpty() || tab.selected) ? 1.0 : 0.0;
        // A tab without a recorded share starts at its target and so does not animate.
        const double from = _openFrom.value(tab.id, target);
        tab.open = from + (target - from) * t;
        const bool hasEmoji = !tab.emoji.isEmpty();
        // The padding switches at once with the selection; the label share alone is animated.
        const double pad = (hasEmoji && !tab.selected) ? folderm::kTabPadEmoji : folderm::kTabPad;
        double w = 2 * pad;
        if (hasEmoji) w += emoji.horizontalAdvance(tab.emoji);
        double labelW = label.horizontalAdvance(tab.label);
        // The gap belongs to the label's width, so it closes together with the label.
        if (hasEmoji) labelW += folderm::kEmojiGap;
        w += labelW * tab.open;
        const double badge = mobile_folder_strip::badgeWidth(tab.unread);
        if (badge > 0) w += folderm::kBadgeGap + badge;
        tab.box = QRectF(x, folderm::kPlatePad, w, height);
        x += w;
    }
}

double MobileFolderStrip::_tabsLeft() const {
    double left = folderm::kStripPadH;
    if (_stack) left += _stack->sizeHint().width() + folderm::kStackGap;
    return left;
}

double MobileFolderStrip::_contentWidth() const {
    // Includes the plate's padding on both sides, as the first box already starts at kPlatePad.
    // With no tabs a single padding remains.
    return (_tabs.isEmpty() ? 0 : _tabs.last().box.right()) + folderm::kPlatePad;
}

QRectF MobileFolderStrip::_toWidget(const QRectF &rowBox) const {
    // With no stack and a scroll of 20, a box at x = 3 lands at 3 + 12 - 20 = -5, partly under the
    // left clip.
    return rowBox.translated(_tabsLeft() - _scroll, folderm::kStripPadV);
}

QRectF MobileFolderStrip::tabRect(const QString &folderId) const {
    for (const Tab &tab : _tabs)
        if (tab.id == folderId) return _toWidget(tab.box);
    return {};
}

std::optional<QRectF> MobileFolderStrip::lens() const {
    if (!_lens) return std::nullopt;
    return _toWidget(*_lens);
}

// While the animation runs, both corners are mixed from the old box to the measured one, so the
// lens changes width as it moves. The easing can pass 1: a left edge going from 0 to 100 is drawn
// at 110 for a value of 1.1.
std::optional<QRectF> MobileFolderStrip::drawnLens() const {
    if (!_lens) return std::nullopt;
    if (_lensAnim.state() != QAbstractAnimation::Running) return _toWidget(*_lens);
    const double v = _lensAnim.currentValue().toDouble();
    const auto mix = [v](double a, double b) { return a + (b - a) * v; };
    const QRectF r(QPointF(mix(_lensFrom.left(), _lens->left()), mix(_lensFrom.top(), _lens->top())),
                   QPointF(mix(_lensFrom.right(), _lens->right()), mix(_lensFrom.bottom(), _lens->bottom())));
    return _toWidget(r);
}

void MobileFolderStrip::_measure() {
    ++_measures;
    const Tab *selected = nullptr;
    for (const Tab &tab : _tabs)
        if (tab.selected) selected = &tab;
    // With nothing selected, or while hidden, the previous lens is kept. The call still counts as
    // a measure.
    if (!selected || !isVisible()) return;
    // Measured where the tab is laid out now; stored (and redrawn) only when it moved, so the
    // measuring never feeds itself.
    if (_lens && *_lens == selected->box) return;
    ++_lensChanges;
    if (_lens) {
        // Taken before _lens is replaced, because drawnLens mixes towards the old target. A lens
        // caught in mid-flight thus continues from where it is seen.
        _lensFrom = *drawnLens();
        // Undoes _toWidget, since _lensFrom is kept in row coordinates like the tab boxes;
        // otherwise the offset and scroll would be added twice.
        _lensFrom.translate(-_tabsLeft() + _scroll, -folderm::kStripPadV);
        _lens = selected->box;
        _lensAnim.stop();
        _lensAnim.start();
    } else {
        // The first lens appears in place, as there is no earlier box to glide from.
        _lens = selected->box;
    }
    update();
}

// The zero timer runs _measure once control is back in the event loop. A further selection change
// restarts _settle, so quick changes end in one late measure.
void MobileFolderStrip::_scheduleMeasure(bool selectionChanged) {
    QTimer::singleShot(0, this, &MobileFolderStrip::_measure);
    if (selectionChanged) _settle.start();
}

int MobileFolderStrip::stripHeight() {
    // For a font 17 high the tab is 33, and 33 + 6 + 12 + 1 for the border gives 52. Rounding up
    // keeps a fractional font height from cutting the plate.
    return int(std::ceil(mobile_folder_strip::tabHeight() + 2 * folderm::kPlatePad + 2 * folderm::kStripPadV + 1));
}

QSize MobileFolderStrip::sizeHint() const {
    return QSize(int(_tabsLeft() + _contentWidth() + folderm::kStripPadH), stripHeight());
}

void MobileFolderStrip::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // _measure gives up on a hidden strip, so the lens has to be asked for again once it is shown.
    _scheduleMeasure(false);
}

void MobileFolderStrip::resizeEvent(QResizeEvent *) {
    if (_stack) {
        const QSize s = _stack->sizeHint();
        _stack->setGeometry(int(folderm::kStripPadH), (height() - s.height()) / 2, s.width(), s.height());
    }
    _clampScroll();
}

// The scroll runs from 0 to the part of the row that does not fit: content 400 in a room of 300
// allows 100. If the row fits, the inner max keeps the upper bound at 0, as std::clamp needs
// bounds in order.
void MobileFolderStrip::_clampScroll() {
    const double room = width() - _tabsLeft() - folderm::kStripPadH;
    _scroll = std::clamp(_scroll, 0.0, std::max(0.0, _contentWidth() - room));
}

int MobileFolderStrip::_tabAt(QPointF at) const {
    for (int i = 0; i < _tabs.size(); ++i)
        if (_toWidget(_tabs[i].box).contains(at)) return i;
    return -1;
}

void MobileFolderStrip::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The bar's bottom border.
    p.fillRect(QRectF(0, height() - 1, width(), 1), _tokens.border);
    const double left = _tabsLeft();
    // Keeps scrolled tabs from being painted over the story stack and the side padding. The border
    // above is drawn before the clip to span the full width.
    p.setClipRect(QRectF(left, 0, std::max(0.0, width() - left - folderm::kStripPadH), height()));
    // The glass plate around the tabs, as wide as they are.
    const QRectF plate =
        _toWidget(QRectF(0, 0, _contentWidth(), mobile_folder_strip::tabHeight() + 2 * folderm::kPlatePad));
    p.setPen(Qt::NoPen);
    p.setBrush(_args.plate);
    p.drawRoundedRect(plate, folderm::kPlateRadius, folderm::kPlateRadius);
    const MobileTokens m(_tokens);
    if (const auto lens = drawnLens()) {
        p.setBrush(m.mLensBg);
        p.setPen(QPen(m.mLensBord, 1));
        // Half a pixel inwards on each side keeps the 1 px outline inside the lens box.
        p.drawRoundedRect(lens->adjusted(0.5, 0.5, -0.5, -0.5), folderm::kLensRadius, folderm::kLensRadius);
    }
    const QFont label = mobile_folder_strip::labelFont();
    const QFont emoji = mobile_folder_strip::emojiFont();
    const QFont badge = mobile_folder_strip::badgeFont();
    for (const Tab &tab : std::as_const(_tabs)) {
        const QRectF box = _toWidget(tab.box);
        const QColor color =
            tab.selected ? (_tokens.isDark() ? folderm::kSelectedDark : _tokens.accentText) : _tokens.dim;
        const bool hasEmoji = !tab.emoji.isEmpty();
        double x = box.left() + ((hasEmoji && !tab.selected) ? folderm::kTabPadEmoji : folderm::kTabPad);
        p.setPen(color);
        if (hasEmoji) {
            p.setFont(emoji);
            const double w = QFontMetricsF(emoji).horizontalAdvance(tab.emoji);
            p.drawText(QRectF(x, box.top(), w + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft, tab.emoji);
            x += w;
        }
        if (tab.open > 0.001) {
            const double full = QFontMetricsF(label).horizontalAdvance(tab.label) + (hasEmoji ? folderm::kEmojiGap : 0);
            const QRectF room(x, box.top(), full * tab.open, box.height());
            p.save();
            // Cuts the label to its animated share and to the row's clip. The clip is restored
            // before the badge, which lies just outside this room.
            p.setClipRect(room, Qt::IntersectClip);
            p.setFont(label);
            p.drawText(QRectF(x + (hasEmoji ? folderm::kEmojiGap : 0), box.top(), full + 2, box.height()),
                       Qt::AlignVCenter | Qt::AlignLeft, tab.label);
            p.restore();
            x += full * tab.open;
        }
        if (tab.unread > 0) {
            const double w = mobile_folder_strip::badgeWidth(tab.unread);
            const QRectF pill(x + folderm::kBadgeGap, box.center().y() - folderm::kBadgeMin / 2, w, folderm::kBadgeMin);
            p.setPen(Qt::NoPen);
            p.setBrush(_tokens.accent);
            p.drawRoundedRect(pill, folderm::kBadgeRadius, folderm::kBadgeRadius);
            p.setPen(folderm::kBadgeInk);
            p.setFont(badge);
            p.drawText(pill, Qt::AlignCenter, QString::number(tab.unread));
        }
    }
}

void MobileFolderStrip::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    _pressAt = event->position();
    _pressGlobal = event->globalPosition().toPoint();
    // The drag is reckoned from the scroll at the press, not step by step, so clamping at an end
    // leaves no error behind.
    _pressScroll = _scroll;
    _pressTab = _tabAt(_pressAt);
    _dragging = false;
    _longFired = false;
    if (_pressTab >= 0) _longPress.start();
}

void MobileFolderStrip::mouseMoveEvent(QMouseEvent *event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const double dx = event->position().x() - _pressAt.x();
    // Vertical movement is not looked at. Once set, _dragging stays until the next press, so
    // returning to the start does not turn a drag back into a tap.
    if (!_dragging && std::abs(dx) > folderm::kDragSlop) {
        _dragging = true;
        _longPress.stop();
    }
    if (_dragging) {
        // Moving the pointer 30 to the left gives dx = -30 and raises the scroll by 30, so the
        // tabs follow the finger.
        _scroll = _pressScroll - dx;
        _clampScroll();
        update();
    }
}

void MobileFolderStrip::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    _longPress.stop();
    const int tab = _pressTab;
    _pressTab = -1;
    if (_dragging || _longFired || tab < 0 || tab >= _tabs.size()) return;
    // Sliding off the pressed tab before letting go cancels the selection, even within the drag
    // limit.
    if (_tabAt(event->position()) != tab) return;
    if (_args.onSelect) _args.onSelect(_tabs[tab].id);
}

void MobileFolderStrip::wheelEvent(QWheelEvent *event) {
    const QPoint d = event->angleDelta();
    // The stronger axis wins, so a plain vertical wheel scrolls the row too. A usual notch of 120
    // moves it by 60, and a positive delta goes back towards the start.
    _scroll -= (std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y()) / 2.0;
    _clampScroll();
    update();
}
