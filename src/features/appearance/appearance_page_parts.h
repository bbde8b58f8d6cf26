#pragma once
// The pieces of the appearance page's live preview, for the page and its tests: the scaled
// offscreen views, the sample conversation, the preview itself and the sample data.

#include "models/chat.h"
#include "models/message.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class AppState;
class GlassPanel;
class Wallpaper;
struct ThemeTokens;

namespace appearancepage {

/// The sample contact of the mini chat and the small card.
Chat sampleContact();
/// The four rows of the mini chat list, the first shown as selected.
QList<Chat> sampleChats();
/// The three sample messages; the photo message only with the photo's bytes.
QList<Message> sampleMessages(const std::optional<QByteArray> &photo);
/// The miniature window's height for an available height and the variant's gap.
double miniWindowHeight(double available, double gap);
double previewGap(const AppState &state);
double previewInnerRadius(const AppState &state);
double previewFrameRadius(const AppState &state);

/// Lays `source` out offscreen at the width given, but at least `minWidth`, and paints it
/// scaled to fit from a picture cached by tokens, size and pixel ratio. Takes no input.
class Scaled : public QWidget {
public:
    enum class Fit { top, bottom };  // at its natural height, from the top / at the bottom centre
    Scaled(AppState &state, QWidget *source, double minWidth, Fit fit, QWidget *parent = nullptr);

    QWidget *source() const { return _source; }
    double layoutWidth() const;
    /// The factor the source is drawn at (1 when it fits).
    double scale() const;
    /// Drops the cached picture (the source changed).
    void invalidate();
    /// How often the picture was drawn.
    int renders() const { return _renders; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QSize sourceSize() const;
    void _layoutSource();

    AppState &_state;
    QWidget *_source;
    double _minWidth;
    Fit _fit;
    QImage _cache;
    std::shared_ptr<const ThemeTokens> _cacheTokens;
    int _renders = 0;
};

/// The three sample messages as bubbles; the photo one once the sample picture has loaded.
class SampleConversation : public QWidget {
public:
    explicit SampleConversation(AppState &state, QWidget *parent = nullptr);
    bool hasPhoto() const { return _photo.has_value(); }
    int bubbleCount() const { return int(_bubbles.size()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static QCoro::Task<> _loadPhoto(QPointer<SampleConversation> self);
    void _rebuild();
    void _layout();

    AppState &_state;
    std::optional<QByteArray> _photo;
    QList<QWidget *> _bubbles;
};

/// The large live preview: the wallpaper, the badge and the miniature window.
class Preview : public QWidget {
public:
    explicit Preview(AppState &state, QWidget *parent = nullptr);

    /// The miniature window's panel, in preview coordinates.
    QRectF windowRect() const { return _window; }
    bool listShown() const { return _listShown; }
    GlassPanel *list() const { return _list; }
    GlassPanel *chat() const { return _chat; }
    GlassPanel *frame() const { return _frame; }
    Wallpaper *wallpaper() const { return _wallpaper; }
    Wallpaper *chatWallpaper() const { return _chatWallpaper; }
    Scaled *header() const;
    Scaled *conversation() const;
    double composerTextSize() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _layout();

    AppState &_state;
    Wallpaper *_wallpaper;
    QWidget *_badge;
    GlassPanel *_frame;
    GlassPanel *_list;
    GlassPanel *_chat;
    Wallpaper *_chatWallpaper;
    QWidget *_chatContent;
    QRectF _window;
    bool _listShown = false;
};

}  // namespace appearancepage
