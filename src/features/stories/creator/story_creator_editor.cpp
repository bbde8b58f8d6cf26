// The creator's editor step: the 9:16 canvas with its layers (background, strokes, placed text,
// the drawing surface, the tools, the caption, the emoji tray, the brush bar and the text
// editor), and the caption field with "Далее" under it.

#include "features/stories/creator/story_creator.h"
#include "features/stories/creator/story_creator_kit.h"
#include "features/stories/creator/story_stroke_cache.h"
#include "features/stories/media/story_background.h"
#include "features/stories/stories_metrics.h"
#include "features/stories/story_tokens.h"
#include "features/stories/text/story_text_editor.h"
#include "features/stories/text/story_text_overlay.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/fixed_tokens.h"
#include "util/text_style.h"

#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTabletEvent>

namespace story_creator_editor {

const char *const kTextIcon = "M5 6h14M12 6v13M9 19h6";
const char *const kEmojiIcon = "M12 3a9 9 0 1 0 0 18 9 9 0 1 0 0-18zM8.5 14.5a4.5 4.5 0 0 0 7 0M9 9.5h.01M15 9.5h.01";
const char *const kBrushIcon = "M4 20c3 0 5-1.5 5-4a2.5 2.5 0 0 0-5 0M9 15l10-10-2-2L7 13";
const char *const kBackIcon = "M15 5l-7 7 7 7";
const char *const kUndoIcon = "M9 14L4 9l5-5M4 9h10a6 6 0 0 1 0 12h-3";
const char *const kDoneIcon = "M5 12.5l4.5 4.5L19 7.5";
constexpr int kBarHeight = 44;
constexpr int kBarPad = 10;
// Left, right and bottom margin of the caption; with no margin on top, a long caption wraps and
// grows upwards from the bottom edge.
constexpr int kCaptionSide = 16;
constexpr double kCaptionPx = 15;

// The caption drawn on the canvas: white, medium weight, along the bottom; takes no input.
class CanvasCaption : public QWidget {
public:
    // Keeps a reference to the caption, not a copy, so a repaint is enough to pick up an edited
    // text. The string must outlive the widget; a temporary passed here would dangle.
    CanvasCaption(const QString &caption, QWidget *parent)
        : QWidget(parent),
          _caption(caption) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (_caption.isEmpty()) return;
        QPainter p(this);
        p.setFont(textFont(kCaptionPx, 500));
        p.setPen(story_tokens::onStory());
        p.drawText(QRectF(rect()).adjusted(kCaptionSide, 0, -kCaptionSide, -kCaptionSide),
                   Qt::AlignBottom | Qt::AlignLeft | Qt::TextWordWrap, _caption);
    }

private:
    const QString &_caption;
};

// The rounded glass panel under the tray and the brush bar.
class ToolPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 16, 16);
        p.fillPath(path, story_tokens::toolGlass());
    }
};

// Colours are packed as 0xAARRGGBB. An index out of range falls back to the first colour, and
// since that fallback is evaluated on each call, the list must not be empty.
QColor brushColor(int index) {
    const QList<quint32> &colors = story_creator::storyBrushColors();
    return QColor::fromRgba(QRgb(colors.value(index, colors.first())));
}

}  // namespace story_creator_editor

// The finished strokes from a kept picture, and the stroke in progress over them.
class StoryCreator::StrokesLayer : public QWidget {
public:
    StrokesLayer(StoryCreator &owner, QWidget *parent)
        : QWidget(parent),
          _owner(owner) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    const StoryStrokeCache &cache() const { return _cache; }

protected:
    // Hands the cache the finished strokes with their version, and the stroke in progress as a
    // separate value. _panEnd and _undoStroke raise the version whenever they change the list, and
    // new code that edits _strokes has to do the same.
    void paintEvent(QPaintEvent *) override {
        const StoryCreatorState &st = _owner._st;
        std::optional<StoryStroke> current;
        // One point makes no line yet. The same limit of two decides in _refreshEditor whether the
        // layer shows and in _panEnd whether the stroke is kept.
        if (st._curStroke && st._curStroke->size() >= 2)
            current = StoryStroke{.color = story_creator::storyBrushColors().value(st._colorIndex),
                                  .width = story_creator::kStrokeWidth,
                                  .points = *st._curStroke};
        QPainter p(this);
        _cache.paint(p, QSizeF(size()), devicePixelRatioF(), st._strokes, st._strokesVersion, current);
    }

private:
    StoryCreator &_owner;
    StoryStrokeCache _cache;
};

// Takes every drag while drawing: mouse and tablet; a grab lost mid-stroke ends it like a release.
class StoryCreator::DrawSurface : public QWidget {
public:
    DrawSurface(StoryCreator &owner, QWidget *parent)
        : QWidget(parent),
          _owner(owner) {
        setObjectName(QStringLiteral("storyDrawSurface"));
        setCursor(Qt::CrossCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton) return;
        event->accept();
        _owner._panStart(event->position(), QSizeF(size()));
    }
    void mouseMoveEvent(QMouseEvent *event) override {
        // Qt reports no button() for a move, so the held buttons() are tested here, unlike in
        // press and release.
        if (!(event->buttons() & Qt::LeftButton)) return;
        event->accept();
        _owner._panUpdate(event->position(), QSizeF(size()));
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton) return;
        event->accept();
        _owner._panEnd();
    }
    void tabletEvent(QTabletEvent *event) override {
        // An ignored tablet event makes Qt send a matching mouse event, which would feed the same
        // stroke a second time through the mouse handlers.
        event->accept();
        switch (event->type()) {
        case QEvent::TabletPress: _owner._panStart(event->position(), QSizeF(size())); break;
        case QEvent::TabletMove:
            if (event->buttons() != Qt::NoButton || event->pressure() > 0)
                _owner._panUpdate(event->position(), QSizeF(size()));
            break;
        case QEvent::TabletRelease: _owner._panEnd(); break;
        default: break;
        }
    }
    bool event(QEvent *event) override {
        switch (event->type()) {
        case QEvent::UngrabMouse:
        case QEvent::TouchCancel:
        case QEvent::WindowDeactivate:
            // After a normal release _curStroke is already empty, so an UngrabMouse that follows
            // does nothing here. The event still goes on to QWidget below.
            if (_owner._st._curStroke) _owner._panEnd();
            break;
        default: break;
        }
        return QWidget::event(event);
    }
    // Runs inside _refreshEditor when that hides the surface after _drawing turns off. _panEnd
    // then stores the unfinished stroke and calls _refreshEditor again from within; it clears
    // _curStroke first, so the nested pass cannot end the stroke twice.
    void hideEvent(QHideEvent *event) override {
        if (_owner._st._curStroke) _owner._panEnd();
        QWidget::hideEvent(event);
    }

private:
    StoryCreator &_owner;
};

// Creates the widgets, wires them to the state and returns the step; _layoutEditor positions them
// later. Creation order matters: it is the initial stacking on the canvas, and _layoutEditor finds
// the parts of the brush bar by their place among its children. The background comes from
// _refreshEditor at the end.
QWidget *StoryCreator::_buildEditor() {
    namespace ed = story_creator_editor;
    using story_kit::_roundBtn;
    using story_kit::ControlLook;
    using story_kit::StoryControl;
    auto *step = new QWidget(_body);
    step->setObjectName(QStringLiteral("storyEditorStep"));
    _canvas = new QWidget(step);
    _canvas->setObjectName(QStringLiteral("storyCanvas"));

    _strokesLayer = new StrokesLayer(*this, _canvas);
    _overlay = new StoryTextOverlay(_canvas);
    // The overlay reports an edited element by index. _st._texts is the list that counts, so the
    // element is stored there and the whole list handed back; an index out of range is dropped.
    _overlay->onChanged = [this](int index, StoryTextElement element) {
        if (index < 0 || index >= _st._texts.size()) return;
        _st._texts[index] = std::move(element);
        _overlay->setElements(_st._texts);
    };
    _overlay->onSelect = [this](int index) {
        _applyTools(story_creator::switchStoryTool(_tools(), story_creator::StoryToolAction::Select, index));
    };
    _overlay->onEdit = [this](int index) { _openTextEditor(index); };
    _drawSurface = new DrawSurface(*this, _canvas);

    // An empty index asks _openTextEditor for a new text, while onEdit above passes the index of
    // an existing one.
    auto *text = _roundBtn(
        QLatin1String(ed::kTextIcon), QStringLiteral("Текст"), [this] { _openTextEditor({}); },
        [this] { return _st._textEditing; }, _canvas);
    text->setObjectName(QStringLiteral("story-tool-text"));
    auto *emoji = _roundBtn(
        QLatin1String(ed::kEmojiIcon), QStringLiteral("Эмодзи"), [this] { _showStickerTray(); }, {}, _canvas);
    emoji->setObjectName(QStringLiteral("story-tool-emoji"));
    auto *brush = _roundBtn(
        QLatin1String(ed::kBrushIcon), QStringLiteral("Кисть"), [this] { _toggleBrush(); },
        [this] { return _st._drawing; }, _canvas);
    brush->setObjectName(QStringLiteral("story-tool-brush"));
    _tools3 = {text, emoji, brush};
    _canvasBack = _roundBtn(
        QLatin1String(ed::kBackIcon), QStringLiteral("Назад"), [this] { _s.setStoryStep(QStringLiteral("camera")); },
        {}, _canvas);
    _canvasBack->setObjectName(QStringLiteral("story-editor-back"));
    _captionOnCanvas = new ed::CanvasCaption(_st._caption, _canvas);

    // The emoji tray.
    _tray = new ed::ToolPanel(_canvas);
    _tray->setObjectName(QStringLiteral("storyEmojiTray"));
    for (const QString &glyph : story_creator::storyTrayEmoji()) {
        auto *cell = new StoryControl(
            [glyph] {
                return ControlLook{.radius = 8,
                                   .text = glyph,
                                   .textColor = fixed::kOnColor,
                                   .textPx = stories_metrics::kTrayEmojiPx * 0.8,
                                   .weight = 400};
            },
            [this, glyph] { _insertEmoji(glyph); }, _tray);
        cell->setObjectName(QStringLiteral("story-tray-emoji"));
        cell->setAccessibleName(glyph);
    }

    // The brush bar: seven swatches, then undo and done.
    _brushBar = new ed::ToolPanel(_canvas);
    _brushBar->setObjectName(QStringLiteral("storyBrushBar"));
    // Swatches must be the first children of the bar and undo and done the last two, in that
    // order: _layoutEditor tells them apart by index alone. A widget added between them would get
    // no place.
    for (int i = 0; i < story_creator::storyBrushColors().size(); ++i) {
        auto *swatch = new StoryControl(
            [this, i] {
                const bool on = _st._colorIndex == i;
                return ControlLook{.fill = ed::brushColor(i),
                                   .ring = on ? story_tokens::onStory() : story_tokens::swatchRing(),
                                   .ringPx = on ? 2.5 : 1.0};
            },
            [this, i] { _setColor(i); }, _brushBar);
        swatch->setObjectName(QStringLiteral("story-brush-%1").arg(i));
    }
    auto *undo = new StoryControl(
        [this] {
            const bool any = !_st._strokes.isEmpty();
            return ControlLook{.textColor = any ? story_tokens::onStory() : story_tokens::undoDimmed(),
                               .icon = QLatin1String(ed::kUndoIcon),
                               .iconPx = 20,
                               .inert = !any};
        },
        [this] { _undoStroke(); }, _brushBar);
    undo->setObjectName(QStringLiteral("story-brush-undo"));
    undo->setAccessibleName(l10n::tr("Отменить"));
    auto *done = new StoryControl(
        [] {
            return ControlLook{
                .textColor = story_tokens::onStory(), .icon = QLatin1String(ed::kDoneIcon), .iconPx = 20};
        },
        [this] { _brushDone(); }, _brushBar);
    done->setObjectName(QStringLiteral("story-brush-done"));
    done->setAccessibleName(l10n::tr("Готово"));

    // Under the canvas: the caption field and "Далее".
    _captionCtrl = new QLineEdit(step);
    _captionCtrl->setObjectName(QStringLiteral("story-caption"));
    _captionCtrl->setPlaceholderText(l10n::tr("Добавить подпись…"));
    _captionCtrl->setFrame(false);
    // textChanged fires for typing and for setText alike; textEdited would miss the emoji that
    // _insertEmoji puts in through setText.
    connect(_captionCtrl, &QLineEdit::textChanged, this, [this](const QString &text) {
        _st._caption = text;
        _captionOnCanvas->update();
    });
    connect(_captionCtrl, &QLineEdit::returnPressed, this, [this] { _s.setStoryStep(QStringLiteral("share")); });
    _next = story_kit::_primaryBtn(
        _s, [] { return l10n::tr("Далее"); }, [this] { _s.setStoryStep(QStringLiteral("share")); }, false, step);
    _next->setObjectName(QStringLiteral("story-next"));
    // HexArgb keeps the alpha of the theme colours in the style sheet; the default form of
    // QColor::name drops it. At a fontScale of 1.2 the font size 13.5 becomes 16.2.
    watchTokens(_captionCtrl, _s, [this](const ThemeTokens &t) {
        QPalette palette = _captionCtrl->palette();
        palette.setColor(QPalette::Text, t.text);
        palette.setColor(QPalette::PlaceholderText, t.faint);
        palette.setColor(QPalette::Base, t.inputBg);
        _captionCtrl->setPalette(palette);
        _captionCtrl->setFont(textFont(13.5 * t.fontScale));
        // The rounded box: the input fill with the bright border.
        _captionCtrl->setStyleSheet(
            QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: "
                           "14px; padding: 0 12px; color: %3; }")
                .arg(t.inputBg.name(QColor::HexArgb), t.borderHi.name(QColor::HexArgb), t.text.name(QColor::HexArgb)));
    });
    _refreshEditor();
    return step;
}

QWidget *StoryCreator::drawSurface() const { return _drawSurface; }

int StoryCreator::strokeRedraws() const { return _strokesLayer->cache().redraws(); }

// Before the canvas exists the answer is a default QSizeF, which is invalid (-1 by -1), not zero.
QSizeF StoryCreator::canvasSize() const { return _canvas ? QSizeF(_canvas->size()) : QSizeF(); }

// Places everything by hand from the size of the step, with no Qt layout, so it has to run again
// after a resize. The full-canvas layers get one rectangle, so a point means the same spot in all
// of them.
void StoryCreator::_layoutEditor() {
    namespace m = stories_metrics;
    namespace ed = story_creator_editor;
    const QRect area = _editorStep->rect();
    const int rowTop = area.height() - m::kControlInset - m::kCaptionRowHeight;
    // The 9:16 canvas centred in the space above the caption row.
    const int free = rowTop - m::kControlInset;
    // Full width is tried first, then the height limits it. At an aspect of 9/16, a step 360 px
    // wide with 560 free gives 360 by 640, too tall, so the canvas becomes 315 by 560 and starts
    // at x = 22.
    QSize canvas(area.width(), int(area.width() / m::kCanvasAspect));
    if (canvas.height() > free) canvas = QSize(int(free * m::kCanvasAspect), free);
    _canvas->setGeometry(QRect(QPoint((area.width() - canvas.width()) / 2, 0), canvas));
    QPainterPath clip;
    const double r = m::kCanvasRadius;
    // Only the two top corners are rounded. Qt measures arc angles counter-clockwise, so a sweep
    // of -90 from 180 runs from the left side up to the top edge, and the second one from the top
    // down to the right side.
    clip.moveTo(0, canvas.height());
    clip.lineTo(0, r);
    clip.arcTo(QRectF(0, 0, 2 * r, 2 * r), 180, -90);
    clip.lineTo(canvas.width() - r, 0);
    clip.arcTo(QRectF(canvas.width() - 2 * r, 0, 2 * r, 2 * r), 90, -90);
    clip.lineTo(canvas.width(), canvas.height());
    clip.closeSubpath();
    // The mask cuts the canvas together with its children, so no layer has to round its own
    // corners. A QRegion holds whole pixels, hence the integer polygon.
    _canvas->setMask(QRegion(clip.toFillPolygon().toPolygon()));

    const QRect full = _canvas->rect();
    if (_background) _background->setGeometry(full);
    _strokesLayer->setGeometry(full);
    _overlay->setGeometry(full);
    _overlay->setCanvasSize(QSizeF(full.size()));
    _drawSurface->setGeometry(full);
    _captionOnCanvas->setGeometry(full);
    if (_textEditor) _textEditor->setGeometry(full);
    const int side = _tools3.first()->width();
    for (int i = 0; i < _tools3.size(); ++i)
        _tools3[i]->move(full.width() - m::kControlInset - side, m::kControlInset + i * (side + m::kToolGap));
    _canvasBack->move(m::kControlInset, m::kControlInset);

    // The tray wraps its emoji; the brush bar is one row.
    const int panelW = full.width() - 2 * m::kControlInset;
    const QList<QWidget *> cells = _tray->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *cell : cells) cell->setFixedSize(m::kTrayEmojiPx + 8, m::kTrayEmojiPx + 8);
    const int trayH =
        story_kit::wrapRow(cells, QPoint(ed::kBarPad, ed::kBarPad), panelW - 2 * ed::kBarPad, 6) + 2 * ed::kBarPad;
    _tray->setGeometry(m::kControlInset, full.height() - m::kControlInset - trayH, panelW, trayH);
    // Direct children come back in creation order, as long as none of them is raised or lowered,
    // which would reorder the list.
    const QList<QWidget *> bar = _brushBar->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    int x = ed::kBarPad;
    const int swatchTop = (ed::kBarHeight - m::kSwatchPx) / 2;
    for (int i = 0; i < bar.size(); ++i) {
        if (i < story_creator::storyBrushColors().size()) {
            bar[i]->setGeometry(x, swatchTop, m::kSwatchPx, m::kSwatchPx);
            x += m::kSwatchPx + 6;
        }
    }
    if (bar.size() >= 2) {
        bar[bar.size() - 1]->setGeometry(panelW - ed::kBarPad - 32, (ed::kBarHeight - 32) / 2, 32, 32);
        bar[bar.size() - 2]->setGeometry(panelW - ed::kBarPad - 32 - 4 - 32, (ed::kBarHeight - 32) / 2, 32, 32);
    }
    _brushBar->setGeometry(m::kControlInset, full.height() - m::kControlInset - ed::kBarHeight, panelW, ed::kBarHeight);

    // The row is as wide as the canvas, not the step. The field gives up 4 px at either end and a
    // gap of 10: with a canvas of 315 and a button of 100, it spans 4 to 201 and the button 211 to
    // 311.
    const int nextW = _next->minimumWidth();
    const int rowLeft = _canvas->x();
    _captionCtrl->setGeometry(rowLeft + 4, rowTop, canvas.width() - nextW - 10 - 8, m::kCaptionRowHeight);
    _next->setGeometry(rowLeft + canvas.width() - nextW - 4, rowTop + (m::kCaptionRowHeight - 38) / 2, nextW, 38);
}

// Identifies what the background shows, so _placeBackground can tell whether to rebuild it. The
// size is -1 without bytes and 0 for empty ones, and the hash separates files of equal name, path
// and length. Hashing reads all the bytes, and each _refreshEditor pays for it.
QString StoryCreator::_mediaKey() const {
    const MediaFile *media = _st._media ? &*_st._media : nullptr;
    QString key = story_creator::storyGradientAt(_st._bgIndex);
    if (media)
        key += u'|' + media->name + u'|' + media->path.value_or(QString()) + u'|' +
               QString::number(media->bytes ? media->bytes->size() : -1) + u'|' +
               QString::number(qHash(media->bytes.value_or(QByteArray())));
    return key;
}

void StoryCreator::_placeBackground() {
    const MediaFile *media = _st._media ? &*_st._media : nullptr;
    const QString gradient = story_creator::storyGradientAt(_st._bgIndex);
    const QString key = _mediaKey();
    if (_background && key == _backgroundKey) return;
    _backgroundKey = key;
    // Deleting null is fine on the first call. No return may be added between here and the
    // assignment below, or _background would dangle while its key already looks current.
    delete _background;
    StoryBackgroundArgs args;
    args.fit = StoryFit::Contain;
    if (media) {
        args.localBytes = media->bytes;
        args.localName = media->name;
        args.localPath = media->path.value_or(QString());
    }
    _background = storyBackground(gradient, std::move(args), _canvas);
    _background->setObjectName(QStringLiteral("storyCanvasBackground"));
    _background->setAttribute(Qt::WA_TransparentForMouseEvents);
    _background->setGeometry(_canvas->rect());
    // A new child lands on top of its siblings and would cover strokes, texts and tools. It also
    // stays hidden until shown, as its parent may already be visible.
    _background->lower();
    _background->show();
}

// Derives visibility, stacking and selection from _st, so handlers change the state and then call
// it. Raises go from bottom to top: drawing surface, tools and back button, tray, brush bar, text
// editor. In another order the surface could lie over the buttons and take their clicks while
// drawing.
void StoryCreator::_refreshEditor() {
    _placeBackground();
    _strokesLayer->setVisible(!_st._strokes.isEmpty() || (_st._curStroke && _st._curStroke->size() >= 2));
    _strokesLayer->update();
    _overlay->setVisible(!_st._texts.isEmpty() && !_st._textEditing);
    _overlay->setAttribute(Qt::WA_TransparentForMouseEvents, _st._drawing);
    _overlay->setElements(_st._texts);
    _overlay->setSelected(_st._textIndex);
    _drawSurface->setVisible(_st._drawing);
    if (_st._drawing) _drawSurface->raise();
    for (QWidget *tool : _tools3) {
        tool->raise();
        tool->update();
    }
    _canvasBack->raise();
    _captionOnCanvas->setVisible(!_st._caption.isEmpty());
    _tray->setVisible(_st._trayOpen && !_st._drawing);
    _tray->raise();
    _brushBar->setVisible(_st._drawing);
    _brushBar->raise();
    for (QWidget *w : _brushBar->findChildren<QWidget *>()) w->update();
    if (_textEditor) _textEditor->raise();
}

// Snapshot for switchStoryTool, which returns the next set of flags as a value; _applyTools writes
// all four back together and refreshes.
story_creator::StoryTools StoryCreator::_tools() const {
    return {.drawing = _st._drawing,
            .trayOpen = _st._trayOpen,
            .textEditing = _st._textEditing,
            .textIndex = _st._textIndex};
}

void StoryCreator::_applyTools(story_creator::StoryTools tools) {
    _st._drawing = tools.drawing;
    _st._trayOpen = tools.trayOpen;
    _st._textEditing = tools.textEditing;
    _st._textIndex = tools.textIndex;
    _refreshEditor();
}

void StoryCreator::_panStart(QPointF point, QSizeF canvas) {
    _st._curStroke = QList<QPointF>{story_creator::_norm(point, canvas)};
    _refreshEditor();
}

void StoryCreator::_panUpdate(QPointF point, QSizeF canvas) {
    if (!_st._curStroke) return;
    _st._curStroke->append(story_creator::_norm(point, canvas));
    // The second point is the moment the layer must become visible, which _refreshEditor decides.
    // From the third on, a repaint of the layer is enough and spares the drag a full refresh with
    // its background key.
    if (_st._curStroke->size() == 2) _refreshEditor();
    else _strokesLayer->update();
}

// Ends the stroke once: release, lost grab and hiding can all call it, and later calls find
// _curStroke empty and return. A click without movement leaves one point and is discarded. The
// stroke takes the colour chosen at this moment.
void StoryCreator::_panEnd() {
    if (!_st._curStroke) return;
    const QList<QPointF> points = std::move(*_st._curStroke);
    // A moved-from optional still holds a value, so it must be reset, and before _refreshEditor,
    // which would otherwise see a stroke in progress.
    _st._curStroke.reset();
    if (points.size() >= 2) {
        _st._strokes.append(StoryStroke{.color = story_creator::storyBrushColors().value(_st._colorIndex),
                                        .width = story_creator::kStrokeWidth,
                                        .points = points});
        ++_st._strokesVersion;
    }
    _refreshEditor();
}

// Returns a copy that includes the stroke in progress, under the same limit of two points, without
// ending that stroke or touching the state.
QList<StoryStroke> StoryCreator::_allStrokes() const {
    QList<StoryStroke> all = _st._strokes;
    if (_st._curStroke && _st._curStroke->size() >= 2)
        all.append(StoryStroke{.color = story_creator::storyBrushColors().value(_st._colorIndex),
                               .width = story_creator::kStrokeWidth,
                               .points = *_st._curStroke});
    return all;
}

// Brush, done and tray differ in the action they pass on; how the tools affect one another is
// settled in switchStoryTool, not here.
void StoryCreator::_toggleBrush() {
    _applyTools(story_creator::switchStoryTool(_tools(), story_creator::StoryToolAction::Brush));
}

void StoryCreator::_brushDone() {
    _applyTools(story_creator::switchStoryTool(_tools(), story_creator::StoryToolAction::BrushDone));
}

void StoryCreator::_showStickerTray() {
    _applyTools(story_creator::switchStoryTool(_tools(), story_creator::StoryToolAction::Emoji));
}

// Finished strokes carry their own colour and stay as they are; a stroke in progress changes, as
// its colour is looked up at each paint.
void StoryCreator::_setColor(int index) {
    _st._colorIndex = index;
    _refreshEditor();
}

void StoryCreator::_undoStroke() {
    if (_st._strokes.isEmpty()) return;
    _st._strokes.removeLast();
    // The version counts changes, not strokes. From three strokes at version 3, an undo gives two
    // at 4 and a new stroke three at 5, so an equal count is not taken for an equal picture.
    ++_st._strokesVersion;
    _refreshEditor();
}

void StoryCreator::_insertEmoji(const QString &emoji) {
    // Without a selection start and end are both the cursor, so insertEmoji gets an empty range.
    // They are read before setText, which clears the selection.
    const bool selected = _captionCtrl->hasSelectedText();
    const int start = selected ? _captionCtrl->selectionStart() : _captionCtrl->cursorPosition();
    const int end = selected ? _captionCtrl->selectionEnd() : start;
    const story_creator::CaptionEdit edit = story_creator::insertEmoji(_captionCtrl->text(), start, end, emoji);
    _captionCtrl->setText(edit.text);  // stores the caption through textChanged
    // setText leaves the cursor at the end, so the position has to be set after it.
    _captionCtrl->setCursorPosition(edit.cursor);
    _st._caption = edit.text;
    _st._trayOpen = false;
    _refreshEditor();
}

// Opens the editor for the text at index, or for a new one when index is empty; an index out of
// range does nothing. The editor starts from a copy, and _st._texts stays untouched until a
// callback brings the finished element to _closeTextEditor.
void StoryCreator::_openTextEditor(std::optional<int> index) {
    if (index && (*index < 0 || *index >= _st._texts.size())) return;
    _applyTools(story_creator::switchStoryTool(_tools(), story_creator::StoryToolAction::Text, index));
    if (_textEditor) {
        _textEditor->hide();
        _textEditor->deleteLater();
    }
    std::optional<StoryTextElement> initial;
    if (index) initial = _st._texts[*index];
    _textEditor = new StoryTextEditor(
        initial, [this](StoryTextElement element) { _closeTextEditor(std::move(element)); },
        [this] { _closeTextEditor(std::nullopt); }, _canvas);
    _textEditor->setGeometry(_canvas->rect());
    _textEditor->show();
    _textEditor->raise();
    _refreshEditor();
}

void StoryCreator::_closeTextEditor(std::optional<StoryTextElement> element) {
    if (element) {
        if (_st._textIndex && *_st._textIndex >= 0 && *_st._textIndex < _st._texts.size())
            _st._texts[*_st._textIndex] = std::move(*element);
        else _st._texts.append(std::move(*element));
    }
    // The editor is inside its own callback: it goes once that has returned.
    if (_textEditor) {
        _textEditor->hide();
        _textEditor->deleteLater();
        // Cleared before _applyTools, whose refresh would otherwise raise the editor being
        // deleted.
        _textEditor = nullptr;
    }
    _applyTools(story_creator::switchStoryTool(_tools(), story_creator::StoryToolAction::TextClosed));
}
