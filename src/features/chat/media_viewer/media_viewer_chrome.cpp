// The media viewer's chrome pieces: see media_viewer_chrome.h.

#include "features/chat/media_viewer/media_viewer_chrome.h"

#include "features/chat/bubble/chat_photo_preview.h"
#include "features/chat/media_viewer/media_viewer_metrics.h"
#include "features/chat/media_viewer/media_viewer_tokens.h"
#include "features/chat/media_viewer/media_viewer_rules.h"
#include "features/chat/viewer_video/viewer_video_page.h"
#include "l10n/l10n.h"
#include "theme/fixed_tokens.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"
#include "widgets/glass_surface.h"
#include "widgets/hover_button.h"
#include "widgets/svg_icon.h"

#include <QEnterEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace viewer {

// ---- RoundBtn -------------------------------------------------------------------------------------

RoundBtn::RoundBtn(QString icon, QString label, std::function<void()> onTap, bool onPress, QWidget *parent)
    : QWidget(parent),
      _icon(std::move(icon)),
      _onTap(std::move(onTap)),
      _onPress(onPress) {
    setFixedSize(int(kRoundBtn), int(kRoundBtn));
    setCursor(Qt::PointingHandCursor);
    // The label goes through setLabel so that the first text and a later retranslate take the same
    // path.
    setLabel(label);
}

// Takes the untranslated source text, which is the key for l10n::tr. Passing the same text again
// after a language change refreshes the tooltip and the accessible name.
void RoundBtn::setLabel(const QString &label) {
    setToolTip(l10n::tr(label));
    setAccessibleName(l10n::tr(label));
}

void RoundBtn::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_hovered ? kButtonHover : kButton);
    p.drawEllipse(QRectF(rect()));
    const double s = kRoundIcon;
    // The icon is centred in the circle. The play icon is a closed triangle and is filled; the
    // others are drawn as strokes.
    SvgIcon::paint(p, QRectF((width() - s) / 2, (height() - s) / 2, s, s),
                   SvgIconArgs{.path = _icon, .size = s, .color = fixed::kOnColor, .fill = _icon == kIconPlay});
}

void RoundBtn::enterEvent(QEnterEvent *) {
    _hovered = true;
    update();
}

void RoundBtn::leaveEvent(QEvent *) {
    _hovered = false;
    update();
}

void RoundBtn::mousePressEvent(QMouseEvent *event) {
    // Without a callback the press is ignored and so passes on to the parent widget.
    if (event->button() != Qt::LeftButton || !_onTap) return event->ignore();
    event->accept();
    // Acts at once and leaves _pressed false, so the release that follows is ignored and cannot
    // act a second time.
    if (_onPress) return _onTap();
    _pressed = true;
}

void RoundBtn::mouseReleaseEvent(QMouseEvent *event) {
    if (!_pressed) return event->ignore();
    // Cleared before the callback runs, so one press gives at most one tap. A release outside the
    // button cancels the tap.
    _pressed = false;
    if (rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

// ---- Top bar ----------------------------------------------------------------------------------------

TopBar::TopBar(std::function<void()> onDownload, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent),
      _download(new RoundBtn(kIconDownload, QStringLiteral("Скачать"), std::move(onDownload), false, this)),
      _close(new RoundBtn(kIconClose, QStringLiteral("Закрыть"), std::move(onClose), true, this)) {}

void TopBar::setCounter(qint64 index, qint64 n) {
    // The index counts from 0 and the text from 1: index 2 of 12 gives "3 / 12". With one item or
    // none the text is empty and paintEvent draws the shade alone.
    const QString text = n > 1 ? QString::number(index + 1) + QStringLiteral(" / ") + QString::number(n) : QString();
    if (text == _counter) return;
    _counter = text;
    update();
}

void TopBar::retranslate() {
    _download->setLabel(QStringLiteral("Скачать"));
    _close->setLabel(QStringLiteral("Закрыть"));
}

void TopBar::resizeEvent(QResizeEvent *) {
    // Placed from the right edge inwards: the close button first, then the download button 8
    // pixels to its left, which is why the close button must move first.
    const int b = int(kRoundBtn);
    const int y = (height() - b) / 2;
    _close->move(width() - int(kBarPadding) - b, y);
    _download->move(_close->x() - 8 - b, y);
}

void TopBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // The shade runs from kShade at the top edge to transparent at the bottom, so the bar has no
    // hard lower border over the picture.
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0, kShade);
    shade.setColorAt(1, Qt::transparent);
    p.fillRect(rect(), shade);
    if (_counter.isEmpty()) return;
    const TextStyle style = ts(fixed::kOnColor, {.size = 15, .weight = 600});
    p.setFont(style.font());
    p.setPen(fixed::kOnColor);
    p.drawText(QRectF(kBarPadding, 0, width() / 2.0, height()), Qt::AlignVCenter | Qt::AlignLeft, _counter);
}

// ---- Bottom information -------------------------------------------------------------------------

BottomInfo::BottomInfo(QWidget *parent)
    : QWidget(parent) {
    // Presses over the text go to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BottomInfo::setLines(QString sender, QString when, bool video) {
    // Unchanged values cost no repaint. A change of `video` also changes heightFor, so the owner
    // must lay the block out again after this call.
    if (sender == _sender && when == _when && video == _video) return;
    _sender = std::move(sender);
    _when = std::move(when);
    _video = video;
    update();
}

int BottomInfo::heightFor() const { return int(kBottomInfoHeight + (_video ? kBottomVideoControls : 0)); }

void BottomInfo::paintEvent(QPaintEvent *) {
    QPainter p(this);
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0, Qt::transparent);
    shade.setColorAt(1, kShade);
    p.fillRect(rect(), shade);
    // Lines are placed from the bottom up, starting 12 pixels above the edge, or above the room
    // kept for the video controls.
    const double bottom = height() - (_video ? kBottomVideoControls : 0) - 12;
    const QFont bold = ts(fixed::kOnColor, {.size = 14, .weight = 700}).font();
    const QFont small = ts(kDimText, {.size = 12}).font();
    double y = bottom;
    if (!_when.isEmpty()) {
        p.setFont(small);
        p.setPen(kDimText);
        const double h = QFontMetricsF(small).height();
        p.drawText(QRectF(kBarPadding, y - h, width() - 2 * kBarPadding, h), Qt::AlignLeft | Qt::AlignVCenter, _when);
        // Moves the baseline for the sender up by the date's height and a 2 pixel gap. Without a
        // date, y stays at the bottom and the sender takes the lowest place.
        y -= h + 2;
    }
    if (!_sender.isEmpty()) {
        p.setFont(bold);
        p.setPen(fixed::kOnColor);
        const double h = QFontMetricsF(bold).height();
        p.drawText(QRectF(kBarPadding, y - h, width() - 2 * kBarPadding, h), Qt::AlignLeft | Qt::AlignVCenter, _sender);
    }
}

// ---- Side strips -----------------------------------------------------------------------------------

ArrowStrip::ArrowStrip(bool left, std::function<void()> onPress, QWidget *parent)
    : QWidget(parent),
      _left(left),
      _onPress(std::move(onPress)),
      _button(new RoundBtn(left ? kIconBack : kIconForward, left ? QStringLiteral("Назад") : QStringLiteral("Вперёд"),
                           {}, false, this)) {
    // The button only shows: the strip takes the press, so one press moves exactly one item.
    _button->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
}

// Sets the label from _left again, with the same source texts as the constructor.
void ArrowStrip::retranslate() { _button->setLabel(_left ? QStringLiteral("Назад") : QStringLiteral("Вперёд")); }

void ArrowStrip::resizeEvent(QResizeEvent *) {
    _button->move((width() - _button->width()) / 2, (height() - _button->height()) / 2);
}

void ArrowStrip::mousePressEvent(QMouseEvent *event) {
    // Other buttons are ignored and so pass to the parent widget.
    if (event->button() != Qt::LeftButton) return event->ignore();
    event->accept();
    if (_onPress) _onPress();
}

// ---- Thumbnail strip -------------------------------------------------------------------------------

Filmstrip::Filmstrip(std::function<void(qint64)> onTap, QWidget *parent)
    : QWidget(parent),
      _onTap(std::move(onTap)) {}

// Keeps the pointer, so the list must stay alive while the strip may paint or take clicks. Call it
// again after the list or the current index changes, as nothing here watches the list.
void Filmstrip::setItems(const QList<ViewerItem> *items, qint64 index) {
    _items = items;
    _index = index;
    _recentre();
    update();
}

double Filmstrip::_maxOffset() const {
    const qint64 n = _items ? _items->size() : 0;
    // The content is the slots plus one lead at each end; what exceeds the width can be scrolled.
    // It is never negative, so content narrower than the strip stays at offset 0 and the clamp in
    // _scrollBy has a valid range.
    return std::max(0.0, 2 * stripLead(width()) + double(n) * kStripSlot - width());
}

void Filmstrip::_recentre() {
    // Skips when the current index has already been centred, so a refresh with the same index does
    // not undo the user's own scrolling. Before the strip has a width it also skips and leaves
    // _shownIndex alone, and the resize that brings a width does the centring.
    if (!_items || width() <= 0 || _index == _shownIndex) return;
    _offset = stripCentredOffset(_index, width(), _items->size());
    _shownIndex = _index;
}

// Moves the offset by `dx` within 0 and _maxOffset. A positive value shows later items. At either
// end the offset does not change and no repaint is asked for.
void Filmstrip::_scrollBy(double dx) {
    const double next = std::clamp(_offset + dx, 0.0, _maxOffset());
    if (next == _offset) return;
    _offset = next;
    update();
}

void Filmstrip::resizeEvent(QResizeEvent *) {
    _shownIndex = -1;  // the centring depends on the width
    _recentre();
}

QPointF Filmstrip::slotCentre(qint64 index) const {
    // Half a slot is added to reach the middle: slot 0 at offset 0 has its centre at the lead plus
    // half a slot.
    return {stripLead(width()) + (double(index) + 0.5) * kStripSlot - _offset, height() / 2.0};
}

// Gives the slot's picture if it has arrived, else starts one load and returns null. The loader's
// callback stores the picture and repaints, and that later paint finds it in _pictures. The
// pointer leads into the hash, so use it before anything else is inserted.
const QImage *Filmstrip::_thumb(qint64 index) {
    const ViewerItem &item = _items->at(index);
    // A video is shown by its poster; without one the slot keeps its plain fill.
    std::optional<MediaFile> source = item.isVideo() ? ViewerVideoPage::posterOf(item.file) : item.file;
    if (!source) return nullptr;
    const int width = int(std::lround(devicePixelRatioF() * kStripThumb));
    // The width in device pixels is part of the key, so a move to a screen with another pixel
    // ratio asks for a fresh picture.
    const QString key = ChatPhotoPreview::pictureKey(*source) + QLatin1Char('@') + QString::number(width);
    // An empty picture key leaves just "@" and the width: there is nothing to identify the picture
    // by, so nothing is loaded.
    if (key.startsWith(QLatin1Char('@'))) return nullptr;
    const auto found = _pictures.constFind(key);
    if (found != _pictures.constEnd()) return found->isNull() ? nullptr : &*found;
    if (_asked.contains(key) || !_loader) return nullptr;
    // Marked before the call, since a loader may call back at once. The mark is not removed, so a
    // failed picture is stored as null and not asked for again on each repaint.
    _asked.insert(key);
    QPointer<Filmstrip> self(this);
    _loader(*source, width, this, [self, key](const QImage &image) {
        if (!self) return;
        self->_pictures.insert(key, image);
        self->update();
    });
    return nullptr;
}

void Filmstrip::_paintThumb(QPainter &p, const QRectF &box, qint64 index, bool selected) {
    p.save();
    // The opacity covers the picture, the play mark and the border alike, so unselected slots are
    // dimmed as a whole.
    p.setOpacity(selected ? 1.0 : 0.5);
    QPainterPath clip;
    clip.addRoundedRect(box, kStripThumbRadius, kStripThumbRadius);
    p.setClipPath(clip);
    p.fillRect(box, kThumbFill);
    if (const QImage *picture = _thumb(index)) ChatPhotoPreview::paintPicture(p, box, *picture, PhotoFit::cover);
    if (_items->at(index).isVideo()) {
        const double s = kStripPlayMark;
        SvgIcon::paint(p, QRectF(box.center() - QPointF(s / 2, s / 2), QSizeF(s, s)),
                       SvgIconArgs{.path = kIconPlay, .size = s, .color = fixed::kOnColor, .fill = true});
    }
    // The clip is lifted before the border is drawn, or it would cut into the line's smooth outer
    // edge.
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    if (selected) {
        p.setPen(QPen(fixed::kOnColor, 2));
        // The outline is moved in by half the pen's width, 1 for the 2 pixel pen and 0.5 for the 1
        // pixel pen, so the line stays inside the box.
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), kStripThumbRadius, kStripThumbRadius);
    } else {
        p.setPen(QPen(kThumbBorder, 1));
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kStripThumbRadius, kStripThumbRadius);
    }
    p.restore();
}

void Filmstrip::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), kStrip);
    _lastDrawn.clear();
    if (!_items || _items->isEmpty()) return;
    const double lead = stripLead(width());
    const qint64 n = _items->size();
    // Only the slots inside the strip: the first from the offset, then until the right edge.
    const qint64 first = std::clamp<qint64>(qint64(std::floor((_offset - lead) / kStripSlot)), 0, n - 1);
    for (qint64 i = first; i < n; ++i) {
        const double left = lead + double(i) * kStripSlot - _offset;
        if (left >= width()) break;
        if (left + kStripSlot <= 0) continue;
        const QRectF box(left + (kStripSlot - kStripThumb) / 2, (height() - kStripThumb) / 2, kStripThumb, kStripThumb);
        _paintThumb(p, box, i, i == _index);
        _lastDrawn.append(i);
    }
}

void Filmstrip::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    _pressAt = event->position();
    // The press keeps the offset of this moment, and the drag is measured from it. Whether this is
    // a tap or a drag is decided later: the release acts as a tap unless a move has set _dragged.
    _pressOffset = _offset;
    _dragged = false;
}

void Filmstrip::mouseMoveEvent(QMouseEvent *event) {
    if (!_pressAt) return;
    const double dx = event->position().x() - _pressAt->x();
    // Once past the slop the gesture stays a drag, even if the pointer comes back to where it
    // started.
    if (std::abs(dx) > kDragSlop) _dragged = true;
    // _scrollBy takes a step, so the wanted offset has the current one subtracted. Pressed at
    // offset 100, now at 120 and dragged 30 to the left: 100 + 30 - 120 is a step of 10, which
    // gives 130.
    if (_dragged) _scrollBy(_pressOffset - dx - _offset);
}

void Filmstrip::mouseReleaseEvent(QMouseEvent *event) {
    if (!_pressAt) return;
    _pressAt.reset();
    if (_dragged || !_items) return;
    // The inverse of slotCentre: from the strip's coordinates back to a distance from the first
    // slot's left edge. A distance of 2.3 slots gives index 2.
    const double x = event->position().x() - stripLead(width()) + _offset;
    // Tested before the division, because the cast rounds towards zero and would turn a point just
    // left of the first slot into index 0.
    if (x < 0) return;
    const qint64 index = qint64(x / kStripSlot);
    if (index < _items->size() && _onTap) _onTap(index);
}

void Filmstrip::wheelEvent(QWheelEvent *event) {
    // Accepted even at the ends of the strip, so the wheel does not go on to the viewer
    // underneath.
    event->accept();
    const QPoint d = event->angleDelta();
    // The axis with the larger movement scrolls the strip, so an ordinary vertical wheel works
    // too. One usual notch down is -120, which moves the offset by 60 towards later items.
    _scrollBy(-(std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y()) / 2.0);
}

// ---- Menu --------------------------------------------------------------------------------------------

namespace {

// One row's face: the icon and the text side by side.
class RowFace : public QWidget {
public:
    RowFace(QString icon, QString text, QColor colour, QWidget *parent)
        : QWidget(parent),
          _icon(std::move(icon)),
          _text(std::move(text)),
          _colour(colour) {
        // The pointer passes through to the HoverButton that holds this face, which does the
        // hovering and the click.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(_text);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double s = kMenuIcon;
        SvgIcon::paint(p, QRectF(14, (height() - s) / 2, s, s),
                       SvgIconArgs{.path = _icon, .size = s, .color = _colour, .strokeWidth = 1.8});
        p.setFont(ts(_colour, {.size = 13.5, .weight = 500}).font());
        p.setPen(_colour);
        // The text starts 12 pixels after the icon. The 40 taken from the width is the 14 before
        // the icon, that gap of 12 and a right margin of 14.
        p.drawText(QRectF(14 + s + 12, 0, width() - s - 40, height()), Qt::AlignLeft | Qt::AlignVCenter, _text);
    }

private:
    QString _icon;
    QString _text;
    QColor _colour;
};

}  // namespace

ViewerMenu::ViewerMenu(bool video, const ThemeTokens &t, Actions actions, QWidget *parent)
    : QWidget(parent) {
    auto *rows = new QWidget;
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(0);
    // Builds one row. `text` serves twice: translated as the visible label, and untranslated as
    // the object name, which thus stays the same in each language.
    const auto add = [&](const QString &icon, const char *text, std::function<void()> onTap, bool danger) {
        const QString label = l10n::tr(QString::fromUtf8(text));
        auto *face = new RowFace(icon, label, danger ? kDanger : t.text, nullptr);
        auto *row = new HoverButton(face, HoverButtonArgs{.onTap = std::move(onTap),
                                                          .hover = danger ? kDangerHover : t.hover,
                                                          .radius = 9,
                                                          .padding = QMarginsF(0, 0, 0, 0),
                                                          .height = kMenuRowHeight});
        row->setCursor(Qt::PointingHandCursor);
        row->setObjectName(QString::fromUtf8(text));
        column->addWidget(row);
    };
    add(kIconEye, "Показать в чате", actions.showInChat, false);
    // The variant changes this label alone. Which copy is made is up to the callback that the
    // owner passes in.
    add(kIconCopy, video ? "Копировать кадр" : "Копировать", actions.copy, false);
    add(kIconShare, "Переслать", actions.forward, false);
    add(kIconDownload, "Сохранить как…", actions.save, false);
    add(kIconTrash, "Удалить", actions.remove, true);
    add(kIconClose, "Закрыть", actions.close, false);
    _panel = new GlassPanel(GlassPanelArgs{.color = t.panelStrong,
                                           .radius = kMenuRadius,
                                           .borderColor = t.border,
                                           .shadows = t.shadow,
                                           .width = kMenuWidth},
                            rows, this);
    // The menu takes the panel's size first, because the next line fits the panel to the menu's
    // own rectangle. The owner then has only to move it.
    resize(_panel->sizeHint());
    _panel->setGeometry(rect());
}

QSize ViewerMenu::sizeHint() const { return _panel->sizeHint(); }

}  // namespace viewer
