/*
 * Builds, lays out and paints the widgets along the bottom of the card and turns presses on them
 * into calls on the shared AppState. Data comes in through setSlide for own stories and
 * setReaction for other people's; tapping a reaction only asks the state for a change, and the
 * button lights when the new value is handed back. The own footer and the reply bar each have an
 * apply step that pushes their flags and texts into the child widgets and then lays them out
 * again, since what is visible decides the room left. Cancelling a deletion or leaving the reply
 * field undoes the pause that arming or focusing caused.
 */
#include "features/stories/viewer/story_footers.h"

#include "features/stories/stories_metrics.h"
#include "features/stories/story_tokens.h"
#include "features/stories/viewer/story_chrome.h"
#include "features/stories/viewer/story_text.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "util/text_style.h"
#include "widgets/hover_button.h"
#include "widgets/svg_icon.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace story_footers {

// Built on the first call and kept for the life of the program, so the reference may be held. The
// entries are compared as exact strings: the first is U+2764 followed by U+FE0F, and a reaction
// that lacks the second code point lights no button.
const QStringList &reactions() {
    static const QStringList kReactions = {QStringLiteral("\u2764\uFE0F"), QStringLiteral("\U0001F525"),
                                           QStringLiteral("\U0001F602"),   QStringLiteral("\U0001F62E"),
                                           QStringLiteral("\U0001F622"),   QStringLiteral("\U0001F44F")};
    return kReactions;
}

// One flag sets both the colour and the fill, so a heart is either solid in the heart colour or an
// outline in the plain text colour. StoryOtherFooter::setReaction switches the same two values
// together.
SvgIcon *heartIcon(bool filled, QWidget *parent) {
    return new SvgIcon({.path = QString::fromLatin1(story_icons::kHeart),
                        .size = stories_metrics::kFooterIcon,
                        .color = filled ? story_tokens::heart() : story_tokens::onStory(),
                        .fill = filled},
                       parent);
}

/// The delete pill's face: pink, with its text.
class PillFace : public QWidget {
public:
    explicit PillFace(QWidget *parent = nullptr)
        : QWidget(parent) {}
    // Called on every _apply of the own footer, so an unchanged text leaves early and costs no
    // repaint. A new text also changes sizeHint, which StoryOwnFooter::_layout reads to place the
    // pill.
    void setText(const QString &text) {
        if (text == _text) return;
        _text = text;
        updateGeometry();
        update();
    }
    const QString &text() const { return _text; }
    // The width is the text's advance rounded up plus 28, which leaves 14 on each side of the
    // centred text: an advance of 61.3 gives 62 + 28 = 90. The font must stay the one paintEvent
    // uses, or the text is measured at one size and drawn at another.
    QSize sizeHint() const override {
        const QFontMetricsF fm(textFont(stories_metrics::kFooterCountPx, 700));
        return {int(std::ceil(fm.horizontalAdvance(_text))) + 28, int(stories_metrics::kDeletePillHeight)};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(story_tokens::heart());
        // Half the height as the radius turns both ends into half circles at any size.
        const double r = height() / 2.0;
        p.drawRoundedRect(QRectF(rect()), r, r);
        p.setFont(textFont(stories_metrics::kFooterCountPx, 700));
        p.setPen(story_tokens::onStory());
        p.drawText(QRectF(rect()), Qt::AlignCenter, _text);
    }

private:
    QString _text;
};

}  // namespace story_footers

// ---- StoryOwnFooter -------------------------------------------------------------------------

StoryOwnFooter::StoryOwnFooter(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    namespace m = stories_metrics;
    setObjectName(QStringLiteral("story-own-footer"));
    auto *pill = new QWidget;
    _eye = new SvgIcon(
        {.path = QString::fromLatin1(story_icons::kEye), .size = m::kFooterIcon, .color = story_tokens::onStory()},
        pill);
    _viewCount = storyText(m::kFooterCountPx, 600, story_tokens::onStory(), pill);
    // The eye and the count sit inside the button's content, so a press anywhere on the pill opens
    // the viewers list.
    _views = new HoverButton(pill,
                             {.onTap = [this] { _state.openStoryViewers(); },
                              .hover = story_tokens::chromeHover(),
                              .radius = m::kDeletePillHeight / 2,
                              .padding = QMarginsF(0, 0, 0, 0)},
                             this);
    _views->setObjectName(QStringLiteral("story-views"));
    _views->setCursor(Qt::PointingHandCursor);
    // Here the heart is a plain icon beside the count, always filled; it has no action, unlike the
    // one in StoryOtherFooter.
    _heart = story_footers::heartIcon(true, this);
    _likeCount = storyText(m::kFooterCountPx, 600, story_tokens::onStory(), this);
    // The trash only arms; deletion needs a second press on the confirm pill, which takes its
    // place.
    _trash = storyChromeButton(
        QString::fromLatin1(story_icons::kTrash), l10n::tr("Удалить"), [this] { _arm(); }, this);
    _trash->setObjectName(QStringLiteral("story-delete"));
    _confirmFace = new story_footers::PillFace;
    _confirmPill = new HoverButton(_confirmFace, {.onTap = [this] { _confirm(); }}, this);
    _confirmPill->setObjectName(QStringLiteral("story-delete-confirm"));
    _confirmPill->setCursor(Qt::PointingHandCursor);
    _cancel = storyChromeButton(
        QString::fromLatin1(story_icons::kClose), l10n::tr("Отмена"), [this] { _disarm(true); }, this);
    _cancel->setObjectName(QStringLiteral("story-delete-cancel"));
    // Sets the first visibility before any slide is known: nothing is armed, so the trash shows
    // while the pill and the cancel button are hidden.
    _apply();
}

// Takes the shown slide and its like count, and may be called again for the same slide. New counts
// for an armed slide "a" keep it armed; a call with slide "b" disarms it. That disarming does not
// resume, so it leaves the pause state of the new slide alone.
void StoryOwnFooter::setSlide(const StorySlide &slide, qint64 likes) {
    _slideId = slide.id;
    // The confirmation belongs to the slide it was given for.
    if (armed() && _armedSlide != slide.id) _disarm(false);
    _viewCount->setText(QString::number(slide.views));
    _likeCount->setText(QString::number(likes));
    _apply();
}

// Without a slide there is nothing to delete, and an empty id stored in _armedSlide would read as
// not armed, leaving the story paused with no cancel button to resume it.
void StoryOwnFooter::_arm() {
    if (_slideId.isEmpty()) return;
    _armedSlide = _slideId;
    _state.pauseStory();
    _apply();
}

// Returns early when not armed, so that a stray call cannot resume a story that something else has
// paused. With `resume` false only the buttons change back.
void StoryOwnFooter::_disarm(bool resume) {
    if (!armed()) return;
    _armedSlide.clear();
    _apply();
    if (resume) _state.resumeStory();
}

// Acts only while the armed slide is still the shown one. The id is cleared before the deletion is
// asked for, so a second press does nothing and a setSlide that follows from the deletion finds
// nothing to disarm. No resume is called on this path.
void StoryOwnFooter::_confirm() {
    if (!armed() || _armedSlide != _slideId) return;
    _armedSlide.clear();
    _apply();
    _state.deleteCurrentStory();
}

// Brings the children in line with armed(). The pill's text is translated anew each time, so a
// language change reaches it at the next setSlide. The layout must come last, because it reads the
// pill's size and places just the buttons of the current mode.
void StoryOwnFooter::_apply() {
    _confirmFace->setText(l10n::tr("Удалить?"));
    _confirmPill->setAccessibleName(_confirmFace->text());
    _trash->setVisible(!armed());
    _confirmPill->setVisible(armed());
    _cancel->setVisible(armed());
    _layout();
}

void StoryOwnFooter::resizeEvent(QResizeEvent *) { _layout(); }

// Places the left group from the left edge and the deletion buttons from the right edge, all
// centred on the footer's middle line. It runs on each resize and each _apply, as the counts'
// widths move what stands to their right.
void StoryOwnFooter::_layout() {
    namespace m = stories_metrics;
    const double pad = m::kViewerPad;
    const double mid = height() / 2.0;
    const double icon = m::kFooterIcon;
    // The views pill: the eye and the count.
    const double countW = std::ceil(_viewCount->naturalWidth());
    // Margin, eye, gap, count, margin: a count 20 wide makes the pill 12 + 6 + 20 + 12 = 50 wider
    // than the icon. The eye and count below use the same offsets, relative to the pill.
    const double pillW = 12 + icon + 6 + countW + 12;
    _views->setGeometry(int(pad), int(mid - m::kDeletePillHeight / 2), int(pillW), int(m::kDeletePillHeight));
    _eye->setGeometry(12, int((m::kDeletePillHeight - icon) / 2), int(icon), int(icon));
    // The extra pixel is slack, so that cutting to whole pixels never makes the label narrower
    // than its text and brings on an ellipsis. The like count gets two for the same reason.
    _viewCount->setGeometry(int(12 + icon + 6), 0, int(countW + 1), int(m::kDeletePillHeight));
    // The heart and the like count.
    double x = pad + pillW + 12;
    _heart->setGeometry(int(x), int(mid - icon / 2), int(icon), int(icon));
    x += icon + 6;
    _likeCount->setGeometry(int(x), int(mid - m::kDeletePillHeight / 2), int(_likeCount->naturalWidth() + 2),
                            int(m::kDeletePillHeight));
    // Deletion at the right edge.
    const double button = m::kViewerChromeButton;
    // `right` is the free edge and moves left as buttons are placed: cancel takes the corner, then
    // the pill ends 6 to its left. Unarmed, the trash has the corner that cancel would take.
    double right = width() - pad;
    if (armed()) {
        _cancel->setGeometry(int(right - button), int(mid - button / 2), int(button), int(button));
        right -= button + 6;
        const QSize pill = _confirmFace->sizeHint();
        _confirmPill->setGeometry(int(right - pill.width()), int(mid - pill.height() / 2.0), pill.width(),
                                  pill.height());
    } else {
        _trash->setGeometry(int(right - button), int(mid - button / 2), int(button), int(button));
    }
}

// ---- StoryReactionButton --------------------------------------------------------------------

StoryReactionButton::StoryReactionButton(QString emoji, std::function<void()> onTap, bool motionReduced,
                                         QWidget *parent)
    : QWidget(parent),
      _emoji(std::move(emoji)),
      _onTap(std::move(onTap)),
      _motionReduced(motionReduced) {
    // The accessible name is also the key by which StoryOtherFooter::setReaction finds the button
    // to light, so it must stay the bare emoji.
    setObjectName(QStringLiteral("story-react-") + _emoji);
    setAccessibleName(_emoji);
    setCursor(Qt::PointingHandCursor);
    _light.setDuration(stories_metrics::kReactionLightMs);
    _light.setStartValue(0.0);
    _light.setEndValue(1.0);
    // Each animation step only asks for a repaint; paintEvent reads the current value itself.
    connect(&_light, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

// Changes the state at once and lets the fade follow. An unchanged value returns first, so
// repeated setReaction calls do not restart the fade.
void StoryReactionButton::setLit(bool lit) {
    if (lit == _lit) return;
    _lit = lit;
    _light.stop();
    // A hidden button, or one with reduced motion, jumps straight to its end state. After the
    // stop, a start runs from 0 when forward and from 1 when backward, so a change in mid-fade
    // begins again from the full end.
    if (!_motionReduced && isVisible()) {
        _light.setDirection(lit ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
        _light.start();
    }
    update();
}

// Draws from the animation only while it runs and otherwise from _lit, so the end look is right
// even if no fade took place.
void StoryReactionButton::paintEvent(QPaintEvent *) {
    const double amount =
        _light.state() == QAbstractAnimation::Running ? _light.currentValue().toDouble() : (_lit ? 1.0 : 0.0);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor idle = story_tokens::reactionIdle();
    const QColor lit = story_tokens::reactionLit();
    // Each channel, alpha included, moves linearly between the two colours: an alpha going from
    // 0.2 to 0.6 stands at 0.3 when amount is 0.25.
    p.setBrush(QColor::fromRgbF(
        idle.redF() + (lit.redF() - idle.redF()) * amount, idle.greenF() + (lit.greenF() - idle.greenF()) * amount,
        idle.blueF() + (lit.blueF() - idle.blueF()) * amount, idle.alphaF() + (lit.alphaF() - idle.alphaF()) * amount));
    const double d = std::min(width(), height());
    // The circle grows by up to 8 percent around the centre. Halfway, a 50 px button gets a 52 px
    // square starting at -1, and the inset of 1 on each side brings the drawn circle back to 50.
    const double grow = 1 + 0.08 * amount;
    const QRectF circle((width() - d * grow) / 2, (height() - d * grow) / 2, d * grow, d * grow);
    p.drawEllipse(circle.adjusted(1, 1, -1, -1));
    p.setFont(textFont(stories_metrics::kReactionEmojiPx));
    p.setPen(story_tokens::onStory());
    p.drawText(QRectF(rect()), Qt::AlignCenter, _emoji);
}

void StoryReactionButton::mousePressEvent(QMouseEvent *event) {
    event->accept();
    _pressed = event->button() == Qt::LeftButton;
}

// A tap is a left press followed by a left release inside the button; dragging off before the
// release cancels it. The flag is reset before the action runs, so nothing is written to the
// button after it.
void StoryReactionButton::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    const bool tapped = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    if (tapped && _onTap) _onTap();
}

// ---- StoryReplyBar --------------------------------------------------------------------------

StoryReplyBar::StoryReplyBar(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    namespace m = stories_metrics;
    setObjectName(QStringLiteral("story-reply-input"));
    setCursor(Qt::IBeamCursor);
    _field = new QLineEdit(this);
    _field->setFrame(false);
    // Focus pauses the story: the field takes it only when the user asks.
    _field->setFocusPolicy(Qt::ClickFocus);
    _field->setFont(textFont(m::kReplyPx));
    _field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = _field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, story_tokens::onStory());
    palette.setColor(QPalette::PlaceholderText, story_tokens::dimOnStory());
    _field->setPalette(palette);
    // The focus events belong to the inner field, so the bar watches them from outside by a filter
    // instead of subclassing QLineEdit.
    _field->installEventFilter(this);
    connect(_field, &QLineEdit::textChanged, this, [this] { _apply(); });
    // Enter and the send button share submit(), so its guards hold for both.
    connect(_field, &QLineEdit::returnPressed, this, [this] { submit(); });
    _sendIcon = new SvgIcon(
        {.path = QString::fromLatin1(story_icons::kSend), .size = m::kFooterIcon, .color = story_tokens::onStory()});
    _send = new HoverButton(_sendIcon,
                            {.onTap = [this] { submit(); },
                             .hover = story_tokens::chromeHover(),
                             .radius = m::kViewerChromeButton / 2,
                             .width = m::kViewerChromeButton,
                             .height = m::kViewerChromeButton},
                            this);
    _send->setObjectName(QStringLiteral("story-reply-send"));
    _send->setAccessibleName(l10n::tr("Отправить"));
    _send->setCursor(Qt::PointingHandCursor);
    _apply();
}

// Watches without consuming: the base filter returns false, so the field still handles its focus
// events itself.
bool StoryReplyBar::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _field) {
        if (event->type() == QEvent::FocusIn) _state.pauseStory();
        else if (event->type() == QEvent::FocusOut) _state.resumeStory();
    }
    return QWidget::eventFilter(watched, event);
}

// A press on the bar's own margins, beside the field, also puts the cursor into the field, and
// through the filter pauses the story.
void StoryReplyBar::mousePressEvent(QMouseEvent *event) {
    event->accept();
    _field->setFocus(Qt::MouseFocusReason);
}

// The flag is set before the coroutine starts, so a second Enter during the send returns at the
// guard. A text of spaces alone trims to nothing and is not sent.
void StoryReplyBar::submit() {
    const QString text = _field->text().trimmed();
    if (text.isEmpty() || _sending) return;
    _sending = true;
    _apply();
    _deliver(text);
}

// Takes the text by value, because the coroutine's frame must own it after submit() has returned
// and its local is gone.
QCoro::Task<> StoryReplyBar::_deliver(QString text) {
    QPointer self(this);
    bool sent = false;
    try {
        sent = co_await _state.replyToStory(std::move(text));
    } catch (...) {
        sent = false;
    }
    // The bar may be destroyed while the reply is on its way, for example when the footer is
    // replaced. No member may be touched after the await before this check.
    if (!self) co_return;
    _sending = false;
    if (sent) {
        _field->clear();
        _field->clearFocus();  // resumes the story
        _state.showToast(l10n::tr("Ответ отправлен"));
    } else {
        // The field is left as it is, text and focus included, so the user can send again; the
        // story stays paused as long as the field is focused.
        _state.showToast(l10n::tr("Не удалось отправить"));
    }
    _apply();
}

// Shows the send button only for text that submit() would accept, and dims its icon during a send.
void StoryReplyBar::_apply() {
    _field->setPlaceholderText(l10n::tr("Ответить…"));
    _send->setVisible(!_field->text().trimmed().isEmpty());
    SvgIconArgs args = _sendIcon->args();
    QColor colour = story_tokens::onStory();
    if (_sending) colour.setAlphaF(0.4);
    args.color = colour;
    _sendIcon->setArgs(args);
    // Showing or hiding the send button changes the field's width, though the bar's size stays the
    // same. The handler ignores its event, so null is fine here.
    resizeEvent(nullptr);
}

void StoryReplyBar::resizeEvent(QResizeEvent *) {
    namespace m = stories_metrics;
    const double button = m::kViewerChromeButton;
    // isVisibleTo asks whether the button would show once the bar does; isVisible would be false
    // for a bar not yet on screen, and the field would get the wrong width. In a bar 300 wide
    // without the button the field gets 300 - 16 - 8 = 276.
    const double right = _send->isVisibleTo(this) ? button + 4 : 0;
    _field->setGeometry(16, 0, std::max(0, int(width() - 16 - 8 - right)), height());
    _send->setGeometry(int(width() - 4 - button), int((height() - button) / 2), int(button), int(button));
}

void StoryReplyBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(story_tokens::glassBorder(), 1));
    p.setBrush(story_tokens::glassFill());
    const double r = height() / 2.0;
    // The half-pixel inset centres the 1 px border on whole pixels and keeps it inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

// ---- StoryOtherFooter -----------------------------------------------------------------------

StoryOtherFooter::StoryOtherFooter(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("story-other-footer"));
    for (const QString &emoji : story_footers::reactions()) {
        auto *button = new StoryReactionButton(
            emoji, [this, emoji] { _state.reactToStory(_reaction == emoji ? QString() : emoji); },
            state.motionReduced(), this);
        _buttons.append(button);
    }
    _reply = new StoryReplyBar(state, this);
    _heart = story_footers::heartIcon(false, nullptr);
    _like = new HoverButton(_heart,
                            {.onTap = [this] { _state.toggleStoryLike(); },
                             .hover = story_tokens::chromeHover(),
                             .radius = stories_metrics::kViewerChromeButton / 2,
                             .width = stories_metrics::kViewerChromeButton + 8,
                             .height = stories_metrics::kViewerChromeButton + 8},
                            this);
    _like->setObjectName(QStringLiteral("story-like"));
    _like->setAccessibleName(l10n::tr("Нравится"));
    _like->setCursor(Qt::PointingHandCursor);
}

// Lights at most one button, as the emojis differ; an empty reaction lights none. The heart fills
// for any reaction, also one that is not in the row.
void StoryOtherFooter::setReaction(const QString &reaction) {
    _reaction = reaction;
    for (StoryReactionButton *button : _buttons) button->setLit(button->accessibleName() == reaction);
    SvgIconArgs args = _heart->args();
    args.fill = !reaction.isEmpty();
    args.color = args.fill ? story_tokens::heart() : story_tokens::onStory();
    _heart->setArgs(args);
}

void StoryOtherFooter::resizeEvent(QResizeEvent *) {
    namespace m = stories_metrics;
    const double pad = m::kViewerPad;
    const double size = m::kReactionSize;
    // Six buttons have five gaps between them; the row is centred by halving what is left of the
    // width.
    const double rowW = _buttons.size() * size + (_buttons.size() - 1) * m::kReactionGap;
    double x = (width() - rowW) / 2;
    for (StoryReactionButton *button : _buttons) {
        button->setGeometry(int(x), 0, int(size), int(size));
        x += size + m::kReactionGap;
    }
    // The second line starts 6 below the reactions. The heart is taller than its icon button by 8
    // and centred on the reply bar, so its top may lie above `top`.
    const double top = size + 6;
    const double like = m::kViewerChromeButton + 8;
    _reply->setGeometry(int(pad), int(top), std::max(0, int(width() - 2 * pad - like - 6)), int(m::kReplyHeight));
    _like->setGeometry(int(width() - pad - like), int(top + (m::kReplyHeight - like) / 2), int(like), int(like));
}
