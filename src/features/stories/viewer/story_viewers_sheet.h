#pragma once
// StoryViewersSheet: who viewed the shown own slide and how they reacted, a sheet along the
// card's bottom (at most 420 high) over a dimming backdrop. Its body is a note while the list
// loads, after a failed load and for an empty list; else one row per viewer in the order
// received, on the shared list.

#include "models/story.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class AppState;
class HoverButton;
class StoryText;
class VirtualList;

/// What a viewer row shows at its end: the reaction when there is one, else the heart for a
/// like, else nothing.
struct StoryViewerMark {
    QString emoji{};
    bool heart = false;
    bool operator==(const StoryViewerMark &) const = default;
};
StoryViewerMark storyViewerMark(const StoryViewerInfo &viewer);

namespace story_viewers_sheet {
class ViewerRows;
}

class StoryViewersSheet : public QWidget {
public:
    StoryViewersSheet(AppState &state, QWidget *parent);
    ~StoryViewersSheet() override;
    void setContent(bool loading, const std::optional<QList<StoryViewerInfo>> &viewers);
    /// The note shown instead of the list; empty while the list shows.
    QString note() const;
    VirtualList *list() const { return _list; }
    QRectF sheetRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _layout();

    AppState &_state;
    std::unique_ptr<story_viewers_sheet::ViewerRows> _rows;
    StoryText *_title = nullptr;
    HoverButton *_close = nullptr;
    StoryText *_note = nullptr;
    VirtualList *_list = nullptr;
    bool _pressedOutside = false;
};
