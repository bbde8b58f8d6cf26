/*
 * Shows the sticker packs as a scrolling column of sections in a centred panel over a dimmed
 * window, and passes what the user does there on to AppState. An action changes the state,
 * observeSlice notices that the ManagerSlice differs, and StickerManager::refresh updates the
 * sections and the layout. Heights are found from the inside out, from grid to section to column
 * to panel. Work that waits for files or a dialog runs in coroutines holding QPointers, because a
 * section or the state can be gone when they resume.
 */
#include "features/stickers/sticker_manager.h"

#include "features/chat/file_intake.h"
#include "features/stickers/sticker_making_metrics.h"
#include "features/stickers/sticker_making_tokens.h"
#include "features/stickers/sticker_manager_parts.h"
#include "features/stickers/stickers.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/watch_tokens.h"
#include "util/log.h"
#include "util/text_style.h"
#include "widgets/hover_button.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"

#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString kManagerCross = u"M18 6 6 18M6 6l12 12"_s;
const QString kManagerPencil = u"M12 20h9M16.5 3.5a2.12 2.12 0 0 1 3 3L7 19l-4 1 1-4Z"_s;
const QString kManagerBin =
    u"M3 6h18M8 6V4a2 2 0 0 1 2-2h4a2 2 0 0 1 2 2v2M19 6v14a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2V6M10 11v6M14 11v6"_s;

void setManagerLabelColour(QLabel *label, const QColor &colour) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
}

QLabel *managerLabel(QWidget *parent, const char *name) {
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    // Pack names are free text, and QLabel would otherwise guess the format and render a name that
    // looks like HTML.
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Builds a round button: the radius is half of size, so 28 gives 14. The glyph is handed to the
// button, and the theme watchers below fetch it back with child() and cast it to SvgIcon, so
// another kind of widget here would break those casts.
HoverButton *managerIconButton(QWidget *parent, const QString &icon, const QColor &colour, double size, double iconSize,
                               std::function<void()> onTap, const QColor &hover, const char *name,
                               const QString &label) {
    auto *glyph = new SvgIcon({.path = icon, .size = iconSize, .color = colour, .strokeWidth = 2});
    auto *button = new HoverButton(
        glyph, {.onTap = std::move(onTap), .hover = hover, .radius = size / 2, .width = size, .height = size}, parent);
    button->setObjectName(QLatin1String(name));
    button->setAccessibleName(label);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The stickers, packs and active pack the manager shows, compared cheaply.
struct ManagerSlice {
    QStringList packs;     // id and name
    QStringList stickers;  // id, pack and a digest of the data
    QString active;
    int localeVersion = 0;
    bool operator==(const ManagerSlice &) const = default;
};

// Flattens what the sections depend on into values that compare with ==. The lists keep the
// state's order, so reordering packs counts as a change too. Sticker data enters as a hash, which
// spares keeping and comparing the full data. The locale version is included so that a change of
// language refreshes the translated texts.
ManagerSlice managerSliceOf(const AppState &s) {
    ManagerSlice slice;
    for (const StickerPack &pack : s.stickerState.stickerPacks)
        slice.packs << pack.id + u'\n' + pack.name + u'\n' + pack.coverStickerId.value_or(QString());
    for (const CustomSticker &sticker : s.stickerState.customStickers)
        slice.stickers << sticker.id + u'\n' + sticker.pack + u'\n' + QString::number(qHash(sticker.data));
    slice.active = s.stickerState.activePackId;
    slice.localeVersion = s.localeVersion();
    return slice;
}

}  // namespace

namespace sticker_manager {

// A section 404 wide has 380 left between its two paddings of 12, which makes it the narrowest one
// with the controls on the title's line.
bool controlsShareTitleLine(double innerWidth) { return innerWidth >= sticker_making_metrics::kWideControls; }

QString moveItemText(const QString &packName) { return l10n::tr("В набор") + u" «"_s + packName + u'»'; }

// ---- The section ----------------------------------------------------------------------------

PackSection::PackSection(AppState &state, std::optional<StickerPack> pack, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _pack(std::move(pack)) {
    setObjectName(_pack ? u"PackSection:"_s + _pack->id : u"PackSection:orphans"_s);
    // Stickers without a pack get a section with no drop target, toggle or buttons, because there
    // is no pack id for these to act on. The null checks on _toggle and _renameButton elsewhere
    // follow from this.
    setAcceptDrops(_pack.has_value());
    _cover = new StickerImage(CustomSticker{}, sticker_making_metrics::kCoverBox, false, this);
    _cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    _title = managerLabel(this, "SectionTitle");
    _count = managerLabel(this, "SectionCount");
    _grid = new ManagerGrid(state, this);
    if (_pack) {
        const QString packId = _pack->id;
        // The toggle and delete callbacks hold the id and a guarded state pointer rather than the
        // section, which a delete can take off the screen while its own button is still handling
        // the tap.
        const QPointer<AppState> guard(&state);
        _toggle = new ActiveToggle(state, this);
        _toggle->setOnTap([guard, packId] {
            if (guard) guard->setActivePack(packId);
        });
        const QPointer<PackSection> self(this);
        // Both tap handlers are kept as members because the theme watcher builds fresh
        // HoverButtonArgs and has to put onTap in again; arguments without it would describe a
        // button with no action.
        _renameTap = [self] {
            if (self) self->_rename();
        };
        _deleteTap = [guard, packId] {
            if (guard) guard->deleteStickerPack(packId);
        };
        const ThemeTokens &t = *state.tokens();
        _renameButton = managerIconButton(this, kManagerPencil, t.dim, sticker_making_metrics::kIconButton, 16,
                                          _renameTap, t.hover, "RenamePack", l10n::tr("Переименовать набор"));
        _deleteButton = managerIconButton(this, kManagerBin, sticker_making_tokens::kDeleteIcon,
                                          sticker_making_metrics::kIconButton, 16, _deleteTap, t.hover, "DeletePack",
                                          l10n::tr("Удалить набор"));
    }
    watchTokens(this, state, [this](const ThemeTokens &t) {
        _title->setFont(ts(t.text, {.size = 14 * t.fontScale, .weight = 600}).font());
        setManagerLabelColour(_title, t.text);
        _count->setFont(ts(t.dim, {.size = 12 * t.fontScale}).font());
        setManagerLabelColour(_count, t.dim);
        if (_renameButton) {
            static_cast<SvgIcon *>(_renameButton->child())
                ->setArgs({.path = kManagerPencil, .size = 16, .color = t.dim});
            const HoverButtonArgs square{.hover = t.hover,
                                         .radius = sticker_making_metrics::kIconButton / 2,
                                         .width = sticker_making_metrics::kIconButton,
                                         .height = sticker_making_metrics::kIconButton};
            HoverButtonArgs renameArgs = square;
            renameArgs.onTap = _renameTap;
            _renameButton->setArgs(renameArgs);
            HoverButtonArgs deleteArgs = square;
            deleteArgs.onTap = _deleteTap;
            _deleteButton->setArgs(deleteArgs);
        }
        _layout();
    });
    refresh();
}

void PackSection::refresh() {
    QList<CustomSticker> stickers = _pack ? _state.stickersInPack(_pack->id) : _state.orphanStickers();
    if (_pack) {
        // Takes the current name and cover choice from the state. If the pack is already gone, the
        // old copy stays, so the section can still draw until it is removed.
        if (const std::optional<StickerPack> now = _state.packById(_pack->id)) _pack = *now;
    }
    const std::optional<CustomSticker> cover = _pack ? _state.packCover(*_pack) : std::nullopt;
    _hasCover = cover.has_value();
    _cover->setVisible(_hasCover);
    if (cover) _cover->setSticker(*cover);
    _title->setText(_pack ? _pack->name : l10n::tr("Без набора"));
    _count->setText(QString::number(stickers.size()));
    if (_toggle) _toggle->setActive(_state.stickerState.activePackId == _pack->id);
    QList<StickerPack> others;
    for (const StickerPack &pack : _state.stickerState.stickerPacks)
        if (!_pack || pack.id != _pack->id) others.append(pack);
    std::function<void()> onAdd;
    if (_pack) {
        const QPointer<PackSection> self(this);
        onAdd = [self] {
            if (self) self->_pick();
        };
    }
    // onAdd stays empty for the section without a pack. The grid gets its data before _layout,
    // which asks the grid for its height.
    _grid->setData(packId(), std::move(stickers), std::move(others), _dragging, std::move(onAdd));
    _layout();
    update();
}

bool PackSection::controlsOnTitleLine() const {
    return controlsShareTitleLine(width() - 2 * sticker_making_metrics::kSectionPad);
}

// Mirrors the sums in _layout and has to change together with them. With the controls on the
// title's line the height is 12 + 28 + 12 + grid + 12, so 64 plus the grid. A narrow section with
// a pack adds a gap of 8 and a control row of 28, which makes 100 plus the grid.
int PackSection::heightForWidth(int width) const {
    const double inner = width - 2 * sticker_making_metrics::kSectionPad;
    double h = sticker_making_metrics::kSectionPad + sticker_making_metrics::kTitleRow;
    if (_pack && !controlsShareTitleLine(inner))
        h += sticker_making_metrics::kRowGap + sticker_making_metrics::kIconButton;
    h += sticker_making_metrics::kGridTop + _grid->heightForWidth(int(inner)) + sticker_making_metrics::kSectionPad;
    return int(std::ceil(h));
}

// Works from the edges inward: the cover fixes where the title starts, the controls fix where it
// must end, and title and count share what lies between. It runs after a change of width, text,
// font or cover, since these move the rest.
void PackSection::_layout() {
    const double inner = width() - 2 * sticker_making_metrics::kSectionPad;
    const double x0 = sticker_making_metrics::kSectionPad, y0 = sticker_making_metrics::kSectionPad;
    double titleX = x0;
    if (_hasCover) {
        _cover->setGeometry(int(x0 + (sticker_making_metrics::kCoverTile - sticker_making_metrics::kCoverBox) / 2),
                            int(y0 + (sticker_making_metrics::kTitleRow - sticker_making_metrics::kCoverBox) / 2),
                            int(sticker_making_metrics::kCoverBox), int(sticker_making_metrics::kCoverBox));
        titleX += sticker_making_metrics::kCoverTile + 8;
    }
    const bool oneLine = controlsShareTitleLine(inner);
    double titleRight = x0 + inner;
    double controlsY = y0 + sticker_making_metrics::kTitleRow + sticker_making_metrics::kRowGap;
    if (_pack) {
        const double toggleW = std::min(sticker_making_metrics::kToggleMaxWidth, double(_toggle->sizeHint().width()));
        const double right = x0 + inner;
        if (oneLine) {
            controlsY = y0 + (sticker_making_metrics::kTitleRow - sticker_making_metrics::kIconButton) / 2;
            _deleteButton->setGeometry(int(right - sticker_making_metrics::kIconButton), int(controlsY),
                                       int(sticker_making_metrics::kIconButton),
                                       int(sticker_making_metrics::kIconButton));
            _renameButton->setGeometry(int(right - 2 * sticker_making_metrics::kIconButton - 4), int(controlsY),
                                       int(sticker_making_metrics::kIconButton),
                                       int(sticker_making_metrics::kIconButton));
            // At a width of 560 the right edge is 548: delete starts at 520, rename at 488, and a
            // toggle 170 wide at 310, which leaves 8 before rename. Title and count must then end
            // by 302.
            const double toggleX = right - 2 * sticker_making_metrics::kIconButton - 12 - toggleW;
            _toggle->setGeometry(int(toggleX), int(controlsY), int(toggleW), int(sticker_making_metrics::kIconButton));
            titleRight = toggleX - 8;
        } else {
            _toggle->setGeometry(int(x0), int(controlsY), int(toggleW), int(sticker_making_metrics::kIconButton));
            _deleteButton->setGeometry(int(right - sticker_making_metrics::kIconButton), int(controlsY),
                                       int(sticker_making_metrics::kIconButton),
                                       int(sticker_making_metrics::kIconButton));
            _renameButton->setGeometry(int(right - 2 * sticker_making_metrics::kIconButton - 4), int(controlsY),
                                       int(sticker_making_metrics::kIconButton),
                                       int(sticker_making_metrics::kIconButton));
        }
    }
    // The count follows the title; the title is cut to what is left.
    const QFontMetricsF countMetrics(_count->font());
    const double countW = std::ceil(countMetrics.horizontalAdvance(_count->text())) + 2;
    const QFontMetricsF titleMetrics(_title->font());
    // The text is cut from the stored name, not from the label, whose text may already be
    // shortened; this way a section that grows wider gets its full name back.
    const QString name = _pack ? _pack->name : l10n::tr("Без набора");
    const double titleRoom = std::max(0.0, titleRight - titleX - countW - 8);
    const QString shown = titleMetrics.elidedText(name, Qt::ElideRight, titleRoom);
    _title->setText(shown);
    const double titleW = std::min(titleRoom, std::ceil(titleMetrics.horizontalAdvance(shown)) + 2);
    _title->setGeometry(int(titleX), int(y0), int(titleW), int(sticker_making_metrics::kTitleRow));
    _count->setGeometry(int(titleX + titleW + 8), int(y0), int(countW), int(sticker_making_metrics::kTitleRow));
    double gridY = y0 + sticker_making_metrics::kTitleRow + sticker_making_metrics::kGridTop;
    // In the two-line form the grid starts below the control row, at 48 + 28 + 12 = 88 instead of
    // 52.
    if (_pack && !oneLine) gridY = controlsY + sticker_making_metrics::kIconButton + sticker_making_metrics::kGridTop;
    _grid->setGeometry(int(x0), int(gridY), std::max(0, int(inner)), _grid->heightForWidth(int(inner)));
}

void PackSection::resizeEvent(QResizeEvent *) { _layout(); }

void PackSection::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    const bool active = _pack && _state.stickerState.activePackId == _pack->id;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(_dragging || active ? t.accentBord : t.border, 1));
    p.setBrush(_dragging ? t.accentSoft : t.cardBg);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), sticker_making_metrics::kSectionRadius,
                      sticker_making_metrics::kSectionRadius);
    if (_hasCover) {
        const QRectF tile(sticker_making_metrics::kSectionPad, sticker_making_metrics::kSectionPad,
                          sticker_making_metrics::kCoverTile, sticker_making_metrics::kCoverTile);
        p.setPen(Qt::NoPen);
        p.setBrush(t.hover);
        p.drawRoundedRect(tile, 8, 8);
    }
}

// refresh passes the flag on to the grid and repaints the frame in its accent colours. The early
// return spares that work when nothing changed.
void PackSection::_setDragging(bool dragging) {
    if (_dragging == dragging) return;
    _dragging = dragging;
    refresh();
}

void PackSection::dragEnterEvent(QDragEnterEvent *event) {
    // Leaving the event unaccepted refuses the drag, so one without URLs, such as plain text,
    // neither highlights the section nor reaches dropEvent.
    if (!_pack || !event->mimeData()->hasUrls()) return;
    event->acceptProposedAction();
    _setDragging(true);
}

void PackSection::dragLeaveEvent(QDragLeaveEvent *) { _setDragging(false); }

void PackSection::dropEvent(QDropEvent *event) {
    // The paths are copied out first, because the mime data belongs to the drag and must not be
    // used once _onDrop has suspended. Web addresses are left out, as they have no local path.
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile()) paths.append(url.toLocalFile());
    event->acceptProposedAction();
    _onDrop(std::move(paths));
}

// Adds the files to this pack. The caller does not await the task, so exceptions are caught and
// logged here. The section and the state are checked again after the wait for the files, since
// either may have been deleted meanwhile, and the pack id is copied up front for the same reason.
// If no file is left, the state is not touched.
QCoro::Task<> PackSection::_onDrop(QStringList paths) {
    QPointer<PackSection> self(this);
    // Qt sends no dragLeaveEvent after a drop, so the highlight has to be cleared here.
    _setDragging(false);
    if (!_pack) co_return;
    const QString packId = _pack->id;
    QPointer<AppState> state(&_state);
    try {
        // Folders and files that cannot be read are left out by the intake.
        QList<MediaFile> files = co_await fromXFiles(std::move(paths));
        if (!self || !state || files.isEmpty()) co_return;
        co_await state->addStickersFromFiles(std::move(files), packId);
    } catch (const std::exception &e) {
        qCWarning(lcView).noquote() << "[StickerManager] drop not added:" << e.what();
    }
}

QCoro::Task<> PackSection::_pick() {
    QPointer<PackSection> self(this);
    if (!_pack) co_return;
    const QString packId = _pack->id;
    QPointer<AppState> state(&_state);
    try {
        QList<MediaFile> files = co_await pickStickerFiles(this);
        if (!self || !state || files.isEmpty()) co_return;
        co_await state->addStickersFromFiles(std::move(files), packId);
    } catch (const std::exception &e) {
        qCWarning(lcView).noquote() << "[StickerManager] picked files not added:" << e.what();
    }
}

// Asks for a new name in a modal dialog and waits for the answer without blocking the event loop.
// The dialog hangs on the window and not on the section, so rebuilding the sections does not
// destroy it; but if this section is gone by then, the answer is thrown away. The state gets the
// text as typed, even when it is empty.
QCoro::Task<> PackSection::_rename() {
    QPointer<PackSection> self(this);
    if (!_pack) co_return;
    const QString packId = _pack->id;
    QPointer<AppState> state(&_state);
    const ThemeTokens t = *_state.tokens();
    QPointer<QDialog> dialog = new QDialog(window());
    dialog->setObjectName(u"RenamePackDialog"_s);
    dialog->setWindowTitle(l10n::tr("Переименовать набор"));
    dialog->setStyleSheet(u"QDialog { background: %1; }"_s.arg(t.panelStrong.name(QColor::HexArgb)));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(14);
    auto *title = new QLabel(l10n::tr("Переименовать набор"), dialog);
    title->setTextFormat(Qt::PlainText);
    title->setFont(ts(t.text, {.size = 15 * t.fontScale, .weight = 700}).font());
    setManagerLabelColour(title, t.text);
    auto *field = new QLineEdit(_pack->name, dialog);
    field->setObjectName(u"RenameField"_s);
    field->setPlaceholderText(l10n::tr("Название набора"));
    field->setFont(ts(t.text, {.size = 14 * t.fontScale}).font());
    field->setStyleSheet(
        u"QLineEdit { background: transparent; color: %1; border: none; border-bottom: 1px solid %2;"
        " padding: 6px 0; } QLineEdit:focus { border-bottom: 1px solid %3; }"_s.arg(
            t.text.name(), t.border.name(QColor::HexArgb), t.accent.name()));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(l10n::tr("Отмена"), dialog);
    cancel->setObjectName(u"RenameCancel"_s);
    auto *save = new QPushButton(l10n::tr("Сохранить"), dialog);
    save->setObjectName(u"RenameSave"_s);
    for (QPushButton *b : {cancel, save}) {
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        // A QPushButton in a dialog is auto-default unless told otherwise and could react to Enter
        // itself. Here Enter in the field is handled by returnPressed, which accepts the dialog.
        b->setAutoDefault(false);
        b->setStyleSheet(
            u"QPushButton { color: %1; background: transparent; border: none; padding: 6px 10px; }"
            " QPushButton:hover { background: %2; border-radius: 8px; }"_s.arg(t.accentText.name(),
                                                                               t.hover.name(QColor::HexArgb)));
        buttons->addWidget(b);
    }
    column->addWidget(title);
    column->addWidget(field);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(save, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, &QDialog::accept);
    dialog->setModal(true);
    dialog->resize(340, dialog->sizeHint().height());
    dialog->open();
    field->setFocus();
    field->selectAll();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog) co_return;
    const QString text = field->text();
    dialog->deleteLater();
    if (!self || !state || result != QDialog::Accepted) co_return;
    state->renameStickerPack(packId, text);
}

// ---- The column -----------------------------------------------------------------------------

void SectionColumn::layoutAt(int width) {
    double y = 0;
    for (PackSection *section : sections) {
        const int h = section->heightForWidth(width);
        section->setGeometry(0, int(y), width, h);
        y += h + sticker_making_metrics::kSectionGap;
    }
    const int total = sections.isEmpty() ? 0 : int(std::ceil(y - sticker_making_metrics::kSectionGap));
    setFixedSize(width, total);
}

}  // namespace sticker_manager

// ---- The manager ------------------------------------------------------------------------------

using sticker_manager::PackSection;

StickerManager::StickerManager(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(u"StickerManager"_s);
    _title = managerLabel(this, "ManagerTitle");
    _counts = managerLabel(this, "ManagerCounts");
    const QPointer<AppState> guard(&state);
    const ThemeTokens &t = *state.tokens();
    _close = managerIconButton(
        this, kManagerCross, t.dim, sticker_making_metrics::kCloseButton, 18,
        [guard] {
            if (guard) guard->closeStickerManager();
        },
        t.hover, "ManagerClose", l10n::tr("Закрыть"));
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(u"ManagerScroll"_s);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidgetResizable(false);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    _column = new sticker_manager::SectionColumn;
    _column->setAutoFillBackground(false);
    _scroll->setWidget(_column);
    // setWidget fills the content; the panel's own fill shows through instead.
    _column->setAutoFillBackground(false);
    _scroll->viewport()->setAutoFillBackground(false);
    watchTokens(this, state, [this](const ThemeTokens &tokens) {
        _title->setFont(ts(tokens.text, {.size = 16 * tokens.fontScale, .weight = 700}).font());
        setManagerLabelColour(_title, tokens.text);
        _counts->setFont(ts(tokens.dim, {.size = 12 * tokens.fontScale}).font());
        setManagerLabelColour(_counts, tokens.dim);
        static_cast<SvgIcon *>(_close->child())->setArgs({.path = kManagerCross, .size = 18, .color = tokens.dim});
    });
    // refresh runs when a new slice differs from the last one, so state changes that touch neither
    // packs, stickers, active pack nor language leave the manager alone.
    observeSlice(this, &state, managerSliceOf, [this](const ManagerSlice &) { refresh(); });
    refresh();
}

QList<PackSection *> StickerManager::sections() const { return _column->sections; }

// Keeps the widgets where it can: sections are made anew only when the pack ids, their order or
// the presence of stickers without a pack changes. A rename, or a new sticker in an existing pack,
// leaves the keys as they are and just refreshes, so the widgets survive. New sections need no
// refresh here, as their constructor has done it.
void StickerManager::_rebuildSections() {
    QStringList keys;
    for (const StickerPack &pack : _state.stickerState.stickerPacks) keys << pack.id;
    const bool orphans = !_state.orphanStickers().isEmpty();
    // An empty key stands for the stickers without a pack: packs a and b plus such stickers give
    // the keys a, b and an empty string.
    if (orphans) keys << QString();
    if (keys != _sectionKeys) {
        // Later: the tap that got here may come from inside one of them.
        for (PackSection *old : _column->sections) {
            // Deletion waits for the event loop, so the old sections are hidden at once to keep
            // them from showing beside the new ones.
            old->hide();
            old->deleteLater();
        }
        _column->sections.clear();
        for (const StickerPack &pack : _state.stickerState.stickerPacks) {
            auto *section = new PackSection(_state, pack, _column);
            // Qt does not show a child by itself when it is added to a parent that is already
            // visible.
            section->show();
            _column->sections.append(section);
        }
        if (orphans) {
            auto *section = new PackSection(_state, std::nullopt, _column);
            section->show();
            _column->sections.append(section);
        }
        _sectionKeys = keys;
        return;
    }
    for (PackSection *section : _column->sections) section->refresh();
}

void StickerManager::refresh() {
    _title->setText(l10n::tr("Стикеры и наборы"));
    _counts->setText(QString::number(_state.stickerState.customStickers.size()) + u' ' + l10n::tr("стикеров") +
                     u" · "_s + QString::number(_state.stickerState.stickerPacks.size()) + u' ' + l10n::tr("наборов"));
    // The sections come before _layout, because the panel's height depends on the column's, and
    // that on the sections.
    _rebuildSections();
    _layout();
    update();
}

// Settles the width first, then the height that follows from it. In a window of 1000 x 800 the
// panel is 600 wide, the list 568 and the column 560, with 8 kept for the scroll bar. A column 300
// high gives a panel of 64 + 332 = 396; one 1000 high is stopped at 660, and the list scrolls.
void StickerManager::_layout() {
    const double availW = std::max(0.0, width() - 2 * sticker_making_metrics::kWindowMargin);
    const double availH = std::max(0.0, height() - 2 * sticker_making_metrics::kWindowMargin);
    const double panelW = std::min(sticker_making_metrics::kManagerMaxWidth, availW);
    const int listW = std::max(0, int(panelW - 2 * sticker_making_metrics::kListPad));
    const int scrollbar = 8;
    _column->layoutAt(std::max(0, listW - scrollbar));
    const double contentH = _column->height() + 2 * sticker_making_metrics::kListPad;
    const double panelH =
        std::min({sticker_making_metrics::kManagerMaxHeight, availH, sticker_making_metrics::kHeaderHeight + contentH});
    _panel = QRectF((width() - panelW) / 2, (height() - panelH) / 2, panelW, panelH);
    const double x = _panel.left() + sticker_making_metrics::kHeaderPad;
    _title->setGeometry(int(x), int(_panel.top() + 12),
                        int(panelW - 2 * sticker_making_metrics::kHeaderPad - sticker_making_metrics::kCloseButton),
                        22);
    _counts->setGeometry(int(x), int(_panel.top() + 36),
                         int(panelW - 2 * sticker_making_metrics::kHeaderPad - sticker_making_metrics::kCloseButton),
                         16);
    _close->setGeometry(
        int(_panel.right() - sticker_making_metrics::kHeaderPad + 4 - sticker_making_metrics::kCloseButton),
        int(_panel.top() + (sticker_making_metrics::kHeaderHeight - sticker_making_metrics::kCloseButton) / 2),
        int(sticker_making_metrics::kCloseButton), int(sticker_making_metrics::kCloseButton));
    // The list gets what the header and two paddings leave: 396 - 64 - 32 = 300, just the height
    // of that column, so nothing needs to scroll until the panel reaches its limit.
    _scroll->setGeometry(
        int(_panel.left() + sticker_making_metrics::kListPad),
        int(_panel.top() + sticker_making_metrics::kHeaderHeight + sticker_making_metrics::kListPad), listW,
        std::max(0, int(panelH - sticker_making_metrics::kHeaderHeight - 2 * sticker_making_metrics::kListPad)));
}

void StickerManager::resizeEvent(QResizeEvent *) { _layout(); }

void StickerManager::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), sticker_making_tokens::kScrim);
    p.setPen(QPen(t.border, 1));
    p.setBrush(t.panelStrong);
    p.drawRoundedRect(_panel.adjusted(0.5, 0.5, -0.5, -0.5), sticker_making_metrics::kPanelRadius,
                      sticker_making_metrics::kPanelRadius);
    p.setPen(QPen(t.border, 1));
    const double lineY = _panel.top() + sticker_making_metrics::kHeaderHeight + 0.5;
    p.drawLine(QPointF(_panel.left() + 1, lineY), QPointF(_panel.right() - 1, lineY));
}

// A press outside the panel closes the manager. Presses that a child inside the panel ignores
// arrive here too, and the check stops them from closing it. The base class is not called, so the
// event stays accepted and does not travel on to the parent.
void StickerManager::mousePressEvent(QMouseEvent *event) {
    if (!_panel.contains(event->position())) _state.closeStickerManager();
}

QWidget *makeStickerManager(AppState &state, QWidget *parent) { return new StickerManager(state, parent); }
