// Part of AppState: sending a sticker, an emoji glyph as a sticker or a GIF picked in the panel,
// the sticker texts a message carries ("tlv:" and the id of a built-in sticker, "cst:" and the
// JSON object of a custom one), the hosting of inline sticker data and the recent stickers.

#include "state/app_state.h"

#include "data/default_stickers.h"
#include "platform/preferences/preferences_store.h"
#include "services/facade_records.h"
#include "services/signed_media_url.h"
#include "services/tolvar_service.h"
#include "state/app_state_prefs.h"
#include "state/completion.h"
#include "util/log.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// Turns a pick from the sticker panel into an outgoing message and keeps the recent picks.
// `_sendPickedSticker` checks the chat's permissions, builds the local message and hands
// `_runPickedSend` a sender that makes the sticker text only when its turn comes. Picks in one
// chat are chained through `_stickerSendChains`: each step waits for the Completion of the one
// before, so a slow upload cannot let a later pick overtake it. Inline picture and animation data
// is hosted before the text is encoded, and the resulting address is written back to the own
// collection by id.
constexpr qsizetype kRecentStickersMax = 24;
// Bounds both the length of a sticker text and the uploads one send can cause: from a pack of 50,
// at most 40 other stickers travel along.
constexpr int kMaxMates = 40;

// Empty data counts as not inline, so no upload is tried for it.
bool isInline(const QString &data) { return !data.isEmpty() && !isHostedMediaUrl(data); }

// The send step of one pick: waits for the pick made before it in the same chat, builds the
// sticker text (hosting first where needed) and sends. A free coroutine over values.
QCoro::Task<std::optional<Message>> sendPickStep(QPointer<AppState> state, TolvarService *facade,
                                                 std::function<bool()> stillCurrent, QString chatId,
                                                 AppState::PickedSticker picked, SendTextOptions options,
                                                 QPointer<Completion> previous) {
    co_await Completion::wait(previous);
    // Checked again after each wait: the window may be gone or the send no longer current, and
    // `facade` must not be used then.
    if (!state || !stillCurrent()) co_return std::nullopt;
    QString text;
    if (picked.custom) text = co_await state->_wireCustomSticker(*picked.custom);
    else if (picked.glyph) text = *picked.glyph;
    if (!state || !stillCurrent()) co_return std::nullopt;
    // For a GIF pick the text stays empty and `options.gif` alone carries the content.
    options.sticker = text;
    options.gif = picked.gif;
    co_return co_await facade->sendText(chatId, QString(), options);
}

}  // namespace

// The pick is taken by value because the coroutine can outlive the call, and `sendGreetingSticker`
// passes a temporary.
QCoro::Task<> AppState::_sendPickedSticker(PickedSticker picked) {
    if (_rejectIfCannotPost()) co_return;
    const bool allowed = picked.gif ? canISendGif(activeChat()) : canISendStickers(activeChat());
    if (_rejectContent(allowed)) co_return;
    _promoteDraftChat();
    // Read only after the promotion, so that the message, the chain and the send all use the id
    // that is active from then on.
    const QString chatId = openChat.activeChatId;
    // Taken before `replyTo(std::nullopt)` below, so the quote still reaches both the local
    // message and the send options.
    const std::optional<ReplyQuote> reply = _effectiveSendReply();
    const QString threadRootId = admin.threadRootId;
    Message m;
    m.out = true;
    if (picked.glyph) m.sticker = *picked.glyph;
    if (picked.gif) m.gif = *picked.gif;
    if (picked.custom) m.customSticker = *picked.custom;
    m.time = nowTime(_clock);
    m.date = nowDate(_clock);
    m.timeUnix = nowUnix(_clock);
    m.hideChannelSignature = hideChannelSignature(chatId);
    if (reply) m.reply = *reply;
    m.threadRootId = threadRootId;
    // The prefix keeps ids and glyphs apart in one list, for example "c:tlv_salute" for a sticker.
    // GIFs are not noted.
    if (picked.custom) noteRecentSticker(u"c:"_s + picked.custom->id);
    else if (picked.glyph) noteRecentSticker(u"g:"_s + *picked.glyph);
    replyTo(std::nullopt);
    composer.stickerPanelOpen = false;
    notify();

    SendTextOptions options;
    options.reply = reply;
    options.threadRootId = threadRootId;
    options.hideChannelSignature = m.hideChannelSignature;
    // The old tail must be read before the new step is inserted, or the step would wait for
    // itself. With picks A, B and C, B waits for A and C waits for B.
    QPointer<Completion> previous = _stickerSendChains.value(chatId);
    QPointer<Completion> step = new Completion(false, this);
    _stickerSendChains.insert(chatId, step);
    QPointer self(this);
    // The lambda is no coroutine itself: it passes copies to `sendPickStep`, whose frame owns
    // them, so the closure may be destroyed while the send is suspended.
    RichSender sender = [self, chatId, picked, options, previous](TolvarService &facade,
                                                                  std::function<bool()> current) {
        return sendPickStep(self, &facade, std::move(current), chatId, picked, options, previous);
    };
    co_await _runPickedSend(chatId, std::move(m), std::move(sender), step);
}

QCoro::Task<> AppState::_runPickedSend(QString chatId, Message m, RichSender sender, QPointer<Completion> step) {
    QPointer self(this);
    try {
        co_await _publishRichMessage(chatId, std::move(m), std::move(sender));
    } catch (...) {
        // The exception stops here because the step below has to complete after a failure too;
        // otherwise the later picks of this chat would wait forever.
        qCWarning(lcState) << "[AppState] sticker send failed";
    }
    Completion *done = step.data();
    if (done) {
        done->complete();
        done->deleteLater();
    }
    if (!self) co_return;
    const auto tail = _stickerSendChains.constFind(chatId);
    // Only the current tail is removed. If B was queued while A was being sent, the entry is B's
    // step and has to stay for the next pick to wait on.
    if (tail != _stickerSendChains.constEnd() && (tail->isNull() || tail->data() == done))
        _stickerSendChains.remove(chatId);
}

QCoro::Task<QString> AppState::_wireCustomSticker(CustomSticker sticker) {
    // A built-in sticker travels as its id alone, such as "tlv:tlv_salute", with no upload and no
    // pack mates.
    if (sticker.id.startsWith("tlv_"_L1)) co_return u"tlv:"_s + sticker.id;
    QPointer self(this);
    if (isInline(sticker.data)) {
        std::optional<CustomSticker> hosted = co_await _hostStickerData(sticker);
        if (!self) co_return QString();
        // Without a result the sticker goes on with its inline data. That is the normal way for
        // SVG, which `_hostStickerData` does not upload.
        if (hosted) {
            const QString id = hosted->id, data = hosted->data;
            // Storing the address in the own collection spares the next send of this sticker
            // another upload.
            if (ownsSticker(id)) {
                _changeStickers([&](QList<CustomSticker> &own, QList<StickerPack> &) {
                    for (CustomSticker &s : own)
                        if (s.id == id) s.data = data;
                });
                notify();
            }
            sticker = *hosted;
        }
    }
    co_return co_await _encodeStickerWire(std::move(sticker));
}

QCoro::Task<QString> AppState::_encodeStickerWire(CustomSticker sticker) {
    QPointer self(this);
    QList<CustomSticker> mates;
    QString packName;
    if (!sticker.pack.isEmpty()) {
        QHash<QString, QString> hostedData;  // mate id -> address it was hosted at now
        // The loop runs over a copy of the pack, so changes to the collection during an upload do
        // not disturb it.
        for (CustomSticker mate : stickersInPack(sticker.pack)) {
            if (mate.id == sticker.id || mates.size() >= kMaxMates) continue;
            if (isInline(mate.data)) {
                std::optional<CustomSticker> hostedMate = co_await _hostStickerData(mate);
                if (!self) co_return QString();
                // A mate that cannot be hosted is left out instead of being sent inline, which
                // keeps the text short.
                if (!hostedMate) continue;
                mate = *hostedMate;
                hostedData.insert(mate.id, mate.data);
            }
            if (isHostedMediaUrl(mate.data)) mates.append(mate);
        }
        // The new addresses are collected and stored in one change after the loop, not with one
        // write of the lists per mate.
        if (!hostedData.isEmpty()) {
            _changeStickers([&](QList<CustomSticker> &own, QList<StickerPack> &) {
                for (CustomSticker &s : own)
                    if (const auto it = hostedData.constFind(s.id); it != hostedData.constEnd()) s.data = *it;
            });
            notify();
        }
        if (const std::optional<StickerPack> pack = packById(sticker.pack)) packName = pack->name;
    }
    co_return stickerWireText(sticker, mates, packName);
}

QString AppState::_rasterExt(const QByteArray &bytes) {
    // Plain char may be signed, in which case byte 0xFF would read as -1 and never equal 0xFF.
    const auto at = [&](int i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 3 && at(0) == 0xFF && at(1) == 0xD8) return u"jpg"_s;
    if (bytes.size() >= 4 && at(0) == 0x89 && at(1) == 0x50) return u"png"_s;
    if (bytes.size() >= 6 && bytes.startsWith("GI")) return u"gif"_s;
    // The size test comes first so that index 8 exists; WebP has "RIFF", four size bytes and then
    // "WEBP". Data that matches no test is named png.
    if (bytes.size() >= 12 && bytes[0] == 'R' && bytes[8] == 'W') return u"webp"_s;
    return u"png"_s;
}

QCoro::Task<std::optional<CustomSticker>> AppState::_hostStickerData(CustomSticker sticker) {
    QByteArray bytes;
    QString ext;
    if (sticker.format == "image"_L1) {
        // Image data may be bare base64 or a data URL. Everything up to the first comma is
        // dropped, so "data:image/png;base64,AAAA" gives "AAAA".
        const qsizetype comma = sticker.data.indexOf(u',');
        const QString base64 = (comma >= 0 ? sticker.data.mid(comma + 1) : sticker.data).trimmed();
        bytes = QByteArray::fromBase64(base64.toLatin1());
        ext = _rasterExt(bytes);
    } else if (sticker.format == "lottie"_L1) {
        bytes = sticker.data.toUtf8();
        ext = u"json"_s;
    } else {
        co_return std::nullopt;
    }
    if (bytes.isEmpty()) co_return std::nullopt;
    try {
        const std::optional<QString> path = co_await uploadBytes(std::move(bytes), ext);
        if (!path || path->isEmpty()) co_return std::nullopt;
        // Only the data is replaced: callers find their entry again by the unchanged id.
        sticker.data = *path;
        co_return sticker;
    } catch (...) {
        qCWarning(lcState) << "[AppState] sticker hosting failed";
        co_return std::nullopt;
    }
}

void AppState::noteRecentSticker(const QString &key) {
    if (key.isEmpty()) return;
    QStringList &recent = composer.recentStickers;
    // Removing the key first moves a repeated pick to the front without a duplicate: noting c in
    // [a, b, c] gives [c, a, b].
    recent.removeAll(key);
    recent.prepend(key);
    if (recent.size() > kRecentStickersMax) recent.resize(kRecentStickersMax);
    _saveRecentStickers();
}

void AppState::_saveRecentStickers() {
    if (!_prefs().setStringList(QString::fromLatin1(appstate_keys::kRecentStickers), composer.recentStickers))
        qCWarning(lcStore) << "[AppState] recent stickers not written";
}

void AppState::_loadRecentStickers() {
    // A missing stored list leaves the current one alone, and a longer one is cut to the limit.
    if (const std::optional<QStringList> stored =
            _prefs().getStringList(QString::fromLatin1(appstate_keys::kRecentStickers)))
        composer.recentStickers = stored->mid(0, kRecentStickersMax);
}

void AppState::sendGreetingSticker() {
    const std::optional<BuiltinSticker> salute = DefaultStickers::byId(u"tlv_salute"_s);
    if (!salute) return;
    CustomSticker sticker{
        .id = salute->id, .format = salute->format, .data = salute->data, .pack = salute->pack, .emoji = salute->emoji};
    // Takes the same path as a pick in the panel, so the permission checks, the send order and the
    // recent list apply here too.
    _sendPickedSticker({.custom = sticker});
}
