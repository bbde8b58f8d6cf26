#include "features/stickers/sticker_create.h"

#include "features/chat/file_intake.h"
#include "features/stickers/making_dialog_frame.h"
#include "features/stickers/sticker_editor.h"
#include "features/stickers/sticker_file_rules.h"
#include "features/stickers/sticker_making_metrics.h"
#include "features/stickers/sticker_making_tokens.h"
#include "features/stickers/stickers.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/watch_tokens.h"
#include "util/log.h"
#include "util/looks_like_image.h"
#include "util/sticker_text.h"
#include "util/text_style.h"
#include "widgets/hover_button.h"
#include "widgets/svg_icon.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr making_dialog::FrameNames kCreateFrame{"StickerCreate", "CreateTitle", "CreateClose",
                                                 "CreateBody",    "CancelPack",  "CreatePack"};
const QString kCreateCross = QString::fromLatin1(making_dialog::kCrossPath);
const QString kCreatePlus = QString::fromLatin1(making_dialog::kPlusPath);
const QString kStagedEditIcon = u"M12 20h9M16.5 3.5a2.12 2.12 0 0 1 3 3L7 19l-4 1 1-4Z"_s;

QLabel *createLabel(QWidget *parent, const char *name, Qt::Alignment align = Qt::AlignHCenter) {
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(align);
    label->setWordWrap(true);
    return label;
}

QPushButton *createTextButton(QWidget *parent, const char *name) {
    auto *b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(false);
    return b;
}

void styleTextButton(QPushButton *b, const ThemeTokens &t) {
    b->setFont(ts(t.accentText, {.size = 13 * t.fontScale, .weight = 600}).font());
    b->setStyleSheet(
        u"QPushButton { color: %1; background: transparent; border: none; padding: 4px 8px; }"
        " QPushButton:hover { background: %2; border-radius: 8px; }"_s.arg(t.accentText.name(),
                                                                           t.hover.name(QColor::HexArgb)));
}

HoverButton *badgeButton(QWidget *parent, const QString &icon, const QColor &fill, std::function<void()> onTap,
                         const char *name, const QString &label) {
    auto *glyph = new SvgIcon({.path = icon, .size = 10, .color = sticker_making_tokens::kBadgeInk, .strokeWidth = 3});
    auto *button = new HoverButton(
        glyph, {.onTap = std::move(onTap), .hover = fill, .radius = 10, .width = 20, .height = 20}, parent);
    button->setObjectName(QLatin1String(name));
    button->setAccessibleName(label);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

// ---- File kinds ---------------------------------------------------------------------------------

bool StickerCreate::_isRasterName(const QString &name) { return sticker_files::isRasterName(name); }
bool StickerCreate::_isRasterFile(const MediaFile &file) { return sticker_files::isRasterFile(file); }
bool StickerCreate::_isStickerFile(const MediaFile &file) { return sticker_files::isStickerFile(file); }
CustomSticker StickerCreate::_previewOf(const MediaFile &file) { return sticker_files::previewOf(file); }

// ---- Parts --------------------------------------------------------------------------------------

namespace sticker_create {

CoverPicker::CoverPicker(AppState &state, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _onTap(std::move(onTap)) {
    setObjectName(u"CoverPicker"_s);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(int(sticker_making_metrics::kCoverPicker), int(sticker_making_metrics::kCoverPicker));
    _image = making_dialog::centredImage(CustomSticker{}, sticker_making_metrics::kCoverPickerBox,
                                         sticker_making_metrics::kCoverPicker, true, this);
    _image->hide();
    watchTokens(this, state);
}

void CoverPicker::setCover(const std::optional<CustomSticker> &preview) {
    if (preview) _image->setSticker(*preview);
    _image->setVisible(preview.has_value());
    update();
}

QSize CoverPicker::sizeHint() const {
    return {int(sticker_making_metrics::kCoverPicker), int(sticker_making_metrics::kCoverPicker)};
}

void CoverPicker::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    making_dialog::paintCardBox(p, *this, t.accentBord, t.accentSoft, 22);
    if (_image->isVisible()) return;
    SvgIcon::paint(p, QRectF(width() / 2.0 - 14, 30, 28, 28), {.path = kCreatePlus, .size = 28, .color = t.accentText});
    p.setFont(ts(t.accentText, {.size = 12 * t.fontScale, .weight = 600}).font());
    p.setPen(t.accentText);
    p.drawText(QRectF(0, 64, width(), 20), Qt::AlignHCenter | Qt::AlignVCenter, l10n::tr("Обложка"));
}

void CoverPicker::mouseReleaseEvent(QMouseEvent *event) {
    if (making_dialog::isTapRelease(*this, event) && _onTap) _onTap();
}

StagedTile::StagedTile(AppState &state, CustomSticker preview, std::function<void()> onRemove,
                       std::function<void()> onEdit, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(u"StagedTile"_s);
    setFixedSize(int(sticker_making_metrics::kStagedTile), int(sticker_making_metrics::kStagedTile));
    making_dialog::centredImage(std::move(preview), sticker_making_metrics::kStagedBox,
                                sticker_making_metrics::kStagedTile, true, this);
    _remove = badgeButton(this, kCreateCross, sticker_making_tokens::kRemoveBadge, std::move(onRemove), "StagedRemove",
                          l10n::tr("Убрать"));
    _remove->setGeometry(int(sticker_making_metrics::kStagedTile) - 22, 2, 20, 20);
    if (onEdit) {
        const ThemeTokens &t = *state.tokens();
        _edit = badgeButton(this, kStagedEditIcon, t.accent, std::move(onEdit), "StagedEdit",
                            l10n::tr("Редактировать стикер"));
        _edit->setToolTip(l10n::tr("Редактировать стикер"));
        _edit->setGeometry(2, int(sticker_making_metrics::kStagedTile) - 22, 20, 20);
    }
    watchTokens(this, state);
}

void StagedTile::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    making_dialog::paintCardBox(p, *this, t.border, t.cardBg, 14);
    if (_remove) {
        p.setPen(Qt::NoPen);
        p.setBrush(sticker_making_tokens::kRemoveBadge);
        p.drawEllipse(QRectF(_remove->geometry()));
    }
    if (_edit) {
        p.setBrush(t.accent);
        p.drawEllipse(QRectF(_edit->geometry()));
    }
}

namespace {

// The add tile: a plus over "Добавить", the size of a staged tile.
class AddStagedTile : public QWidget {
public:
    AddStagedTile(AppState &state, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent),
          _state(state),
          _onTap(std::move(onTap)) {
        setObjectName(u"AddStaged"_s);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(int(sticker_making_metrics::kStagedTile), int(sticker_making_metrics::kStagedTile));
        watchTokens(this, state);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        making_dialog::paintCardBox(p, *this, t.accentBord, t.accentSoft, 14);
        SvgIcon::paint(p, QRectF(width() / 2.0 - 10, 14, 20, 20),
                       {.path = kCreatePlus, .size = 20, .color = t.accentText});
        p.setFont(ts(t.accentText, {.size = 11 * t.fontScale, .weight = 600}).font());
        p.setPen(t.accentText);
        p.drawText(QRectF(0, 40, width(), 18), Qt::AlignHCenter | Qt::AlignVCenter, l10n::tr("Добавить"));
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (making_dialog::isTapRelease(*this, event) && _onTap) _onTap();
    }

private:
    AppState &_state;
    std::function<void()> _onTap;
};

}  // namespace

StagedGrid::StagedGrid(AppState &state, std::function<void()> onAdd, QWidget *parent)
    : QWidget(parent) {
    setObjectName(u"StagedGrid"_s);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    _add = new AddStagedTile(state, std::move(onAdd), this);
}

void StagedGrid::setTiles(QList<StagedTile *> tiles) {
    making_dialog::replaceTiles(this, _tiles, std::move(tiles));
    _place();
    updateGeometry();
}

int StagedGrid::heightForWidth(int width) const {
    const int columns = making_dialog::tileColumns(width, sticker_making_metrics::kStagedTile);
    const int items = int(_tiles.size()) + 1;
    const int rows = (items + columns - 1) / columns;
    return int(rows * sticker_making_metrics::kStagedTile + (rows - 1) * sticker_making_metrics::kRowGap);
}

QSize StagedGrid::sizeHint() const {
    return {width() > 0 ? width() : 400, heightForWidth(width() > 0 ? width() : 400)};
}

void StagedGrid::resizeEvent(QResizeEvent *) { _place(); }

void StagedGrid::_place() {
    const int columns = making_dialog::tileColumns(width(), sticker_making_metrics::kStagedTile);
    const int used = std::min(columns, int(_tiles.size()) + 1);
    const double rowWidth = used * sticker_making_metrics::kStagedTile + (used - 1) * sticker_making_metrics::kRowGap;
    const double x0 = std::max(0.0, (width() - rowWidth) / 2);
    const auto place = [&](QWidget *w, int i) {
        w->move(int(x0 + (i % columns) * (sticker_making_metrics::kStagedTile + sticker_making_metrics::kRowGap)),
                int((i / columns) * (sticker_making_metrics::kStagedTile + sticker_making_metrics::kRowGap)));
    };
    for (int i = 0; i < _tiles.size(); ++i) place(_tiles[i], i);
    place(_add, int(_tiles.size()));
}

}  // namespace sticker_create

// ---- The dialog -----------------------------------------------------------------------------------

StickerCreate::StickerCreate(AppState &state, QWidget *parent)
    : MakingDialog(state, kCreateFrame, sticker_making_metrics::kCreateMaxHeight, parent) {
    _coverPicker =
        new sticker_create::CoverPicker(state, making_dialog::guardedCall(this, &StickerCreate::_pickCover), body());
    column()->addWidget(_coverPicker, 0, Qt::AlignHCenter);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    _draw = createTextButton(body(), "DrawSticker");
    _editCover = createTextButton(body(), "EditCover");
    buttons->addWidget(_draw);
    buttons->addWidget(_editCover);
    buttons->addStretch(1);
    column()->addLayout(buttons);
    connect(_draw, &QPushButton::clicked, this, [this] { _edit(); });
    connect(_editCover, &QPushButton::clicked, this, [this] {
        if (_cover) _edit(true, std::nullopt, *_cover);
    });
    _coverHint = createLabel(body(), "CoverHint");
    column()->addWidget(_coverHint);
    _addNameField("PackName");
    _caption = createLabel(body(), "StagedCaption", Qt::AlignLeft);
    column()->addWidget(_caption);
    _dropHint = createLabel(body(), "DropHint", Qt::AlignLeft);
    column()->addWidget(_dropHint);
    _grid =
        new sticker_create::StagedGrid(state, making_dialog::guardedCall(this, &StickerCreate::_addStickers), body());
    column()->addWidget(_grid);
    column()->addStretch(1);
    watchTokens(this, state, [this](const ThemeTokens &) { refresh(); });
    refresh();
}

bool StickerCreate::canCreate() const { return !_busy && _cover && !nameField()->text().trimmed().isEmpty(); }

void StickerCreate::removeStaged(int index) {
    if (index < 0 || index >= _staged.size()) return;
    _staged.removeAt(index);
    ++_stagedRevision;
    refresh();
}

void StickerCreate::refresh() {
    const ThemeTokens &t = *_state.tokens();
    _refreshHeader(t, l10n::tr("Новый стикерпак"));
    _coverPicker->setCover(_cover ? std::optional(_previewOf(*_cover)) : std::nullopt);
    _draw->setText(u"🖌  "_s + l10n::tr("Нарисовать стикер"));
    styleTextButton(_draw, t);
    _editCover->setText(l10n::tr("Изменить обложку"));
    styleTextButton(_editCover, t);
    _editCover->setVisible(_cover && _isRasterFile(*_cover));
    _coverHint->setText(_cover ? l10n::tr("Нажмите на обложку, чтобы заменить")
                               : l10n::tr("Обложка — главный стикер (SVG / Lottie)"));
    making_dialog::tintLabel(_coverHint, ts(t.dim, {.size = 12 * t.fontScale}));
    _styleNameField(t, l10n::tr("Название стикерпака"));
    _caption->setText(l10n::tr("Стикеры в наборе") + u' ' + QString::number(_staged.size() + (_cover ? 1 : 0)));
    making_dialog::tintLabel(_caption, ts(t.text, {.size = 13 * t.fontScale, .weight = 600}));
    _dropHint->setText(_dragging ? l10n::tr("Отпустите файлы, чтобы добавить")
                                 : l10n::tr("Перетащите SVG / Lottie сюда или нажмите ＋"));
    making_dialog::tintLabel(_dropHint, ts(_dragging ? t.accentText : t.faint, {.size = 12 * t.fontScale}));

    // The tiles are remade only when the staged list changed.
    if (_tilesRevision != _stagedRevision) {
        _tilesRevision = _stagedRevision;
        const QPointer<StickerCreate> self(this);
        QList<sticker_create::StagedTile *> made;
        for (int i = 0; i < _staged.size(); ++i) {
            const MediaFile &file = _staged[i];
            std::function<void()> onEdit;
            if (_isRasterName(file.name) || looksLikeImage(file.bytes, file.mime, file.name)) {
                onEdit = [self, i] {
                    if (self && i < self->_staged.size()) self->_edit(false, i, self->_staged[i]);
                };
            }
            made.append(new sticker_create::StagedTile(
                _state, _previewOf(file),
                [self, i] {
                    if (self) self->removeStaged(i);
                },
                std::move(onEdit), nullptr));
        }
        _grid->setTiles(std::move(made));
    }

    _refreshFooter(t);
}

void StickerCreate::_dismiss() { _state.closeStickerCreate(); }

void StickerCreate::_paintOverPanel(QPainter &p, const ThemeTokens &t) {
    if (!canCreate() || t.sendGlow.isEmpty()) return;
    // The primary button's glow: a soft ring in the glow's colour under it.
    const QRectF glow = QRectF(createButton()->geometry()).adjusted(-2, -2, 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(t.sendGlow.first().color);
    p.drawRoundedRect(glow, 14, 14);
}

void StickerCreate::_takeDropped(const QList<MediaFile> &files) {
    QList<MediaFile> accepted;
    for (const MediaFile &file : files)
        if (_isStickerFile(file)) accepted.append(file);
    if (accepted.isEmpty()) {
        _state.showToast(l10n::tr("Перетащите картинку, GIF, SVG или Lottie"));
        return;
    }
    if (!_cover) _cover = accepted.takeFirst();
    _staged.append(accepted);
    ++_stagedRevision;
    refresh();
}

QCoro::Task<> StickerCreate::_addStickers() {
    QPointer<StickerCreate> self(this);
    try {
        QList<MediaFile> files = co_await pickStickerFiles(this);
        if (!self || files.isEmpty()) co_return;
        _staged.append(files);
        ++_stagedRevision;
        refresh();
    } catch (const std::exception &e) {
        qCWarning(lcView).noquote() << "[StickerCreate] files not picked:" << e.what();
    }
}

QCoro::Task<> StickerCreate::_pickCover() {
    QPointer<StickerCreate> self(this);
    try {
        QList<MediaFile> files = co_await pickStickerFiles(this);
        if (!self || files.isEmpty()) co_return;
        _cover = files.first();
        refresh();
    } catch (const std::exception &e) {
        qCWarning(lcView).noquote() << "[StickerCreate] cover not picked:" << e.what();
    }
}

QCoro::Task<> StickerCreate::_edit(bool cover, std::optional<int> index, std::optional<MediaFile> initial) {
    QPointer<StickerCreate> self(this);
    try {
        const QPointer<QWidget> parent(this);
        std::optional<MediaFile> file = co_await sticker_editor::run(_state, parent, std::move(initial));
        if (!self || !file || !isVisible()) co_return;
        _applyEdited(std::move(*file), cover, index);
    } catch (const std::exception &e) {
        qCWarning(lcView).noquote() << "[StickerCreate] editor failed:" << e.what();
    }
}

void StickerCreate::_applyEdited(MediaFile file, bool cover, std::optional<int> index) {
    if (!cover && _cover) {
        if (index && *index >= 0 && *index < _staged.size()) _staged[*index] = std::move(file);
        else _staged.append(std::move(file));
        ++_stagedRevision;
    } else {
        _cover = std::move(file);
    }
    refresh();
}

QCoro::Task<> StickerCreate::_create() {
    QPointer<StickerCreate> self(this);
    // One press makes one pack: while the files are converted the button is busy and taps and
    // Enter are ignored.
    if (!canCreate()) co_return;
    const QString name = nameField()->text().trimmed();
    QList<MediaFile> files{*_cover};
    files.append(_staged);
    QPointer<AppState> state(&_state);
    _busy = true;
    refresh();
    std::optional<StickerPack> pack;
    try {
        pack = co_await state->createPackWithStickers(name, std::move(files));
    } catch (const std::exception &e) {
        qCWarning(lcView).noquote() << "[StickerCreate] pack not created:" << e.what();
    }
    if (!self || !state) co_return;
    _busy = false;
    if (pack) {
        state->closeStickerCreate();
        co_return;
    }
    refresh();
}

QWidget *makeStickerCreate(AppState &state, QWidget *parent) { return new StickerCreate(state, parent); }
