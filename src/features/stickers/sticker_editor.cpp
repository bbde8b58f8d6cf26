/*
 * Lets the user stack photo and text layers on a square canvas and turns them into a PNG file. The
 * canvas and the dialog share one layer list and one selected index: drags, sliders and the text
 * field change the selected layer in place and repaint, while adding, selecting, deleting or
 * reordering layers ends in refresh(), which rebuilds the controls when their key differs. Photo,
 * font and save work runs in coroutines that check after waiting whether the dialog still exists.
 * run() opens the dialog, waits for it to finish and then reads the file that saving left behind.
 */
#include "features/stickers/sticker_editor.h"

#include "features/chat/file_intake.h"
#include "features/stickers/sticker_fonts.h"
#include "features/stickers/sticker_making_tokens.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "util/log.h"
#include "util/text_style.h"
#include "widgets/kit_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Width of the scroll area. The dialog is 32 wider, for the 16 px margins on both sides.
constexpr int kEditorWidth = 410;
constexpr double kMaxCanvas = 300;

struct TextColour {
    QColor colour;
    const char *tip;
};

// Holds untranslated texts; the translation is looked up when the colour dots are built.
const TextColour kTextColours[] = {
    {sticker_making_tokens::kTextWhite, "Белый"},
    {sticker_making_tokens::kTextBlack, "Чёрный"},
    {sticker_making_tokens::kTextRed, "Красный"},
    {sticker_making_tokens::kTextBlue, "Синий"},
};

// Each text is spelled out as an argument of tr(). Whatever matches none of the first three
// becomes "Синий", so a further colour in the table needs its own branch here.
QString colourTip(const char *tip) {
    const QString text = QString::fromUtf8(tip);
    if (text == u"Белый"_s) return l10n::tr("Белый");
    if (text == u"Чёрный"_s) return l10n::tr("Чёрный");
    if (text == u"Красный"_s) return l10n::tr("Красный");
    return l10n::tr("Синий");
}

}  // namespace

// ---- The canvas -------------------------------------------------------------------------------

namespace sticker_editor {

Preview::Preview(StickerEditor &editor, QWidget *parent)
    : QWidget(parent),
      _editor(editor) {
    setObjectName(u"StickerPreview"_s);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The canvas is square and never wider than the widget: a width of 400 gives 300, a width of 240
// gives 240.
double Preview::side() const { return std::min<double>(kMaxCanvas, width()); }
QSize Preview::sizeHint() const { return {int(kMaxCanvas), int(kMaxCanvas)}; }
int Preview::heightForWidth(int width) const { return int(std::min<double>(kMaxCanvas, width)); }

void Preview::paintCheckerboard(QPainter &p, double side) {
    // A side of 300 gives cells of 18.75 px. The extra half pixel on each cell overlaps the next
    // one, so that fractional edges leave no seams.
    const double cell = side / 16;
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            p.fillRect(QRectF(c * cell, r * cell, cell + 0.5, cell + 0.5),
                       (r + c) % 2 == 1 ? sticker_making_tokens::kCheckerLight : sticker_making_tokens::kCheckerDark);
}

void Preview::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const double s = side();
    // Centres the canvas: at width 400 and side 300 it starts 50 px from the left.
    p.translate((width() - s) / 2, 0);
    paintCheckerboard(p, s);
    // Comes after the checkerboard, which is measured in widget pixels; the layers are painted in
    // canvas units, so at side 300 one unit is about 0.59 px.
    p.scale(s / sticker_layers::kCanvas, s / sticker_layers::kCanvas);
    paintSticker(p, _editor.layers());
}

void Preview::mousePressEvent(QMouseEvent *event) {
    // A press anywhere on the widget starts the drag, whichever layer lies under the pointer; the
    // chips decide what is selected.
    if (event->button() == Qt::LeftButton && _editor.selected() >= 0) _last = event->position();
}

void Preview::mouseMoveEvent(QMouseEvent *event) {
    if (!_last || _editor.selected() < 0) return;
    // Measured from the previous event, not from the press, so each move adds a small step. It is
    // in widget pixels, which is why the side goes along with it.
    const QPointF delta = event->position() - *_last;
    _last = event->position();
    const double s = side();
    _editor.changeSelected([&](StickerLayer &layer) { dragStickerLayer(layer, delta, s); });
}

void Preview::mouseReleaseEvent(QMouseEvent *) { _last.reset(); }

QCoro::Task<std::optional<MediaFile>> run(AppState &state, QPointer<QWidget> parent, std::optional<MediaFile> initial) {
    if (!parent) co_return std::nullopt;
    // The parent's window owns the dialog and may delete it during the wait, hence the guarded
    // pointer.
    QPointer<StickerEditor> editor = new StickerEditor(state, std::move(initial), parent->window());
    editor->open();
    // Resumes on both accepting and rejecting; the two are told apart by whether a file was
    // stored.
    co_await qCoro(editor.data(), &QDialog::finished);
    if (!editor) co_return std::nullopt;
    // This is the editor's own result(), which hides the integer code of QDialog. It is copied
    // before the dialog is given up for deletion.
    std::optional<MediaFile> result = editor->result();
    editor->deleteLater();
    // The dialog hangs on the window, so it can outlive the widget that asked for it; the file is
    // then dropped.
    if (!parent) co_return std::nullopt;
    co_return result;
}

}  // namespace sticker_editor

// ---- The editor -------------------------------------------------------------------------------

StickerEditor::StickerEditor(AppState &state, std::optional<MediaFile> initial, QWidget *parent)
    : QDialog(parent),
      _state(state) {
    // The style sheet below selects the dialog by this name.
    setObjectName(u"StickerEditor"_s);
    setWindowTitle(l10n::tr("Редактор стикера"));
    setModal(true);
    const ThemeTokens &t = *state.tokens();
    setStyleSheet(
        u"QDialog#StickerEditor { background: %1; } QLabel { color: %2; }"_s.arg(t.panelStrong.name(), t.text.name()));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 12);
    auto *title = new QLabel(l10n::tr("Редактор стикера"), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(ts(t.text, {.size = 16 * t.fontScale, .weight = 700}).font());
    outer->addWidget(title);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedWidth(kEditorWidth);
    auto *body = new QWidget;
    body->setObjectName(u"EditorBody"_s);
    _column = new QVBoxLayout(body);
    _column->setContentsMargins(0, 0, 8, 0);
    _column->setSpacing(10);
    _preview = new sticker_editor::Preview(*this, body);
    // Reserves the full height even where a narrow column makes the canvas smaller.
    _preview->setFixedHeight(int(kMaxCanvas));
    _column->addWidget(_preview);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    _photo = new QPushButton(u"🖼  "_s + l10n::tr("Фото"), body);
    _photo->setObjectName(u"EditorPhoto"_s);
    _text = new QPushButton(u"T  "_s + l10n::tr("Текст"), body);
    _text->setObjectName(u"EditorText"_s);
    buttons->addWidget(_photo);
    buttons->addWidget(_text);
    buttons->addStretch(1);
    _column->addLayout(buttons);
    // The returned task is dropped and the coroutine runs on by itself, so it has to guard against
    // the dialog's deletion and handle its own exceptions.
    connect(_photo, &QPushButton::clicked, this, [this] { _pickPhoto(); });
    connect(_text, &QPushButton::clicked, this, [this] { addTextLayer(); });

    _chips = new QWidget(body);
    _chips->setObjectName(u"EditorChips"_s);
    new QHBoxLayout(_chips);
    _chips->layout()->setContentsMargins(0, 0, 0, 0);
    _column->addWidget(_chips);
    _controls = new QWidget(body);
    _controls->setObjectName(u"EditorControls"_s);
    new QVBoxLayout(_controls);
    _controls->layout()->setContentsMargins(0, 0, 0, 0);
    _column->addWidget(_controls);
    _errorLabel = new QLabel(body);
    _errorLabel->setObjectName(u"EditorError"_s);
    _errorLabel->setTextFormat(Qt::PlainText);
    _errorLabel->setWordWrap(true);
    _column->addWidget(_errorLabel);
    _column->addStretch(1);
    scroll->setWidget(body);
    // Must follow setWidget(), which switches the background filling of its widget on.
    body->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    outer->addWidget(scroll, 1);

    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    auto *cancel = new QPushButton(l10n::tr("Отмена"), this);
    cancel->setObjectName(u"EditorCancel"_s);
    _saveButton = new QPushButton(l10n::tr("Сохранить PNG"), this);
    _saveButton->setObjectName(u"EditorSave"_s);
    // Enter in the dialog, the text field included, triggers saving while the button is enabled.
    _saveButton->setDefault(true);
    _saveButton->setStyleSheet(
        u"QPushButton { background: %1; color: %2; border-radius: 8px; padding: 7px 14px; }"
        " QPushButton:disabled { background: %3; color: %4; }"_s.arg(
            t.accent.name(), sticker_making_tokens::kBadgeInk.name(), t.hover.name(QColor::HexArgb), t.faint.name()));
    footer->addWidget(cancel);
    footer->addWidget(_saveButton);
    outer->addLayout(footer);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_saveButton, &QPushButton::clicked, this, [this] { _save(); });
    resize(kEditorWidth + 32, 660);

    // The key is still empty and differs from the first one computed, "-1/0", so this call builds
    // the controls and hides the empty rows.
    refresh();
    // Stays last, because _addPhoto() refreshes at once and needs all the widgets above.
    if (initial && initial->bytes && !initial->bytes->isEmpty()) _addPhoto(*initial->bytes);
}

// The new layer goes to the end of the list, which is the front, and becomes the selected one.
void StickerEditor::addTextLayer() {
    if (_busy) return;
    StickerLayer layer;
    layer.text = l10n::tr("Текст");
    layer.size = 70;
    _layers.append(std::move(layer));
    _selected = int(_layers.size()) - 1;
    refresh();
}

void StickerEditor::select(int index) {
    if (index < 0 || index >= _layers.size()) return;
    _selected = index;
    refresh();
}

// Selects the front layer of those left: deleting index 0 of three selects index 1. With none left
// the selection becomes -1, the value for "nothing selected".
void StickerEditor::deleteSelected() {
    if (_selected < 0 || _selected >= _layers.size()) return;
    _layers.removeAt(_selected);  // releases its picture
    _selected = int(_layers.size()) - 1;
    refresh();
}

// Does nothing for the layer already in front. Of A, B, C with A selected the order becomes B, C,
// A and the selection follows A to index 2.
void StickerEditor::bringSelectedToFront() {
    if (_selected < 0 || _selected >= _layers.size() - 1) return;
    _layers.append(_layers.takeAt(_selected));
    _selected = int(_layers.size()) - 1;
    refresh();
}

// Repaints but leaves the controls alone, so a slider being dragged or a field being typed in
// survives its own change. A caller whose change must show in the controls calls refresh()
// afterwards. The reference given to the callback holds only during the call.
void StickerEditor::changeSelected(const std::function<void(StickerLayer &)> &change) {
    if (_selected < 0 || _selected >= _layers.size()) return;
    change(_layers[_selected]);
    _preview->update();
}

QCoro::Task<> StickerEditor::_pickPhoto() {
    QPointer<StickerEditor> self(this);
    if (_busy) co_return;
    try {
        std::optional<QByteArray> bytes = co_await pickStillBytes(this);
        if (!self || !bytes || bytes->isEmpty()) co_return;
        co_await _addPhoto(std::move(*bytes));
    } catch (const std::exception &e) {
        // Nobody awaits this task when it starts from the button, so a failure is logged here.
        qCWarning(lcView).noquote() << "[StickerEditor] photo not picked:" << e.what();
    }
}

QCoro::Task<> StickerEditor::_addPhoto(QByteArray bytes) {
    QPointer<StickerEditor> self(this);
    // Disables adding and saving until the picture is decoded; both outcomes below clear it again.
    _busy = true;
    _error.reset();
    refresh();
    std::optional<QImage> image = co_await decodeStickerPhoto(std::move(bytes));
    if (!self) co_return;  // the picture goes with the coroutine's frame
    if (image) {
        StickerLayer layer;
        // The first layer fills the canvas, as a background would; later photos start smaller so
        // that what lies beneath stays visible.
        layer.size = _layers.isEmpty() ? sticker_layers::kCanvas : 240;
        layer.image = std::move(*image);
        _layers.append(std::move(layer));
        _selected = int(_layers.size()) - 1;
    } else {
        _error = l10n::tr("Не удалось открыть изображение");
    }
    _busy = false;
    refresh();
}

// Loads the font before assigning it, so a failed load leaves the layer's font as it was. The key
// is taken by value because it must outlive the wait.
QCoro::Task<> StickerEditor::_chooseFont(int index, QString key) {
    QPointer<StickerEditor> self(this);
    const bool loaded = co_await sticker_fonts::ensureLoaded(key);
    if (!self) co_return;
    if (!loaded) {
        _error = l10n::tr("Не удалось загрузить шрифт");
        refresh();
        co_return;
    }
    // Layers may have been removed or reordered during the wait, so the index is checked again and
    // a photo found there is left untouched.
    if (index >= 0 && index < _layers.size() && !_layers[index].isPhoto()) _layers[index].font = key;
    refresh();
}

QCoro::Task<> StickerEditor::_save() {
    QPointer<StickerEditor> self(this);
    // A selection of -1 means there are no layers, so there is nothing to export.
    if (_busy || _selected < 0) co_return;
    _busy = true;
    _error.reset();
    refresh();
    std::optional<QByteArray> png = co_await exportSticker(_layers);
    if (!self) co_return;
    // The dialog stays open with the layers kept, so the user can try again.
    if (!png) {
        _busy = false;
        _error = l10n::tr("Не удалось сохранить PNG");
        refresh();
        co_return;
    }
    MediaFile file;
    file.name = u"sticker.png"_s;
    // Read before the bytes are moved out of png below.
    file.size = png->size();
    file.isImage = true;
    file.mime = u"image/png"_s;
    file.bytes = std::move(*png);
    file.kind = u"photo"_s;
    file.w = 512;
    file.h = 512;
    file.dur = QString();
    // Must be stored before accept(), whose finished signal resumes run() to read it.
    _result = std::move(file);
    _busy = false;
    accept();
}

QWidget *StickerEditor::_slider(const QString &label, std::function<void(double)> onChanged, double value, double min,
                                double max) {
    auto *row = new QWidget(_controls);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto *name = new QLabel(label, row);
    name->setTextFormat(Qt::PlainText);
    // The row keeps the slider's accessibility value (two decimals) in step with its moves.
    auto holder = std::make_shared<QPointer<KitSlider>>();
    // The callback needs the slider that is only now being constructed, so it reaches it through a
    // shared holder filled on the next statement. Until then, and after the slider's deletion, the
    // holder is null and the description is skipped.
    auto *slider = new KitSlider(
        _state, value, min, max,
        [holder, onChanged = std::move(onChanged)](double v) {
            onChanged(v);
            if (*holder) (*holder)->setAccessibleDescription(QString::number(v, 'f', 2));
        },
        QString(), QString(), row);
    *holder = slider;
    slider->setObjectName(u"Slider:"_s + label);
    slider->setAccessibleName(label);
    slider->setAccessibleDescription(QString::number(value, 'f', 2));
    line->addWidget(name, 1);
    line->addWidget(slider, 2);
    return row;
}

// Throws away all chips and rows and builds them anew from the layers. The handlers reach the
// layer through changeSelected(), which looks up the selection at the time of the call; the
// references used while building are not kept.
void StickerEditor::_rebuildControls() {
    // Chips: one per layer.
    QLayout *chipLine = _chips->layout();
    // The old controls go later: one of them may be the button whose tap rebuilt them.
    const auto dropLater = [](QLayoutItem *item) {
        // Deleting a layout item does not delete its widget, so that is done apart; hiding it
        // first keeps old controls from showing beside the new ones. A stretch has no widget.
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    };
    while (QLayoutItem *item = chipLine->takeAt(0)) dropLater(item);
    for (int i = 0; i < _layers.size(); ++i) {
        auto *chip = new QPushButton(
            QString::number(i + 1) + u" · "_s + (_layers[i].isPhoto() ? l10n::tr("Фото") : l10n::tr("Текст")), _chips);
        chip->setObjectName(u"LayerChip"_s);
        chip->setCheckable(true);
        chip->setChecked(i == _selected);
        // The index is captured by value and stays right because a changed layer count or
        // selection rebuilds the chips.
        connect(chip, &QPushButton::clicked, this, [this, i] { select(i); });
        chipLine->addWidget(chip);
    }
    static_cast<QHBoxLayout *>(chipLine)->addStretch(1);
    _chips->setVisible(!_layers.isEmpty());

    QLayout *rows = _controls->layout();
    while (QLayoutItem *item = rows->takeAt(0)) dropLater(item);
    _controls->setVisible(_selected >= 0);
    if (_selected < 0) return;
    const StickerLayer &layer = _layers[_selected];
    if (!layer.isPhoto()) {
        auto *field = new QLineEdit(layer.text, _controls);
        field->setObjectName(u"LayerText"_s);
        field->setPlaceholderText(l10n::tr("Надпись"));
        // Connected after the text is set, so building the field changes nothing. The text is not
        // part of the controls' key, so typing does not replace the field.
        connect(field, &QLineEdit::textChanged, this,
                [this](const QString &text) { changeSelected([&](StickerLayer &l) { l.text = text; }); });
        rows->addWidget(field);
        auto *font = new QComboBox(_controls);
        font->setObjectName(u"LayerFont"_s);
        font->addItem(u"Inter"_s, u"Inter"_s);
        font->addItem(u"DejaVu Serif"_s, u"ArticleSerif"_s);
        font->addItem(u"DejaVu Mono"_s, u"ArticleMono"_s);
        // An unknown font gives -1, which becomes the first entry, Inter.
        font->setCurrentIndex(std::max(0, font->findData(layer.font)));
        // Fixed now, since the selection may move while the font loads.
        const int index = _selected;
        // Fires only on the user's choice, not on setCurrentIndex().
        connect(font, &QComboBox::activated, this,
                [this, font, index](int at) { _chooseFont(index, font->itemData(at).toString()); });
        rows->addWidget(font);
        auto *colours = new QWidget(_controls);
        auto *line = new QHBoxLayout(colours);
        line->setContentsMargins(0, 0, 0, 0);
        for (const TextColour &c : kTextColours) {
            auto *dot = new QPushButton(layer.color == c.colour ? u"✓"_s : QString(), colours);
            dot->setObjectName(u"LayerColour"_s);
            dot->setToolTip(colourTip(c.tip));
            dot->setAccessibleName(colourTip(c.tip));
            dot->setFixedSize(28, 28);
            // Keeps the tick readable: black on light colours, white on dark ones.
            const QColor ink =
                c.colour.lightness() > 128 ? sticker_making_tokens::kTextBlack : sticker_making_tokens::kTextWhite;
            dot->setStyleSheet(
                u"QPushButton { background: %1; color: %2; border-radius: 14px; border: 1px solid %3; }"_s.arg(
                    c.colour.name(), ink.name(), _state.tokens()->border.name(QColor::HexArgb)));
            const QColor colour = c.colour;
            connect(dot, &QPushButton::clicked, this, [this, colour] {
                changeSelected([&](StickerLayer &l) { l.color = colour; });
                // The colour is part of the key, so this rebuilds the dots and moves the tick; the
                // clicked dot itself is replaced.
                refresh();
            });
            line->addWidget(dot);
        }
        line->addStretch(1);
        rows->addWidget(colours);
    }
    const bool photo = layer.isPhoto();
    rows->addWidget(_slider(
        l10n::tr("Размер"), [this](double v) { changeSelected([&](StickerLayer &l) { l.size = v; }); }, layer.size,
        photo ? 24 : 12, photo ? 768 : 160));
    // The slider shows transparency while the layer stores opacity, so the value is turned round
    // both ways: opacity 0.75 shows as 0.25, and moving to 0.4 stores 0.6.
    rows->addWidget(_slider(
        l10n::tr("Прозрачность"), [this](double v) { changeSelected([&](StickerLayer &l) { l.opacity = 1 - v; }); },
        1 - layer.opacity, 0, 1));
    if (photo) {
        rows->addWidget(_slider(
            l10n::tr("Тон"), [this](double v) { changeSelected([&](StickerLayer &l) { l.tone = v; }); }, layer.tone, -1,
            1));
        auto *invert = new QCheckBox(l10n::tr("Инверсия"), _controls);
        invert->setObjectName(u"LayerInvert"_s);
        invert->setChecked(layer.invert);
        connect(invert, &QCheckBox::toggled, this,
                [this](bool on) { changeSelected([&](StickerLayer &l) { l.invert = on; }); });
        rows->addWidget(invert);
    }
    // Offered only when another layer lies above: with three layers, for indexes 0 and 1.
    if (_selected < _layers.size() - 1) {
        auto *front = new QPushButton(l10n::tr("На передний план"), _controls);
        front->setObjectName(u"LayerFront"_s);
        connect(front, &QPushButton::clicked, this, [this] { bringSelectedToFront(); });
        rows->addWidget(front);
    }
    auto *remove = new QPushButton(l10n::tr("Удалить слой"), _controls);
    remove->setObjectName(u"LayerDelete"_s);
    connect(remove, &QPushButton::clicked, this, [this] { deleteSelected(); });
    rows->addWidget(remove);
}

void StickerEditor::refresh() {
    // Describes what the structure of the controls depends on: a photo below a selected text layer
    // gives "1/2pt", then font and colour. Size, opacity, tone, inversion and text are left out,
    // so changing them keeps the live controls.
    QString key = QString::number(_selected) + u'/' + QString::number(_layers.size());
    for (const StickerLayer &layer : _layers) key += layer.isPhoto() ? u'p' : u't';
    if (_selected >= 0 && _selected < _layers.size())
        key += u'/' + _layers[_selected].font + u'/' + _layers[_selected].color.name();
    if (key != _controlsKey) {
        _controlsKey = key;
        _rebuildControls();
    }
    _photo->setEnabled(!_busy);
    _text->setEnabled(!_busy);
    _saveButton->setEnabled(!_busy && _selected >= 0);
    _errorLabel->setText(_error.value_or(QString()));
    _errorLabel->setVisible(_error.has_value());
    _preview->update();
}
