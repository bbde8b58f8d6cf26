// AppState: the new-poll dialog, posting a poll into the open chat, voting (shown at once and
// rolled back exactly on a refusal), new options and closing (both wait for the server).
// No message object is shared across a wait: each operation keeps the chat it started in and
// finds its message there again by id, else by view key.

#include "l10n/l10n.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/message_live_state.h"
#include "util/log.h"

#include <QHash>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// The poll's send step: the text is empty, the poll goes whole. `accepted` tells the caller
// whether the server stored it, which the publisher does not report.
QCoro::Task<std::optional<Message>> sendPollMessage(TolvarService *facade, QString chatId, PollData poll,
                                                    bool hideSignature, std::shared_ptr<bool> accepted) {
    // An exception becomes an empty answer here, so the publisher sees one kind of failure.
    // `accepted` turns true just for an answer with a non-empty id.
    SendTextOptions options;
    options.poll = std::move(poll);
    options.hideChannelSignature = hideSignature;
    std::optional<Message> answer;
    try {
        answer = co_await facade->sendText(chatId, QString(), options);
    } catch (const std::exception &e) {
        qCWarning(lcState) << "poll send failed:" << e.what();
        answer.reset();
    }
    *accepted = answer && answer->id && !answer->id->isEmpty();
    co_return answer;
}

// What a vote changes, kept per option id so that a refusal puts back exactly what was shown.
struct VoteMemo {
    QHash<QString, std::pair<bool, qint64>> options;  // id -> (me, votes)
    qint64 totalVoters = 0;
};

// `iVoted` is not kept, because `restore` works it out again from the marks.
VoteMemo remember(const PollData &poll) {
    VoteMemo memo;
    memo.totalVoters = poll.totalVoters;
    for (const PollOption &o : poll.options) memo.options.insert(o.id, {o.me, o.votes});
    return memo;
}

void restore(PollData &poll, const VoteMemo &memo) {
    bool voted = false;
    for (PollOption &o : poll.options) {
        // An option missing from the memo, such as one added while the vote was under way, ends
        // with no mark and no votes.
        const auto saved = memo.options.value(o.id, {false, 0});
        o.me = saved.first;
        o.votes = saved.second;
        voted = voted || o.me;
    }
    poll.totalVoters = memo.totalVoters;
    poll.iVoted = voted;
}

// The vote of the user becomes `chosen`: counts move with the user's own marks only.
void applyLocalVote(PollData &poll, const QStringList &chosen) {
    // Read before the loop, since the total moves only when the user goes from no vote to some
    // vote or back. With A chosen at 3 votes, B at 2 and 5 voters, switching to B gives 2 and 3
    // with 5 voters; clearing the vote instead leaves A at 2 and 4 voters.
    const bool hadVoted = poll.iVoted;
    bool nowVoted = false;
    for (PollOption &o : poll.options) {
        const bool pick = chosen.contains(o.id);
        if (o.me && !pick) {
            // The floor of zero covers a count that does not yet include the user's own mark.
            o.votes = std::max<qint64>(0, o.votes - 1);
            o.me = false;
        } else if (!o.me && pick) {
            o.votes += 1;
            o.me = true;
        }
        nowVoted = nowVoted || o.me;
    }
    if (!hadVoted && nowVoted) poll.totalVoters += 1;
    else if (hadVoted && !nowVoted && poll.totalVoters > 0) poll.totalVoters -= 1;
    poll.iVoted = nowVoted;
}

}  // namespace

// The pointer leads into `msgs` and may dangle once the timeline changes, so callers look the
// message up again after every wait. Null means that the chat, the message or its poll is gone.
Message *AppState::_pollMessageIn(const QString &chatId, const Message &m) {
    const auto timeline = msgs.find(chatId);
    if (timeline == msgs.end()) return nullptr;
    const QString id = m.id.value_or(QString());
    const QString key = m.viewKey();
    for (Message &candidate : *timeline) {
        // With an id the view key is not consulted; without one the view key is the only way to
        // recognise the message.
        const bool same = !id.isEmpty() ? candidate.id.value_or(QString()) == id : candidate.viewKey() == key;
        if (same) return candidate.poll ? &candidate : nullptr;
    }
    return nullptr;
}

namespace {

// Listeners are addressed by chat and message id, or by the view key while there is no id, the
// same order as in the lookup.
void signalPoll(AppState &state, const QString &chatId, const Message &m) {
    state.messageLive().notifyKey({chatId, m.id.value_or(m.viewKey())}, MessageLiveState::Poll);
}

}  // namespace

void AppState::openNewPoll() {
    hideIme();
    composer.attachMenuOpen = false;
    mediaSend.newPollOpen = true;
    notify();
}

void AppState::closeNewPoll() {
    // Returning early spares a redraw when there is neither an open dialog nor kept input.
    if (!mediaSend.newPollOpen && !newPollRefill) return;
    mediaSend.newPollOpen = false;
    newPollRefill.reset();
    notify();
}

// Closes the dialog at once and publishes the poll. If the server does not accept it, the dialog
// opens again with the same data.
QCoro::Task<> AppState::sendPoll(PollData data) {
    if (_rejectIfCannotPost()) co_return;
    // Must come before the chat id is read, so that the poll goes to the promoted chat and not to
    // the draft.
    _promoteDraftChat();
    const QString chatId = openChat.activeChatId;
    Message m;
    m.out = true;
    m.hideChannelSignature = hideChannelSignature(chatId);
    m.poll = data;
    m.time = nowTime(_clock);
    m.date = nowDate(_clock);
    m.timeUnix = nowUnix(_clock);
    mediaSend.newPollOpen = false;
    newPollRefill.reset();
    notify();

    QPointer self(this);
    const AccountMark mark = _accountMark();
    // Shared between this coroutine and the sender, which may run after a suspension; it is the
    // one sign here that the server stored the poll.
    auto accepted = std::make_shared<bool>(false);
    const bool hideSignature = m.hideChannelSignature;
    // Everything is captured by value, so the sender depends on neither this object nor the local
    // variables.
    RichSender sender = [chatId, data, hideSignature, accepted](TolvarService &facade, std::function<bool()>) {
        return sendPollMessage(&facade, chatId, data, hideSignature, accepted);
    };
    // Noted before the wait: without a service nothing was refused, and the dialog must not
    // reopen.
    const bool hadFacade = service != nullptr;
    co_await _publishRichMessage(chatId, m, std::move(sender));
    // The data comes back only for the same account, in the same chat and with no newer dialog
    // open, so it cannot overwrite a poll being typed now.
    if (!self || !hadFacade || *accepted || !_sameAccount(mark)) co_return;
    // The publisher has toasted the failure; what was typed comes back so it can be sent again.
    if (openChat.activeChatId != chatId || mediaSend.newPollOpen) co_return;
    newPollRefill = data;
    mediaSend.newPollOpen = true;
    notify();
}

// Shows the vote first, then sends it. The server's result replaces the local counts, and a
// failure restores the memo.
QCoro::Task<> AppState::votePoll(Message m, QStringList optionIds) {
    const QString chatId = openChat.activeChatId;
    Message *live = _pollMessageIn(chatId, m);
    if (!live) co_return;
    PollData &poll = *live->poll;
    if (poll.isClosed(_nowMs())) co_return;
    // A vote that is final cannot be changed to other options. An empty choice passes this check,
    // as it withdraws the vote.
    if (poll.iVoted && (poll.quiz || !poll.allowRevote) && !optionIds.isEmpty()) co_return;
    // Must be taken before the local vote is applied, or a refusal would restore the changed
    // counts.
    const VoteMemo memo = remember(poll);
    applyLocalVote(poll, optionIds);
    // A copy that survives the wait. `live` and `poll` point into the timeline and must not be
    // used after it.
    const Message shown = *live;
    _scheduleHistorySnapshot(chatId);
    signalPoll(*this, chatId, shown);
    // A message the server does not know yet, or a missing service, leaves the vote as a local
    // change.
    if (!shown.id || shown.id->isEmpty() || !service) co_return;

    QPointer self(this);
    const AccountMark mark = _accountMark();
    std::optional<PollData> result;
    try {
        result = co_await service->votePoll(chatId, *shown.id, optionIds);
    } catch (const std::exception &e) {
        qCWarning(lcState) << "vote failed:" << e.what();
        result.reset();
    }
    // After a change of account the answer belongs to someone else's data, so neither counts nor a
    // toast appear.
    if (!self || !_sameAccount(mark)) co_return;
    live = _pollMessageIn(chatId, shown);
    if (!live) co_return;
    if (result) {
        live->poll->applyUpdate(*result, false);
    } else {
        restore(*live->poll, memo);
        showToast(l10n::tr("Не удалось проголосовать"));
    }
    _scheduleHistorySnapshot(chatId);
    signalPoll(*this, chatId, *live);
}

QCoro::Task<> AppState::addPollOption(Message m, QString text) {
    const QString chatId = openChat.activeChatId;
    const Message *live = _pollMessageIn(chatId, m);
    if (!live || !live->id || live->id->isEmpty() || !service) co_return;
    // Keeps the id and view key for the second lookup. Nothing is shown in advance, so a failure
    // needs no rollback.
    const Message asked = *live;
    QPointer self(this);
    const AccountMark mark = _accountMark();
    std::optional<PollData> result;
    try {
        result = co_await service->addPollOption(chatId, *asked.id, text);
    } catch (const std::exception &e) {
        qCWarning(lcState) << "adding an option failed:" << e.what();
        result.reset();
    }
    if (!self || !_sameAccount(mark)) co_return;
    // Checked before the message is looked up, so the user learns of the failure even if the
    // message has gone meanwhile.
    if (!result) {
        showToast(l10n::tr("Не удалось добавить вариант"));
        co_return;
    }
    Message *now = _pollMessageIn(chatId, asked);
    if (!now) co_return;
    now->poll->applyUpdate(*result, false);
    _scheduleHistorySnapshot(chatId);
    signalPoll(*this, chatId, *now);
}

QCoro::Task<> AppState::closePollMsg(Message m) {
    const QString chatId = openChat.activeChatId;
    Message *live = _pollMessageIn(chatId, m);
    if (!live) co_return;
    // With no server copy to close, the mark is set locally and nothing is awaited.
    if (!live->id || live->id->isEmpty() || !service) {
        live->poll->closed = true;
        _scheduleHistorySnapshot(chatId);
        signalPoll(*this, chatId, *live);
        co_return;
    }
    const Message asked = *live;
    QPointer self(this);
    const AccountMark mark = _accountMark();
    std::optional<PollData> result;
    try {
        result = co_await service->closePoll(chatId, *asked.id);
    } catch (const std::exception &e) {
        qCWarning(lcState) << "closing a poll failed:" << e.what();
        result.reset();
    }
    if (!self || !_sameAccount(mark)) co_return;
    if (!result) {
        showToast(l10n::tr("Не удалось завершить опрос"));
        co_return;
    }
    // The earlier pointer may be stale after the wait, so the message is found again before the
    // server's state is applied.
    live = _pollMessageIn(chatId, asked);
    if (!live) co_return;
    live->poll->applyUpdate(*result, false);
    _scheduleHistorySnapshot(chatId);
    signalPoll(*this, chatId, *live);
}
