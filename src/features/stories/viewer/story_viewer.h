#pragma once
// StoryViewer: the overlay that plays stories over the whole window. It keeps no clock: the
// author, slide, pause and clock live in the window's StoryState, and the viewer draws them and
// turns gestures into AppState operations. The card holds, from the bottom up: the media, the
// drawing, the placed texts, the shade behind the chrome, the chrome (segments, header, caption,
// footer), the gesture layer, the areas' chips, the viewers sheet and the menu.

#include "models/story.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class AppState;
class GradAvatar;
class HoverButton;
class MediaImages;
class StoryAreaChip;
class StoryFlip;
class StoryMenu;
class StoryOtherFooter;
class StoryOwnFooter;
class StorySegments;
class StoryText;
class StoryTextLayer;
class StoryTopShade;
class StoryViewersSheet;
struct VideoMedia;

struct StoryViewerArgs {
    /// What clips and videos play through; the window's when none.
    std::shared_ptr<VideoMedia> media{};
    /// The pictures; the window's when none.
    MediaImages *images = nullptr;
};

/// What the viewer shows, selected from the state on every notification.
struct StoryViewerSlice {
    std::optional<QString> authorId{};
    qint64 index = 0;
    qint64 generation = 0;
    bool paused = false;
    bool awaiting = false;
    qint64 durationMs = 0;
    quint64 revision = 0;
    bool viewersOpen = false;
    bool viewersLoading = false;
    std::optional<QList<StoryViewerInfo>> viewers{};
    bool mine = false;
    qint64 likes = 0;
    QString reaction{};
    QString me{};
    int localeVersion = 0;

    bool operator==(const StoryViewerSlice &) const = default;
};

class StoryViewer : public QWidget {
public:
    explicit StoryViewer(AppState &state, StoryViewerArgs args = {}, QWidget *parent = nullptr);
    ~StoryViewer() override;

    /// Re-applies the state to the card; remakes the media only for another slide and the fill
    /// only for another generation.
    void refresh();

    // What the card shows now, for tests and the gallery.
    QWidget *card() const { return _card; }
    QWidget *mediaView() const { return _media; }
    QWidget *drawingView() const { return _drawing; }
    StoryTextLayer *textLayer() const { return _texts; }
    StorySegments *segments() const { return _segments; }
    StoryFlip *flip() const { return _flip; }
    QWidget *header() const { return _headerRow; }
    HoverButton *profileButton() const { return _profile; }
    HoverButton *moreButton() const { return _more; }
    HoverButton *closeButton() const { return _close; }
    StoryText *caption() const { return _caption; }
    StoryOwnFooter *ownFooter() const { return _ownFooter; }
    StoryOtherFooter *otherFooter() const { return _otherFooter; }
    QList<StoryAreaChip *> chips() const { return _chips; }
    StoryViewersSheet *viewersSheet() const { return _sheet; }
    StoryMenu *menu() const { return _menu; }
    bool storyMenuOpen() const { return _storyMenuOpen; }
    /// The id of the slide on the card; empty while nothing is shown.
    const QString &shownSlideId() const { return _slideId; }
    /// The header's "more": pauses the story, then shows the menu.
    void openMenu();
    /// The menu's close action: hides the menu, then resumes the story.
    void closeMenu();
    /// The video of `slideId` ended: the story moves on only while that slide is still shown.
    void videoEnded(const QString &slideId);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _apply(const StoryViewerSlice &slice);
    void _showNothing();
    void _applyMedia(const StoryAuthor &author, const StorySlide &slide, const StoryViewerSlice &slice);
    void _applyHeader(const StoryAuthor &author);
    void _applyFooter(const StorySlide &slide, const StoryViewerSlice &slice);
    void _applyChips(const StorySlide &slide);
    void _applyPopups(const StorySlide &slide, const StoryViewerSlice &slice);
    void _openArea(const StoryArea &area);

    void _mediaReady(std::chrono::milliseconds duration);
    void _layout();
    void _layoutCard();
    void _restack();

    AppState &_state;
    StoryViewerArgs _args;
    bool _storyMenuOpen = false;
    bool _empty = true;
    bool _pressedBackdrop = false;
    QString _slideId;
    QString _chipsSlideId;

    QWidget *_card = nullptr;
    QPointer<QWidget> _media;
    QPointer<QWidget> _drawing;
    StoryTextLayer *_texts = nullptr;
    StoryTopShade *_shade = nullptr;
    StorySegments *_segments = nullptr;
    QWidget *_headerRow = nullptr;
    HoverButton *_profile = nullptr;
    GradAvatar *_avatar = nullptr;
    StoryText *_name = nullptr;
    StoryText *_when = nullptr;
    HoverButton *_more = nullptr;
    HoverButton *_close = nullptr;
    StoryText *_caption = nullptr;
    StoryOwnFooter *_ownFooter = nullptr;
    StoryOtherFooter *_otherFooter = nullptr;
    StoryFlip *_flip = nullptr;
    QList<StoryAreaChip *> _chips;
    StoryViewersSheet *_sheet = nullptr;
    StoryMenu *_menu = nullptr;
    QString _authorId;
    QString _authorName;
};
