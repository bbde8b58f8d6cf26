/*
 * Shows the people who read a message, or who reacted to it with a given emoji, and decides
 * whether that list may be offered. _PeopleState fetches one page at a time and emits changed;
 * _People answers that signal, and the AppState's own, by bringing its widgets in line in _sync.
 * The constructor starts the first load, and the button asks for the next page or repeats a failed
 * one. A refusal by the service sets denied, which replaces the list with the unavailable notice.
 * Tapping a person closes the sheet first and then opens the profile.
 */
#include "features/chat/message_people/message_people.h"

#include "features/chat/topics/topic_dialogs.h"
#include "l10n/l10n.h"
#include "services/rpc_error.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// _People::heightForWidth multiplies by this height and adds kButtonHeight, so both must stay the
// fixed heights the widgets set on themselves.
constexpr int kRowHeight = 48;
constexpr int kButtonHeight = 36;
constexpr double kNameSize = 15, kHandleSize = 12, kStatusSize = 13;
constexpr int kSheetWidth = 320;

// One person: the name over "@username" (or the user id without one), on a hover fill.
class PersonRow : public QWidget {
public:
    PersonRow(AppState &state, UserResult user, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent),
          _state(state),
          _user(std::move(user)),
          _onTap(std::move(onTap)) {
        setFixedHeight(kRowHeight);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        // Reads the member, since the parameter has already been moved from.
        setAccessibleName(_user.name + QStringLiteral(", ") + secondLine());
    }
    QString secondLine() const { return _user.username.isEmpty() ? _user.id : QStringLiteral("@") + _user.username; }
    const UserResult &user() const { return _user; }
    // The local copy keeps the callable and its captures alive while it runs, as _onTap dies with
    // the row.
    void tap() {
        auto action = _onTap;  // closing the sheet deletes this row
        if (action) action();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const ThemeTokens &t = *_state.tokens();
        if (underMouse()) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(t.hover);
            p.drawRoundedRect(QRectF(rect()), 10, 10);
        }
        const TextStyle name = ts(t.text, {.size = kNameSize * t.fontScale, .weight = 500});
        const TextStyle handle = ts(t.dim, {.size = kHandleSize * t.fontScale});
        const QFontMetricsF nm(name.font()), hm(handle.font());
        // Centres the two lines as one block: line heights of 18 and 14 in a 48 px row leave 8
        // above. The baselines below add the ascent because drawText at a point takes a baseline.
        const double top = (height() - nm.height() - hm.height()) / 2;
        // Leaves 10 px on either side, matching the x of 10 at which both lines start.
        const double w = width() - 20;
        p.setFont(name.font());
        p.setPen(name.color);
        p.drawText(QPointF(10, top + nm.ascent()), nm.elidedText(_user.name, Qt::ElideRight, w));
        p.setFont(handle.font());
        p.setPen(handle.color);
        p.drawText(QPointF(10, top + nm.height() + hm.ascent()), hm.elidedText(secondLine(), Qt::ElideRight, w));
    }
    // The fill depends on underMouse at paint time, so entering and leaving each need a repaint.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Acts on release inside the row, so dragging off it before letting go cancels the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
    }

private:
    AppState &_state;
    UserResult _user;
    std::function<void()> _onTap;
};

// "Ещё" or "Повторить": a 36 px soft accent button.
class SheetButton : public QWidget {
public:
    SheetButton(AppState &state, std::function<void()> onPress, QWidget *parent)
        : QWidget(parent),
          _state(state),
          _onPress(std::move(onPress)) {
        setFixedHeight(kButtonHeight);
        setCursor(Qt::PointingHandCursor);
    }
    void setLabel(const QString &label) {
        _label = label;
        setAccessibleName(label);
        update();
    }
    const QString &label() const { return _label; }
    // Runs the member in place, unlike PersonRow::tap: the sheet's action only starts a load, and
    // _sync relabels or hides the button without replacing it.
    void press() {
        if (_onPress) _onPress();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeTokens &t = *_state.tokens();
        p.setPen(Qt::NoPen);
        p.setBrush(t.accentSoft);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        const TextStyle style = ts(t.accentText, {.size = 14 * t.fontScale, .weight = 600});
        p.setFont(style.font());
        p.setPen(style.color);
        p.drawText(rect(), Qt::AlignCenter, _label);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) press();
    }

private:
    AppState &_state;
    std::function<void()> _onPress;
    QString _label;
};

// Tells a refusal from a passing failure. An exception_ptr reveals its type only by being
// rethrown; anything but these three codes returns false, which leaves the list in place with a
// retry button.
bool refusedStatus(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const RpcError &e) {
        return e.code == RpcCode::PermissionDenied || e.code == RpcCode::Unauthenticated || e.code == RpcCode::NotFound;
    } catch (...) {
        return false;
    }
}

}  // namespace

// The chat must be the active one and known to the state. Members hidden from a user who cannot
// manage the chat block both kinds of list.
bool messagePeopleAvailable(const AppState &state, const QString &chatId, const QString &emoji, bool denied) {
    if (denied || chatId.isEmpty() || state.active() != chatId) return false;
    const std::optional<Chat> chat = state._lookupChat(chatId);
    if (!chat) return false;
    const std::optional<ChatAdminState> admin = state.adminState(*chat);
    const bool hiddenFromMe = admin && admin->membersHidden && !state.canIManage(*chat);
    // Voters are allowed even while the admin state is unknown; readers need that state present
    // with readersVisible set.
    if (!emoji.isEmpty()) return !hiddenFromMe;
    return admin && admin->readersVisible && !hiddenFromMe;
}

// ---- State --------------------------------------------------------------------------------------

_PeopleState::_PeopleState(AppState &state, QString chatId, QString messageId, QString emoji, QObject *parent)
    : QObject(parent),
      _state(state),
      _chatId(std::move(chatId)),
      _messageId(std::move(messageId)),
      _emoji(std::move(emoji)) {}

bool _PeopleState::available() const { return messagePeopleAvailable(_state, _chatId, _emoji, denied); }

// A second call during a request would send the same cursor and append the same page twice. The
// guard holds because _load runs up to its first wait, setting loading, before this returns.
void _PeopleState::load() {
    if (loading) return;
    _load();
}

QCoro::Task<> _PeopleState::_load() {
    // Lives in the coroutine frame, so it can still be asked after the object is gone.
    QPointer<_PeopleState> self(this);
    loading = true;
    failed = false;
    Q_EMIT changed();
    TolvarService *service = _state.service;
    if (!service) {
        // Offline: the request fails at once.
        loading = false;
        failed = true;
        loadedOnce = true;
        Q_EMIT changed();
        co_return;
    }
    // A page answered for an earlier sign-in (the facade lives on, its generation moves) is
    // dropped.
    const qint64 generation = service->generation();
    // Counts requests actually sent; the offline path above returns before it.
    ++requests;
    std::exception_ptr failure;
    ReactionVotersPage page;
    try {
        page = co_await service->messagePeople(_chatId, _messageId, cursor, _emoji);
    } catch (...) {
        // Kept for later so that the check of self comes before any member is touched.
        failure = std::current_exception();
    }
    if (!self) co_return;
    // The pointers are compared first, so the old service is not dereferenced once the state holds
    // another.
    const bool current = _state.service == service && service->generation() == generation;
    if (!failure && current) {
        // Pages are appended, and an empty cursor afterwards means there is no further page.
        people += page.users;
        cursor = page.nextUserId;
    } else if (failure) {
        // The people and the cursor stay as they were, so a retry asks for the same page again.
        failed = true;
        if (refusedStatus(failure)) {
            // Names already received are dropped too, and available() is false from here on.
            denied = true;
            people.clear();
            cursor.clear();
        }
    }
    loadedOnce = true;
    loading = false;
    Q_EMIT changed();
}

// ---- Content ------------------------------------------------------------------------------------

_People::_People(AppState &state, QString chatId, QString messageId, QString emoji, std::function<void()> close,
                 QWidget *parent)
    : QWidget(parent),
      _state(state),
      _people(new _PeopleState(state, std::move(chatId), std::move(messageId), std::move(emoji), this)),
      _close(std::move(close)) {
    setObjectName(QStringLiteral("messagePeople"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(6);
    const ThemeTokens &t = *state.tokens();
    const auto label = [&](const QString &text) {
        auto *l = new QLabel(text, this);
        // Keeps Qt from reading the text as rich text.
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        const TextStyle style = ts(t.dim, {.size = kStatusSize * t.fontScale});
        l->setFont(style.font());
        QPalette palette = l->palette();
        palette.setColor(QPalette::WindowText, style.color);
        l->setPalette(palette);
        return l;
    };
    _unavailable = label(l10n::tr("Список недоступен"));
    _column->addWidget(_unavailable);
    _rows = new QWidget(this);
    _rowsLayout = new QVBoxLayout(_rows);
    _rowsLayout->setContentsMargins(0, 0, 0, 0);
    _rowsLayout->setSpacing(0);
    _column->addWidget(_rows);
    _status = label(QString());
    _column->addWidget(_status);
    auto *button = new SheetButton(
        state, [this] { _people->load(); }, this);
    _button = button;
    _column->addWidget(_button);
    // Connected before the load below, which emits changed within the call itself.
    connect(_people, &_PeopleState::changed, this, &_People::_sync);
    // Availability also depends on the active chat and the admin state, which can change while the
    // sheet is open.
    connect(&state, &AppState::changed, this, &_People::_sync);
    _sync();
    _people->load();
}

// Brings the widgets in line with the state and can be run at any time. Rows are matched by count
// alone, which works because the list only grows at its end or is emptied: going from 20 people to
// 40 adds rows 20 to 39 and leaves the others untouched.
void _People::_sync() {
    const _PeopleState &s = *_people;
    const bool available = s.available();
    _unavailable->setVisible(!available);
    _rows->setVisible(available);
    while (_rowsShown > s.people.size()) {
        delete _rowsLayout->takeAt(_rowsShown - 1)->widget();
        --_rowsShown;
    }
    for (; _rowsShown < s.people.size(); ++_rowsShown) {
        const UserResult &user = s.people[_rowsShown];
        // Copied for the tap handler, since a reference into people would dangle once the list
        // grows or is cleared.
        const QString id = user.id, name = user.name;
        auto *row = new PersonRow(
            _state, user,
            [this, id, name] {
                // Fetched before closing, because this is gone afterwards; the AppState is not
                // owned by the sheet. The id and name stay valid in the copy of the handler that
                // tap holds.
                AppState &state = _state;
                auto close = _close;
                if (close) close();  // deletes this sheet
                state.openProfile(id, name);
            },
            _rows);
        _rowsLayout->addWidget(row);
        // Shown now, not at the layout's deferred show, so that the heights below count it.
        row->show();
    }
    // The empty notice needs a finished load without failure; after a failure there is no status
    // text, only the retry button.
    QString status;
    if (available && s.loading) status = l10n::tr("Загрузка…");
    else if (available && s.loadedOnce && s.people.isEmpty() && !s.failed) status = l10n::tr("Пусто");
    _status->setText(status);
    _status->setVisible(!status.isEmpty());
    auto *button = static_cast<SheetButton *>(_button);
    // Offers the next page while a cursor remains, or a retry after a failure. It is hidden during
    // a load, and after a refusal because available is false.
    const bool showButton = available && !s.loading && (s.failed || !s.cursor.isEmpty());
    button->setLabel(s.failed ? l10n::tr("Повторить") : l10n::tr("Ещё"));
    _button->setVisible(showButton);
    // The layouts' cached heights are stale until their deferred update: drop them now.
    _rowsLayout->invalidate();
    _column->invalidate();
    updateGeometry();
    // The dialog around the sheet sizes its panel from the content's height.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        // Stops at the nearest dialog; without one above the sheet the loop has no effect.
        if (auto *dialog = qobject_cast<TopicDialog *>(w)) {
            dialog->relayout();
            break;
        }
    }
}

// Lists the shown texts from top to bottom. isHidden reports a widget's own flag, so the answer is
// right even before the sheet's window is on screen, when isVisible would be false.
QStringList _People::texts() const {
    QStringList out;
    if (!_unavailable->isHidden()) out << _unavailable->text();
    if (!_rows->isHidden()) {
        for (int i = 0; i < _rowsLayout->count(); ++i) {
            // The cast holds because _sync puts nothing but PersonRow widgets in this layout.
            const auto *row = static_cast<const PersonRow *>(_rowsLayout->itemAt(i)->widget());
            out << row->user().name << row->secondLine();
        }
    }
    if (!_status->isHidden()) out << _status->text();
    if (!_button->isHidden()) out << static_cast<const SheetButton *>(_button)->label();
    return out;
}

// Returns false without pressing when the button is hidden, so a caller cannot start a load the
// user could not.
bool _People::pressButton() {
    if (_button->isHidden()) return false;
    static_cast<SheetButton *>(_button)->press();
    return true;
}

void _People::tapPerson(int index) {
    if (index < 0 || index >= _rowsLayout->count()) return;
    static_cast<PersonRow *>(_rowsLayout->itemAt(index)->widget())->tap();
}

// Three rows and the button give 144 + 36 plus one gap of 6, so 186.
int _People::heightForWidth(int width) const {
    // Summed by hand from what is shown: the layout's own figures lag behind rows it has not
    // shown yet.
    int h = 0, items = 0;
    const auto add = [&](int part) {
        h += part;
        ++items;
    };
    if (!_unavailable->isHidden()) add(_unavailable->heightForWidth(width));
    // An empty row area is skipped, so it costs no gap either.
    if (!_rows->isHidden() && _rowsShown > 0) add(_rowsShown * kRowHeight);
    if (!_status->isHidden()) add(_status->heightForWidth(width));
    if (!_button->isHidden()) add(kButtonHeight);
    // With nothing shown the count of gaps would be -1; the max keeps the height at 0.
    return h + std::max(0, items - 1) * _column->spacing();
}

QSize _People::sizeHint() const { return QSize(kSheetWidth, heightForWidth(kSheetWidth)); }

QCoro::Task<> showMessagePeople(QWidget *context, QString messageId, QString emoji) {
    AppState *state = context ? AppState::of(context) : nullptr;
    if (!state) co_return;
    // Fixed at opening: if another chat becomes active later, the sheet turns to its unavailable
    // notice instead of following it.
    const QString chatId = state->active();
    // An empty emoji asks for the readers; otherwise the emoji itself is the title.
    const QString title = emoji.isEmpty() ? l10n::tr("Кто прочитал") : emoji;
    // Named, not temporaries of the awaited call: they live in the frame across the wait.
    const std::function<QWidget *(TopicDialog &)> build = [state, chatId, messageId,
                                                           emoji](TopicDialog &dialog) -> QWidget * {
        // The close handler may be called after the dialog has gone, and then does nothing.
        QPointer<TopicDialog> frame(&dialog);
        return new _People(*state, chatId, messageId, emoji, [frame] {
            if (frame) frame->finish(QVariant());
        });
    };
    co_await _topicDialog(context, *state, title, build, QMarginsF(16, 16, 16, 16), kSheetWidth);
}
