/*
 * Builds the dialog around one redraw path: a chosen file, a typed glyph, a theme change and a
 * change in the emoji list all end in refresh(), which resolves the source again and updates the
 * preview, fields and list. _create() resolves through the same function, so the preview and the
 * result come from the same choice. Pictures are converted asynchronously under _busy; the other
 * kinds go straight to AppState, which is then asked to close the dialog. The card, tiles and grid
 * are child widgets that draw and report taps, while the chosen file and the busy flag stay in the
 * dialog.
 */
#include "features/emoji/custom_emoji_create.h"

#include "features/chat/file_intake.h"
#include "features/stickers/making_dialog_frame.h"
#include "features/stickers/sticker_file_rules.h"
#include "features/stickers/sticker_making_metrics.h"
#include "features/stickers/sticker_making_tokens.h"
#include "features/stickers/stickers.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/watch_tokens.h"
#include "util/log.h"
#include "util/sticker_raster.h"
#include "util/sticker_text.h"
#include "util/text_style.h"
#include "widgets/hover_button.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr making_dialog::FrameNames kEmojiFrame{"CustomEmojiCreate", "EmojiTitle",  "EmojiClose",
                                                "EmojiBody",         "EmojiCancel", "EmojiCreateButton"};
constexpr double kCardHeight = 132;
constexpr double kExistingTile = 56;
constexpr double kExistingBox = 40;
constexpr double kGlyphOpacityWhileFile = 0.4;

// Plain text keeps markup in a string from being interpreted, and mouse transparency lets a click
// on the label reach the widget under it.
QLabel *emojiLabel(QWidget *parent, const char *name) {
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

}  // namespace

namespace custom_emoji_create {

// The preview card: the prompt, or the emoji at 84 beside its text (32) and profile (18) sizes.
class PreviewCard : public QWidget {
public:
    // The three images start with an empty sticker. The first setPreview(), reached through
    // refresh() at the end of the dialog's constructor, fills or hides them.
    PreviewCard(AppState &state, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent),
          _state(state),
          _onTap(std::move(onTap)) {
        setObjectName(u"EmojiPreviewCard"_s);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(int(kCardHeight));
        _big = new StickerImage(CustomSticker{}, 84, true, this);
        _text = new StickerImage(CustomSticker{}, 32, true, this);
        _profile = new StickerImage(CustomSticker{}, 18, true, this);
        _textLabel = emojiLabel(this, "SampleText");
        _profileLabel = emojiLabel(this, "SampleProfile");
        // Without this a press on an image would go to the image, and the card's own release
        // handler would miss the tap.
        for (QWidget *w : std::initializer_list<QWidget *>{_big, _text, _profile})
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        watchTokens(this, state);
    }
    // An empty preview only hides the images, which keep their last sticker until the next one
    // arrives. The label texts and colours are set on each call, since the tokens and font scale
    // may have changed in between.
    void setPreview(const std::optional<CustomSticker> &preview) {
        _shown = preview.has_value();
        for (StickerImage *image : {_big, _text, _profile}) {
            if (preview) image->setSticker(*preview);
            image->setVisible(_shown);
        }
        const ThemeTokens &t = *_state.tokens();
        _textLabel->setText(l10n::tr("в тексте"));
        _profileLabel->setText(l10n::tr("у профиля"));
        making_dialog::tintLabel(_textLabel, ts(t.dim, {.size = 12 * t.fontScale}));
        making_dialog::tintLabel(_profileLabel, ts(t.dim, {.size = 12 * t.fontScale}));
        _textLabel->setVisible(_shown);
        _profileLabel->setVisible(_shown);
        _place();
        update();
    }
    bool showsPreview() const { return _shown; }

protected:
    void resizeEvent(QResizeEvent *) override { _place(); }
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        making_dialog::paintCardBox(p, *this, t.accentBord, t.accentSoft, 18);
        // With a preview on show the child widgets fill the card, so only the box is painted; the
        // prompt below would run underneath them.
        if (_shown) return;
        SvgIcon::paint(p, QRectF(width() / 2.0 - 14, 28, 28, 28),
                       {.path = QString::fromLatin1(making_dialog::kPlusPath), .size = 28, .color = t.accentText});
        p.setFont(ts(t.text, {.size = 13 * t.fontScale, .weight = 600}).font());
        p.setPen(t.text);
        p.drawText(QRectF(8, 66, width() - 16, 20), Qt::AlignHCenter | Qt::AlignVCenter,
                   l10n::tr("Загрузить картинку / SVG / Lottie"));
        p.setFont(ts(t.dim, {.size = 12 * t.fontScale}).font());
        p.setPen(t.dim);
        p.drawText(QRectF(8, 88, width() - 16, 18), Qt::AlignHCenter | Qt::AlignVCenter,
                   l10n::tr("или введите эмодзи ниже"));
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (making_dialog::isTapRelease(*this, event) && _onTap) _onTap();
    }

private:
    // Centres a group of 228 (84 + 24 + 120): a card 400 wide starts it at x = 86, with the small
    // images' column at 86 + 108 = 194. On a card narrower than the group, x stops at 0 and the
    // right side is cut off instead of the big image.
    void _place() {
        const int groupW = 84 + 24 + 120;
        const int x = std::max(0, (width() - groupW) / 2);
        const int cy = height() / 2;
        _big->setGeometry(x, cy - 42, 84, 84);
        _text->setGeometry(x + 108, cy - 40, 32, 32);
        _textLabel->setGeometry(x + 148, cy - 40, 90, 32);
        // Centred under the 32 image: 115 + 9 and 108 + 16 both give x + 124. Its middle, cy + 12
        // + 9, matches that of its label, cy + 5 + 16.
        _profile->setGeometry(x + 115, cy + 12, 18, 18);
        _profileLabel->setGeometry(x + 148, cy + 5, 90, 32);
    }

    AppState &_state;
    std::function<void()> _onTap;
    StickerImage *_big, *_text, *_profile;
    QLabel *_textLabel, *_profileLabel;
    bool _shown = false;
};

// One existing emoji, drawn still, with a remove badge at its top right.
class ExistingTile : public QWidget {
public:
    ExistingTile(AppState &state, const CustomEmoji &emoji, QWidget *parent)
        : QWidget(parent),
          _state(state),
          _id(emoji.id) {
        setObjectName(u"ExistingTile"_s);
        setFixedSize(int(kExistingTile), int(kExistingTile));
        making_dialog::centredImage(emoji.asSticker(), kExistingBox, kExistingTile, false, this);
        // The callback holds a copy of the id and a guarded state pointer, not the tile: once the
        // removal changes the list, the dialog's observer has the grid replace its tiles, this one
        // included.
        const QPointer<AppState> guard(&state);
        const QString id = emoji.id;
        _remove = new HoverButton(new SvgIcon({.path = QString::fromLatin1(making_dialog::kCrossPath),
                                               .size = 10,
                                               .color = sticker_making_tokens::kBadgeInk,
                                               .strokeWidth = 3}),
                                  {.onTap =
                                       [guard, id] {
                                           if (guard) guard->removeCustomEmoji(id);
                                       },
                                   .hover = sticker_making_tokens::kRemoveBadge,
                                   .radius = 9,
                                   .width = 18,
                                   .height = 18},
                                  this);
        _remove->setObjectName(u"ExistingRemove"_s);
        _remove->setAccessibleName(l10n::tr("Удалить"));
        _remove->setCursor(Qt::PointingHandCursor);
        // Starts at 56 - 20 = 36 and ends at 54, leaving 2 pixels on the right as at the top.
        _remove->setGeometry(int(kExistingTile) - 20, 2, 18, 18);
        watchTokens(this, state);
    }
    const QString &emojiId() const { return _id; }
    HoverButton *removeButton() const { return _remove; }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        making_dialog::paintCardBox(p, *this, t.border, t.cardBg, 12);
        p.setPen(Qt::NoPen);
        // The tile paints the round badge behind the button, because the button is given this
        // colour only for hover. Taking the button's geometry keeps the two aligned.
        p.setBrush(sticker_making_tokens::kRemoveBadge);
        p.drawEllipse(QRectF(_remove->geometry()));
    }

private:
    AppState &_state;
    QString _id;
    HoverButton *_remove = nullptr;
};

// The wrapping list of existing emoji.
class ExistingGrid : public QWidget {
public:
    explicit ExistingGrid(QWidget *parent)
        : QWidget(parent) {
        setObjectName(u"ExistingGrid"_s);
    }
    // The order matters: positions are worked out from the new list, and updateGeometry() then
    // makes the layout ask for the height again, which depends on the tile count.
    void setTiles(QList<ExistingTile *> tiles) {
        making_dialog::replaceTiles(this, _tiles, std::move(tiles));
        _place();
        updateGeometry();
    }
    const QList<ExistingTile *> &tiles() const { return _tiles; }
    bool hasHeightForWidth() const override { return true; }
    // Rounds the row count up: 7 tiles in 5 columns give (7 + 4) / 5 = 2 rows, so 2 * 56 plus one
    // gap. The empty list is answered first, because zero rows would count minus one gap and give
    // a negative height.
    int heightForWidth(int width) const override {
        if (_tiles.isEmpty()) return 0;
        const int columns = making_dialog::tileColumns(width, kExistingTile);
        const int rows = (int(_tiles.size()) + columns - 1) / columns;
        return int(rows * kExistingTile + (rows - 1) * sticker_making_metrics::kRowGap);
    }
    // The height suits the current width; 400 stands in while the width is zero.
    QSize sizeHint() const override { return {400, heightForWidth(width() > 0 ? width() : 400)}; }

protected:
    void resizeEvent(QResizeEvent *) override { _place(); }

private:
    // Fills row by row: with 5 columns, index 6 lands in column 1 of row 1. The same gap is used
    // both ways, and the column count must come from the same call as in heightForWidth(), or the
    // tiles would not fit the reserved height.
    void _place() {
        const int columns = making_dialog::tileColumns(width(), kExistingTile);
        for (int i = 0; i < _tiles.size(); ++i)
            _tiles[i]->move(int((i % columns) * (kExistingTile + sticker_making_metrics::kRowGap)),
                            int((i / columns) * (kExistingTile + sticker_making_metrics::kRowGap)));
    }
    QList<ExistingTile *> _tiles;
};

}  // namespace custom_emoji_create

// ---- What would be created ------------------------------------------------------------------------

bool CustomEmojiCreate::_isEmojiName(const QString &name) { return sticker_files::isEmojiName(name); }

std::optional<CustomEmojiCreate::Resolved> CustomEmojiCreate::_resolve(const std::optional<MediaFile> &file,
                                                                       const QString &glyph) {
    return sticker_files::resolveEmoji(file, glyph);
}

// Shows the data as resolved, so a picture is previewed before its conversion; _create() converts
// it only when the emoji is made.
CustomSticker CustomEmojiCreate::_preview(const Resolved &resolved) {
    return CustomSticker{.id = u"preview"_s, .format = resolved.kind, .data = resolved.data};
}

// ---- The dialog -----------------------------------------------------------------------------------

CustomEmojiCreate::CustomEmojiCreate(AppState &state, QWidget *parent)
    : MakingDialog(state, kEmojiFrame, sticker_making_metrics::kEmojiMaxHeight, parent) {
    _card = new custom_emoji_create::PreviewCard(state, making_dialog::guardedCall(this, &CustomEmojiCreate::_pick),
                                                 body());
    column()->addWidget(_card);

    _glyphBox = new QWidget(body());
    _glyphBox->setObjectName(u"GlyphBox"_s);
    _glyphBox->setAttribute(Qt::WA_StyledBackground);
    auto *glyphLine = new QHBoxLayout(_glyphBox);
    glyphLine->setContentsMargins(12, 0, 12, 0);
    _glyphField = new QLineEdit(_glyphBox);
    _glyphField->setObjectName(u"GlyphField"_s);
    _glyphField->setFixedWidth(72);
    _glyphField->setFrame(false);
    _glyphHint = emojiLabel(_glyphBox, "GlyphHint");
    glyphLine->addWidget(_glyphField);
    glyphLine->addWidget(_glyphHint, 1);
    _glyphBox->setFixedHeight(int(sticker_making_metrics::kFieldHeight));
    // The effect is created once, belongs to the box after setGraphicsEffect(), and is only
    // switched on and off. refresh() relies on it being there and uses graphicsEffect() without a
    // null check.
    auto *dim = new QGraphicsOpacityEffect(_glyphBox);
    dim->setOpacity(kGlyphOpacityWhileFile);
    dim->setEnabled(false);
    _glyphBox->setGraphicsEffect(dim);
    column()->addWidget(_glyphBox);
    connect(_glyphField, &QLineEdit::textChanged, this, [this] { refresh(); });

    _addNameField("EmojiName");

    _caption = emojiLabel(body(), "EmojiCaption");
    column()->addWidget(_caption);
    _empty = emojiLabel(body(), "EmojiEmpty");
    _empty->setWordWrap(true);
    column()->addWidget(_empty);
    _existing = new custom_emoji_create::ExistingGrid(body());
    column()->addWidget(_existing);
    column()->addStretch(1);

    // Fonts and style sheets carry colours copied from the tokens, so a theme change needs a full
    // refresh. The two watchers are set up only after all the widgets that refresh() touches
    // exist.
    watchTokens(this, state, [this](const ThemeTokens &) { refresh(); });
    observeSlice(
        this, &state,
        [](const AppState &s) {
            QStringList ids;
            // Each emoji is compared by its id and the first 64 characters of its data, which
            // keeps the compared list short even when the data is large.
            for (const CustomEmoji &e : s.stickerState.customEmojis) ids << e.id + u'\n' + e.data.left(64);
            return ids;
        },
        [this](const QStringList &) {
            // Forces a rebuild of the tiles: the count alone would miss a change that removes one
            // emoji and adds another.
            _existingRevision = -1;
            refresh();
        });
    refresh();
}

// Checks only that a source is present, not that it resolves. A file without bytes therefore still
// enables the button, and _create() answers with a toast.
bool CustomEmojiCreate::_canCreate() const { return !_busy && (_file || !_glyph().trimmed().isEmpty()); }

QString CustomEmojiCreate::_glyph() const { return _glyphField->text(); }

// Replaces an earlier file, and from here on the typed glyph is ignored, though its text stays in
// the field.
void CustomEmojiCreate::setFile(MediaFile file) {
    _file = std::move(file);
    refresh();
}

// Can run as often as needed: texts, fonts and colours are simply set again, and only the tiles
// are spared when their count is unchanged.
void CustomEmojiCreate::refresh() {
    const ThemeTokens &t = *_state.tokens();
    _refreshHeader(t, l10n::tr("Новое эмодзи"));
    const std::optional<Resolved> resolved = _resolve(_file, _glyph());
    _card->setPreview(resolved ? std::optional(_preview(*resolved)) : std::nullopt);

    // While a file is chosen the glyph is ignored: the field takes no input and is dimmed.
    _glyphBox->setEnabled(!_file);
    _glyphBox->graphicsEffect()->setEnabled(_file.has_value());
    // HexArgb keeps the alpha of translucent theme colours, which the plain name() would drop. The
    // selector by object name keeps the border off the field and the hint inside the box.
    _glyphBox->setStyleSheet(u"QWidget#GlyphBox { background: %1; border: 1px solid %2; border-radius: 12px; }"_s.arg(
        t.inputBg.name(QColor::HexArgb), t.border.name(QColor::HexArgb)));
    _glyphField->setFont(ts(t.text, {.size = 18 * t.fontScale}).font());
    _glyphField->setStyleSheet(u"QLineEdit { background: transparent; color: %1; border: none; }"_s.arg(t.text.name()));
    _glyphHint->setText(l10n::tr("…или эмодзи-глиф"));
    making_dialog::tintLabel(_glyphHint, ts(t.faint, {.size = 13 * t.fontScale}));
    // Uses the same trimmed test as _canCreate(), so a field holding only spaces counts as empty
    // and still shows the hint.
    _glyphHint->setVisible(_glyph().trimmed().isEmpty());

    _styleNameField(t, l10n::tr("Название (необязательно) — :party:"));
    _caption->setText(l10n::tr("Мои эмодзи"));
    making_dialog::tintLabel(_caption, ts(t.text, {.size = 13 * t.fontScale, .weight = 600}));
    const QList<CustomEmoji> &emojis = _state.stickerState.customEmojis;
    _empty->setText(l10n::tr("Пока пусто — создайте первое эмодзи выше"));
    making_dialog::tintLabel(_empty, ts(t.dim, {.size = 12 * t.fontScale}));
    _empty->setVisible(emojis.isEmpty());
    // Typing a glyph also ends here, so the tiles are rebuilt only when needed. With 3 emoji shown
    // the revision is 3 and a keystroke skips this block; the state observer sets it to -1, which
    // no size equals, and the rebuild brings it back to the current count.
    if (_existingRevision != int(emojis.size()) || _existingRevision < 0) {
        _existingRevision = int(emojis.size());
        QList<custom_emoji_create::ExistingTile *> tiles;
        for (const CustomEmoji &emoji : emojis)
            tiles.append(new custom_emoji_create::ExistingTile(_state, emoji, nullptr));
        _existing->setTiles(std::move(tiles));
    }
    _existing->setVisible(!emojis.isEmpty());

    _refreshFooter(t);
}

// Only asks the state to close; the dialog does not hide or delete itself.
void CustomEmojiCreate::_dismiss() { _state.closeEmojiCreate(); }

// Takes one file and ignores the rest: of a BMP, a PNG and an SVG dropped together, the PNG is
// used. The toast appears only when nothing was accepted, which includes an empty list.
void CustomEmojiCreate::_takeDropped(const QList<MediaFile> &files) {
    for (const MediaFile &file : files) {
        // HEIC, HEIF and BMP are refused by name here, though the picker offers them; a ".tgs"
        // whose gzip is broken is no Lottie.
        if (!sticker_files::isDroppableEmoji(file)) continue;
        setFile(file);
        return;
    }
    _state.showToast(l10n::tr("Перетащите картинку, SVG или Lottie"));
}

// The dialog can be destroyed while the picker is open, so the guard is tested before any member
// is touched. An empty result keeps the earlier choice, and a failure is logged without a message
// to the user.
QCoro::Task<> CustomEmojiCreate::_pick() {
    QPointer<CustomEmojiCreate> self(this);
    try {
        std::optional<MediaFile> file = co_await pickEmojiFile(this);
        if (!self || !file) co_return;
        setFile(std::move(*file));
    } catch (const std::exception &e) {
        qCWarning(lcView).noquote() << "[CustomEmojiCreate] file not picked:" << e.what();
    }
}

QCoro::Task<> CustomEmojiCreate::_create() {
    QPointer<CustomEmojiCreate> self(this);
    // One press makes one emoji: a raster is converted first, and meanwhile taps and Enter are
    // ignored.
    if (_busy) co_return;
    std::optional<Resolved> resolved = _resolve(_file, _glyph());
    if (!resolved) {
        _state.showToast(l10n::tr("Выберите картинку или введите эмодзи"));
        co_return;
    }
    // The state is guarded apart from the dialog, because either may be gone after the wait and
    // the _state reference cannot tell.
    QPointer<AppState> state(&_state);
    // Read before the wait, like the source above, so edits made during the conversion do not
    // alter what is created.
    const QString name = nameField()->text().trimmed();
    // Only pictures need converting; SVG, Lottie and glyph data pass through unchanged and without
    // suspending.
    if (resolved->kind == u"image"_s) {
        _busy = true;
        // Must follow setting _busy, since the footer's enabled state comes from _canCreate(),
        // which reads it.
        refresh();
        const QByteArray raw = QByteArray::fromBase64(resolved->data.toLatin1());
        // Declared outside the try block so that an exception leaves it empty and takes the same
        // failure path as a conversion that gave no result.
        std::optional<StickerRaster> raster;
        try {
            raster = co_await normalizeStickerRaster(raw);
        } catch (const std::exception &e) {
            qCWarning(lcView).noquote() << "[CustomEmojiCreate] picture not converted:" << e.what();
        }
        // Has to come before _busy is written: if the dialog was destroyed during the wait, that
        // member no longer exists. Nothing is created in that case.
        if (!self || !state) co_return;
        _busy = false;
        if (!raster) {
            state->showToast(l10n::tr("Этот формат здесь не открывается. Сохраните как PNG или JPG"));
            // The busy flag is already cleared, so this enables the button again; the dialog stays
            // open with the file still chosen.
            refresh();
            co_return;
        }
        // Swaps in the converted bytes, encoded as Base64 again as the "image" kind holds them;
        // the kind itself stays the same.
        resolved->data = QString::fromLatin1(raster->bytes.toBase64());
    }
    state->createCustomEmoji(resolved->kind, resolved->data, name);
    state->closeEmojiCreate();
}

QWidget *makeCustomEmojiCreate(AppState &state, QWidget *parent) { return new CustomEmojiCreate(state, parent); }
