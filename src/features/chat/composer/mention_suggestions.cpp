/*
 * Draws two pick-one panels by hand and reports a click through onPick as an index into the list
 * last set. The mention panel paints only its glass plate; the rows live in a MentionList inside a
 * scroll area, which reads the panel's members and current row directly, so mouse and keyboard
 * move the same index. The sticker strip paints its tiles itself and keeps a hover index instead.
 * In both, one rectangle function serves painting and hit testing, and a new list calls
 * updateGeometry() because the size hint depends on it.
 */
#include "features/chat/composer/mention_suggestions.h"

#include "features/chat/bubble/message_bubble.h"
#include "features/stickers/stickers.h"

#include "features/chat/composer/composer_metrics.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "util/identity.h"
#include "util/label_text.h"
#include "util/text_style.h"
#include "widgets/glass_settings.h"
#include "widgets/grad_avatar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// Both sizeHint() and resizeEvent() use this, so the height asked for matches the room the rows
// get.
constexpr int kPanelPad = 6;

void paintGlassPanel(QPainter &p, const QRectF &box, const ThemeTokens &t) {
    QPainterPath path;
    // The half-pixel inset centres the 1 px border on whole pixels: on a box 300 wide the outline
    // runs from 0.5 to 299.5, so the pen covers 0 to 300 and no edge is cut off.
    path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), composerm::kCardRadius, composerm::kCardRadius);
    p.fillPath(path, glassPlateColor(t.isDark(), GlassSettings().plateAlpha()));
    p.setPen(QPen(t.border, 1));
    p.drawPath(path);
}

}  // namespace

GradAvatarArgs mentionAvatarArgs(const ChatMember &member) {
    GradAvatarArgs args{.av = member.avatar, .txt = member.initials, .size = composerm::kMentionAvatar, .fontSize = 12};
    // Gradient and initials are filled in separately, so a record with only one of them keeps it
    // and takes just the other from the name.
    if (args.av.isEmpty() || args.txt.isEmpty()) {
        const Identity identity = displayFor(member.name);
        if (args.av.isEmpty()) args.av = identity.gradient;
        if (args.txt.isEmpty()) args.txt = identity.initials;
    }
    return args;
}

// The painted rows inside the scroll area.
class MentionList : public QWidget {
public:
    // Built without a parent because QScrollArea::setWidget() adopts it later. Mouse tracking is
    // needed for move events to arrive with no button held.
    explicit MentionList(MentionSuggestions *owner)
        : QWidget(nullptr),
          _owner(owner) {
        setMouseTracking(true);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const auto tokens = _owner->_s.tokens();
        const ThemeTokens &t = *tokens;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < _owner->_members.size(); ++i) {
            const ChatMember &m = _owner->_members[i];
            const QRect row = _owner->rowRect(i);
            if (i == _owner->current()) {
                QPainterPath path;
                path.addRoundedRect(QRectF(row), 10, 10);
                p.fillPath(path, t.hover);
            }
            // QRect::center() rounds down on an even height, hence the + 1: a row 44 high at 0 has
            // its centre at 21, and the avatar has to be centred on 22.
            GradAvatar::paintFallback(p, QPointF(row.left() + 8, row.center().y() - composerm::kMentionAvatar / 2 + 1),
                                      mentionAvatarArgs(m));
            const double textX = row.left() + 8 + composerm::kMentionAvatar + 10;
            const double textW = row.right() - textX - 8;
            const QString handle = atHandle(m.username);
            const TextStyle nameStyle = ts(t.text, {.size = composerm::kFieldTextSize * t.fontScale, .weight = 600});
            p.setFont(nameStyle.font());
            p.setPen(nameStyle.color);
            // A name without a handle is centred in the whole row. With one, it takes 18 px from
            // 5, ending at 23, where the handle's box starts.
            const QRectF nameBox(textX, handle.isEmpty() ? row.top() : row.top() + 5, textW,
                                 handle.isEmpty() ? row.height() : 18);
            // The text is cut by the painter's current font, so setFont() has to come before this,
            // here and for the handle.
            p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
                       p.fontMetrics().elidedText(label_text::isolated(m.name), Qt::ElideRight, int(textW)));
            if (!handle.isEmpty()) {
                const TextStyle handleStyle = ts(t.dim, {.size = 12 * t.fontScale});
                p.setFont(handleStyle.font());
                p.setPen(handleStyle.color);
                p.drawText(QRectF(textX, row.top() + 23, textW, 16), Qt::AlignLeft | Qt::AlignVCenter,
                           p.fontMetrics().elidedText(label_text::singleLine(handle), Qt::ElideRight, int(textW)));
            }
        }
    }
    // Positions are in the list's own coordinates, which scroll with the content, so no scroll
    // offset is added. Returns -1 outside the rows.
    int _rowAt(QPointF pos) const {
        for (int i = 0; i < _owner->_members.size(); ++i)
            if (_owner->rowRect(i).contains(pos.toPoint())) return i;
        return -1;
    }
    // The row under the mouse becomes the current one, so one row is highlighted whichever way
    // it was reached.
    void mouseMoveEvent(QMouseEvent *event) override {
        const int at = _rowAt(event->position());
        // Off the rows the last current row stays, so the keyboard goes on from there. Unlike
        // step(), this doesn't scroll, which would move the rows under the pointer.
        if (at >= 0 && at != _owner->_current) {
            _owner->_current = at;
            update();
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton) return;
        // The row under the release is picked, wherever the press began.
        const int at = _rowAt(event->position());
        if (at >= 0 && _owner->onPick) _owner->onPick(at);
    }

private:
    // Not owned: the list sits in the panel's scroll area and is destroyed with the panel.
    MentionSuggestions *_owner;
};

MentionSuggestions::MentionSuggestions(AppState &state, QWidget *parent)
    : QWidget(parent),
      _s(state) {
    setObjectName(QStringLiteral("mentionSuggestions"));
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Stretches the list to the viewport's width, which rowRect() reads; its height comes from the
    // minimum set in setMembers().
    _scroll->setWidgetResizable(true);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setAutoFillBackground(false);
    _list = new MentionList(this);
    _scroll->setWidget(_list);
    // A click on the list must leave the focus in the field, or the next key (Enter) lands here.
    _scroll->setFocusPolicy(Qt::NoFocus);
    _scroll->viewport()->setFocusPolicy(Qt::NoFocus);
    _scroll->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    // The scroll area turns the background fill of its widget on; the panel paints it instead.
    _list->setAutoFillBackground(false);
}

void MentionSuggestions::setMembers(QList<ChatMember> members) {
    // An equal list changes nothing, so setting the same candidates again keeps the current row
    // and the scroll position.
    if (members == _members) return;
    _members = std::move(members);
    _current = 0;
    _scroll->verticalScrollBar()->setValue(0);
    // This minimum is what makes the scroll area scroll once the rows are taller than the
    // viewport.
    _list->setMinimumHeight(int(_members.size()) * composerm::kMentionRowHeight);
    updateGeometry();
    _list->update();
}

void MentionSuggestions::step(int delta) {
    const int count = int(_members.size());
    if (count == 0) return;
    // C++ keeps the sign in %, so the count is added before a second %: with 5 rows, -1 from row 0
    // gives -1, then 4; +1 from row 4 gives 0.
    _current = ((_current + delta) % count + count) % count;
    const QRect row = rowRect(_current);
    // Aims at the row's middle with half a row as margin, which brings the whole row into view.
    _scroll->ensureVisible(0, row.center().y(), 0, row.height() / 2);
    _list->update();
}

// The index isn't checked against the member count; callers pass a valid one.
QRect MentionSuggestions::rowRect(int index) const {
    return QRect(0, index * composerm::kMentionRowHeight, _list->width(), composerm::kMentionRowHeight);
}

QSize MentionSuggestions::sizeHint() const {
    // Past the maximum height the rows scroll. Without rows the hint is still 12 high, the two
    // pads.
    const int rows = int(_members.size()) * composerm::kMentionRowHeight + 2 * kPanelPad;
    return {300, std::min(composerm::kMentionMaxHeight, rows)};
}

void MentionSuggestions::resizeEvent(QResizeEvent *) {
    _scroll->setGeometry(rect().adjusted(kPanelPad, kPanelPad, -kPanelPad, -kPanelPad));
}

void MentionSuggestions::paintEvent(QPaintEvent *) {
    const auto tokens = _s.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintGlassPanel(p, QRectF(rect()), *tokens);
}

// ---- StickerSuggestions ------------------------------------------------------------------------

StickerSuggestions::StickerSuggestions(AppState &state, QWidget *parent)
    : QWidget(parent),
      _s(state) {
    setObjectName(QStringLiteral("stickerSuggestions"));
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    // A sticker that becomes ready repaints only its own tile.
    connect(&StickerRenderer::instance(), &StickerRenderer::ready, this, [this](const QByteArray &digest) {
        StickerRenderer &renderer = StickerRenderer::instance();
        // There is no early exit, since several stickers can share a digest and each of their
        // tiles needs the repaint.
        for (int i = 0; i < _stickers.size(); ++i)
            if (renderer.digestOf(_stickers[i].data) == digest) update(stickerRect(i));
    });
}

void StickerSuggestions::setStickers(QList<CustomSticker> stickers) {
    // Lists count as equal when ids and emoji match in the same order. Other fields, the data
    // among them, aren't compared, so a change in those alone keeps the old list.
    const auto ids = [](const QList<CustomSticker> &list) {
        QStringList out;
        for (const CustomSticker &s : list) out << s.id + QLatin1Char('|') + s.emoji;
        return out;
    };
    if (ids(stickers) == ids(_stickers)) return;
    _stickers = std::move(stickers);
    updateGeometry();
    update();
}

QRect StickerSuggestions::stickerRect(int index) const {
    const int top = (composerm::kStickerStripHeight - composerm::kStickerSize) / 2;
    return QRect(10 + index * (composerm::kStickerSize + composerm::kStickerGap), top, composerm::kStickerSize,
                 composerm::kStickerSize);
}

QSize StickerSuggestions::sizeHint() const {
    // An empty hint gives the strip no room in a layout.
    if (_stickers.isEmpty()) return {0, 0};
    return {300, composerm::kStickerStripHeight};
}

void StickerSuggestions::paintEvent(QPaintEvent *) {
    if (_stickers.isEmpty()) return;
    const auto tokens = _s.tokens();
    const ThemeTokens &t = *tokens;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintGlassPanel(p, QRectF(rect()), t);
    // Looked up when painting and tried again on later paints until a cache is found; until then
    // stickers are painted with a null one.
    if (!_media && MessageRowPictures::forWidget) _media = MessageRowPictures::forWidget(this).media;
    for (int i = 0; i < _stickers.size(); ++i) {
        const QRect box = stickerRect(i);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(box), 12, 12);
        p.fillPath(tile, i == _hovered ? t.hover : t.cardBg);
        StickerRenderer::instance().paint(p, QRectF(box).adjusted(4, 4, -4, -4), _stickers[i], false, 0, t.text,
                                          _media);
    }
}

void StickerSuggestions::mouseMoveEvent(QMouseEvent *event) {
    // Stays -1 in the gaps between tiles, which clears the hover there.
    int at = -1;
    for (int i = 0; i < _stickers.size(); ++i)
        if (stickerRect(i).contains(event->position().toPoint())) at = i;
    if (at != _hovered) {
        _hovered = at;
        update();
    }
}

void StickerSuggestions::leaveEvent(QEvent *) {
    // No move event follows once the pointer has left, so the highlight has to be cleared here.
    _hovered = -1;
    update();
}

void StickerSuggestions::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    for (int i = 0; i < _stickers.size(); ++i) {
        if (stickerRect(i).contains(event->position().toPoint())) {
            if (onPick) onPick(i);
            // Leaves at once, because onPick may have replaced the list this loop walks.
            return;
        }
    }
}
