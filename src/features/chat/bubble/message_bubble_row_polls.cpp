// MessageRowList: the poll bubbles' taps and view state (ticks in order, the add row) and the one
// option field laid over the open add row in view.

#include "features/chat/bubble/message_bubble.h"

#include "features/chat/bubble/message_bubble_layout.h"
#include "features/chat/bubble/poll_metrics.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "util/selectable_editable_text.h"
#include "util/text_style.h"

#include <QTimer>

// Keeps a view state per message key, turns taps on a poll into votes and view changes, and lays
// one shared text field over the open add row. A tap changes a copy of the state and writes it
// back through setPollView, which drops a state equal to the default, reports the row as changed
// and places the field again. Typing goes straight into the stored newText, and submitting reads
// it from there, not from the field.
void MessageRowList::setPollView(const QString &key, PollViewState view) {
    if (view == PollViewState()) _pollViews.remove(key);
    else _pollViews.insert(key, std::move(view));
    _list->rowChanged(key);
    _syncPollField();
}

// The view here is a copy, so a branch that changes it must pass it to setPollView or the change
// is lost.
void MessageRowList::_onPollTap(const Press &press, const RowAction &action, const Message &m) {
    if (!m.poll) return;
    PollViewState view = _pollViews.value(press.key);
    switch (action.pollTap) {
    case PollTap::option:
        if (!m.poll->multiple) {
            _state.votePoll(m, {action.arg});
            return;
        }
        // Ticks keep the order of the taps: b then a gives [b, a], and tapping b again leaves [a].
        if (view.selection.contains(action.arg)) view.selection.removeAll(action.arg);
        else view.selection.append(action.arg);
        setPollView(press.key, view);
        return;
    case PollTap::vote: {
        if (view.selection.isEmpty()) return;
        // The ids are copied first because the ticks are cleared and the row updated before the
        // vote goes out.
        const QStringList ids = view.selection;
        view.selection.clear();
        setPollView(press.key, view);
        _state.votePoll(m, ids);
        return;
    }
    case PollTap::addOpen: {
        // One add row is open at a time: the list has one field for it.
        for (auto it = _pollViews.begin(); it != _pollViews.end(); ++it) {
            // The other rows are edited in place, since setPollView may remove entries and would
            // break the iterator.
            if (it.key() == press.key || !it->addOpen) continue;
            it->addOpen = false;
            it->newText.clear();
            _list->rowChanged(it.key());
        }
        view.addOpen = true;
        view.newText.clear();
        setPollView(press.key, view);
        // The field takes the focus once the row with it has been drawn.
        QTimer::singleShot(0, this, [this] {
            // The field may have been hidden again before this deferred call runs.
            if (_pollField && _pollField->isVisible()) _pollField->ensureFocus();
        });
        return;
    }
    // An empty id list stands for taking the vote back.
    case PollTap::retract: _state.votePoll(m, {}); return;
    case PollTap::close: _state.closePollMsg(m); return;
    case PollTap::addConfirm: _submitPollAdd(press.key); return;
    case PollTap::addCancel:
        view.addOpen = false;
        view.newText.clear();
        setPollView(press.key, view);
        return;
    case PollTap::field:
        if (_pollField && _pollField->isVisible()) _pollField->ensureFocus();
        return;
    }
}

void MessageRowList::_submitPollAdd(const QString &key) {
    PollViewState view = _pollViews.value(key);
    if (!view.addOpen) return;
    const QString text = view.newText.trimmed();
    if (text.isEmpty()) return;
    const int row = _source->rowOf(key);
    // Leaving before the view is touched keeps the typed text when the message is no longer in the
    // list.
    if (row < 0) return;
    const Message m = _source->message(row);
    view.addOpen = false;
    view.newText.clear();
    setPollView(key, view);
    _state.addPollOption(m, text);
}

// Takes the first visible row with an open add row and a laid-out field, or hides the field when
// there is none.
void MessageRowList::_syncPollField() {
    QString key;
    QRectF at;
    // Only a row whose poll view has its add row open has a field: none without poll views.
    if (isVisible() && !_pollViews.isEmpty()) {
        const auto [first, last] = _list->visibleRows();
        for (int r = first; r <= last && key.isEmpty(); ++r) {
            const QString k = _source->rowKey(r);
            if (!_pollViews.value(k).addOpen) continue;
            const auto L = _source->lastLayout(k);
            if (!L || !L->pollField) continue;
            key = k;
            // The layout's rectangle is relative to its row: a field at (12, 80) in a row at (0,
            // 300) lands at (12, 380) in the viewport.
            at = L->pollField->translated(_list->rowRect(r).topLeft());
        }
    }
    if (key.isEmpty()) {
        if (_pollField) {
            _pollField->hide();
            // With the key cleared, the next showing loads its text from the view again.
            _pollFieldKey.clear();
        }
        return;
    }
    const ThemeTokens &t = *_state.tokens();
    const int row = _source->rowOf(key);
    const bool out = row >= 0 && _source->message(row).out;
    const QColor textColor = out ? pollui::kOnMark : t.text;
    if (!_pollField) {
        SelectableEditableTextArgs args;
        args.style = ts(textColor, {.size = pollui::kFieldPx * t.fontScale});
        args.cursorColor = out ? textColor : t.accent;
        args.selectionColor = t.accentSoft;
        args.onChanged = [this](const QString &text) {
            // The contains check keeps operator[] below from creating a state for a key that has
            // none.
            if (_pollFieldKey.isEmpty() || !_pollViews.contains(_pollFieldKey)) return;
            PollViewState &view = _pollViews[_pollFieldKey];
            const bool wasEmpty = view.newText.isEmpty();
            view.newText = text;
            // The placeholder follows the field: the row changes when emptiness does.
            if (wasEmpty != text.isEmpty()) _list->rowChanged(_pollFieldKey);
        };
        args.onSubmitted = [this](const QString &) {
            if (!_pollFieldKey.isEmpty()) _submitPollAdd(_pollFieldKey);
        };
        _pollField = new SelectableEditableText(std::move(args), this);
        _pollField->setObjectName(QStringLiteral("pollOptionField"));
    }
    // Text is loaded only when the field moves to another row, so a sync during typing leaves the
    // cursor alone. The key is set first, so a change reported by setValue would reach the new
    // row.
    if (_pollFieldKey != key) {
        _pollFieldKey = key;
        const QString text = _pollViews.value(key).newText;
        _pollField->setValue({text, TextSelection::collapsed(int(text.size()))});
    }
    const QPoint topLeft = _list->viewport()->mapTo(this, at.topLeft().toPoint());
    _pollField->setGeometry(QRect(topLeft, at.size().toSize()));
    _pollField->show();
    _pollField->raise();
}
