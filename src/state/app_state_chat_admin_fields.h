#pragma once
// The fields of AppState's family "Chat administration and message actions" (see app_state_chat_admin_ops.inc for its
// operations). Each struct is one member of AppState; fields with a leading underscore belong to
// the family's operations: views read the public ones and write none.

#include "models/chat_admin.h"
#include "state/app_state_field_types.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

namespace appstate {

struct AdminFields {
    QString threadRootId;  // empty: none
    MemoKey _threadCountKey;
    qint64 _threadCount = 0;
    QSet<QString> _dismissedPins;  // chat and pin keys
    QHash<QString, ChatAdminState> adminStates;
    QHash<QString, qint64> _adminFetchTokens;  // chat id -> latest administration-state fetch
    qint64 _adminFetchSeq = 0;                 // source of those tokens
    QSet<QString> roleFetching;
    QHash<QString, QList<ChatMember>> members;
    QList<AdminActionEntry> recentActions;  // of the chat-info chat
    QList<ChatMember> _mentionCandidates;
    std::optional<std::pair<qint64, qint64>> _mentionRange;  // (start, end) in the composer text
    TimerRef _mentionTimer;                                  // 180 ms server member search delay
    std::optional<QString> chatInfoChatId;
    QString chatInfoView = QStringLiteral("info");
    std::optional<QString> adminEditMemberId;
};

}  // namespace appstate
