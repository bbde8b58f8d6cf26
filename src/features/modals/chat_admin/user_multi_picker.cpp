/*
 * Runs a people search with multiple selection. Edits and caret moves restart a delay, the end of
 * the delay starts a numbered search, and a reply is applied only if it carries the newest number.
 * The reply's array, the pointers into it and the row source reading those pointers must stay in
 * step, so each change of the hits ends in _rowsChanged. Picks from the list and from the chips
 * both pass through toggle, which updates the views and then reports the selection.
 * preferredHeight and resizeEvent stack the same parts and must be changed together.
 */
#include "features/modals/chat_admin/user_multi_picker.h"

#include "features/modals/chat_admin/admin_metrics.h"
#include "features/modals/chat_admin/mod_kit.h"
#include "features/modals/chat_admin/picker_parts.h"
#include "l10n/l10n.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "util/selectable_editable_text.h"
#include "widgets/kit_rows.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace chatadmin {

/// The search field's text: tells the picker about every value the field pushes.
class QueryController : public KitTextController {
public:
    // The base class stores the value before the listener runs, so a listener that reads the
    // controller sees the new text. The listener is unset until the picker's constructor attaches
    // it and again during destruction, hence the check.
    void setValue(const TextValue &value) override {
        KitTextController::setValue(value);
        if (listener) listener();
    }
    std::function<void()> listener;
};

namespace {

// Starting a running QTimer begins its interval again, and restart also replaces the stored call,
// so only the last of several quick requests fires. With a 300 ms delay, requests at 0, 100 and
// 250 ms lead to one call at about 550 ms.
class TimerDebounce : public PickerDebounce {
public:
    TimerDebounce() {
        _timer.setSingleShot(true);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            if (_fire) _fire();
        });
    }
    void restart(std::chrono::milliseconds delay, std::function<void()> fire) override {
        _fire = std::move(fire);
        _timer.start(delay);
    }
    void cancel() override { _timer.stop(); }
    bool pending() const override { return _timer.isActive(); }

private:
    QTimer _timer;
    std::function<void()> _fire;
};

}  // namespace

UserMultiPicker::UserMultiPicker(AppState &state, QSet<QString> excluded, OnChanged onChanged, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _excluded(std::move(excluded)),
      _onChanged(std::move(onChanged)),
      _query(std::make_unique<QueryController>()),
      _debounce(std::make_unique<TimerDebounce>()),
      _rows(std::make_unique<HitRows>()) {
    setObjectName(u"UserMultiPicker"_s);
    _chips = new ChipFlow(
        state,
        [this](const QString &id) {
            // A chip reports just an id, so the full user is looked up among the picked ones.
            for (const UserResult &u : _selected.list()) {
                if (u.id != id) continue;
                toggle(u);
                return;
            }
        },
        this);
    _chips->hide();
    _field = new ModTextField(state, *_query, l10n::tr("Поиск людей"), 1, QString(), this);
    _query->listener = [this] { _onQuery(); };
    // A move of the caret restarts the wait too, as a change of the text does.
    if (QPlainTextEdit *editor = _field->input()->plainEditor())
        connect(editor, &QPlainTextEdit::cursorPositionChanged, this, [this] { _onQuery(); });
    // The rows get their data and first status line before the list is built over them.
    _rows->setData(&_shown, &_selected, statusText());
    _list = new VirtualList(*_rows, state, VirtualList::Mode::Top, this);
    _list->setObjectName(u"pickerHits"_s);
    _list->setFrameShape(QFrame::NoFrame);
    connect(_list, &VirtualList::rowActivated, this, [this](int row, const QString &, int element) {
        // Activations of other row elements are ignored, and a row without a hit, such as the
        // status line, picks nobody.
        if (element != kHitElement) return;
        if (const UserResult *u = _rows->hitAt(row)) toggle(UserResult(*u));
    });
}

// Members are destroyed before ~QWidget deletes the children, so the field and the list, which
// refer to members, are deleted here by hand. Clearing the listener keeps a value pushed during
// this teardown from starting a new wait.
UserMultiPicker::~UserMultiPicker() {
    _debounce->cancel();
    _query->listener = nullptr;
    // The field lets go of the controller and the list of its rows before either goes.
    delete _field;
    delete _list;
}

// Only the list on show is filtered; _reply stays whole and picked users stay picked. An id taken
// out of the set therefore reappears only with a later reply.
void UserMultiPicker::setExcluded(QSet<QString> excluded) {
    _excluded = std::move(excluded);
    if (std::erase_if(_shown, [this](const UserResult *u) { return _excluded.contains(u->id); }) > 0) _rowsChanged();
}

// A search waiting in the old debounce is dropped, not carried over. The new one must not be null,
// as it is used without a check.
void UserMultiPicker::setDebounce(std::unique_ptr<PickerDebounce> debounce) {
    _debounce->cancel();
    _debounce = std::move(debounce);
}

void UserMultiPicker::setSearch(Search search) { _searchFn = std::move(search); }

QString UserMultiPicker::_trimmedText() const { return _query->value().text.trimmed(); }

// The text is read when the delay ends, not when it starts, so the search uses the latest value.
void UserMultiPicker::_onQuery() {
    _debounce->restart(kDebounce, [this] { _search(_trimmedText()); });
}

void UserMultiPicker::setQuery(const QString &text) {
    _query->setValue({text, TextSelection::collapsed(int(text.size()))});
}

void UserMultiPicker::searchNow() {
    if (!_debounce->pending()) return;
    _debounce->cancel();
    _search(_trimmedText());
}

// The number goes up even when the text is too short. If "ann" started search 1 and the text is
// then cut to "an", the number becomes 2 and the reply to search 1 is dropped.
void UserMultiPicker::_search(const QString &text) {
    const qint64 token = ++_token;
    if (!searchable(text)) {
        // A search still under way no longer applies.
        _shown.clear();
        _reply.clear();
        _searching = false;
        _rowsChanged();
        return;
    }
    // Hits of the previous search stay on show meanwhile; the searching line appears only if there
    // are none.
    _searching = true;
    _rowsChanged();
    appstate::logged(_run(token, text), "searchUsers");
}

// The query is taken by value because the coroutine outlives its caller's text. The picker may be
// deleted during the wait, so `self` is checked before any member is touched again. With neither a
// search function nor a service, the hits stay empty.
QCoro::Task<> UserMultiPicker::_run(qint64 token, QString query) {
    QPointer self(this);
    QList<UserResult> hits;
    try {
        if (_searchFn) hits = co_await _searchFn(query);
        else if (TolvarService *service = _state.service) hits = co_await service->searchUsers(query);
    } catch (...) {
        hits.clear();  // a failed search reads as one without hits
    }
    if (!self) co_return;
    applyReply(token, std::move(hits));
}

void UserMultiPicker::applyReply(qint64 token, QList<UserResult> hits) {
    // Only the newest search's reply applies; an older one that arrives late is dropped.
    if (token != _token) return;
    // The rows point into the reply's array: it is only read from here on, so it never detaches.
    _shown.clear();
    _reply = std::move(hits);
    _shown.reserve(size_t(_reply.size()));
    // Without as_const, a list still shared with the caller would be copied here.
    for (const UserResult &u : std::as_const(_reply))
        if (!_excluded.contains(u.id)) _shown.push_back(&u);
    _searching = false;
    _rowsChanged();
}

QList<UserResult> UserMultiPicker::results() const {
    QList<UserResult> out;
    out.reserve(qsizetype(_shown.size()));
    for (const UserResult *u : _shown) out.append(*u);
    return out;
}

void UserMultiPicker::toggle(const UserResult &user) {
    _selected.toggle(user);
    _chips->setUsers(_selected.list());
    _chips->setVisible(!_selected.isEmpty());
    // The hit's check circle follows.
    _list->rowChanged(u"u:"_s + user.id);
    // Chips that appear, vanish or wrap move the field and the list even if the picker keeps its
    // size, so the layout is run by hand. The handler ignores its argument, which is why null will
    // do.
    resizeEvent(nullptr);
    if (_onHeightChanged) _onHeightChanged();
    if (_onChanged) _onChanged(_selected.list());
}

// The order of the checks matters: hits silence the line, then a running search wins over the
// text's length.
QString UserMultiPicker::statusText() const {
    if (!_shown.empty()) return {};
    if (_searching) return l10n::tr("Поиск…");
    if (searchable(_query->value().text)) return l10n::tr("Никого не нашли");
    return l10n::tr("Введите не меньше 3 символов");
}

void UserMultiPicker::_rowsChanged() {
    _rows->setData(&_shown, &_selected, statusText());
    _list->rowsChanged();
    resizeEvent(nullptr);
    if (_onHeightChanged) _onHeightChanged();
}

int UserMultiPicker::preferredHeight(int width) const {
    int h = 0;
    if (!_selected.isEmpty()) h += _chips->heightForWidth(width) + int(kPickerGap);
    h += _field->heightForWidth(width) + int(kPickerGap);
    h += int(std::ceil(std::min(kHitListMaxHeight, _rows->contentHeight())));
    return h;
}

QSize UserMultiPicker::sizeHint() const { return {360, preferredHeight(360)}; }

void UserMultiPicker::resizeEvent(QResizeEvent *) {
    const int w = width();
    int y = 0;
    if (!_selected.isEmpty()) {
        const int h = _chips->heightForWidth(w);
        _chips->setGeometry(0, y, w, h);
        y += h + int(kPickerGap);
    }
    const int fieldH = _field->heightForWidth(w);
    _field->setGeometry(0, y, w, fieldH);
    y += fieldH + int(kPickerGap);
    // The list takes the height that is left, and none when the chips and the field already fill
    // the picker: height 80 with y at 90 gives 0, not -10.
    _list->setGeometry(0, y, w, std::max(0, height() - y));
}

void UserMultiPicker::paintEvent(QPaintEvent *) {}

}  // namespace chatadmin
