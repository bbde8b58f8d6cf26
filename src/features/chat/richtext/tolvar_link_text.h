#pragma once
// TolvarLinkText: the painted paragraph of a message text with markup, spoilers, own chat links,
// web addresses, mentions and hashtags. It is a layout object, not a widget: message rows
// measure, paint and hit-test it inside their own paint and mouse code. TolvarLinkTextView is
// the small widget that hosts one paragraph on its own (captions, samples, tests).

#include "features/chat/richtext/spoiler_text.h"
#include "util/markdown_spans.h"
#include "util/text_style.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

/// A partial style merged over a run's style (the bubble's link look: accent, semi-bold,
/// underlined).
struct SpanStyle {
    std::optional<QColor> color = std::nullopt;
    std::optional<int> weight = std::nullopt;
    bool underline = false;

    bool operator==(const SpanStyle &) const = default;
};

/// What a tap on a tappable range does.
struct LinkAction {
    enum class Kind { joinPreview, profile, chatSearch, openUrl };
    Kind kind = Kind::openUrl;
    QString value;  // slug, handle, search query or address

    bool operator==(const LinkAction &) const = default;
};

/// The parameters of one paragraph.
struct TolvarLinkTextInput {
    QString text = {};
    TextStyle style = {};
    SpanStyle linkStyle = {};
    bool hashtags = false;
    std::optional<QColor> mentionColor = std::nullopt;
    /// Width kept free at the end of the last line (the bubble's time and read marks); when it
    /// does not fit there the paragraph grows by one line.
    std::optional<double> trailing = std::nullopt;

    bool operator==(const TolvarLinkTextInput &) const = default;
};

class TolvarLinkText : public QObject {
    Q_OBJECT
public:
    explicit TolvarLinkText(QObject *parent = nullptr);
    ~TolvarLinkText() override;

    /// Takes new parameters; returns false (and keeps everything, revealed spoilers included)
    /// when they equal the current ones.
    bool setInput(const TolvarLinkTextInput &input);
    const TolvarLinkTextInput &input() const { return _input; }

    /// Lays the paragraph out for `width` (cached per width) and returns its height.
    double layout(double width);
    QSizeF size() const { return _size; }
    /// The width of the last layout (-1 before one, or after new parameters).
    double laidOutWidth() const { return _layout ? _width : -1; }
    /// The box of the last line's trailing room (empty without `trailing`).
    QRectF trailingRect() const { return _trailingRect; }

    /// Paints at `origin` (the box's top-left). `selection` is a [start, end) range of
    /// displayText() drawn in `selectionColor`; `twinklePhase` is the spoilers' particle phase.
    void paint(QPainter &p, QPointF origin, double twinklePhase, std::pair<int, int> selection = {0, 0},
               QColor selectionColor = {}) const;

    /// The text as drawn (markers removed, own links as "@slug").
    const QString &displayText() const { return _display; }
    /// The text position under a point of the box, between two characters (never inside a
    /// surrogate pair or a cluster): above the first line 0, below the last line the end, left
    /// or right of a line that line's start or end.
    int positionAt(QPointF point) const;
    /// The [start, end) range of displayText() a drag from `anchor` to `focus` selects, in
    /// either direction (empty when both points fall between the same two characters).
    std::pair<int, int> selectionBetween(QPointF anchor, QPointF focus) const;
    /// The word under a point as a [start, end) range (a double click's selection); the
    /// character under the point when it is no word character; empty on empty text.
    std::pair<int, int> wordAt(QPointF point) const;
    /// The plain text of a range of displayText(), clamped to it, line breaks as "\n" (what a
    /// copy of the selection puts on the clipboard).
    QString textIn(std::pair<int, int> range) const;
    /// The action of the tappable range under a point, or none.
    std::optional<LinkAction> actionAt(QPointF point) const;
    /// The spoiler under a point while it is still veiled, or nullptr.
    SpoilerText *veiledSpoilerAt(QPointF point) const;
    /// The line-fragment boxes of a range (in box coordinates).
    QList<QRectF> rangeRects(int start, int end) const;
    /// Whether any spoiler still shows its veil (the painter then runs the twinkle).
    bool hasVeiledSpoilers() const;
    /// The boxes of every veiled spoiler, for repainting only them.
    QList<QRectF> veiledSpoilerRects() const;
    const std::vector<std::unique_ptr<SpoilerText>> &spoilers() const { return _spoilers; }

    /// How many times the spans were built (the cache check of tests).
    int buildCount() const { return _buildCount; }

    /// The character format of a run in `base` (bold 700, italic, underline and strike-through,
    /// code in "monospace" on the text colour at 10 %).
    static QTextCharFormat styleFor(const TextStyle &base, MdStyles styles);

Q_SIGNALS:
    /// Something drawn changed (a spoiler's reveal moved).
    void updated();

private:
    struct Tappable {
        int start;
        int end;
        LinkAction action;
        QList<QRectF> rects;
    };

    void _build();
    void _appendRun(const MdSeg &run);
    void _appendLinkified(const QString &text, const QTextCharFormat &format);
    void _appendSpan(const QString &text, const QTextCharFormat &format);
    void _relayout();

    TolvarLinkTextInput _input;
    bool _hasInput = false;
    int _buildCount = 0;

    QString _display;
    QList<QTextLayout::FormatRange> _formats;
    std::vector<Tappable> _tappables;
    std::vector<std::unique_ptr<SpoilerText>> _spoilers;
    std::vector<QColor> _spoilerColors;

    std::unique_ptr<QTextLayout> _layout;
    double _width = -1;
    QSizeF _size;
    QRectF _trailingRect;
};

/// Runs a tap's action from the view tree at `place`: own links, mentions and hashtags through
/// the window's AppState, addresses through confirmOpenLink.
void runLinkAction(QWidget *place, const LinkAction &action);

/// A widget that shows one paragraph: it paints it, takes taps (pointer cursor over tappable
/// ranges), and runs the spoilers' twinkle only while shown and while a spoiler is veiled.
class TolvarLinkTextView : public QWidget {
    Q_OBJECT
public:
    explicit TolvarLinkTextView(const TolvarLinkTextInput &input, QWidget *parent = nullptr);

    void setInput(const TolvarLinkTextInput &input);
    TolvarLinkText &paragraph() { return _text; }
    /// Reduced motion: no twinkle and instant reveals.
    void setMotionReduced(bool reduced);
    bool twinkleRunning() const { return _twinkle.state() == QAbstractAnimation::Running; }

    /// The range dragged or double-clicked over, [start, end) of the paragraph's displayText().
    std::pair<int, int> selection() const { return _selection; }
    QString selectedText() const { return _text.textIn(_selection); }
    /// Selects a range (an empty or reversed one clears the selection).
    void setSelection(std::pair<int, int> range);
    void clearSelection();
    /// The selection's fill; without one the text colour at a quarter.
    void setSelectionColor(QColor color);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void _syncTwinkle();
    void _repaintSpoilers();

    TolvarLinkText _text;
    QVariantAnimation _twinkle;
    bool _motionReduced = false;

    QPointF _pressAt;
    bool _pressed = false;
    bool _dragging = false;  // the press moved far enough to select instead of tapping
    std::pair<int, int> _selection{0, 0};
    QColor _selectionColor;
};
