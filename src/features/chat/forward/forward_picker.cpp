/*
 * Lets the user choose the chat that receives a prepared forward, in a panel over a scrim with a
 * search field, a virtual list and a cancel button. State changes and query edits both end in
 * _rebuildRows, which refills the rows the list reads, notifies the list and lays the panel out
 * again. The rows object resolves an index to a chat, measures it into a PickPaint and later
 * paints from that, asking the picker for photos. A choice goes to AppState::forwardPick and a
 * dismissal to cancelForward; either may delete the picker, so nothing may touch it afterwards.
 */
#include "features/chat/forward/forward_picker.h"

#include "app/window_media.h"
#include "features/chat/forward/forward_metrics.h"
#include "features/chat/forward/forward_paint.h"
#include "features/chat/forward/forward_tokens.h"
#include "l10n/l10n.h"
#include "l10n/localizers.h"
#include "state/app_state.h"
#include "theme/watch_tokens.h"
#include "util/label_text.h"
#include "util/selectable_editable_text.h"
#include "util/text_style.h"
#include "widgets/glass_surface.h"
#include "widgets/grad_avatar.h"
#include "widgets/hover_button.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"
#include "widgets/verified_badge.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>

#include <algorithm>
#include <cmath>

namespace {

const QString kSearchPath = QStringLiteral("M11 19a8 8 0 1 0 0-16 8 8 0 0 0 0 16zM21 21l-4.35-4.35");
const QString kCrossPath = QStringLiteral("M6 6l12 12M18 6L6 18");
const QString kBookmarkPath = QStringLiteral("M19 21l-7-5-7 5V5a2 2 0 0 1 2-2h10a2 2 0 0 1 2 2v14Z");
constexpr int kRowElement = 1;

// A channel is no group, whatever its row's group flag says.
bool isGroupRow(const Chat &chat) { return chat.group && chat.kind != QLatin1String("channel"); }

// The picker's own search field: a rounded box in the search colour with the magnifier and the
// one-line editor, which takes the focus as soon as the picker opens.
class SearchField : public QWidget {
public:
    // Both callbacks must be callable. The submit handler takes no text because the picker acts on
    // its filtered rows, not on what was typed.
    SearchField(AppState &state, std::function<void(const QString &)> onChanged, std::function<void()> onSubmitted,
                QWidget *parent)
        : QWidget(parent),
          _state(state) {
        const ThemeTokens &t = *state.tokens();
        QColor selection = t.accent;
        selection.setAlphaF(forward_metrics::kSelectionAlpha);
        _field = new SelectableEditableText({.style = ts(t.text, {.size = forward_metrics::kSearchText * t.fontScale}),
                                             .cursorColor = t.accent,
                                             .selectionColor = selection,
                                             .maxLines = 1,
                                             .keyboardType = FieldInputType::plainText,
                                             .onChanged = std::move(onChanged),
                                             .onSubmitted = [onSubmitted](const QString &) { onSubmitted(); },
                                             .autofocus = true},
                                            this);
        _field->setObjectName(QStringLiteral("ForwardPickerSearch"));
        watchTokens(this, state, [this](const ThemeTokens &tokens) { _applyPlaceholder(tokens); });
    }
    SelectableEditableText *field() const { return _field; }

protected:
    void resizeEvent(QResizeEvent *) override {
        const double x = forward_metrics::kSearchPadX + forward_metrics::kSearchIcon + forward_metrics::kSearchGap;
        // The editor keeps its preferred height and is centred vertically; its left edge starts
        // after the padding, the magnifier and the gap, matching where paintEvent draws the icon.
        const int h = _field->sizeHint().height();
        _field->setGeometry(QRectF(x, (height() - h) / 2.0, width() - x - forward_metrics::kSearchPadX, h).toRect());
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.border, 1));
        p.setBrush(t.search);
        // The half-pixel inset centres the one-pixel border on pixel centres, so it stays sharp
        // and is not cut at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), forward_metrics::kSearchRadius,
                          forward_metrics::kSearchRadius);
        const QRectF icon(forward_metrics::kSearchPadX, (height() - forward_metrics::kSearchIcon) / 2,
                          forward_metrics::kSearchIcon, forward_metrics::kSearchIcon);
        SvgIcon::paint(p, icon,
                       {.path = kSearchPath, .size = forward_metrics::kSearchIcon, .color = t.faint, .strokeWidth = 2});
    }

private:
    void _applyPlaceholder(const ThemeTokens &t) {
        QPlainTextEdit *editor = _field->plainEditor();
        // The placeholder lives in the inner text editor, so there is nothing to set until that
        // editor exists.
        if (!editor) return;
        editor->setPlaceholderText(l10n::tr("Поиск"));
        QPalette pal = editor->palette();
        pal.setColor(QPalette::PlaceholderText, t.faint);
        editor->setPalette(pal);
    }

    AppState &_state;
    SelectableEditableText *_field = nullptr;
};

// What a row keeps between layout and paint.
struct PickPaint : RowPaintData {
    // Both texts are already translated and elided for the row's width.
    QString name;
    QString subtitle;
    // The rectangles are relative to the row's own top left corner, so a row can be painted at any
    // scroll position after a single translation.
    QRectF avatar;
    QRectF nameRect;
    QRectF badgeRect;  // empty without the badge
    QRectF subRect;
    bool bookmark = false;
    QString av, initials, photoUrl;
};

}  // namespace

// ---- Rows ---------------------------------------------------------------------------------------

const Chat *ForwardPickerRows::chatOf(const ForwardPickRow &row) const {
    // A negative index marks the saved entry when the chat list holds no such chat; the picker's
    // own standalone Chat answers for it.
    if (row.chat < 0) return &standalone;
    // Rows store indexes, so a chat list that has shrunk since the last rebuild can leave one past
    // the end. Callers must expect null here. The pointer returned below goes into the list itself
    // and must not be kept across a change of it.
    if (row.chat >= _state.chats.size()) return nullptr;
    return &_state.chats[row.chat];
}

// The row must be in range. An empty key means its chat is gone, and both ways of picking a row
// ignore it.
QString ForwardPickerRows::rowKey(int row) const {
    const Chat *chat = chatOf(rows[size_t(row)]);
    return chat ? chat->id : QString();
}

quint64 ForwardPickerRows::rowVersion(int row) const {
    const ForwardPickRow &r = rows[size_t(row)];
    const Chat *c = chatOf(r);
    if (!c) return 0;
    // These are the chat fields that layoutRow reads, plus the saved mark and the locale version,
    // because translated words end up in the laid-out text. A field that the layout starts to use
    // belongs here too.
    return qHashMulti(0, c->name, c->prev, c->status, c->statusAt, c->av, c->txt, c->avatarUrl, c->verified, c->group,
                      c->bot, c->kind, r.saved, _state.localeVersion());
}

// Exact rather than estimated: layoutRow reports the same constant and _layoutPanel multiplies it
// by the row count, so the three must change together.
double ForwardPickerRows::estimateHeight(int, double) const { return forward_metrics::kRowHeight; }

QString ForwardPickerRows::_subtitle(const Chat &chat, bool saved) const {
    // The first match wins: a bot that also has a status reads "бот". A channel is not caught here
    // and falls through to its status or, without one, to prev. The saved row skips all three
    // tests and shows prev.
    if (!saved && isGroupRow(chat)) return l10n::tr("группа");
    if (!saved && chat.bot) return l10n::tr("бот");
    if (!saved && !chat.status.isEmpty()) return l10n::lastSeenLine(chat.status, chat.statusAt);
    return chat.prev;
}

RowLayout ForwardPickerRows::layoutRow(int row, double width) {
    RowLayout layout;
    layout.height = forward_metrics::kRowHeight;
    layout.elements.append({kRowElement, QRectF(0, 0, width, forward_metrics::kRowHeight)});
    const ForwardPickRow &r = rows[size_t(row)];
    const Chat *chat = chatOf(r);
    // The row keeps its height but carries no paint data, which paintRow takes as a sign to draw
    // nothing.
    if (!chat) return layout;
    const ThemeTokens &t = *_state.tokens();
    auto data = std::make_shared<PickPaint>();
    data->avatar = QRectF(forward_metrics::kRowPadX, forward_metrics::kRowPadY, forward_metrics::kAvatar,
                          forward_metrics::kAvatar);
    data->bookmark = r.saved;
    data->av = chat->av;
    data->initials = chat->txt;
    // The saved row shows the bookmark, so no photo is requested for it.
    data->photoUrl = r.saved ? QString() : chat->avatarUrl;
    const double x = data->avatar.right() + forward_metrics::kAvatarGap;
    // Clamped because a very narrow list would otherwise give a negative width to the eliding
    // below.
    const double room = std::max(0.0, width - forward_metrics::kRowPadX - x);
    // Only verified groups get the badge: isGroupRow rules out channels and the last test rules
    // out the saved row.
    const bool badge = chat->verified && isGroupRow(*chat) && !r.saved;
    // Must agree with the flag paintRow passes to VerifiedBadge::paint, since the space reserved
    // for the badge is computed from it.
    const bool community = true;
    const double badgeSide = badge ? VerifiedBadge::sideFor(forward_metrics::kVerified, community) : 0;
    const QFont nameFont = forward_paint::font(t, forward_metrics::kNameSize, 700);
    const QFont subFont = forward_paint::font(t, forward_metrics::kSubSize);
    const QFontMetricsF nameMetrics(nameFont), subMetrics(subFont);
    const QString name = r.saved ? l10n::tr("Избранное") : chat->name;
    // The badge's width and gap are taken off before eliding, so a long name is shortened and the
    // badge stays inside the row. With 200 of room, a badge of 16 and a gap of 4, the name gets
    // 180.
    data->name = nameMetrics.elidedText(label_text::singleLine(name), Qt::ElideRight,
                                        std::max(0.0, room - (badge ? badgeSide + forward_metrics::kBadgeGap : 0)));
    data->subtitle = subMetrics.elidedText(label_text::singleLine(_subtitle(*chat, r.saved)), Qt::ElideRight, room);
    const double nameH = nameMetrics.height(), subH = subMetrics.height();
    // Centres the two lines and their gap as one block: in a row of 60, lines of 20 and 16 with a
    // gap of 2 start at 11.
    const double top = (forward_metrics::kRowHeight - nameH - forward_metrics::kLineGap - subH) / 2;
    // The rectangle hugs the text instead of filling the room, because the badge is placed from
    // its right edge. A name 80 wide gets 81, and the badge follows one gap later.
    data->nameRect = QRectF(x, top, std::min(room, nameMetrics.horizontalAdvance(data->name) + 1), nameH);
    if (badge)
        data->badgeRect = QRectF(data->nameRect.right() + forward_metrics::kBadgeGap, top + (nameH - badgeSide) / 2,
                                 badgeSide, badgeSide);
    data->subRect = QRectF(x, top + nameH + forward_metrics::kLineGap, room, subH);
    layout.data = data;
    return layout;
}

void ForwardPickerRows::paintRow(QPainter &p, int, const QRectF &rect, const RowLayout &layout,
                                 const RowPaintState &state) {
    // The cast holds because layoutRow puts nothing but a PickPaint into data.
    const auto *d = static_cast<const PickPaint *>(layout.data.get());
    if (!d) return;
    const ThemeTokens &t = state.tokens;
    p.save();
    p.translate(rect.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    // Keyboard and pointer share one highlight, so the current row looks the same as a hovered
    // one.
    if (state.hovered || state.pressed || state.current) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.hover);
        p.drawRoundedRect(QRectF(0, 0, rect.width(), rect.height()), forward_metrics::kRowRadius,
                          forward_metrics::kRowRadius);
    }
    // Asking for the photo is also what starts its loading. Until it arrives the image is null and
    // the avatar falls back to the gradient with initials; _photoArrived then repaints the row.
    const QImage photo = d->photoUrl.isEmpty() || !photoOf ? QImage() : photoOf(d->photoUrl, forward_metrics::kAvatar);
    forward_paint::roundedAvatar(p, d->avatar, forward_metrics::kAvatarRadius,
                                 {.av = d->av,
                                  .initials = d->initials,
                                  .icon = d->bookmark ? kBookmarkPath : QString(),
                                  .textSize = forward_metrics::kAvatarText * t.fontScale,
                                  .photo = d->bookmark ? QImage() : photo});
    p.setFont(forward_paint::font(t, forward_metrics::kNameSize, 700));
    p.setPen(t.text);
    p.drawText(d->nameRect, Qt::AlignLeft | Qt::AlignVCenter, d->name);
    if (!d->badgeRect.isEmpty())
        VerifiedBadge::paint(p, d->badgeRect.topLeft(), forward_metrics::kVerified, true, t.accent);
    p.setFont(forward_paint::font(t, forward_metrics::kSubSize));
    p.setPen(t.dim);
    p.drawText(d->subRect, Qt::AlignLeft | Qt::AlignVCenter, d->subtitle);
    p.restore();
}

QString ForwardPickerRows::rowAccessibleName(int row) const {
    const ForwardPickRow &r = rows[size_t(row)];
    const Chat *chat = chatOf(r);
    if (!chat) return {};
    // Same wording as the painted name but not elided, so the full name is available to assistive
    // tools.
    return r.saved ? l10n::tr("Избранное") : chat->name;
}

QString ForwardPickerRows::rowAccessibleText(int row) const {
    const ForwardPickRow &r = rows[size_t(row)];
    const Chat *chat = chatOf(r);
    return chat ? _subtitle(*chat, r.saved) : QString();
}

// ---- The picker ---------------------------------------------------------------------------------

struct ForwardPicker::Slice {
    // The state the picker depends on. The saved id is part of it because it decides whether the
    // saved entry is offered, and the author because it feeds the header line.
    qint64 chatsVersion = 0;
    qsizetype chatCount = 0;
    QString savedId;
    QString author;
    bool operator==(const Slice &) const = default;
};

// The order matters: the row source is prepared before the list is built on it, and the token and
// state observers are registered last because their handlers use the child widgets.
ForwardPicker::ForwardPicker(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _rows(state) {
    setObjectName(QStringLiteral("ForwardPicker"));
    // Only the fixed fields are set here; the id is filled in by _rebuildRows. The row shows a
    // translated name, since rows marked saved do not use this one.
    _rows.standalone.name = QStringLiteral("Избранное");
    _rows.standalone.av = forward_colors::savedGradient();
    _rows.standalone.saved = true;
    _rows.photoOf = [this](const QString &url, double size) { return _photo(url, size); };

    _body = new QWidget;
    _panel = new GlassPanel({}, _body, this);
    _panel->setObjectName(QStringLiteral("ForwardPickerPanel"));
    _title = forward_paint::plainLabel(_body, "ForwardPickerTitle");
    _from = forward_paint::plainLabel(_body, "ForwardPickerFrom");
    auto *cross = new SvgIcon({.path = kCrossPath, .size = forward_metrics::kCloseIcon, .strokeWidth = 2});
    _close = new HoverButton(cross,
                             {.onTap = [this] { _state.cancelForward(); },
                              .radius = forward_metrics::kCloseSize / 2,
                              .width = forward_metrics::kCloseSize,
                              .height = forward_metrics::kCloseSize},
                             _body);
    _close->setObjectName(QStringLiteral("ForwardPickerClose"));
    _close->setAccessibleName(l10n::tr("Закрыть"));
    auto *search = new SearchField(
        state, [this](const QString &text) { _onQueryEdited(text); }, [this] { _pickOnlyRow(); }, _body);
    _searchBox = search;
    _field = search->field();
    _list = new VirtualList(_rows, state, VirtualList::Mode::Top, _body);
    _list->setObjectName(QStringLiteral("ForwardPickerList"));
    _list->setFrameShape(QFrame::NoFrame);
    // Queued: the pick closes the picker, and the list must not be deleted inside its own signal.
    connect(
        _list, &VirtualList::rowActivated, this,
        [this](int row, const QString &key, int) {
            // An empty key belongs to a row whose chat has left the list.
            if (row >= 0 && !key.isEmpty()) _state.forwardPick(key);
        },
        Qt::QueuedConnection);
    _empty = forward_paint::plainLabel(_body, "ForwardPickerEmpty");
    _empty->setAlignment(Qt::AlignCenter);
    _cancelLabel = forward_paint::plainLabel(nullptr, "ForwardPickerCancelLabel");
    _cancel = new HoverButton(
        _cancelLabel,
        {.onTap = [this] { _state.cancelForward(); },
         .radius = 10,
         .padding = QMarginsF(forward_metrics::kFooterButtonPadX, 0, forward_metrics::kFooterButtonPadX, 0),
         .height = forward_metrics::kFooterButtonHeight},
        _body);
    _cancel->setObjectName(QStringLiteral("ForwardPickerCancel"));

    watchTokens(this, state, [this](const ThemeTokens &t) {
        _panel->setArgs({.color = t.panelStrong,
                         .radius = forward_metrics::kPanelRadius,
                         .borderColor = t.borderHi,
                         .shadows = t.bigShadow});
        forward_paint::styleLabel(_title, forward_paint::font(t, forward_metrics::kTitleSize, 700), t.text);
        forward_paint::styleLabel(_from, forward_paint::font(t, forward_metrics::kFromSize), t.dim);
        forward_paint::styleLabel(_empty, forward_paint::font(t, forward_metrics::kEmptySize), t.dim);
        forward_paint::styleLabel(_cancelLabel, forward_paint::font(t, forward_metrics::kFooterButton, 600), t.dim);
        // The cast relies on the close button having been built around an SvgIcon; giving it
        // another kind of child means changing this line.
        static_cast<SvgIcon *>(_close->child())
            ->setArgs({.path = kCrossPath, .size = forward_metrics::kCloseIcon, .color = t.dim, .strokeWidth = 2});
        // The whole argument set is passed again, tap handler included, now with the hover colour,
        // which comes from the theme.
        _close->setArgs({.onTap = [this] { _state.cancelForward(); },
                         .hover = t.hover,
                         .radius = forward_metrics::kCloseSize / 2,
                         .width = forward_metrics::kCloseSize,
                         .height = forward_metrics::kCloseSize});
        _cancel->setArgs(
            {.onTap = [this] { _state.cancelForward(); },
             .hover = t.hover,
             .radius = 10,
             .padding = QMarginsF(forward_metrics::kFooterButtonPadX, 0, forward_metrics::kFooterButtonPadX, 0),
             .height = forward_metrics::kFooterButtonHeight});
        // Texts are set here, not once at construction, so they are translated again whenever this
        // handler runs.
        _title->setText(l10n::tr("Переслать в…"));
        _empty->setText(l10n::tr("Ничего не найдено"));
        _cancelLabel->setText(l10n::tr("Отмена"));
        // The label must take its new size before _layoutPanel asks the cancel button for its size
        // hint.
        _cancelLabel->adjustSize();
        _layoutPanel();
    });
    observeSlice(
        this, &state,
        [](const AppState &s) {
            // A missing author becomes an empty string, which hides the line under the title.
            return Slice{s.chatsVersion, s.chats.size(), s.openChat.savedChatId,
                         s.viewer.forwardAuthorName.value_or(QString())};
        },
        [this](const Slice &slice) { _refresh(slice); });
}

ForwardPicker::~ForwardPicker() = default;

QWidget *ForwardPicker::panel() const { return _panel; }

void ForwardPicker::_refresh(const Slice &slice) {
    // The full text is kept and elided only during layout, so a widened window can show more of it
    // again. It must be set before the rebuild below, whose layout reads it.
    _fromText = slice.author.isEmpty()
                    ? QString()
                    : l10n::tr("Переслать от") + QLatin1Char(' ') + label_text::singleLine(slice.author);
    _from->setVisible(!_fromText.isEmpty());
    _rebuildRows();
}

void ForwardPicker::setQuery(const QString &text) {
    _field->setValue({text, TextSelection::collapsed(int(text.size()))});
    // Called directly so that the filter applies even if setting the value does not notify. If it
    // does, the second call finds the same query and returns.
    _onQueryEdited(text);
}

void ForwardPicker::_onQueryEdited(const QString &text) {
    const QString trimmed = text.trimmed();
    // Trimming first means that a space typed after a word rebuilds nothing.
    if (trimmed == _query) return;
    _query = trimmed;
    _rebuildRows();
}

void ForwardPicker::_pickOnlyRow() {
    // Enter picks a row only when the search has narrowed the list to exactly one; with none or
    // several it does nothing, so no ambiguous choice is made.
    if (_rows.rows.size() != 1) return;
    const QString id = _rows.rowKey(0);
    if (id.isEmpty()) return;
    // Queued: the pick deletes the picker, and with it the field whose key is being handled.
    QPointer<AppState> state(&_state);
    // With the picker as the context object, Qt drops the call if the picker is gone before it
    // runs. The id is captured by value, so a rebuild in between cannot change the choice.
    QMetaObject::invokeMethod(
        this,
        [state, id] {
            if (state) state->forwardPick(id);
        },
        Qt::QueuedConnection);
}

const QStringList &ForwardPicker::_loweredNames() {
    // Lowercasing every name on each keystroke would be wasteful, so the result is kept until the
    // chats' version or count changes. Entry i belongs to chat i, which _rebuildRows relies on.
    if (_loweredVersion != _state.chatsVersion || _loweredCount != _state.chats.size()) {
        _lowered.clear();
        _lowered.reserve(_state.chats.size());
        for (const Chat &c : _state.chats) _lowered.append(c.name.toLower());
        _loweredVersion = _state.chatsVersion;
        _loweredCount = _state.chats.size();
    }
    return _lowered;
}

void ForwardPicker::_rebuildRows() {
    const QString q = _query.toLower();
    const QList<Chat> &chats = _state.chats;
    std::vector<ForwardPickRow> rows;
    // The saved entry is matched by its Russian name whatever the interface language.
    static const QString savedWord = QStringLiteral("избранное");
    // The entry needs a known saved id and a query that is part of the word: "избр" finds it, and
    // an empty query always does.
    const bool savedOffered = !_state.openChat.savedChatId.isEmpty() && (q.isEmpty() || savedWord.contains(q));
    const auto isSavedChat = [this](const Chat &c) { return c.saved || _state.isSaved(c.id); };
    if (savedOffered) {
        // A chat already in the list supplies the saved row's data; otherwise the index is -1 and
        // the standalone Chat is used, with the id set here as its key.
        const auto found = std::find_if(chats.cbegin(), chats.cend(), isSavedChat);
        _rows.standalone.id = _state.openChat.savedChatId;
        rows.push_back({found == chats.cend() ? -1 : int(found - chats.cbegin()), true});
    }
    const QStringList &lowered = _loweredNames();
    rows.reserve(rows.size() + size_t(chats.size()));
    for (int i = 0; i < chats.size(); ++i) {
        if (!q.isEmpty() && !lowered[i].contains(q)) continue;
        // The saved chat is skipped even when its own name matches the query, because it is
        // offered as the first row or not at all.
        if (isSavedChat(chats[i])) continue;
        rows.push_back({i, false});
    }
    _rows.rows = std::move(rows);
    // The new rows must be in place before the list is told, as it reads them through the row
    // source. The layout follows because the panel's height depends on the row count.
    _list->rowsChanged();
    _layoutPanel();
}

QStringList ForwardPicker::rowIds() const {
    QStringList ids;
    // The ids come in display order; a row whose chat is gone contributes an empty string.
    for (int i = 0; i < _rows.rowCount(); ++i) ids.append(_rows.rowKey(i));
    return ids;
}

// Qt reports a child as visible only while its ancestors are too, so this is false as long as the
// picker itself is hidden.
bool ForwardPicker::showsEmpty() const { return _empty->isVisible(); }

void ForwardPicker::_layoutPanel() {
    // A layout request can come before the constructor has built the list, when there is nothing
    // to place.
    if (!_list) return;
    const double width =
        std::min(forward_metrics::kPanelMaxWidth, std::max(0.0, this->width() - 2 * forward_metrics::kWindowMargin));
    const double maxHeight = this->height() * forward_metrics::kPickerMaxHeightShare;
    const bool author = !_fromText.isEmpty();
    // y runs down the panel and each block adds its height, so after the footer it equals the
    // height of the whole panel. Child positions are relative to the panel's body, not the window.
    double y = forward_metrics::kHeaderTop;
    // Leaves out both side paddings, the close button and a gap of 8, so long titles and author
    // names stop short of the button.
    const double textW = std::max(0.0, width - 2 * forward_metrics::kHeaderLeft - forward_metrics::kCloseSize - 8);
    _title->setGeometry(QRectF(forward_metrics::kHeaderLeft, y, textW, forward_metrics::kTitleLine).toRect());
    y += forward_metrics::kTitleLine;
    if (author) {
        _from->setText(QFontMetricsF(_from->font()).elidedText(_fromText, Qt::ElideRight, textW));
        _from->setGeometry(QRectF(forward_metrics::kHeaderLeft, y, textW, forward_metrics::kFromLine).toRect());
        y += forward_metrics::kFromLine;
    }
    // The button reaches 8 into the right padding and starts 6 above the title line, so its hover
    // area extends beyond the header's text box.
    _close->setGeometry(QRectF(width - forward_metrics::kHeaderLeft + 8 - forward_metrics::kCloseSize,
                               forward_metrics::kHeaderTop - 6, forward_metrics::kCloseSize,
                               forward_metrics::kCloseSize)
                            .toRect());
    y += forward_metrics::kHeaderBelow;
    _searchBox->setGeometry(QRectF(forward_metrics::kHeaderLeft, y, width - 2 * forward_metrics::kHeaderLeft,
                                   forward_metrics::kSearchHeight)
                                .toRect());
    y += forward_metrics::kSearchHeight + forward_metrics::kSearchBelow;

    const bool none = _rows.rows.empty();
    const double emptyH = forward_metrics::kEmptyPad * 2 + QFontMetricsF(_empty->font()).height();
    // At least one row stays visible even in a very low window, where the panel then grows past
    // its usual share of the height.
    const double room = std::max(forward_metrics::kRowHeight, maxHeight - y - forward_metrics::kFooterHeight);
    // A few rows shrink the list to fit them; once they exceed the room, the list stops growing
    // and scrolls.
    const double listH = none ? 0 : std::min(room, double(_rows.rows.size()) * forward_metrics::kRowHeight);
    _list->setVisible(!none);
    _empty->setVisible(none);
    if (none) {
        _empty->setGeometry(QRectF(0, y, width, emptyH).toRect());
        y += emptyH;
    } else {
        _list->setGeometry(
            QRectF(forward_metrics::kListPadX, y, width - 2 * forward_metrics::kListPadX, listH).toRect());
        y += listH;
    }
    const QSize cancel = _cancel->sizeHint();
    _cancel->setGeometry(QRectF(width - forward_metrics::kFooterRight - cancel.width(),
                                y + (forward_metrics::kFooterHeight - cancel.height()) / 2, cancel.width(),
                                cancel.height())
                             .toRect());
    y += forward_metrics::kFooterHeight;

    // Centred in the window using the final height, so the panel shifts as filtering changes the
    // number of rows. placePanel reads the shadows, which is why the token handler sets the
    // panel's arguments before laying out.
    forward_paint::placePanel(*_panel, QRectF((this->width() - width) / 2, (this->height() - y) / 2, width, y));
    update();
}

void ForwardPicker::resizeEvent(QResizeEvent *) { _layoutPanel(); }

void ForwardPicker::paintEvent(QPaintEvent *event) {
    QPainter p(this);
    p.fillRect(event->rect(), _state.tokens()->scrim);
}

void ForwardPicker::mousePressEvent(QMouseEvent *event) {
    // panelRect is in the panel widget's own coordinates and excludes the shadow margin, so a
    // press on the shadow counts as outside.
    _pressOutside = !_panel->panelRect().translated(_panel->pos()).contains(event->position());
    // Accepting keeps the click from travelling on to the parent widget behind the picker.
    event->accept();
}

void ForwardPicker::mouseReleaseEvent(QMouseEvent *event) {
    const bool outside = !_panel->panelRect().translated(_panel->pos()).contains(event->position());
    event->accept();
    // Both press and release must be outside: dragging a text selection from the search field onto
    // the backdrop does not cancel. The exchange clears the flag even when the release lands on
    // the panel.
    if (std::exchange(_pressOutside, false) && outside) _state.cancelForward();  // last: it deletes the picker
}

void ForwardPicker::setPhotoSource(AvatarPhotoSource *source) {
    _photoSource = source;
    // Marks the source as chosen even when it is null, which stops _photo from looking one up by
    // itself.
    _photoSourceSet = true;
    _photos.clear();
    // Images and requests belong to the previous source; clearing both lets the repaint below ask
    // the new one.
    _photosAsked.clear();
    _list->viewport()->update();
}

QImage ForwardPicker::_photo(const QString &url, double size) {
    const int width = avatar::decodeWidth(size, std::nullopt, devicePixelRatioF());
    // The decode width is part of the key, so moving to a screen with another pixel ratio loads a
    // fitting image instead of reusing the old one.
    const QString key = url + QLatin1Char('@') + QString::number(width);
    if (const auto found = _photos.constFind(key); found != _photos.constEnd()) return *found;
    // Each key is requested once. A failed load stays marked and is not repeated on every paint;
    // setPhotoSource clears the marks.
    if (_photosAsked.contains(key)) return {};
    if (!_photoSourceSet) {
        _photoSource = avatarPhotosFor(this);
        // A lookup that finds nothing leaves the flag unset, so the next paint tries again.
        _photoSourceSet = _photoSource != nullptr;
    }
    if (!_photoSource) return {};
    _photosAsked.insert(key);
    const AvatarPhotoRequest request{_photoSource->absoluteUrl(url), avatar::sizeVariant(width), width};
    QPointer<ForwardPicker> self(this);
    _photoSource->load(request, this, [self, key, url](const QImage &image) {
        // The picker may be closed before the answer comes, and a null image means there is
        // nothing to store.
        if (!self || image.isNull()) return;
        self->_photos.insert(key, image);
        self->_photoArrived(url);
    });
    // A source that answers during the load call has already filled the cache, so its image is
    // usable in this very paint; otherwise this is a null image.
    return _photos.value(key);
}

void ForwardPicker::_photoArrived(const QString &url) {
    const auto [first, last] = _list->visibleRows();
    // The row count is checked as well because the list's visible range may be older than the
    // rows. The loop does not stop at the first match, since several rows can share one photo
    // address.
    for (int r = first; r <= last && r < _rows.rowCount(); ++r) {
        const Chat *chat = _rows.chatOf(_rows.rows[size_t(r)]);
        if (chat && chat->avatarUrl == url) _list->viewport()->update(_list->rowRect(r).toAlignedRect());
    }
}

QWidget *makeForwardPicker(AppState &state, QWidget *parent) { return new ForwardPicker(state, parent); }
