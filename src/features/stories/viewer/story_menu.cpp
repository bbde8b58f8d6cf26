/*
 * Builds the menu as a list of row widgets at the bottom, paints the dimmed backdrop and the sheet
 * behind them, and carries out the row that is tapped. Which rows exist depends on who owns the
 * story and on whether a reason is being asked for; choosing to report switches that flag and
 * rebuilds the rows in place. The sheet's height follows from the number of rows, and layout,
 * painting and the test for outside taps all take it from sheetRect.
 */
#include "features/stories/viewer/story_menu.h"

#include "features/stories/stories_metrics.h"
#include "features/stories/story_tokens.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "util/text_style.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace story_menu {

// Built on each call, not kept, so the labels follow the current language. The codes are fixed and
// go to reportCurrentStory.
QList<Reason> reasons() {
    return {
        {QStringLiteral("spam"), l10n::tr("Спам")},
        {QStringLiteral("scam"), l10n::tr("Мошенничество")},
        {QStringLiteral("abuse"), l10n::tr("Оскорбления или травля")},
        {QStringLiteral("illegal"), l10n::tr("Незаконный контент")},
        {QStringLiteral("impersonation"), l10n::tr("Выдаёт себя за другого")},
        {QStringLiteral("other"), l10n::tr("Другое")},
    };
}

}  // namespace story_menu

// ---- StoryMenuRow ---------------------------------------------------------------------------

StoryMenuRow::StoryMenuRow(QString label, bool danger, bool heading, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent),
      _label(std::move(label)),
      _danger(danger),
      _heading(heading),
      _onTap(std::move(onTap)) {
    setObjectName(heading ? QStringLiteral("story-menu-heading") : QStringLiteral("story-menu-row"));
    setAccessibleName(_label);
    if (!heading) setCursor(Qt::PointingHandCursor);
}

void StoryMenuRow::tap() {
    // A row may end the viewer, and with it this row and its action: the action runs from a
    // copy that outlives them.
    const std::function<void()> action = _onTap;
    if (action) action();
}

void StoryMenuRow::paintEvent(QPaintEvent *) {
    namespace m = stories_metrics;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A heading does get hover events but shows no highlight, as it cannot be tapped.
    if (_hovered && !_heading) p.fillRect(rect(), story_tokens::chromeHover());
    p.setFont(_heading ? textFont(m::kMenuHeadingPx, 600) : textFont(m::kMenuRowPx, 500));
    p.setPen(_heading ? story_tokens::sheetDimText() : _danger ? story_tokens::danger() : story_tokens::sheetText());
    p.drawText(QRectF(rect()).adjusted(20, 0, -20, 0), Qt::AlignVCenter | Qt::AlignLeft, _label);
}

void StoryMenuRow::enterEvent(QEnterEvent *) {
    _hovered = true;
    update();
}

void StoryMenuRow::leaveEvent(QEvent *) {
    _hovered = false;
    update();
}

void StoryMenuRow::mousePressEvent(QMouseEvent *event) {
    event->accept();
    _pressed = event->button() == Qt::LeftButton;
}

void StoryMenuRow::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    // Press and release must both be left-button and the release inside the row, so dragging off
    // cancels the tap.
    const bool tapped = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    if (tapped && !_heading) tap();
}

// ---- StoryMenu ------------------------------------------------------------------------------

StoryMenu::StoryMenu(AppState &state, StoryMenuArgs args, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _args(std::move(args)) {
    setObjectName(QStringLiteral("StoryMenu"));
    _build();
}

void StoryMenu::_row(const QString &label, std::function<void()> onTap, bool danger, bool heading) {
    auto *row = new StoryMenuRow(label, danger, heading, std::move(onTap), this);
    // A child made after its parent is on screen stays hidden until shown, which is the case when
    // _build runs a second time.
    row->show();
    _rows.append(row);
}

void StoryMenu::_build() {
    // Deletes the old rows at once, so this must never run from inside a row's own event handler.
    qDeleteAll(_rows);
    _rows.clear();
    // Each row runs the close action first: it may end the viewer, so the row asks nothing of
    // this menu afterwards but its own copy of the state.
    AppState *state = &_state;
    const std::function<void()> close = _args.close;
    if (_args.mine) {
        _row(_args.slide.pinned ? l10n::tr("Открепить из профиля") : l10n::tr("Закрепить в профиле"), [state, close] {
            if (close) close();
            state->toggleCurrentStoryPinned();
        });
        if (_args.archive) {
            _row(l10n::tr("Архив историй"), [state, close] {
                // By now the menu may be gone: `state` and `close` are the lambda's own copies.
                // The story is closed before the archive opens.
                if (close) close();
                state->closeStory();
                state->openStoryArchive();
            });
        }
    } else if (!_reporting) {
        QPointer<StoryMenu> self(this);
        _row(
            l10n::tr("Пожаловаться"),
            [self] {
                if (!self) return;
                self->_reporting = true;
                // Rebuilt once the tap is over: the row that was tapped goes with the old rows.
                QMetaObject::invokeMethod(
                    self,
                    [self] {
                        if (self) self->_build();
                    },
                    Qt::QueuedConnection);
            },
            true);
    } else {
        // The heading has an empty action. With six reasons and the cancel row, this page has
        // eight rows.
        _row(l10n::tr("Что не так с историей?"), {}, false, true);
        for (const story_menu::Reason &reason : story_menu::reasons()) {
            const QString code = reason.code;
            _row(reason.label, [state, close, code] {
                if (close) close();
                state->reportCurrentStory(code);
            });
        }
    }
    _row(l10n::tr("Отмена"), [close] {
        if (close) close();
    });
    _layout();
}

QStringList StoryMenu::labels() const {
    QStringList out;
    for (const StoryMenuRow *row : _rows) out.append(row->label());
    return out;
}

QRectF StoryMenu::sheetRect() const {
    // Rows plus 8 above and 8 below. The sheet hangs from the bottom edge, so more rows make it
    // grow upwards.
    const double h = _rows.size() * stories_metrics::kMenuRowHeight + 16;
    return {0, height() - h, double(width()), h};
}

void StoryMenu::resizeEvent(QResizeEvent *) { _layout(); }

// Must run after any change to _rows, since the sheet's top moves with their number.
void StoryMenu::_layout() {
    const QRectF sheet = sheetRect();
    double y = sheet.top() + 8;
    for (StoryMenuRow *row : _rows) {
        row->setGeometry(0, int(y), width(), int(stories_metrics::kMenuRowHeight));
        y += stories_metrics::kMenuRowHeight;
    }
    update();
}

void StoryMenu::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), story_tokens::sheetDim());
    const QRectF sheet = sheetRect();
    p.setPen(Qt::NoPen);
    p.setBrush(story_tokens::sheet());
    const double r = stories_metrics::kSheetRadius;
    // The rectangle reaches one radius below the widget, where it is clipped, so only the top
    // corners look round.
    p.drawRoundedRect(sheet.adjusted(0, 0, 0, r), r, r);
}

void StoryMenu::mousePressEvent(QMouseEvent *event) {
    event->accept();
    _pressedOutside = !sheetRect().contains(event->position());
}

// Closes only if press and release both fall outside the sheet, so a drag that starts or ends on
// it keeps the menu. Rows accept their own presses, which therefore never get here. The flag is
// reset first because closing may end this menu.
void StoryMenu::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    const bool outside = _pressedOutside && !sheetRect().contains(event->position());
    _pressedOutside = false;
    if (outside && _args.close) _args.close();
}
