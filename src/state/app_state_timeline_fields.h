#pragma once
// The fields of AppState's family "The timeline" (see app_state_timeline_ops.inc for its
// operations). Each struct is one member of AppState; fields with a leading underscore belong to
// the family's operations: views read the public ones and write none.

#include "models/chat.h"
#include "models/chat_admin.h"
#include "models/lookup.h"
#include "models/reply_quote.h"
#include "state/app_state_field_types.h"
#include "state/app_state_records.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class Completion;

namespace appstate {

struct SentText {
    QString text;
    qint64 atMs = 0;  // epoch ms
};

struct OpenChatFields {
    QHash<QString, ReplyQuote> localPins;   // chat id -> pinned message as known locally
    QHash<QString, QString> _unpinMarks;    // chat id -> message id
    QString activeChatId;                   // empty exactly when no chat is open
    QHash<QString, QString> drafts;         // chat id -> draft
    QHash<QString, QString> _serverDrafts;  // chat id -> last server draft adopted
    QString _lastSentText;
    qint64 _lastSentAtMs = 0;                           // epoch ms
    QHash<QString, SentText> _sentTexts;                // chat id -> last sent text
    QHash<QString, QPointer<Completion>> _draftPushes;  // chat id -> tail of its draft push chain
    qint64 _lastDraftEditMs = 0;                        // epoch ms
    TimerRef _draftTimer;                               // 700 ms draft push debounce
    TimerRef _draftsSnapshotTimer;                      // 2 s debounce of the drafts' sealed copy
    QString _draftTimerChatId;                          // the chat the armed debounce pushes
    std::optional<QString> _pendingDraftText;
    std::optional<Chat> pendingChat;  // local chat not yet created on the server
    std::optional<Chat> previewChat;  // opened as a preview without membership
    bool previewJoining = false;
    QString savedChatId;  // the signed-in user's saved-messages chat
    QHash<QString, QStringList> savedTags;
    std::optional<QString> savedTagFilter;
    QPointer<Completion> _savedOpening;  // the running openSavedMessages; later calls wait for it
    QString folderId = QStringLiteral("all");
    double sidebarWidth = 332.0;  // 84 to 520, preference "ui.sidebarWidth"
    QString draftText;
    QString chatSearch;
    QHash<QString, ReplyQuote> replyQuotes;  // chat id -> pending reply
    std::optional<Editing> editing;          // message being edited in the composer
};

struct PreviewFields {
    QString joinPreviewSlug;
    bool publicPreviewRequested = false;
    qint64 publicPreviewSeq = 0;
    std::optional<InvitePreview> publicPreview;
    QList<InviteLink> inviteLinks;  // of `inviteLinksChatId`
    QString inviteLinksChatId;      // the chat the links were loaded for
    bool dateCalendarOpen = false;
    std::optional<QString> dateCalendarDay;
    std::optional<QString> jumpDate;
    qint64 jumpDateSeq = 0;
    QHash<QString, std::optional<LinkPreview>> linkPreviews;  // by address; none: no preview
    QSet<QString> _linkPreviewsLoading;
    QSet<QString> _snapping;  // messages in their delete animation
};

}  // namespace appstate
