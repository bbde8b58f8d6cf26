// MiniWindow: see mini.h. The panel is painted here (shadow, glass plate, border, header, the
// send button and the notice); the avatar, the message list, the role status and the line are
// children laid over it by hand.

#include "features/modals/mini/mini.h"

#include "app/window_media.h"
#include "features/chat/composer/composer_bars.h"
#include "features/modals/mini/mini_metrics.h"
#include "features/modals/mini/mini_rows.h"
#include "features/modals/mini/mini_tokens.h"
#include "l10n/l10n.h"
#include "models/chat.h"
#include "models/chat_admin.h"
#include "models/message.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "theme/watch_tokens.h"
#include "util/selectable_editable_text.h"
#include "util/text_style.h"
#include "widgets/blur.h"
#include "widgets/grad_avatar.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"
#include "widgets/virtual_list.h"

#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Shows one chat in a draggable panel painted inside a larger widget, with child widgets placed
// over it. _select() condenses AppState into a Slice, and _apply() stores it, then fills, shows
// and places the children; painting and the rectangles used for hit tests work from that stored
// slice. Input goes the other way: typing, dragging, sending and closing call AppState, and the
// panel follows when the state reports back. Message rows and the draft also have their own
// routes, through _onTimeline() and _sync().
const QString kCrossIcon = QStringLiteral("M18 6 6 18M6 6l12 12");
const QString kUpIcon = QStringLiteral("M12 19V5M5 12l7-7 7 7");

// Formats the Unix seconds as local time; a message without a positive timestamp shows its
// ready-made time text instead.
QString timeLabel(const Message &m) {
    if (m.timeUnix > 0) return QDateTime::fromSecsSinceEpoch(m.timeUnix).toString(QStringLiteral("HH:mm"));
    return m.time;
}

}  // namespace

// ---- MiniWindow ---------------------------------------------------------------------------------

MiniWindow::MiniWindow(AppState &state, QWidget *parent)
    : QWidget(parent),
      _s(state),
      _rows(std::make_unique<mini::MiniRows>()) {
    setObjectName(QStringLiteral("MiniWindow"));
    _avatar = new GradAvatar({.size = mini::kAvatar, .photos = avatarPhotosFor(parent)}, this);
    // Presses on the avatar fall through to this widget, so the header can be dragged there too.
    _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The list works on *_rows, which the initialiser list has already created.
    _list = new VirtualList(*_rows, state, VirtualList::Mode::Bottom, this);
    _list->setObjectName(QStringLiteral("miniList"));
    _list->setFrameShape(QFrame::NoFrame);
    // Lets the painted panel show through behind the bubbles.
    _list->viewport()->setAutoFillBackground(false);
    _role = new ChannelRoleStatus(state, QString(), this);
    _role->hide();
    // Typing writes the draft to the state, whose change signal leads back to _sync(); that stops
    // there because the texts already match.
    _field = new SelectableEditableText(
        SelectableEditableTextArgs{.style = ts(state.tokens()->text, {.size = mini::kTextSize}),
                                   .maxLines = 1,
                                   .onChanged = [this](const QString &text) { _s.miniSetDraft(text); },
                                   .onSubmitted = [this](const QString &) { _send(); },
                                   // Opening the mini chat is for writing in it.
                                   .autofocus = true},
        this);
    _field->setObjectName(QStringLiteral("miniField"));
    _hint = new QLabel(this);
    _hint->setTextFormat(Qt::PlainText);
    // The hint lies exactly over the field, so clicks must pass through it to reach the field.
    _hint->setAttribute(Qt::WA_TransparentForMouseEvents);

    watchTokens(this, state, [this](const ThemeTokens &t) {
        _hint->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(t.dim.name(QColor::HexArgb)));
        _hint->setFont(ts(t.dim, {.size = mini::kTextSize}).font());
        _list->viewport()->update();
    });
    // The line mirrors the draft on every change of the state; it is connected once, here.
    connect(&state, &AppState::changed, this, [this] { _sync(); });
    connect(&state, &AppState::timelineChanged, this,
            [this](const TimelineChange &change) { _onTimeline(change.chatId); });
    observeSlice(
        this, &state, [this](const AppState &) { return _select(); }, [this](const Slice &slice) { _apply(slice); });
    // Picks up a draft that was in the state before the signals were connected.
    _sync();
}

// Defined here because the unique_ptr needs the complete MiniRows type to delete it.
MiniWindow::~MiniWindow() = default;

// Without a mini chat only the locale version is filled in and shown keeps its default, which
// _apply() treats as hidden.
MiniWindow::Slice MiniWindow::_select() const {
    Slice s;
    const std::optional<Chat> chat = _s.miniChat();
    s.localeVersion = _s.localeVersion();
    if (!chat) return s;
    s.shown = true;
    s.chatId = chat->id;
    s.pos = _s.composer.miniPos;
    s.name = chat->name;
    s.av = chat->av;
    s.txt = chat->txt;
    s.avatarUrl = chat->avatarUrl;
    s.kind = chat->kind;
    s.group = chat->group;
    // Not read by _apply(); like the member count below, it is there to make the slice differ when
    // the data behind the rows changes.
    s.msgsVersion = _s.msgsVersion;
    s.membersVersion = _s.admin.members.value(chat->id).size();
    s.needsRole = _s.miniChannelNeedsRole(chat->id);
    s.roleLoading = s.needsRole && _s.isFetchingRole(chat->id);
    s.canPost = const_cast<AppState &>(_s).canIPost(*chat, true);
    s.sending = _s.isMiniSending(chat->id);
    // Only whether the draft is empty matters, for the hint. Typing a second letter therefore
    // leaves this field as it was.
    s.draftEmpty = _s.miniDraft().isEmpty();
    return s;
}

void MiniWindow::_apply(const Slice &slice) {
    // Must be worked out before _slice is overwritten. A hidden slice has no chat id, so reopening
    // the same chat also counts as a change and scrolls to the end.
    const bool chatChanged = slice.chatId != _slice.chatId;
    _slice = slice;
    if (!slice.shown) {
        for (QWidget *w :
             {static_cast<QWidget *>(_avatar), static_cast<QWidget *>(_list), static_cast<QWidget *>(_role),
              static_cast<QWidget *>(_field), static_cast<QWidget *>(_hint)})
            w->hide();
        clearMask();
        // Qt takes an empty region as no mask at all, which would let this invisible widget catch
        // the mouse over its whole area. A single pixel keeps the rest free for the widgets
        // beneath.
        setMask(QRegion(0, 0, 1, 1));
        update();
        return;
    }
    // The new arguments replace the old set, so the photo source given in the constructor is
    // carried over.
    _avatar->setArgs({.av = slice.av,
                      .txt = slice.txt,
                      .size = mini::kAvatar,
                      .avatarUrl = slice.avatarUrl,
                      .photos = _avatar->args().photos});
    _avatar->show();
    _list->show();
    // Needs the new _slice, since it ignores other chats, and has to run before the scroll so that
    // the end is that of the new rows.
    _onTimeline(slice.chatId);
    if (chatChanged) _list->scrollToEdge(VirtualList::Edge::End);
    const QString bottom = bottomKind();
    _role->setVisible(bottom == QLatin1String("role"));
    if (bottom == QLatin1String("role")) {
        _role->setChatId(slice.chatId);
        _role->refresh();
    }
    _field->setVisible(bottom == QLatin1String("composer"));
    _hint->setText(l10n::tr("Сообщение"));
    _hint->setVisible(bottom == QLatin1String("composer") && slice.draftEmpty);
    // Comes after the role and field are set up, because their size hints decide where they go.
    // This is also how the children follow a drag: a new position arrives as a new slice.
    _layout();
    update();
}

// Rebuilds all rows from the chat's messages. Calls for another chat, or while the panel is
// hidden, do nothing.
void MiniWindow::_onTimeline(const QString &chatId) {
    if (!_slice.shown || chatId != _slice.chatId) return;
    const std::optional<Chat> chat = _s.miniChat();
    const QList<ChatMember> members = _s.admin.members.value(chatId);
    QList<mini::Bubble> rows;
    for (const Message &m : _s.miniMessages(chatId)) {
        QString text = AppState::_msgPreview(m);
        // Only a photo with a caption gets the camera put in front; a photo without text keeps its
        // preview as it is.
        if (m.photo && m.hasText() && !text.isEmpty()) text = QStringLiteral("📷 ") + text;
        // Messages with nothing to preview get no row.
        if (text.isEmpty()) continue;
        mini::Bubble b;
        b.key = m.viewKey();
        b.text = text;
        b.out = m.out;
        b.time = timeLabel(m);
        b.sender = AppState::miniSender(chat, m);
        // The sender line needs both a name and a sender id; if either is missing the name is
        // cleared, and the bubble has neither label nor avatar. The first letter of the name
        // serves as initials until a matching member supplies its own.
        if (!b.sender.isEmpty() && m.senderId) {
            b.initials = b.sender.left(1).toUpper();
            for (const ChatMember &member : members) {
                if (member.id != *m.senderId) continue;
                b.avatarKey = member.avatar;
                if (!member.initials.isEmpty()) b.initials = member.initials;
                break;
            }
        } else {
            b.sender.clear();
        }
        // Set last, as it hashes the fields filled in above.
        b.version = mini::bubbleVersion(b);
        rows.append(std::move(b));
    }
    // _apply() comes here for each new slice, for example while dragging, so equal rows must not
    // make the list start over.
    if (rows == _rows->rows) return;
    _rows->rows = std::move(rows);
    _list->rowsChanged();
}

// Picks the one thing shown in the bottom strip. A needed role check wins over canPost; the notice
// is what remains when neither holds.
QString MiniWindow::bottomKind() const {
    if (_slice.needsRole) return QStringLiteral("role");
    if (_slice.canPost) return QStringLiteral("composer");
    return QStringLiteral("notice");
}

QString MiniWindow::noticeText() const {
    if (bottomKind() != QLatin1String("notice")) return {};
    return _slice.kind == QLatin1String("channel") ? l10n::tr("Только администраторы могут публиковать")
                                                   : l10n::tr("Вы не можете писать в этой группе");
}

QStringList MiniWindow::bubbleTexts() const {
    QStringList out;
    for (const mini::Bubble &b : _rows->rows) out.append(b.text);
    return out;
}

QStringList MiniWindow::senderLabels() const {
    QStringList out;
    for (const mini::Bubble &b : _rows->rows) out.append(b.sender);
    return out;
}

// In this widget's coordinates, and taken from the stored slice rather than the state, so
// painting, children and hit tests agree. Empty while hidden.
QRectF MiniWindow::panelRect() const {
    if (!_slice.shown) return {};
    return QRectF(_slice.pos, QSizeF(mini::kPanelW, mini::kPanelH));
}

QRectF MiniWindow::headerRect() const {
    const QRectF p = panelRect();
    return QRectF(p.topLeft(), QSizeF(p.width(), mini::kHeaderH));
}

// For a panel at (100, 50) the right edge is 440 and the header's centre 76, which gives a 28 x 28
// square at (400, 62).
QRectF MiniWindow::closeRect() const {
    const QRectF h = headerRect();
    return QRectF(h.right() - mini::kHeaderPadX - mini::kClose, h.center().y() - mini::kClose / 2, mini::kClose,
                  mini::kClose);
}

// For the same panel at (100, 50) the bottom edge is 482, so the button is a 30 x 30 square at
// (400, 442).
QRectF MiniWindow::sendRect() const {
    const QRectF p = panelRect();
    return QRectF(p.right() - mini::kBottomPad - mini::kSend, p.bottom() - mini::kBottomH / 2 - mini::kSend / 2,
                  mini::kSend, mini::kSend);
}

void MiniWindow::_layout() {
    if (!_slice.shown) return;
    const QRectF p = panelRect();
    _avatar->setGeometry(QRectF(p.left() + mini::kHeaderPadX, p.top() + (mini::kHeaderH - mini::kAvatar) / 2,
                                mini::kAvatar, mini::kAvatar)
                             .toAlignedRect());
    // Leaves out the header, its one pixel line and the bottom strip: 432 - 52 - 1 - 50 = 329
    // high. The adjustment below takes 4 more from the top.
    const QRectF listBox(p.left(), p.top() + mini::kHeaderH + 1, p.width(),
                         p.height() - mini::kHeaderH - 1 - mini::kBottomH);
    _list->setGeometry(listBox.adjusted(0, mini::kListPadY / 2, 0, 0).toRect());
    const QRectF bottom(p.left(), p.bottom() - mini::kBottomH, p.width(), mini::kBottomH);
    const QSize roleHint = _role->sizeHint();
    _role->setGeometry(QRectF(bottom.left() + mini::kBottomPad, bottom.center().y() - roleHint.height() / 2.0,
                              bottom.width() - 2 * mini::kBottomPad, roleHint.height())
                           .toRect());
    const double fieldH = _field->sizeHint().height();
    // The field starts 14 from the panel's left and is 340 - 20 - 30 - 8 - 4 = 278 wide. It ends
    // at 292, 8 short of the send button at 300.
    const QRectF fieldBox(bottom.left() + mini::kBottomPad + 4, bottom.center().y() - fieldH / 2,
                          bottom.width() - 2 * mini::kBottomPad - mini::kSend - mini::kFieldGap - 4, fieldH);
    _field->setGeometry(fieldBox.toRect());
    _hint->setGeometry(fieldBox.toRect());
    // The mask follows the panel with 24 extra on each side for the shadow, 388 x 480 in all.
    // Mouse events outside it go to the widgets beneath.
    setMask(QRegion(p.adjusted(-mini::kMaskRoom, -mini::kMaskRoom, mini::kMaskRoom, mini::kMaskRoom).toAlignedRect()));
}

void MiniWindow::_clampToWindow() {
    // Without a real size there are no bounds to clamp to, and the stored position would be
    // spoilt.
    if (!_slice.shown || width() <= 0 || height() <= 0) return;
    const QPointF clamped = AppState::clampMiniPos(_s.composer.miniPos, size());
    if (clamped != _s.composer.miniPos) _s.setMiniPos(clamped);
}

void MiniWindow::_sync() {
    const QString draft = _s.miniDraft();
    // Leaves the caret alone when the change came from the field itself; otherwise every keystroke
    // in the middle of the text would send it to the end.
    if (_field->value().text == draft) return;
    _field->setValue({draft, TextSelection::collapsed(int(draft.size()))});
}

void MiniWindow::_send() {
    // Enter and the send button both end up here, so this one check stops a second send while the
    // first is running. The text comes from the draft in the state, not from the field.
    if (!_slice.shown || _slice.sending) return;
    appstate::logged(_s.miniSend(), "miniSend");
}

void MiniWindow::resizeEvent(QResizeEvent *) {
    // Corrects the position in the state only; _layout() reads _slice.pos, so the corrected place
    // takes effect through _apply().
    _clampToWindow();
    _layout();
}

void MiniWindow::paintEvent(QPaintEvent *) {
    if (!_slice.shown) return;
    const std::shared_ptr<const ThemeTokens> t = _s.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = panelRect();
    // Drawn first, so that the plate covers the part of the shadow that falls inside the panel.
    for (const BoxShadow &shadow : t->bigShadow) paintBoxShadow(p, panel, mini::kPanelRadius, shadow);
    QPainterPath shape;
    shape.addRoundedRect(panel, mini::kPanelRadius, mini::kPanelRadius);
    p.fillPath(shape, t->panelStrong);
    p.setPen(QPen(mini_tokens::kBorder, 1));
    p.drawPath(shape);

    // Header: the name over "мини-окно", the close cross, a faint line under it.
    const QRectF header = headerRect();
    const double textX = header.left() + mini::kHeaderPadX + mini::kAvatar + mini::kNameGap;
    // The text starts 52 from the panel's left and stops 8 before the close button at 300, which
    // leaves 240; longer names are elided to that.
    const double textW = closeRect().left() - 8 - textX;
    const QFont nameFont = ts(t->text, {.size = mini::kNameSize, .weight = 600}).font();
    const QFont labelFont = ts(t->dim, {.size = mini::kLabelSize}).font();
    const QFontMetricsF nm(nameFont), lm(labelFont);
    const double blockH = nm.height() + lm.height();
    // The two lines are centred in the header as one block.
    const double top = header.center().y() - blockH / 2;
    p.setFont(nameFont);
    p.setPen(t->text);
    p.drawText(QRectF(textX, top, textW, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nm.elidedText(_slice.name, Qt::ElideRight, textW));
    p.setFont(labelFont);
    p.setPen(t->dim);
    p.drawText(QRectF(textX, top + nm.height(), textW, lm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               l10n::tr("мини-окно"));
    const QRectF close = closeRect();
    // The cross is 16 wide, while the area that reacts to the mouse is the full 28.
    QRectF cross(0, 0, mini::kCloseIcon, mini::kCloseIcon);
    cross.moveCenter(close.center());
    SvgIcon::paint(p, cross, SvgIconArgs{.path = kCrossIcon, .size = mini::kCloseIcon, .color = t->dim});
    p.setPen(QPen(t->border, 1));
    p.drawLine(QPointF(panel.left(), header.bottom()), QPointF(panel.right(), header.bottom()));

    const QString bottom = bottomKind();
    if (bottom == QLatin1String("composer")) {
        const QRectF send = sendRect();
        QLinearGradient g(send.topLeft(), send.bottomRight());
        g.setColorAt(0, mini_tokens::kOutTop);
        g.setColorAt(1, mini_tokens::kOutBottom);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        // Dims the circle and the arrow together while a message is being sent.
        p.setOpacity(_slice.sending ? 0.55 : 1.0);
        p.drawEllipse(send);
        QRectF arrow(0, 0, mini::kSendIcon, mini::kSendIcon);
        arrow.moveCenter(send.center());
        SvgIcon::paint(p, arrow,
                       SvgIconArgs{.path = kUpIcon, .size = mini::kSendIcon, .color = mini_tokens::kSendIcon});
        p.setOpacity(1.0);
    } else if (bottom == QLatin1String("notice")) {
        const QRectF box(panel.left() + mini::kBottomPad, panel.bottom() - mini::kBottomH,
                         panel.width() - 2 * mini::kBottomPad, mini::kBottomH);
        p.setFont(ts(t->dim, {.size = mini::kNoticeSize}).font());
        p.setPen(t->dim);
        p.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, noticeText());
    }
}

void MiniWindow::mousePressEvent(QMouseEvent *event) {
    // An ignored press goes on to the parent widget. Presses inside the panel are accepted even
    // where nothing happens, so they don't act on what lies beneath.
    if (!_slice.shown || event->button() != Qt::LeftButton || !panelRect().contains(event->position()))
        return event->ignore();
    if (headerRect().contains(event->position()) && !closeRect().contains(event->position())) {
        // Pressing the header anywhere but on the close button starts a drag, even before the
        // mouse moves.
        _dragFrom = event->globalPosition();
        _dragOrigin = _s.composer.miniPos;
    }
    event->accept();
}

void MiniWindow::mouseMoveEvent(QMouseEvent *event) {
    if (!_dragFrom) return event->ignore();
    // Adds the whole distance since the press to the starting position: from (100, 50), a pointer
    // moved by (30, -10) gives (130, 40). As clamped results are not fed back in, the panel lines
    // up with the pointer again once it returns from beyond the edge.
    const QPointF moved = _dragOrigin + (event->globalPosition() - *_dragFrom);
    _s.setMiniPos(AppState::clampMiniPos(moved, size()));
}

void MiniWindow::mouseReleaseEvent(QMouseEvent *event) {
    // Read before the reset: a release that ends a drag must not close or send, even if it lands
    // on one of the buttons.
    const bool dragged = _dragFrom.has_value();
    _dragFrom.reset();
    if (event->button() != Qt::LeftButton || dragged) return;
    if (closeRect().contains(event->position())) _s.closeMini();
    else if (bottomKind() == QLatin1String("composer") && sendRect().contains(event->position())) _send();
}

QWidget *makeMiniWindow(AppState &state, QWidget *parent) { return new MiniWindow(state, parent); }
