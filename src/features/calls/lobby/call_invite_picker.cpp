/*
 * Draws a scrim over its whole area with a centred panel on it, where people are picked from a
 * scrolling list and handed to AppState. Data comes in through observeSlice: a new slice replaces
 * _people, the rows are rebuilt from it, and refresh() brings picks, visibility and the add button
 * into line. Taps go the other way, through _toggle() into _selected, or through _add() and
 * closeCallInvite() into the state. Geometry is worked out by hand in _layout() from panelRect(),
 * which painting and the outside-tap test also use, so all three agree on where the panel is.
 */
#include "features/calls/lobby/call_invite_picker.h"

#include "app/window_media.h"
#include "features/calls/kit/call_icons.h"
#include "features/calls/calls.h"
#include "features/calls/lobby/call_lobby_metrics.h"
#include "l10n/l10n.h"
#include "models/call_records.h"
#include "state/app_state.h"
#include "theme/fixed_tokens.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/glass_surface.h"
#include "widgets/grad_avatar.h"
#include "widgets/hover_button.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace call_invite_picker {
namespace {

// What the picker shows of the state: the candidates and the photos of their chats.
struct Slice {
    QList<Person> people;
    // The rows look their photos up again in the state; this list is carried so that a changed
    // avatar alone makes two slices unequal.
    QStringList photos;
    bool operator==(const Slice &) const = default;
};

// An id with no chat gives an empty string, which PersonRow takes as "no photo" and then leaves
// avatarUrl unset.
QString photoOf(const AppState &s, const QString &chatId) {
    for (const Chat &c : s.chats)
        if (c.id == chatId) return c.avatarUrl;
    return {};
}

// A painted text line in a theme colour.
class Line : public QWidget {
public:
    Line(AppState &state, QString text, TextStyleArgs style, bool dim, QWidget *parent)
        : QWidget(parent),
          _state(state),
          _text(std::move(text)),
          _style(style),
          _dim(dim) {
        // Mouse events pass through to the widget behind, so a line used as a button's content
        // does not take the tap from it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Fixed from the font at once, because owners read height() for their own arithmetic right
        // after construction, as the picker's header does.
        setFixedHeight(QFontMetrics(ts({}, _style).font()).height());
    }
    void setText(QString text) {
        _text = std::move(text);
        update();
    }
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QSize sizeHint() const override {
        // The 2 spare pixels keep a line that is given exactly this width from being elided over a
        // rounding difference.
        return {QFontMetrics(ts({}, _style).font()).horizontalAdvance(_text) + 2, height()};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        // Colours are read from the tokens at each paint, so a theme change needs no more than an
        // update() here.
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        const QColor colour = _dim ? t.dim : t.text;
        p.setFont(ts(colour, _style).font());
        p.setPen(colour);
        p.drawText(rect(), alignment, p.fontMetrics().elidedText(_text, Qt::ElideRight, width()));
    }

private:
    AppState &_state;
    QString _text;
    TextStyleArgs _style;
    bool _dim;
};

// One candidate: the avatar with the chat's photo, name and status, and the selection dot.
class PersonRow : public QWidget {
public:
    PersonRow(AppState &state, const Person &person, const QString &photo, QWidget *parent)
        : QWidget(parent),
          _state(state) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        GradAvatarArgs args{
            .av = person.av, .txt = person.txt, .size = call_lobby::kRowAvatar, .photos = avatarPhotosFor(parent)};
        if (!photo.isEmpty()) args.avatarUrl = photo;
        _avatar = new GradAvatar(args, this);
        _name = new Line(state, person.name, {.size = 14, .weight = 700}, false, this);
        _status = new Line(state, person.status, {.size = 12}, true, this);
    }
    // Written from outside by refresh(), which also calls update(); setting the flag alone
    // repaints nothing.
    bool selected = false;

protected:
    // Name and status form one block, 2 pixels apart, centred in the row's height. The text runs
    // from 12 pixels after the avatar to 12 before the dot; in a row too narrow for that its width
    // stops at 0 instead of turning negative.
    void resizeEvent(QResizeEvent *) override {
        const int a = int(call_lobby::kRowAvatar);
        _avatar->setGeometry(0, (height() - a) / 2, a, a);
        const int left = a + 12;
        const int right = width() - int(call_lobby::kSelDot) - 12;
        const int block = _name->height() + 2 + _status->height();
        const int top = (height() - block) / 2;
        _name->setGeometry(left, top, std::max(0, right - left), _name->height());
        _status->setGeometry(left, top + _name->height() + 2, std::max(0, right - left), _status->height());
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double d = call_lobby::kSelDot;
        const QRectF dot(width() - d, (height() - d) / 2, d, d);
        if (selected) {
            p.setPen(QPen(t.accent, call_lobby::kSelDotBorder));
            p.setBrush(t.accent);
            // A pen is centred on its path, so the circle is inset by 1 to leave room for the
            // outer half of the border.
            p.drawEllipse(dot.adjusted(1, 1, -1, -1));
            SvgIcon::paintStroked(p, dot.adjusted(5, 5, -5, -5), QLatin1String(call_icons::kCheck), fixed::kOnColor,
                                  2.6);
        } else {
            p.setPen(QPen(t.border, call_lobby::kSelDotBorder));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(dot.adjusted(1, 1, -1, -1));
        }
    }

private:
    AppState &_state;
    GradAvatar *_avatar;
    Line *_name;
    Line *_status;
};

// "Добавить" / "Добавить (N)": white bold on the accent, at 45 % and inert with nothing picked.
class AddButton : public QWidget {
public:
    AddButton(AppState &state, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent),
          _state(state),
          _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("CallInviteAdd"));
        setFixedHeight(call_lobby::kFooterButtonHeight);
    }
    // Changes the button's own width: the label plus 36, which is 18 on each side of the centred
    // text. The caller must lay out the footer afterwards, since both this button and the cancel
    // button are placed from that width. The "opacity" property mirrors the value; paintEvent
    // works it out again from _enabled.
    void set(QString label, bool enabled) {
        _label = std::move(label);
        _enabled = enabled;
        setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setProperty("opacity", enabled ? 1.0 : call_lobby::kDisabledOpacity);
        setAccessibleName(_label);
        setFixedWidth(QFontMetrics(_font()).horizontalAdvance(_label) + 36);
        update();
    }
    QString label() const { return _label; }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(_enabled ? 1.0 : call_lobby::kDisabledOpacity);
        p.setPen(Qt::NoPen);
        p.setBrush(t.accent);
        p.drawRoundedRect(QRectF(rect()), call_lobby::kFooterRadius, call_lobby::kFooterRadius);
        p.setFont(_font());
        p.setPen(fixed::kOnColor);
        p.drawText(rect(), Qt::AlignCenter, _label);
    }
    // The tap counts on release, and just when the pointer is still inside, so dragging off the
    // button cancels it.
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (_enabled && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    static QFont _font() { return ts({}, {.size = 14, .weight = 700}).font(); }

    AppState &_state;
    std::function<void()> _onTap;
    QString _label;
    bool _enabled = false;
};

}  // namespace
}  // namespace call_invite_picker

CallInvitePicker::CallInvitePicker(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("CallInvitePicker"));
    using call_invite_picker::Line;
    _header = new QWidget(this);
    auto *title = new Line(state, l10n::tr("Добавить участников"), {.size = 16, .weight = 700}, false, _header);
    auto *sub = new Line(state, l10n::tr("Кого пригласить в звонок"), {.size = 13}, true, _header);
    title->move(0, 0);
    sub->move(0, title->height() + 3);
    _header->setFixedHeight(title->height() + 3 + sub->height());
    _header->setProperty("titleHeight", title->height());
    // The close handler is stored in two buttons, so it holds the state through a QPointer and
    // does nothing once the state is gone.
    QPointer<AppState> guard(&state);
    const auto close = [guard] {
        if (guard) guard->closeCallInvite();
    };
    auto *cross = new SvgIcon({.path = QLatin1String(call_icons::kCross), .size = 18, .color = state.tokens()->dim});
    _close = new HoverButton(cross,
                             {.onTap = close,
                              .hover = state.tokens()->hover,
                              .radius = 10,
                              .width = call_lobby::kCloseSide,
                              .height = call_lobby::kCloseSide},
                             this);
    _close->setObjectName(QStringLiteral("CallInviteClose"));
    _close->setAccessibleName(l10n::tr("Закрыть"));
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    // The scroll area takes ownership of the column but does not resize it, as widgetResizable
    // stays off. _layout() therefore has to set the column's size, or there would be nothing to
    // scroll.
    _column = new QWidget;
    _scroll->setWidget(_column);
    auto *empty = new Line(state, l10n::tr("Все контакты уже в звонке"), {.size = 14}, true, this);
    empty->alignment = Qt::AlignCenter;
    empty->setObjectName(QStringLiteral("CallInviteEmpty"));
    _empty = empty;
    auto *cancelText = new Line(state, l10n::tr("Отмена"), {.size = 14, .weight = 600}, true, nullptr);
    cancelText->alignment = Qt::AlignCenter;
    cancelText->setFixedSize(cancelText->sizeHint().width(), call_lobby::kFooterButtonHeight);
    _cancel = new HoverButton(cancelText,
                              {.onTap = close,
                               .hover = state.tokens()->hover,
                               .radius = 12,
                               .padding = QMarginsF(14, 0, 14, 0),
                               .height = call_lobby::kFooterButtonHeight},
                              this);
    _cancel->setObjectName(QStringLiteral("CallInviteCancel"));
    _addButton = new call_invite_picker::AddButton(
        state, [this] { _add(); }, this);
    watchTokens(this, state);
    observeSlice(
        this, &state,
        [](const AppState &s) {
            call_invite_picker::Slice slice{s.callInviteCandidates(), {}};
            for (const Person &p : slice.people) slice.photos.append(call_invite_picker::photoOf(s, p.id));
            return slice;
        },
        [this](const call_invite_picker::Slice &slice) {
            // The order matters: rows are built from _people, and new rows start unpicked, so
            // refresh() must follow to restore the marks from _selected.
            _people = slice.people;
            _rebuildRows();
            refresh();
        });
}

// Walks _people rather than the set, which gives a stable order and drops picked ids that are no
// longer candidates. Such ids stay in _selected, so a person who returns to the list is shown as
// picked again.
QStringList CallInvitePicker::selected() const {
    QStringList ids;
    for (const Person &p : _people)
        if (_selected.contains(p.id)) ids.append(p.id);
    return ids;
}

QString CallInvitePicker::addLabel() const {
    const QStringList ids = selected();
    return ids.isEmpty() ? l10n::tr("Добавить") : l10n::tr("Добавить") + QStringLiteral(" (%1)").arg(ids.size());
}

void CallInvitePicker::_toggle(const QString &chatId) {
    // remove() reports whether the id was there: the first tap finds nothing and inserts it, the
    // second removes it and inserts nothing.
    if (!_selected.remove(chatId)) _selected.insert(chatId);
    refresh();
}

void CallInvitePicker::_add() {
    const QStringList ids = selected();
    // Reached with no usable pick when the picked people have all left the candidates; the state
    // is then not called.
    if (ids.isEmpty()) return;
    _state.addCallParticipants(ids);
}

void CallInvitePicker::_rebuildRows() {
    // Deletion is deferred to the event loop, so a row whose handler is still on the stack
    // survives until that handler returns. Clearing _rows right away keeps refresh() and _layout()
    // off the old rows.
    for (QWidget *row : std::as_const(_rows)) row->deleteLater();
    _rows.clear();
    for (const Person &person : std::as_const(_people)) {
        auto *content =
            new call_invite_picker::PersonRow(_state, person, call_invite_picker::photoOf(_state, person.id), _column);
        // The handler keeps its own copy of the id, because person refers into _people, which the
        // next slice replaces.
        const QString id = person.id;
        auto *row = new HoverButton(content,
                                    {.onTap = [this, id] { _toggle(id); },
                                     .hover = _state.tokens()->hover,
                                     .radius = 12,
                                     .padding = QMarginsF(8, 0, 8, 0),
                                     .height = call_lobby::kRowHeight},
                                    _column);
        row->setObjectName(QStringLiteral("CallInviteRow"));
        row->setProperty("chatId", id);
        row->setAccessibleName(person.name);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        row->show();
        _rows.append(row);
    }
    _layout();
}

// Pushes _selected and _people into the widgets. It ends in _layout() because the add button's
// label, and with it its width, may have changed.
void CallInvitePicker::refresh() {
    for (QWidget *row : std::as_const(_rows)) {
        // Unchecked casts: each entry of _rows must be a HoverButton whose child is a PersonRow,
        // as _rebuildRows() makes them.
        auto *content = static_cast<call_invite_picker::PersonRow *>(static_cast<HoverButton *>(row)->child());
        content->selected = _selected.contains(row->property("chatId").toString());
        content->update();
    }
    _empty->setVisible(_people.isEmpty());
    _scroll->setVisible(!_people.isEmpty());
    static_cast<call_invite_picker::AddButton *>(_addButton)->set(addLabel(), canAdd());
    _layout();
}

// The panel is centred and keeps at least 16 pixels free on each side: a 300-wide picker gives at
// most 300 - 32 = 268, starting at x = 16. Its height is the sum of its parts, with 80 for the
// body when nobody is left, capped at a share of the picker's height; rows beyond the cap scroll.
// The gaps of 14 here must match those in _layout().
QRect CallInvitePicker::panelRect() const {
    const int w = int(std::min<double>(call_lobby::kPickerMaxWidth, width() - 32));
    const int pad = call_lobby::kPickerPad;
    const int body = _people.isEmpty() ? 80 : int(_people.size()) * call_lobby::kRowHeight;
    const int natural = pad + _header->height() + 14 + body + 14 + call_lobby::kFooterButtonHeight + pad;
    const int h = std::min(natural, int(call_lobby::kPickerMaxShare * height()));
    return {(width() - w) / 2, (height() - h) / 2, w, h};
}

void CallInvitePicker::_layout() {
    const QRect panel = panelRect();
    const int pad = call_lobby::kPickerPad;
    const int inner = panel.width() - 2 * pad;
    _header->setGeometry(panel.left() + pad, panel.top() + pad, inner - call_lobby::kCloseSide - 8, _header->height());
    for (QWidget *line : _header->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        line->setFixedWidth(_header->width());
    // QRect::right() is left + width - 1, hence the + 1 here and below. The 6-pixel shifts push
    // the button towards the corner, past the panel's padding.
    _close->setGeometry(panel.right() + 1 - pad - call_lobby::kCloseSide + 6, panel.top() + pad - 6,
                        call_lobby::kCloseSide, call_lobby::kCloseSide);
    const int bodyTop = panel.top() + pad + _header->height() + 14;
    const int footerTop = panel.bottom() + 1 - pad - call_lobby::kFooterButtonHeight;
    // The body sticks out 8 pixels on both sides, which cancels the rows' own padding of 8:
    // avatars line up with the header while the hover fill reaches further out. In a very low
    // window the height stops at 0.
    const QRect body(panel.left() + pad - 8, bodyTop, inner + 16, std::max(0, footerTop - 14 - bodyTop));
    _scroll->setGeometry(body);
    _empty->setGeometry(body.left(), body.center().y() - _empty->height() / 2, body.width(), _empty->height());
    int y = 0;
    // Leaves 8 pixels for the scroll bar when the rows overflow. The column's height is still that
    // of the previous pass here, so after a rebuild the second _layout(), the one from refresh(),
    // is what sees the new row count.
    const int rowW = body.width() - (_scroll->verticalScrollBar() && _column->height() > body.height() ? 8 : 0);
    for (QWidget *row : std::as_const(_rows)) {
        row->setGeometry(0, y, rowW, call_lobby::kRowHeight);
        y += call_lobby::kRowHeight;
    }
    _column->resize(rowW, y);
    _addButton->move(panel.right() + 1 - pad - _addButton->width(), footerTop);
    // Placed from the add button's left edge, so it moves left as the count in that label grows.
    _cancel->setGeometry(_addButton->x() - 8 - _cancel->sizeHint().width(), footerTop, _cancel->sizeHint().width(),
                         call_lobby::kFooterButtonHeight);
}

void CallInvitePicker::resizeEvent(QResizeEvent *) { _layout(); }

// Accepting each press that arrives keeps it from reaching the views under the scrim. Presses
// inside the panel that no child took end up here too and leave the picker open.
void CallInvitePicker::mousePressEvent(QMouseEvent *event) {
    event->accept();
    if (!panelRect().contains(event->position().toPoint())) _state.closeCallInvite();
}

void CallInvitePicker::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    p.fillRect(rect(), t.scrim);
    GlassPanel::paint(p, QRectF(panelRect()),
                      {.color = t.panelStrong, .radius = call_lobby::kPickerRadius, .borderColor = t.border});
}

QWidget *makeCallInvitePicker(AppState &state, QWidget *parent) { return new CallInvitePicker(state, parent); }
