// AppState: the texts the message flow derives from messages: one-line previews, author names of
// quotes, the pending reply and the reply a send carries, the quote above a bubble, redaction of
// quotes of deleted messages, display initials and the link-preview cache.

#include "state/app_state.h"

#include "crypto/e2ee_service.h"
#include "l10n/l10n.h"
#include "models/poll.h"
#include "services/tolvar_service.h"
#include "state/auth_controller.h"
#include "state/topics_state.h"
#include "util/log.h"
#include "util/markdown_spans.h"
#include "util/tolvar_links.h"

#include <QPointer>

namespace {

// Derives the short texts shown around messages: previews, author names, initials, quotes and link
// previews. A quote is a name, a text and a message key; the pending one is kept per chat in
// openChat.replyQuotes, and a send takes it or falls back to the open thread's root. When a quote
// is drawn, a stored name that means the user is turned into the localised "you". Message keys are
// resolved by messageById against the active chat's timeline only, so quotes of other chats rely
// on their stored name and text.
const QString kIdxPrefix = QStringLiteral("idx:");
const QString kYou = QStringLiteral("Вы");  // the stored form of the user's own name in quotes

// An unknown kind gives an empty string, on which _msgPreview goes on to its later checks.
QString systemPreview(const SystemEvent &event) {
    const QString &kind = event.kind;
    if (kind == QLatin1String("join")) return l10n::tr("Новый участник");
    if (kind == QLatin1String("avatar_change")) return l10n::tr("Обновлено фото");
    if (kind == QLatin1String("name_change")) return l10n::tr("Изменено название");
    if (kind == QLatin1String("gift"))
        return QStringLiteral("🎁 ") + l10n::tr("Подарок") + QStringLiteral(" «") + event.detail + QStringLiteral("»");
    if (kind == QLatin1String("trade"))
        return event.detail == QLatin1String("counter") ? l10n::tr("Встречное предложение обмена")
                                                        : l10n::tr("Предложение обмена");
    if (kind == QLatin1String("trade_done")) return l10n::tr("Обмен состоялся");
    if (kind == QLatin1String("trade_declined")) return l10n::tr("Обмен отклонён");
    if (kind == QLatin1String("trade_cancelled")) return l10n::tr("Обмен отменён");
    return QString();
}

// A message without a server id is named by its position: at index 4 its key is "idx:4", which
// messageById reads back.
QString messageKey(const Message &m, qint64 index) {
    return m.id && !m.id->isEmpty() ? *m.id : kIdxPrefix + QString::number(index);
}

}  // namespace

// The order of the checks decides which part of a message speaks for it. Text comes first, so
// media sent with text is previewed by that text, and the media list comes last. An empty result
// means that no part was recognised.
QString AppState::_msgPreview(const Message &m) {
    if (m.hasText()) {
        const QString &text = *m.text;
        // This check and the next come before the general case, so that the raw encrypted or
        // equalizer body does not become the preview line.
        if (E2eeService::isEncrypted(text)) return l10n::tr("Старое зашифрованное сообщение");
        if (parseEqShare(text)) return l10n::tr("Настройки эквалайзера");
        return previewWithoutSpoilers(text);
    }
    if (m.voice) return QStringLiteral("🎤 ") + l10n::tr("Голосовое сообщение");
    if (m.circle) return QStringLiteral("🎥 ") + l10n::tr("Видеосообщение");
    if (m.system) {
        const QString line = systemPreview(*m.system);
        if (!line.isEmpty()) return line;
    }
    if (m.call)
        return QStringLiteral("📞 ") +
               (m.call->result == QLatin1String("missed") ? l10n::tr("Пропущенный звонок") : l10n::tr("Звонок"));
    if (m.poll) {
        const QString &q = m.poll->question;
        // A question that is only an encrypted label, or that starts with the lock sign, gives way
        // to the general word for a poll.
        if (PollData::isE2eeWireLabel(q) || q.startsWith(QStringLiteral("🔒")))
            return QStringLiteral("📊 ") + l10n::tr("Опрос");
        return QStringLiteral("📊 ") + q;
    }
    if (m.photo) return l10n::tr("Фото");
    if ((m.sticker && !m.sticker->isEmpty()) || m.customSticker) return l10n::tr("Стикер");
    if (m.gif) return QStringLiteral("GIF");
    if (m.attach) return m.attach->title;
    if (!m.media.isEmpty()) {
        // One file that is not an image is enough for the file form, and the number then counts
        // the images too: two images and a document give "📎 Файлы (3)". Three images give "📷 Фото
        // (3)", a single one has no number.
        const qsizetype files = m.media.size();
        const qsizetype images =
            std::count_if(m.media.begin(), m.media.end(), [](const MediaFile &f) { return f.isImage; });
        // Source-language texts: the quote view localises them when it draws them.
        if (images != files) return QStringLiteral("📎 Файлы (%1)").arg(files);
        if (images == 1) return QStringLiteral("📷 Фото");
        return QStringLiteral("📷 Фото (%1)").arg(images);
    }
    return QString();
}

// Takes the first letter of the first two words: "blue river bank" gives "BR". A blank name gives
// "U", so the result is never empty.
QString AppState::_initials(const QString &name) {
    const QStringList words = name.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString initials;
    for (qsizetype i = 0; i < words.size() && i < 2; ++i) initials += words[i].left(1).toUpper();
    return initials.isEmpty() ? QStringLiteral("U") : initials;
}

// Returns a copy, which stays valid when the timeline changes afterwards.
std::optional<Message> AppState::messageById(const QString &key) const {
    if (key.isEmpty()) return std::nullopt;
    const auto timeline = msgs.constFind(active());
    if (timeline == msgs.constEnd()) return std::nullopt;
    if (key.startsWith(kIdxPrefix)) {
        bool ok = false;
        const qint64 index = key.mid(kIdxPrefix.size()).toLongLong(&ok);
        // A position that does not parse or lies outside the timeline is not an error: the key is
        // then compared with the server ids below.
        if (ok && index >= 0 && index < timeline->size()) return timeline->at(index);
    }
    for (const Message &m : *timeline)
        if (m.id && *m.id == key) return m;
    return std::nullopt;
}

namespace {

// The pending and preview chats stand in for a chat that the lookup does not find; their ids must
// match, since either may belong to a chat other than the active one.
QString activeChatName(const AppState &state) {
    const QString &id = state.active();
    if (id.isEmpty()) return QString();
    if (const auto chat = state._lookupChat(id)) return chat->name;
    if (state.openChat.pendingChat && state.openChat.pendingChat->id == id) return state.openChat.pendingChat->name;
    if (state.openChat.previewChat && state.openChat.previewChat->id == id) return state.openChat.previewChat->name;
    return QString();
}

}  // namespace

// The account's name wins over the displayed profile's. Both can be blank, so callers must handle
// an empty result.
QString AppState::_ownDisplayName() const {
    if (_auth && _auth->user && !_auth->user->name.trimmed().isEmpty()) return _auth->user->name.trimmed();
    return overlays.own.name.trimmed();
}

// Meant for the local reader: own messages give the localised "you". Names that are stored in a
// quote come from _replyAuthorNameForWire instead.
QString AppState::_msgAuthorName(const Message &m) const {
    if (m.out) return l10n::tr("Вы");
    const QString sender = m.sender.value_or(QString());
    if (!sender.isEmpty()) return sender;
    return activeChatName(*this);
}

// A quote is read by others too, for whom "you" would be the wrong person, so an own message gives
// the display name. When that is empty, it goes through the same fallbacks as other messages:
// sender name, cached user, chat name.
QString AppState::_replyAuthorNameForWire(const Message &m) const {
    if (m.out) {
        const QString own = _ownDisplayName();
        if (!own.isEmpty()) return own;
    }
    const QString sender = m.sender.value_or(QString());
    if (!sender.isEmpty()) return sender;
    if (m.senderId && !m.senderId->isEmpty()) {
        const auto user = paging.users.constFind(*m.senderId);
        if (user != paging.users.constEnd() && !user->name.isEmpty()) return user->name;
    }
    return activeChatName(*this);
}

// Replaces a reply already pending in the active chat. An index outside the timeline changes
// nothing.
void AppState::replyToMessage(qint64 index) {
    const auto timeline = msgs.constFind(active());
    if (timeline == msgs.constEnd() || index < 0 || index >= timeline->size()) return;
    const Message &m = timeline->at(index);
    // The quote travels in the source language; views translate it when they draw it.
    const QString text = l10n::inSourceLanguage([&m] { return _msgPreview(m); });
    openChat.replyQuotes.insert(
        active(), ReplyQuote{.name = _replyAuthorNameForWire(m), .text = text, .msgId = messageKey(m, index)});
    // A running edit ends when a reply begins. All fields are set before notify(), so views see
    // the finished change at once.
    openChat.editing.reset();
    composer.ctxMenu.reset();
    notify();
    requestComposerFocus();
}

void AppState::replyWithQuote(qint64 index, const QString &fragment) {
    const auto timeline = msgs.constFind(active());
    if (timeline == msgs.constEnd() || index < 0 || index >= timeline->size()) return;
    const QString quoted = fragment.trimmed();
    const Message &m = timeline->at(index);
    // The trimmed fragment must occur literally in the message's raw text. Otherwise the call ends
    // without a change, and the earlier reply and the text selection stay.
    if (quoted.isEmpty() || !m.text.value_or(QString()).contains(quoted)) return;
    openChat.replyQuotes.insert(
        active(), ReplyQuote{.name = _replyAuthorNameForWire(m), .text = quoted, .msgId = messageKey(m, index)});
    openChat.editing.reset();
    composer.ctxMenu.reset();
    composer.msgTextSelection.reset();
    notify();
    requestComposerFocus();
}

// An explicitly chosen reply wins. Without one, a send from an open thread replies to the thread's
// root, except inside a topic. Reading the pending reply does not remove it.
std::optional<ReplyQuote> AppState::_effectiveSendReply() {
    const auto pending = openChat.replyQuotes.constFind(active());
    if (pending != openChat.replyQuotes.constEnd()) return *pending;
    const QString rootId = admin.threadRootId;
    if (rootId.isEmpty() || topics().inTopic()) return std::nullopt;
    const auto root = messageById(rootId);
    // The root may not be in the loaded timeline; the reply then still names its id, with an empty
    // text, so the message keeps its thread.
    if (!root) return ReplyQuote{.name = activeChatName(*this), .text = QString(), .msgId = rootId};
    if (root->system) return std::nullopt;
    // When `rootId` is a position key, the message found may have its server id by now, which is
    // then preferred.
    return ReplyQuote{.name = _replyAuthorNameForWire(*root),
                      .text = _msgPreview(*root),
                      .msgId = root->id && !root->id->isEmpty() ? *root->id : rootId};
}

QString AppState::replyBarName() const {
    const auto pending = openChat.replyQuotes.constFind(active());
    if (pending == openChat.replyQuotes.constEnd()) return QString();
    const QString own = _ownDisplayName();
    // Both forms are compared because a quote may hold the stored "you" or, as replyToMessage
    // writes it, the display name.
    if (pending->name == kYou || (!own.isEmpty() && pending->name == own)) return l10n::tr("Вы");
    return pending->name;
}

// The message's own reply comes first; otherwise a thread message shows the root as its quote. The
// root itself and messages with a postChatId get none, and neither does a thread whose root is not
// loaded.
std::optional<ReplyQuote> AppState::displayReply(const Message &m) const {
    std::optional<ReplyQuote> quote;
    if (m.reply) {
        quote = *m.reply;
    } else if (!m.threadRootId.isEmpty() && m.threadRootId != m.id.value_or(QString()) && m.postChatId.isEmpty()) {
        const auto root = messageById(m.threadRootId);
        if (root && !root->system)
            quote = ReplyQuote{.name = _replyAuthorNameForWire(*root),
                               .text = _msgPreview(*root),
                               .msgId = root->id && !root->id->isEmpty() ? *root->id : m.threadRootId};
    }
    if (!quote) return std::nullopt;
    // Replaces the text in the returned copy only; the stored quote is rewritten by
    // _redactQuotesOf.
    if (_isHiddenMsg(active(), quote->msgId)) quote->text = deletedQuoteText();
    return quote;
}

// The quoted message itself decides when it is loaded, because its `out` flag does not depend on
// how a name was written.
QString AppState::replyQuoteNameFor(const ReplyQuote &q, const Message &m) const {
    if (const auto quoted = messageById(q.msgId)) return quoted->out ? l10n::tr("Вы") : _msgAuthorName(*quoted);
    // The stored "you" is relative to the writer of `m`: in an own message it is the user, in
    // another person's message it is that message's sender.
    if (q.name == kYou) {
        if (m.out) return l10n::tr("Вы");
        const QString sender = m.sender.value_or(QString());
        return sender.isEmpty() ? q.name : sender;
    }
    const QString own = _ownDisplayName();
    if (!own.isEmpty() && q.name == own) return l10n::tr("Вы");
    return q.name;
}

void AppState::_redactQuotesOf(const QString &chatId, const QString &msgId) {
    if (msgId.isEmpty()) return;
    const auto timeline = msgs.find(chatId);
    if (timeline == msgs.end()) return;
    QStringList changed;
    for (Message &m : *timeline) {
        // Quotes that already carry the deleted text are passed over, so a repeated call finds
        // nothing to change and sends no notification.
        if (!m.reply || m.reply->msgId != msgId || m.reply->text == deletedQuoteText()) continue;
        // Name and id stay, so the quote still tells whom it quoted and which message it refers
        // to.
        m.reply = ReplyQuote{.name = m.reply->name, .text = deletedQuoteText(), .msgId = msgId};
        changed.append(m.viewKey());
    }
    if (changed.isEmpty()) return;
    _bumpMsgsOf(chatId);
    notifyTimeline({chatId, changed, TimelineChange::Edited});
}

std::optional<QString> AppState::firstPreviewUrl(const std::optional<QString> &text) {
    if (!text || text->isEmpty()) return std::nullopt;
    // A slug found by tolvarSlugIn wins even when an ordinary address stands earlier in the text.
    if (const auto slug = tolvarSlugIn(*text)) return tolvarLink(*slug);
    const auto match = _httpUrlRe().match(*text);
    if (!match.hasMatch()) return std::nullopt;
    QString url = match.captured(0);
    // Punctuation that closes the sentence can end up in the match. It is removed one character at
    // a time, so an ending "/a)." becomes "/a".
    static const QString kTrailing = QStringLiteral("),.!?");
    while (!url.isEmpty() && kTrailing.contains(url.back())) url.chop(1);
    return url;
}

namespace {

// Runs without being awaited, so it takes the address by value and the state as a QPointer, which
// may be gone when the answer comes.
QCoro::Task<> unfurlInto(QPointer<AppState> self, TolvarService *facade, QString url) {
    std::optional<LinkPreview> preview;
    try {
        preview = co_await facade->unfurlLink(url);
    } catch (...) {
        // A failed unfurl counts as an address without a preview.
        preview.reset();
    }
    if (!self || self->disposed) co_return;
    // A missing preview is stored as well; linkPreviewFor then finds the entry and does not ask
    // for the address again.
    self->previews.linkPreviews.insert(url, preview);
    self->previews._linkPreviewsLoading.remove(url);
    self->notify();
}

}  // namespace

// Does not wait for the network. No value means either that the request is still running or that
// the address is known to have no preview; notify() in unfurlInto tells views when to ask again.
std::optional<LinkPreview> AppState::linkPreviewFor(const QString &url) {
    const auto cached = previews.linkPreviews.constFind(url);
    if (cached != previews.linkPreviews.constEnd()) return *cached;
    if (service && !previews._linkPreviewsLoading.contains(url)) {
        // Marked before the request starts, so further calls during it do not start a second one.
        // Without a service no mark is set, and a later call can still try.
        previews._linkPreviewsLoading.insert(url);
        unfurlInto(QPointer<AppState>(this), service, url);
    }
    return std::nullopt;
}
