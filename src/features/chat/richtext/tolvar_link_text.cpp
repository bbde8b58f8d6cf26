/*
 * Turns a message text into a laid-out paragraph that can be painted, hit-tested and selected, and
 * hosts it in a widget. New input is split into markup runs and link items, which are appended as
 * styled spans to one display string; tappable ranges and spoilers are recorded as positions in
 * that string. layout() must run after each changed input, because painting and hit tests work on
 * the lines and boxes it leaves behind. The widget feeds mouse events into these hit tests, then
 * reveals a spoiler, selects text or passes the action to runLinkAction().
 */
#include "features/chat/richtext/tolvar_link_text.h"

#include "features/chat/richtext/link_confirm.h"
#include "features/chat/richtext/link_items.h"
#include "features/chat/richtext/rich_text_metrics.h"
#include "state/app_state.h"
#include "util/colour.h"
#include "util/tolvar_links.h"

#include <QMouseEvent>
#include <QPainter>
#include <QApplication>
#include <QTextBoundaryFinder>
#include <QTextLine>

#include <algorithm>
#include <cmath>

namespace {

const QColor kFallbackTextColor =
    QColor::fromRgb(richtext::kFallbackTextRgb);  // stands in for a base style without colour
const QColor kFallbackMentionColor = QColor::fromRgb(richtext::kFallbackMentionRgb);

bool hasMarkdown(const QString &text) {
    return text.contains(QLatin1Char('*')) || text.contains(QLatin1String("__")) || text.contains(QLatin1Char('`')) ||
           text.contains(QLatin1String("~~")) || text.contains(QLatin1String("||")) || text.contains(QLatin1Char('['));
}

void applyWeight(QTextCharFormat &f, int weight) { f.setFontWeight(weight); }

// Parts that `s` leaves unset keep the run's own look. Underline can only be added: a false value
// does not clear that of an underlined run.
QTextCharFormat merged(QTextCharFormat f, const SpanStyle &s) {
    if (s.color && s.color->isValid()) f.setForeground(*s.color);
    if (s.weight) applyWeight(f, *s.weight);
    if (s.underline) f.setFontUnderline(true);
    return f;
}

// Needs run.link to be set. The visible text goes first: a link shown as "@ada" opens the profile
// "ada" whatever its address is, while a lone "@" falls through to the address. Only an address
// without an own chat slug is opened as a URL.
LinkAction markupLinkAction(const MdSeg &run) {
    const QString trimmed = run.text.trimmed();
    if (trimmed.startsWith(QLatin1Char('@')) && trimmed.size() > 1) return {LinkAction::Kind::profile, trimmed.mid(1)};
    if (const auto slug = tolvarSlugIn(*run.link)) return {LinkAction::Kind::joinPreview, *slug};
    return {LinkAction::Kind::openUrl, *run.link};
}

QString withScheme(const QString &address) {
    return address.contains(QLatin1String("://")) ? address : QStringLiteral("https://") + address;
}

}  // namespace

TolvarLinkText::TolvarLinkText(QObject *parent)
    : QObject(parent) {}

TolvarLinkText::~TolvarLinkText() = default;

QTextCharFormat TolvarLinkText::styleFor(const TextStyle &base, MdStyles styles) {
    QTextCharFormat f;
    QFont font = base.font();
    // Goes first because FontPropertiesAll writes every font property and would undo the weight,
    // italics and lines set below.
    f.setFont(font, QTextCharFormat::FontPropertiesAll);
    if (base.color.isValid()) f.setForeground(base.color);
    if (styles.has(MdStyle::bold)) applyWeight(f, richtext::kBoldWeight);
    if (styles.has(MdStyle::italic)) f.setFontItalic(true);
    if (styles.has(MdStyle::underline)) f.setFontUnderline(true);
    if (styles.has(MdStyle::strike)) f.setFontStrikeOut(true);
    if (styles.has(MdStyle::code)) {
        f.setFontFamilies({QStringLiteral("monospace")});
        f.setFontFixedPitch(true);
        const QColor text = base.color.isValid() ? base.color : kFallbackTextColor;
        f.setBackground(scaledAlpha(text, richtext::kCodeBackgroundAlpha));
    }
    return f;
}

bool TolvarLinkText::setInput(const TolvarLinkTextInput &input) {
    // The first input is built even if it equals the default one. Skipping equal input matters
    // beyond speed: a rebuild destroys the SpoilerText objects, which hides revealed spoilers
    // again and ends the life of pointers taken from veiledSpoilerAt().
    if (_hasInput && input == _input) return false;
    _input = input;
    _hasInput = true;
    _build();
    _width = -1;
    return true;
}

void TolvarLinkText::_build() {
    ++_buildCount;
    _display.clear();
    _formats.clear();
    _tappables.clear();
    _spoilers.clear();
    _spoilerColors.clear();
    _layout.reset();

    const QString &text = _input.text;
    const bool markup = hasMarkdown(text);
    const bool links = mightContainUrl(text);
    const bool mentions = text.contains(QLatin1Char('@'));
    const bool tags = _input.hashtags && text.contains(QLatin1Char('#'));
    if (!markup && !links && !mentions && !tags) {
        _appendSpan(text, styleFor(_input.style, {}));
        return;
    }
    const QList<MdSeg> runs = markup ? parseMarkdown(text) : QList<MdSeg>{MdSeg{text, {}, std::nullopt}};
    for (const MdSeg &run : runs) _appendRun(run);
}

// The first matching case decides. Link text, spoilers and code are appended as they are; only the
// remaining runs are searched for addresses, mentions and hashtags.
void TolvarLinkText::_appendRun(const MdSeg &run) {
    QTextCharFormat format = styleFor(_input.style, run.styles);
    if (run.link) {
        const int start = int(_display.size());
        _appendSpan(run.text, format);
        _tappables.push_back({start, int(_display.size()), markupLinkAction(run), {}});
    } else if (run.styles.has(MdStyle::spoiler)) {
        const int start = int(_display.size());
        const QColor colour = _input.style.color.isValid() ? _input.style.color : SpoilerPainter::defaultColour();
        format.setForeground(Qt::transparent);  // drawn at the reveal's opacity in paint
        _appendSpan(run.text, format);
        auto spoiler = std::make_unique<SpoilerText>(start, int(_display.size()));
        connect(spoiler.get(), &SpoilerText::updated, this, &TolvarLinkText::updated);
        _spoilers.push_back(std::move(spoiler));
        _spoilerColors.push_back(colour);
    } else if (run.styles.has(MdStyle::code)) {
        _appendSpan(run.text, format);
    } else {
        _appendLinkified(run.text, format);
    }
}

// `cursor` counts in the source text, while tappable ranges count in _display, and the two drift
// apart when an own link is replaced by its slug. Take "see ", an own link of 20 units with the
// slug "team", and " now": starting from an empty display the link becomes "@team" at [4, 9), and
// the cursor moves on to 24, where " now" is copied.
void TolvarLinkText::_appendLinkified(const QString &text, const QTextCharFormat &format) {
    int cursor = 0;
    for (const LinkItem &item : findLinkItems(text, _input.hashtags)) {
        if (item.start < cursor) continue;
        if (item.start > cursor) _appendSpan(text.mid(cursor, item.start - cursor), format);
        const int start = int(_display.size());
        std::optional<LinkAction> action;
        switch (item.kind) {
        case LinkItemKind::ownLink:
            _appendSpan(QLatin1Char('@') + item.value, merged(format, _input.linkStyle));
            action = LinkAction{LinkAction::Kind::joinPreview, item.value};
            break;
        case LinkItemKind::webAddress:
            _appendSpan(item.value, merged(format, _input.linkStyle));
            action = LinkAction{LinkAction::Kind::openUrl, withScheme(item.value)};
            break;
        case LinkItemKind::hashtag: {
            QTextCharFormat f = format;
            // With neither colour given a hashtag keeps the run's own colour, unlike a mention,
            // which falls back to a fixed one.
            if (_input.mentionColor) {
                f.setForeground(*_input.mentionColor);
            } else if (_input.linkStyle.color) {
                f.setForeground(*_input.linkStyle.color);
            }
            applyWeight(f, richtext::kHashtagWeight);
            _appendSpan(item.value, f);
            action = LinkAction{LinkAction::Kind::chatSearch, item.value};
            break;
        }
        case LinkItemKind::mention: {
            const QColor c = _input.mentionColor      ? *_input.mentionColor
                             : _input.linkStyle.color ? *_input.linkStyle.color
                                                      : kFallbackMentionColor;
            QTextCharFormat f = format;
            f.setForeground(c);
            applyWeight(f, richtext::kMentionWeight);
            f.setBackground(scaledAlpha(c, richtext::kMentionBackgroundAlpha));
            _appendSpan(text.mid(item.start, item.end - item.start), f);
            if (item.value != QLatin1String("everyone") && item.value != QLatin1String("here")) {
                action = LinkAction{LinkAction::Kind::profile, item.value};
            }
            break;
        }
        }
        if (action) _tappables.push_back({start, int(_display.size()), *action, {}});
        cursor = item.end;
    }
    if (cursor < text.size()) _appendSpan(text.mid(cursor), format);
}

// The one way text enters _display, so the format ranges follow each other without gaps or
// overlaps. An empty text adds no range.
void TolvarLinkText::_appendSpan(const QString &text, const QTextCharFormat &format) {
    if (text.isEmpty()) return;
    QTextLayout::FormatRange range;
    range.start = int(_display.size());
    range.length = int(text.size());
    range.format = format;
    // QTextLayout breaks lines only at the line separator; it keeps positions (one unit each).
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    _display += shown;
    _formats.append(range);
}

double TolvarLinkText::layout(double width) {
    if (_layout && width == _width) return _size.height();
    _width = width;
    _relayout();
    return _size.height();
}

void TolvarLinkText::_relayout() {
    _layout = std::make_unique<QTextLayout>(_display, _input.style.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    _layout->setTextOption(option);
    _layout->setFormats(_formats);
    _layout->setCacheEnabled(true);
    const double width = std::max(1.0, _width);
    double y = 0;
    double widest = 0;
    _layout->beginLayout();
    for (QTextLine line = _layout->createLine(); line.isValid(); line = _layout->createLine()) {
        // The width comes first: a line has no text and no height to add to `y` until it is set.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    _layout->endLayout();

    _trailingRect = {};
    if (_input.trailing) {
        const double room = *_input.trailing;
        const int count = _layout->lineCount();
        const QFontMetricsF metrics(_input.style.font());
        if (count == 0) {
            _trailingRect = QRectF(0, 0, room, metrics.height());
            y = metrics.height();
        } else {
            const QTextLine last = _layout->lineAt(count - 1);
            const double end = last.naturalTextWidth();
            // With a width of 200 and 40 to keep free, a last line ending at 150 takes the box
            // beside it, since 190 fits. One ending at 170 would need 210, so the box moves to a
            // row of its own at x = 160 and the paragraph grows by one line height.
            if (end + room <= width) {
                _trailingRect = QRectF(end, last.y(), room, last.height());
                widest = std::max(widest, end + room);
            } else {
                _trailingRect = QRectF(std::max(0.0, width - room), y, room, last.height());
                y += last.height();
            }
        }
        widest = std::max(widest, std::min(room, width));
    }
    // Rounded up so that a fraction of a pixel is not cut off, but never past the width laid out
    // for: 120.3 in 300 gives 121.
    _size = QSizeF(std::min(std::ceil(widest), width), std::ceil(y));
    // actionAt() reads these stored boxes, so they must be renewed with each new set of lines.
    for (Tappable &t : _tappables) t.rects = rangeRects(t.start, t.end);
}

// Cuts the range at line ends, giving one box per line it touches: with lines [0, 10) and [10,
// 18), the range [7, 12) gives boxes for [7, 10) and [10, 12). Without a layout, or for an empty
// range, the list is empty.
QList<QRectF> TolvarLinkText::rangeRects(int start, int end) const {
    QList<QRectF> rects;
    if (!_layout) return rects;
    for (int i = 0; i < _layout->lineCount(); ++i) {
        const QTextLine line = _layout->lineAt(i);
        const int ls = line.textStart();
        const int le = ls + line.textLength();
        const int a = std::max(start, ls);
        const int b = std::min(end, le);
        if (a >= b) continue;
        const double x1 = line.cursorToX(a);
        const double x2 = line.cursorToX(b);
        // In right-to-left text the later position has the smaller x, hence the minimum and the
        // absolute width.
        rects.append(QRectF(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height()));
    }
    return rects;
}

int TolvarLinkText::positionAt(QPointF point) const {
    if (!_layout || _layout->lineCount() == 0) return 0;
    if (point.y() < 0) return 0;
    const int count = _layout->lineCount();
    for (int i = 0; i < count; ++i) {
        const QTextLine line = _layout->lineAt(i);
        // Testing the bottom edge is enough, since the lines are stacked from the top without
        // gaps. A point on a trailing box's own row lies below all lines and gives the end of the
        // text.
        if (point.y() < line.y() + line.height()) {
            // Right of a line that breaks after a space this stops before the space.
            return line.xToCursor(point.x());
        }
    }
    return int(_display.size());
}

std::pair<int, int> TolvarLinkText::selectionBetween(QPointF anchor, QPointF focus) const {
    const int a = positionAt(anchor);
    const int b = positionAt(focus);
    return {std::min(a, b), std::max(a, b)};
}

std::pair<int, int> TolvarLinkText::wordAt(QPointF point) const {
    const int size = int(_display.size());
    if (size == 0) return {0, 0};
    int at = std::min(positionAt(point), size - 1);
    // The character under the point: a position right of the middle of a character already
    // stands behind it.
    if (at > 0 && _layout) {
        const QList<QRectF> before = rangeRects(at - 1, at);
        // A point in the right half of character 3 yields position 4; the box of [3, 4) contains
        // it, so the word search starts at 3.
        if (!before.isEmpty() && before.first().contains(point)) --at;
    }
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, _display);
    words.setPosition(at);
    // In "hi you" a point on the last "o" starts at 4, which is no boundary, so the search goes
    // back to 3 and forward to 6. The position is set again in between because each search moves
    // it.
    int start = words.isAtBoundary() ? at : words.toPreviousBoundary();
    words.setPosition(at);
    int end = words.toNextBoundary();
    if (start < 0) start = 0;
    if (end < 0 || end <= start) end = std::min(size, at + 1);
    return {start, end};
}

QString TolvarLinkText::textIn(std::pair<int, int> range) const {
    const int size = int(_display.size());
    const int start = std::clamp(range.first, 0, size);
    // Clamped from `start`, so a reversed range yields an empty string instead of a negative
    // length: (5, 2) in 10 characters becomes [5, 5).
    const int end = std::clamp(range.second, start, size);
    QString out = _display.mid(start, end - start);
    out.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return out;
}

std::optional<LinkAction> TolvarLinkText::actionAt(QPointF point) const {
    for (const Tappable &t : _tappables) {
        for (const QRectF &r : t.rects) {
            if (r.contains(point)) return t.action;
        }
    }
    return std::nullopt;
}

// revealed() is true from the tap on, so a spoiler in the middle of its reveal no longer takes
// taps, although it still counts as veiled() for the twinkle. The paragraph owns the returned
// object, which lives until the next changed input.
SpoilerText *TolvarLinkText::veiledSpoilerAt(QPointF point) const {
    for (const auto &s : _spoilers) {
        if (s->revealed()) continue;
        for (const QRectF &r : rangeRects(s->start(), s->end())) {
            if (r.contains(point)) return s.get();
        }
    }
    return nullptr;
}

bool TolvarLinkText::hasVeiledSpoilers() const {
    return std::any_of(_spoilers.begin(), _spoilers.end(), [](const auto &s) { return s->veiled(); });
}

QList<QRectF> TolvarLinkText::veiledSpoilerRects() const {
    QList<QRectF> rects;
    for (const auto &s : _spoilers) {
        if (s->veiled()) rects += rangeRects(s->start(), s->end());
    }
    return rects;
}

void TolvarLinkText::paint(QPainter &p, QPointF origin, double twinklePhase, std::pair<int, int> selection,
                           QColor selectionColor) const {
    if (!_layout) return;
    QList<QTextLayout::FormatRange> overlays;
    for (size_t k = 0; k < _spoilers.size(); ++k) {
        const double t = _spoilers[k]->progress();
        // The spoiler's own format stays transparent, so the overlay is needed even after the
        // reveal ends; without it the text would vanish at t = 1. At t = 0.5 the veil over it
        // still has an opacity of 0.16 × 0.5 = 0.08.
        if (t <= 0) continue;
        QTextLayout::FormatRange shown;
        shown.start = _spoilers[k]->start();
        shown.length = _spoilers[k]->end() - _spoilers[k]->start();
        const QColor text = _input.style.color.isValid() ? _input.style.color : kFallbackTextColor;
        shown.format.setForeground(scaledAlpha(text, t));
        overlays.append(shown);
    }
    if (selection.second > selection.first && selectionColor.isValid()) {
        QTextLayout::FormatRange selected;
        selected.start = selection.first;
        selected.length = selection.second - selection.first;
        selected.format.setBackground(selectionColor);
        overlays.append(selected);
    }
    _layout->draw(&p, origin, overlays);
    for (size_t k = 0; k < _spoilers.size(); ++k) {
        const double t = _spoilers[k]->progress();
        if (t >= 1) continue;
        const SpoilerPainter veil(twinklePhase, t, _spoilerColors[k]);
        for (const QRectF &r : rangeRects(_spoilers[k]->start(), _spoilers[k]->end()))
            veil.paint(p, r.translated(origin));
    }
}

void runLinkAction(QWidget *place, const LinkAction &action) {
    // Handled before the AppState lookup, so an address can be confirmed from a widget without
    // one; the other kinds do nothing there.
    if (action.kind == LinkAction::Kind::openUrl) {
        confirmOpenLink(place, action.value);
        return;
    }
    AppState *state = AppState::of(place);
    if (!state) return;
    switch (action.kind) {
    case LinkAction::Kind::joinPreview: state->openJoinPreview(action.value); break;
    case LinkAction::Kind::profile: state->openProfileByHandle(action.value); break;
    case LinkAction::Kind::chatSearch: state->openChatSearchWith(action.value); break;
    case LinkAction::Kind::openUrl: break;
    }
}

// ---- TolvarLinkTextView ----------------------------------------------------------------------

TolvarLinkTextView::TolvarLinkTextView(const TolvarLinkTextInput &input, QWidget *parent)
    : QWidget(parent) {
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    _twinkle.setStartValue(0.0);
    _twinkle.setEndValue(1.0);
    _twinkle.setDuration(richtext::kSpoilerTwinkleMs);
    _twinkle.setLoopCount(-1);
    connect(&_twinkle, &QVariantAnimation::valueChanged, this, [this] { _repaintSpoilers(); });
    connect(&_text, &TolvarLinkText::updated, this, [this] {
        update();
        _syncTwinkle();
    });
    setInput(input);
}

void TolvarLinkTextView::setInput(const TolvarLinkTextInput &input) {
    if (!_text.setInput(input)) return;
    _text.layout(std::max(1, width()));
    updateGeometry();
    update();
    _syncTwinkle();
}

void TolvarLinkTextView::setMotionReduced(bool reduced) {
    _motionReduced = reduced;
    _syncTwinkle();
    update();
}

QSize TolvarLinkTextView::sizeHint() const {
    // layout() changes the cached lines, hence the cast in a const method. The paragraph is left
    // laid out for the width asked about, which may differ from the widget's, so paintEvent()
    // calls layout() again; with an unchanged width that returns at once.
    auto &text = const_cast<TolvarLinkText &>(_text);
    const double w = width() > 1 ? width() : 320;
    text.layout(w);
    return text.size().toSize().expandedTo(QSize(1, 1));
}

int TolvarLinkTextView::heightForWidth(int width) const {
    return int(std::ceil(const_cast<TolvarLinkText &>(_text).layout(std::max(1, width))));
}

void TolvarLinkTextView::resizeEvent(QResizeEvent *) { _text.layout(std::max(1, width())); }

void TolvarLinkTextView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setClipRect(rect());
    _text.layout(std::max(1, width()));
    const double phase = twinkleRunning() ? _twinkle.currentValue().toDouble() : 0.0;
    QColor fill = _selectionColor;
    if (!fill.isValid()) {
        const QColor textColor = _text.input().style.color;
        fill = scaledAlpha(textColor.isValid() ? textColor : kFallbackTextColor, 0.25);
    }
    _text.paint(p, QPointF(0, 0), phase, _selection, fill);
}

void TolvarLinkTextView::clearSelection() { setSelection({0, 0}); }

void TolvarLinkTextView::setSelectionColor(QColor color) {
    _selectionColor = color;
    update();
}

void TolvarLinkTextView::setSelection(std::pair<int, int> range) {
    if (range.first >= range.second) range = {0, 0};
    if (range == _selection) return;
    _selection = range;
    update();
}

void TolvarLinkTextView::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    clearSelection();
    _dragging = false;
    // A veiled spoiler takes the press before links and selection; clearing _pressed keeps the
    // following move and release from acting on it too.
    if (SpoilerText *spoiler = _text.veiledSpoilerAt(event->position())) {
        spoiler->onTap(_motionReduced);
        _pressed = false;
        event->accept();
        return;
    }
    _pressed = true;
    _pressAt = event->position();
    event->accept();
}

void TolvarLinkTextView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !_pressed) return QWidget::mouseReleaseEvent(event);
    _pressed = false;
    if (_dragging) {  // a drag selects; it never runs the range it started on
        _dragging = false;
        return;
    }
    const auto pressed = _text.actionAt(_pressAt);
    const auto released = _text.actionAt(event->position());
    // Press and release must meet the same action, so sliding off a link cancels it. Actions are
    // compared by value, hence two ranges with the same target count as one.
    if (pressed && released && *pressed == *released) runLinkAction(this, *released);
}

void TolvarLinkTextView::mouseDoubleClickEvent(QMouseEvent *event) {
    // Over a veiled spoiler the base handler passes the event on to mousePressEvent(), so a quick
    // second click still reveals it.
    if (event->button() != Qt::LeftButton || _text.veiledSpoilerAt(event->position()))
        return QWidget::mouseDoubleClickEvent(event);
    _pressed = false;
    _dragging = false;
    setSelection(_text.wordAt(event->position()));
    event->accept();
}

void TolvarLinkTextView::mouseMoveEvent(QMouseEvent *event) {
    if (_pressed && (event->buttons() & Qt::LeftButton)) {
        // Small jitter during a tap must not turn into a selection. Once set, _dragging stays
        // until the next release or press, even if the pointer returns to its start.
        if (!_dragging && (event->position() - _pressAt).manhattanLength() >= QApplication::startDragDistance())
            _dragging = true;
        if (_dragging) {
            setCursor(Qt::IBeamCursor);
            setSelection(_text.selectionBetween(_pressAt, event->position()));
            event->accept();
            return;
        }
    }
    const bool tappable = _text.actionAt(event->position()) || _text.veiledSpoilerAt(event->position());
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void TolvarLinkTextView::showEvent(QShowEvent *) { _syncTwinkle(); }

void TolvarLinkTextView::hideEvent(QHideEvent *) { _syncTwinkle(); }

// Call it after a change to visibility, reduced motion or the spoilers. Both branches check the
// current state, so repeated calls neither restart a running twinkle nor stop it twice.
void TolvarLinkTextView::_syncTwinkle() {
    const bool wanted = isVisible() && !_motionReduced && _text.hasVeiledSpoilers();
    if (wanted && _twinkle.state() != QAbstractAnimation::Running) {
        _twinkle.start();
    } else if (!wanted && _twinkle.state() == QAbstractAnimation::Running) {
        _twinkle.stop();
    }
}

void TolvarLinkTextView::_repaintSpoilers() {
    // The margin covers dots that reach past their box: a hidden spoiler's dots are centred inside
    // it with a radius of up to 1.3. During a reveal the drift adds to that, but updated() then
    // repaints the whole widget.
    for (const QRectF &r : _text.veiledSpoilerRects()) update(r.toAlignedRect().adjusted(-4, -4, 4, 4));
}
