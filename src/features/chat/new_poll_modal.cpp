/*
 * Holds an editable model of a poll and the modal form that edits it. Taps and text edits change
 * `_model` first and then call `refresh()`, at once or on a later event loop turn; it rebuilds the
 * option or settings rows when their structure has changed and otherwise repaints and lays out
 * again. The paint closures read the model and the theme tokens when they run, so most changes
 * need no new widgets. `create()` turns the model into a `PollData`, which succeeds when the form
 * is valid, and passes it to `_send` or to the app state.
 */
#include "features/chat/new_poll_modal.h"

#include "features/chat/bubble/poll_metrics.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/fixed_tokens.h"
#include "theme/theme_tokens.h"
#include "theme/watch_tokens.h"
#include "util/selectable_editable_text.h"
#include "util/text_style.h"
#include "widgets/glass_surface.h"
#include "widgets/kit_controls.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// ---- NewPollModalState ---------------------------------------------------------------------------

NewPollModalState NewPollModalState::from(const PollData &poll, qint64 nowMs) {
    // Rebuilds the form from an existing poll. The option list is padded with empty strings up to
    // kMinOptions and cut from the end down to kMaxOptions, so the rows start within the limits
    // that `_addOption()` and `_removeOption()` keep.
    NewPollModalState s;
    s._question = poll.question;
    s._options.clear();
    for (const PollOption &o : poll.options) s._options.append(o.text);
    while (s._options.size() < kMinOptions) s._options.append(QString());
    while (s._options.size() > kMaxOptions) s._options.removeLast();
    s._showWhoVoted = poll.showWhoVoted;
    s._shuffle = poll.shuffle;
    s._quiz = poll.quiz;
    if (poll.quiz) {
        // The poll names its right answer by id while the form tracks it by row index. The second
        // bound matters when options were cut above: a right answer among those cut leaves
        // `_correctIndex` as it was.
        for (int i = 0; i < poll.options.size() && i < s._options.size(); ++i)
            if (poll.options[i].id == poll.correctId) s._correctIndex = i;
    } else {
        // These three flags are copied for ordinary polls only; for a quiz they stay at the
        // model's defaults, as `_create()` writes them as false there anyway.
        s._multiple = poll.multiple;
        s._allowAdd = poll.allowAdd;
        s._allowRevote = poll.allowRevote;
    }
    if (poll.closesAt > 0) {
        s._timeLimit = true;
        // The form offers fixed limits while the poll stores a moment, so the time left is turned
        // into minutes and the nearest limit is taken. A poll closing 5,400,000 ms from now has
        // 90.0 minutes left. The division is done in double to keep part minutes, and the strict
        // comparison below lets the earlier entry of kLimits win a tie.
        const double left = double(poll.closesAt - nowMs) / 60000.0;
        int best = kLimits[0];
        for (int m : kLimits)
            if (std::abs(m - left) < std::abs(best - left)) best = m;
        s._limitMinutes = best;
    }
    return s;
}

// Trimmed texts of the options that are not blank. Indexes here don't match those of `_options`
// once a blank row is skipped, so `_correctIndex` must not be used on this list.
QStringList NewPollModalState::_filledOptions() const {
    QStringList out;
    for (const QString &o : _options) {
        const QString t = o.trimmed();
        if (!t.isEmpty()) out.append(t);
    }
    return out;
}

// Tells whether `_create()` would yield a poll; the create button also reads it at every paint to
// choose its opacity.
bool NewPollModalState::_valid() const {
    if (_question.trimmed().isEmpty()) return false;
    if (_filledOptions().size() < 2) return false;
    if (_quiz) {
        if (_correctIndex < 0 || _correctIndex >= _options.size()) return false;
        // Blank options are dropped by `_create()`, so a right answer on a blank row would leave
        // the quiz without a `correctId`.
        if (_options[_correctIndex].trimmed().isEmpty()) return false;
    }
    return true;
}

// Builds the poll from trimmed texts, or returns nullopt when the form isn't valid. The model
// itself is left unchanged, blank rows included.
std::optional<PollData> NewPollModalState::_create(qint64 nowMs) const {
    if (!_valid()) return std::nullopt;
    PollData poll;
    poll.question = _question.trimmed();
    int kept = 0;
    for (int i = 0; i < _options.size(); ++i) {
        const QString text = _options[i].trimmed();
        if (text.isEmpty()) continue;
        ++kept;
        PollOption o;
        // Ids are numbered by kept options, not by rows, so they have no gaps. With rows "A", ""
        // and "B" the ids are o1 and o2; if `_correctIndex` is 2, `correctId` becomes "o2".
        o.id = QStringLiteral("o") + QString::number(kept);
        o.text = text;
        if (_quiz && i == _correctIndex) poll.correctId = o.id;
        poll.options.append(o);
    }
    poll.showWhoVoted = _showWhoVoted;
    // A quiz switches these three off in the result only. The model keeps the stored values, so
    // they count again if the quiz is turned off before sending.
    poll.multiple = _quiz ? false : _multiple;
    poll.allowAdd = _quiz ? false : _allowAdd;
    poll.allowRevote = _quiz ? false : _allowRevote;
    poll.quiz = _quiz;
    poll.shuffle = _shuffle;
    // The limit is counted from the moment of creation, in milliseconds: 60 minutes add 3,600,000.
    // The cast to qint64 comes before the multiplication so that a long limit can't overflow int.
    // Zero means no closing time, which is how `from()` reads it too.
    poll.closesAt = _timeLimit ? nowMs + qint64(_limitMinutes) * 60000 : 0;
    return poll;
}

// Adds an empty row at the end; false, with nothing changed, when the list is already full.
bool NewPollModalState::_addOption() {
    if (_options.size() >= kMaxOptions) return false;
    _options.append(QString());
    return true;
}

// Removes a row unless that would go below kMinOptions or the index is out of range; false means
// nothing changed.
bool NewPollModalState::_removeOption(int index) {
    if (_options.size() <= kMinOptions || index < 0 || index >= _options.size()) return false;
    _options.removeAt(index);
    // Keeps the mark on the same answer as the rows shift. With `_correctIndex` 3, removing row 1
    // moves it to 2, removing row 3 clears it to -1, and removing row 4 leaves it alone.
    if (_correctIndex == index) _correctIndex = -1;
    else if (_correctIndex > index) --_correctIndex;
    return true;
}

// Leaving quiz mode forgets the marked answer, so turning it on again makes the form invalid until
// a new one is marked.
void NewPollModalState::setQuiz(bool on) {
    _quiz = on;
    if (!on) _correctIndex = -1;
}

// Stores the text as typed, spaces included; trimming waits until `_valid()` and `_create()`, so
// the field and the model hold the same string while the user types.
void NewPollModalState::setOption(int index, const QString &text) {
    if (index >= 0 && index < _options.size()) _options[index] = text;
}

// Picks the largest unit that fits and drops the remainder: 59 gives "59 мин", 60 gives "1 ч",
// 1439 gives "23 ч" and 1440 gives "1 дн".
QString NewPollModalState::chipLabel(int minutes) {
    if (minutes < 60) return QString::number(minutes) + QLatin1Char(' ') + l10n::tr("мин");
    if (minutes > 1439) return QString::number(minutes / 1440) + QLatin1Char(' ') + l10n::tr("дн");
    return QString::number(minutes / 60) + QLatin1Char(' ') + l10n::tr("ч");
}

// ---- The view ------------------------------------------------------------------------------------

namespace {

constexpr double kPanelMaxW = 440;
constexpr double kPanelMaxHFraction = 0.88;
constexpr double kPanelPad = 18;
constexpr double kMarker = 20;
// The knob is 6 shorter than the switch, which leaves a gap of 3 above and below it; the painter
// uses the same gap at the ends.
constexpr double kSwitchW = 42, kSwitchH = 24, kKnob = 18;
constexpr double kBadge = 30;
constexpr int kRowH = 56;
constexpr int kFieldH = 40;
constexpr int kChipH = 30;

// Icon outlines of the switch badges (24-unit boxes).
const char *kIconEye = "M2 12s4-7 10-7 10 7 10 7-4 7-10 7S2 12 2 12zM12 9a3 3 0 1 0 0 6 3 3 0 0 0 0-6z";
const char *kIconList = "M8 6h13M8 12h13M8 18h13M3 6h.01M3 12h.01M3 18h.01";
const char *kIconPlus = "M12 5v14M5 12h14";
const char *kIconUndo = "M3 7v6h6M21 17a9 9 0 0 0-15-6.7L3 13";
const char *kIconShuffle = "M16 3h5v5M4 20 21 3M21 16v5h-5M15 15l6 6M4 4l5 5";
const char *kIconCheck = "M20 6 9 17l-5-5";
const char *kIconClock = "M12 2a10 10 0 1 0 0 20 10 10 0 0 0 0-20zM12 6v6l4 2";

// A painted element that answers a press: the rows, chips, markers and buttons of the form.
class Tap : public QWidget {
public:
    using Painter = std::function<void(QPainter &, const QRectF &, bool hovered)>;
    Tap(Painter paint, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent),
          _paint(std::move(paint)),
          _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }
    // Set on the settings rows that a quiz locks. The press is still accepted, so it doesn't
    // travel on to the parent widgets.
    bool inert = false;  // drawn, but ignores taps

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        _paint(p, QRectF(rect()), underMouse());
    }
    // Accepting the press makes this widget the one that gets the matching release, and keeps the
    // press from reaching the modal's own handler.
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override {
        e->accept();
        // The tap counts on release and only inside the widget, so dragging off before letting go
        // cancels it. The callback comes last because it may rebuild the form and schedule this
        // widget for deletion.
        if (!inert && rect().contains(e->position().toPoint()) && _onTap) _onTap();
    }
    // The hover look is chosen at paint time from `underMouse()`, so crossing the edge has to ask
    // for a repaint.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    Painter _paint;
    std::function<void()> _onTap;
};

// Draws one line of text; `align` places it in the box, and the text is neither wrapped nor
// shortened to fit. It changes the painter's font and pen, which callers set again before drawing
// anything else.
void drawText(QPainter &p, const QRectF &box, const QString &text, double px, int weight, const QColor &color,
              Qt::Alignment align) {
    p.setFont(ts(color, {.size = px, .weight = weight}).font());
    p.setPen(color);
    p.drawText(box, int(align) | Qt::TextSingleLine, text);
}

// The points are fractions of the box, so the tick scales with it. In a box of 20 it runs from
// (5.6, 10.4) through (8.8, 13.6) to (14.6, 7).
void strokeTick(QPainter &p, const QRectF &box, const QColor &color) {
    QPainterPath path;
    path.moveTo(box.left() + box.width() * 0.28, box.top() + box.height() * 0.52);
    path.lineTo(box.left() + box.width() * 0.44, box.top() + box.height() * 0.68);
    path.lineTo(box.left() + box.width() * 0.73, box.top() + box.height() * 0.35);
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void strokeX(QPainter &p, const QRectF &box, const QColor &color) {
    // Cuts 30% off each side, so a box of 18 leaves a cross 7.2 wide in its centre.
    const QRectF in = box.adjusted(box.width() * 0.3, box.height() * 0.3, -box.width() * 0.3, -box.height() * 0.3);
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(in.topLeft(), in.bottomRight());
    p.drawLine(in.topRight(), in.bottomLeft());
}

QLabel *sectionLabel(const QString &text, const ThemeTokens &t, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ts(t.dim, {.size = 12 * t.fontScale, .weight = 600}).font());
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, t.dim);
    label->setPalette(pal);
    return label;
}

}  // namespace

NewPollModal::NewPollModal(AppState &state, QWidget *parent, std::function<void(PollData)> send)
    : QWidget(parent),
      _state(state),
      _send(std::move(send)) {
    setObjectName(QStringLiteral("NewPollModal"));
    // Lets the modal itself hold the keyboard focus, which `keyPressEvent()` needs to see Escape
    // when no field has it.
    setFocusPolicy(Qt::StrongFocus);
    // The refill has to be loaded before `_build()`, since the fields take their starting text
    // from the model as they are made.
    if (state.newPollRefill) _model = NewPollModalState::from(*state.newPollRefill, state._nowMs());
    _build();
    watchTokens(this, state);
    refresh();
}

// Makes a text field with the caret after its last character. It has no parent yet; `_inputBox()`
// gives it one by adding it to the box's layout, so a field made here should go straight there.
SelectableEditableText *NewPollModal::_input(const QString &text, std::function<void(const QString &)> onChanged) {
    const ThemeTokens &t = *_state.tokens();
    SelectableEditableTextArgs args;
    args.style = ts(t.text, {.size = 14 * t.fontScale});
    args.cursorColor = t.accent;
    args.selectionColor = t.accentSoft;
    args.onChanged = std::move(onChanged);
    auto *field = new SelectableEditableText(std::move(args));
    field->setValue({text, TextSelection::collapsed(int(text.size()))});
    return field;
}

// The box is a Tap, so a press on the padding around the text focuses the field too. It is made
// without a parent, and the layout the caller adds it to takes it over.
QWidget *NewPollModal::_inputBox(SelectableEditableText *field, const QString &placeholder) {
    // The box paints the field's card, border and, while the field is empty, its placeholder.
    auto *box = new Tap(
        [this, field, placeholder](QPainter &p, const QRectF &r, bool) {
            const ThemeTokens &t = *_state.tokens();
            // Half a pixel of inset puts the 1-pixel border fully inside the widget, where it
            // isn't clipped.
            p.setPen(QPen(t.border, 1));
            p.setBrush(t.cardBg);
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
            // The parent paints before its child, so the placeholder lies beneath the field. It
            // shows or goes as the text changes because `refresh()` repaints everything inside
            // `_body`.
            if (field->text().isEmpty())
                drawText(p, r.adjusted(12, 0, -12, 0), placeholder, 14 * t.fontScale, 400, t.dim,
                         Qt::AlignVCenter | Qt::AlignLeft);
        },
        [field] { field->ensureFocus(); }, nullptr);
    box->setCursor(Qt::IBeamCursor);
    box->setFixedHeight(kFieldH);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 0, 12, 0);
    row->addWidget(field, 1, Qt::AlignVCenter);
    return box;
}

// Builds the parts that last for the life of the modal: title, scroll area, button bar and panel.
// The option and settings rows go into two empty layouts that can be refilled on their own without
// touching the rest.
void NewPollModal::_build() {
    const ThemeTokens &t = *_state.tokens();
    _content = new QWidget;
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *title = new QLabel(l10n::tr("Новый опрос"), _content);
    title->setObjectName(QStringLiteral("title"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(ts(t.text, {.size = 17 * t.fontScale, .weight = 700}).font());
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, t.text);
    title->setPalette(titlePalette);
    column->addWidget(title);

    _scroll = new QScrollArea(_content);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    _body = new QWidget;
    _body->setAutoFillBackground(false);
    auto *body = new QVBoxLayout(_body);
    body->setContentsMargins(0, 0, 6, 0);
    body->setSpacing(8);
    body->addWidget(sectionLabel(l10n::tr("Вопрос"), t, _body));
    _question = _input(_model._question, [this](const QString &text) {
        _model._question = text;
        refresh();
    });
    _question->setObjectName(QStringLiteral("question"));
    body->addWidget(_inputBox(_question, l10n::tr("Задайте вопрос")));
    body->addSpacing(6);
    body->addWidget(sectionLabel(l10n::tr("Варианты ответа"), t, _body));
    _optionsBox = new QVBoxLayout;
    _optionsBox->setSpacing(8);
    body->addLayout(_optionsBox);
    body->addSpacing(6);
    body->addWidget(sectionLabel(l10n::tr("Настройки"), t, _body));
    _settingsBox = new QVBoxLayout;
    _settingsBox->setSpacing(2);
    body->addLayout(_settingsBox);
    body->addStretch(1);
    _scroll->setWidget(_body);
    // The scroll area fills the widget it is given; the panel's own fill shows through instead.
    _body->setAutoFillBackground(false);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setAutoFillBackground(false);
    column->addWidget(_scroll, 1);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(8);
    bar->addStretch(1);
    auto *cancel = new Tap(
        [this](QPainter &p, const QRectF &r, bool hovered) {
            const ThemeTokens &t = *_state.tokens();
            p.setPen(Qt::NoPen);
            p.setBrush(hovered ? t.hover : t.cardBg);
            p.drawRoundedRect(r, 10, 10);
            drawText(p, r, l10n::tr("Отмена"), 14 * t.fontScale, 600, t.text, Qt::AlignCenter);
        },
        [this] { _state.closeNewPoll(); }, _content);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAccessibleName(l10n::tr("Отмена"));
    cancel->setFixedSize(100, 38);
    _createButton = new Tap(
        [this](QPainter &p, const QRectF &r, bool) {
            const ThemeTokens &t = *_state.tokens();
            // An invalid form only fades the button. It still takes taps, and `create()` does
            // nothing then.
            p.setOpacity(_model._valid() ? 1.0 : pollui::kDisabledOpacity);
            p.setPen(Qt::NoPen);
            p.setBrush(t.accent);
            p.drawRoundedRect(r, 10, 10);
            drawText(p, r, l10n::tr("Создать"), 14 * t.fontScale, 700, fixed::kOnColor, Qt::AlignCenter);
        },
        [this] { create(); }, _content);
    _createButton->setObjectName(QStringLiteral("create"));
    _createButton->setAccessibleName(l10n::tr("Создать"));
    _createButton->setFixedSize(110, 38);
    bar->addWidget(cancel);
    bar->addWidget(_createButton);
    column->addLayout(bar);

    _panel = new GlassPanel(GlassPanelArgs{.color = t.panelStrong,
                                           .radius = 18,
                                           .borderColor = t.border,
                                           .shadows = t.bigShadow,
                                           .padding = QMarginsF(kPanelPad, kPanelPad, kPanelPad, kPanelPad)},
                            _content, this);
    // The fills come last because they need `_body` and both layouts. They also record what was
    // built, so the constructor's `refresh()` finds nothing to rebuild.
    _rebuildOptions();
    _rebuildSettings();
}

// Replaces all option rows, the add button and the hint with ones made from the model. The
// closures hold row indexes, so the rows must be made again whenever an option is added or
// removed.
void NewPollModal::_rebuildOptions() {
    while (QLayoutItem *item = _optionsBox->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Gone at once for the eye and for taps; deleted once the tap that rebuilt it returns.
            w->hide();
            w->deleteLater();
        }
        // `takeAt()` hands over the layout item but not its widget, so the two are released
        // separately.
        delete item;
    }
    // The old fields are about to be deleted; clearing the list keeps the deferred focus call from
    // reaching one of them.
    _optionFields.clear();
    const int count = int(_model._options.size());
    for (int i = 0; i < count; ++i) {
        auto *row = new QWidget(_body);
        row->setObjectName(QStringLiteral("optionRow"));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        if (_model._quiz) {
            auto *marker = new Tap(
                [this, i](QPainter &p, const QRectF &r, bool) {
                    const ThemeTokens &t = *_state.tokens();
                    // The circle is 20 wide inside a widget 28 wide and as tall as the field,
                    // which makes the area that can be hit larger than the mark.
                    const QRectF c(r.center().x() - kMarker / 2, r.center().y() - kMarker / 2, kMarker, kMarker);
                    if (_model._correctIndex == i) {
                        p.setPen(Qt::NoPen);
                        p.setBrush(pollui::kQuizRight);
                        p.drawEllipse(c);
                        strokeTick(p, c, fixed::kOnColor);
                    } else {
                        p.setPen(QPen(t.border, 1.5));
                        p.setBrush(Qt::NoBrush);
                        // The inset is half of the 1.5 pen, so the empty ring has the same outer
                        // size as the filled circle.
                        p.drawEllipse(c.adjusted(0.75, 0.75, -0.75, -0.75));
                    }
                },
                [this, i] {
                    // One index holds the mark, so choosing a row unmarks the previous one. The
                    // shape stays the same, and `refresh()` only repaints the markers.
                    _model._correctIndex = i;
                    refresh();
                },
                row);
            marker->setObjectName(QStringLiteral("correctMarker"));
            marker->setAccessibleName(l10n::tr("Правильный ответ"));
            marker->setFixedSize(int(kMarker) + 8, kFieldH);
            h->addWidget(marker);
        }
        auto *field = _input(_model._options[i], [this, i](const QString &text) {
            _model.setOption(i, text);
            refresh();
        });
        field->setObjectName(QStringLiteral("option"));
        _optionFields.append(field);
        // Placeholders count from 1 and follow the row's position, so after a removal the rows
        // below get new numbers with the rebuild.
        h->addWidget(_inputBox(field, l10n::tr("Вариант") + QLatin1Char(' ') + QString::number(i + 1)), 1);
        // With two rows left no cross is offered; `_removeOption()` also checks its own minimum
        // when tapped.
        if (count > 2) {
            auto *remove = new Tap(
                [this](QPainter &p, const QRectF &r, bool hovered) {
                    const ThemeTokens &t = *_state.tokens();
                    strokeX(p, QRectF(r.center().x() - 9, r.center().y() - 9, 18, 18), hovered ? t.text : t.dim);
                },
                [this, i] {
                    if (!_model._removeOption(i)) return;
                    // The model changes now, but the rows are replaced on the next turn of the
                    // event loop, after this row's release handler has returned. With `this` as
                    // the context the call is dropped if the modal is destroyed first.
                    QTimer::singleShot(0, this, [this] { refresh(); });
                },
                row);
            remove->setObjectName(QStringLiteral("removeOption"));
            remove->setAccessibleName(l10n::tr("Удалить"));
            remove->setFixedSize(28, kFieldH);
            h->addWidget(remove);
        }
        _optionsBox->addWidget(row);
    }
    // A full list has no add button, but the hint below stays and then shows 0.
    if (count < NewPollModalState::kMaxOptions) {
        auto *add = new Tap(
            [this](QPainter &p, const QRectF &r, bool hovered) {
                const ThemeTokens &t = *_state.tokens();
                const QRectF badge(r.left() + 2, r.center().y() - 11, 22, 22);
                p.setPen(Qt::NoPen);
                p.setBrush(t.accentSoft);
                p.drawEllipse(badge);
                p.setPen(QPen(t.accent, 2, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(badge.center().x() - 5, badge.center().y()),
                           QPointF(badge.center().x() + 5, badge.center().y()));
                p.drawLine(QPointF(badge.center().x(), badge.center().y() - 5),
                           QPointF(badge.center().x(), badge.center().y() + 5));
                drawText(p, r.adjusted(34, 0, 0, 0), l10n::tr("Добавить вариант..."), 14 * t.fontScale, 500,
                         hovered ? t.text : t.accentText, Qt::AlignVCenter | Qt::AlignLeft);
            },
            [this] {
                // Two turns are used: the first rebuilds the rows, the second focuses the new
                // field. `_optionFields` is read only in the second, when it already holds the new
                // row.
                if (!_model._addOption()) return;
                QTimer::singleShot(0, this, [this] {
                    refresh();
                    // The new last field takes the focus once it is on screen.
                    QTimer::singleShot(0, this, [this] {
                        if (!_optionFields.isEmpty() && isVisible()) _optionFields.last()->ensureFocus();
                    });
                });
            },
            _body);
        add->setObjectName(QStringLiteral("addOption"));
        add->setFixedHeight(34);
        _optionsBox->addWidget(add);
    }
    auto *hint = new QLabel(_body);
    hint->setObjectName(QStringLiteral("hint"));
    hint->setTextFormat(Qt::PlainText);
    hint->setText(l10n::tr("Можно добавить ещё") + QLatin1Char(' ') +
                  QString::number(NewPollModalState::kMaxOptions - count));
    const ThemeTokens &t = *_state.tokens();
    hint->setFont(ts(t.dim, {.size = 12 * t.fontScale}).font());
    QPalette pal = hint->palette();
    pal.setColor(QPalette::WindowText, t.dim);
    hint->setPalette(pal);
    _optionsBox->addWidget(hint);
    // `refresh()` compares this with the model's option count to decide whether the rows are out
    // of date.
    _builtOptions = count;
}

// Replaces the switch rows and, when a time limit is on, the row of limit chips. It runs when the
// quiz or the limit is toggled, as these change which rows are locked or present; the other
// switches only need a repaint.
void NewPollModal::_rebuildSettings() {
    while (QLayoutItem *item = _settingsBox->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Gone at once for the eye and for taps; deleted once the tap that rebuilt it returns.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Describes one switch row. `shown` gives the state to draw and `flip` changes the stored
    // value; they are separate because the quiz-locked rows draw through the model's `shown...()`
    // getters rather than the raw flags.
    struct Toggle {
        const char *title;
        const char *subtitle;
        const char *icon;
        QColor color;
        std::function<bool()> shown;
        std::function<void()> flip;
        // True for the settings a quiz rules out, the same three that `_create()` forces to false.
        bool quizLocked;
    };
    // The lambdas below capture the `_model` member through this reference, not a local copy, so
    // they keep working after this function returns, as long as the modal lives.
    NewPollModalState &m = _model;
    const QList<Toggle> toggles{
        {"Кто голосовал", "Имена голосующих видны участникам", kIconEye, pollui::kBadgeWho,
         [&m] { return m._showWhoVoted; }, [&m] { m._showWhoVoted = !m._showWhoVoted; }, false},
        {"Несколько ответов", "Можно выбрать больше одного варианта", kIconList, pollui::kBadgeMultiple,
         [&m] { return m.shownMultiple(); }, [&m] { m._multiple = !m._multiple; }, true},
        {"Добавление вариантов", "Участники могут предлагать варианты", kIconPlus, pollui::kBadgeAdd,
         [&m] { return m.shownAllowAdd(); }, [&m] { m._allowAdd = !m._allowAdd; }, true},
        {"Переголосование", "Голос можно отозвать или изменить", kIconUndo, pollui::kBadgeRevote,
         [&m] { return m.shownAllowRevote(); }, [&m] { m._allowRevote = !m._allowRevote; }, true},
        {"Перемешивать варианты", "Порядок ответов случайный для каждого", kIconShuffle, pollui::kBadgeShuffle,
         [&m] { return m._shuffle; }, [&m] { m._shuffle = !m._shuffle; }, false},
        {"Правильный ответ", "Викторина: отметьте верный вариант", kIconCheck, pollui::kQuizRight,
         [&m] { return m._quiz; }, [&m] { m.setQuiz(!m._quiz); }, false},
        {"Ограничить время", "Опрос закроется автоматически", kIconClock, pollui::kBadgeTime,
         [&m] { return m._timeLimit; }, [&m] { m._timeLimit = !m._timeLimit; }, false},
    };
    for (const Toggle &toggle : toggles) {
        // Fixed when the row is built. That is enough because toggling the quiz changes the shape,
        // which makes all these rows anew.
        const bool disabled = toggle.quizLocked && _model._quiz;
        // The closures copy `toggle`, since the list it comes from ends with this function.
        auto *row = new Tap(
            [this, toggle, disabled](QPainter &p, const QRectF &r, bool hovered) {
                const ThemeTokens &t = *_state.tokens();
                p.setOpacity(disabled ? pollui::kDisabledOpacity : 1.0);
                if (hovered && !disabled) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(t.hover);
                    p.drawRoundedRect(r, 10, 10);
                }
                KitPlate::paint(p, QRectF(r.left() + 6, r.center().y() - kBadge / 2, kBadge, kBadge),
                                QString::fromLatin1(toggle.icon), toggle.color);
                // The text starts after the badge, at 6 + 30 + 12 = 48 from the left, and stops 56
                // short of the right edge to leave room for the switch. Title and subtitle each
                // get half of the height that remains.
                const QRectF text = r.adjusted(6 + kBadge + 12, 8, -(kSwitchW + 14), -8);
                drawText(p, QRectF(text.left(), text.top(), text.width(), text.height() / 2), l10n::tr(toggle.title),
                         14 * t.fontScale, 600, t.text, Qt::AlignLeft | Qt::AlignVCenter);
                drawText(p, QRectF(text.left(), text.center().y(), text.width(), text.height() / 2),
                         l10n::tr(toggle.subtitle), 12 * t.fontScale, 400, t.dim, Qt::AlignLeft | Qt::AlignVCenter);
                const bool on = toggle.shown();
                const QRectF pill(r.right() - 8 - kSwitchW, r.center().y() - kSwitchH / 2, kSwitchW, kSwitchH);
                p.setPen(Qt::NoPen);
                p.setBrush(on ? t.accent : t.border);
                p.drawRoundedRect(pill, kSwitchH / 2, kSwitchH / 2);
                const double inset = (kSwitchH - kKnob) / 2;
                // With an inset of 3 the knob's left edge is 3 from the pill's left edge when off
                // and 42 - 3 - 18 = 21 when on.
                const double x = on ? pill.right() - inset - kKnob : pill.left() + inset;
                p.setBrush(fixed::kThumb);
                p.drawEllipse(QRectF(x, pill.top() + inset, kKnob, kKnob));
            },
            [this, toggle] {
                toggle.flip();
                refresh();
            },
            _body);
        row->inert = disabled;
        row->setObjectName(QStringLiteral("toggle"));
        row->setAccessibleName(l10n::tr(toggle.title));
        row->setFixedHeight(kRowH);
        _settingsBox->addWidget(row);
    }
    // Turning the limit off removes the chips but keeps `_limitMinutes`, so turning it on again
    // shows the earlier choice.
    if (_model._timeLimit) {
        auto *chips = new QWidget(_body);
        auto *h = new QHBoxLayout(chips);
        h->setContentsMargins(6, 4, 6, 4);
        h->setSpacing(8);
        for (int minutes : NewPollModalState::kLimits) {
            auto *chip = new Tap(
                [this, minutes](QPainter &p, const QRectF &r, bool) {
                    const ThemeTokens &t = *_state.tokens();
                    const bool chosen = _model._limitMinutes == minutes;
                    p.setPen(Qt::NoPen);
                    p.setBrush(chosen ? t.accent : t.cardBg);
                    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
                    drawText(p, r, NewPollModalState::chipLabel(minutes), 13 * t.fontScale, 600,
                             chosen ? fixed::kOnColor : t.dim, Qt::AlignCenter);
                },
                [this, minutes] {
                    _model._limitMinutes = minutes;
                    refresh();
                },
                chips);
            chip->setObjectName(QStringLiteral("chip"));
            chip->setAccessibleName(NewPollModalState::chipLabel(minutes));
            chip->setFixedSize(72, kChipH);
            h->addWidget(chip);
        }
        h->addStretch(1);
        _settingsBox->addWidget(chips);
    }
    // Bit 1 is the quiz and bit 2 the time limit, so both together give 3. `refresh()` must
    // compute its value in the same way, or it would rebuild needlessly or miss a change.
    _builtShape = (_model._quiz ? 1 : 0) | (_model._timeLimit ? 2 : 0);
}

// Brings the view in line with the model after a change. Typing alters neither the option count
// nor the shape, so the fields survive it and keep their focus and caret.
void NewPollModal::refresh() {
    const int shape = (_model._quiz ? 1 : 0) | (_model._timeLimit ? 2 : 0);
    // The option rows depend on the count and on the quiz markers; the settings on quiz and limit.
    if (_builtOptions != _model._options.size() || (_builtShape & 1) != (shape & 1)) _rebuildOptions();
    // This has to follow the check above: `_rebuildSettings()` overwrites `_builtShape`, and if it
    // ran first, a change of the quiz bit would go unseen and the markers would not appear or
    // vanish.
    if (_builtShape != shape) _rebuildSettings();
    for (QWidget *w : _body->findChildren<QWidget *>()) w->update();
    // The button is outside `_body`, so the loop above doesn't reach it, yet its opacity depends
    // on the same model.
    _createButton->update();
    _layoutPanel();
    // Rows made just now count in the body's size once they show, on the next turn.
    QTimer::singleShot(0, this, [this] { _layoutPanel(); });
}

// Validates again through `_create()`, so a tap on the faded button ends here with nothing sent. A
// `_send` callback, when given, replaces `sendPoll()`. The dialog isn't closed by this method
// itself.
void NewPollModal::create() {
    const std::optional<PollData> poll = _model._create(_state._nowMs());
    if (!poll) return;
    if (_send) _send(*poll);
    else _state.sendPoll(*poll);
}

void NewPollModal::_layoutPanel() {
    if (!_panel) return;
    // Leaves 16 on each side in a narrow window: a width of 400 gives a panel of 368, while 472
    // and more give the full 440.
    const double w = std::min(kPanelMaxW, double(width()) - 32);
    const double maxH = height() * kPanelMaxHFraction;
    // Adds to the rows' height what surrounds them: the title, the 38-high buttons, two column
    // gaps of 12, the padding on both sides and 20 of extra room. At font scale 1 that is 135 on
    // top of the body.
    const double bodyH = _body->sizeHint().height() + 17 * _state.tokens()->fontScale + 38 + 24 + 2 * kPanelPad + 20;
    // In a window 1000 high the cap is 880: a body of 600 gives a panel of 735, while one of 900
    // would need 1035, is held to 880 and scrolls inside.
    const double h = std::min(maxH, bodyH);
    _panel->setGeometry(QRectF((width() - w) / 2, _top.place(size(), h, (height() - maxH) / 2), w, h).toRect());
}

void NewPollModal::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), _state.tokens()->scrim);
}

void NewPollModal::mousePressEvent(QMouseEvent *event) {
    // Presses inside the panel are its own; one on the scrim closes the dialog.
    if (!_panel->geometry().contains(event->position().toPoint())) _state.closeNewPoll();
    // The press is accepted in both cases, so it doesn't pass through the modal to its parent.
    event->accept();
}

void NewPollModal::resizeEvent(QResizeEvent *) { _layoutPanel(); }

void NewPollModal::showEvent(QShowEvent *) {
    _top.reset();  // a new opening is centred
    // Laid out again on the next turn, when the rows that have just been shown count in the body's
    // size hint.
    QTimer::singleShot(0, this, [this] { _layoutPanel(); });
}

void NewPollModal::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        _state.closeNewPoll();
        return;
    }
    // Other keys get the default handling, which lets them travel on to the parent.
    QWidget::keyPressEvent(event);
}

QWidget *makeNewPollModal(AppState &state, QWidget *parent) { return new NewPollModal(state, parent); }
