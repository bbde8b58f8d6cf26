// AppState: the paged history lookup engine shared by the in-chat search and the media browser
// of the profile and chat info: which messages match a lookup, fetching the next batch of
// matches going back in time, and live edits, deletions and moderator hides reaching lookups
// and their matches, also while a page is in flight.

#include "state/app_state.h"

#include "services/tolvar_service.h"
#include "state/topics_state.h"
#include "util/log.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

namespace {

// An audio file by its type or, without one, by its name.
bool looksLikeAudioFile(const MediaFile &file) {
    if (file.kind == QLatin1String("audio")) return true;
    if (file.mime && file.mime->startsWith(QLatin1String("audio/"), Qt::CaseInsensitive)) return true;
    static const QStringList kAudioExts = {QStringLiteral("MP3"),  QStringLiteral("M4A"), QStringLiteral("AAC"),
                                           QStringLiteral("OGG"),  QStringLiteral("OGA"), QStringLiteral("OPUS"),
                                           QStringLiteral("FLAC"), QStringLiteral("WAV"), QStringLiteral("WMA"),
                                           QStringLiteral("AIFF"), QStringLiteral("ALAC")};
    return kAudioExts.contains(file.ext());
}

// The media browser's tab a file belongs to; empty for none.
QString fileCategory(const MediaFile &file) {
    if (file.kind == QLatin1String("photo") || file.kind == QLatin1String("video")) return QStringLiteral("media");
    if (file.kind == QLatin1String("file"))
        return looksLikeAudioFile(file) ? QStringLiteral("music") : QStringLiteral("files");
    return {};
}

bool dateLikeQuery(const QString &query) {
    static const QRegularExpression kDigitsAndDashes(QStringLiteral("^[0-9-]+$"));
    return kDigitsAndDashes.match(query).hasMatch();
}

void applyPendingEdit(Message &m, const std::pair<bool, QString> &edit) {
    AppState::_applyWireEdit(m, edit.second, edit.first);
}

}  // namespace

bool AppState::_matchesLookup(const HistoryLookup &lookup, const Message &m) const {
    // The query is lower-cased; a case-blind search needs no lower-cased copy of every text.
    const bool textHit = lookup.query.isEmpty() || (m.text && m.text->contains(lookup.query, Qt::CaseInsensitive));
    if (lookup.kind.isEmpty() && !textHit) return false;
    if (!chatList.hiddenMsgKeys.isEmpty() && _isHiddenMsg(lookup.chatId, m.id.value_or(QString()))) return false;
    if (lookup.kind.isEmpty()) {
        const QString &root = admin.threadRootId;
        if (!root.isEmpty()) return m.id == root || m.threadRootId == root;
        if (!m.threadRootId.isEmpty() && _topics && _topics->inGeneral()) {
            const std::optional<TopicsPage> page = _topics->pageFor(active());
            if (page && !page->topicOf(m).isEmpty()) return false;
        }
        return true;
    }
    const bool dayHit =
        textHit || (!lookup.query.isEmpty() && (m.date.contains(lookup.query) || m.localDate().contains(lookup.query)));
    if (lookup.kind == QLatin1String("voice")) return m.voice.has_value() && dayHit;
    if (lookup.kind == QLatin1String("circles")) return m.circle.has_value() && dayHit;
    for (const MediaFile &file : m.media) {
        if (fileCategory(file) != lookup.kind) continue;
        if (dayHit || file.name.contains(lookup.query, Qt::CaseInsensitive)) return true;
    }
    return false;
}

bool AppState::_currentLookup(const HistoryLookup *lookup) const {
    if (disposed || !lookup) return false;
    if (!lookup->kind.isEmpty()) {
        if (lookup != search.materialsLookup.get()) return false;
        if (overlays.modal == QLatin1String("profile")) return true;
        return overlays.modal == QLatin1String("chatInfo") && admin.chatInfoView == QLatin1String("materials") &&
               admin.chatInfoChatId == lookup->chatId;
    }
    return lookup == search.inChatLookup.get() && lookup->chatId == active() && search.inChatSearchOpen;
}

QCoro::Task<std::optional<QList<Message>>> AppState::_nextLookupPage(std::shared_ptr<HistoryLookup> lookup) {
    TolvarService *facade = service;
    if (!facade || !lookup || !_currentLookup(lookup.get()) || lookup->loading || !lookup->more) co_return std::nullopt;
    QPointer self(this);
    lookup->loading = true;
    lookup->failed = false;
    notify();
    // Direct chats are end-to-end protected, so the server cannot read their texts; a date or a
    // number in the media browser is matched on dates and names here, not on the server's texts.
    const bool localMatch =
        lookup->chatId.startsWith(QLatin1String("dm_")) || (!lookup->kind.isEmpty() && dateLikeQuery(lookup->query));
    const QString sent = localMatch ? QString() : lookup->query;
    std::optional<QList<Message>> outcome = QList<Message>();
    try {
        for (;;) {
            const HistoryPage page = co_await facade->lookupHistory(lookup->chatId, lookup->cursor,
                                                                    HistoryLookup::kBatch, sent, lookup->kind);
            if (!self || !_currentLookup(lookup.get()) || service != facade) {
                outcome.reset();
                break;
            }
            const qint64 oldest = page.messages.isEmpty() ? 0 : page.messages.first().seq;
            // A page that does not move back in time would be asked for again forever.
            lookup->more = page.hasMore && oldest > 0 && (lookup->cursor == 0 || oldest < lookup->cursor);
            lookup->cursor = oldest;
            QList<Message> kept;
            for (qsizetype i = page.messages.size() - 1; i >= 0; --i) {
                Message m = page.messages[i];
                const QString id = m.id.value_or(QString());
                if (lookup->removedIds.contains(id)) continue;
                if (!m.out && lookup->moderatorHiddenIds.contains(id)) continue;
                if (const auto edit = lookup->pendingEdits.constFind(id); edit != lookup->pendingEdits.cend())
                    applyPendingEdit(m, *edit);
                if (_matchesLookup(*lookup, m)) kept.append(std::move(m));
            }
            if (!kept.isEmpty()) {
                outcome = std::move(kept);
                break;
            }
            if (!lookup->more) break;
        }
    } catch (...) {
        if (self && _currentLookup(lookup.get())) {
            qCWarning(lcState) << "[AppState] history lookup page failed";
            lookup->failed = true;
            outcome = QList<Message>();
        } else {
            outcome.reset();
        }
    }
    lookup->loading = false;
    lookup->removedIds.clear();
    lookup->moderatorHiddenIds.clear();
    lookup->pendingEdits.clear();
    co_return outcome;
}

void AppState::_updateLookupMessage(const QString &chatId, const QString &messageId, std::optional<QString> edit,
                                    bool moderatorHide, bool serverTextIsPlain) {
    bool changed = false;
    for (const std::shared_ptr<HistoryLookup> &lookup : {search.inChatLookup, search.materialsLookup}) {
        if (!lookup || lookup->chatId != chatId || !_currentLookup(lookup.get())) continue;
        if (lookup->loading) {
            if (edit) lookup->pendingEdits.insert(messageId, {serverTextIsPlain, *edit});
            else if (moderatorHide) lookup->moderatorHiddenIds.insert(messageId);
            else lookup->removedIds.insert(messageId);
        }
        if (lookup->kind.isEmpty()) {
            changed |= _updateInChatMatches(*lookup, messageId, edit, moderatorHide, serverTextIsPlain);
            continue;
        }
        QList<Message> &matches = lookup->results;
        qsizetype at = -1;
        for (qsizetype i = 0; i < matches.size(); ++i) {
            if (matches[i].id == messageId) {
                at = i;
                break;
            }
        }
        if (at < 0) continue;
        // The author keeps seeing a message a moderator hid.
        if (!edit && moderatorHide && matches[at].out) continue;
        changed = true;
        if (edit) {
            _applyWireEdit(matches[at], *edit, serverTextIsPlain);
            if (_matchesLookup(*lookup, matches[at])) continue;
        }
        matches.removeAt(at);
    }
    if (changed && !disposed) notify();
}

bool AppState::_updateInChatMatches(const HistoryLookup &lookup, const QString &messageId,
                                    const std::optional<QString> &edit, bool moderatorHide, bool serverTextIsPlain) {
    QList<InChatMatch> &matches = search.inChatMatches;
    qsizetype at = -1;
    for (qsizetype i = 0; i < matches.size() && at < 0; ++i) {
        const InChatMatch &match = matches[i];
        if (!match.byViewKey) {
            if (match.key == messageId) at = i;
        } else if (const Message *m = inChatMatchAt(i); m && m->id == messageId) {
            at = i;  // found without an id, given one since
        }
    }
    if (at < 0) return false;
    // The timeline message may already be gone (a live deletion removes it first).
    const Message *m = inChatMatchAt(at);
    // The author keeps seeing a message a moderator hid.
    if (!edit && moderatorHide && m && m->out) return false;
    bool drop = !edit || !m;
    if (edit && m) {
        // The timeline's own copy is the live handler's to edit; the match is checked against
        // the edited text either way, and a server match keeps it.
        Message edited = *m;
        _applyWireEdit(edited, *edit, serverTextIsPlain);
        drop = !_matchesLookup(lookup, edited);
        if (matches[at].found) matches[at].found = std::make_shared<const Message>(std::move(edited));
    }
    if (!drop) return true;
    matches.removeAt(at);
    qint64 &sel = search.inChatIndex;
    if (at < sel || sel >= matches.size()) --sel;
    _applyInChatHighlight();
    return true;
}
