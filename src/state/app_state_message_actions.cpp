// The single-message actions of the message menu: the user's one reaction, editing, pinning and
// unpinning, deleting one message behind its 620 ms animation, and the copies. Reactions,
// unpins and server deletions are fire-and-forget; a refused pin rolls back.

#include "state/app_state.h"

#include "l10n/l10n.h"
#include "platform/clipboard/clipboard.h"
#include "services/save_attachment.h"
#include "services/tolvar_service.h"
#include "state/app_state_background.h"
#include "state/completion.h"
#include "state/message_live_state.h"
#include "state/playback_service.h"
#include "util/identity.h"
#include "util/log.h"
#include "util/tolvar_links.h"

#include <QPointer>
#include <QTimer>

namespace {

// The 20 ms beyond the animation keep the message in its timeline until the animation has ended;
// _finishDeletion removes it only when the timer fires.
constexpr int kSnapMs = 620;  // the bubble's delete animation runs 600 ms of it

// The untranslated source text, used as the key for l10n::tr. dropMine also searches for it as it
// stands, since a list of names may hold it untranslated.
const QString &you() {
    static const QString name = QStringLiteral("Вы");
    return name;
}

// The user leaves reaction `r`: one less, no longer marked, the first "Вы" out of its names.
void dropMine(Reaction &r) {
    // The count may reach 0 here and the entry stays in the list, so callers run dropEmpty
    // afterwards.
    r.n -= 1;
    r.me = false;
    const QString me = l10n::tr(you());
    qsizetype at = r.who.indexOf(me);
    // The translated name is tried first and the untranslated one only if that is absent, so one
    // call takes out one name at most.
    if (at < 0) at = r.who.indexOf(you());
    if (at >= 0) r.who.removeAt(at);
}

// Removal shifts the list and invalidates iterators into it, so a caller must search again before
// using an entry it found earlier.
void dropEmpty(QList<Reaction> &reacts) {
    reacts.removeIf([](const Reaction &r) { return r.n < 1; });
}

// The message `m` of a timeline as it stands now: by id, else by client key, else by view key.
qsizetype findAgain(const QList<Message> &timeline, const Message &m) {
    // The scan runs from the end, so if several entries match, the last one is returned.
    for (qsizetype i = timeline.size() - 1; i >= 0; --i) {
        const Message &t = timeline[i];
        // What `m` carries decides the comparison, with no fallback to the next kind: a message
        // with an id is matched by id alone. One copied before it had an id is matched by client
        // key, which still finds it after the timeline entry has received an id.
        if (m.id && !m.id->isEmpty()) {
            if (t.id == m.id) return i;
        } else if (m.clientKey && !m.clientKey->isEmpty()) {
            if (t.clientKey && *t.clientKey == *m.clientKey) return i;
        } else if (t.viewKey() == m.viewKey()) {
            return i;
        }
    }
    return -1;
}

}  // namespace

// ---- Reactions ---------------------------------------------------------------------------------

void AppState::addReaction(const QString &chatId, qint64 index, const QString &emoji) {
    // An unknown chat or an index outside the timeline changes nothing.
    const auto timeline = msgs.find(chatId);
    if (timeline == msgs.end() || index < 0 || index >= timeline->size()) return;
    const QString c = canonReactionEmoji(emoji);
    if (c.isEmpty()) return;
    Message &m = (*timeline)[index];
    // The changes are made on a copy and written back in one step once the list is complete.
    QList<Reaction> reacts = m.reacts;
    // Both sides are compared in canonical form, so two spellings of one emoji count as the same
    // reaction.
    const auto found =
        std::find_if(reacts.begin(), reacts.end(), [&c](const Reaction &r) { return canonReactionEmoji(r.e) == c; });
    QString report;
    if (found != reacts.end() && found->me) {
        report = found->e;  // the server takes the current emoji sent again as its removal
        // `report` had to be read first: dropEmpty may erase the entry that `found` points to.
        dropMine(*found);
        dropEmpty(reacts);
    } else {
        // A user holds one reaction, so choosing another takes back the old one. With a heart at 1
        // (mine) and a thumb at 3, tapping the thumb brings the heart to 0, dropEmpty removes it,
        // and the thumb goes to 4.
        for (Reaction &r : reacts) {
            if (r.me && canonReactionEmoji(r.e) != c) dropMine(r);
        }
        dropEmpty(reacts);
        // dropEmpty may have moved the entries, so `found` can no longer be used and the search is
        // repeated.
        const auto again = std::find_if(reacts.begin(), reacts.end(),
                                        [&c](const Reaction &r) { return canonReactionEmoji(r.e) == c; });
        const QString me = l10n::tr(you());
        if (again == reacts.end()) {
            reacts.append(Reaction{.e = c, .n = 1, .me = true, .who = {me}});
        } else {
            again->n += 1;
            again->me = true;
            // The user's name goes first, and is not added a second time if the list already has
            // it.
            if (!again->who.contains(me)) again->who.prepend(me);
        }
        report = c;
    }
    m.reacts = reacts;
    // Only a message with an id can be reported to the server. Without one the reaction stays
    // local, and the row is announced by its view key instead.
    if (m.id && !m.id->isEmpty()) {
        messageLive().notifyKey({chatId, *m.id}, MessageLiveState::Reactions);
        if (service) {
            // Reports of one message wait for each other, so the server applies taps in tap order.
            const QString chain = chatId + QLatin1Char('|') + *m.id;
            QPointer<Completion> previous = _reactChains.value(chain);
            QPointer<Completion> step = new Completion(false, this);
            // The step becomes the tail before the coroutine starts. A QCoro task runs at once up
            // to its first suspension, and _runReaction removes the tail when it ends, so
            // inserting afterwards could leave a finished step in the map.
            _reactChains.insert(chain, step);
            _runReaction(chatId, *m.id, report, previous, step);
        }
    } else {
        notifyTimeline({chatId, {m.viewKey()}, TimelineChange::Edited});
    }
    composer.ctxMenu.reset();
    _scheduleHistorySnapshot(chatId);
    notify();
}

// The strings are taken by value because the coroutine outlives the call: references to the
// caller's locals would dangle after the first suspension.
QCoro::Task<> AppState::_runReaction(QString chatId, QString messageId, QString emoji, QPointer<Completion> previous,
                                     QPointer<Completion> step) {
    QPointer self(this);
    // Noted before the wait, so a tap that was queued under one account is not sent after a switch
    // to another.
    const AccountMark mark = _accountMark();
    try {
        co_await Completion::wait(previous);
        // `self` must be tested first: the state may have been destroyed during the wait, and the
        // conditions after it read its members.
        if (self && !self->disposed && _sameAccount(mark) && service)
            co_await service->reactMessage(chatId, messageId, emoji);
    } catch (...) {
        qCWarning(lcState).noquote() << "[AppState] reactMessage failed:"
                                     << appstate::failureText(std::current_exception());
    }
    // This stands after the catch so that a failed report also releases the next one; otherwise
    // later taps on the message would wait for good.
    if (step) {
        step->complete();
        step->deleteLater();
    }
    if (!self) co_return;
    const QString chain = chatId + QLatin1Char('|') + messageId;
    const auto tail = _reactChains.constFind(chain);
    // Only the last step clears the entry. With taps A and B, A ends while the tail is B and
    // leaves it; B then finds itself as the tail and removes it.
    if (tail != _reactChains.constEnd() && (tail->isNull() || tail->data() == step.data())) _reactChains.remove(chain);
}

// ---- The context menu of a chat ------------------------------------------------------------------

void AppState::openChatCtx(const QString &chatId, QPointF globalPos) {
    // A chat menu belongs to no message, hence index -1 and an empty view key.
    composer.ctxMenu = CtxMenu{.kind = QStringLiteral("chat"),
                               .x = globalPos.x(),
                               .y = globalPos.y(),
                               .msgIndex = -1,
                               .chatId = chatId,
                               .outgoing = false,
                               .viewKey = {}};
    notify();
}

// Requires an open menu, as ctxMenu is dereferenced at once. The view key identifies the message;
// the index is only its last known place and is corrected here.
void AppState::_remapCtxMenu() {
    CtxMenu &menu = *composer.ctxMenu;
    const auto timeline = msgs.constFind(active());
    if (timeline == msgs.cend()) {
        menu.msgIndex = -1;
        menu.viewKey.clear();
        return;
    }
    const qsizetype n = timeline->size();
    const qint64 at = menu.msgIndex;
    if (at >= 0 && at < n && (*timeline)[at].viewKey() == menu.viewKey) return;
    // A page merged above or a message left: look outward from the old place, where it most
    // likely is.
    const qint64 from = std::clamp<qint64>(at, 0, std::max<qint64>(0, n - 1));
    // With n = 5 and from = 3 the places tried are 3, 4, 2, 1, 0. At equal distance the later
    // message is tried first.
    for (qint64 d = 0; d < n; ++d) {
        for (const qint64 i : {from + d, from - d}) {
            if (i >= 0 && i < n && (*timeline)[i].viewKey() == menu.viewKey) {
                menu.msgIndex = i;
                return;
            }
        }
        // Both directions have left the timeline, so larger distances cannot match either.
        if (from + d >= n && from - d < 0) break;
    }
    // The message has gone: the menu shows nothing and no row acts on another message.
    menu.msgIndex = -1;
    menu.viewKey.clear();
}

// ---- Editing -------------------------------------------------------------------------------------

void AppState::editMessage(qint64 index) {
    const QString c = active();
    const auto timeline = msgs.constFind(c);
    if (timeline == msgs.cend() || index < 0 || index >= timeline->size()) return;
    // A copy, so the calls below can change the timeline without affecting it.
    const Message m = (*timeline)[index];
    const QString me = _myUserId();
    // An empty user id must not count as a match, or a message with an empty sender id would pass
    // as the user's own.
    if (!(m.out || (m.senderId && !me.isEmpty() && *m.senderId == me))) return;
    openChat.editing = Editing{.chatId = c, .messageId = m.id, .index = index};
    draft(m.text.value_or(QString()));
    // The composer now holds an edit, so a reply quote begun in this chat is discarded.
    openChat.replyQuotes.remove(c);
    composer.ctxMenu.reset();
    notify();
    requestComposerFocus();
}

// ---- Pins ----------------------------------------------------------------------------------------

QCoro::Task<> AppState::pinMessage(qint64 index) {
    const QString c = active();
    const auto timeline = msgs.constFind(c);
    if (timeline == msgs.cend() || index < 0 || index >= timeline->size()) co_return;
    const Message m = (*timeline)[index];
    // The earlier pin and unpin mark are kept for the rollback. take() also removes the mark at
    // once, so it does not stand beside the new pin while the request runs.
    const std::optional<ReplyQuote> previousPin =
        openChat.localPins.contains(c) ? std::optional(openChat.localPins.value(c)) : std::nullopt;
    const std::optional<QString> previousMark =
        openChat._unpinMarks.contains(c) ? std::optional(openChat._unpinMarks.take(c)) : std::nullopt;
    openChat.localPins.insert(
        c, ReplyQuote{.name = _replyAuthorNameForWire(m), .text = _msgPreview(m), .msgId = m.id.value_or(QString())});
    closeCtx();
    showToast(l10n::tr("Сообщение закреплено"));
    notify();
    // Without an id or a service nothing can be sent, and the pin stays on this device only.
    if (!m.id || m.id->isEmpty() || !service) co_return;
    QPointer self(this);
    const bool saved = co_await _mutate(QStringLiteral("pinMessage"), service->pinMessage(c, *m.id));
    // `self` comes first because the state may be gone after the await; only then may members be
    // touched.
    if (!self || self->disposed || saved) co_return;
    // If the chat had no local pin before, rolling back means removing the entry rather than
    // storing an empty quote.
    if (previousPin) openChat.localPins.insert(c, *previousPin);
    else openChat.localPins.remove(c);
    if (previousMark) openChat._unpinMarks.insert(c, *previousMark);
    notify();
}

void AppState::unpin() {
    const QString c = active();
    if (c.isEmpty()) return;
    // Read before the local pin is removed, so that the mark names the pin in force when the user
    // unpinned.
    const QString p = effectivePinId(c);
    if (!p.isEmpty()) openChat._unpinMarks.insert(c, p);
    openChat.localPins.remove(c);
    composer.ctxMenu.reset();
    if (service) _bg(QStringLiteral("unpinMessage"), service->unpinMessage(c));
    showToast(l10n::tr("Сообщение откреплено"));
    notify();
}

// ---- Deleting one message --------------------------------------------------------------------------

void AppState::_deleteMessageAt(qint64 index, bool forAll) {
    const QString c = active();
    const auto timeline = msgs.constFind(c);
    if (timeline == msgs.cend() || index < 0 || index >= timeline->size()) return;
    const Message m = (*timeline)[index];
    // The key marks the row in snappingKeys during the animation. It is worked out once and handed
    // on to _finishDeletion, because the index or the id may have changed by then and the same key
    // must be removed.
    const QString key = m.id && !m.id->isEmpty() ? *m.id : QStringLiteral("idx:") + QString::number(index);
    // Decided now, while the chat is still the active one; the user may open another before the
    // timer fires.
    const bool allowed = forAll && canIDelete(m, activeChat());
    if (hasPlayback() && playback().isCurrent(m)) {
        qCInfo(lcState).noquote() << "[Delete] Stopping playback for deleted message: " + m.id.value_or(QString());
        playback().stop();
    }
    // A local text still waiting in the queue must not start its send during the animation.
    if (!m.id && m.clientKey && !m.clientKey->isEmpty() && !outboxState._outboxSending.contains(*m.clientKey))
        _outboxDrop(*m.clientKey);
    composer.ctxMenu.reset();
    snappingKeys.insert(key);
    notify();
    showToast(forAll ? l10n::tr("Сообщение удалено") : l10n::tr("Сообщение удалено у вас"));
    // One timer per deletion, a child of the state: it dies with the window and finds its
    // message again when it fires, so messages added or removed meanwhile shift nothing.
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(kSnapMs);
    // The captures are copies, since the locals are gone when the timer fires.
    connect(timer, &QTimer::timeout, this, [this, timer, c, m, key, allowed] {
        // deleteLater rather than delete: this lambda is still running, and _finishDeletion takes
        // references to the values it holds.
        timer->deleteLater();
        _finishDeletion(c, m, key, allowed);
    });
    timer->start();
}

void AppState::_finishDeletion(const QString &chatId, const Message &m, const QString &key, bool allowed) {
    if (disposed) return;
    // Stays the copy from the tap if the message has already left the timeline; the deletion below
    // still goes ahead with it.
    Message now = m;
    const auto timeline = msgs.find(chatId);
    if (timeline != msgs.end()) {
        const qsizetype at = findAgain(*timeline, m);
        if (at >= 0) {
            now = (*timeline)[at];  // a send confirmed meanwhile brought its id
            timeline->removeAt(at);
            // Quotes refer to their message by id, so one without an id has none to redact.
            if (now.id && !now.id->isEmpty()) _redactQuotesOf(chatId, *now.id);
            _bumpMsgsOf(chatId);
            notifyTimeline({chatId, {now.viewKey()}, TimelineChange::Removed});
            _recomputePreview(chatId);
            _scheduleHistorySnapshot(chatId);
        }
    }
    // Done whether or not the message was found, so no key is left marked as animating.
    snappingKeys.remove(key);
    // The counter is raised before the call, giving each deletion its own number.
    _deleteOneOf(chatId, now, allowed, ++composer._deleteActions);
    notify();
}

// ---- Copies --------------------------------------------------------------------------------------

QString AppState::_stripMentionLinks(const QString &text) { return stripMentionLinks(text); }

void AppState::copyMessage(qint64 index) {
    closeCtx();
    const QList<Message> timeline = msgs.value(active());
    const QString text = index >= 0 && index < timeline.size() ? timeline[index].text.value_or(QString()) : QString();
    platform::Clipboard::instance().setText(_stripMentionLinks(text));
    showToast(l10n::tr("Текст скопирован"));
}

void AppState::copySelectedText(const QString &text) {
    closeCtx();
    // A selection of blanks leaves the clipboard as it was, but the selection is still cleared
    // below.
    if (!text.trimmed().isEmpty()) {
        platform::Clipboard::instance().setText(_stripMentionLinks(text));
        showToast(l10n::tr("Скопировано в буфер обмена"));
    }
    composer.msgTextSelection.reset();
    notify();
}

void AppState::copyProfileLink(const QString &handle) {
    const QString bare = bareHandle(handle);
    // Nothing is left to copy, so the clipboard stays unchanged and no toast claims otherwise.
    if (bare.isEmpty()) return;
    platform::Clipboard::instance().setText(QLatin1Char('@') + bare);
    showToast(l10n::tr("Имя скопировано"));
}

// ---- Saving attachments -------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> AppState::saveWindowsAttachment(QByteArray bytes, QString title, QString name) {
    // The dialog outlives this state: it is the environment's or the desktop's.
    return ::saveWindowsAttachment(std::move(bytes), std::move(title), std::move(name), _env.saveDialog);
}
