// The send path and the history fetch of the facade: one message with its idempotency key and the
// classification of a failed send for the outbox, the chat list, history pages and drafts.

#include "services/tolvar_service_impl.h"

#include "l10n/l10n.h"
#include "services/facade_convert_rules.h"
#include "services/facade_wire_helpers.h"
#include "services/rpc_bridge.h"
#include "util/log.h"

#include "chat.grpc.pb.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

using ChatAsync = tolvar::ChatService::StubInterface::async_interface;
using facade_wire::int32Field;
using facade_wire::str;

// The chat list is always asked for in pages of this size.
constexpr int kChatPageSize = 50;
// A chat list longer than this is converted on a worker: a large account's answer holds tens of
// thousands of rows, tens of milliseconds of work that would hold the window.
constexpr int kChatsConvertedOffThread = 1'000;

tolvar::GifData gifToPb(const GifData &gif) {
    tolvar::GifData wire;
    wire.set_e(str(gif.e));
    wire.set_label(str(gif.label));
    wire.set_bg(str(gif.bg));
    wire.set_id(str(gif.id));
    wire.set_url(str(gif.url));
    wire.set_preview_url(str(gif.previewUrl));
    wire.set_width(int32Field(gif.width, "gif width"));
    wire.set_height(int32Field(gif.height, "gif height"));
    wire.set_title(str(gif.title));
    return wire;
}

tolvar::AttachData attachToPb(const AttachData &attach) {
    tolvar::AttachData wire;
    wire.set_kind(str(attach.kind));
    wire.set_icon(str(attach.icon));
    wire.set_title(str(attach.title));
    wire.set_sub(str(attach.sub));
    wire.set_tint(str(attach.tint));
    return wire;
}

tolvar::VoiceData voiceToPb(const VoiceData &voice) {
    tolvar::VoiceData wire;
    wire.set_dur(str(voice.dur));
    wire.set_url(str(voice.url.value_or(QString())));
    for (double sample : voice.wave.value_or(QList<double>())) wire.add_wave(sample);
    return wire;
}

tolvar::CircleData circleToPb(const CircleVideo &circle) {
    tolvar::CircleData wire;
    wire.set_dur(str(circle.dur));
    wire.set_url(str(circle.url.value_or(QString())));
    wire.set_shape(str(circle.shape));
    return wire;
}

void addMediaItem(tolvar::SendRequest &request, const MediaFile &file) {
    tolvar::MediaItem *item = request.add_media();
    item->set_url(str(file.url.value_or(QString())));
    item->set_name(str(file.name));
    item->set_size(file.size);
    item->set_mime(str(file.mime.value_or(QString())));
    item->set_w(int32Field(file.w, "media width"));
    item->set_h(int32Field(file.h, "media height"));
    item->set_kind(str(file.kind));
    item->set_poster(str(file.poster.value_or(QString())));
    item->set_dur(str(file.dur));
}

/// The server refuses a write-locked send with this text, in Russian or in the user's language
/// depending on its own settings; both are recognised whatever this window's locale is.
bool isWriteLockText(const QString &message) {
    if (message.contains(QStringLiteral("Писать пока нельзя"), Qt::CaseInsensitive)) return true;
    const QString translated = l10n::tr("Писать пока нельзя");
    return !translated.isEmpty() && message.contains(translated, Qt::CaseInsensitive);
}

}  // namespace

QCoro::Task<std::optional<Message>> TolvarServiceImpl::sendText(QString chatId, QString text, SendTextOptions options) {
    if (!options.clientMsgId.isEmpty()) _transientFailures.remove(options.clientMsgId);
    QPointer<TolvarServiceImpl> self(this);
    const qint64 generation = _generation;

    std::exception_ptr failure;
    try {
        // A value too large for its wire field refuses the send before anything is sent.
        tolvar::SendRequest request;
        request.set_chat_id(str(chatId));
        request.set_text(str(text));
        if (options.reply) *request.mutable_reply() = facade_wire::replyQuoteToPb(*options.reply);
        request.set_client_id(str(_connectionId));
        request.set_sticker(str(options.sticker));
        if (options.gif) *request.mutable_gif() = gifToPb(*options.gif);
        if (options.attach) *request.mutable_attach() = attachToPb(*options.attach);
        if (options.voice) *request.mutable_voice() = voiceToPb(*options.voice);
        request.set_photo(options.photo);
        if (options.circle) *request.mutable_circle() = circleToPb(*options.circle);
        for (const MediaFile &file : options.media) addMediaItem(request, file);
        if (options.poll) *request.mutable_poll() = _pollToPb(*options.poll);
        request.set_thread_root_id(str(options.threadRootId));
        request.set_client_msg_id(str(options.clientMsgId));
        request.set_hide_channel_signature(options.hideChannelSignature);

        // A post without the author's signature has its own method; the request is the same.
        QCoro::Task<tolvar::Message> call =
            options.hideChannelSignature
                ? _chat->unary(&ChatAsync::SendUnsignedChannelPost, "SendUnsignedChannelPost", std::move(request))
                : _chat->unary(&ChatAsync::SendMessage, "SendMessage", std::move(request));
        const tolvar::Message reply = co_await std::move(call);
        if (!self || _generation != generation) co_return std::nullopt;
        co_return _messageFromProto(reply);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) _onSendFailed(chatId, options.clientMsgId, failure);
    co_return std::nullopt;
}

void TolvarServiceImpl::_onSendFailed(const QString &chatId, const QString &clientMsgId,
                                      const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const RpcError &e) {
        static constexpr QLatin1StringView kSlowmodePrefix("slowmode:");
        if (e.code == RpcCode::ResourceExhausted && e.message.startsWith(kSlowmodePrefix)) {
            bool isNumber = false;
            const int seconds = e.message.mid(kSlowmodePrefix.size()).toInt(&isNumber);
            if (_callbacks.onSlowmode) _callbacks.onSlowmode(chatId, isNumber ? seconds : 0);
        }
        if (e.code == RpcCode::PermissionDenied && isWriteLockText(e.message) && _callbacks.onWriteLocked)
            _callbacks.onWriteLocked();
        if (!clientMsgId.isEmpty() && isTransientFailure(error)) _transientFailures.insert(clientMsgId);
        qCWarning(lcRpc).noquote() << QStringLiteral("[TolvarService] sendText failed: %1").arg(errorText(error));
        return;
    } catch (const facade_wire::WireRangeError &e) {
        // Sending the same message again would be refused the same way.
        qCWarning(lcRpc).noquote()
            << QStringLiteral("[TolvarService] sendText refused: %1").arg(QString::fromUtf8(e.what()));
        return;
    } catch (...) {}
    // No status at all: the request never got an answer, so it may be sent again.
    if (!clientMsgId.isEmpty()) _transientFailures.insert(clientMsgId);
    qCWarning(lcRpc).noquote()
        << QStringLiteral("[TolvarService] sendText failed (offline?): %1").arg(errorText(error));
}

QCoro::Task<QList<Chat>> TolvarServiceImpl::fetchChats(std::optional<qint64> beforeTimeUnix, std::optional<int>) {
    tolvar::GetChatsRequest request;
    if (beforeTimeUnix) request.set_before_time(*beforeTimeUnix);
    request.set_limit(kChatPageSize);
    QPointer<TolvarServiceImpl> self(this);
    // Named, not a temporary of the awaited expression: the retry calls it again after each wait.
    std::function<QCoro::Task<tolvar::ChatList>()> job = [self, request]() {
        if (!self) throw RpcError(RpcCode::Cancelled, QStringLiteral("the window closed"));
        return self->_chatClient().unary(&ChatAsync::GetChats, "GetChats", request);
    };
    QCoro::Task<tolvar::ChatList> call = _retry<tolvar::ChatList>(std::move(job));
    tolvar::ChatList reply = co_await std::move(call);
    const auto converted = [](const tolvar::ChatList &list) {
        QList<Chat> chats;
        chats.reserve(list.chats_size());
        for (const tolvar::Chat &chat : list.chats()) chats.append(_chatFromProto(chat));
        return chats;
    };
    if (reply.chats_size() > kChatsConvertedOffThread)
        co_return co_await QtConcurrent::run(converted, std::move(reply));
    co_return converted(reply);
}

QCoro::Task<HistoryPage> TolvarServiceImpl::fetchHistory(QString chatId, qint64 beforeSeq, int limit) {
    co_return co_await lookupHistory(std::move(chatId), beforeSeq, limit, QString(), QString());
}

QCoro::Task<HistoryPage> TolvarServiceImpl::lookupHistory(QString chatId, qint64 beforeSeq, int limit, QString query,
                                                          QString materialKind) {
    QPointer<TolvarServiceImpl> self(this);
    const qint64 generation = _generation;
    tolvar::HistoryRequest request;
    request.set_chat_id(str(chatId));
    request.set_before_seq(beforeSeq);
    request.set_limit(limit);
    request.set_query(str(query));
    request.set_material_kind(str(materialKind));
    std::function<QCoro::Task<tolvar::MessageList>()> job = [self, request]() {
        if (!self) throw RpcError(RpcCode::Cancelled, QStringLiteral("the window closed"));
        return self->_chatClient().unary(&ChatAsync::GetHistory, "GetHistory", request);
    };
    QCoro::Task<tolvar::MessageList> call = _retry<tolvar::MessageList>(std::move(job));
    const tolvar::MessageList reply = co_await std::move(call);
    if (!self || _generation != generation) co_return HistoryPage{};
    QList<Message> messages;
    messages.reserve(reply.messages_size());
    for (const tolvar::Message &message : reply.messages()) messages.append(_messageFromProto(message));
    const bool hadMessages = !messages.isEmpty();
    QList<Message> opened = co_await _decryptList(std::move(messages));
    // An empty list for a non-empty page: the account changed while its texts were opened.
    if (!self || _generation != generation || (hadMessages && opened.isEmpty())) co_return HistoryPage{};
    co_return HistoryPage{.messages = std::move(opened), .hasMore = reply.has_more()};
}

QCoro::Task<> TolvarServiceImpl::setDraft(QString chatId, QString draft) {
    if (_keepsDraftLocal(chatId)) co_return;
    tolvar::SetDraftRequest request;
    request.set_chat_id(str(chatId));
    request.set_draft(str(draft));
    request.set_client_id(str(_connectionId));
    co_await logAndCarryOn("setDraft", _chat->unary(&ChatAsync::SetDraft, "SetDraft", std::move(request)));
}
