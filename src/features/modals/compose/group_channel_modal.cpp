/*
 * Builds one modal that creates either a group or a channel and keeps it in step with the app
 * state. The constructor makes the widget tree once; a slice of the overlay state then starts each
 * opening afresh, after which refresh() writes the texts and _layoutPanel() sizes the panel.
 * Height changes travel upwards: an input or the picker reports its new height, the body's layout
 * is invalidated, and the panel is measured again. A tap on the create button runs _create(),
 * which reads the fields and the picked people, waits for the server, and uses the opening counter
 * to tell whether its answer still belongs to what is on screen.
 */
#include "features/modals/compose/group_channel_modal.h"

#include "features/modals/chat_admin/user_multi_picker.h"
#include "features/modals/compose/compose_metrics.h"
#include "features/modals/compose/compose_parts.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "theme/fixed_tokens.h"
#include "theme/watch_tokens.h"
#include "util/selectable_editable_text.h"
#include "util/text_style.h"
#include "widgets/glass_surface.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"
#include "widgets/text_block.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace compose {

namespace {

constexpr double kFieldGap = 12;
// Extra space above the picker's label, on top of the column's regular kFieldGap.
constexpr double kLabelTop = 6;
// Serves both as the box's outer padding and as the gap between glyph and text, so the text starts
// at 12 + 18 + 12 = 42.
constexpr double kInfoPad = 12;
constexpr double kInfoGlyph = 18;

// The part of the state the modal reacts to. The observer's callback does not read `locale`; it is
// here so that a change of language makes two slices unequal and the texts are written again.
struct KindSlice {
    bool open = false;
    bool channel = false;
    int locale = 0;
    bool operator==(const KindSlice &) const = default;
};

// Both flags are false while no creation modal is open, so `channel` falls back to false on
// closing. Code that outlives an opening must therefore keep its own copy of the kind, as
// _create() does with its parameter.
KindSlice selectKind(const AppState &s) {
    return {s.overlays.modal == "group"_L1 || s.overlays.modal == "channel"_L1, s.overlays.modal == "channel"_L1,
            s.localeVersion()};
}

// The soft accent circle with the kind's glyph.
class KindCircle : public QWidget {
public:
    KindCircle(TokenSource &tokens, QWidget *parent)
        : QWidget(parent),
          _tokens(tokens) {
        // Only the height is fixed: the layout stretches the width, and paintEvent() centres the
        // circle in it.
        setFixedHeight(int(kGroupCircle));
        watchTokens(this, tokens);
    }
    void setChannel(bool channel) {
        _channel = channel;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_tokens.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle((width() - kGroupCircle) / 2, 0, kGroupCircle, kGroupCircle);
        p.setPen(Qt::NoPen);
        p.setBrush(t.accentSoft);
        p.drawEllipse(circle);
        const QRectF glyph(circle.center() - QPointF(kGroupCircleGlyph / 2, kGroupCircleGlyph / 2),
                           QSizeF(kGroupCircleGlyph, kGroupCircleGlyph));
        SvgIcon::paint(p, glyph,
                       {.path = QString::fromLatin1(_channel ? kSpeakerIcon : kAddPersonIcon),
                        .size = kGroupCircleGlyph,
                        .color = t.accentText,
                        .strokeWidth = 1.8});
    }

private:
    TokenSource &_tokens;
    bool _channel = false;
};

// The channel's note: an info glyph beside the text, on the soft accent fill.
class InfoBox : public QWidget {
public:
    InfoBox(TokenSource &tokens, TextBlock *text, QWidget *parent)
        : QWidget(parent),
          _tokens(tokens),
          _text(text) {
        // The text arrives without a parent; from here on the box owns it and places it by hand.
        _text->setParent(this);
        watchTokens(this, tokens);
    }
    bool hasHeightForWidth() const override { return true; }
    // The width left for the text must match what resizeEvent() gives it, or the wrapped lines
    // would not fit the height reported here. For a width of 300 both come to 246: here 300 - 36 -
    // 18, there 300 - 42 - 12.
    int heightForWidth(int w) const override {
        return _text->heightForWidth(int(w - 3 * kInfoPad - kInfoGlyph)) + int(2 * kInfoPad);
    }
    // 300 is just a nominal width; the body's layout asks heightForWidth() for the real one.
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }

protected:
    void resizeEvent(QResizeEvent *) override {
        const int x = int(2 * kInfoPad + kInfoGlyph);
        _text->setGeometry(x, int(kInfoPad), width() - x - int(kInfoPad), height() - int(2 * kInfoPad));
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_tokens.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.accentSoft);
        p.drawRoundedRect(QRectF(rect()), kGroupFieldRadius, kGroupFieldRadius);
        SvgIcon::paint(p, QRectF(kInfoPad, kInfoPad, kInfoGlyph, kInfoGlyph),
                       {.path = QString::fromLatin1(kInfoIcon), .size = kInfoGlyph, .color = t.accentText});
    }

private:
    TokenSource &_tokens;
    TextBlock *_text;
};

// The header: the close cross, the title and the create button on one line above a hairline.
class GroupHeader : public QWidget {
public:
    // The three widgets come without a parent and are adopted here. The header has no layout, so
    // relayout() is what positions them.
    GroupHeader(TokenSource &tokens, QWidget *close, QWidget *title, QWidget *create, QWidget *parent)
        : QWidget(parent),
          _tokens(tokens),
          _close(close),
          _title(title),
          _create(create) {
        for (QWidget *w : {close, title, create}) w->setParent(this);
        setFixedHeight(int(kGroupHeaderHeight));
        watchTokens(this, tokens);
    }
    // The order matters: the cross and the button are placed first, from the left and right edges,
    // and the title gets what remains between them. The title's height is asked for that remaining
    // width before it is centred vertically.
    void relayout() {
        const int pad = 10;
        const int h = height();
        _close->move(pad, (h - _close->height()) / 2);
        // The button keeps the width it was given by its maker; the header decides just its
        // position and height.
        const int createW = _create->width();
        _create->setGeometry(width() - pad - createW, int((h - kCreateBtnHeight) / 2), createW, int(kCreateBtnHeight));
        const int titleX = _close->geometry().right() + 8;
        const int titleH = _title->heightForWidth(_create->x() - 8 - titleX);
        _title->setGeometry(titleX, (h - titleH) / 2, _create->x() - 8 - titleX, titleH);
    }

protected:
    void resizeEvent(QResizeEvent *) override { relayout(); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // The hairline takes the header's last pixel row, so it adds nothing to the fixed height.
        p.fillRect(QRectF(0, height() - 1, width(), 1), _tokens.tokens()->border);
    }

private:
    TokenSource &_tokens;
    QWidget *_close, *_title, *_create;
};

}  // namespace

// ---- GroupPlaceholderField ---------------------------------------------------------------------

GroupPlaceholderField::GroupPlaceholderField(TokenSource &tokens, QString placeholder, int minLines, QWidget *parent)
    : QWidget(parent),
      _tokens(tokens),
      _placeholder(std::move(placeholder)) {
    const ThemeTokens &t = *tokens.tokens();
    // With `minLines` 1 the input is held to one line and gets no minimum; with 3, say, it starts
    // three lines high and grows up to kGroupDescriptionMaxLines.
    const bool oneLine = minLines <= 1;
    _input = new SelectableEditableText({.style = ts(t.text, {.size = kGroupFieldTextSize}),
                                         .cursorColor = t.accent,
                                         .selectionColor = t.accentSoft,
                                         .maxLines = oneLine ? 1 : kGroupDescriptionMaxLines,
                                         .minLines = oneLine ? std::nullopt : std::optional<int>(minLines),
                                         // The placeholder goes with the first character.
                                         .onChanged = [this](const QString &) { update(); }},
                                        this);
    // The parent frame sizes this field by hand and has no layout, so the field's own
    // updateGeometry() would stop there. Passing the call on to the frame is what makes the body's
    // layout ask for the new height.
    connect(_input, &SelectableEditableText::heightChanged, this, [this] {
        updateGeometry();
        if (parentWidget()) parentWidget()->updateGeometry();
    });
    watchTokens(this, tokens);
}

// The inner widget that takes the keyboard focus; the frame and the modal's event filter need this
// one, not the field around it.
QWidget *GroupPlaceholderField::editor() const { return _input->editor(); }

QString GroupPlaceholderField::text() const { return _input->text(); }

void GroupPlaceholderField::setPlaceholder(const QString &placeholder) {
    _placeholder = placeholder;
    update();
}

// Tests the raw text, so a single space already hides the placeholder, although _create() trims
// the name and would still treat it as empty.
bool GroupPlaceholderField::placeholderShown() const { return _input->text().isEmpty(); }

QSize GroupPlaceholderField::sizeHint() const { return _input->sizeHint(); }

void GroupPlaceholderField::resizeEvent(QResizeEvent *) { _input->setGeometry(rect()); }

void GroupPlaceholderField::paintEvent(QPaintEvent *) {
    if (!placeholderShown()) return;
    // Drawn under the transparent editor, so it never takes the pointer.
    QPainter p(this);
    p.setPen(_tokens.tokens()->faint);
    // The size equals that of the input's own style, so the placeholder looks like typed text. The
    // style's colour is left unset because the pen above decides it.
    p.setFont(ts(QColor(), {.size = kGroupFieldTextSize}).font());
    p.drawText(QRectF(rect()).adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, _placeholder);
}

// ---- GroupFieldFrame ---------------------------------------------------------------------------

GroupFieldFrame::GroupFieldFrame(TokenSource &tokens, GroupPlaceholderField *field, QWidget *focusTracked,
                                 QWidget *parent)
    : QWidget(parent),
      _tokens(tokens),
      _field(field),
      _focusTracked(focusTracked) {
    field->setParent(this);
    // The fixed vertical policy holds the frame at exactly sizeHint()'s height, so it grows line
    // by line with its field and takes no spare space from the layout.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    watchTokens(this, tokens);
}

// `focusTracked` may be null, as it is for the description; such a frame keeps the plain border at
// all times.
bool GroupFieldFrame::showsFocus() const { return _focusTracked && _focusTracked->hasFocus(); }

// Adds the same padding that resizeEvent() takes off again, so the field ends up with exactly the
// height it asked for.
QSize GroupFieldFrame::sizeHint() const { return {300, _field->sizeHint().height() + int(2 * kGroupFieldPadY)}; }

void GroupFieldFrame::resizeEvent(QResizeEvent *) {
    _field->setGeometry(QRect(QPoint(int(kGroupFieldPadX), int(kGroupFieldPadY)),
                              QSize(width() - int(2 * kGroupFieldPadX), height() - int(2 * kGroupFieldPadY))));
}

void GroupFieldFrame::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_tokens.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool focused = showsFocus();
    const double w = focused ? 1.5 : 1.0;
    p.setPen(QPen(focused ? t.accent : t.borderHi, w));
    p.setBrush(t.inputBg);
    // A pen is centred on its outline, so the rectangle is inset by half the pen's width, 0.75 for
    // the focused 1.5, to keep the whole stroke inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), kGroupFieldRadius, kGroupFieldRadius);
}

// ---- GroupChannelModal -------------------------------------------------------------------------

GroupChannelModal::GroupChannelModal(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(u"GroupChannelModal"_s);
    _channel = selectKind(state).channel;
    _column = new QWidget;
    _close = new CloseCross(state, {.box = kGroupCloseBox, .radius = 10, .glyph = 16, .stroke = 2},
                            [this] { _state.closeModal(); });
    _title = new TextBlock;
    _title->setMaxLines(1);
    // `_channel` is read when the button is tapped, not when it is made, so one button serves both
    // kinds.
    _createBtn = new GradientButton(state, true, [this] { appstate::logged(_create(_channel), "create group"); });
    _createBtn->setObjectName(u"createButton"_s);
    _createBtn->setSolid(true);
    _createBtn->setRadius(kCreateBtnHeight / 2);
    // GroupHeader reads this width back when it lays out its line, so it has to be set on the
    // button itself.
    _createBtn->setFixedSize(96, int(kCreateBtnHeight));
    auto *header = new GroupHeader(state, _close, _title, _createBtn, _column);

    _content = new QWidget;
    auto *body = new QVBoxLayout(_content);
    body->setContentsMargins(int(kGroupBodyPad), int(kGroupBodyPad), int(kGroupBodyPad), int(kGroupBodyPad));
    body->setSpacing(int(kFieldGap));
    auto *circle = new KindCircle(state, _content);
    _circle = circle;
    body->addWidget(circle);
    auto *name = new GroupPlaceholderField(state, QString(), 1);
    _nameFrame = new GroupFieldFrame(state, name, name->editor(), _content);
    // Focus changes go to the editor, not to the frame that draws them; the filter lets the modal
    // repaint the frame.
    name->editor()->installEventFilter(this);
    body->addWidget(_nameFrame);
    auto *description = new GroupPlaceholderField(state, QString(), kGroupDescriptionMinLines);
    _descriptionFrame = new GroupFieldFrame(state, description, nullptr, _content);
    body->addWidget(_descriptionFrame);
    _pickLabel = new TextBlock(_content);
    body->addSpacing(int(kLabelTop));
    body->addWidget(_pickLabel);
    _makePicker();
    body->addWidget(_picker);
    _infoText = new TextBlock;
    _info = new InfoBox(state, _infoText, _content);
    body->addWidget(_info);
    // Takes up the slack when the viewport is taller than the body, so the fields stay together at
    // the top.
    body->addStretch(1);

    _scroll = new QScrollArea(_column);
    _scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width, so its texts wrap to the panel; with the horizontal
    // bar off, scrolling is vertical.
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidget(_content);
    // The panel paints the fill; the scroll area would cover it with the palette's.
    _scroll->viewport()->setAutoFillBackground(false);
    // setWidget() switches this flag on for the widget it receives, so it has to be cleared after
    // that call, not before.
    _content->setAutoFillBackground(false);
    _content->installEventFilter(this);
    auto *column = new QVBoxLayout(_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    // The header has a fixed height; the scroll area takes all the rest and scrolls once the panel
    // has reached its height limit.
    column->addWidget(_scroll, 1);

    const ThemeTokens &t = *state.tokens();
    _panel = new GlassPanel(
        {.color = t.panelStrong, .radius = kGroupPanelRadius, .borderColor = t.borderHi, .shadows = t.bigShadow},
        _column, this);
    // The panel's arguments and the text styles hold colours by value, so a change of theme has to
    // build them again. This and the observer below are registered last because their callbacks
    // touch the widgets made above.
    watchTokens(this, state, [this](const ThemeTokens &t) {
        _panel->setArgs(
            {.color = t.panelStrong, .radius = kGroupPanelRadius, .borderColor = t.borderHi, .shadows = t.bigShadow});
        _applyTexts();
    });
    observeSlice(this, &state, &selectKind, [this](const KindSlice &slice) {
        _channel = slice.channel;
        // The shell keeps the modal between openings: each one starts empty.
        if (slice.open && !_open) _startOver();
        // Updated after the test above, which needs the previous value to detect an opening. A
        // switch straight from "group" to "channel" keeps `open` true, so it changes the texts but
        // leaves the typed input and the picked people alone.
        _open = slice.open;
        refresh();
    });
}

// Makes a picker and stores it in `_picker`, but leaves placing it to the caller: the constructor
// appends it, while _startOver() puts it where the old one was. Its callback mirrors the choice
// into `_picked`, which is what _create() sends.
void GroupChannelModal::_makePicker() {
    _picker = new chatadmin::UserMultiPicker(
        _state, QSet<QString>{_state.myUserId()}, [this](const QList<UserResult> &users) { _picked = users; },
        _content);
    // The body's layout keeps the picker's height for its width until told that it changed.
    _picker->setOnHeightChanged([this] {
        _picker->updateGeometry();
        // Runs after updateGeometry(), because the panel is measured through the body's layout,
        // which would otherwise still answer with the old height.
        _layoutPanel();
    });
}

void GroupChannelModal::_startOver() {
    // Also turns a request still under way into a stale one: _create() compares this number with
    // the one it noted before waiting.
    ++_opening;
    _top.reset();
    _busy = false;
    _picked.clear();
    _nameFrame->field()->input()->setValue({});
    _descriptionFrame->field()->input()->setValue({});
    if (_opening == 1) return;  // the first opening has its fresh picker
    // The cast holds because the constructor gives `_content` a QVBoxLayout.
    auto *body = static_cast<QVBoxLayout *>(_content->layout());
    // The index must be taken before _makePicker() overwrites `_picker`. The old picker sits at 5,
    // after the circle, two frames, spacing and label; the new one is inserted at 5 and pushes the
    // old one to 6, where it stays hidden, taking no space, until it is deleted.
    const int at = body->indexOf(_picker);
    QWidget *old = _picker;
    _makePicker();
    body->insertWidget(at, _picker);
    old->hide();
    old->deleteLater();
}

// Sets styles only, since those depend on the theme; the strings depend on kind and language and
// are set in refresh().
void GroupChannelModal::_applyTexts() {
    const ThemeTokens &t = *_state.tokens();
    _title->setStyle(ts(t.text, {.size = 16, .weight = 700}));
    _pickLabel->setStyle(ts(t.dim, {.size = 12.5, .weight = 600}));
    _infoText->setStyle(ts(t.text, {.size = 12.5}));
}

// Writes the whole visible state from `_channel`, `_busy` and the current language, so it can be
// called again at any time. It leaves the typed text and the picked people untouched.
void GroupChannelModal::refresh() {
    _title->setText(_channel ? l10n::tr("Новый канал") : l10n::tr("Новая группа"));
    _createBtn->setLabel(l10n::tr("Создать"));
    _createBtn->setBusy(_busy);
    static_cast<KindCircle *>(_circle)->setChannel(_channel);
    _nameFrame->field()->setPlaceholder(_channel ? l10n::tr("Название канала") : l10n::tr("Название группы"));
    _descriptionFrame->field()->setPlaceholder(l10n::tr("Описание (необязательно)"));
    _pickLabel->setText(_channel ? l10n::tr("Добавить подписчиков") : l10n::tr("Добавить участников"));
    _infoText->setText(l10n::tr("В каналах публиковать сообщения могут только администраторы."));
    _info->setVisible(_channel);
    // Comes last: a hidden info box takes no room in the body, so switching the kind changes the
    // height to be measured.
    _layoutPanel();
}

// Runs on the tap itself up to the co_await, so `_busy` is set before a second tap can be handled.
// `isChannel` is a copy, which keeps the final toast right even if `_channel` has changed during
// the wait.
QCoro::Task<> GroupChannelModal::_create(bool isChannel) {
    if (_busy) co_return;
    // Outer spaces are dropped before the check, so a name made of spaces alone gets the toast and
    // sends nothing.
    const QString name = _nameFrame->field()->text().trimmed();
    if (name.isEmpty()) {
        _state.showToast(isChannel ? l10n::tr("Введите название канала") : l10n::tr("Введите название группы"));
        co_return;
    }
    const QString description = _descriptionFrame->field()->text().trimmed();
    _busy = true;
    refresh();
    // The ids are copied out before the wait, as a new opening clears `_picked`.
    QStringList memberIds;
    for (const UserResult &user : _picked) memberIds.append(user.id);
    QPointer self(this);
    QPointer<AppState> state(&_state);
    // If this is opening 3 and the user closes and reopens the modal during the wait, `_opening`
    // becomes 4 and the answer no longer matches.
    const quint64 opening = _opening;
    const bool created =
        co_await _state.createGroupChat(name, description, memberIds, isChannel ? u"channel"_s : u"group"_s);
    // The modal may have been closed meanwhile, or closed and opened afresh: only the opening that
    // asked is freed and closed, so a late answer neither frees a newer request's button nor
    // closes another modal.
    const bool sameOpening = self && self->_open && self->_opening == opening;
    if (sameOpening) {
        self->_busy = false;
        self->refresh();
    }
    // A failure has toasted already and the modal keeps what was typed.
    if (!created || !state) co_return;
    if (sameOpening) state->closeModal();
    // Shown even when the modal has since been closed, because the chat was created all the same.
    // It uses locals and `state` alone, not the modal, which may be gone.
    state->showToast(isChannel ? l10n::tr("Канал") + u" «"_s + name + u"» "_s + l10n::tr("создан")
                               : l10n::tr("Группа") + u" «"_s + name + u"» "_s + l10n::tr("создана"));
}

// Watches two objects: the name's editor for focus and the body for layout requests. It returns
// the base result, so the watched widgets still get their events.
bool GroupChannelModal::eventFilter(QObject *watched, QEvent *event) {
    // The name field's frame follows its focus; the panel follows the body's height.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) _nameFrame->update();
    if (watched == _content && event->type() == QEvent::LayoutRequest) _layoutPanel();
    return QWidget::eventFilter(watched, event);
}

void GroupChannelModal::_layoutPanel() {
    const QRectF box = _panel->panelRect();
    // The panel's widget is larger than the visible panel by the room for its shadows. These
    // margins are that difference on each side, added back once the visible rectangle is known.
    const QMarginsF shadows(box.left(), box.top(), _panel->width() - box.right(), _panel->height() - box.bottom());
    // Leaves at least 16 px on either side: a 360 px wide window allows a panel of no more than
    // 328.
    const double w = std::min(kGroupPanelWidth, double(width()) - 32);
    const int inner = int(w - 2 * GlassPanel::kBorderWidth);
    // Wrapped text makes the body's height depend on its width, so it is asked for the width
    // inside the borders; the plain hint serves when no item depends on width.
    const int contentH = _content->layout()->hasHeightForWidth() ? _content->layout()->heightForWidth(inner)
                                                                 : _content->sizeHint().height();
    // As tall as its content, up to a fraction of the window; beyond that the body scrolls.
    const double h = std::min(double(height()) * kGroupPanelHeightFraction,
                              kGroupHeaderHeight + contentH + 2 * GlassPanel::kBorderWidth);
    // The centred panel of the tallest allowed height keeps this margin above and below.
    const double margin = (height() - double(height()) * kGroupPanelHeightFraction) / 2;
    const QRectF panel((width() - w) / 2, _top.place(size(), h, margin), w, h);
    // Rounds outwards to whole pixels, so no edge of the shadow is cut off.
    _panel->setGeometry(panel.marginsAdded(shadows).toAlignedRect());
}

void GroupChannelModal::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), _state.tokens()->scrim);
}

// Accepted in every case, so the press does not travel on to the parent. The test uses the visible
// panel, not its widget, so a press on the shadow counts as outside and closes the modal.
void GroupChannelModal::mousePressEvent(QMouseEvent *event) {
    event->accept();
    const QRectF box = _panel->panelRect().translated(_panel->pos());
    if (!box.contains(event->position())) _state.closeModal();
}

void GroupChannelModal::resizeEvent(QResizeEvent *) { _layoutPanel(); }

QWidget *makeGroupChannelModal(AppState &state, QWidget *parent) { return new GroupChannelModal(state, parent); }

}  // namespace compose
