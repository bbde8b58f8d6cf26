/*
 * Shows the user's own past stories as a scrolling grid of still tiles in a glass panel over a
 * dimmed backdrop. The state's optional archive drives it: `_apply` turns each change into either
 * a note or a set of tiles, then `_layout` places everything from `panelRect`, which measures the
 * hint, the note and the number of tiles. A token change runs the same path after recolouring, so
 * the texts and the archive must be in place before a measure counts. Taps go back to the state,
 * which opens a story or closes the archive; the panel doesn't hide itself.
 */
#include "features/stories/archive/story_archive_panel.h"

#include "features/stories/media/story_background.h"
#include "features/stories/stories.h"
#include "features/stories/stories_metrics.h"
#include "features/stories/story_tokens.h"
#include "features/stories/viewer/story_chrome.h"
#include "features/stories/viewer/story_text.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/story_state.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/glass_surface.h"
#include "widgets/hover_button.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

// Joins the marks with single spaces, the status and the view count being present in each label: a
// pinned, live video with 12 views reads "📌 ▶ Активна 👁 12", a plain expired picture with none
// "Истекла 👁 0".
QString storyArchiveLabel(const StorySlide &slide) {
    QStringList parts;
    if (slide.pinned) parts.append(QStringLiteral("\U0001F4CC"));
    if (slide.isVideo) parts.append(QStringLiteral("\u25B6"));
    parts.append(slide.expired ? l10n::tr("Истекла") : l10n::tr("Активна"));
    parts.append(QStringLiteral("\U0001F441 ") + QString::number(slide.views));
    return parts.join(QLatin1Char(' '));
}

// A video without a thumbnail falls through to `bg`, as a picture does, so the caller has to ask
// for a still rendering.
QString storyArchivePicture(const StorySlide &slide) {
    return slide.isVideo && !slide.thumbUrl.isEmpty() ? slide.thumbUrl : slide.bg;
}

namespace story_archive_panel {

/// One tile: the slide's still picture, clipped to rounded corners, with its label along the
/// bottom. A tap opens the slide in the viewer.
class Tile : public QWidget {
public:
    // `index` is the slide's position in the archive and is what a tap hands to the state, so a
    // tile is valid just for the list it was built from.
    Tile(AppState &state, int index, const StorySlide &slide, const StoryArchiveArgs &args, QSize size, QWidget *parent)
        : QWidget(parent),
          _state(state),
          _index(index),
          _label(storyArchiveLabel(slide)) {
        setObjectName(QStringLiteral("story-archive-") + QString::number(index));
        // Sized first, so that the picture is decoded at the tile's size.
        resize(size);
        // The painted label may be elided; assistive tools get the full text.
        setAccessibleName(_label);
        setCursor(Qt::PointingHandCursor);
        // Still: a clip in the grid shows its placeholder and plays nothing.
        _picture = storyBackground(storyArchivePicture(slide),
                                   {.still = true, .images = args.images, .media = args.media}, this);
        // The picture and the label let the mouse through, so that press and release reach the
        // tile itself.
        _picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        _labelView = new LabelView(_label, this);
    }
    const QString &label() const { return _label; }
    QWidget *picture() const { return _picture; }

protected:
    // Both children are used unchecked here. That holds because Qt delays the resize event of a
    // hidden widget until it is shown, so the `resize` in the constructor doesn't arrive before
    // they exist.
    void resizeEvent(QResizeEvent *) override {
        namespace m = stories_metrics;
        _picture->setGeometry(rect());
        _labelView->setGeometry(0, int(height() - m::kArchiveLabelHeight), width(), int(m::kArchiveLabelHeight));
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m::kArchiveTileRadius, m::kArchiveTileRadius);
        // The mask clips the child widgets too, which painting rounded corners in the tile could
        // not do.
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    void mousePressEvent(QMouseEvent *event) override {
        event->accept();
        _pressed = event->button() == Qt::LeftButton;
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        event->accept();
        // Qt sends the release to the widget that took the press, even when the pointer has left
        // it, so the position is checked: dragging off the tile cancels the tap.
        const bool tapped =
            _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        _pressed = false;
        if (tapped) _state.openArchivedStory(_index);
    }

private:
    // A child widget rather than painting in the tile, because children are drawn over their
    // parent. It is created after the picture and therefore stacks above it.
    class LabelView : public QWidget {
    public:
        LabelView(QString text, QWidget *parent)
            : QWidget(parent),
              _text(std::move(text)) {
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }

    protected:
        void paintEvent(QPaintEvent *) override {
            QPainter p(this);
            QLinearGradient shade(0, 0, 0, height());
            // The same colour with zero alpha, so the strip fades in without a change of hue.
            QColor clear = story_tokens::tileLabelShade();
            clear.setAlpha(0);
            shade.setColorAt(0, clear);
            shade.setColorAt(1, story_tokens::tileLabelShade());
            p.fillRect(rect(), shade);
            const QFont font = textFont(stories_metrics::kArchiveLabelPx, 600);
            p.setFont(font);
            p.setPen(story_tokens::onStory());
            // The elision below uses this inset width, so the ellipsis ends 8 px before the tile's
            // edge.
            const QRectF box = QRectF(rect()).adjusted(8, 0, -8, -2);
            p.drawText(box, Qt::AlignLeft | Qt::AlignBottom,
                       QFontMetricsF(font).elidedText(_text, Qt::ElideRight, box.width()));
        }

    private:
        QString _text;
    };

    AppState &_state;
    int _index;
    QString _label;
    QWidget *_picture = nullptr;
    LabelView *_labelView = nullptr;
    bool _pressed = false;
};

// Shared by `panelRect` and `_layout`, which must agree on the height of the title row or the body
// would not fit the panel.
constexpr double kTitleRow = 40;

}  // namespace story_archive_panel

QWidget *makeStoryArchivePanel(AppState &state, QWidget *parent) { return new StoryArchivePanel(state, {}, parent); }

// Creates the widgets first and the two subscriptions last, since their callbacks use all of these
// pointers.
StoryArchivePanel::StoryArchivePanel(AppState &state, StoryArchiveArgs args, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _args(std::move(args)) {
    namespace m = stories_metrics;
    setObjectName(QStringLiteral("StoryArchivePanel"));
    _content = new QWidget;
    _panel = new GlassPanel({.radius = state.tokens()->rad, .clip = true}, _content, this);
    _title = storyText(m::kArchiveTitlePx, 700, state.tokens()->text, _content);
    _hint = storyText(m::kArchiveHintPx, 400, state.tokens()->dim, _content, 3);
    _note = storyText(m::kArchiveHintPx + 1, 400, state.tokens()->dim, _content);
    _close = new HoverButton(new SvgIcon({.path = QString::fromLatin1(story_icons::kClose),
                                          .size = m::kViewerChromeIcon,
                                          .color = state.tokens()->text}),
                             {.onTap = [this] { _state.closeStoryArchive(); },
                              .hover = state.tokens()->hover,
                              .radius = m::kViewerChromeButton / 2,
                              .width = m::kViewerChromeButton,
                              .height = m::kViewerChromeButton},
                             _content);
    _close->setObjectName(QStringLiteral("story-archive-close"));
    _close->setCursor(Qt::PointingHandCursor);
    _scroll = new QScrollArea(_content);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid keeps the size that `_layout` gives it; a resizable scroll area would set its own.
    _scroll->setWidgetResizable(false);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _grid = new QWidget;
    _scroll->setWidget(_grid);
    _grid->setAutoFillBackground(false);  // setWidget turns it on
    watchTokens(this, state, [this](const ThemeTokens &t) {
        _panel->setArgs({.color = t.panel, .radius = t.rad, .borderColor = t.border, .clip = true});
        _title->setColor(t.text);
        _hint->setColor(t.dim);
        _note->setColor(t.dim);
        // The cast relies on the close button's child being the `SvgIcon` passed to it above. Its
        // arguments are copied and changed in one field, so path and size survive a theme change.
        auto *icon = static_cast<SvgIcon *>(_close->child());
        SvgIconArgs iconArgs = icon->args();
        iconArgs.color = t.text;
        icon->setArgs(iconArgs);
        HoverButtonArgs buttonArgs = _close->args();
        buttonArgs.hover = t.hover;
        _close->setArgs(buttonArgs);
        _title->setText(l10n::tr("Архив историй"));
        _hint->setText(
            l10n::tr("Видны только вам. Истёкшие хранятся 30 дней, закреплённые — пока вы их не открепите."));
        // Passing the current archive again refreshes the note and the layout, since the hint's
        // height may have changed, while existing tiles are kept.
        _apply(_archive);
    });
    // The `const_cast` is there to reach `stories()` from a const state; the selector must just
    // read.
    observeSlice(
        this, &state, [](const AppState &s) { return const_cast<AppState &>(s).stories().archiveAuthor; },
        [this](const std::optional<StoryAuthor> &archive) { _apply(archive); });
}

// No archive means it is still loading, an archive without slides means there is nothing to show,
// and both give a note in place of the grid.
void StoryArchivePanel::_apply(const std::optional<StoryAuthor> &archive) {
    // Must be compared before `_archive` is overwritten. Equal slides keep their tiles, which
    // spares building and decoding the pictures again.
    const bool sameTiles = archive && _archive && archive->slides == _archive->slides && !_tiles.isEmpty();
    _archive = archive;
    QString note;
    if (!archive) note = l10n::tr("Загружаем…");
    else if (archive->slides.isEmpty()) note = l10n::tr("Здесь будут ваши истории");
    _note->setText(note);
    _note->setVisible(!note.isEmpty());
    _scroll->setVisible(note.isEmpty());
    if (!sameTiles) {
        // The list is cleared at once after the deletion, because `_layout` and `_gridHeight` go
        // through it below.
        qDeleteAll(_tiles);
        _tiles.clear();
        if (archive) {
            const QSize size = _tileSize();
            for (qsizetype i = 0; i < archive->slides.size(); ++i) {
                auto *tile = new story_archive_panel::Tile(_state, int(i), archive->slides.at(i), _args, size, _grid);
                // A child added to a parent that is already visible stays hidden until it is shown
                // explicitly.
                tile->show();
                _tiles.append(tile);
            }
        }
    }
    // Comes last: the panel's height depends on the note's visibility and the tile count set
    // above.
    _layout();
}

// `isVisibleTo` answers correctly before the panel itself is on screen, where `isVisible` would be
// false and `panelRect` would measure the wrong body.
QString StoryArchivePanel::note() const { return _note->isVisibleTo(this) ? _note->text() : QString(); }

// Null when out of range; the pointer is good until the tiles are next rebuilt.
QWidget *StoryArchivePanel::tile(int i) const { return i >= 0 && i < _tiles.size() ? _tiles.at(i) : nullptr; }

double StoryArchivePanel::_gridHeight(double width) const {
    namespace m = stories_metrics;
    const double tileW = (width - m::kArchiveGap * (m::kArchiveColumns - 1)) / m::kArchiveColumns;
    const double tileH = tileW / m::kViewerCardAspect;
    // Rounds up to whole rows: with three columns, 7 tiles give (7 + 2) / 3 = 3 rows and two gaps
    // between them.
    const qsizetype rows = (_tiles.size() + m::kArchiveColumns - 1) / m::kArchiveColumns;
    return rows <= 0 ? 0 : rows * tileH + (rows - 1) * m::kArchiveGap;
}

// The size a tile has when no scroll bar takes room, found from the panel's width alone so that
// tiles can be built before `_layout` runs. The lower bounds keep it at least 1 px wide while the
// panel has no width yet.
QSize StoryArchivePanel::_tileSize() const {
    namespace m = stories_metrics;
    const double inner =
        std::min(m::kArchiveWidth, std::max(1.0, width() - 2 * m::kArchiveMargin)) - 2 * m::kArchivePad;
    const double tileW = std::max(1.0, (inner - m::kArchiveGap * (m::kArchiveColumns - 1)) / m::kArchiveColumns);
    return QSizeF(tileW, tileW / m::kViewerCardAspect).toSize();
}

// Also the hit area for backdrop taps, so drawing and clicking agree. The gaps of 6 and 14 are
// repeated in `_layout` and must change together.
QRectF StoryArchivePanel::panelRect() const {
    namespace m = stories_metrics;
    const double pad = m::kArchivePad;
    const double maxW = std::max(1.0, width() - 2 * m::kArchiveMargin);
    const double maxH = std::max(1.0, std::min(m::kArchiveMaxHeight, height() - 2 * m::kArchiveMargin));
    const double w = std::min(m::kArchiveWidth, maxW);
    const double inner = w - 2 * pad;
    const double hintH = _hint->heightFor(inner);
    const double body = note().isEmpty() ? _gridHeight(inner) : 48;
    const double h = std::min(maxH, pad + story_archive_panel::kTitleRow + 6 + hintH + 14 + body + pad);
    return {(width() - w) / 2, (height() - h) / 2, w, h};
}

void StoryArchivePanel::resizeEvent(QResizeEvent *) { _layout(); }

void StoryArchivePanel::_layout() {
    namespace m = stories_metrics;
    const QRectF panel = panelRect();
    _panel->setGeometry(panel.toAlignedRect());
    const double pad = m::kArchivePad;
    const double w = panel.width();
    const double inner = w - 2 * pad;
    const double button = m::kViewerChromeButton;
    const double titleRow = story_archive_panel::kTitleRow;
    _title->setGeometry(int(pad), int(pad + (titleRow - 24) / 2), std::max(0, int(inner - button - 8)), 24);
    // Shifted 8 px into the right padding; the title stops 8 px short of the unshifted place,
    // which leaves 16 px between them.
    _close->setGeometry(int(w - pad - button + 8), int(pad + (titleRow - button) / 2), int(button), int(button));
    const double hintTop = pad + titleRow + 6;
    const double hintH = _hint->heightFor(inner);
    _hint->setGeometry(int(pad), int(hintTop), int(inner), int(std::ceil(hintH)));
    const double bodyTop = hintTop + hintH + 14;
    const double bodyH = std::max(0.0, panel.height() - bodyTop - pad);
    _note->setGeometry(int(pad), int(bodyTop + 12), int(inner), 24);
    // The grid: three columns of 9:16 tiles, scrolling past the panel's limit.
    const double gridH = _gridHeight(inner);
    // Below the height limit the body equals the grid's height, so the half pixel keeps rounding
    // errors from counting as overflow.
    const bool scrolls = gridH > bodyH + 0.5;
    // The window's scroll bars may lie over the content: the grid keeps clear of them.
    const double barW = scrolls ? std::max(10, _scroll->verticalScrollBar()->sizeHint().width() + 4) : 0;
    // A narrower grid has smaller tiles too, so their size and the grid's height are worked out
    // again from this width.
    const double gridW = inner - barW;
    _scroll->setGeometry(int(pad), int(bodyTop), int(inner), int(bodyH));
    const double tileW = (gridW - m::kArchiveGap * (m::kArchiveColumns - 1)) / m::kArchiveColumns;
    const double tileH = tileW / m::kViewerCardAspect;
    for (qsizetype i = 0; i < _tiles.size(); ++i) {
        // Row by row: with three columns, tile 4 lands in column 1 of row 1, both counted from
        // zero.
        const int col = int(i % m::kArchiveColumns);
        const int row = int(i / m::kArchiveColumns);
        _tiles.at(i)->setGeometry(
            QRectF(col * (tileW + m::kArchiveGap), row * (tileH + m::kArchiveGap), tileW, tileH).toAlignedRect());
    }
    _grid->resize(int(gridW), int(std::ceil(_gridHeight(gridW))));
    update();
}

void StoryArchivePanel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), _state.tokens()->scrim);
}

// Presses that the panel's children ignore also travel up to here; the test against `panelRect`
// keeps those from closing the archive.
void StoryArchivePanel::mousePressEvent(QMouseEvent *event) {
    event->accept();
    _pressedBackdrop = event->button() == Qt::LeftButton && !panelRect().contains(event->position());
}

void StoryArchivePanel::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    // Both ends of the click must lie on the backdrop, so a drag that starts or ends inside the
    // panel leaves it open.
    const bool tapped = _pressedBackdrop && !panelRect().contains(event->position());
    _pressedBackdrop = false;
    if (tapped) _state.closeStoryArchive();
}
