/*
 * Shows the open chat's days as a month grid, with a drum-like month picker and a selection of
 * days to delete, all painted and hit-tested in one widget. State changes come in through one
 * observed slice and lead to rebuild(), which summarises the messages, limits the shown month,
 * lays everything out and repaints. Footer, arrow and day taps change the mode, month or selection
 * and mostly end in the same rebuild, so painting and hit-testing share its rectangles. Turning
 * the picker wheel changes just its position and repaints. Days are handled as ISO text, whose
 * plain comparison is date order.
 */
#include "features/chat/search/date_calendar.h"

#include "features/chat/bubble/message_bubble.h"
#include "features/chat/search/search_metrics.h"
#include "features/chat/search/search_tokens.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "theme/theme_tokens.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

const char *kUpPath = "M18 15l-6-6-6 6";
const char *kDownPath = "M6 9l6 6 6-6";

// A footer button carries one of these as a plain int. Counting from 1 leaves 0 without an action.
enum Action {
    actSelect = 1,
    actClose,
    actPickerCancel,
    actPickerShow,
    actDelete,
    actSelectCancel,
    actConfirmCancel,
    actConfirmDelete
};

// Months as one running number make stepping and clamping plain arithmetic across years: December
// 2023 is 24287, and one more is 24288, January 2024.
int monthIndex(int year, int month) { return year * 12 + month - 1; }
// Rounds down, where integer division would cut towards zero: -1 belongs to year -1, not 0.
int yearOf(int index) { return int(std::floor(index / 12.0)); }
// The added 12 lifts a negative remainder into range: -1 gives 11, which is month 12.
int monthOf(int index) { return ((index % 12) + 12) % 12 + 1; }

QString fmt(const QDate &d) { return _fmtDay(d); }

// What the calendar follows in the state.
struct Watched {
    qint64 msgsVersion = 0;
    QString chat;
    std::optional<QString> tagFilter;
    QString today;
    bool open = false;
    std::optional<QString> day;
    // Compared by address alone, to notice a replaced token set; it is not read through, as
    // painting asks the state for the live tokens.
    const void *tokens = nullptr;
    int localeVersion = 0;
    bool operator==(const Watched &) const = default;
};

QFont pixelFont(double px, double scale, bool semiBold = false) {
    QFont f;
    // Qt refuses a pixel size below 1. Otherwise the size is rounded: 13 at a scale of 1.1 is
    // 14.3, so 14.
    f.setPixelSize(std::max(1, qRound(px * scale)));
    if (semiBold) f.setWeight(QFont::DemiBold);
    return f;
}

}  // namespace

DateCalendar::DateCalendar(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("DateCalendar"));
    // Move events then come just while a button is held, which is all the wheel drag needs.
    setMouseTracking(false);
    _wheelSnap.setDuration(chat_search::kWheelSnapMs);
    _wheelSnap.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_wheelSnap, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _wheelPos = v.toDouble();
        update();
    });
    observeSlice(
        this, &state,
        [](const AppState &s) {
            return Watched{s.msgsVersion,
                           s.active(),
                           s.openChat.savedTagFilter,
                           s.today(),
                           s.previews.dateCalendarOpen,
                           s.previews.dateCalendarDay,
                           s.tokens().get(),
                           s.localeVersion()};
        },
        [this](const Watched &) { rebuild(); });
}

// Cells before the 1st plus the month's days, divided by 7 and rounded up by the added 6. A month
// of 31 days starting on a Saturday needs (31 + 5 + 6) / 7 = 6 rows; 28 days starting on a Monday
// need 34 / 7 = 4.
int DateCalendar::gridRows(int year, int month) {
    const QDate first(year, month, 1);
    return (first.daysInMonth() + first.dayOfWeek() - 1 + 6) / 7;
}

void DateCalendar::_reset() {
    _mode = Mode::normal;
    _selStart.reset();
    _selEnd.reset();
    _confirming = false;
    _wheelSnap.stop();
    _wheelPos = 0;
    // A missing or unreadable day falls back to today. The month found may lie outside the chat's
    // range; rebuild() clamps it afterwards.
    const QDate day = QDate::fromString(_state.previews.dateCalendarDay.value_or(QString()), Qt::ISODate);
    const QDate start = day.isValid() ? day : QDate::fromString(_state.today(), Qt::ISODate);
    _shown = monthIndex(start.year(), start.month());
}

// Refreshes the per-day summary, but goes through the messages again just when the key has
// changed, so a tap or a theme change reuses the last result.
void DateCalendar::_summarise() {
    AppState &s = _state;
    _today = s.today();
    const bool saved = s.isSavedActive();
    // The tag filter counts for the saved chat alone. Today is in the key because the summary
    // depends on it, so a new day makes it stale.
    const QVariantList key{s.msgsVersion, s.active(), saved ? s.openChat.savedTagFilter.value_or(QString()) : QString(),
                           _today};
    if (key != _daysKey) {
        const QList<Message> messages = saved ? s.savedFilteredMsgs() : s.activeMsgs();
        // The message list's day rows hold the days already: only the shown days' messages are
        // read then, for their pictures.
        const DayRowIndex *rows = _dayRowsOf ? _dayRowsOf(messages) : nullptr;
        // With day rows the summary leaves pictures out, and _findThumbs() fills them in for the
        // days on the grid. What was found before belongs to the old _days and is dropped.
        _thumbsLazy = rows != nullptr;
        _thumbsFound.clear();
        _days = rows ? calendarDays(*rows) : calendarDays(messages, _today);
        _dayAt.clear();
        _dayAt.reserve(qsizetype(_days.size()));
        _firstDay.clear();
        for (qsizetype i = 0; i < qsizetype(_days.size()); ++i) {
            const QString &day = _days[size_t(i)].first;
            // Maps a day to its position in _days. The positions hold because list and map are
            // replaced together.
            _dayAt.insert(day, i);
            // The earliest day is found by comparison, so the order of _days does not matter.
            if (_firstDay.isEmpty() || day < _firstDay) _firstDay = day;
        }
        _daysKey = key;
        ++_summaries;
    }
    // A deletion removes every message of the chosen days, whatever the tag filter shows.
    const bool filtered = saved && s.openChat.savedTagFilter;
    if (filtered) {
        const QVariantList allKey{s.msgsVersion, s.active(), _today};
        if (allKey != _allDaysKey) {
            _allDays = calendarDays(s.activeMsgs(), _today);
            _allDaysKey = allKey;
        }
    } else {
        // An empty key tells deleteTotal() to count from _days, so key and list are cleared
        // together.
        _allDaysKey.clear();
        _allDays.clear();
    }
}

// The one path from state to screen, run for state changes and for the widget's own actions. The
// order matters: the summary gives the month range, the range limits the shown month, the month
// gives the cells, and the cells decide which pictures are looked for.
void DateCalendar::rebuild() {
    const bool open = _state.previews.dateCalendarOpen;
    // Resets on the step from closed to open, so it must run before _open is updated. Changes that
    // arrive while the calendar is open keep mode, selection and month.
    if (open && !_open) _reset();
    _open = open;
    // While closed, no messages are summarised.
    if (!open) return;
    _summarise();
    // The range runs from the month of the earliest message to the current one. Without messages
    // both ends are the current month, and both arrows have nowhere to go.
    const QString first = !_firstDay.isEmpty() && _firstDay < _today ? _firstDay : _today;
    const QDate firstDate = QDate::fromString(first, Qt::ISODate);
    const QDate todayDate = QDate::fromString(_today, Qt::ISODate);
    _max = todayDate.isValid() ? monthIndex(todayDate.year(), todayDate.month()) : _shown;
    _min = firstDate.isValid() ? monthIndex(firstDate.year(), firstDate.month()) : _max;
    _shown = std::clamp(_shown, _min, _max);
    _layout();
    _findThumbs();
    // Pictures of every day on the grid, the neighbouring months' included.
    for (const Cell &cell : _cells) {
        const auto at = _dayAt.constFind(cell.key);
        if (at == _dayAt.cend()) continue;
        const CalendarDayInfo &info = _days[size_t(*at)].second;
        if (info.thumbnail) _requestThumb(cell.key, *info.thumbnail);
    }
    updateGeometry();
    if (QWidget *pane = parentWidget()) {
        // The height differs between modes and between months of four to six rows, so the widget
        // sizes and centres itself in its parent on each rebuild.
        const QSize s = sizeHint();
        setGeometry((pane->width() - s.width()) / 2, (pane->height() - s.height()) / 2, s.width(), s.height());
    }
    update();
}

// Fills in the pictures that the lazy summary left out, for days on the grid that have messages.
// The message list is fetched once at most, and not at all when each such day has been looked up
// already.
void DateCalendar::_findThumbs() {
    if (!_thumbsLazy) return;
    const bool saved = _state.isSavedActive();
    std::optional<QList<Message>> messages;
    const DayRowIndex *rows = nullptr;
    for (const Cell &cell : _cells) {
        if (_thumbsFound.contains(cell.key)) continue;
        const auto at = _dayAt.constFind(cell.key);
        if (at == _dayAt.cend()) continue;
        auto info = _days.begin() + *at;
        if (!messages) {
            messages = saved ? _state.savedFilteredMsgs() : _state.activeMsgs();
            rows = _dayRowsOf ? _dayRowsOf(*messages) : nullptr;
        }
        if (!rows) return;  // the rows are being built again: the next rebuild looks
        // Noted even when the day turns out to have no picture, so it is looked up once per
        // summary.
        _thumbsFound.insert(cell.key);
        info->second.thumbnail = dayThumbnail(*rows, *messages, cell.key);
    }
}

// Adds up the same vertical stack that _layout() walks down: header, then wheel or weekdays and
// grid, then confirmation, then footer. A change to one needs the same change in the other.
QSize DateCalendar::sizeHint() const {
    double h = 2 * chat_search::kCalendarPadding + chat_search::kHeaderHeight + chat_search::kFooterHeight;
    if (_mode == Mode::picker) h += chat_search::kWheelHeight;
    else h += chat_search::kWeekdayHeight + gridRows(yearOf(_shown), monthOf(_shown)) * chat_search::kCellHeight;
    if (_confirming) h += chat_search::kConfirmHeight;
    return QSize(int(chat_search::kCalendarWidth), int(std::ceil(h)));
}

// ---- Geometry -----------------------------------------------------------------------------------

void DateCalendar::_layout() {
    const double left = chat_search::kCalendarPadding,
                 width = chat_search::kCalendarWidth - 2 * chat_search::kCalendarPadding;
    double y = chat_search::kCalendarPadding;
    QFont titleFont = pixelFont(chat_search::kTitlePx, _state.tokens()->fontScale, true);
    // The rectangle is also the tap target that opens the picker. The spare 12 px leave room for
    // the 4 px by which the title is painted further in.
    const double titleW = QFontMetricsF(titleFont).horizontalAdvance(title()) + 12;
    _titleRect = QRectF(left, y, std::min(width, titleW), chat_search::kHeaderHeight);
    _nextRect =
        QRectF(left + width - chat_search::kArrowBox, y + (chat_search::kHeaderHeight - chat_search::kArrowBox) / 2,
               chat_search::kArrowBox, chat_search::kArrowBox);
    _prevRect = _nextRect.translated(-chat_search::kArrowBox - 4, 0);
    y += chat_search::kHeaderHeight;
    _wheelRect = QRectF();
    if (_mode == Mode::picker) {
        // Dropping the cells and their month makes the grid be built anew on the way back from the
        // picker, and leaves no cells to look for pictures in meanwhile.
        _cells.clear();
        _cellsMonth = -1;
        _wheelRect = QRectF(left, y, width, chat_search::kWheelHeight);
        y += chat_search::kWheelHeight;
    } else {
        y += chat_search::kWeekdayHeight;
        const int year = yearOf(_shown), month = monthOf(_shown);
        const int rows = gridRows(year, month);
        _gridRect = QRectF(left, y, width, rows * chat_search::kCellHeight);
        // The grid depends on the month alone: the state's notifications keep it.
        if (_cellsMonth != _shown) {
            _cells.clear();
            const QDate first(year, month, 1);
            // Calendar days, so a change of daylight-saving time never repeats or skips a cell.
            QDate d = first.addDays(-(first.dayOfWeek() - 1));
            const double cw = width / 7;
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < 7; ++c) {
                    _cells.push_back(
                        Cell{d, fmt(d),
                             QRectF(left + c * cw, y + r * chat_search::kCellHeight, cw, chat_search::kCellHeight)});
                    d = d.addDays(1);
                }
            }
            _cellsMonth = _shown;
        }
        y += rows * chat_search::kCellHeight;
    }
    _confirmRect = _confirming ? QRectF(left, y, width, chat_search::kConfirmHeight) : QRectF();
    if (_confirming) y += chat_search::kConfirmHeight;
    // Made anew each time, since the delete button's text holds the current total. The rectangles
    // come back empty and are filled in below.
    _buttons = _footer();
    QFont buttonFont = pixelFont(chat_search::kFooterTextPx, _state.tokens()->fontScale, true);
    const QFontMetricsF fm(buttonFont);
    double right = left + width;
    // Runs from the last button to the first, stacking them leftwards from the right edge: after a
    // last button 80 wide, the next one ends 84 px from that edge.
    for (qsizetype i = _buttons.size() - 1; i >= 0; --i) {
        FooterButton &b = _buttons[i];
        const double w = fm.horizontalAdvance(b.text) + 24;
        // The first button goes to the left edge in the normal view and in an unconfirmed
        // selection. The picker and the confirmation keep both buttons at the right.
        const bool leftSide = i == 0 && (_mode == Mode::normal || (_mode == Mode::select && !_confirming));
        if (leftSide) {
            b.rect = QRectF(left, y + 8, w, chat_search::kFooterHeight - 16);
        } else {
            b.rect = QRectF(right - w, y + 8, w, chat_search::kFooterHeight - 16);
            right -= w + 4;
        }
    }
}

QRectF DateCalendar::cellRect(const QString &day) const {
    for (const Cell &c : _cells)
        if (c.key == day) return c.rect;
    return {};
}

QRectF DateCalendar::footerRect(int index) const {
    return index >= 0 && index < _buttons.size() ? _buttons[index].rect : QRectF();
}

// ---- What it shows ------------------------------------------------------------------------------

QStringList DateCalendar::selectedDays() const {
    if (!_selStart) return {};
    // A start without an end is a selection of one day.
    if (!_selEnd) return {*_selStart};
    return expandDayRange(*_selStart, *_selEnd);
}

qint64 DateCalendar::deleteTotal() const {
    // An empty key means no tag filter is on, and _days then counts the whole chat already. Chosen
    // days without messages add nothing.
    const CalendarDays &counted = _allDaysKey.isEmpty() ? _days : _allDays;
    qint64 total = 0;
    for (const QString &day : selectedDays())
        if (const CalendarDayInfo *info = calendarDay(counted, day)) total += info->count;
    return total;
}

QString DateCalendar::title() const {
    if (_mode == Mode::select) {
        const qsizetype n = selectedDays().size();
        if (n == 0) return l10n::tr("Выберите дни");
        return l10n::tr("Выбрано") + QStringLiteral(": ") + QString::number(n) + QLatin1Char(' ') +
               AppState::plural(n, l10n::tr("день"), l10n::tr("дня"), l10n::tr("дней"));
    }
    return monthLabel(yearOf(_shown), monthOf(_shown));
}

QString DateCalendar::confirmationLine() const {
    const qint64 total = deleteTotal();
    const qsizetype days = selectedDays().size();
    return QStringList{l10n::tr("Удалить"),
                       QString::number(total),
                       AppState::plural(total, l10n::tr("сообщение"), l10n::tr("сообщения"), l10n::tr("сообщений")),
                       l10n::tr("за"),
                       QString::number(days),
                       AppState::plural(days, l10n::tr("день"), l10n::tr("дня"), l10n::tr("дней"))}
               .join(QLatin1Char(' ')) +
           QLatin1Char('?');
}

// Each entry is text, enabled, danger, action and an empty rectangle for _layout() to fill. The
// order matters, as _layout() treats the first entry specially.
QList<DateCalendar::FooterButton> DateCalendar::_footer() const {
    switch (_mode) {
    case Mode::normal:
        return {{l10n::tr("Выбрать дни"), true, false, actSelect, {}},
                {l10n::tr("Закрыть"), true, false, actClose, {}}};
    case Mode::picker:
        return {{l10n::tr("Отмена"), true, false, actPickerCancel, {}},
                {l10n::tr("Показать"), true, false, actPickerShow, {}}};
    case Mode::select:
        if (_confirming)
            return {{l10n::tr("Отмена"), true, false, actConfirmCancel, {}},
                    {l10n::tr("Удалить"), true, true, actConfirmDelete, {}}};
        {
            // With nothing to delete the button is plain, disabled and not marked as dangerous;
            // with 5 messages it ends in "(5)" and is all of the opposite.
            const qint64 total = deleteTotal();
            const QString text =
                total < 1 ? l10n::tr("Удалить") : l10n::tr("Удалить") + QStringLiteral(" (%1)").arg(total);
            return {{text, total >= 1, total >= 1, actDelete, {}},
                    {l10n::tr("Отмена"), true, false, actSelectCancel, {}}};
        }
    }
    return {};
}

QList<std::pair<QString, bool>> DateCalendar::footerButtons() const {
    QList<std::pair<QString, bool>> out;
    for (const FooterButton &b : _buttons) out.append({b.text, b.enabled});
    return out;
}

// ---- Actions ------------------------------------------------------------------------------------

void DateCalendar::_setMonth(int index) {
    _shown = std::clamp(index, _min, _max);
    rebuild();
}

void DateCalendar::_tapDay(const QString &day, bool hasMessages) {
    if (_mode == Mode::select) {
        // A changed selection takes back the question, whose counts were for the former days.
        _confirming = false;
        // Tapping the 3rd and then the 7th selects the range between them. A tap on the 10th then
        // starts over from the 10th, and tapping the 10th again clears the selection.
        if (!_selStart || _selEnd) {
            _selStart = day;
            _selEnd.reset();
        } else if (day == *_selStart) {
            _selStart.reset();
        } else {
            _selEnd = day;
        }
        rebuild();
        return;
    }
    if (hasMessages) appstate::logged(_state.requestJumpToDate(day), "jump to date");
}

void DateCalendar::_enterPicker() {
    _mode = Mode::picker;
    _wheelSnap.stop();
    // The wheel counts months from the oldest: if that is January and April of the same year is
    // shown, the position is 3.
    _wheelPos = _shown - _min;
    rebuild();
}

// The item nearest the centre: 2.6 gives 3. The clamp is needed because the range may have shrunk
// since the wheel was set.
int DateCalendar::wheelItem() const { return std::clamp(int(std::lround(_wheelPos)), 0, _max - _min); }

void DateCalendar::setWheelItem(int item) {
    _wheelSnap.stop();
    _wheelPos = std::clamp(item, 0, _max - _min);
    update();
}

void DateCalendar::_snapWheel() {
    const double target = wheelItem();
    // With reduced motion, or within a thousandth of the item, the wheel goes straight to its
    // place without an animation.
    if (_state.motionReduced() || std::abs(target - _wheelPos) < 1e-3) {
        _wheelPos = target;
        update();
        return;
    }
    _wheelSnap.stop();
    _wheelSnap.setStartValue(_wheelPos);
    _wheelSnap.setEndValue(target);
    _wheelSnap.start();
}

// Cases that break out of the switch changed something of the widget's own and need the rebuild
// below. Closing and deleting hand over to the state and return without one.
void DateCalendar::_footerAction(int action) {
    switch (action) {
    case actSelect: _mode = Mode::select; break;
    case actClose: _state.closeDateCalendar(); return;
    // The wheel does not write to _shown, so cancelling returns to the month that was there
    // before.
    case actPickerCancel: _mode = Mode::normal; break;
    case actPickerShow: {
        // The wheel's months start at the oldest month of the list as it is now.
        const int item = wheelItem();
        _mode = Mode::normal;
        _shown = _min + item;
        break;
    }
    case actDelete: _confirming = true; break;
    case actSelectCancel:
        _mode = Mode::normal;
        _selStart.reset();
        _selEnd.reset();
        _confirming = false;
        break;
    case actConfirmCancel: _confirming = false; break;
    case actConfirmDelete: {
        const QStringList days = selectedDays();
        _state.deleteMessagesForDays(QSet<QString>(days.begin(), days.end()));
        return;
    }
    default: return;
    }
    rebuild();
}

void DateCalendar::mousePressEvent(QMouseEvent *event) {
    event->accept();
    // A press does nothing but start a wheel drag; other taps are decided on release. Pointer and
    // wheel positions at the press are kept, so each move is measured from there and small errors
    // do not add up.
    if (_mode == Mode::picker && _wheelRect.contains(event->position())) {
        _wheelSnap.stop();
        _wheelDragging = true;
        _dragFromY = event->position().y();
        _dragFromPos = _wheelPos;
    }
}

void DateCalendar::mouseMoveEvent(QMouseEvent *event) {
    if (!_wheelDragging) return;
    // Dragging up by one item's height moves one month later. The position stays fractional until
    // release, when the wheel snaps.
    const double moved = (_dragFromY - event->position().y()) / chat_search::kWheelItem;
    _wheelPos = std::clamp(_dragFromPos + moved, 0.0, double(_max - _min));
    update();
}

void DateCalendar::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    const QPointF at = event->position();
    if (_wheelDragging) {
        _wheelDragging = false;
        // Movement of up to 3 px still counts as a tap.
        if (std::abs(at.y() - _dragFromY) > 3) {
            _snapWheel();
            return;
        }
        // A tap on an item above or below the centre brings it to the centre.
        const double offset = (at.y() - _wheelRect.center().y()) / chat_search::kWheelItem;
        // At position 5, a tap 1.1 items below the centre gives 6.1, so the wheel goes to 6.
        _wheelPos = std::clamp(std::round(_wheelPos + offset), 0.0, double(_max - _min));
        update();
        return;
    }
    for (const FooterButton &b : _buttons) {
        if (b.rect.contains(at)) {
            if (b.enabled) _footerAction(b.action);
            // A disabled button takes the tap without passing it on to what follows. The return is
            // also needed after an action, since a rebuild replaces the list this loop walks.
            return;
        }
    }
    if (_mode == Mode::normal && _titleRect.contains(at)) return _enterPicker();
    if (prevEnabled() && _prevRect.contains(at)) return _setMonth(_shown - 1);
    if (nextEnabled() && _nextRect.contains(at)) return _setMonth(_shown + 1);
    if (_mode == Mode::picker) return;
    for (const Cell &c : _cells) {
        if (!c.rect.contains(at)) continue;
        const bool has = _dayAt.contains(c.key);
        const bool inMonth = c.date.month() == monthOf(_shown) && c.date.year() == yearOf(_shown);
        // A selection takes days of the shown month up to today, with or without messages.
        // Otherwise a day needs messages, but may belong to a neighbouring month.
        const bool tappable = _mode == Mode::select ? inMonth && c.key <= _today : has;
        if (tappable) _tapDay(c.key, has);
        return;
    }
}

void DateCalendar::wheelEvent(QWheelEvent *event) {
    // The base handler ignores the event, which lets it go on to the parent.
    if (_mode != Mode::picker) return QWidget::wheelEvent(event);
    event->accept();
    // Just the direction counts, so each event moves one month however large its delta.
    const int steps = event->angleDelta().y() > 0 ? -1 : (event->angleDelta().y() < 0 ? 1 : 0);
    if (steps == 0) return;
    // Rounding first ends on a whole item: from 3.4, one step down the list gives 4.
    _wheelPos = std::clamp(std::round(_wheelPos) + steps, 0.0, double(_max - _min));
    update();
}

// ---- Pictures -----------------------------------------------------------------------------------

void DateCalendar::_requestThumb(const QString &day, const MediaFile &file) {
    // A video is represented by its poster, from bytes or from its address, just like a photo.
    const bool video = file.kind == QLatin1String("video");
    const std::optional<QByteArray> &bytes = video ? file.posterBytes : file.bytes;
    const QString url = (video ? file.poster : file.url).value_or(QString());
    // The day plus a hash of the bytes, or else the address: the same picture is asked for once,
    // while a new one for that day is asked for again. The hash saves keeping the bytes.
    const QString key = day + QLatin1Char('|') + (bytes && !bytes->isEmpty() ? QString::number(qHash(*bytes)) : url);
    if (_thumbAsked.contains(key)) return;
    // Noted before the attempt, so bytes that are too large or cannot be decoded are not tried
    // again on each rebuild.
    _thumbAsked.insert(key);
    if (bytes && !bytes->isEmpty()) {
        if (bytes->size() > chat_search::kThumbBytesLimit) return;
        QImage image = QImage::fromData(*bytes);
        if (!image.isNull())
            _thumbs.insert(day, image.scaledToWidth(chat_search::kThumbDecodePx, Qt::SmoothTransformation));
        // No repaint is asked for here, because rebuild(), which calls this, ends with one.
        return;
    }
    if (url.isEmpty() || !MessageRowPictures::forWidget) return;
    const MessageRowPictures pictures = MessageRowPictures::forWidget(this);
    if (!pictures.photo) return;
    // The picture may arrive after the calendar is gone; the pointer is null by then.
    QPointer<DateCalendar> self(this);
    pictures.photo(url, chat_search::kThumbDecodePx, this, [self, day](const QImage &image) {
        if (!self || image.isNull()) return;
        self->_thumbs.insert(day, image);
        self->update();
    });
}

// ---- Painting -----------------------------------------------------------------------------------

void DateCalendar::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.border, 1));
    p.setBrush(t.panelStrong);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), chat_search::kCalendarRadius,
                      chat_search::kCalendarRadius);
    _paintHeader(p);
    if (_mode == Mode::picker) _paintWheel(p);
    else _paintGrid(p);
    _paintFooter(p);
}

void DateCalendar::_paintHeader(QPainter &p) const {
    const ThemeTokens &t = *_state.tokens();
    p.setFont(pixelFont(chat_search::kTitlePx, t.fontScale, true));
    p.setPen(t.text);
    p.drawText(_titleRect.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, title());
    if (_mode != Mode::normal) return;
    for (const auto &[r, path, enabled] :
         {std::tuple{_prevRect, kUpPath, prevEnabled()}, std::tuple{_nextRect, kDownPath, nextEnabled()}}) {
        p.setOpacity(enabled ? 1.0 : chat_search::kDisabledOpacity);
        p.setPen(Qt::NoPen);
        p.setBrush(t.hover);
        p.drawEllipse(r);
        SvgIcon::paint(p, r.adjusted(7, 7, -7, -7),
                       SvgIconArgs{.path = QString::fromLatin1(path),
                                   .size = chat_search::kArrowBox - 14,
                                   .color = enabled ? t.text : t.faint,
                                   .strokeWidth = 2});
        // Without this, a disabled arrow would dim what is painted after it.
        p.setOpacity(1.0);
    }
}

void DateCalendar::_paintGrid(QPainter &p) const {
    const ThemeTokens &t = *_state.tokens();
    p.setFont(pixelFont(chat_search::kWeekdayPx, t.fontScale));
    p.setPen(t.faint);
    const double cw = _gridRect.width() / 7;
    // Monday comes first, to match the offset by which _layout() starts the grid.
    const QStringList weekdays = {l10n::tr("Пн"), l10n::tr("Вт"), l10n::tr("Ср"), l10n::tr("Чт"),
                                  l10n::tr("Пт"), l10n::tr("Сб"), l10n::tr("Вс")};
    for (int i = 0; i < 7; ++i)
        p.drawText(QRectF(_gridRect.left() + i * cw, _gridRect.top() - chat_search::kWeekdayHeight, cw,
                          chat_search::kWeekdayHeight),
                   Qt::AlignCenter, weekdays[i]);
    for (const Cell &c : _cells) _paintCell(p, c);
}

// Paints in layers: the range band, then one of endpoint, picture or plain number. The first two
// return early, so the ring for today appears on plain days alone.
void DateCalendar::_paintCell(QPainter &p, const Cell &c) const {
    const ThemeTokens &t = *_state.tokens();
    const auto at = _dayAt.constFind(c.key);
    // Null for a day without messages.
    const CalendarDayInfo *info = at == _dayAt.cend() ? nullptr : &_days[size_t(*at)].second;
    const QStringList sel = selectedDays();
    const bool inMonth = c.date.month() == monthOf(_shown) && c.date.year() == yearOf(_shown);
    const bool future = c.key > _today;
    const bool isToday = c.key == _today;
    const bool selected = sel.contains(c.key);
    const bool endpoint = c.key == _selStart || c.key == _selEnd;
    const QRectF disc(c.rect.center().x() - chat_search::kDisc / 2, c.rect.center().y() - chat_search::kDisc / 2,
                      chat_search::kDisc, chat_search::kDisc);
    if (sel.size() > 1 && selected) {
        const bool first = c.key == sel.first(), last = c.key == sel.last();
        QRectF band(c.rect.left(), disc.top() - 2, c.rect.width(), chat_search::kDisc + 4);
        if (first) band.setLeft(disc.left() - 2);
        if (last) band.setRight(disc.right() + 2);
        QPainterPath path;
        // Both ends of the range get rounded corners, then the half facing the range is covered by
        // a square one, so neighbouring bands join without a notch. A middle day gets both halves
        // and is a plain rectangle.
        path.addRoundedRect(band, first || last ? chat_search::kBandRadius : 0,
                            first || last ? chat_search::kBandRadius : 0);
        if (!first) path.addRect(band.adjusted(0, 0, -band.width() / 2, 0));
        if (!last) path.addRect(band.adjusted(band.width() / 2, 0, 0, 0));
        // The added halves overlap the first shape; the default odd-even rule would leave the
        // overlap unfilled.
        path.setFillRule(Qt::WindingFill);
        p.fillPath(path, t.accentSoft);
    }
    const QString number = QString::number(c.date.day());
    const bool thumb = info && info->thumbnail;
    if (endpoint) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.accent);
        p.drawEllipse(disc);
        p.setFont(pixelFont(chat_search::kDayPx, t.fontScale, true));
        p.setPen(chat_search::kOnAccent);
        p.drawText(disc, Qt::AlignCenter, number);
        return;
    }
    if (thumb) {
        p.save();
        QPainterPath clip;
        clip.addEllipse(disc);
        p.setClipPath(clip);
        // Null until the picture has been loaded; the veil and the number are painted regardless.
        const QImage image = _thumbs.value(c.key);
        if (!image.isNull()) {
            // Covers the disc and keeps the proportions: for a disc of 40, a 200 by 100 picture
            // becomes 80 by 40, and the clip cuts 20 px off each side.
            const QSizeF size = QSizeF(image.size()).scaled(disc.size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF(disc.center().x() - size.width() / 2, disc.center().y() - size.height() / 2,
                               size.width(), size.height()),
                        image);
        }
        p.fillRect(disc, chat_search::kPictureVeil);
        p.restore();
        p.setFont(pixelFont(chat_search::kThumbDayPx, t.fontScale, true));
        p.setPen(chat_search::kOnAccent);
        p.drawText(disc, Qt::AlignCenter, number);
        return;
    }
    QColor colour = t.text;
    // The order decides: a selected day keeps the light colour even without messages, and a day
    // outside the month or in the future fades whether it has messages or not.
    if (selected) {
        colour = chat_search::kOnAccent;
    } else if (!inMonth || future) {
        colour = t.faint;
        colour.setAlphaF(colour.alphaF() * chat_search::kOutsideOpacity);
    } else if (!info) {
        colour = t.faint;
    }
    // Days with messages stand out in semi-bold.
    p.setFont(pixelFont(chat_search::kDayPx, t.fontScale, info != nullptr));
    p.setPen(colour);
    p.drawText(disc, Qt::AlignCenter, number);
    if (isToday) {
        p.setPen(QPen(t.accentBord, chat_search::kTodayRing));
        p.setBrush(Qt::NoBrush);
        // Inset by half the pen's width, so the ring lies within the disc.
        p.drawEllipse(disc.adjusted(chat_search::kTodayRing / 2, chat_search::kTodayRing / 2,
                                    -chat_search::kTodayRing / 2, -chat_search::kTodayRing / 2));
    }
}

void DateCalendar::_paintWheel(QPainter &p) const {
    const ThemeTokens &t = *_state.tokens();
    const QRectF r = _wheelRect;
    const double cy = r.center().y();
    // The centre band between two thin lines.
    const QRectF band(r.left(), cy - chat_search::kWheelItem / 2, r.width(), chat_search::kWheelItem);
    p.fillRect(band, t.accentSoft);
    p.setPen(QPen(t.border, 1));
    p.drawLine(QPointF(band.left(), band.top()), QPointF(band.right(), band.top()));
    p.drawLine(QPointF(band.left(), band.bottom()), QPointF(band.right(), band.bottom()));
    p.save();
    p.setClipRect(r);
    const double radius = r.height() * chat_search::kWheelDiameterRatio / 2;
    const QFont font = pixelFont(chat_search::kWheelTextPx, t.fontScale);
    p.setFont(font);
    const int count = _max - _min + 1;
    const int centre = int(std::lround(_wheelPos));
    // Up to four items on each side, limited to the months there are: with the centre at 1, items
    // 0 to 5 at most.
    for (int i = std::max(0, centre - 4); i <= std::min(count - 1, centre + 4); ++i) {
        // Items sit on a drum: the farther from the centre, the more squeezed and the closer together.
        const double angle = (i - _wheelPos) * chat_search::kWheelItem / radius;
        // From a quarter turn on, an item is on the drum's far side, where the cosine would
        // flatten the text or turn it over.
        if (std::abs(angle) >= M_PI / 2) continue;
        // At half a radian an item sits 0.48 of the radius from the centre and keeps 0.88 of its
        // height.
        const double y = cy + radius * std::sin(angle);
        const double squeeze = std::cos(angle);
        const int index = _min + i;
        const QString text = monthName(monthOf(index)) + QStringLiteral("   ") + QString::number(yearOf(index));
        p.save();
        // Moving the origin before scaling squeezes each item about its own middle, not towards
        // the top of the widget.
        p.translate(r.center().x(), y);
        p.scale(1.0, squeeze);
        p.setOpacity(i == centre ? 1.0 : chat_search::kWheelFaintOpacity);
        p.setPen(t.text);
        p.drawText(QRectF(-r.width() / 2, -chat_search::kWheelItem / 2, r.width(), chat_search::kWheelItem),
                   Qt::AlignCenter, text);
        p.restore();
    }
    p.restore();
}

void DateCalendar::_paintFooter(QPainter &p) const {
    const ThemeTokens &t = *_state.tokens();
    if (_confirming) {
        p.setFont(pixelFont(chat_search::kConfirmPx, t.fontScale));
        p.setPen(t.dim);
        p.drawText(_confirmRect, Qt::AlignCenter, confirmationLine());
    }
    p.setFont(pixelFont(chat_search::kFooterTextPx, t.fontScale, true));
    for (const FooterButton &b : _buttons) {
        // Danger is tested first, which hides no disabled state: the footer marks a button as
        // dangerous just when it is enabled.
        p.setPen(b.danger ? chat_search::kDanger : (b.enabled ? t.accentText : t.faint));
        p.drawText(b.rect, Qt::AlignCenter, b.text);
    }
}
