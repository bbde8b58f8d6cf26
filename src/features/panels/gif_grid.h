#pragma once
// The GIF grid of the sticker panel (features/panels only): a painted two-column virtual list of
// GIF tiles with their favourite stars, used by the GIF tab (the search results, paged near the
// end) and the star tab (the filtered favourites); and the tab's notices.

#include "models/message_media.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class AppState;
class VirtualList;

namespace stickerpanel {

/// The favourites the star tab shows for the trimmed `query`: all for an empty one, otherwise
/// those whose lower-cased title or label contains the lower-cased query or whose glyph contains
/// it as typed; in order.
QList<GifData> filterFavoriteGifs(const QList<GifData> &favorites, const QString &query);

/// Whether a GIF tile may ask for `url`: the GIF rule of message tiles (a public https host or
/// the service's own origin, no credentials).
bool gifTileMayRequest(const QString &url);

class GifRows;

struct GifGridArgs {
    std::function<void()> onPicked{};                                 // the panel's, before the send
    std::function<void(double offset, double maxScroll)> onScroll{};  // the GIF tab's paging
};

class GifGrid : public QWidget {
    Q_OBJECT
public:
    GifGrid(AppState &state, QList<GifData> gifs, GifGridArgs args, QWidget *parent = nullptr);
    ~GifGrid() override;

    /// New results (a next page appended, a new search): the view keeps its place by key.
    void setGifs(QList<GifData> gifs);
    const QList<GifData> &gifs() const;
    /// Repaints the stars after the favourites changed.
    void refreshStars();
    /// Runs the tap on GIF `index`: on its star, or on the tile (which sends it).
    void tapAt(int index, bool star);
    VirtualList &list() const { return *_list; }
    /// The pixel width previews are decoded at: round(devicePixelRatio × 170).
    int decodeWidth() const;
    /// Shows `image` as the decoded preview of `url` (the gallery and benchmarks, which have no
    /// window pictures).
    void seedPreview(const QString &url, const QImage &image);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _load(const QString &url);

    AppState &_state;
    GifGridArgs _args;
    std::unique_ptr<GifRows> _rows;
    VirtualList *_list;
};

/// A notice of the GIF tabs, centred: "NoKey" (GIF unavailable), "EmptyFavorites" or
/// "NoResults"; the object name is the kind.
QWidget *gifNotice(AppState &state, const QString &kind, QWidget *parent);

}  // namespace stickerpanel
