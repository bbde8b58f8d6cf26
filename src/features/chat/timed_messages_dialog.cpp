/*
 * Shows a popup for timing the open chat's draft, by send time and delete timer, and for listing
 * and cancelling texts already scheduled. TimedDialogState holds the choices and the loaded list,
 * runs the service calls as coroutines and emits changed; TimedDialog answers by building its
 * controls anew, and their signals call back into the state. The coroutines can outlive the
 * dialog, so they check a QPointer to the state after a wait before touching members.
 * TimedMessagesButton opens the dialog through openTimedDialog, which pushes it as a route of the
 * window's navigator.
 */
#include "features/chat/timed_messages_dialog.h"

#include "app/root_navigator.h"
#include "features/chat/files_metrics.h"
#include "features/chat/files_tokens.h"
#include "features/chat/round_icon_button.h"
#include "l10n/l10n.h"
#include "services/outbox_store.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "theme/watch_tokens.h"
#include "util/log.h"
#include "util/text_style.h"
#include "widgets/svg_icon.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kClock = u"M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18zM12 7v5l3 2"_s;
namespace timed_dialog {
const QString kCross = u"M6 6l12 12M18 6L6 18"_s;
}  // namespace timed_dialog
const QString kCalendar =
    u"M8 3v3M16 3v3M4 9h16M6 5h12a2 2 0 0 1 2 2v11a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V7a2 2 0 0 1 2-2z"_s;

// An icon for a push button, drawn at twice its size for sharp edges on dense screens.
QIcon buttonIcon(const QString &path, const QColor &color, double size) {
    // For size 16 the pixmap has 32 by 32 pixels, and the ratio of 2 set below lets the painter
    // keep working in 16 by 16 units.
    QPixmap pixmap(QSize(int(size * 2), int(size * 2)));
    // A new pixmap's contents are undefined until filled.
    pixmap.fill(Qt::transparent);
    pixmap.setDevicePixelRatio(2);
    QPainter p(&pixmap);
    SvgIcon::paint(p, QRectF(0, 0, size, size), {.path = path, .size = size, .color = color, .strokeWidth = 1.8});
    // Painting must be finished before the pixmap is copied into the icon.
    p.end();
    return QIcon(pixmap);
}

const QString kChevron = u"M6 9l6 6 6-6"_s;

// The delete-timer drop-down: styled like the dialog's buttons, with a chevron of its own since
// the style sheet takes away the platform's arrow.
class DelayBox : public QComboBox {
public:
    DelayBox(AppState &state, QWidget *parent)
        : QComboBox(parent),
          _state(state) {}

protected:
    // The base class paints the box first and the chevron goes on top, 12 from the right edge: in
    // a box 200 wide it spans 172 to 188, inside the 32 that the style sheet reserves for the
    // drop-down.
    void paintEvent(QPaintEvent *event) override {
        QComboBox::paintEvent(event);
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled()) p.setOpacity(0.5);
        const double size = 16;
        SvgIcon::paint(p, QRectF(width() - size - 12, (height() - size) / 2, size, size),
                       {.path = kChevron, .size = size, .color = t.dim});
    }

private:
    AppState &_state;
};

// The border and hover colours are written with HexArgb because the plain name() drops their
// alpha.
void styleDelayBox(QComboBox *box, const ThemeTokens &t) {
    box->setFont(ts(t.text, {.size = 13.5 * t.fontScale}).font());
    box->setCursor(Qt::PointingHandCursor);
    box->setStyleSheet(
        u"QComboBox { background: transparent; color: %1; border: 1px solid %2; border-radius: 10px; padding: 6px "
        u"12px; }"
        "QComboBox:disabled { color: %3; }"
        "QComboBox::drop-down { border: none; width: 32px; }"
        "QComboBox QAbstractItemView { background: %4; color: %1; border: 1px solid %2; selection-background-color: %5;"
        " selection-color: %1; outline: none; }"_s.arg(t.text.name(), t.border.name(QColor::HexArgb), t.faint.name(),
                                                       t.panelStrong.name(), t.hover.name(QColor::HexArgb)));
}

// The interface language's formats, not the machine's.
QLocale interfaceLocale() { return QLocale(l10n::L10n::current().locale()); }

// The platform's date and time pickers as small modal dialogs over `parent`: the editor, then OK
// and Cancel. Completes with whether OK closed it. The caller reads the editor and then deletes the
// dialog: deleted on close, it would be gone before the queued "finished" reached this coroutine.
QCoro::Task<bool> runPicker(QPointer<QDialog> dialog, QWidget *editor) {
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto *column = new QVBoxLayout(dialog);
    column->addWidget(editor);
    column->addWidget(buttons);
    // open() returns at once, unlike exec(), so no nested event loop runs; the coroutine waits for
    // finished instead.
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    // The dialog may have been deleted along with its parent during the wait, which counts as not
    // accepted.
    const bool accepted = result == QDialog::Accepted && !dialog.isNull();
    co_return accepted;
}

QCoro::Task<std::optional<QDate>> dialogPickDate(QPointer<QWidget> parent, QDate first, QDate initial, QDate last) {
    QPointer<QDialog> dialog = new QDialog(parent);
    auto *calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(u"TimedCalendar"_s);
    calendar->setMinimumDate(first);
    calendar->setMaximumDate(last);
    calendar->setSelectedDate(initial);
    const bool accepted = co_await runPicker(dialog, calendar);
    // The calendar is a child of the dialog, so it must not be read once the dialog is gone.
    if (!dialog) co_return std::nullopt;
    const QDate day = calendar->selectedDate();
    // Done for OK and Cancel alike, after the date has been read, since nothing else here deletes
    // the dialog.
    dialog->deleteLater();
    if (!accepted) co_return std::nullopt;
    co_return day;
}

QCoro::Task<std::optional<QTime>> dialogPickTime(QPointer<QWidget> parent, QTime initial) {
    QPointer<QDialog> dialog = new QDialog(parent);
    auto *edit = new QTimeEdit(initial, dialog);
    edit->setObjectName(u"TimedTime"_s);
    // Follows the interface language, so the editor shows the time in the same form as
    // timedDateLabel.
    edit->setDisplayFormat(interfaceLocale().timeFormat(QLocale::ShortFormat));
    const bool accepted = co_await runPicker(dialog, edit);
    if (!dialog) co_return std::nullopt;
    const QTime time = edit->time();
    dialog->deleteLater();
    if (!accepted) co_return std::nullopt;
    co_return time;
}

// Shortens the text itself, because a wrapping QLabel does not ellipsise. The text is measured at
// a fixed width, the card's less 48, so the result does not depend on the layout having run.
QLabel *label(QWidget *parent, const QString &text, const TextStyle &style, int maxLines, const char *name) {
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    // Message texts are shown here, and the label's default would render those that look like
    // markup as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setFont(style.font());
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, style.color);
    l->setPalette(pal);
    const QFontMetricsF fm(l->font());
    // At most `maxLines` lines, the last one ellipsised.
    QString shown = text;
    const double room = files_metrics::kTimedWidth - 48;
    if (fm.boundingRect(QRectF(0, 0, room, 1e6), Qt::TextWordWrap, text).height() > fm.lineSpacing() * maxLines + 1) {
        // Measures with the ellipsis already appended and drops a twentieth per turn, at least one
        // character: 200 characters lose 10 first, while fewer than 40 go one by one. This keeps
        // long texts quick to fit, at the price of cutting slightly more than necessary.
        while (shown.size() > 1 && fm.boundingRect(QRectF(0, 0, room, 1e6), Qt::TextWordWrap, shown + u'…').height() >
                                       fm.lineSpacing() * maxLines + 1)
            shown.chop(std::max<qsizetype>(1, shown.size() / 20));
        shown += u'…';
    }
    l->setText(shown);
    l->setMaximumHeight(int(std::ceil(fm.lineSpacing() * maxLines)) + 2);
    return l;
}

// A filled button has the accent as its background and no border; the other kind is transparent
// with accent text and a thin border. The disabled look is part of the style sheet, so callers
// just call setEnabled.
QPushButton *button(QWidget *parent, const QString &text, const ThemeTokens &t, bool filled, const char *name) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(ts(t.text, {.size = 13.5 * t.fontScale, .weight = 600}).font());
    const QString fill = filled ? t.accent.name() : u"transparent"_s;
    const QString fg = filled ? files_tokens::kWhite.name() : t.accent.name();
    b->setStyleSheet(
        u"QPushButton { background: %1; color: %2; border: %3; border-radius: 10px; padding: 7px 14px; }"
        "QPushButton:disabled { color: %4; background: %5; }"_s.arg(
            fill, fg, filled ? u"none"_s : u"1px solid "_s + t.border.name(QColor::HexArgb), t.faint.name(),
            filled ? t.hover.name(QColor::HexArgb) : u"transparent"_s));
    return b;
}

}  // namespace

// The texts are translation keys, translated when the drop-down is filled, so the static list does
// not pin a language. The entry without a timer has to stay first, because _rebuild falls back to
// index 0.
const QList<TimedDelayChoice> &timedDelayChoices() {
    static const QList<TimedDelayChoice> choices{{0, "Без таймера удаления"},
                                                 {60, "Удалить через минуту"},
                                                 {3600, "Удалить через час"},
                                                 {86400, "Удалить через день"},
                                                 {604800, "Удалить через неделю"}};
    return choices;
}

// Rebuilds the time from hour and minute, so seconds cannot show whatever the locale's format is:
// 14:05:37 is formatted as 14:05:00.
QString timedDateLabel(const QDateTime &at, const QLocale &locale) {
    return locale.toString(at.date(), QLocale::ShortFormat) + u" · "_s +
           locale.toString(QTime(at.time().hour(), at.time().minute()), QLocale::ShortFormat);
}

// ---- The state ------------------------------------------------------------------------------

TimedDialogState::TimedDialogState(AppState &state, QString chatId, QObject *parent)
    : QObject(parent),
      _state(state),
      _chatId(std::move(chatId)) {
    now = [] { return QDateTime::currentDateTime(); };
    // The cast gives null for a parent that is not a widget, and the pickers then open without a
    // parent. The QPointer also turns null if the widget is destroyed, so the callables do not
    // keep a dangling pointer.
    QPointer<QWidget> host = qobject_cast<QWidget *>(parent);
    pickDate = [host](QDate first, QDate initial, QDate last) { return dialogPickDate(host, first, initial, last); };
    pickTime = [host](QTime initial) { return dialogPickTime(host, initial); };
}

// Reads the draft on first use and keeps it, so what is shown is also what is sent, even if the
// draft changes while the dialog is open.
const QString &TimedDialogState::text() {
    if (!_text) _text = _state.openChat.draftText.trimmed();
    return *_text;
}

// Created on first use and then kept, so sending again after a failure carries the same key.
// Changing the time or the delete timer replaces it, as that makes a different message.
const QString &TimedDialogState::key() {
    if (!_key) _key = newClientMsgId();
    return *_key;
}

// The draft is not read, and so not frozen by text(), until canTimeDraft() allows it.
bool TimedDialogState::showsDraft() { return _state.canTimeDraft() && !text().isEmpty(); }

void TimedDialogState::_newKey() { _key = newClientMsgId(); }

// Empty when nobody is signed in; refresh and cancel compare it before and after their waits to
// notice a change of user.
QString TimedDialogState::_userId() const {
    const auto &user = _state.auth().user;
    return user ? user->id : QString();
}

void TimedDialogState::_set() { Q_EMIT changed(); }

// Without a time, send() passes an empty optional, and the main button reads as sending rather
// than scheduling.
void TimedDialogState::clearTime() {
    _time.reset();
    _newKey();
    _set();
}

void TimedDialogState::setDeleteTimer(int seconds) {
    // Choosing the same value again must not renew the key.
    if (seconds == _deleteTimer) return;
    _deleteTimer = seconds;
    _newKey();
    _set();
}

// Loads the chat's scheduled texts. A failure leaves the previous list in place and sets the
// error, which also ends the progress bar when no list was loaded yet. Exceptions derived from
// std::exception are handled inside, so callers need not expect them.
QCoro::Task<> TimedDialogState::refresh() {
    QPointer<TimedDialogState> self(this);
    const QString user = _userId();
    try {
        TolvarService *service = _state.service;
        // Thrown so that a missing service ends in the same error text as a failed request.
        if (!service) throw std::runtime_error("no facade");
        QList<ScheduledText> items = co_await service->scheduledTexts(_chatId);
        // A reply that arrives after a change of user belongs to the former one and is dropped.
        if (!self || _userId() != user) co_return;
        _items = std::move(items);
    } catch (const std::exception &) {
        if (!self || _userId() != user) co_return;
        _error = l10n::tr("Не удалось загрузить отложенные сообщения");
    }
    _set();
}

// Asks for the day, then for the time, and stores the two only as a pair; cancelling either picker
// changes nothing and emits nothing.
QCoro::Task<> TimedDialogState::selectDate() {
    QPointer<TimedDialogState> self(this);
    const QDateTime current = now();
    // Proposes the earlier choice or one hour from now. At 23:30 that is 00:30, so the calendar
    // opens on tomorrow.
    const QDateTime proposal = _time.value_or(current.addSecs(3600));
    std::optional<QDate> day = co_await pickDate(current.date(), proposal.date(), current.addDays(365).date());
    if (!self || !day) co_return;
    std::optional<QTime> clock = co_await pickTime(QTime(proposal.time().hour(), proposal.time().minute()));
    if (!self || !clock) co_return;
    const QDateTime candidate(*day, QTime(clock->hour(), clock->minute()));
    // The clock is read again because the pickers may have been open for a while. The comparison
    // is strict and the candidate has no seconds, so picking 12:00 at 12:00:30 is refused. A
    // refusal keeps the time chosen before.
    if (candidate > now()) {
        _time = candidate;
        _newKey();
        _error.clear();
    } else {
        _error = l10n::tr("Выберите время в будущем");
    }
    _set();
}

// Goes busy and emits changed before the call, which rebuilds the controls as disabled while the
// request runs. Success closes the dialog without another rebuild; failure enables the controls
// again and shows the error, with text, time and key unchanged for another try.
QCoro::Task<> TimedDialogState::send() {
    QPointer<TimedDialogState> self(this);
    _busy = true;
    _error.clear();
    _set();
    try {
        // Copies, since text() and key() return references into this object, which may be
        // destroyed while the call is pending.
        const QString body = text();
        const QString sendKey = key();
        co_await _state.sendTimedDraft(_chatId, body, sendKey, _deleteTimer, _time);
        if (!self) co_return;
        _busy = false;
        if (close) close();
        co_return;
    } catch (const std::exception &) {
        if (!self) co_return;
        _busy = false;
        _error = l10n::tr("Не удалось отправить сообщение");
    }
    _set();
}

// Takes the id by value, because the list it came from is replaced by the refresh and the row that
// held it is rebuilt as soon as busy is set.
QCoro::Task<> TimedDialogState::cancel(QString id) {
    QPointer<TimedDialogState> self(this);
    const QString user = _userId();
    _busy = true;
    _set();
    bool failed = false;
    try {
        TolvarService *service = _state.service;
        if (!service) throw std::runtime_error("no facade");
        co_await service->cancelScheduledText(id);
        if (!self) co_return;
        // The list is reloaded instead of removing the entry locally. refresh catches its own
        // failures, so they are not reported as a failed cancellation.
        if (_userId() == user) co_await refresh();
    } catch (const std::exception &) {
        failed = true;
    }
    if (!self) co_return;
    // Handled after the try block, so that success and failure share the lines that end the busy
    // state.
    if (failed) _error = l10n::tr("Не удалось отменить отправку");
    _busy = false;
    _set();
}

// ---- The dialog -----------------------------------------------------------------------------

TimedDialog::TimedDialog(AppState &state, QString chatId, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(u"TimedDialog"_s);
    // As a child of the dialog the state dies with it, and being given a widget as parent it opens
    // its pickers over the dialog.
    _model = new TimedDialogState(state, std::move(chatId), this);
    _card = new QWidget(this);
    _card->setObjectName(u"TimedDialogCard"_s);
    _card->setFixedWidth(int(files_metrics::kTimedWidth));
    auto *outer = new QVBoxLayout(_card);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    _scroll = new QScrollArea(_card);
    _scroll->setObjectName(u"TimedScroll"_s);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The card's background is painted by the dialog, so the scroll area above it has to stay
    // transparent.
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    _content = new QWidget(_scroll);
    _column = new QVBoxLayout(_content);
    _column->setContentsMargins(20, 18, 20, 6);
    _column->setSpacing(10);
    _scroll->setWidget(_content);
    _content->setAutoFillBackground(false);  // setWidget turned it on
    outer->addWidget(_scroll, 1);
    _actions = new QHBoxLayout;
    _actions->setContentsMargins(20, 8, 20, 16);
    outer->addLayout(_actions);
    // Pops the dialog only if it is a route above the first one; otherwise, as when it is embedded
    // without a navigator, it just hides.
    _model->close = [this] {
        if (RootNavigator *navigator = RootNavigator::of(this); navigator && navigator->routeIndexOf(this) > 0)
            navigator->maybePop();
        else hide();
    };
    connect(_model, &TimedDialogState::changed, this, [this] { _rebuild(); });
    watchTokens(this, state, [this](const ThemeTokens &) { _rebuild(); });
    // Started after changed is connected, so that the result reaches _rebuild. The returned task
    // is dropped on purpose: a QCoro task runs on without being awaited.
    _model->refresh();
}

// Clears both layouts and builds the controls from the state, then shows them, measures the
// content and places the card. The layouts themselves are kept, as are the scroll area and the
// card.
void TimedDialog::_rebuild() {
    const ThemeTokens &t = *_state.tokens();
    // Later, not now: the control whose signal led here may be among them. Until then they are
    // hidden and nameless, so that nothing finds them.
    const auto drop = [](QWidget *w) {
        w->setObjectName(QString());
        w->hide();
        w->deleteLater();
    };
    // A std::function, not a plain lambda, because it calls itself for nested layouts such as the
    // rows of scheduled texts. Stretches have neither widget nor layout and are simply deleted.
    const std::function<void(QLayout *)> clear = [&clear, &drop](QLayout *layout) {
        while (QLayoutItem *item = layout->takeAt(0)) {
            if (QWidget *w = item->widget()) drop(w);
            if (QLayout *inner = item->layout()) clear(inner);
            // A nested layout is its own item: deleting it deletes the layout.
            delete item;
        }
    };
    clear(_column);
    clear(_actions);
    TimedDialogState &m = *_model;
    const bool busy = m.busy();
    _column->addWidget(label(_content, l10n::tr("Время отправки и удаления"),
                             ts(t.text, {.size = 16 * t.fontScale, .weight = 700}), 1, "TimedTitle"));
    const bool draft = m.showsDraft();
    if (draft) {
        _column->addWidget(label(_content, m.text(), ts(t.text, {.size = 13.5 * t.fontScale}), 3, "TimedText"));
        auto *timeButton =
            button(_content, m.time() ? timedDateLabel(*m.time(), interfaceLocale()) : l10n::tr("Назначить время"), t,
                   false, "TimedTimeButton");
        timeButton->setIcon(buttonIcon(kCalendar, t.accent, 16));
        timeButton->setIconSize(QSize(16, 16));
        timeButton->setEnabled(!busy);
        connect(timeButton, &QPushButton::clicked, this, [this] { _model->selectDate(); });
        _column->addWidget(timeButton);
        if (m.time()) {
            // Sends nothing itself: it clears the chosen time, after which the rebuilt main button
            // sends at once.
            auto *now = button(_content, l10n::tr("Отправить сейчас"), t, false, "TimedSendNow");
            now->setEnabled(!busy);
            connect(now, &QPushButton::clicked, this, [this] { _model->clearTime(); });
            _column->addWidget(now);
        }
        auto *delay = new DelayBox(_state, _content);
        delay->setObjectName(u"TimedDelay"_s);
        styleDelayBox(delay, t);
        for (const TimedDelayChoice &c : timedDelayChoices()) delay->addItem(l10n::tr(c.text), c.seconds);
        // findData gives -1 for a value that is not in the list, and the max turns this into the
        // first entry.
        delay->setCurrentIndex(std::max(0, delay->findData(m.deleteTimer())));
        delay->setEnabled(!busy);
        // activated is emitted for the user's choices only, so setting the index above does not
        // call back into the state.
        connect(delay, &QComboBox::activated, this,
                [this, delay](int index) { _model->setDeleteTimer(delay->itemData(index).toInt()); });
        _column->addWidget(delay);
    }
    // No list and no error means the first load is still running. A loaded but empty list is a
    // different case, handled below.
    if (!m.items() && m.error().isEmpty()) {
        auto *progress = new QProgressBar(_content);
        progress->setObjectName(u"TimedProgress"_s);
        // A range of 0 to 0 makes the bar a busy indicator without a percentage.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedHeight(4);
        _column->addWidget(progress);
    }
    if (m.items() && m.items()->isEmpty())
        _column->addWidget(label(_content, l10n::tr("Отложенных сообщений нет"), ts(t.dim, {.size = 13 * t.fontScale}),
                                 1, "TimedEmpty"));
    if (m.items()) {
        for (const ScheduledText &item : *m.items()) {
            auto *row = new QHBoxLayout;
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            texts->addWidget(label(_content, item.text, ts(t.text, {.size = 13.5 * t.fontScale}), 2, "TimedItemText"));
            texts->addWidget(label(
                _content,
                item.failed ? l10n::tr("Не удалось отправить сообщение") : timedDateLabel(item.at, interfaceLocale()),
                ts(item.failed ? files_tokens::kDanger : t.dim, {.size = 12 * t.fontScale}), 1, "TimedItemWhen"));
            row->addLayout(texts, 1);
            auto *cancel = new RoundIconButton(
                _state, {.iconPath = timed_dialog::kCross, .diameter = 28, .iconSize = 14}, _content);
            cancel->setObjectName(u"TimedCancel"_s);
            cancel->setToolTip(l10n::tr("Отменить"));
            cancel->setAccessibleName(l10n::tr("Отменить"));
            cancel->setEnabled(!busy);
            // Copied into the handler, since item refers to a list that a refresh replaces.
            const QString id = item.id;
            cancel->setOnTap([this, id] { _model->cancel(id); });
            row->addWidget(cancel, 0, Qt::AlignVCenter);
            _column->addLayout(row);
        }
    }
    if (!m.error().isEmpty())
        _column->addWidget(
            label(_content, m.error(), ts(files_tokens::kDanger, {.size = 12.5 * t.fontScale}), 3, "TimedError"));
    // Takes up spare height, so that the controls stay together at the top.
    _column->addStretch(1);
    _actions->addStretch(1);
    _actions->setSpacing(8);
    auto *closeButton = button(_card, l10n::tr("Закрыть"), t, false, "TimedClose");
    closeButton->setEnabled(!busy);
    connect(closeButton, &QPushButton::clicked, this, [this] { _model->close(); });
    _actions->addWidget(closeButton);
    if (draft) {
        auto *main =
            button(_card, m.time() ? l10n::tr("Запланировать") : l10n::tr("Отправить"), t, true, "TimedMainButton");
        main->setEnabled(m.canSend());
        connect(main, &QPushButton::clicked, this, [this] { _model->send(); });
        _actions->addWidget(main);
    }
    // Shown now, not when the layout gets to it, so that the card's size counts them.
    std::function<void(QLayout *)> showAll = [&showAll](QLayout *layout) {
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem *item = layout->itemAt(i);
            if (item->widget()) item->widget()->show();
            if (item->layout()) showAll(item->layout());
        }
    };
    showAll(_column);
    showAll(_actions);
    _content->adjustSize();
    // Needs the new size hints, so it comes after the controls are shown and the content is
    // adjusted.
    _place();
    update();
}

void TimedDialog::_place() {
    // As tall as the content and the actions, at most the window less a margin; the content
    // scrolls beyond that.
    const int actions = _actions->sizeHint().height();
    // The 48 leaves 24 above and below. In a window 600 high, content of 700 and actions of 60 are
    // held to 552, and the content scrolls; the inner max avoids a negative height in a very low
    // window.
    const int h = std::min(_content->sizeHint().height() + actions, std::max(0, height() - 48));
    _card->setGeometry((width() - int(files_metrics::kTimedWidth)) / 2, int(_top.place(size(), h, 24)),
                       int(files_metrics::kTimedWidth), h);
}

void TimedDialog::resizeEvent(QResizeEvent *) { _place(); }

// Draws the scrim over the whole dialog and the card's rounded frame under its child widgets. The
// inset of half a pixel centres the 1 wide border on whole pixels.
void TimedDialog::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    p.fillRect(rect(), t.scrim);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.borderHi, 1));
    p.setBrush(t.panelStrong);
    p.drawRoundedRect(QRectF(_card->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
}

void TimedDialog::mousePressEvent(QMouseEvent *event) {
    // Accepted wherever it lands, so that it does not travel on to a parent widget. While a
    // request runs, a press outside the card is swallowed without closing.
    event->accept();
    // A press on the dimmed window closes the dialog, as any modal dialog.
    if (!_card->geometry().contains(event->position().toPoint()) && !_model->busy()) _model->close();
}

// ---- The button -----------------------------------------------------------------------------

TimedMessagesButton::TimedMessagesButton(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(u"TimedMessagesButton"_s);
    setFixedSize(int(files_metrics::kTimedButton), int(files_metrics::kTimedButton));
    setCursor(Qt::PointingHandCursor);
    setToolTip(l10n::tr("Время отправки и удаления"));
    setAccessibleName(l10n::tr("Время отправки и удаления"));
    watchTokens(this, state);
}

void TimedMessagesButton::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(0.4);
    const QRectF box((width() - files_metrics::kTimedIcon) / 2, (height() - files_metrics::kTimedIcon) / 2,
                     files_metrics::kTimedIcon, files_metrics::kTimedIcon);
    SvgIcon::paint(p, box, {.path = kClock, .size = files_metrics::kTimedIcon, .color = _hovered ? t.text : t.dim});
}

void TimedMessagesButton::showEvent(QShowEvent *) {
    // The dialog is a route of the window's navigator: without one there is nowhere to open it.
    setEnabled(RootNavigator::of(this) != nullptr);
}

void TimedMessagesButton::mousePressEvent(QMouseEvent *event) { event->accept(); }

// Acts on release and only if the pointer is still over the button, so a press can be called off
// by dragging away.
void TimedMessagesButton::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    if (!isEnabled() || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    openTimedDialog(this, _state.openChat.activeChatId);
}

void TimedMessagesButton::enterEvent(QEnterEvent *) {
    _hovered = true;
    update();
}

void TimedMessagesButton::leaveEvent(QEvent *) {
    _hovered = false;
    update();
}

// Does nothing without a state, a navigator or a chat id. The context is used only before the
// wait, so it may be destroyed while the popup is open.
QCoro::Task<> openTimedDialog(QWidget *context, QString chatId) {
    AppState *state = context ? AppState::of(context) : nullptr;
    RootNavigator *navigator = context ? RootNavigator::of(context) : nullptr;
    if (!state || !navigator || chatId.isEmpty()) co_return;
    auto *dialog = new TimedDialog(*state, std::move(chatId));
    co_await navigator->push(dialog, RootNavigator::RouteKind::popup);
}
