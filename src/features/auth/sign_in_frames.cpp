// The two frames of the sign-in card: the desktop frame (a centred 420-wide form and the release
// notes in a side panel that can be hidden) and the phone frame (the form alone in a scrolling
// column, with a "Новости" pill that opens the full release-notes screen).

#include "features/auth/auth_sign_in.h"
#include "features/auth/news_corner.h"
#include "features/auth/sign_in_parts.h"
#include "features/auth/sign_in_shared_widgets.h"
#include "features/auth/signin_metrics.h"
#include "features/news/news.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "util/text_style.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace signin {

namespace {

// Builds each frame around a StepForm and computes the geometry by hand, because the form and the
// notes beside it move together. A model given to a frame goes straight on to its form. On the
// desktop a coroutine fetches the notes, _applyNews creates, updates or deletes the panel and its
// corner button, and _layout places them from two animation values; resizes, toggles and animation
// ticks all end there. The phone frame fetches no notes and leaves the news screen to the state.
// The free functions at the end let a caller holding a plain QWidget reach the desktop parts.
const char *const kNewsIcon = "M5 4h11v16H7a2 2 0 0 1-2-2zM16 8h3v10a2 2 0 0 1-2 2M8 8h5M8 12h5M8 16h3";

// With no frame and never a horizontal bar (so no corner between two bars) the area's own paint
// draws nothing; it is left out, since the card's looping name repaints through it many times a
// second. Its viewport and contents paint as ever.
class BareScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    bool event(QEvent *event) override { return event->type() == QEvent::Paint || QScrollArea::event(event); }
};

QScrollArea *makeScroll(QWidget *parent) {
    auto *scroll = new BareScroll(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The holder follows the viewport's size, so its stretches can centre the form vertically;
    // when the form needs more height than there is, the area scrolls instead.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither a Tab stop ahead of the fields nor the taker of a click on the card's background.
    scroll->setFocusPolicy(Qt::NoFocus);
    // This and the two fills turned off below let whatever lies behind the frame show through
    // around the form.
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    return scroll;
}

// ---- Desktop ----------------------------------------------------------------------------------

class DesktopScreen : public Frame {
public:
    DesktopScreen(AppState &state, QWidget *parent)
        : Frame(parent),
          _state(state) {
        setObjectName(QStringLiteral("DesktopScreen"));
        _scroll = makeScroll(this);
        auto *holder = new QWidget;
        holder->setAutoFillBackground(false);
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 24, 0, 24);
        column->addStretch(1);
        _form = new StepForm(false, holder);
        column->addWidget(_form);
        column->addStretch(1);
        _scroll->setWidget(holder);
        // QScrollArea::setWidget turns the widget's background fill on, so it has to be turned off
        // after that call; turning it off on the holder beforehand is not enough.
        _scroll->widget()->setAutoFillBackground(false);
        _newsAnim.setDuration(signinm::kNewsMs);
        _newsAnim.setStartValue(0.0);
        _newsAnim.setEndValue(1.0);
        _newsAnim.setEasingCurve(QEasingCurve::InOutCubic);
        connect(&_newsAnim, &QVariantAnimation::valueChanged, this, [this] { _layout(); });
        _appear.setDuration(signinm::kNewsMs);
        _appear.setStartValue(0.0);
        _appear.setEndValue(1.0);
        _appear.setEasingCurve(QEasingCurve::InOutCubic);
        connect(&_appear, &QVariantAnimation::valueChanged, this, [this] { _layout(); });
        // Comes last because the coroutine runs at once up to its first suspension, and its result
        // ends in _layout, which needs the scroll area and both animations set up.
        _loadNews();
    }

    void setModel(const StepModel &model) override { _form->setModel(model); }

    // Notes not fetched yet (no value) and an empty answer count the same: no panel, no corner
    // button, no shift of the form.
    bool hasNotes() const { return _news && !_news->isEmpty(); }
    bool newsOpen() const { return _newsOpen; }
    QWidget *newsPanel() const { return _panel; }
    QWidget *cornerButton() const { return _corner; }
    /// The curved panel value v: 0 hidden, 1 shown.
    double v() const {
        // The animation's value counts just while it runs. At rest the flag decides, since
        // _newsOpen starts as true before the animation has run at all.
        if (_newsAnim.state() == QAbstractAnimation::Running) return _newsAnim.currentValue().toDouble();
        return _newsOpen ? 1.0 : 0.0;
    }
    QRect formRect() const { return _scroll->geometry(); }
    void toggleNews() {
        _newsOpen = !_newsOpen;
        const double from = v();
        _newsAnim.stop();
        _newsAnim.setDirection(QAbstractAnimation::Forward);
        _newsAnim.setStartValue(from);
        _newsAnim.setEndValue(_newsOpen ? 1.0 : 0.0);
        _newsAnim.setEasingCurve(QEasingCurve::InOutCubic);
        // With motion reduced the animation stays stopped, so v() gives the end value from
        // _newsOpen and the layout jumps straight to it.
        if (_state.motionReduced()) _layout();
        else _newsAnim.start();
        _layout();
    }
    void setNewsForTest(QList<NewsItem> items) { _applyNews(std::move(items)); }

protected:
    void resizeEvent(QResizeEvent *) override { _layout(); }

private:
    QCoro::Task<> _loadNewsTask() {
        // The frame can be destroyed while the fetch is suspended. The pointer, held in the
        // coroutine's own state, tells that afterwards, before a member is touched.
        QPointer<DesktopScreen> self(this);
        _newsLoading = true;
        // On a reload the panel keeps its present notes and is told that a fetch is running; on
        // the first load there is no panel yet.
        if (_panel) static_cast<NewsPanel *>(_panel)->setState(_news.value_or(QList<NewsItem>()), true);
        QList<NewsItem> items = co_await NewsService::fetchNews();
        if (!self) co_return;
        _newsLoading = false;
        // The loading flag is cleared before this call, because _applyNews passes it on to the
        // panel.
        _applyNews(std::move(items));
    }
    // The returned task is dropped on purpose: destroying a QCoro task does not cancel its
    // coroutine, which goes on to apply the result.
    void _loadNews() { _loadNewsTask(); }

    void _applyNews(QList<NewsItem> items) {
        // Taken before _news is replaced, so that the step from no notes to some notes can be told
        // from a mere update further down.
        const bool had = hasNotes();
        _news = std::move(items);
        if (!hasNotes()) {
            // No notes: neither the panel nor its corner button, and the form centred in the width.
            delete _panel;
            delete _corner;
            _panel = _corner = nullptr;
            // Each effect belongs to the widget it was set on and was deleted with it, so these
            // pointers must be cleared along with the widgets. _layout tests just the widget
            // before it uses the effect.
            _panelFade = _cornerFade = nullptr;
        } else if (!_panel) {
            // Built when the first notes arrive and then kept; later answers go through setState.
            // The panel's own controls come back here to hide it and to fetch again.
            _panel = new NewsPanel(
                *_news, _newsLoading, [this] { toggleNews(); }, [this] { _loadNews(); },
                [](QWidget *context, const NewsItem &item, QRect rect) { showArticle(context, item, rect); }, this);
            _panel->setObjectName(QStringLiteral("NewsPanel"));
            _panelFade = new QGraphicsOpacityEffect(_panel);
            _panel->setGraphicsEffect(_panelFade);
            _panel->show();
            _corner = new IconBtn(
                QString::fromLatin1(kNewsIcon), [this] { toggleNews(); }, this);
            _corner->setObjectName(QStringLiteral("auth-news-button"));
            _corner->setAccessibleName(l10n::tr("Новости"));
            _cornerFade = new QGraphicsOpacityEffect(_corner);
            _corner->setGraphicsEffect(_cornerFade);
        } else if (_panel) {
            static_cast<NewsPanel *>(_panel)->setState(*_news, _newsLoading);
        }
        // The form glides aside when notes first appear, not on a reload that replaces notes with
        // notes. With motion reduced the animation is put at its end without running, and _layout
        // then takes 1 for it.
        if (hasNotes() && !had) {
            if (_state.motionReduced()) _appear.setCurrentTime(signinm::kNewsMs);
            else _appear.start();
        }
        _layout();
    }

    // Places everything from the current state and keeps nothing between calls, so it can run at
    // any moment once the constructor has set the members up. vv is how far the panel is open,
    // appear how far the form has made room since notes first came.
    void _layout() {
        const bool notes = hasNotes();
        const double vv = v();
        const double appear =
            _appear.state() == QAbstractAnimation::Running ? _appear.currentValue().toDouble() : (notes ? 1.0 : 0.0);
        // The room taken from the form's area is the product of both values, so it is zero while
        // the panel is closed and also at the start of the first appearance.
        const double right = notes ? signinm::kNewsFormInset * vv * appear : 0;
        const double areaWidth = width() - right;
        const double shift = notes ? -signinm::kNewsFormShift * vv : 0;
        const int formWidth = std::min<int>(signinm::kDesktopFormWidth, width());
        // Without notes the form is simply centred: a frame 1000 wide and a form 420 wide give
        // (1000 - 420) / 2 = 290. With the panel open the area shrinks from the right and the
        // shift pulls the form further left.
        const int x = int(std::round((areaWidth - formWidth) / 2 + shift));
        // The clamp keeps the form's left edge on screen when the frame is too narrow for the
        // shift. A frame narrower than the form gives it the frame's whole width.
        _scroll->setGeometry(std::max(0, x), 0, formWidth, height());
        if (_panel) {
            _panel->setVisible(notes && vv > 0);
            // At vv = 1 the panel stands against the right edge; at vv = 0 its left edge is at
            // width(), just outside the frame, where it is hidden as well.
            const int px = int(std::round(width() - signinm::kNewsPanelWidth + (1 - vv) * signinm::kNewsPanelWidth));
            _panel->setGeometry(px, 0, signinm::kNewsPanelWidth, height());
            _panelFade->setOpacity(vv);
        }
        if (_corner) {
            // The button is there whenever the panel is not fully open, and its opacity is the
            // complement of the panel's, so the two cross-fade: at vv = 0.25 the panel has 0.25
            // and the button 0.75.
            const bool shown = notes && (!_newsOpen || vv < 1);
            _corner->setVisible(shown);
            const QSize size = _corner->sizeHint();
            _corner->setGeometry(width() - 16 - size.width(), 16, size.width(), size.height());
            _cornerFade->setOpacity(1 - vv);
            // Both lie at the right edge and overlap during the slide, so the button is kept on
            // top.
            _corner->raise();
        }
    }

    // Held by reference and read on each toggle and when notes first arrive, so the state must
    // outlive this frame.
    AppState &_state;
    QScrollArea *_scroll;
    StepForm *_form;
    std::optional<QList<NewsItem>> _news;
    bool _newsOpen = true;
    bool _newsLoading = false;
    QVariantAnimation _newsAnim, _appear;
    // Typed as a plain widget, but just a NewsPanel is ever stored here; the static casts above
    // depend on that.
    QWidget *_panel = nullptr;
    QWidget *_corner = nullptr;
    QGraphicsOpacityEffect *_panelFade = nullptr, *_cornerFade = nullptr;
};

// ---- Phone ------------------------------------------------------------------------------------

class NewsPill : public QWidget {
public:
    NewsPill(std::function<void()> onTap, QWidget *parent)
        : QWidget(parent),
          _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("auth-news-pill"));
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(l10n::tr("Новости"));
    }
    QSize sizeHint() const override {
        // Measured with the font that paintEvent draws with; change both together or a translated
        // label may no longer fit. The 28 leaves 14 on each side of the text.
        const QFontMetrics metrics(ts(signinm::kWhite, {.size = 13, .weight = 600}).font());
        return {metrics.horizontalAdvance(l10n::tr("Новости")) + 28, 32};
    }
    void tap() {
        if (_onTap) _onTap();
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // A press that is dragged off the pill and released outside does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
    }
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(withAlpha(signinm::kWhite, 0.14), 1));
        painter.setBrush(withAlpha(signinm::kWhite, 0.08));
        // Half a pixel in on each side puts the 1-wide outline on pixel centres and inside the
        // widget. At a height of 32 the box is 31 high and the radius 15.5, which makes the ends
        // full half-circles.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.setFont(ts(signinm::kWhite, {.size = 13, .weight = 600}).font());
        painter.setPen(signinm::kWhite);
        painter.drawText(box, Qt::AlignCenter, l10n::tr("Новости"));
    }

private:
    std::function<void()> _onTap;
};

class MobileScreen : public Frame {
public:
    MobileScreen(AppState &state, QWidget *parent)
        : Frame(parent) {
        setObjectName(QStringLiteral("MobileScreen"));
        _scroll = makeScroll(this);
        auto *holder = new QWidget;
        _column = new QVBoxLayout(holder);
        _column->setContentsMargins(24, 0, 24, 24);
        _column->addStretch(1);
        _form = new StepForm(true, holder);
        _column->addWidget(_form, 0, Qt::AlignHCenter);
        _column->addStretch(1);
        _scroll->setWidget(holder);
        // Needed after setWidget, which switches the fill on, as in the desktop frame.
        _scroll->widget()->setAutoFillBackground(false);
        // The tap handler holds the state weakly: if the state is gone, a tap does nothing.
        QPointer<AppState> guard(&state);
        _pill = new NewsPill(
            [guard] {
                if (guard) guard->openNews();
            },
            this);
    }

    void setModel(const StepModel &model) override { _form->setModel(model); }

protected:
    void resizeEvent(QResizeEvent *) override {
        _scroll->setGeometry(rect());
        // 48 is the column's left and right margins of 24. A frame 390 wide leaves 342; one
        // narrower than 48 gives a negative number, which the fallback raises to 0. A form capped
        // below the available width is centred by its alignment in the column.
        const double available = width() - 48;
        if (const std::optional<int> cap = phoneFormCap(available)) _form->setFixedWidth(*cap);
        else _form->setFixedWidth(std::max(0, int(available)));
        const QSize size = _pill->sizeHint();
        _pill->setGeometry(width() - 16 - size.width(), 10, size.width(), size.height());
        // The pill lies over the scrolling column rather than in it, so it stays in place while
        // the form scrolls.
        _pill->raise();
    }

private:
    QScrollArea *_scroll;
    QVBoxLayout *_column;
    StepForm *_form;
    NewsPill *_pill;
};

}  // namespace

Frame *makeDesktopScreen(AppState &state, QWidget *parent) { return new DesktopScreen(state, parent); }
Frame *makeMobileScreen(AppState &state, QWidget *parent) { return new MobileScreen(state, parent); }

void setFrameNews(QWidget *frame, const QList<NewsItem> &items) {
    // A phone frame or a null pointer fails the cast, and the call then does nothing; the getters
    // below return null in that case.
    if (auto *desktop = dynamic_cast<DesktopScreen *>(frame)) desktop->setNewsForTest(items);
}
QWidget *frameNewsPanel(QWidget *frame) {
    auto *desktop = dynamic_cast<DesktopScreen *>(frame);
    return desktop ? desktop->newsPanel() : nullptr;
}
QWidget *frameNewsButton(QWidget *frame) {
    auto *desktop = dynamic_cast<DesktopScreen *>(frame);
    return desktop ? desktop->cornerButton() : nullptr;
}
void toggleFrameNews(QWidget *frame) {
    if (auto *desktop = dynamic_cast<DesktopScreen *>(frame)) desktop->toggleNews();
}

// By name: the views carry no meta-object of their own, so a typed search would match any widget.
StepForm *stepFormOf(QWidget *frame) {
    // The cast is unchecked and relies on the name being given to a StepForm alone. A frame
    // without such a child yields null.
    return frame ? static_cast<StepForm *>(frame->findChild<QWidget *>(QStringLiteral("StepForm"))) : nullptr;
}

}  // namespace signin
