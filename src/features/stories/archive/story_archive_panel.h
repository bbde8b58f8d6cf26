#pragma once
// StoryArchivePanel: the user's own story archive, every story the server still keeps, expired
// or not, as a grid of 9:16 tiles in a panel over a scrim. A tap on a tile plays that story in
// the viewer above the panel, and the grid is there again when the viewer closes. It observes
// the state and keeps nothing of its own; it is not in the Escape chain.

#include "models/story.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class AppState;
class GlassPanel;
class HoverButton;
class MediaImages;
class QScrollArea;
class StoryText;
struct VideoMedia;

struct StoryArchiveArgs {
    /// What tiles would play clips through (they play none); the window's when none.
    std::shared_ptr<VideoMedia> media{};
    MediaImages *images = nullptr;
};

/// A tile's label: "📌" when pinned, "▶" for a video, "Истекла" or "Активна", and "👁 " with the
/// views, joined by single spaces.
QString storyArchiveLabel(const StorySlide &slide);
/// What a tile draws: a video's thumbnail when it has one, else the slide's background.
QString storyArchivePicture(const StorySlide &slide);

namespace story_archive_panel {
class Tile;
}

class StoryArchivePanel : public QWidget {
public:
    explicit StoryArchivePanel(AppState &state, StoryArchiveArgs args = {}, QWidget *parent = nullptr);

    /// The body's note ("Загружаем…", the empty archive), empty while the grid shows.
    QString note() const;
    QList<story_archive_panel::Tile *> tiles() const { return _tiles; }
    QWidget *tile(int i) const;
    GlassPanel *panel() const { return _panel; }
    QRectF panelRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _apply(const std::optional<StoryAuthor> &archive);
    void _layout();
    double _gridHeight(double width) const;
    QSize _tileSize() const;

    AppState &_state;
    StoryArchiveArgs _args;
    std::optional<StoryAuthor> _archive;
    GlassPanel *_panel = nullptr;
    QWidget *_content = nullptr;
    StoryText *_title = nullptr;
    HoverButton *_close = nullptr;
    StoryText *_hint = nullptr;
    StoryText *_note = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_grid = nullptr;
    QList<story_archive_panel::Tile *> _tiles;
    bool _pressedBackdrop = false;
};
