// EmojiStatusPicker: the scrim, the panel (header, the scrolling sections, the remove button)
// laid out by hand, and the grid of cells.

#include "features/emoji/emoji.h"

#include "features/emoji/emoji_metrics.h"
#include "features/emoji/emoji_status_grid.h"
#include "features/stickers/stickers.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/glass_surface.h"
#include "widgets/hover_button.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

using StatusCell = EmojiStatusGrid::Cell;

namespace {

const QString kStatusCrossPath = QStringLiteral("M18 6 6 18M6 6l12 12");
const QString kStatusPlusPath = QStringLiteral("M12 5v14M5 12h14");

// The remove button: full width, "Убрать статус" centred.
class RemoveStatusButton : public QWidget {
public:
    explicit RemoveStatusButton(AppState &state, QWidget *parent)
        : QWidget(parent),
          _state(state) {
        setObjectName(QStringLiteral("EmojiStatusRemove"));
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(l10n::tr("Убрать статус"));
        watchTokens(this, state);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.border, 1));
        p.setBrush(_hovered ? t.hover : t.search);
        // A one-pixel pen straddles its path, so the half-pixel inset keeps the outline inside the
        // widget: at a width of 300 the stroke covers 0 to 300.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), emojim::kRemoveRadius, emojim::kRemoveRadius);
        p.setFont(ts(t.text, {.size = emojim::kRemoveText * t.fontScale, .weight = 600}).font());
        p.setPen(t.text);
        p.drawText(rect(), Qt::AlignCenter, l10n::tr("Убрать статус"));
    }
    void enterEvent(QEnterEvent *) override {
        _hovered = true;
        update();
    }
    void leaveEvent(QEvent *) override {
        _hovered = false;
        update();
    }
    void mousePressEvent(QMouseEvent *event) override {
        // A press with another button overwrites the flag, so pressing right while left is held
        // cancels the tap.
        _pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Qt sends the release to the widget that took the press even when the pointer has left
        // it, so the bounds check lets a user cancel by dragging away.
        const bool tap = _pressed && rect().contains(event->position().toPoint());
        _pressed = false;
        event->accept();
        if (!tap) return;
        AppState &state = _state;  // closing deletes the picker and this button with it
        state.clearEmojiStatus();
        state.closeEmojiStatusPicker();
    }

private:
    AppState &_state;
    bool _hovered = false;
    bool _pressed = false;
};

QLabel *statusCaptionLabel(QWidget *parent, const char *name) {
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The grid paints through the sticker renderer, which takes a CustomSticker, so the emoji is
// copied into one. The three fields filled here are the sticker fields Cell::operator== compares;
// a further field would have to join that comparison, or setCells would miss its changes.
CustomSticker statusStickerOfEmoji(const CustomEmoji &emoji) {
    CustomSticker sticker;
    sticker.id = emoji.id;
    sticker.format = emoji.format;
    sticker.data = emoji.data;
    return sticker;
}

}  // namespace

// ---- Grid -----------------------------------------------------------------------------------------

EmojiStatusGrid::EmojiStatusGrid(AppState &state, QString name, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(name);
    setCursor(Qt::PointingHandCursor);
    watchTokens(this, state);
    // The handler does not look at which drawing became ready: it repaints the whole grid, or
    // nothing if no cell is custom. Passing `this` as context ends the connection with the grid.
    connect(&StickerRenderer::instance(), &StickerRenderer::ready, this, [this] {
        if (std::any_of(_cells.begin(), _cells.end(),
                        [](const StatusCell &c) { return c.kind == StatusCell::Kind::custom; }))
            update();
    });
}

// Equal cells leave the grid untouched, including a press in progress. When they differ the
// pressed index is dropped, since it may now point at another cell and the release would choose
// the wrong status. Height is not updated here: the caller lays out again, as _rebuild does.
void EmojiStatusGrid::setCells(QList<StatusCell> cells) {
    if (cells == _cells) return;
    _cells = std::move(cells);
    _pressed = -1;
    update();
}

// n cells need n sizes but n - 1 gaps, so one gap is added to the width before dividing. With,
// say, cells of 40 and gaps of 8, a width of 280 gives 288 / 48 = 6 columns. The minimum of 1
// keeps heightFor and cellRect from dividing by zero on a narrow grid.
int EmojiStatusGrid::_columns(double width) const {
    return std::max(1, int(std::floor((width + emojim::kCellGap) / (emojim::kCell + emojim::kCellGap))));
}

double EmojiStatusGrid::heightFor(double width) const {
    // Without this exit, zero rows would give a height of minus one gap.
    if (_cells.isEmpty()) return 0;
    const int columns = _columns(width);
    // Integer division rounded up: 24 cells in 7 columns give 30 / 7 = 4 rows, the last one partly
    // filled.
    const int rows = int((_cells.size() + columns - 1) / columns);
    return rows * emojim::kCell + (rows - 1) * emojim::kCellGap;
}

// Cells run row by row: with 7 columns, index 9 lands in column 2 of row 1, both counted from 0.
// Painting and hit testing share this rectangle, so they cannot drift apart. It uses the widget's
// current width, so the geometry must be set before the result means anything.
QRectF EmojiStatusGrid::cellRect(int index) const {
    const int columns = _columns(width());
    return QRectF((index % columns) * (emojim::kCell + emojim::kCellGap),
                  (index / columns) * (emojim::kCell + emojim::kCellGap), emojim::kCell, emojim::kCell);
}

int EmojiStatusGrid::_cellAt(QPointF pos) const {
    for (int i = 0; i < _cells.size(); ++i)
        if (cellRect(i).contains(pos)) return i;
    return -1;
}

void EmojiStatusGrid::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < _cells.size(); ++i) {
        const StatusCell &cell = _cells[i];
        const QRectF box = cellRect(i);
        const bool accent = cell.selected || cell.kind == StatusCell::Kind::add;
        p.setPen(QPen(cell.selected ? t.accent : (accent ? t.accentBord : t.border), 1));
        p.setBrush(accent ? t.accentSoft : t.search);
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), emojim::kCellRadius, emojim::kCellRadius);
        switch (cell.kind) {
        case StatusCell::Kind::glyph:
            p.setFont(ts(t.text, {.size = emojim::kGlyphSize}).font());
            p.setPen(t.text);
            p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, cell.glyph);
            break;
        case StatusCell::Kind::custom: {
            const QRectF art(box.center().x() - emojim::kCustomBox / 2, box.center().y() - emojim::kCustomBox / 2,
                             emojim::kCustomBox, emojim::kCustomBox);
            StickerRenderer::instance().paint(p, art, cell.sticker, false, 0, t.text, _state.mediaCache());
            break;
        }
        case StatusCell::Kind::add: {
            SvgIconArgs icon;
            icon.path = kStatusPlusPath;
            icon.size = emojim::kPlusIcon;
            icon.color = t.accentText;
            icon.strokeWidth = 2;
            SvgIcon::paint(p,
                           QRectF(box.center() - QPointF(emojim::kPlusIcon / 2, emojim::kPlusIcon / 2),
                                  QSizeF(emojim::kPlusIcon, emojim::kPlusIcon)),
                           icon);
            break;
        }
        }
    }
}

void EmojiStatusGrid::mousePressEvent(QMouseEvent *event) {
    _pressed = event->button() == Qt::LeftButton ? _cellAt(event->position()) : -1;
    event->accept();
}

void EmojiStatusGrid::mouseReleaseEvent(QMouseEvent *event) {
    const int at = _cellAt(event->position());
    // The check for >= 0 matters: a press and a release both in gaps are -1 and equal, and without
    // it _cells[at] would be read at index -1.
    const bool tap = _pressed >= 0 && at == _pressed;
    _pressed = -1;
    event->accept();
    if (!tap || !_onTap) return;
    const auto onTap = _onTap;  // the tap may close the picker and delete the grid
    onTap(_cells[at]);
}

// ---- Picker ---------------------------------------------------------------------------------------

struct EmojiStatusPicker::Shape {
    // These fields mirror what _rebuild reads from the state. A new input to _rebuild must be
    // added here too, or a change to it alone will not reach the picker.
    QString status;
    QList<CustomEmoji> custom;
    QStringList recent;
    qint64 localeVersion = 0;
    bool operator==(const Shape &) const = default;
};

const QStringList &EmojiStatusPicker::popularGlyphs() {
    // Built once on the first call and kept until the program ends, so a reference can be
    // returned. Selection compares whole strings, so the heart's trailing U+FE0F, which asks for
    // the emoji form, is part of the status it sets.
    static const QStringList glyphs = {
        QStringLiteral("😎"),    QStringLiteral("🔥"),    QStringLiteral("💜"),
        QStringLiteral("✨"),    QStringLiteral("🚀"),    QStringLiteral("🎧"),
        QStringLiteral("💻"),    QStringLiteral("📚"),    QStringLiteral("😴"),
        QStringLiteral("☕"),    QStringLiteral("🎮"),    QStringLiteral("🌙"),
        QStringLiteral("⚡"),    QStringLiteral("🥳"), QStringLiteral("\u2764\uFE0F"),
        QStringLiteral("👑"),    QStringLiteral("🍀"),    QStringLiteral("🎯"),
        QStringLiteral("💡"),    QStringLiteral("🌈"),    QStringLiteral("🤫"),
        QStringLiteral("🫡"), QStringLiteral("🧠"), QStringLiteral("🎨"),
    };
    return glyphs;
}

// Creates the widgets and connects them, leaving sizes and positions to _layoutPanel and the
// captions' texts to _rebuild. The two subscriptions come last because their callbacks reach the
// title, captions, grids and remove button, which must exist by then.
EmojiStatusPicker::EmojiStatusPicker(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("EmojiStatusPicker"));
    _column = new QWidget;
    _column->setAttribute(Qt::WA_TranslucentBackground);
    const ThemeTokens &t = *state.tokens();
    _panel = new GlassPanel(GlassPanelArgs{.color = t.panelStrong,
                                           .radius = emojim::kPanelRadius,
                                           .borderColor = t.borderHi,
                                           .shadows = t.bigShadow,
                                           .clip = true},
                            _column, this);
    _panel->setObjectName(QStringLiteral("EmojiStatusPanel"));

    _title = statusCaptionLabel(_column, "EmojiStatusTitle");
    auto *cross =
        new SvgIcon(SvgIconArgs{.path = kStatusCrossPath, .size = emojim::kCloseIcon, .color = t.dim}, nullptr);
    auto *close = new HoverButton(cross,
                                  HoverButtonArgs{.onTap =
                                                      [guard = QPointer<AppState>(&state)] {
                                                          if (guard) guard->closeEmojiStatusPicker();
                                                      },
                                                  .hover = t.hover,
                                                  .radius = emojim::kCloseButton / 2,
                                                  .width = emojim::kCloseButton,
                                                  .height = emojim::kCloseButton},
                                  _column);
    close->setObjectName(QStringLiteral("EmojiStatusClose"));
    close->setAccessibleName(l10n::tr("Закрыть"));

    _scroll = new QScrollArea(_column);
    _scroll->setObjectName(QStringLiteral("EmojiStatusBody"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _scroll->viewport()->setAutoFillBackground(false);
    _body = new QWidget;
    _body->setAttribute(Qt::WA_TranslucentBackground);
    _scroll->setWidget(_body);
    _body->setAutoFillBackground(false);  // setWidget turned it on; the panel shows through
    // The order of the names fixes the indexes used elsewhere: 0 is custom, 1 recent, 2 popular.
    for (const char *name : {"EmojiStatusCustomCaption", "EmojiStatusRecentCaption", "EmojiStatusPopularCaption"})
        _captions.append(statusCaptionLabel(_body, name));
    QPointer<AppState> guard(&state);
    const auto choose = [guard](StatusCell cell) {
        if (!guard) return;
        AppState &s = *guard;
        if (cell.kind == StatusCell::Kind::add) {
            s.openEmojiCreate();  // over the picker, which stays
            // Falling through would set the add cell's empty status and close the picker.
            return;
        }
        s.setEmojiStatus(cell.status);
        s.closeEmojiStatusPicker();
    };
    _custom = new EmojiStatusGrid(state, QStringLiteral("EmojiStatusCustomGrid"), _body);
    _recent = new EmojiStatusGrid(state, QStringLiteral("EmojiStatusRecentGrid"), _body);
    _popular = new EmojiStatusGrid(state, QStringLiteral("EmojiStatusPopularGrid"), _body);
    for (EmojiStatusGrid *grid : {_custom, _recent, _popular}) grid->setOnTap(choose);
    _remove = new RemoveStatusButton(state, _column);

    // Panel, cross and button were built with copies of token values, so each must be handed fresh
    // ones when the theme changes. The cross and the button are captured as plain pointers and
    // must not be replaced while this callback is in use.
    watchTokens(this, state, [this, cross, close](const ThemeTokens &tk) {
        _panel->setArgs(GlassPanelArgs{.color = tk.panelStrong,
                                       .radius = emojim::kPanelRadius,
                                       .borderColor = tk.borderHi,
                                       .shadows = tk.bigShadow,
                                       .clip = true});
        SvgIconArgs icon = cross->args();
        icon.color = tk.dim;
        cross->setArgs(icon);
        // These args are built from nothing, so the tap handler has to be given again; leaving it
        // out would pass an empty one.
        HoverButtonArgs args{.onTap =
                                 [guard = QPointer<AppState>(&_state)] {
                                     if (guard) guard->closeEmojiStatusPicker();
                                 },
                             .hover = tk.hover,
                             .radius = emojim::kCloseButton / 2,
                             .width = emojim::kCloseButton,
                             .height = emojim::kCloseButton};
        close->setArgs(std::move(args));
        QPalette text = _title->palette();
        text.setColor(QPalette::WindowText, tk.text);
        _title->setPalette(text);
        _title->setFont(ts(tk.text, {.size = emojim::kTitleSize * tk.fontScale, .weight = 700}).font());
        for (QLabel *caption : _captions) {
            QPalette faint = caption->palette();
            faint.setColor(QPalette::WindowText, tk.faint);
            caption->setPalette(faint);
            caption->setFont(ts(tk.faint, {.size = emojim::kCaptionSize * tk.fontScale, .weight = 600}).font());
        }
    });
    observeSlice(
        this, &state,
        [](const AppState &s) {
            // The recent list is cut to the shown length, so a change further down leaves the
            // Shape equal. The same cut is made in _rebuild and the two must agree.
            return Shape{.status = s.appearance.emojiStatus,
                         .custom = s.stickerState.customEmojis,
                         .recent = s.mediaSend.recentEmoji.mid(0, emojim::kRecentShown),
                         .localeVersion = s.language.localeVersion};
        },
        [this](const Shape &) { _rebuild(); });
}

QWidget *EmojiStatusPicker::panel() const { return _panel; }
QWidget *EmojiStatusPicker::recentCaption() const { return _captions.value(1); }

// Refills texts, cells and visibility from the state, then lays out. Visibility has to be settled
// before _layoutPanel, which skips hidden sections and reserves no room for a hidden remove
// button.
void EmojiStatusPicker::_rebuild() {
    const QString status = _state.appearance.emojiStatus;
    _title->setText(l10n::tr("Эмодзи-статус"));
    _captions[0]->setText(l10n::tr("Мои эмодзи"));
    _captions[1]->setText(l10n::tr("Недавние"));
    _captions[2]->setText(l10n::tr("Популярные"));

    QList<StatusCell> custom;
    for (const CustomEmoji &emoji : _state.stickerState.customEmojis) {
        const QString value = emojistatus::customStatus(emoji.id);
        custom.append(StatusCell{.kind = StatusCell::Kind::custom,
                                 .glyph = {},
                                 .sticker = statusStickerOfEmoji(emoji),
                                 .status = value,
                                 .selected = status == value});
    }
    // The add cell goes last, after however many emoji there are, so this grid has at least one
    // cell and its section shows even with no custom emoji.
    custom.append(
        StatusCell{.kind = StatusCell::Kind::add, .glyph = {}, .sticker = {}, .status = {}, .selected = false});
    _custom->setCells(std::move(custom));
    const auto glyphCells = [&status](const QStringList &glyphs) {
        QList<StatusCell> cells;
        for (const QString &glyph : glyphs)
            cells.append(StatusCell{.kind = StatusCell::Kind::glyph,
                                    .glyph = glyph,
                                    .sticker = {},
                                    .status = glyph,
                                    .selected = status == glyph});
        return cells;
    };
    const QStringList recent = _state.mediaSend.recentEmoji.mid(0, emojim::kRecentShown);
    _recent->setCells(glyphCells(recent));
    _popular->setCells(glyphCells(popularGlyphs()));
    // Caption and grid are hidden together: place() tests just the grid, so a caption left visible
    // would stay at its old position.
    _captions[1]->setVisible(!recent.isEmpty());
    _recent->setVisible(!recent.isEmpty());
    _remove->setVisible(!status.isEmpty());
    _layoutPanel();
}

void EmojiStatusPicker::_layoutPanel() {
    // panelRect is the visible panel inside a larger widget that has room for shadows, and the
    // margins are what lies around it. If the widget is 440 wide and the rectangle spans 20 to
    // 420, both side margins are 20.
    const QRectF frame = _panel->panelRect();
    const QMarginsF shadows(frame.left(), frame.top(), _panel->width() - frame.right(),
                            _panel->height() - frame.bottom());
    const double w = std::max(0.0, std::min(emojim::kPanelMaxWidth, width() - 2 * emojim::kWindowMargin));
    const double inner = std::max(0.0, w - 2 * emojim::kPanelPad - 2 * GlassPanel::kBorderWidth);

    // The body: each section's caption over its grid.
    double y = 0;
    const auto place = [&](QLabel *caption, EmojiStatusGrid *grid) {
        // isVisibleTo looks at whether the grid itself was hidden. isVisible would be false for
        // everything before the picker is first shown, and an early layout would place nothing.
        if (!grid->isVisibleTo(_body)) return;
        caption->setGeometry(0, int(y), int(inner), int(emojim::kCaptionHeight));
        y += emojim::kCaptionHeight;
        const double h = grid->heightFor(inner);
        grid->setGeometry(0, int(y), int(inner), int(std::ceil(h)));
        y += h + emojim::kSectionGap;
    };
    place(_captions[0], _custom);
    place(_captions[1], _recent);
    place(_captions[2], _popular);
    // Each placed section adds a gap after itself, and the last one is taken off. With captions of
    // 20, grids of 100 and 150 and gaps of 12, y ends at 314 and the body is 302 high.
    const double bodyH = std::max(0.0, y - emojim::kSectionGap);
    _body->setFixedSize(int(inner), int(std::ceil(bodyH)));

    const bool removable = _remove->isVisibleTo(_column);
    const double chrome = emojim::kPanelPad + emojim::kHeaderHeight + emojim::kPanelPad +
                          (removable ? emojim::kSectionGap + emojim::kRemoveHeight : 0);
    const double maxH = std::max(0.0, std::min(emojim::kPanelMaxHeight, height() - 2 * emojim::kWindowMargin));
    // The panel fits its content until it meets maxH, then the body scrolls. With chrome 120,
    // borders of 1 and maxH 480, a body of 200 gives h 322 and scrollH 200; a body of 500 gives
    // 480 and 358.
    const double h = std::min(maxH, chrome + bodyH + 2 * GlassPanel::kBorderWidth);
    const double scrollH = std::max(0.0, h - chrome - 2 * GlassPanel::kBorderWidth);

    const QRectF panel((width() - w) / 2, (height() - h) / 2, w, h);
    // The margins are added back so that the visible panel lands on the computed rectangle with
    // its shadow around it. toAlignedRect rounds outwards, so no fraction of the shadow is cut
    // off.
    _panel->setGeometry(panel.marginsAdded(shadows).toAlignedRect());
    _title->setGeometry(int(emojim::kPanelPad), int(emojim::kPanelPad), int(inner - emojim::kCloseButton - 8),
                        int(emojim::kHeaderHeight));
    // The close button has no member of its own and is found by its object name, which must match
    // the one set in the constructor.
    if (auto *close = _column->findChild<HoverButton *>(QStringLiteral("EmojiStatusClose")))
        close->setGeometry(int(emojim::kPanelPad + inner - emojim::kCloseButton),
                           int(emojim::kPanelPad + (emojim::kHeaderHeight - emojim::kCloseButton) / 2),
                           int(emojim::kCloseButton), int(emojim::kCloseButton));
    const double top = emojim::kPanelPad + emojim::kHeaderHeight;
    // The scroll bar may take room from the body; the body keeps its width and scrolls instead.
    _scroll->setGeometry(int(emojim::kPanelPad), int(top), int(inner + (bodyH > scrollH ? 10 : 0)), int(scrollH));
    if (removable)
        _remove->setGeometry(int(emojim::kPanelPad), int(top + scrollH + emojim::kSectionGap), int(inner),
                             int(emojim::kRemoveHeight));
}

void EmojiStatusPicker::resizeEvent(QResizeEvent *) { _layoutPanel(); }

void EmojiStatusPicker::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), _state.tokens()->scrim);
}

// The panel's geometry includes its shadow margins, so a press on the shadow does not count as one
// on the scrim.
void EmojiStatusPicker::mousePressEvent(QMouseEvent *event) {
    _scrimPressed = event->button() == Qt::LeftButton && !_panel->geometry().contains(event->position().toPoint());
    event->accept();
}

void EmojiStatusPicker::mouseReleaseEvent(QMouseEvent *event) {
    // Both ends of the click must be off the panel, so a drag that starts on the panel and ends
    // outside leaves the picker open.
    const bool tap = _scrimPressed && !_panel->geometry().contains(event->position().toPoint());
    _scrimPressed = false;
    event->accept();
    if (tap) _state.closeEmojiStatusPicker();
}

QWidget *makeEmojiStatusPicker(AppState &state, QWidget *parent) { return new EmojiStatusPicker(state, parent); }
