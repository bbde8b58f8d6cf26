// The frame the member administration pages share: the wide button, the toggle rows over a bit
// set, the back header over a scrolling column, and the table from page keys to pages.

#include "features/modals/chat_admin/admin_pages.h"

#include "features/modals/chat_admin/admin_metrics.h"
#include "features/modals/chat_admin/chat_admin_metrics.h"
#include "features/modals/chat_admin/chat_admin_tokens.h"
#include "features/modals/chat_admin/mod_kit.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/fixed_tokens.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/kit_style.h"
#include "widgets/text_block.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace chatadmin {

// ---- WideButton -------------------------------------------------------------------------------

WideButton::WideButton(TokenSource &tokens, QString label, Look look, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent),
      _tokens(tokens),
      _label(std::move(label)),
      _look(look),
      _onTap(std::move(onTap)) {
    setObjectName(u"wideButton"_s);
    setAccessibleName(_label);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(int(kWideButtonHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    watchTokens(this, tokens);
}

// The font is chosen again at each paint and the height is fixed, so a repaint is enough after a
// new label; no layout pass is asked for.
void WideButton::setLabel(QString label) {
    _label = std::move(label);
    setAccessibleName(_label);
    update();
}

QSize WideButton::sizeHint() const { return {160, int(kWideButtonHeight)}; }

void WideButton::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_tokens.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill;
    QColor text;
    switch (_look) {
    case Look::primary: fill = t.accent, text = fixed::kOnColor; break;
    case Look::danger: fill = modkit::kDestructive, text = fixed::kOnColor; break;
    case Look::dangerText: fill = kitSurface(t), text = modkit::kDestructive; break;
    case Look::plain: fill = kitSurface(t), text = t.text; break;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), kWideButtonRadius, kWideButtonRadius);
    const auto [font, shown] = _fitted();
    p.setFont(font);
    p.setPen(text);
    p.drawText(QRectF(rect()).adjusted(kWideButtonPadX, 0, -kWideButtonPadX, 0), Qt::AlignCenter | Qt::TextSingleLine,
               shown);
}

// Tries sizes from the largest down, one unscaled step at a time. The floor is compared before
// fontScale is applied, so an enlarged theme keeps the same number of steps. When none fits, the
// label is cut in the last size tried.
std::pair<QFont, QString> WideButton::_fitted() const {
    const double scale = _tokens.tokens()->fontScale;
    // A button narrower than its two paddings would give negative room, hence the clamp to 0.
    const double room = std::max(0.0, width() - 2 * kWideButtonPadX);
    QFont font;
    for (double size = kWideButtonTextSize; size >= kWideButtonMinTextSize; size -= 1) {
        font = ts(QColor(), {.size = size * scale, .weight = 700}).font();
        if (QFontMetricsF(font).horizontalAdvance(_label) <= room) return {font, _label};
    }
    return {font, QFontMetricsF(font).elidedText(_label, Qt::ElideRight, room)};
}

void WideButton::mousePressEvent(QMouseEvent *event) {
    // Any press sets the flag anew, so a right press while the left button is held cancels the
    // tap.
    _pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void WideButton::mouseReleaseEvent(QMouseEvent *event) {
    const bool tap = _pressed && rect().contains(event->position().toPoint());
    _pressed = false;
    event->accept();
    // The callback comes last, with the press state already cleared: it is the caller's code, and
    // no member is read after it.
    if (tap && _onTap) _onTap();
}

// ---- BitToggles -------------------------------------------------------------------------------

BitToggles::BitToggles(TokenSource &tokens, QList<BitRow> rows, qint64 bits, std::function<void(qint64)> onChanged,
                       QWidget *parent)
    : QWidget(parent),
      _tokens(tokens),
      _table(std::move(rows)),
      _bits(bits),
      _onChanged(std::move(onChanged)),
      _layout(new QVBoxLayout(this)) {
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    for (int i = 0; i < _table.size(); ++i) {
        const BitRow &row = _table.at(i);
        // The handler captures the index, not the row: _set replaces the row on each change, while
        // the index stays the same in _table, _rows and the layout.
        auto *view = new ModToggleRow(
            tokens, l10n::tr(QString::fromUtf8(row.label)), (_bits & row.bit) != 0, [this, i](bool on) { _set(i, on); },
            this);
        _rows.append(view);
        _layout->addWidget(view);
    }
}

// The pointer holds only until that row's next change, when _set puts another widget in its place;
// look it up again rather than keep it.
ModToggleRow *BitToggles::rowOf(qint64 bit) const {
    for (int i = 0; i < _table.size(); ++i)
        if (_table.at(i).bit == bit) return _rows.at(i);
    return nullptr;
}

// Only the row's own bit changes, and bits without a row pass through to _onChanged. With bits 63,
// switching off the row of bit 4 reports 59, so 32 is still set even if no row shows it.
void BitToggles::_set(int index, bool on) {
    const BitRow &row = _table.at(index);
    _bits = withBit(_bits, row.bit, on);
    // The row keeps no state: a new one shows the new value. The old one goes after its tap.
    auto *next = new ModToggleRow(
        _tokens, l10n::tr(QString::fromUtf8(row.label)), on, [this, index](bool value) { _set(index, value); }, this);
    ModToggleRow *old = _rows.at(index);
    // replaceWidget hands back the old layout item, which the caller must free; deleting it leaves
    // the old row itself alive.
    delete _layout->replaceWidget(old, next);
    _rows[index] = next;
    // Out of the layout, the old row would stay drawn at its former place until the event loop
    // deletes it.
    old->hide();
    old->deleteLater();
    // A child added to a parent already on screen stays hidden until it is shown.
    next->show();
    // Reported once _bits and _rows agree, so a callback that asks bits() or rowOf() gets the new
    // state.
    if (_onChanged) _onChanged(_bits);
}

// ---- FormPage ---------------------------------------------------------------------------------

FormPage::FormPage(AppState &state, Chat chat, const QString &title, QString back, QWidget *parent)
    : ChatInfoPage(state, std::move(chat), parent) {
    _header = modBackHeader(
        state, title, [this, back = std::move(back)] { _state.setChatInfoView(back); }, this);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    // The column takes the viewport's width, so its texts can wrap; with the horizontal bar off,
    // content with a wider minimum could not be scrolled to.
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    _scroll->viewport()->setAutoFillBackground(false);
    _body = new QWidget;
    _layout = new QVBoxLayout(_body);
    _layout->setContentsMargins(int(kFormPadX), int(kFormPadTop), int(kFormPadX), int(kFormPadBottom));
    _layout->setSpacing(int(kFormGap));
    // The scroll area becomes the owner of _body, created without a parent. The layout has to be
    // set before this call, or the column may not show.
    _scroll->setWidget(_body);
    _body->setAutoFillBackground(false);  // after setWidget, which turns it on: the panel shows through
}

TextBlock *FormPage::addLine(const QString &text) {
    auto *line = new TextBlock(_body);
    line->setText(text);
    line->setMaxLines(2);
    // Colour and size are set in the token callback, so a change of theme or font scale restyles
    // the line.
    watchTokens(line, _state, [line](const ThemeTokens &t) {
        line->setStyle(ts(t.dim, {.size = kLineTextSize * t.fontScale, .weight = 600}));
    });
    _layout->addWidget(line);
    return line;
}

// Looks the member up on each call and returns a copy, so later changes to the stored list do not
// reach a value already taken.
std::optional<ChatMember> FormPage::pickedMember() const {
    return findMember(_state.admin.members.value(_chat.id), pickedId());
}

QString FormPage::pickedId() const { return _state.admin.adminEditMemberId.value_or(QString()); }

// The header plus the whole column, the same split resizeEvent makes, so at this height nothing
// needs to scroll. The width matters because a line may wrap and make the column taller.
int FormPage::preferredHeight(int width) const {
    QLayout *layout = _body->layout();
    const int body = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->sizeHint().height();
    return int(modkit::kHeaderHeight) + body;
}

void FormPage::resizeEvent(QResizeEvent *) {
    _header->setGeometry(0, 0, width(), int(modkit::kHeaderHeight));
    // A page lower than its header leaves the scroll area a height of 0 instead of a negative one.
    _scroll->setGeometry(0, int(modkit::kHeaderHeight), width(), std::max(0, height() - int(modkit::kHeaderHeight)));
}

// Builds a new page on each call, so reopening one starts from stored values, not from earlier
// unsaved edits. Keys are matched exactly, including case.
chatinfo::ChatInfoPage *makeAdminPage(AppState &state, const Chat &chat, const QString &key, QWidget *parent) {
    if (key == "adminEdit"_L1) return new AdminEditView(state, chat, parent);
    if (key == "permissions"_L1) return new PermissionsView(state, chat, parent);
    if (key == "restrict"_L1) return new RestrictView(state, chat, parent);
    if (key == "addMembers"_L1) return new AddMembersView(state, chat, parent);
    return nullptr;
}

}  // namespace chatadmin
