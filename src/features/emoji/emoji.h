#pragma once
// The emoji status: EmojiStatusBadge, the small mark beside a display name (a glyph, one of the
// viewer's custom emoji, or an image on the service's media store), as a widget and as a paint
// form for painted rows; and EmojiStatusPicker, the full-window layer in which the user chooses
// their own status. Other features include only this header.

#include "features/emoji/emoji_status_form.h"
#include "models/sticker.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class QPainter;
class StickerImage;
struct ThemeTokens;

struct EmojiStatusBadgeArgs {
    double size = 16;                    // glyph size; the badge takes a square of size + 4
    std::function<void()> onTap = {};    // makes the badge an opaque tap target
    bool showPlaceholder = false;        // the add-status mark while the own status is empty
    bool animate = false;                // animated stickers play
    std::optional<QString> status = {};  // none: the signed-in user's own status
};

class EmojiStatusBadge : public QWidget {
    Q_OBJECT
public:
    /// Only the own badge (no `status`) follows the state, so it redraws when the user changes
    /// their status; a given status is read once.
    EmojiStatusBadge(AppState &state, EmojiStatusBadgeArgs args, QWidget *parent = nullptr);

    /// The square a badge of glyph size `size` takes.
    static double sideFor(double size);
    /// What the badge draws for `status` and the viewer's state: the form's sticker when it is
    /// one (an image the media path may fetch, or an own custom emoji), none otherwise.
    static std::optional<CustomSticker> stickerFor(const AppState &state, const emojistatus::Choice &choice);
    /// The painted form for rows (another user's status): draws into the square at `topLeft`
    /// of side sizeFor(size) and reports whether a picture is still on its way (the sticker
    /// renderer's `ready` follows). An empty status draws nothing.
    static bool paintStatus(QPainter &p, QPointF topLeft, double size, const QString &status, const AppState &state,
                            const ThemeTokens &tokens);
    /// Whether a painted badge of `status` takes its square in a row (any non-empty status).
    static bool takesSpace(const QString &status);

    const EmojiStatusBadgeArgs &args() const { return _args; }
    /// The status drawn (trimmed), after the own one was read.
    const emojistatus::Choice &shown() const { return _choice; }
    bool showsPlaceholder() const { return _placeholder; }
    StickerImage *stickerView() const { return _image; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _apply(const QString &status);

    AppState &_state;
    EmojiStatusBadgeArgs _args;
    emojistatus::Choice _choice;
    bool _placeholder = false;
    bool _takesSpace = false;
    bool _pressed = false;
    StickerImage *_image = nullptr;  // child, for the sticker forms
};

class EmojiStatusGrid;
class GlassPanel;
class QLabel;
class QScrollArea;

class EmojiStatusPicker : public QWidget {
    Q_OBJECT
public:
    /// The 24 popular glyphs, in their order.
    static const QStringList &popularGlyphs();

    explicit EmojiStatusPicker(AppState &state, QWidget *parent = nullptr);

    // The parts, for tests and pictures.
    EmojiStatusGrid *customGrid() const { return _custom; }
    EmojiStatusGrid *recentGrid() const { return _recent; }
    EmojiStatusGrid *popularGrid() const { return _popular; }
    QWidget *removeButton() const { return _remove; }
    QWidget *panel() const;
    QWidget *recentCaption() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Shape;
    void _rebuild();
    void _layoutPanel();

    AppState &_state;
    GlassPanel *_panel = nullptr;
    QWidget *_column = nullptr;
    QLabel *_title = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_body = nullptr;
    QList<QLabel *> _captions;
    EmojiStatusGrid *_custom = nullptr;
    EmojiStatusGrid *_recent = nullptr;
    EmojiStatusGrid *_popular = nullptr;
    QWidget *_remove = nullptr;
    bool _scrimPressed = false;
};

/// The view table's factory of the picker layer.
QWidget *makeEmojiStatusPicker(AppState &state, QWidget *parent);
