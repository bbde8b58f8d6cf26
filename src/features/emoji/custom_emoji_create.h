#pragma once
// CustomEmojiCreate: the dialog in which the user makes a custom emoji (a raster picture, an SVG,
// a Lottie animation or a plain glyph, with an optional name) and removes existing ones. It
// previews the emoji at its text and profile sizes; "Создать" normalises a raster and hands
// kind, data and name to AppState::createCustomEmoji. The whole window takes drops. Shown by
// the shells while the state's emoji-create flag is set.

#include "features/stickers/sticker_file_rules.h"
#include "models/message_media.h"
#include "models/sticker.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <utility>

class AppState;
class HoverButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace custom_emoji_create {
class PreviewCard;
class ExistingGrid;
}  // namespace custom_emoji_create

class CustomEmojiCreate : public QWidget {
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
    bool isDragging() const { return _dragging; }
    bool isBusy() const { return _busy; }
    QRectF panelRect() const { return _panel; }
    QLineEdit *glyphField() const { return _glyphField; }
    QLineEdit *nameField() const { return _name; }
    QWidget *glyphBox() const { return _glyphBox; }
    QPushButton *createButton() const { return _createButton; }
    custom_emoji_create::PreviewCard *previewCard() const { return _card; }
    custom_emoji_create::ExistingGrid *existingGrid() const { return _existing; }

    QCoro::Task<> _pick();
    QCoro::Task<> _onDrop(QStringList paths);
    /// Applies files read from a drop: the first acceptable one is taken.
    void _takeDropped(const QList<MediaFile> &files);
    QCoro::Task<> _create();
    void setFile(MediaFile file);

    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void _layout();

    AppState &_state;
    std::optional<MediaFile> _file;
    bool _dragging = false;
    bool _busy = false;
    int _existingRevision = -1;

    QLabel *_title = nullptr;
    HoverButton *_close = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_body = nullptr;
    custom_emoji_create::PreviewCard *_card = nullptr;
    QWidget *_glyphBox = nullptr;
    QLineEdit *_glyphField = nullptr;
    QLabel *_glyphHint = nullptr;
    QLineEdit *_name = nullptr;
    QLabel *_caption = nullptr;
    QLabel *_empty = nullptr;
    custom_emoji_create::ExistingGrid *_existing = nullptr;
    QPushButton *_cancel = nullptr;
    QPushButton *_createButton = nullptr;
    QRectF _panel;
};

/// The view table's factory.
QWidget *makeCustomEmojiCreate(AppState &state, QWidget *parent);
