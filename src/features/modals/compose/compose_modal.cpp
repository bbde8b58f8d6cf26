/*
 * Runs the new-message dialog, from the text in its field to the painted card. Changes of the text
 * go to ComposeModalState::onChanged(), where an invite slug in the text means link mode and its
 * absence search mode; the timer's timeout starts the matching request. Search results live in
 * AppState and come back through the observed slice, while an invite answer is kept in the state
 * machine, which calls back itself; both paths end in ComposeModal::refresh(). That picks one
 * body, fills it and then lays out the card, whose height depends on the body. Opening and closing
 * both reset the state machine.
 */
#include "features/modals/compose/compose_modal.h"

#include "app/window_media.h"
#include "features/modals/compose/compose_metrics.h"
#include "features/modals/compose/compose_parts.h"
#include "features/modals/compose/compose_tokens.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/watch_tokens.h"
#include "util/log.h"
#include "util/selectable_editable_text.h"
#include "util/text_style.h"
#include "util/tolvar_links.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"
#include "widgets/text_block.h"
#include "widgets/virtual_list.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace compose {

namespace {

// Trimmed texts shorter than this show the hint in place of results: "a" gives the hint, "ab"
// gives results or the not-found line. It limits only what is shown, not what is searched.
constexpr qsizetype kMinHintChars = 2;

// What the modal rebuilds for: every user search ends with a new generation.
struct SearchSlice {
    qint64 generation = 0;
    bool loading = false;
    int locale = 0;
    bool operator==(const SearchSlice &) const = default;
};

// The locale version is part of the slice because refresh() sets translated status texts, which
// have to be set again after a change of language.
SearchSlice selectSearch(const AppState &s) {
    return {s.search._searchGeneration, s.search.userSearchLoading, s.localeVersion()};
}

}  // namespace

// ---- ComposeModalState -------------------------------------------------------------------------

ComposeModalState::ComposeModalState(AppState &state, std::function<QString()> text, std::function<void()> rebuild,
                                     QObject *parent)
    : QObject(parent),
      _state(state),
      _text(std::move(text)),
      _rebuild(std::move(rebuild)) {
    // Single shot, so each start() during typing pushes the one timeout further back.
    _debounce.setSingleShot(true);
    _debounce.setInterval(kSearchDebounceMs);
    connect(&_debounce, &QTimer::timeout, this, [this] { _runWaiting(); });
}

void ComposeModalState::onChanged() {
    _debounce.stop();
    const QString text = _text().trimmed();
    const std::optional<QString> found = tolvarSlugIn(text);
    // An empty slug is what marks search mode for body() and _runWaiting(). It also no longer
    // matches an invite answer still under way, which _fetchInvite() then drops.
    if (!found) {
        // Search mode: the view follows when the search ends, which always notifies.
        _slug.clear();
        _preview.reset();
        _invalid = false;
        _debounce.start();
        return;
    }
    if (*found != _slug) {
        // A link typed letter by letter names a new slug at every key: it is checked once the
        // typing pauses, not for every beginning of it.
        _slug = *found;
        // Without a preview card() reports checking and openOrJoin() does nothing, so the button
        // can't act on the group of the previous link.
        _preview.reset();
        _invalid = false;
        _debounce.start();
    }
    _rebuild();
}

// Raising _opening disowns the coroutines still waiting. A disowned _join() returns before it
// clears _joining, so the flag has to be cleared here, or the button would stay busy in the next
// opening. Nothing is redrawn; the caller does that.
void ComposeModalState::reset() {
    ++_opening;
    _debounce.stop();
    _slug.clear();
    _preview.reset();
    _invalid = false;
    _joining = false;
}

// The active timer is the only record that something waits. It is stopped before the run so that
// the same request isn't started again by the timeout.
void ComposeModalState::searchNow() {
    if (!_debounce.isActive()) return;
    _debounce.stop();
    _runWaiting();
}

// The field is read when the timer fires, so the search uses the text of that moment. The returned
// task isn't awaited: the check goes on by itself and reports through _rebuild().
void ComposeModalState::_runWaiting() {
    if (_slug.isEmpty()) _state.searchUsers(_text());
    else _fetchInvite(_slug);
}

// The order of the tests decides. A slug hides the state of any user search, and a running search
// wins over the hint. The length is tested before the results, so results left from a longer text
// don't show under a single letter.
ComposeModalState::Body ComposeModalState::body() const {
    if (!_slug.isEmpty()) return Body::invite;
    if (_state.search.userSearchLoading) return Body::searching;
    if (_text().trimmed().size() < kMinHintChars) return Body::hint;
    if (!_state.search.userResults.isEmpty()) return Body::results;
    return Body::notFound;
}

// A refused link has no preview either, so _invalid is tested first; the other way round it would
// read as checking for good.
ComposeModalState::Card ComposeModalState::card() const {
    if (_invalid) return Card::invalid;
    if (!_preview) return Card::checking;
    return Card::ready;
}

// The slug is taken by value: the coroutine needs its own copy to compare with _slug, which can
// change while the answer is awaited.
QCoro::Task<> ComposeModalState::_fetchInvite(QString slug) {
    QPointer self(this);
    const quint64 opening = _opening;
    // This object may be gone after the wait, so self is tested before its fields are read. The
    // slug alone isn't enough: a link pasted in opening 1 and again in opening 2 has the same
    // slug, and only the counter tells the answers apart.
    const std::optional<InvitePreview> preview = co_await _state.previewInvite(slug);
    // An answer for a slug that is no longer in the field, or for an earlier opening, is dropped.
    if (!self || self->_opening != opening || self->_slug != slug) co_return;
    // An empty answer means the link can't be used, and sets _invalid.
    self->_preview = preview;
    self->_invalid = !preview;
    self->_rebuild();
}

void ComposeModalState::openOrJoin() {
    if (!_preview || _joining) return;
    if (_preview->alreadyMember) {
        // The id is copied and the state bound to a local before closing, since closing leads to
        // reset(), which empties _preview.
        const QString chatId = _preview->chat.id;
        AppState &state = _state;
        state.closeModal();
        state.openChatWith(chatId);
        return;
    }
    // The preview belongs to _slug here, because onChanged() drops it whenever the slug changes.
    _join(_slug);
}

// Set before the first wait, _joining blocks a second tap in openOrJoin() and shows the button
// busy. Unlike _fetchInvite(), the slug isn't compared afterwards: editing the text doesn't disown
// a join, only a reset does.
QCoro::Task<> ComposeModalState::_join(QString slug) {
    QPointer self(this);
    QPointer<AppState> state(&_state);
    const quint64 opening = _opening;
    _joining = true;
    _rebuild();
    bool joined = false;
    // An exception counts as a failed join and goes on to the common end below, so that _joining
    // is cleared on that path too.
    try {
        joined = co_await _state.joinByInvite(slug);
    } catch (...) {
        qCWarning(lcView) << "join by invite failed";
    }
    // Both objects can disappear during the wait, and the state is still needed for closing after
    // this object has been redrawn.
    if (!self || !state || self->_opening != opening) co_return;
    self->_joining = false;
    self->_rebuild();
    // The join has refreshed the chat list and opened the chat; a failure has toasted.
    if (joined) state->closeModal();
}

// ---- ComposeModal ------------------------------------------------------------------------------

ComposeModal::ComposeModal(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _rows(std::make_unique<UserRows>()) {
    setObjectName(u"ComposeModal"_s);
    _close = new CloseCross(
        state, {.box = kCloseBox, .glyph = kCloseGlyph, .fixedDark = true}, [this] { _state.closeModal(); }, this);
    // The callback reads _model when it is called, not now: the model is made after the field,
    // because it takes its text from the field.
    _field = new SelectableEditableText({.style = ts(kComposeText, {.size = kSearchTextSize}),
                                         .cursorColor = kComposeCursor,
                                         .selectionColor = kGradientFrom,
                                         .maxLines = 1,
                                         .onChanged = [this](const QString &) { _model->onChanged(); },
                                         .autocorrect = false,
                                         .enableSuggestions = false,
                                         .autofocus = true},
                                        this);
    _field->setObjectName(u"composeField"_s);
    _model = new ComposeModalState(
        state, [this] { return _field->text(); }, [this] { refresh(); }, this);
    // The field's listener also hears moves of the cursor.
    if (QLineEdit *line = _field->lineEditor())
        connect(line, &QLineEdit::cursorPositionChanged, this, [this] { _model->onChanged(); });
    _list = new VirtualList(*_rows, state, VirtualList::Mode::Top, this);
    _list->setObjectName(u"composeResults"_s);
    _list->setFrameShape(QFrame::NoFrame);
    connect(_list, &VirtualList::rowActivated, this, [this](int row, const QString &, int) { _onRowActivated(row); });
    _status = new TextBlock(this);
    _status->setObjectName(u"composeStatus"_s);
    _status->setAlignment(Qt::AlignCenter);
    _status->setStyle(ts(kComposeDim, {.size = kBodyTextSize}));
    // The card starts without a photo source; _attachPhotos() hands it the window's one.
    _card = new InviteCard(
        state,
        {.avatar = kComposeInviteAvatar, .initials = kComposeInviteInitials, .accentStart = false, .fixedDark = true},
        nullptr, [this] { _model->openOrJoin(); }, this);
    _attachPhotos();
    watchTokens(this, state);
    observeSlice(this, &state, &selectSearch, [this](const SearchSlice &) { refresh(); });
    // The shell keeps the modal between openings: each one starts with an empty field.
    observeSlice(
        this, &state, [](const AppState &s) { return s.overlays.modal == "compose"_L1; },
        [this](const bool &open) { _onOpenChanged(open); });
}

// Runs from the constructor and again on each change of parent and each show. The rows' source
// stands for the card's as well, since both are set together, so an unchanged source ends the call
// early.
void ComposeModal::_attachPhotos() {
    if (!_card) return;  // still being made
    AvatarPhotoSource *photos = avatarPhotosFor(this);
    if (photos == _rows->photoSource()) return;
    _rows->setPhotoSource(photos, _list, [list = QPointer(_list)] {
        if (list) list->viewport()->update();
    });
    _card->setPhotoSource(photos);
    _list->viewport()->update();
}

bool ComposeModal::event(QEvent *event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) _attachPhotos();
    // The shell's layer shows the modal only once its reveal has ended: the field takes the
    // focus then, after that frame.
    if (event->type() == QEvent::Show) _focusFieldSoon();
    return QWidget::event(event);
}

// The zero timer lets the current event finish first. Both conditions are tested when it fires,
// because the modal may have been hidden or closed by then. Opening and showing can come in either
// order, so both ask for the focus.
void ComposeModal::_focusFieldSoon() {
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && _state.overlays.modal == "compose"_L1) _field->ensureFocus();
    });
}

// The reset also runs on closing, so a waiting search stops at once. On opening, refresh() follows
// the emptied field because body() reads its text.
void ComposeModal::_onOpenChanged(bool open) {
    _model->reset();
    _top.reset();  // a new opening is centred
    if (!open) return;
    _field->setValue({});
    refresh();
    _focusFieldSoon();
}

// Brings every part in line with the model: visibility first, then content, then geometry. It may
// be called at any time, also while the modal is hidden.
void ComposeModal::refresh() {
    using Body = ComposeModalState::Body;
    const Body body = _model->body();
    _shown = body;
    _list->setVisible(body == Body::results);
    _card->setVisible(body == Body::invite && _model->card() == ComposeModalState::Card::ready);
    // The status line fills in whenever neither the list nor the card is shown. isVisibleTo() is
    // used because isVisible() is false for all children while the modal itself is hidden.
    _status->setVisible(!_list->isVisibleTo(this) && !_card->isVisibleTo(this));
    switch (body) {
    case Body::invite:
        if (_model->card() == ComposeModalState::Card::invalid) _status->setText(l10n::tr("Ссылка недействительна"));
        else if (_model->card() == ComposeModalState::Card::checking) _status->setText(l10n::tr("Проверяем…"));
        else {
            // The compose card shows no description.
            InviteCardData data = chatCardData(*_model->preview());
            data.description.clear();
            _card->setData(data);
            _card->setBusy(_model->joining());
        }
        break;
    case Body::searching: _status->setText(l10n::tr("Поиск...")); break;
    case Body::hint: _status->setText(l10n::tr("Введите имя или @тег для поиска")); break;
    case Body::notFound: _status->setText(l10n::tr("Пользователи не найдены")); break;
    case Body::results: {
        const QList<UserResult> &found = _state.search.userResults;
        // Comparing the buffer's address stands for comparing the users. UserRows holds a shared
        // copy of the list, so that buffer can't be freed and reused for other results, and a
        // write to the state's list detaches it to a new address.
        if (found.constData() != _shownResults || found.size() != _rows->rowCount()) {
            _shownResults = found.constData();
            _rows->setUsers(found);
            _list->rowsChanged();
        }
        break;
    }
    }
    // Comes last, since _bodyHeight() reads _shown, the row count and the card's visibility and
    // texts set above.
    _layout();
    update();
}

// Takes the width from _cardRect, which _layout() has to set beforehand. Results count at full
// height; _layout() caps the card and the list gets what remains.
double ComposeModal::_bodyHeight() const {
    using Body = ComposeModalState::Body;
    const double width = _cardRect.width() - 2 * kComposePad;
    switch (_shown) {
    case Body::results: return double(_rows->rowCount()) * kResultRowHeight;
    case Body::invite:
        if (_card->isVisibleTo(this)) return _card->preferredHeight(int(width)) + 2 * kComposePad;
        return kBodyLineHeight;
    default: return kBodyLineHeight;
    }
}

// The height is the header, the search box, the body and two half pads, capped at maxH. The last
// argument of place() is the top of a centred card of full height: a window 800 high with maxH 600
// gives 100.
void ComposeModal::_layout() {
    const double w = std::min(kComposeCardWidth, double(width()) - 2 * kComposePad);
    _cardRect.setWidth(w);
    const double top = kComposeHeaderHeight + kSearchBoxHeight + kComposePad / 2;
    const double maxH = std::min(kComposeCardMaxHeight, double(height()) - 2 * kComposePad);
    const double h = std::min(maxH, top + _bodyHeight() + kComposePad / 2);
    _cardRect = QRectF((width() - w) / 2, _top.place(size(), h, (height() - maxH) / 2), w, h);
    const QRectF c = _cardRect;
    _close->move(int(c.right() - kComposePad + 6 - kCloseBox), int(c.top() + (kComposeHeaderHeight - kCloseBox) / 2));
    _searchBox = QRectF(c.left() + kComposePad, c.top() + kComposeHeaderHeight, w - 2 * kComposePad, kSearchBoxHeight);
    // The inset of 12 and the glyph's size are used again in paintEvent() to draw the search
    // glyph; they have to change together.
    const double fieldX = _searchBox.left() + 12 + kSearchGlyph + 8;
    const int fieldH = _field->sizeHint().height();
    _field->setGeometry(int(fieldX), int(_searchBox.center().y() - fieldH / 2.0), int(_searchBox.right() - 12 - fieldX),
                        fieldH);
    const QRectF body(c.left(), c.top() + top, w, c.bottom() - kComposePad / 2 - (c.top() + top));
    _list->setGeometry(body.toRect());
    _status->setGeometry(body.adjusted(kComposePad, 0, -kComposePad, 0).toRect());
    const int cardW = int(w - 2 * kComposePad);
    // The card starts one pad below the body's top; the two pads added in _bodyHeight() are the
    // space above and below it.
    _card->setGeometry(int(body.left() + kComposePad), int(body.top() + kComposePad), cardW,
                       _card->preferredHeight(cardW));
}

void ComposeModal::_onRowActivated(int row) {
    const UserResult *user = _rows->userAt(row);
    if (!user) return;
    // Copied because the pointer leads into the rows' list, which a refresh during the calls below
    // could replace.
    const UserResult picked = *user;
    AppState &state = _state;
    state.openDmWithUser(picked);
    state.closeModal();
}

void ComposeModal::paintEvent(QPaintEvent *event) {
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    // The search box needs no test of its own, as it is derived from the card's box. The size is
    // compared in device pixels, so a move to a screen of another scale redraws too: 100 by 50 at
    // ratio 1.5 is 150 by 75.
    if (_backdrop.size() != pixels || _backdropCard != _cardRect || _backdropLocale != _state.localeVersion()) {
        _backdrop = QPixmap(pixels);
        _backdrop.setDevicePixelRatio(dpr);
        _backdrop.fill(Qt::transparent);
        _backdropCard = _cardRect;
        _backdropLocale = _state.localeVersion();
        QPainter p(&_backdrop);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), kComposeScrim);
        p.setPen(QPen(kComposeCardBorder, 1));
        p.setBrush(kComposeCardFill);
        // The half-pixel inset puts the centre of the one-pixel border inside the box, so the
        // stroke isn't spread over its edge.
        p.drawRoundedRect(_cardRect.adjusted(0.5, 0.5, -0.5, -0.5), kComposeCardRadius, kComposeCardRadius);
        p.setPen(kComposeText);
        p.setFont(ts(QColor(), {.size = kComposeTitleSize, .weight = 700}).font());
        p.drawText(QRectF(_cardRect.left() + kComposePad, _cardRect.top(),
                          _cardRect.width() - 2 * kComposePad - kCloseBox, kComposeHeaderHeight),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, l10n::tr("Новое сообщение"));
        p.setPen(Qt::NoPen);
        p.setBrush(kComposeFieldFill);
        p.drawRoundedRect(_searchBox, kSearchBoxRadius, kSearchBoxRadius);
        const QRectF glyph(_searchBox.left() + 12, _searchBox.center().y() - kSearchGlyph / 2, kSearchGlyph,
                           kSearchGlyph);
        SvgIcon::paint(p, glyph,
                       {.path = QString::fromLatin1(kSearchIcon), .size = kSearchGlyph, .color = kComposeDim});
    }
    QPainter p(this);
    const QRect area = event->rect();
    // The target is in widget coordinates but the source in the pixmap's own pixels, hence the
    // factor: an area starting at x 10 is read from x 20 at ratio 2.
    p.drawPixmap(area, _backdrop, QRectF(QPointF(area.topLeft()) * dpr, QSizeF(area.size()) * dpr).toRect());
}

void ComposeModal::mousePressEvent(QMouseEvent *event) {
    // Presses on the card are its own; one on the scrim closes the modal.
    event->accept();
    if (!_cardRect.contains(event->position())) _state.closeModal();
}

void ComposeModal::resizeEvent(QResizeEvent *) { _layout(); }

QWidget *makeComposeModal(AppState &state, QWidget *parent) { return new ComposeModal(state, parent); }

}  // namespace compose
