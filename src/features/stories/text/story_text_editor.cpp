/*
 * Builds and runs a full-size overlay in which one story text element is typed and styled. The
 * controls change four members (style, alignment, box colour, text colour); _apply pushes these
 * into the field's font, palette and block formats, and _layout then sizes the box to the text and
 * stacks the control rows from the bottom edge. Control looks and the field's box read the same
 * members when drawn, so a change needs a repaint but no copying. The editor ends once, through
 * either the done or the cancel callback, and leaves its own removal to the owner of those
 * callbacks.
 */
#include "features/stories/text/story_text_editor.h"

#include "features/stories/creator/story_creator_kit.h"
#include "features/stories/story_tokens.h"
#include "l10n/l10n.h"
#include "theme/fixed_tokens.h"

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

namespace story_text_editor {

// Pixel measures for _layout, except the box radius, which the box's painting uses, and the line
// height, which is a percentage used by both _apply and _layout; the two must agree or the box no
// longer fits the text.
constexpr int kSide = 16;
constexpr int kTopBar = 56;
constexpr int kCloseSide = 38;
constexpr int kChipHeight = 30;
constexpr int kAlignSide = 34;
constexpr int kSwatchSide = 28;
constexpr int kRowGap = 12;
constexpr int kItemGap = 8;
constexpr int kBoxPadX = 14;
constexpr int kBoxPadY = 8;
constexpr double kBoxRadius = 12;
constexpr double kLineHeightPercent = 130;

// Runs parallel to kAlignKeys: the same index gives a button its icon and its key.
const char *const kAlignIcons[] = {"M4 6h16M4 10h10M4 14h16M4 18h10", "M4 6h16M7 10h10M4 14h16M7 18h10",
                                   "M4 6h16M10 10h10M4 14h16M10 18h10"};
const char *const kAlignKeys[] = {"left", "center", "right"};
const char *const kNoBoxIcon = "M12 3a9 9 0 1 0 0 18 9 9 0 1 0 0-18zM5.6 5.6l12.8 12.8";
// In the order of storyTextStyleKeys(), since the chips take key and label by one index; a style
// added there needs a label here.
const char *const kStyleLabels[] = {"Жирный", "Обычный", "Классический", "Моноширинный", "Курсив"};

// Keeps the low 32 bits and reads them as alpha, red, green, blue: 4278190080 is 0xFF000000,
// opaque black.
QColor argb(qint64 value) { return QColor::fromRgba(QRgb(quint32(value))); }

// The field's box: the box colour with rounded corners, nothing without one.
class FieldBox : public QWidget {
public:
    FieldBox(const qint64 &color, QWidget *parent)
        : QWidget(parent),
          _color(color) {}

protected:
    void paintEvent(QPaintEvent *) override {
        if (_color == 0) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kBoxRadius, kBoxRadius);
        p.fillPath(path, argb(_color));
    }

private:
    // A reference to the editor's own box colour, so a new colour shows at the next repaint; the
    // variable must outlive any painting of this widget.
    const qint64 &_color;
};

}  // namespace story_text_editor

const QList<qint64> &storyTextColors() {
    static const QList<qint64> colors = {4294967295, 4278190080, 4294925420, 4294939904,
                                         4294956288, 4281648985, 4278221567, 4283979478};
    return colors;
}

// Puts 0, the value for no box, ahead of the text colours, which gives nine entries with "no box"
// at index 0.
QList<qint64> storyBoxColors() {
    QList<qint64> colors{0};
    colors += storyTextColors();
    return colors;
}

const QStringList &storyTextStyleKeys() {
    static const QStringList keys = {QStringLiteral("bold"), QStringLiteral("regular"), QStringLiteral("serif"),
                                     QStringLiteral("mono"), QStringLiteral("cursive")};
    return keys;
}

// The "regular" key and any unknown one fall through to the default family at 28 px and weight
// 500. The other branches change just what differs: "mono", for instance, keeps the weight but
// drops to 24 px. Sizes are in pixels, so they do not vary with the screen's DPI.
QFont storyEditingFont(const QString &style) {
    QFont font;
    double size = 28;
    int weight = 500;
    if (style == u"bold") {
        weight = 900;
        size = 32;
    } else if (style == u"serif") {
        font.setFamilies({QStringLiteral("Georgia")});
        font.setStyleHint(QFont::Serif);
        weight = 600;
    } else if (style == u"mono") {
        font.setFamilies({QStringLiteral("Courier")});
        font.setStyleHint(QFont::TypeWriter);
        size = 24;
    } else if (style == u"cursive") {
        font.setFamilies({QStringLiteral("Brush Script MT")});
        font.setStyleHint(QFont::Cursive);
        size = 30;
    }
    font.setPixelSize(int(size));
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Pasted or dropped content goes in as plain text, without its formatting; content that has no
// text is ignored.
void StoryTextField::insertFromMimeData(const QMimeData *source) {
    if (source && source->hasText()) insertPlainText(source->text());
}

StoryTextEditor::StoryTextEditor(std::optional<StoryTextElement> initial, std::function<void(StoryTextElement)> onDone,
                                 std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent),
      _initial(std::move(initial)),
      _onDone(std::move(onDone)),
      _onCancel(std::move(onCancel)) {
    namespace ed = story_text_editor;
    using story_kit::ControlLook;
    using story_kit::StoryControl;
    setObjectName(QStringLiteral("storyTextEditor"));
    // Without an initial element these members keep the values they were constructed with.
    if (_initial) {
        _style = _initial->style;
        _align = _initial->align;
        _bgColor = _initial->bgColor;
        _textColor = _initial->textColor;
    }

    _close = new StoryControl(
        [] {
            return ControlLook{.fill = story_tokens::roundRest(),
                               .text = QStringLiteral("✕"),
                               .textColor = fixed::kOnColor,
                               .textPx = 16};
        },
        [this] { cancel(); }, this);
    _close->setObjectName(QStringLiteral("story-text-close"));
    _close->setAccessibleName(l10n::tr("Закрыть"));
    _doneButton = new StoryControl(
        [] {
            return ControlLook{.fill = story_tokens::editorBlue(),
                               .text = l10n::tr("Готово"),
                               .textColor = fixed::kOnColor,
                               .textPx = 14};
        },
        [this] { _done(); }, this);
    _doneButton->setObjectName(QStringLiteral("story-text-done"));

    // Passes the member by reference, so setBoxColor needs no call into the box beyond a repaint.
    _box = new ed::FieldBox(_bgColor, this);
    _field = new StoryTextField(_box);
    _field->setObjectName(QStringLiteral("story-text-field"));
    _field->setFrameShape(QFrame::NoFrame);
    _field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _field->viewport()->setAutoFillBackground(false);
    _field->setAutoFillBackground(false);
    _field->setStyleSheet(QStringLiteral("background: transparent;"));
    // With no document margin, the width and height that _layout works out belong to the text
    // alone.
    _field->document()->setDocumentMargin(0);
    // The text is set before textChanged is connected, because the handler runs _layout, which
    // indexes strips and chips that do not exist yet. The _apply call at the end of the
    // constructor formats this text.
    if (_initial) _field->setPlainText(_initial->text);
    connect(_field, &QPlainTextEdit::textChanged, this, [this] {
        _apply();
        _layout();
    });

    // Strip indices are fixed and shared with _layout: 0 holds styles, 1 alignment, 2 box colours
    // and 3 text colours, which is also their order from top to bottom.
    for (int i = 0; i < 4; ++i) {
        auto *strip = new QScrollArea(this);
        strip->setFrameShape(QFrame::NoFrame);
        strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip->setWidgetResizable(false);
        strip->viewport()->setAutoFillBackground(false);
        auto *row = new QWidget;
        strip->setWidget(row);
        row->setAutoFillBackground(false);
        _strips.append(strip);
    }
    for (int i = 0; i < storyTextStyleKeys().size(); ++i) {
        const QString key = storyTextStyleKeys()[i];
        // The look is a callback that compares with the current _style, so the chip stores no
        // selected state that could fall out of step with the member. The rows below work the same
        // way.
        auto *chip = new StoryControl(
            [this, key, i] {
                const bool on = _style == key;
                return ControlLook{.fill = on ? story_tokens::editorBlue() : story_tokens::editorRest(),
                                   .radius = 15,
                                   .text = l10n::tr(ed::kStyleLabels[i]),
                                   .textColor = fixed::kOnColor,
                                   .textPx = 13};
            },
            [this, key] { setStyleKey(key); }, _strips[0]->widget());
        chip->setObjectName(QStringLiteral("story-text-style-") + key);
        _styleChips.append(chip);
    }
    for (int i = 0; i < 3; ++i) {
        const QString key = QLatin1String(ed::kAlignKeys[i]);
        auto *button = new StoryControl(
            [this, key, i] {
                const bool on = _align == key;
                return ControlLook{.fill = on ? story_tokens::editorBlue() : story_tokens::editorRest(),
                                   .textColor = fixed::kOnColor,
                                   .icon = QLatin1String(ed::kAlignIcons[i]),
                                   .iconPx = 18};
            },
            [this, key] { setAlignKey(key); }, _strips[1]->widget());
        button->setObjectName(QStringLiteral("story-text-align-") + key);
        button->setAccessibleName(key);
        _alignButtons.append(button);
    }
    const QList<qint64> boxes = storyBoxColors();
    for (int i = 0; i < boxes.size(); ++i) {
        const qint64 color = boxes[i];
        auto *swatch = new StoryControl(
            [this, color] {
                const bool on = _bgColor == color;
                // The "no box" swatch has no fill and shows an icon instead, as its value 0 would
                // be a fully transparent colour.
                return ControlLook{.fill = color == 0 ? QColor() : ed::argb(color),
                                   .ring = on ? story_tokens::editorBlue() : story_tokens::editorRest(),
                                   .ringPx = on ? 3.0 : 1.5,
                                   .textColor = fixed::kOnColor,
                                   .icon = color == 0 ? QLatin1String(ed::kNoBoxIcon) : QString(),
                                   .iconPx = 16};
            },
            [this, color] { setBoxColor(color); }, _strips[2]->widget());
        swatch->setObjectName(QStringLiteral("story-text-box-%1").arg(i));
        _boxSwatches.append(swatch);
    }
    for (int i = 0; i < storyTextColors().size(); ++i) {
        const qint64 color = storyTextColors()[i];
        auto *swatch = new StoryControl(
            [this, color] {
                const bool on = _textColor == color;
                return ControlLook{.fill = ed::argb(color),
                                   .ring = on ? story_tokens::editorBlue() : story_tokens::editorRest(),
                                   .ringPx = on ? 3.0 : 1.5};
            },
            [this, color] { setTextColor(color); }, _strips[3]->widget());
        swatch->setObjectName(QStringLiteral("story-text-color-%1").arg(i));
        _textSwatches.append(swatch);
    }
    // No layout is run here; resizeEvent does it once the editor has its size.
    _apply();
}

// The side padding exists for a visible box alone, so text without one can use the full width
// between the side margins.
int StoryTextEditor::boxMargin() const { return _bgColor == 0 ? 0 : story_text_editor::kBoxPadX; }

// The flag is raised before the callback, so a second tap, or a call made from within the
// callback, does nothing. _done shares the flag, so at most one of the two callbacks runs, and it
// runs once.
void StoryTextEditor::cancel() {
    if (_finished) return;
    _finished = true;
    if (_onCancel) _onCancel();
}

void StoryTextEditor::_done() {
    if (_finished) return;
    // Leading and trailing white space goes, line breaks included; breaks inside stay.
    QString text = _field->toPlainText();
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text[from].isSpace()) ++from;
    while (to > from && text[to - 1].isSpace()) --to;
    // For two spaces, "hi", a space and a line break, from stops at 2 and to at 4, which leaves
    // "hi". In text that is all white space the two meet and the result is empty.
    text = text.mid(from, to - from);
    // Empty text counts as cancelling. _finished must still be false at this point, or cancel()
    // would return without calling back.
    if (text.isEmpty()) {
        cancel();
        return;
    }
    StoryTextElement element;
    // Place, scale and rotation are not edited here, so an existing element's values are carried
    // over; a new element keeps the defaults of StoryTextElement.
    if (_initial) {
        element.x = _initial->x;
        element.y = _initial->y;
        element.scale = _initial->scale;
        element.rotation = _initial->rotation;
    }
    element.text = text;
    element.align = _align;
    element.style = _style;
    element.bgColor = _bgColor;
    element.textColor = _textColor;
    _finished = true;
    if (_onDone) _onDone(element);
}

// The key is not checked: an unknown one gets the default font and highlights no chip. The new
// font changes the text's measures, so _layout has to follow _apply.
void StoryTextEditor::setStyleKey(const QString &style) {
    _style = style;
    _apply();
    _layout();
}

void StoryTextEditor::setAlignKey(const QString &align) {
    _align = align;
    _apply();
    _layout();
}

// A switch between 0 and a colour changes the padding around the field, hence the new layout.
void StoryTextEditor::setBoxColor(qint64 color) {
    _bgColor = color;
    _apply();
    _layout();
}

// Colour does not affect the text's size, so a repaint through _apply is enough.
void StoryTextEditor::setTextColor(qint64 color) {
    _textColor = color;
    _apply();
}

// Brings the field in line with the four members. It runs after each edit as well as after each
// setter, so it compares font, alignment and block formats first and leaves alone what already
// matches.
void StoryTextEditor::_apply() {
    QFont font = storyEditingFont(_style);
    if (_field->font() != font) _field->setFont(font);
    QPalette palette = _field->palette();
    palette.setColor(QPalette::Text, story_text_editor::argb(_textColor));
    // The base stays transparent so that the box painted behind the field shows through.
    palette.setColor(QPalette::Base, Qt::transparent);
    _field->setPalette(palette);
    QTextOption option = _field->document()->defaultTextOption();
    // Any key other than "left" or "right" is centred.
    const Qt::Alignment align = _align == u"left"    ? Qt::AlignLeft
                                : _align == u"right" ? Qt::AlignRight
                                                     : Qt::AlignHCenter;
    if (option.alignment() != align) {
        option.setAlignment(align);
        _field->document()->setDefaultTextOption(option);
    }
    // The line height applies to every block; only blocks that differ are touched, so typing
    // does not loop through textChanged.
    const QSignalBlocker blocker(_field);
    for (QTextBlock block = _field->document()->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        // Alignment is compared too, because it can change while the line height stays the same. A
        // block that fails any of the three tests gets both settings again.
        if (format.lineHeightType() == QTextBlockFormat::ProportionalHeight &&
            format.lineHeight() == story_text_editor::kLineHeightPercent && format.alignment() == align)
            continue;
        format.setLineHeight(story_text_editor::kLineHeightPercent, QTextBlockFormat::ProportionalHeight);
        format.setAlignment(align);
        QTextCursor cursor(block);
        cursor.setBlockFormat(format);
    }
    // The controls are not told which value changed, so all of them repaint and work out their
    // highlight anew.
    for (QWidget *w : findChildren<story_kit::StoryControl *>()) w->update();
    _box->update();
}

// Places everything from the current size, text and style. Rows are stacked upwards: at height 800
// the text colours start at 756, the box colours at 716, alignment at 670 and styles at 628. The
// panel then begins at 616, and the field gets the 560 px between the 56 px bar and there.
void StoryTextEditor::_layout() {
    namespace ed = story_text_editor;
    const int w = width();
    const int h = height();
    _close->setGeometry(ed::kSide, (ed::kTopBar - ed::kCloseSide) / 2, ed::kCloseSide, ed::kCloseSide);
    const QSize doneSize(_doneButton->sizeHint().width() + 12, 34);
    _doneButton->setGeometry(w - ed::kSide - doneSize.width(), (ed::kTopBar - doneSize.height()) / 2, doneSize.width(),
                             doneSize.height());

    // The bottom panel, rows from the bottom up, each centred (cut off at the sides when wider).
    // A row that does not fit scrolls sideways in its strip (the wheel or a trackpad moves it).
    auto centreRow = [w](QScrollArea *strip, const QList<story_kit::StoryControl *> &items, int y, QSize fixed) {
        int total = 0;
        // An invalid size means that each item takes its own hinted width, as the style chips do.
        // Every item adds a gap, so the one after the last is taken off below.
        for (auto *item : items) total += (fixed.isValid() ? fixed.width() : item->sizeHint().width()) + ed::kItemGap;
        total -= ed::kItemGap;
        const int height = fixed.isValid() ? fixed.height() : ed::kChipHeight;
        // The row is at least as wide as the strip, which centres short rows. Nine 28 px swatches
        // with 8 px gaps make 316: at width 360 they start at x = 22, while at 320 the row grows
        // to 348, starts at 16 and scrolls.
        const int inner = std::max(total + 2 * ed::kSide, w);
        strip->widget()->resize(inner, height);
        strip->setGeometry(0, y, w, height);
        int x = (inner - total) / 2;
        for (auto *item : items) {
            const QSize size = fixed.isValid() ? fixed : QSize(item->sizeHint().width(), ed::kChipHeight);
            item->setGeometry(x, 0, size.width(), size.height());
            x += size.width() + ed::kItemGap;
        }
    };
    int y = h - ed::kSide - ed::kSwatchSide;
    centreRow(_strips[3], _textSwatches, y, QSize(ed::kSwatchSide, ed::kSwatchSide));
    y -= ed::kRowGap + ed::kSwatchSide;
    centreRow(_strips[2], _boxSwatches, y, QSize(ed::kSwatchSide, ed::kSwatchSide));
    y -= ed::kRowGap + ed::kAlignSide;
    centreRow(_strips[1], _alignButtons, y, QSize(ed::kAlignSide, ed::kAlignSide));
    y -= ed::kRowGap + ed::kChipHeight;
    centreRow(_strips[0], _styleChips, y, QSize());
    // Brings the chosen chip into view when the row is wider than the window; a style outside the
    // list gives -1 and is skipped.
    if (const qsizetype chosen = storyTextStyleKeys().indexOf(_style); chosen >= 0)
        _strips[0]->ensureWidgetVisible(_styleChips[chosen], ed::kSide, 0);
    const int panelTop = y - ed::kRowGap;

    // The field between the bar and the panel, as large as its text.
    const int margin = boxMargin();
    // Never below 40, since std::clamp further down needs its upper bound to be no less than its
    // lower one. At width 360 the limit is 300 with a box and 328 without.
    const int maxText = std::max(40, w - 2 * ed::kSide - 2 * margin);
    QTextDocument *doc = _field->document();
    const QFontMetrics metrics(_field->font());
    int widest = 0;
    for (const QString &line : _field->toPlainText().split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // The longest unwrapped line plus some slack, so it does not wrap at its own measured width.
    // Empty text still leaves a field of at least 40 px.
    const int ideal = std::clamp(widest + metrics.averageCharWidth() + 4, 40, maxText);
    // The width must be set before the document is measured, because it decides where lines wrap
    // and so how many there are.
    doc->setTextWidth(ideal);
    // The plain-text layout measures its height in lines (wrapped ones included).
    const double lines = std::max(1.0, doc->documentLayout()->documentSize().height());
    // Turns lines into pixels with the same 130 % that _apply gives the blocks: two lines at a
    // spacing of 33 give 85.8, rounded up to 86, plus 4, so 90.
    const int textHeight = int(std::ceil(lines * metrics.lineSpacing() * ed::kLineHeightPercent / 100.0)) + 4;
    const int padY = _bgColor == 0 ? 0 : ed::kBoxPadY;
    const int available = panelTop - ed::kTopBar;
    // A 90 px text in a coloured box makes it 110 high. Text too tall for the gap is capped at the
    // available height, and the field then scrolls inside without showing a bar.
    const QSize boxSize(ideal + 2 * margin, std::min(available, textHeight + 2 * padY + 4));
    _box->setGeometry((w - boxSize.width()) / 2, ed::kTopBar + (available - boxSize.height()) / 2, boxSize.width(),
                      boxSize.height());
    _field->setGeometry(margin, padY, ideal, boxSize.height() - 2 * padY);
}

// The focus and the jump to the end happen on the first show alone, so hiding and showing the
// editor again leaves the caret where it was. The timer is bound to the editor and does not fire
// after its destruction.
void StoryTextEditor::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_shownOnce) return;
    _shownOnce = true;
    // The field takes the keyboard once the editor is on screen, so the user can type at once.
    QTimer::singleShot(0, this, [this] {
        _field->setFocus(Qt::OtherFocusReason);
        _field->moveCursor(QTextCursor::End);
    });
}

void StoryTextEditor::resizeEvent(QResizeEvent *) { _layout(); }

void StoryTextEditor::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), story_tokens::editorBackdrop());
}

// Accepting the press also keeps it from travelling on to the parent widget.
void StoryTextEditor::mousePressEvent(QMouseEvent *event) {
    // Taps on the backdrop stay in the editor and put the keyboard back into the field.
    event->accept();
    _field->setFocus(Qt::MouseFocusReason);
}
