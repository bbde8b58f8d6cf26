// Selection, context and date actions of the chat panel: the context menu request, selecting
// messages with the bulk delete, copy and forward, and the date calendar with its jump and
// day deletion. The selection holds open-timeline indexes and, beside them, each selected
// message's key, so that it stays on the chosen messages when pages merge in under it.

#include "state/app_state.h"

#include "l10n/l10n.h"
#include "platform/clipboard/clipboard.h"
#include "platform/preferences/preferences_store.h"
#include "services/tolvar_service.h"
#include "util/log.h"

#include <QPointer>

#include <algorithm>

namespace {

// Storing and checking selected messages both go through this key; the two must agree, or
// _remapSelection would drop the whole selection.
QString selectionKey(const Message &m) { return m.viewKey(); }

// An empty user id matches nobody, so without one only the out flag decides.
bool ownMessage(const Message &m, const QString &me) {
    return m.out || (m.senderId && !me.isEmpty() && *m.senderId == me);
}

// A QSet has no order. Sorting gives timeline order, so messages picked as 7 and then 3 are copied
// and forwarded as 3, 7.
QList<qint64> sortedIndexes(const QSet<qint64> &set) {
    QList<qint64> out(set.begin(), set.end());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// ---- Context menu ------------------------------------------------------------------------------

void AppState::openMessageCtx(qint64 index, QPointF position, bool out) {
    composer.ctxMenu = CtxMenu{.kind = QStringLiteral("msg"),
                               .x = position.x(),
                               .y = position.y(),
                               .msgIndex = index,
                               .chatId = {},
                               .outgoing = out,
                               .viewKey = {}};
    // The key is filled in only for an index inside the timeline; otherwise the menu opens with an
    // empty viewKey.
    const auto timeline = msgs.constFind(active());
    if (timeline != msgs.cend() && index >= 0 && index < timeline->size())
        composer.ctxMenu->viewKey = (*timeline)[index].viewKey();
    // Set before notify(), so that whoever is told of the change already finds the flag.
    _menuOpenNotify = true;
    notify();
}

void AppState::closeCtx() {
    if (!composer.ctxMenu) return;
    composer.ctxMenu.reset();
    notify();
}

// ---- Selection ---------------------------------------------------------------------------------

void AppState::_remapSelection() {
    const QString chat = active();
    if (composer._selectedChat != chat) {
        // Another chat is open: the selection belonged to the one left.
        composer.selectedIdx.clear();
        composer._selectedKeys.clear();
        return;
    }
    const QList<Message> timeline = msgs.value(chat);
    // Quick check for the usual case of an unchanged timeline: as many keys as indexes, and each
    // key still at its index. An index selected outside the timeline has no key, so the sizes
    // differ and the rebuild below drops it.
    bool same = composer.selectedIdx.size() == composer._selectedKeys.size();
    for (auto it = composer._selectedKeys.cbegin(); same && it != composer._selectedKeys.cend(); ++it)
        same = it.key() >= 0 && it.key() < timeline.size() && selectionKey(timeline[it.key()]) == it.value();
    if (same) return;
    QHash<QString, qint64> at;
    at.reserve(timeline.size());
    // Finds where each message is now. With index 2 selected and three older messages merged in
    // above it, its key is found at 5 and the selection becomes {5}. For a repeated key the last
    // position wins.
    for (qsizetype i = 0; i < timeline.size(); ++i) at.insert(selectionKey(timeline[i]), i);
    QSet<qint64> indexes;
    QHash<qint64, QString> keys;
    for (auto it = composer._selectedKeys.cbegin(); it != composer._selectedKeys.cend(); ++it) {
        const auto found = at.constFind(it.value());
        if (found == at.cend()) continue;  // the message left the timeline: no longer selected
        indexes.insert(*found);
        keys.insert(*found, it.value());
    }
    // Both are replaced together, so they again hold the same indexes, as the size check above
    // expects.
    composer.selectedIdx = indexes;
    composer._selectedKeys = keys;
}

// The selection is mapped to the current timeline first, because the index passed in refers to
// that timeline and older indexes may have shifted.
void AppState::toggleSelect(qint64 index) {
    _remapSelection();
    const QList<Message> timeline = msgs.value(active());
    // remove() reports whether the index was selected, so one call both tests and clears it.
    // Removing the last one does not leave selection mode.
    if (composer.selectedIdx.remove(index)) {
        composer._selectedKeys.remove(index);
    } else {
        composer.selectedIdx.insert(index);
        // _remapSelection compares this with the open chat and empties the selection when they
        // differ.
        composer._selectedChat = active();
        if (index >= 0 && index < timeline.size()) composer._selectedKeys.insert(index, selectionKey(timeline[index]));
    }
    notify();
}

// Starts a new selection with this message alone. The previous one is overwritten, so it need not
// be remapped first.
void AppState::enterSelect(qint64 index) {
    composer.ctxMenu.reset();
    composer.selecting = true;
    composer.selectedIdx = {index};
    composer._selectedKeys.clear();
    composer._selectedChat = active();
    const QList<Message> timeline = msgs.value(active());
    if (index >= 0 && index < timeline.size()) composer._selectedKeys.insert(index, selectionKey(timeline[index]));
    notify();
}

void AppState::exitSelect() {
    composer.selecting = false;
    composer.selectedIdx.clear();
    composer._selectedKeys.clear();
    notify();
}

QString AppState::selCountLabel() const {
    const qint64 n = composer.selectedIdx.size();
    // The three words are the Russian plural forms used with numbers such as 1, 2 and 5.
    if (n == 0) return l10n::tr("Выберите сообщения");
    return _plural(n, l10n::tr("сообщение"), l10n::tr("сообщения"), l10n::tr("сообщений"));
}

// Runs after the message has left the timeline, and a failure does not bring it back. Messages
// deleted together share an action number, so ten deletions with four failures show one toast;
// action 0 shows none.
QCoro::Task<> AppState::_deleteOnServer(QString chatId, QString messageId, quint64 action) {
    if (!service) co_return;
    QPointer self(this);
    TolvarService *facade = service;
    // The facade's generation and the user id are kept to tell, after the wait, whether the same
    // session is still in use.
    const qint64 generation = facade->generation();
    const QString userId = _myUserId();
    bool failed = false;
    try {
        co_await facade->deleteMessage(chatId, messageId);
    } catch (...) {
        // The exception ends here because _deleteOneOf starts this coroutine without waiting for
        // it; the flag carries the failure to the check below.
        failed = true;  // the facade has logged the error
    }
    // The message is gone here already; the user hears once per action that the server kept it,
    // and only while the same account is signed in.
    if (failed && self && !self->disposed && action != 0 && self->service == facade &&
        facade->generation() == generation && self->_myUserId() == userId &&
        !self->composer._deleteFailShown.contains(action)) {
        self->composer._deleteFailShown.insert(action);
        self->showToast(l10n::tr("Не удалось удалить"));
    }
}

// Handles everything but the timeline, which the callers change themselves. A message with an id
// is either deleted on the server or hidden on this device; one without an id is withdrawn from
// the outbox or its upload.
void AppState::_deleteOneOf(const QString &chatId, const Message &m, bool onServer, quint64 action) {
    if (onServer && m.id && !m.id->isEmpty()) {
        _deleteOnServer(chatId, *m.id, action);
    } else if (m.id && !m.id->isEmpty()) {
        // Hiding is recorded by chat and message id. The key is stored only when it is new, which
        // spares a write for a repeated deletion.
        const QString key = _hiddenMsgKey(chatId, *m.id);
        if (!chatList.hiddenMsgKeys.contains(key)) {
            chatList.hiddenMsgKeys.insert(key);
            _persistHiddenMsgs();
        }
        _redactQuotesOf(chatId, *m.id);
    }
    if (!m.id) {
        // A local message that is still queued or uploading would be sent after all.
        if (m.clientKey && !m.clientKey->isEmpty()) {
            // A send already under way may still produce a message on the server, so the key is
            // noted together with the choice of deleting there, before the queue entry is dropped.
            if (outboxState._outboxSending.contains(*m.clientKey))
                composer._deletedLocal.insert(*m.clientKey, onServer);
            _outboxDrop(*m.clientKey);
        }
        if (m.status == QLatin1String("uploading")) cancelUpload(m);
    }
}

// Removes the selected messages from the timeline at once, without waiting for the server. The
// indexes must be remapped first, or messages that moved into the old positions would be deleted
// instead.
void AppState::deleteSelected(bool forAll) {
    _remapSelection();
    const QString c = active();
    const quint64 action = ++composer._deleteActions;
    const auto timeline = msgs.constFind(c);
    if (timeline != msgs.cend()) {
        const Chat chat = activeChat();
        const bool others = _canDeleteOthersIn(chat);
        const QString me = _myUserId();
        // A copy is needed because the assignment to msgs[c] below replaces the list the iterator
        // points at.
        const QList<Message> all = *timeline;
        QList<Message> kept, dropped;
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (composer.selectedIdx.contains(i)) dropped.append(all[i]);
            else kept.append(all[i]);
        }
        msgs[c] = kept;
        // The hidden list and the outbox are stored once for the whole selection.
        if (!_prefs().apply([&] {
                // The server is asked only for messages the user may delete there. With forAll
                // set, another person's message in a chat without that right is hidden on this
                // device only.
                for (const Message &m : dropped) _deleteOneOf(c, m, forAll && (ownMessage(m, me) || others), action);
            }))
            qCWarning(lcState) << "[AppState] the deletion is not on disk";
        _bumpMsgsOf(c);
        // The deleted messages may include the one shown in the chat row, so its preview is worked
        // out again, and the history snapshot is scheduled to follow the shorter timeline.
        _recomputePreview(c);
        _scheduleHistorySnapshot(c);
    }
    // The count is read before the selection is cleared, since the toast needs it.
    const qint64 n = composer.selectedIdx.size();
    composer.selecting = false;
    composer.selectedIdx.clear();
    composer._selectedKeys.clear();
    showToast(_plural(n, l10n::tr("сообщение удалено"), l10n::tr("сообщения удалено"), l10n::tr("сообщений удалено")));
}

void AppState::copySelected() {
    _remapSelection();
    const QList<Message> timeline = msgs.value(active());
    QStringList texts;
    for (qint64 i : sortedIndexes(composer.selectedIdx)) {
        // Messages without text, such as a bare picture, are skipped and add no blank line to the
        // copied text.
        if (i < 0 || i >= timeline.size() || !timeline[i].hasText()) continue;
        texts << _stripMentionLinks(*timeline[i].text);
    }
    platform::Clipboard::instance().setText(texts.join(QLatin1Char('\n')));
    composer.selecting = false;
    composer.selectedIdx.clear();
    composer._selectedKeys.clear();
    showToast(l10n::tr("Скопировано в буфер обмена"));
}

// Passes on the messages themselves, not their indexes, so later changes of the timeline do not
// affect the choice. The selection is not cleared here.
void AppState::forwardSelected() {
    _remapSelection();
    const auto timeline = msgs.constFind(active());
    if (timeline == msgs.cend()) return;
    QList<Message> chosen;
    for (qint64 i : sortedIndexes(composer.selectedIdx))
        if (i >= 0 && i < timeline->size()) chosen.append(timeline->at(i));
    if (chosen.isEmpty()) return;
    beginForward(chosen, active());
}

// ---- Date calendar ----------------------------------------------------------------------------

void AppState::openDateCalendar(const QString &day) {
    previews.dateCalendarDay = day;
    previews.dateCalendarOpen = true;
    notify();
}

void AppState::closeDateCalendar() {
    previews.dateCalendarOpen = false;
    notify();
}

// The target day may lie in pages not yet loaded, so the whole history is fetched before the jump
// is published. The day is taken by value because it is used after the wait.
QCoro::Task<> AppState::requestJumpToDate(QString day) {
    previews.dateCalendarOpen = false;
    const QString chat = active();
    if (hasMoreHistory(chat)) {
        QPointer self(this);
        // Announces the closed calendar before the load, so it does not stay open during the wait.
        notify();
        co_await _loadFullHistory(chat);
        // If another chat was opened meanwhile, the jump is dropped, as the day was chosen for the
        // chat left behind.
        if (!self || disposed || active() != chat) co_return;
    }
    previews.jumpDate = day;
    // The number changes with each request, so asking for the same day twice can be told from no
    // new request.
    ++previews.jumpDateSeq;
    notify();
}

// Deletes whole days of the open chat. There is no choice of scope as in deleteSelected: messages
// the user may delete on the server are deleted there, the others are hidden on this device.
void AppState::deleteMessagesForDays(const QSet<QString> &days) {
    const QString c = active();
    const auto timeline = msgs.constFind(c);
    if (timeline == msgs.cend()) return;
    const QList<Message> all = *timeline;
    QList<Message> kept;
    QList<Message> dropped;
    {
        // Days by the same rule as the separators: a dateless message belongs to the day above it.
        QString carried;
        QStringList dates;
        qsizetype leading = 0;
        for (const Message &m : all) {
            QString d = m.localDate();
            if (d.isEmpty()) d = carried;
            else carried = d;
            // Only messages above the first dated one are counted, since carried stays filled
            // after that.
            if (d.isEmpty()) ++leading;
            dates << d;
        }
        // Leading messages take the first known day: dates "", "", D1, "", D2 become D1, D1, D1,
        // D1, D2, so choosing D1 drops four messages. When no message has a date, leading equals
        // the size and today is used, which also avoids reading past the end.
        const QString first = leading < dates.size() ? dates[leading] : nowDate(_clock);
        for (qsizetype i = 0; i < leading; ++i) dates[i] = first;
        for (qsizetype i = 0; i < all.size(); ++i) (days.contains(dates[i]) ? dropped : kept).append(all[i]);
    }
    const quint64 action = ++composer._deleteActions;
    const Chat chat = activeChat();
    const bool others = _canDeleteOthersIn(chat);
    const QString me = _myUserId();
    // The timeline is shortened before the deletions run, so _deleteOneOf and what it calls
    // already see it without these messages.
    msgs[c] = kept;
    if (!_prefs().apply([&] {
            for (const Message &m : dropped) _deleteOneOf(c, m, ownMessage(m, me) || others, action);
        }))
        qCWarning(lcState) << "[AppState] the deletion is not on disk";
    _bumpMsgsOf(c);
    _recomputePreview(c);
    _scheduleHistorySnapshot(c);
    previews.dateCalendarOpen = false;
    showToast(_plural(dropped.size(), l10n::tr("сообщение удалено"), l10n::tr("сообщения удалено"),
                      l10n::tr("сообщений удалено")));
    notify();
}

void AppState::openChatPreview(const QString &chatId) {
    // History is requested only when the chat has no messages loaded; the open chat is not
    // changed.
    if (msgs.value(chatId).isEmpty()) _ensureHistory(chatId);
}
