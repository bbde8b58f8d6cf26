// AppState: the drafts of every chat. The composer text of the open chat, the texts of the other
// chats, their pushes to the server (one debounce for all chats, one ordered chain per chat) and
// the server's drafts coming back, live or with the chat list, without letting an echo of a send
// or of a keystroke in flight bring back text that is gone, and their sealed copy on disk that
// keeps them across restarts.

#include "services/offline_store.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "state/completion.h"
#include "state/read_marks.h"
#include "state/value_notifier.h"
#include "util/log.h"

#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace {

// The server push waits this long after the last keystroke.
constexpr int kDraftSyncDebounceMs = 700;
// A server draft that begins a text sent this recently is what is left of that send.
constexpr qint64 kSentEchoWindowMs = 6 * 60 * 60 * 1000;
// While the user typed this recently in the open chat, the local text wins over a live event.
constexpr qint64 kTypingWindowMs = 3'000;
// A live event for the open chat that begins the last text sent, this soon after the send, is the
// server still holding the draft of that send.
constexpr qint64 kStaleEchoWindowMs = 12'000;

// Held by the write itself, so that a write started at disposal finishes after the state is gone.
QCoro::Task<> writeDrafts(std::shared_ptr<OfflineStore> store, QList<QJsonObject> drafts) {
    co_await store->saveDrafts(std::move(drafts));
}

}  // namespace

void AppState::draft(const QString &text) {
    openChat.draftText = text;
    _draftNotifier->setValue(text.trimmed());
}

void AppState::setDraft(const QString &text) {
    const bool wasEmpty = openChat.draftText.isEmpty();
    const bool wasBlank = openChat.draftText.trimmed().isEmpty();
    draft(text);
    openChat._lastDraftEditMs = _nowMs();
    if (!text.isEmpty()) notifyTyping();
    const bool blank = text.trimmed().isEmpty();
    if (!openChat.editing) {
        const QString chatId = openChat.activeChatId;
        _scheduleDraftSync(chatId, blank ? QString() : text);
        if (!chatId.isEmpty()) {
            if (blank) openChat.drafts.remove(chatId);
            else openChat.drafts.insert(chatId, text);
            if (wasBlank && !blank) _moveChatToFront(chatId);
            _persistDrafts();
        }
    }
    if (wasEmpty != text.isEmpty() || wasBlank != blank) notify();
}

std::optional<ReplyQuote> AppState::replyTo() const {
    const auto it = openChat.replyQuotes.constFind(openChat.activeChatId);
    if (it == openChat.replyQuotes.constEnd()) return std::nullopt;
    return *it;
}

void AppState::replyTo(std::optional<ReplyQuote> quote) {
    const QString &chatId = openChat.activeChatId;
    if (chatId.isEmpty()) return;
    if (quote) openChat.replyQuotes.insert(chatId, std::move(*quote));
    else openChat.replyQuotes.remove(chatId);
}

void AppState::active(const QString &chatId) {
    if (chatId == openChat.activeChatId) return;
    const QString old = openChat.activeChatId;
    // A read mark of the chat being left goes out now, not after its interval.
    if (!old.isEmpty()) _readMarks->flush(old);
    if (!old.isEmpty() && !openChat.editing) {
        // What the user typed in the old chat is kept and reaches the server before the switch
        // can lose the debounce that was armed for it.
        const bool typed = !openChat.draftText.trimmed().isEmpty();
        if (typed) openChat.drafts.insert(old, openChat.draftText);
        else openChat.drafts.remove(old);
        _flushDraftSync(old, typed ? openChat.draftText : QString());
        _persistDrafts();
    }
    openChat.activeChatId = chatId;
    if (openChat.previewChat && openChat.previewChat->id != chatId) openChat.previewChat.reset();
    draft(openChat.drafts.value(chatId));
}

bool AppState::isDraftActive() const {
    return openChat.pendingChat && openChat.pendingChat->id == openChat.activeChatId;
}

QString AppState::miniDraft() const {
    if (!composer.miniChatId) return {};
    return composer.miniDrafts.value(*composer.miniChatId);
}

void AppState::miniDraft(const QString &text) {
    if (!composer.miniChatId) return;
    if (text.isEmpty()) composer.miniDrafts.remove(*composer.miniChatId);
    else composer.miniDrafts.insert(*composer.miniChatId, text);
}

bool AppState::_isSentEcho(const QString &chatId, const QString &text) const {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return false;
    const auto sent = openChat._sentTexts.constFind(chatId);
    if (sent == openChat._sentTexts.constEnd() || sent->text.isEmpty()) return false;
    if (_nowMs() - sent->atMs >= kSentEchoWindowMs) return false;
    return sent->text.startsWith(trimmed);
}

void AppState::_scheduleDraftSync(const QString &chatId, const QString &text) {
    if (chatId.isEmpty() || (openChat.pendingChat && openChat.pendingChat->id == chatId)) return;
    openChat._pendingDraftText = text;
    // Typing on in the chat whose push is armed restarts its debounce: no new timer per keystroke.
    if (openChat._draftTimer && openChat._draftTimerChatId == chatId) {
        openChat._draftTimer->start();
        return;
    }
    if (openChat._draftTimer) {
        openChat._draftTimer->stop();
        openChat._draftTimer->deleteLater();
    }
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(kDraftSyncDebounceMs);
    connect(timer, &QTimer::timeout, this, [this, timer, chatId] {
        if (openChat._draftTimer == timer) openChat._draftTimer = nullptr;
        timer->deleteLater();
        const std::optional<QString> pending = std::exchange(openChat._pendingDraftText, std::nullopt);
        if (pending) _pushDraft(chatId, *pending);
    });
    openChat._draftTimer = timer;
    openChat._draftTimerChatId = chatId;
    timer->start();
}

void AppState::_flushDraftSync(const QString &chatId, const QString &text) {
    _persistDrafts();  // a send took the chat's draft away just before
    if (openChat._draftTimer) {
        openChat._draftTimer->stop();
        openChat._draftTimer->deleteLater();
        openChat._draftTimer = nullptr;
    }
    openChat._pendingDraftText.reset();
    if (chatId.isEmpty()) return;
    if (openChat.pendingChat && openChat.pendingChat->id == chatId) return;
    _pushDraft(chatId, text);
}

void AppState::_pushDraft(const QString &chatId, const QString &text) {
    if (!service || disposed) return;
    QPointer<Completion> previous = openChat._draftPushes.value(chatId);
    QPointer<Completion> step = new Completion(false, this);
    openChat._draftPushes.insert(chatId, step);
    _runDraftPush(chatId, text, previous, step);
}

QCoro::Task<> AppState::_runDraftPush(QString chatId, QString text, QPointer<Completion> previous,
                                      QPointer<Completion> step) {
    QPointer self(this);
    const AccountMark mark = _accountMark();
    try {
        co_await Completion::wait(previous);
        // A push made for an account that is gone is not sent for the next one.
        if (self && _sameAccount(mark) && service) co_await service->setDraft(chatId, text);
    } catch (...) {
        qCWarning(lcState).noquote() << "[AppState] draft push failed:"
                                     << appstate::failureText(std::current_exception());
    }
    if (step) {
        step->complete();
        step->deleteLater();
    }
    if (!self) co_return;
    const auto tail = openChat._draftPushes.constFind(chatId);
    if (tail != openChat._draftPushes.constEnd() && (tail->isNull() || tail->data() == step.data()))
        openChat._draftPushes.remove(chatId);
}

void AppState::onRemoteDraft(const QString &chatId, const QString &text) {
    if (disposed || chatId.isEmpty()) return;
    if (_isSentEcho(chatId, text)) {
        // Clears the leftover on the server, and through it on the other devices.
        _pushDraft(chatId, QString());
        return;
    }
    const qint64 now = _nowMs();
    const bool isOpen = chatId == openChat.activeChatId && !openChat.editing;
    const QString trimmed = text.trimmed();
    if (isOpen && now - openChat._lastDraftEditMs < kTypingWindowMs) return;
    if (isOpen && !trimmed.isEmpty() && !openChat._lastSentText.isEmpty() &&
        openChat._lastSentText.startsWith(trimmed) && now - openChat._lastSentAtMs < kStaleEchoWindowMs) {
        qCInfo(lcState).noquote() << "[AppState] Ignoring stale draft echo for " + chatId;
        return;
    }
    if (!text.isEmpty()) {
        openChat.drafts.insert(chatId, text);
        if (chatId != openChat.activeChatId) _moveChatToFront(chatId);
    } else {
        openChat.drafts.remove(chatId);
    }
    if (isOpen) draft(text);
    _persistDrafts();
    notify();
}

void AppState::_seedDraftFromRow(const Chat &row) {
    if (row.id.isEmpty() || row.id == openChat.activeChatId) return;
    if (row.draft.isEmpty()) {
        // Cleared elsewhere: the local copy goes only when it is still what the server said.
        const auto adopted = openChat._serverDrafts.constFind(row.id);
        if (adopted != openChat._serverDrafts.constEnd()) {
            const QString last = *adopted;
            openChat._serverDrafts.remove(row.id);
            const auto local = openChat.drafts.constFind(row.id);
            if (local != openChat.drafts.constEnd() && *local == last) openChat.drafts.remove(row.id);
        }
        return;
    }
    const bool isGroup = row.group || row.kind == QLatin1String("group");
    const bool direct = !isGroup && !row.peerId.isEmpty();
    // A direct chat's draft stays on this device: its server copy is never taken.
    const QString &savedId = openChat.savedChatId;
    if (direct && (savedId.isEmpty() || row.id != savedId)) return;
    if (_isSentEcho(row.id, row.draft)) {
        openChat.drafts.remove(row.id);
        _pushDraft(row.id, QString());
        return;
    }
    openChat.drafts.insert(row.id, row.draft);
    openChat._serverDrafts.insert(row.id, row.draft);
}

void AppState::_seedDraftsFromChats(bool adoptActive) {
    const QHash<QString, QString> before = openChat.drafts;
    for (const Chat &row : std::as_const(chats)) _seedDraftFromRow(row);
    if (openChat.drafts != before) _persistDrafts();
    if (!adoptActive || openChat.editing || !openChat.draftText.isEmpty()) return;
    const QString stored = openChat.drafts.value(openChat.activeChatId);
    if (openChat.activeChatId.isEmpty() || stored.isEmpty()) return;
    draft(stored);
    notify();
}

void AppState::_persistDrafts(bool immediate) {
    if (openChat._draftsSnapshotTimer) {
        openChat._draftsSnapshotTimer->stop();
        if (immediate) {
            openChat._draftsSnapshotTimer->deleteLater();
            openChat._draftsSnapshotTimer = nullptr;
        }
    }
    if (!immediate) {
        if (disposed) return;
        if (!openChat._draftsSnapshotTimer) {
            auto *timer = new QTimer(this);
            timer->setObjectName(QStringLiteral("draftsSnapshot"));
            timer->setSingleShot(true);
            connect(timer, &QTimer::timeout, this, [this] { _persistDrafts(true); });
            openChat._draftsSnapshotTimer = timer;
        }
        openChat._draftsSnapshotTimer->start(static_cast<int>(_env.chatsSnapshotDelay.count()));
        return;
    }
    QList<QJsonObject> entries;
    for (auto it = openChat.drafts.cbegin(); it != openChat.drafts.cend(); ++it) {
        if (it.value().trimmed().isEmpty()) continue;
        if (openChat.pendingChat && openChat.pendingChat->id == it.key()) continue;  // not on the server yet
        QJsonObject entry{{QStringLiteral("chat"), it.key()}, {QStringLiteral("text"), it.value()}};
        // What the server last said, so that a draft cleared elsewhere meanwhile goes after a restart.
        if (const auto server = openChat._serverDrafts.constFind(it.key()); server != openChat._serverDrafts.cend())
            entry.insert(QStringLiteral("server"), *server);
        entries.append(entry);
    }
    appstate::logged(writeDrafts(_offlineShared(), std::move(entries)), "persistDrafts");
}

QCoro::Task<> AppState::_restoreDraftsFromDisk() {
    QPointer self(this);
    if (disposed) co_return;
    const AccountMark mark = _accountMark();
    try {
        const auto stored = co_await _offlineShared()->loadDrafts();
        if (!self || !_sameAccount(mark) || !stored) co_return;
        for (const QJsonObject &entry : *stored) {
            const QString chatId = entry.value(QLatin1String("chat")).toString();
            const QString text = entry.value(QLatin1String("text")).toString();
            if (chatId.isEmpty() || text.trimmed().isEmpty() || openChat.drafts.contains(chatId)) continue;
            openChat.drafts.insert(chatId, text);
            const QString server = entry.value(QLatin1String("server")).toString();
            if (!server.isEmpty() && !openChat._serverDrafts.contains(chatId))
                openChat._serverDrafts.insert(chatId, server);
        }
        const QString &open = openChat.activeChatId;
        if (!open.isEmpty() && !openChat.editing && openChat.draftText.isEmpty() && openChat.drafts.contains(open))
            draft(openChat.drafts.value(open));
        notify();
    } catch (...) {
        qCWarning(lcState).noquote() << "[AppState] _restoreDraftsFromDisk failed:"
                                     << appstate::failureText(std::current_exception());
    }
}
