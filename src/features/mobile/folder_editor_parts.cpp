// The folder editor's pieces: header, the main view's column, the search field and the rows of
// the add-chats list.

#include "features/mobile/folder_editor_parts.h"

#include "app/window_media.h"
#include "features/mobile/folder_editor_metrics.h"
#include "features/mobile/mobile_folder_editor.h"
#include "features/mobile/mobile_kit.h"
#include "features/mobile/press_scale.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/css.h"
#include "util/label_text.h"
#include "util/selectable_editable_text.h"
#include "util/text_style.h"
#include "widgets/grad_avatar.h"
#include "widgets/picker_emoji.h"
#include "widgets/svg_icon.h"
#include "widgets/text_block.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace foldered {

// The order here is the order of the type rows, and each of those rows keeps only its index into
// this list. The first string of an entry is the value looked up in a folder's types, so changing
// it would untick that type in existing folders. Labels are source texts, translated when the rows
// are built.
const QList<ChatTypeEntry> &chatTypes() {
    static const QList<ChatTypeEntry> types{
        {"contacts", "Контакты", kContactsTile,
         "M20 21v-2a4 4 0 0 0-4-4H8a4 4 0 0 0-4 4v2M12 3a4 4 0 1 1 0 8 4 4 0 0 1 0-8Z"},
        {"nonContacts", "Не контакты", kNonContactsTile,
         "M20 21v-2a4 4 0 0 0-3-3.87M12 3a4 4 0 0 1 0 8M9 21v-2a4 4 0 0 0-4-4H4M7 7a4 4 0 1 0 0-.01"},
        {"groups", "Группы", kGroupsTile,
         "M16 21v-2a4 4 0 0 0-4-4H5a4 4 0 0 0-4 4v2M8.5 3a4 4 0 1 1 0 8 4 4 0 0 1 0-8ZM20 8v6M23 11h-6"},
        {"channels", "Каналы", kChannelsTile, "M3 10v4h3l8 5V5l-8 5H3ZM18.5 8.5a5 5 0 0 1 0 7"},
        {"bots", "Боты", kBotsTile, "M12 8V4H8M4 8h16v12H4ZM2 14h2M20 14h2M9 13v2M15 13v2"},
    };
    return types;
}

// Both sides are lowered and the query is trimmed, so " Ann " finds "Joanna". A query of nothing
// but spaces counts as empty and lets every name through.
bool chatMatchesQuery(const QString &name, const QString &query) {
    const QString q = query.trimmed();
    return q.isEmpty() || name.toLower().contains(q.toLower());
}

namespace {

TextStyle rowTextStyle(const ThemeTokens &t) { return ts(t.text, {.size = kRowText}); }

// A filled circle with a glyph: the header's close and check.
class RoundGlyph : public QWidget {
public:
    // Only the glyph and the accent flag are kept. The colours are read from the tokens at each
    // paint, so a repaint is enough to follow a theme change.
    RoundGlyph(AppState &state, const char *glyph, bool accent)
        : _state(state),
          _glyph(QString::fromLatin1(glyph)),
          _accent(accent) {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    QSize sizeHint() const override { return {kRoundButton, kRoundButton}; }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_accent ? t.accent : MobileTokens(t).mInputBg);
        // The circle takes the shorter side and is centred, so a box that isn't square still gets
        // a true circle.
        const double side = std::min(width(), height());
        const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
        p.drawEllipse(circle);
        // The glyph keeps its share of the circle: a side of 36 gives 18, a side of 27 gives 13.5.
        const double g = kRoundGlyph * side / kRoundButton;
        SvgIcon::paint(p, QRectF(circle.center() - QPointF(g / 2, g / 2), QSizeF(g, g)),
                       {.path = _glyph, .size = g, .color = _accent ? kOnAccent : t.text, .strokeWidth = 2.2});
    }

private:
    AppState &_state;
    QString _glyph;
    bool _accent;
};

// A caption over a card: small, upper-case, dim.
TextBlock *sectionLabel(AppState &state, const QString &text) {
    // Created without a parent: the layout it is added to adopts it. The dim colour is taken from
    // the tokens once, here, and not again at paint time.
    auto *block = new TextBlock;
    block->setObjectName(QStringLiteral("FolderEditorLabel"));
    block->setStyle(ts(state.tokens()->dim, {.size = kLabelSize, .weight = 600, .letterSpacing = kLabelSpacing}));
    block->setPadding(QMarginsF(kLabelPadX, kLabelTop, kLabelPadX, kLabelBottom));
    block->setText(text);
    return block;
}

// A rounded card of rows, one-pixel lines in the border colour between them.
class EditorCard : public QWidget {
public:
    EditorCard(AppState &state, QWidget *parent = nullptr)
        : QWidget(parent),
          _state(state),
          _rows(new QVBoxLayout(this)) {
        setAttribute(Qt::WA_TranslucentBackground);
        _rows->setContentsMargins(0, 0, 0, 0);
        // The spacing opens the gap that paintEvent fills with the border colour. Without it the
        // rows, being children, would be painted over the lines.
        _rows->setSpacing(int(kRowLine));
    }
    QVBoxLayout *rows() const { return _rows; }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(MobileTokens(t).mCardBg);
        p.drawRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
        // Smoothing is needed for the rounded corners only; the lines are drawn without it so that
        // they stay one crisp pixel.
        p.setRenderHint(QPainter::Antialiasing, false);
        // Starts at the second item, since a line belongs above each row but the first. Items that
        // hold no widget and hidden rows get none.
        for (int i = 1; i < _rows->count(); ++i) {
            const QWidget *row = _rows->itemAt(i)->widget();
            if (!row || row->isHidden()) continue;
            // The line sits just above the row, in the layout's gap: a row whose top is at 51 gets
            // its line from 50 to 51.
            p.fillRect(QRectF(0, row->geometry().top() - kRowLine, width(), kRowLine), t.border);
        }
    }

private:
    AppState &_state;
    QVBoxLayout *_rows;
};

// "Добавить чаты": a plus and the label, both in the accent text colour.
class AddRowFace : public QWidget {
public:
    AddRowFace(AppState &state, QString label)
        : _state(state),
          _label(std::move(label)) {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    // The height matches the one addRow gives to the wrapping TapFill, so the glyph and label
    // centre on the full row.
    QSize sizeHint() const override { return {200, kAddRowHeight}; }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        SvgIcon::paint(p, QRectF(0, (height() - kAddGlyph) / 2, kAddGlyph, kAddGlyph),
                       {.path = QString::fromLatin1(kPlusGlyph), .size = kAddGlyph, .color = t.accentText});
        const TextStyle s = ts(t.accentText, {.size = kRowText, .weight = 500});
        p.setFont(s.font());
        p.setPen(s.color);
        // The label starts 34 px in (a 22 px glyph and a 12 px gap). The clamp keeps the width
        // from going negative in a very narrow row, where the text is elided to nothing useful
        // instead of being laid out in an inverted box.
        const QRectF box(kAddGlyph + kRowGap, 0, std::max(0.0, width() - kAddGlyph - kRowGap), height());
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(s.font()).elidedText(_label, Qt::ElideRight, box.width()));
    }

private:
    AppState &_state;
    QString _label;
};

// The side padding is given to the TapFill, so the face inside draws from its own left edge while
// the hover fill spans the whole row. The hover colour is fixed when the row is made. `name`
// becomes the object name by which the two add rows are told apart.
QWidget *addRow(AppState &state, const QString &label, std::function<void()> onTap, const char *name) {
    auto *row = new TapFill(new AddRowFace(state, label), {.onTap = std::move(onTap),
                                                           .fill = MobileTokens(*state.tokens()).mHover,
                                                           .radius = kCardRadius,
                                                           .padding = QMargins(kRowPadX, 0, kRowPadX, 0),
                                                           .height = kAddRowHeight});
    row->setObjectName(QLatin1String(name));
    row->setCursor(Qt::PointingHandCursor);
    return row;
}

// A listed chat of the main view: avatar, name, and the cross that takes it off the list.
class ListedChatRow : public QWidget {
public:
    // Keeps its own copy of the chat's data, so the row doesn't depend on the list it was built
    // from. The cross only reports the tap through `onRemove`; the row goes when the column is
    // refreshed with the changed folder.
    ListedChatRow(AppState &state, const ListedChat &chat, std::function<void()> onRemove)
        : _state(state),
          _chat(chat) {
        setObjectName(QStringLiteral("FolderEditorChat"));
        setProperty("chatId", chat.id);
        setAttribute(Qt::WA_TranslucentBackground);
        GradAvatarArgs args{.av = chat.av, .txt = chat.initials, .size = kChatAvatar};
        // The bookmark wins over a photo: a saved-messages chat shows the glyph even when it has
        // an avatar address.
        if (chat.bookmark) args.icon = QString::fromLatin1(kBookmarkGlyph);
        else if (!chat.avatarUrl.isEmpty()) args.avatarUrl = chat.avatarUrl;
        _avatar = new GradAvatar(args, this);
        _cross =
            new TapFill(new SvgIcon({.path = QString::fromLatin1(kCloseGlyph), .size = kCrossGlyph, .color = kCross}),
                        {.onTap = std::move(onRemove),
                         .fill = MobileTokens(*state.tokens()).mHover,
                         .radius = kCrossTap / 2.0,
                         .width = kCrossTap,
                         .height = kCrossTap},
                        this);
        _cross->setObjectName(QStringLiteral("FolderEditorChatRemove"));
        _cross->setCursor(Qt::PointingHandCursor);
        _cross->setAccessibleName(l10n::tr("Убрать"));
        setFixedHeight(kChatAvatar + 2 * kChatRowPadY);
    }
    QWidget *cross() const { return _cross; }
    const ListedChat &chat() const { return _chat; }

protected:
    void showEvent(QShowEvent *) override {
        // The window's photo source is reachable only once the row sits in a window.
        if (_avatar->args().photos || _chat.bookmark || _chat.avatarUrl.isEmpty()) return;
        // Without a photo source the arguments stay as they were, and because the guard above
        // tests for a source, the next show tries again.
        GradAvatarArgs args = _avatar->args();
        args.photos = avatarPhotosFor(this);
        if (args.photos) _avatar->setArgs(args);
    }
    void resizeEvent(QResizeEvent *) override {
        _avatar->setGeometry(kRowPadX, kChatRowPadY, kChatAvatar, kChatAvatar);
        // The tap area reaches 6 px into the side padding, which brings the smaller glyph nearer
        // to the row's edge. In a row 360 wide it starts at 360 - 14 + 6 - 32 = 320 and ends at
        // 352.
        _cross->setGeometry(width() - kRowPadX + 6 - kCrossTap, (height() - kCrossTap) / 2, kCrossTap, kCrossTap);
    }
    void paintEvent(QPaintEvent *) override {
        const TextStyle s = rowTextStyle(*_state.tokens());
        QPainter p(this);
        p.setFont(s.font());
        p.setPen(s.color);
        const double x = kRowPadX + kChatAvatar + kRowGap;
        // The name's room is measured from the cross as resizeEvent placed it, so the two can't
        // overlap. At a width of 360 the text starts at 68 and gets 320 - 12 - 68 = 240 px before
        // it is elided.
        const QRectF box(x, 0, std::max(0.0, _cross->x() - kRowGap - x), height());
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(s.font()).elidedText(_chat.name, Qt::ElideRight, box.width()));
    }

private:
    AppState &_state;
    ListedChat _chat;
    GradAvatar *_avatar;
    TapFill *_cross;
};

// The box of the name field and the emoji button.
class NameBox : public QWidget {
public:
    // Takes both widgets as its children, so they are destroyed with the box. MainColumn creates
    // them and keeps its own pointers to set the name and the emoji.
    NameBox(AppState &state, SelectableEditableText *field, QWidget *emoji)
        : _state(state),
          _field(field),
          _emoji(emoji) {
        setAttribute(Qt::WA_TranslucentBackground);
        _field->setParent(this);
        _emoji->setParent(this);
        setFixedHeight(kNameBoxHeight);
    }

protected:
    void resizeEvent(QResizeEvent *) override {
        // The button is laid out first because the field takes what is left. For a box 332 wide
        // the button starts at 332 - 14 + 6 - 36 = 288, and the field runs from 14 to 276, one row
        // gap short of it.
        const int emojiLeft = width() - kNameBoxPadX + 6 - kEmojiButton;
        _emoji->setGeometry(emojiLeft, (height() - kEmojiButton) / 2, kEmojiButton, kEmojiButton);
        // The field keeps its natural height and is centred; the rest of the box is plain
        // background painted below.
        const int fieldHeight = _field->sizeHint().height();
        _field->setGeometry(kNameBoxPadX, (height() - fieldHeight) / 2, std::max(0, emojiLeft - kRowGap - kNameBoxPadX),
                            fieldHeight);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(MobileTokens(*_state.tokens()).mInputBg);
        p.drawRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
    }

private:
    AppState &_state;
    SelectableEditableText *_field;
    QWidget *_emoji;
};

// The picker's 40 emoji in 38 × 38 cells that wrap; the folder's own is tinted.
class EmojiGrid : public QWidget {
public:
    // The number of lines depends on the width, so the size policy and hasHeightForWidth both tell
    // the layout to ask for the height at the width it hands out. A fixed height would cut off the
    // last lines in a narrow column.
    EmojiGrid(AppState &state, std::function<void(const QString &)> onPick)
        : _state(state),
          _onPick(std::move(onPick)) {
        setObjectName(QStringLiteral("FolderEditorEmojiGrid"));
        setAttribute(Qt::WA_TranslucentBackground);
        setCursor(Qt::PointingHandCursor);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void setCurrent(const QString &emoji) {
        if (emoji == _current) return;
        _current = emoji;
        update();
    }
    /// The cell of emoji `index` at the current width.
    QRectF cell(int index) const {
        // Painting and hit-testing both go through this function, so a tap lands on the emoji that
        // is seen there. At a width of 360 there are 8 columns: index 9 falls in row 1, column 1,
        // and its cell starts at 10 + 42 = 52 on both axes.
        const int columns = columnsFor(width());
        const int row = index / columns, column = index % columns;
        return QRectF(kEmojiPad + column * (kEmojiCell + kEmojiGap), kEmojiPad + row * (kEmojiCell + kEmojiGap),
                      kEmojiCell, kEmojiCell);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const int count = int(MobileFolderEditor::pickerEmoji().size());
        // Rounds up so that a partly filled last line counts. Forty emoji at a width of 360 need
        // (40 + 7) / 8 = 5 lines, and the height is 20 + 5 * 38 + 4 * 4 = 226.
        const int rows = (count + columnsFor(width) - 1) / columnsFor(width);
        return 2 * kEmojiPad + rows * kEmojiCell + (rows - 1) * kEmojiGap;
    }
    QSize sizeHint() const override { return {360, heightForWidth(360)}; }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        const MobileTokens m(t);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m.mCardBg);
        p.drawRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
        const QStringList &all = MobileFolderEditor::pickerEmoji();
        for (int i = 0; i < all.size(); ++i) {
            const QRectF box = cell(i);
            if (all[i] == _current) {
                p.setBrush(m.mAccentSoft);
                p.drawRoundedRect(box, kEmojiCellRadius, kEmojiCellRadius);
            }
            // Centres the glyph in its cell: (38 - 22) / 2 leaves 8 px on each side.
            const double inset = (kEmojiCell - kEmojiCellGlyph) / 2;
            PickerEmoji::paint(p, box.topLeft() + QPointF(inset, inset), kEmojiCellGlyph, all[i], t.text);
        }
    }
    // Accepting the press keeps it from passing to the parent and makes this widget the one that
    // receives the release, where the pick happens.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        event->accept();
        const QStringList &all = MobileFolderEditor::pickerEmoji();
        for (int i = 0; i < all.size(); ++i) {
            // Only the place of the release counts, not where the press began. A release in the
            // gaps or the padding matches no cell and picks nothing.
            if (!cell(i).contains(event->position())) continue;
            // The copy keeps the callable alive for the whole call, whatever the callback does to
            // the grid, and the method returns straight after it.
            const auto pick = _onPick;  // the pick closes (hides) the picker
            if (pick) pick(all[i]);
            return;
        }
    }

private:
    static int columnsFor(int width) {
        // A line of n cells needs n * 38 + (n - 1) * 4 px, one gap fewer than cells, so a gap is
        // added to the inner width before dividing: (360 - 20 + 4) / 42 gives 8. The floor of 1
        // keeps the callers, which divide by the result, from dividing by zero in a very narrow
        // widget.
        return std::max(1, (width - 2 * kEmojiPad + kEmojiGap) / (kEmojiCell + kEmojiGap));
    }

    AppState &_state;
    std::function<void(const QString &)> _onPick;
    QString _current;
};

}  // namespace

// ---- Header -------------------------------------------------------------------------------------

QWidget *roundGlyphButton(AppState &state, const char *glyph, bool accent, std::function<void()> onTap,
                          QWidget *parent) {
    auto *button = new PressScale(new RoundGlyph(state, glyph, accent), std::move(onTap), kPressScale, parent);
    return button;
}

// The buttons are direct children with no layout; resizeEvent places them. Both callbacks are
// handed on to the buttons, and the header itself keeps only the title and the inset.
EditorHeader::EditorHeader(AppState &state, std::function<void()> onClose, std::function<void()> onDone,
                           QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("FolderEditorHeader"));
    setAttribute(Qt::WA_TranslucentBackground);
    _close = roundGlyphButton(state, kCloseGlyph, false, std::move(onClose), this);
    _close->setObjectName(QStringLiteral("FolderEditorClose"));
    _close->setAccessibleName(l10n::tr("Закрыть"));
    _done = roundGlyphButton(state, kCheckGlyphPath, true, std::move(onDone), this);
    _done->setObjectName(QStringLiteral("FolderEditorDone"));
    _done->setAccessibleName(l10n::tr("Готово"));
}

void EditorHeader::setTitle(const QString &title) {
    if (title == _title) return;
    _title = title;
    update();
}

// Only announces a new size hint. The buttons move in resizeEvent, once the parent layout has
// given the header its new height. The inset is rounded up wherever it is used, so a change from
// 24.2 to 24.8 moves nothing.
void EditorHeader::setTopInset(double inset) {
    if (inset == _topInset) return;
    _topInset = inset;
    updateGeometry();
}

// Rounding up keeps the row of buttons wholly below a fractional inset: 24.5 gives 25 + 56 = 81.
QSize EditorHeader::sizeHint() const { return {320, int(std::ceil(_topInset)) + kHeaderHeight}; }

void EditorHeader::resizeEvent(QResizeEvent *) {
    // Centres the buttons in the part below the inset: with an inset of 24.5 they start at 25 + 10
    // = 35.
    const int top = int(std::ceil(_topInset)) + (kHeaderHeight - kRoundButton) / 2;
    _close->setGeometry(kHeaderPadX, top, kRoundButton, kRoundButton);
    _done->setGeometry(width() - kHeaderPadX - kRoundButton, top, kRoundButton, kRoundButton);
}

void EditorHeader::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    const TextStyle s = ts(t.text, {.size = kTitleSize, .weight = 600});
    p.setFont(s.font());
    p.setPen(s.color);
    // The same 60 px (12 + 36 + 12) is kept free on both sides, which centres the title on the
    // header and keeps a long one clear of the buttons.
    const double side = kHeaderPadX + kRoundButton + kRowGap;
    const QRectF box(side, std::ceil(_topInset), std::max(0.0, width() - 2 * side), kHeaderHeight);
    p.drawText(box, Qt::AlignCenter, QFontMetricsF(s.font()).elidedText(_title, Qt::ElideRight, box.width()));
    p.fillRect(QRectF(0, height() - kHeaderBorder, width(), kHeaderBorder), t.border);
}

// ---- Main column --------------------------------------------------------------------------------

QList<ListedChat> listedChats(const AppState &state, const QStringList &ids) {
    // One walk over the chat list for the whole folder list.
    const QSet<QString> wanted(ids.cbegin(), ids.cend());
    // Holds pointers into the state's chat list, which are valid only while that list is
    // unchanged. They don't leave this function: the result gets its own values. If an id occurs
    // twice in the state, the first chat is taken.
    QHash<QString, const Chat *> found;
    for (const Chat &c : state.chats)
        if (wanted.contains(c.id) && !found.contains(c.id)) found.insert(c.id, &c);
    QList<ListedChat> out;
    out.reserve(ids.size());
    // Walks the folder's ids and not the chats, so the result keeps the folder's order and has one
    // entry for each id given.
    for (const QString &id : ids) {
        if (const Chat *c = found.value(id)) {
            out.append({.id = id,
                        .name = label_text::singleLine(c->name),
                        .av = c->av,
                        .initials = c->txt,
                        .avatarUrl = c->avatarUrl,
                        .bookmark = c->saved || state.isSaved(c->id)});
        } else {
            // An id with no loaded chat still gets an entry, with the id as its name and a
            // question mark as its avatar. Dropping it would leave the user no row, and so no
            // cross, to take it out of the folder.
            out.append({.id = id,
                        .name = label_text::singleLine(id),
                        .av = QString::fromLatin1(kUnknownChatColor),
                        .initials = QStringLiteral("?")});
        }
    }
    return out;
}

// Builds the lasting frame once: labels, name box, hidden emoji grid and two empty cards. The
// content comes from setName and refresh, so both have to be called before the column shows a
// folder. Taps and edits change nothing here; they are passed to the `actions`, each of which may
// be unset.
MainColumn::MainColumn(AppState &state, Actions actions, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _actions(std::move(actions)) {
    setObjectName(QStringLiteral("FolderEditorMain"));
    setAttribute(Qt::WA_TranslucentBackground);
    const ThemeTokens &t = *state.tokens();
    QColor selection = t.accent;
    selection.setAlphaF(kSelectionAlpha);
    _name = new SelectableEditableText({.style = ts(t.text, {.size = kNameSize}),
                                        .cursorColor = t.accent,
                                        .selectionColor = selection,
                                        .onChanged = [this](const QString &text) {
                                            if (_actions.rename) _actions.rename(text);
                                        }});
    _name->setObjectName(QStringLiteral("FolderEditorName"));
    _name->setAccessibleName(l10n::tr("Название папки"));
    // Starts without an emoji; refresh sets the folder's own.
    _emojiFace = new PickerEmoji(QString(), kEmojiGlyph);
    _emojiButton = new TapFill(_emojiFace, {.onTap =
                                                [this] {
                                                    if (_actions.toggleEmoji) _actions.toggleEmoji();
                                                },
                                            .fill = MobileTokens(t).mHover,
                                            .radius = kEmojiButtonRadius,
                                            .width = kEmojiButton,
                                            .height = kEmojiButton});
    _emojiButton->setObjectName(QStringLiteral("FolderEditorEmojiButton"));
    _emojiButton->setCursor(Qt::PointingHandCursor);
    _emojiButton->setAccessibleName(l10n::tr("Эмодзи папки"));
    _grid = new EmojiGrid(state, [this](const QString &emoji) {
        if (_actions.pickEmoji) _actions.pickEmoji(emoji);
    });
    // The button only reports its tap. Whether the grid shows is decided by the `emojiOpen` passed
    // to refresh, so that state has a single owner outside the column.
    _grid->hide();

    auto *lines = new QVBoxLayout(this);
    lines->setContentsMargins(kSideMargin, kColumnTop, kSideMargin, kColumnBottom);
    lines->setSpacing(0);
    lines->addWidget(sectionLabel(state, l10n::tr("НАЗВАНИЕ ПАПКИ")));
    lines->addWidget(new NameBox(state, _name, _emojiButton));
    // This space stays when the grid is hidden, whereas a hidden grid takes no room in the layout.
    lines->addSpacing(kEmojiGap * 2);
    lines->addWidget(_grid);
    lines->addWidget(sectionLabel(state, l10n::tr("ВКЛЮЧЁННЫЕ ЧАТЫ")));
    _included = new EditorCard(state);
    lines->addWidget(_included);
    auto *caption = new TextBlock;
    caption->setStyle(ts(t.dim, {.size = kCaptionSize}));
    caption->setPadding(QMarginsF(kLabelPadX, kCaptionTop, kLabelPadX, 0));
    caption->setText(l10n::tr("Чаты и типы чатов, которые показываются в папке."));
    lines->addWidget(caption);
    lines->addWidget(sectionLabel(state, l10n::tr("ИСКЛЮЧЁННЫЕ ЧАТЫ")));
    _excluded = new EditorCard(state);
    lines->addWidget(_excluded);
    // Takes up spare height, so that the cards aren't stretched when the column is taller than its
    // content.
    lines->addStretch(1);
}

// Replaces the text and puts the caret at its end. It is kept apart from refresh so that a refresh
// while the user types doesn't move the caret.
void MainColumn::setName(const QString &name) { _name->setValue({name, TextSelection::collapsed(int(name.size()))}); }

// Brings everything but the name in line with `folder`. It can be called after any change: the
// emoji and the grid's visibility are simply set again, and a card is rebuilt only when its listed
// entries differ from those shown.
void MainColumn::refresh(const Folder &folder, bool emojiOpen) {
    _emojiFace->setEmoji(folder.emoji);
    static_cast<EmojiGrid *>(_grid)->setCurrent(folder.emoji);
    _grid->setVisible(emojiOpen);
    QList<ListedChat> included = listedChats(_state, folder.included);
    QList<ListedChat> excluded = listedChats(_state, folder.excluded);
    // The first call has to fill the cards even for an empty folder: an empty list equals the
    // initial, empty record of what is shown, and without the flag the card would never get its
    // add row.
    if (!_filled || included != _includedShown) _fillCard(_included, included, false);
    if (!_filled || excluded != _excludedShown) _fillCard(_excluded, excluded, true);
    // Recorded only after both comparisons, since these are the values the next refresh compares
    // with.
    _includedShown = std::move(included);
    _excludedShown = std::move(excluded);
    _filled = true;
}

// Rebuilds the whole card: the add row always comes first, then one row for each chat in the order
// given. `excluded` picks the label and object name and is passed along with each tap, so that the
// same callbacks serve both lists.
void MainColumn::_fillCard(QWidget *card, const QList<ListedChat> &chats, bool excluded) {
    QVBoxLayout *rows = static_cast<EditorCard *>(card)->rows();
    // The tap that changed the list ran inside one of these rows: they go later.
    while (QLayoutItem *item = rows->takeAt(0)) {
        // takeAt hands over the layout item but not the widget behind it, so the two are disposed
        // of separately. The old row is hidden at once because it remains a child of the card
        // until the event loop deletes it, and would otherwise show among the new rows.
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    const bool excluding = excluded;
    rows->addWidget(addRow(
        _state, excluded ? l10n::tr("Добавить чаты-исключения") : l10n::tr("Добавить чаты"),
        [this, excluding] {
            if (_actions.openAdding) _actions.openAdding(excluding);
        },
        excluded ? "FolderEditorAddExcluded" : "FolderEditorAddIncluded"));
    for (const ListedChat &chat : chats) {
        // The handler outlives the loop and the list it walks, so it captures its own copy of the
        // id.
        const QString id = chat.id;
        rows->addWidget(new ListedChatRow(_state, chat, [this, id, excluding] {
            if (_actions.removeChat) _actions.removeChat(id, excluding);
        }));
    }
    // The lines between rows are painted by the card itself, so it has to be repainted when its
    // rows change.
    card->update();
}

// Searches the rows now in the card's layout; the cast skips the add row, and rows already
// replaced are no longer found. Returns null when the chat isn't listed. A refresh may rebuild the
// card, so the pointer shouldn't be kept across one.
QWidget *MainColumn::crossOf(const QString &chatId, bool excluded) const {
    QVBoxLayout *rows = static_cast<EditorCard *>(excluded ? _excluded : _included)->rows();
    for (int i = 0; i < rows->count(); ++i) {
        auto *row = dynamic_cast<ListedChatRow *>(rows->itemAt(i)->widget());
        if (row && row->chat().id == chatId) return row->cross();
    }
    return nullptr;
}

// ---- Search field ------------------------------------------------------------------------------

EditorSearchField::EditorSearchField(AppState &state, QString hint, std::function<void(const QString &)> onChanged,
                                     QWidget *parent)
    : QWidget(parent),
      _state(state),
      _hint(std::move(hint)),
      _onChanged(std::move(onChanged)) {
    setObjectName(QStringLiteral("FolderEditorSearch"));
    setAttribute(Qt::WA_TranslucentBackground);
    const ThemeTokens &t = *state.tokens();
    QColor selection = t.accent;
    selection.setAlphaF(kSelectionAlpha);
    _field = new SelectableEditableText({.style = ts(t.text, {.size = kSearchText}),
                                         .cursorColor = t.accent,
                                         .selectionColor = selection,
                                         .onChanged =
                                             [this](const QString &text) {
                                                 update();  // the hint follows the text
                                                 if (_onChanged) _onChanged(text);
                                             }},
                                        this);
    // The painted hint isn't a widget, so its text is given to the field as the accessible name.
    _field->setAccessibleName(_hint);
}

// Tests the raw text: a single space already hides the hint, although chatMatchesQuery treats such
// a query as empty.
bool EditorSearchField::showsHint() const { return _field->text().isEmpty(); }

void EditorSearchField::clear() {
    _field->setValue({});
    // Asked for directly, so that the hint's return doesn't depend on what setValue reports.
    update();
}

QSize EditorSearchField::sizeHint() const { return {200, _field->sizeHint().height()}; }

void EditorSearchField::resizeEvent(QResizeEvent *) {
    const int h = _field->sizeHint().height();
    // The field is centred vertically, as is the hint in paintEvent, and both start at the left
    // edge with the same text size. That makes the typed text appear where the hint was.
    _field->setGeometry(0, (height() - h) / 2, width(), h);
}

void EditorSearchField::paintEvent(QPaintEvent *) {
    if (!showsHint()) return;
    const TextStyle s = ts(_state.tokens()->dim, {.size = kSearchText});
    QPainter p(this);
    p.setFont(s.font());
    p.setPen(s.color);
    p.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(s.font()).elidedText(_hint, Qt::ElideRight, width()));
}

// ---- The add-chats rows -------------------------------------------------------------------------

void PickRows::rebuild(const AppState &state, const Folder &folder, bool excluding, const QString &query) {
    // Builds the rows from scratch out of the folder and the query. The included list begins with
    // the chat types, which the query doesn't filter; the excluded list has chats only. The keys
    // carry the row's kind as a prefix, so a chat whose id is "groups" can't clash with the type
    // of that name.
    _rows.clear();
    if (!excluding) {
        _rows.push_back({.kind = Kind::label, .key = QStringLiteral("label:types"), .text = l10n::tr("ТИПЫ ЧАТОВ")});
        const QList<ChatTypeEntry> &types = chatTypes();
        for (int i = 0; i < types.size(); ++i) {
            const QString type = QString::fromLatin1(types[i].type);
            _rows.push_back({.kind = Kind::type,
                             .key = QStringLiteral("type:") + type,
                             .text = l10n::tr(QString::fromUtf8(types[i].label)),
                             .ticked = folder.types.contains(type),
                             .first = i == 0,
                             .last = i == types.size() - 1,
                             .type = i});
        }
        _rows.push_back({.kind = Kind::gap, .key = QStringLiteral("gap:types")});
    }
    _rows.push_back({.kind = Kind::label, .key = QStringLiteral("label:chats"), .text = l10n::tr("ЧАТЫ")});
    const QStringList &list = excluding ? folder.excluded : folder.included;
    // A set, because membership is tested for each chat that passes the filters.
    const QSet<QString> edited(list.cbegin(), list.cend());
    // Index of the first row of the chat card: 8 for the included list (a label, five types, a gap
    // and a label come before it) and 1 for the excluded one.
    const size_t firstChat = _rows.size();
    for (const Chat &c : state.chats) {
        // Archived chats are left out even when the folder lists them, so this view can't tick or
        // untick them.
        if (state.chatList.archivedIds.contains(c.id)) continue;
        // The query is matched against the chat's own name, not the single-line text made for
        // display.
        if (!chatMatchesQuery(c.name, query)) continue;
        _rows.push_back({.kind = Kind::chat,
                         .key = QStringLiteral("chat:") + c.id,
                         .text = label_text::singleLine(c.name),
                         .ticked = edited.contains(c.id),
                         .chat = {.id = c.id,
                                  .name = label_text::singleLine(c.name),
                                  .av = c.av,
                                  .initials = c.txt,
                                  .avatarUrl = c.avatarUrl,
                                  .bookmark = c.saved || state.isSaved(c.id)}});
    }
    // The placeholder guarantees that a row exists at `firstChat`, which the next statement relies
    // on. Standing alone, it becomes both first and last and so gets all four corners rounded, as
    // does a single matching chat.
    if (_rows.size() == firstChat)
        _rows.push_back({.kind = Kind::empty, .key = QStringLiteral("empty"), .text = l10n::tr("Ничего не найдено")});
    _rows[firstChat].first = true;
    _rows.back().last = true;
}

// Ids in the order shown and after the query's filter; empty when only the placeholder is there.
QStringList PickRows::chatIds() const {
    QStringList ids;
    for (const Row &r : _rows)
        if (r.kind == Kind::chat) ids.append(r.chat.id);
    return ids;
}

// The estimate is already exact, because no row's height depends on the width.
double PickRows::estimateHeight(int row, double width) const { return layoutRowHeight(row, width); }

// `row` has to be an index into the current rows; it isn't checked. A label takes 18 + 8 +
// ceil(12.5 * 1.3 = 16.25) = 43 px, which includes the space above it, and a chat takes 44 + 2 * 8
// = 60.
double PickRows::layoutRowHeight(int row, double) const {
    switch (_rows[size_t(row)].kind) {
    case Kind::label: return kLabelTop + kLabelBottom + std::ceil(kLabelSize * 1.3);
    case Kind::type: return kTypeRowHeight;
    case Kind::chat: return kPickAvatar + 2 * kPickRowPadY;
    case Kind::empty: return kEmptyRowHeight;
    case Kind::gap: return kSectionGap;
    }
    return 0;
}

// Only the height is filled in. Texts are elided in paintRow, which ignores the layout it is
// given.
RowLayout PickRows::layoutRow(int row, double width) {
    RowLayout layout;
    layout.height = layoutRowHeight(row, width);
    return layout;
}

void PickRows::_paintCard(QPainter &p, const Row &r, const QRectF &box, const RowPaintState &state) const {
    const ThemeTokens &t = state.tokens;
    const MobileTokens m(t);
    QPainterPath shape;
    // A radius of 0 collapses the curve to a point, so the one path below serves first, middle,
    // last and single rows.
    const double top = r.first ? kCardRadius : 0, bottom = r.last ? kCardRadius : 0;
    // A card's rows are drawn one by one: each rounds only the corners of its card it holds.
    shape.moveTo(box.left() + top, box.top());
    shape.lineTo(box.right() - top, box.top());
    shape.quadTo(box.right(), box.top(), box.right(), box.top() + top);
    shape.lineTo(box.right(), box.bottom() - bottom);
    shape.quadTo(box.right(), box.bottom(), box.right() - bottom, box.bottom());
    shape.lineTo(box.left() + bottom, box.bottom());
    shape.quadTo(box.left(), box.bottom(), box.left(), box.bottom() - bottom);
    shape.lineTo(box.left(), box.top() + top);
    shape.quadTo(box.left(), box.top(), box.left() + top, box.top());
    p.fillPath(shape, m.mCardBg);
    // Laid over the card in the same shape, so the highlight keeps the rounded corners. The
    // placeholder gets none, as there is nothing in it to tap.
    if ((state.pressed || state.hovered) && r.kind != Kind::empty) p.fillPath(shape, m.mHover);
    // Painted last, so the highlight doesn't tint it. Unlike in EditorCard, the line lies inside
    // the row, whose height already includes it.
    if (!r.first) p.fillRect(QRectF(box.left(), box.top(), box.width(), kRowLine), t.border);
}

// Fills `box` exactly, in either state, and leaves the painter as it found it, so it can be called
// in the middle of painting a row.
void paintCheckCircle(QPainter &p, const QRectF &box, bool ticked, const ThemeTokens &tokens) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on its outline, so the ring is drawn in by half the border: a box of 22
    // gives a ring of 20, and the 2 px stroke reaches the box's edge without crossing it.
    const QRectF ring = box.adjusted(kCheckBorder / 2, kCheckBorder / 2, -kCheckBorder / 2, -kCheckBorder / 2);
    if (ticked) {
        // The filled circle is outlined in the accent too; without the stroke it would be 2 px
        // smaller across than the unticked ring.
        p.setPen(QPen(tokens.accent, kCheckBorder));
        p.setBrush(tokens.accent);
        p.drawEllipse(ring);
        const QPointF c = box.center();
        SvgIcon::paint(
            p, QRectF(c - QPointF(kCheckGlyph / 2, kCheckGlyph / 2), QSizeF(kCheckGlyph, kCheckGlyph)),
            {.path = QString::fromLatin1(kCheckGlyphPath), .size = kCheckGlyph, .color = kOnAccent, .strokeWidth = 3});
    } else {
        p.setPen(QPen(tokens.faint, kCheckBorder));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(ring);
    }
    p.restore();
}

void PickRows::paintRow(QPainter &p, int row, const QRectF &rect, const RowLayout &, const RowPaintState &state) {
    const Row &r = _rows[size_t(row)];
    const ThemeTokens &t = state.tokens;
    // The rows span the full width of the list, and the side margin is taken off here. In a row
    // 360 wide the card runs from 14 to 346.
    const QRectF box = rect.adjusted(kSideMargin, 0, -kSideMargin, 0);
    p.save();
    switch (r.kind) {
    case Kind::gap: break;
    case Kind::label: {
        const TextStyle s = ts(t.dim, {.size = kLabelSize, .weight = 600, .letterSpacing = kLabelSpacing});
        p.setFont(s.font());
        p.setPen(s.color);
        // Uses the same paddings and text style as sectionLabel, so the painted captions match
        // those of the main view.
        p.drawText(box.adjusted(kLabelPadX, kLabelTop, -kLabelPadX, -kLabelBottom), Qt::AlignLeft | Qt::AlignBottom,
                   r.text);
        break;
    }
    case Kind::empty: {
        _paintCard(p, r, box, state);
        const TextStyle s = ts(t.dim, {.size = kRowText});
        p.setFont(s.font());
        p.setPen(s.color);
        p.drawText(box, Qt::AlignCenter, r.text);
        break;
    }
    case Kind::type: {
        _paintCard(p, r, box, state);
        // The row holds an index, so the colour and the icon are looked up in chatTypes at each
        // paint.
        const ChatTypeEntry &type = chatTypes()[r.type];
        const QRectF tile(box.left() + kRowPadX, box.top() + (box.height() - kTypeTile) / 2, kTypeTile, kTypeTile);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Css::color(QString::fromLatin1(type.color)));
        p.drawRoundedRect(tile, kTypeTileRadius, kTypeTileRadius);
        const double g = kTypeGlyph;
        SvgIcon::paint(p, QRectF(tile.center() - QPointF(g / 2, g / 2), QSizeF(g, g)),
                       {.path = QString::fromLatin1(type.icon), .size = g, .color = kOnAccent});
        const QRectF check(box.right() - kRowPadX - kCheckCircle, box.top() + (box.height() - kCheckCircle) / 2,
                           kCheckCircle, kCheckCircle);
        paintCheckCircle(p, check, r.ticked, t);
        const TextStyle s = rowTextStyle(t);
        p.setFont(s.font());
        p.setPen(s.color);
        // The text gets what lies between the tile and the check, less a gap on each side. In a
        // row 360 wide the tile ends at 58 and the check starts at 310, which leaves 310 - 12 - 58
        // - 12 = 228 px.
        const QRectF text(tile.right() + kRowGap, box.top(),
                          std::max(0.0, check.left() - kRowGap - tile.right() - kRowGap), box.height());
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(s.font()).elidedText(r.text, Qt::ElideRight, text.width()));
        break;
    }
    case Kind::chat: {
        _paintCard(p, r, box, state);
        const QPointF at(box.left() + kRowPadX, box.top() + kPickRowPadY);
        // The source is asked only for a chat that has an avatar address and isn't the bookmark,
        // and only when photoOf is set. It is asked again at each paint, so a null image means the
        // fallback for this paint alone.
        const QImage photo =
            r.chat.bookmark || r.chat.avatarUrl.isEmpty() || !photoOf ? QImage() : photoOf(r.chat.avatarUrl);
        if (photo.isNull()) {
            GradAvatarArgs args{.av = r.chat.av, .txt = r.chat.initials, .size = kPickAvatar};
            // The bookmark icon is set on the fallback, which is why such a chat must never reach
            // the photo branch.
            if (r.chat.bookmark) args.icon = QString::fromLatin1(kBookmarkGlyph);
            GradAvatar::paintFallback(p, at, args);
        } else {
            GradAvatar::paintPhoto(p, QRectF(at, QSizeF(kPickAvatar, kPickAvatar)), photo);
        }
        const QRectF check(box.right() - kRowPadX - kCheckCircle, box.top() + (box.height() - kCheckCircle) / 2,
                           kCheckCircle, kCheckCircle);
        paintCheckCircle(p, check, r.ticked, t);
        const TextStyle s = rowTextStyle(t);
        p.setFont(s.font());
        p.setPen(s.color);
        // The name starts after the avatar, at 28 + 44 + 12 = 84 in a row 360 wide, and has 310 -
        // 12 - 84 = 214 px before the check's gap.
        const double x = at.x() + kPickAvatar + kRowGap;
        const QRectF text(x, box.top(), std::max(0.0, check.left() - kRowGap - x), box.height());
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(s.font()).elidedText(r.text, Qt::ElideRight, text.width()));
        break;
    }
    }
    p.restore();
}

// Gives the full text, not the elided one that is painted. The gap row was built without a text,
// so its name is empty.
QString PickRows::rowAccessibleName(int row) const { return _rows[size_t(row)].text; }

}  // namespace foldered
