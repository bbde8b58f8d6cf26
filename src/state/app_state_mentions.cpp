// Part of AppState: the mention suggestions of the composer (see app_state.h).

#include "state/app_state.h"

#include "services/tolvar_service.h"
#include "util/log.h"

#include <QTimer>

namespace {

// Each new query restarts this wait, so fast typing leads to one server search after the pause and
// not one per letter.
constexpr int kMentionSearchDelayMs = 180;
constexpr qsizetype kMaxMentionCandidates = 8;

QString withoutFirstAt(const QString &handle) { return handle.startsWith(QLatin1Char('@')) ? handle.mid(1) : handle; }

}  // namespace

// Gathers chat members first and then the authors of loaded messages, so a member's entry beats
// one built from a message. An empty query lets everyone through; otherwise name or username must
// contain it, ignoring case.
QList<ChatMember> AppState::_localMentionPool(const QString &chatId, const QString &query) const {
    const QString q = query.toLower();
    QList<ChatMember> pool;
    QSet<QString> seen;
    auto consider = [&](const ChatMember &candidate) {
        if (candidate.id.isEmpty() || seen.contains(candidate.id)) return;
        // The first occurrence of a user wins, also when the query leaves it out.
        seen.insert(candidate.id);
        if (!q.isEmpty() && !candidate.name.toLower().contains(q) && !candidate.username.toLower().contains(q)) return;
        pool.append(candidate);
    };
    for (const ChatMember &member : admin.members.value(chatId)) consider(member);
    const auto timeline = msgs.constFind(chatId);
    if (timeline != msgs.constEnd()) {
        for (const Message &m : *timeline) {
            if (!m.senderId || m.senderId->isEmpty()) continue;
            if (seen.contains(*m.senderId)) continue;
            ChatMember author;
            author.id = *m.senderId;
            author.role = QStringLiteral("member");
            const auto user = paging.users.constFind(author.id);
            if (user != paging.users.constEnd()) {
                author.name = user->name;
                author.avatar = user->avatar;
                author.initials = user->initials;
                author.avatarUrl = user->avatarUrl;
                author.username = user->username;
            }
            // An author who is not among the loaded users can still be suggested, under the sender
            // name of the message.
            if (author.name.isEmpty()) author.name = m.sender.value_or(QString());
            consider(author);
        }
    }
    return pool;
}

QList<ChatMember> AppState::mentionCandidates(const QString &chatId, const QList<ChatMember> &pool) const {
    // You are left out of the suggestions in saved messages, in one-to-one chats and in chats that
    // cannot be looked up; groups, channels and "guild_" kinds keep you in.
    bool dropSelf = true;
    if (!isSaved(chatId)) {
        if (const std::optional<Chat> chat = _lookupChat(chatId)) {
            dropSelf = !(chat->group || chat->kind == QLatin1String("channel") ||
                         chat->kind == QLatin1String("group") || chat->kind.startsWith(QLatin1String("guild_")));
        }
    }
    const QString me = _signedInUserId();
    QList<ChatMember> out;
    QSet<QString> seen;
    for (const ChatMember &candidate : pool) {
        if (candidate.id.isEmpty() || seen.contains(candidate.id)) continue;
        if (dropSelf && !me.isEmpty() && candidate.id == me) continue;
        seen.insert(candidate.id);
        out.append(candidate);
        // The cap counts accepted entries only, and pool order decides who gets a place. Local
        // people come before server results, which fill what is left of the eight.
        if (out.size() >= kMaxMentionCandidates) break;
    }
    return out;
}

// Closes the list once the query is exactly one candidate's username, as there is nothing left to
// choose. If two candidates share that handle, the list stays open.
void AppState::_hideExactMention(const QString &query) {
    if (query.isEmpty() || admin._mentionCandidates.isEmpty()) return;
    const QString q = query.toLower();
    int exact = 0;
    for (const ChatMember &candidate : admin._mentionCandidates) {
        const QString handle = withoutFirstAt(candidate.username).toLower();
        if (!handle.isEmpty() && handle == q) ++exact;
    }
    if (exact == 1) admin._mentionCandidates.clear();
}

void AppState::updateMentionQuery(const QString &query, qint64 start, qint64 end) {
    const QString chatId = openChat.activeChatId;
    const std::pair<qint64, qint64> range{start, end};
    admin._mentionRange = range;
    // The number taken here travels with the delayed search; a later query or clearMentions raises
    // the counter and so makes its answer void.
    const qint64 generation = ++_mentionGeneration;
    admin._mentionCandidates = mentionCandidates(chatId, _localMentionPool(chatId, query));
    _hideExactMention(query);
    notify();

    if (!admin._mentionTimer) {
        auto *timer = new QTimer(this);
        timer->setSingleShot(true);
        admin._mentionTimer = timer;
    }
    QTimer *timer = admin._mentionTimer;
    timer->stop();
    // The timer is reused, so the connection of the previous query must go, or one timeout would
    // also start the old search.
    QObject::disconnect(timer, &QTimer::timeout, this, nullptr);
    connect(timer, &QTimer::timeout, this, [this, chatId, query, range, generation] {
        // The chat may have been switched or the service dropped during the delay.
        if (disposed || !service || openChat.activeChatId != chatId) return;
        _searchMentionMembers(chatId, query, range, generation);
    });
    timer->start(kMentionSearchDelayMs);
}

QCoro::Task<> AppState::_searchMentionMembers(QString chatId, QString query, std::pair<qint64, qint64> range,
                                              qint64 generation) {
    QPointer<AppState> self(this);
    const AccountMark mark = _accountMark();
    std::optional<QList<ChatMember>> answer;
    try {
        answer = co_await service->getChatMembers(chatId, query, QStringLiteral("all"));
    } catch (...) {
        // A failed search leaves the local suggestions on screen.
        qCWarning(lcState) << "mention member search failed";
        co_return;
    }
    if (!self || !_sameAccount(mark)) co_return;
    // Only the request that is still current lands: the same chat, nothing cleared or typed since,
    // and the range it was asked for. A late answer would otherwise bring back a closed list.
    if (generation != _mentionGeneration || openChat.activeChatId != chatId || admin._mentionRange != range) co_return;
    if (!answer || answer->isEmpty()) co_return;
    // The local pool is built again, because messages or members may have arrived since the
    // request. An empty answer has already returned above and keeps the present list.
    QList<ChatMember> pool = _localMentionPool(chatId, query);
    pool.append(*answer);
    admin._mentionCandidates = mentionCandidates(chatId, pool);
    _hideExactMention(query);
    notify();
}

void AppState::clearMentions() {
    // Raised even when nothing is shown, so a search still under way cannot open the list again.
    ++_mentionGeneration;
    if (admin._mentionCandidates.isEmpty() && !admin._mentionRange) return;
    if (admin._mentionTimer) admin._mentionTimer->stop();
    admin._mentionCandidates.clear();
    admin._mentionRange.reset();
    notify();
}

// Returns the new text and caret. For "hi @an" with range 4 to 6, start steps back to 3 over the
// "@", and the handle "anna" gives "hi @anna " with the caret at 3 + 6 = 9. With a missing or
// unfitting range the text comes back unchanged, with the caret at its end.
std::pair<QString, qint64> AppState::applyMention(const ChatMember &member, const QString &text) {
    std::pair<QString, qint64> out{text, text.size()};
    if (const auto range = admin._mentionRange) {
        qint64 start = range->first;
        const qint64 end = range->second;
        if (start >= 0 && start <= end && end <= text.size()) {
            const QString ins = QLatin1Char('@') + mentionInsertHandle(member) + QLatin1Char(' ');
            while (start > 0 && text.at(start - 1) == QLatin1Char('@')) --start;
            QString next = text;
            next.replace(start, end - start, ins);
            qint64 removed = 0;
            // Doubled signs arise when the handle itself begins with "@". Each one removed is
            // counted, as it moves the caret one place left.
            while (start + 1 < next.size() && next.at(start) == QLatin1Char('@') &&
                   next.at(start + 1) == QLatin1Char('@')) {
                next.remove(start, 1);
                ++removed;
            }
            // The caret stays right after the inserted blank.
            out = {next, start + ins.size() - removed};
        }
    }
    clearMentions();
    return out;
}
