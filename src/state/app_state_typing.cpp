// AppState: the line under a conversation's title (typing, members, subscribers, presence) with
// the counted forms it uses, and the user's own typing and named chat actions sent to the others.

#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "state/guild_state.h"
#include "state/presence_state.h"
#include "state/typing_state.h"
#include "l10n/l10n.h"
#include "l10n/localizers.h"

#include <QSet>
#include <QTimer>

namespace {

// Plain typing is announced at most this often.
constexpr qint64 kTypingGapMs = 2000;
// A named action is repeated this often while it lasts.
constexpr int kChatActionRepeatMs = 2000;

}  // namespace

// Picks only the word form for a count. Russian goes by the last digit and the last two: 21 has a
// = 1, b = 21 and takes one, 22 takes few, while 11 and 12 fall to many because of their b. Other
// languages take one for exactly 1 and many otherwise, so few goes unused there.
QString AppState::plural(qint64 n, const QString &one, const QString &few, const QString &many) {
    const qint64 a = (n < 0 ? -n : n) % 10;
    const qint64 b = (n < 0 ? -n : n) % 100;
    const QString *form = &many;
    if (l10n::L10n::current().locale() == QLatin1String("ru")) {
        if (a == 1 && b != 11) form = &one;
        else if (a >= 2 && a <= 4 && (b < 12 || b > 14)) form = &few;
    } else if (n == 1) {
        form = &one;
    }
    // The forms double as translation keys, so callers pass them untranslated.
    return l10n::L10n::current().tr(*form);
}

QString AppState::_plural(qint64 n, const QString &one, const QString &few, const QString &many) {
    return QString::number(n) + QLatin1Char(' ') + plural(n, one, few, many);
}

std::optional<QString> AppState::typingLabelFor(const QString &chatId) const { return _typing->label(chatId); }

// Takes the first source that knows something: the chat's own count, the loaded member list, then
// the distinct senders among the loaded messages. The last is only a lower bound, and 0 means that
// nothing is known.
qint64 AppState::headerMemberCount(const Chat &chat) const {
    if (chat.memberCount > 0) return chat.memberCount;
    const qsizetype listed = admin.members.value(chat.id).size();
    if (listed > 0) return listed;
    QSet<QString> senders;
    for (const Message &m : msgs.value(chat.id))
        if (m.senderId && !m.senderId->isEmpty()) senders.insert(*m.senderId);
    return senders.size();
}

// The flag is true only for the typing line, which wins over all other texts. Guild channels,
// channels and direct chats are then tested in turn; what is left is a group.
std::pair<QString, bool> AppState::chatHeaderSubtitle(const Chat &chat) {
    if (const std::optional<QString> typingLine = typingLabelFor(chat.id)) return {*typingLine, true};
    const QString member = QStringLiteral("участник");
    const QString members2 = QStringLiteral("участника");
    const QString members5 = QStringLiteral("участников");
    if (!chat.guildId.isEmpty()) {
        const std::optional<Guild> guild = guilds().guildOfChannel(chat.id);
        return {_plural(guild ? guild->memberCount : headerMemberCount(chat), member, members2, members5), false};
    }
    if (chat.kind == QLatin1String("channel")) {
        return {_plural(headerMemberCount(chat), QStringLiteral("подписчик"), QStringLiteral("подписчика"),
                        QStringLiteral("подписчиков")),
                false};
    }
    if (!chat.group && chat.kind != QLatin1String("group")) {
        if (!chat.peerId.isEmpty()) {
            // Starts a background fetch unless the profile is cached or on its way. A ban can thus
            // be missing on the first call; _fetchUser notifies once the record is in.
            ensureUser(chat.peerId);
            const auto cached = paging.users.constFind(chat.peerId);
            if (cached != paging.users.constEnd() && cached->banned) return {l10n::tr("Аккаунт заблокирован"), false};
        }
        if (!chat.online) return {l10n::lastSeenLine(chat.status, chat.statusAt, _clock()), false};
        return {l10n::tr("в сети"), false};
    }
    QString line = _plural(headerMemberCount(chat), member, members2, members5);
    // Five members with two online give "5 участников, 2 в сети"; with nobody online the tail is
    // left out.
    if (chat.onlineCount >= 1)
        line += QStringLiteral(", ") + QString::number(chat.onlineCount) + QLatin1Char(' ') + l10n::tr("в сети");
    return {line, false};
}

void AppState::notifyTyping() {
    const qint64 now = _nowMs();
    // A send at 10000 ms silences keystrokes up to 11999; one at 12000 goes out again.
    if (composer._lastTypingSent && now - composer._lastTypingSent->toMSecsSinceEpoch() < kTypingGapMs) return;
    // Kept in UTC: reading a UTC time back costs no time-zone lookup on the next keystroke.
    composer._lastTypingSent = QDateTime::fromMSecsSinceEpoch(now, Qt::UTC);
    if (service && !openChat.activeChatId.isEmpty())
        _bg(QStringLiteral("sendTyping"), service->sendTyping(openChat.activeChatId, QString()));
}

void AppState::startChatAction(const QString &action, std::optional<QString> chatId) {
    if (action.isEmpty()) return;
    // Fixed here, so the repeats keep going to this chat after the user opens another.
    const QString target = chatId.value_or(openChat.activeChatId);
    composer._chatAction = action;
    if (service) _bg(QStringLiteral("sendTyping"), service->sendTyping(target, action));
    // Without this the old timer would go on repeating next to the new one. deleteLater also holds
    // when the call comes from that timer's own timeout.
    if (composer._chatActionTimer) {
        composer._chatActionTimer->stop();
        composer._chatActionTimer->deleteLater();
    }
    auto *timer = new QTimer(this);
    timer->setInterval(kChatActionRepeatMs);
    connect(timer, &QTimer::timeout, this, [this, target] {
        if (composer._chatAction.isEmpty() || !service) return;
        _bg(QStringLiteral("sendTyping"), service->sendTyping(target, composer._chatAction));
    });
    composer._chatActionTimer = timer;
    timer->start();
}

// Ends the repeats without sending anything; a second call finds no timer and does nothing.
void AppState::stopChatAction() {
    composer._chatAction.clear();
    if (composer._chatActionTimer) {
        composer._chatActionTimer->stop();
        composer._chatActionTimer->deleteLater();
        composer._chatActionTimer = nullptr;
    }
}
