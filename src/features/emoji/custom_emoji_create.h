#pragma once
// CustomEmojiCreate: the dialog in which the user makes a custom emoji (a raster picture, an SVG,
// a Lottie animation or a plain glyph, with an optional name) and removes existing ones. It
// previews the emoji at its text and profile sizes; "Создать" normalises a raster and hands
// kind, data and name to AppState::createCustomEmoji. The whole window takes drops. Shown by
// the shells while the state's emoji-create flag is set.

#include "features/stickers/making_dialog_frame.h"
#include "features/stickers/sticker_file_rules.h"
#include "models/message_media.h"
#include "models/sticker.h"

#include <QCoro/QCoroTask>

#include <optional>

class AppState;
class QLabel;
class QLineEdit;

namespace custom_emoji_create {
class PreviewCard;
class ExistingGrid;
}  // namespace custom_emoji_create

class CustomEmojiCreate : public making_dialog::MakingDialog {
public:
    explicit CustomEmojiCreate(AppState &state, QWidget *parent = nullptr);

    /// The kind ("svg", "lottie", "image" or "emoji") and the data.
    using Resolved = sticker_files::EmojiSource;
    /// What would be created: a chosen file wins over the glyph; a file without bytes, a ".tgs"
    /// whose gzip is broken and a blank glyph without a file give nothing.
    static std::optional<Resolved> _resolve(const std::optional<MediaFile> &file, const QString &glyph);
    /// The lower-cased name ends with ".png", ".jpg", ".jpeg", ".gif", ".webp", ".svg", ".json" or ".tgs".
    static bool _isEmojiName(const QString &name);
    /// The resolved pair as a sticker of no pack.
    static CustomSticker _preview(const Resolved &resolved);

    bool _canCreate() const;
    QString _glyph() const;
    const std::optional<MediaFile> &file() const { return _file; }
    bool isBusy() const { return _busy; }
    QLineEdit *glyphField() const { return _glyphField; }
    QWidget *glyphBox() const { return _glyphBox; }
    custom_emoji_create::PreviewCard *previewCard() const { return _card; }
    custom_emoji_create::ExistingGrid *existingGrid() const { return _existing; }

    QCoro::Task<> _pick();
    /// Applies files read from a drop: the first acceptable one is taken.
    void _takeDropped(const QList<MediaFile> &files) override;
    QCoro::Task<> _create() override;
    void setFile(MediaFile file);

    void refresh() override;

protected:
    void _dismiss() override;
    bool _createEnabled() const override { return _canCreate(); }

private:
    std::optional<MediaFile> _file;
    bool _busy = false;
    int _existingRevision = -1;

    custom_emoji_create::PreviewCard *_card = nullptr;
    QWidget *_glyphBox = nullptr;
    QLineEdit *_glyphField = nullptr;
    QLabel *_glyphHint = nullptr;
    QLabel *_caption = nullptr;
    QLabel *_empty = nullptr;
    custom_emoji_create::ExistingGrid *_existing = nullptr;
};

/// The view table's factory.
QWidget *makeCustomEmojiCreate(AppState &state, QWidget *parent);
