// Wire messages into model messages, and the poll, GIF and preview helpers that go with them.
// Nothing is decrypted here: an encrypted message keeps its envelope text for the caller to open.

#include "services/tolvar_service_impl.h"

#include "crypto/e2ee_service.h"
#include "services/facade_convert_rules.h"

#include "chat.pb.h"

namespace {

using namespace Qt::StringLiterals;

QString str(const std::string &value) { return QString::fromStdString(value); }

// A text decoded from the wire counts as present when it is not empty.
std::optional<QString> presentText(const std::string &value) {
    if (value.empty()) return std::nullopt;
    return str(value);
}

template <typename Repeated>
QStringList stringList(const Repeated &values) {
    QStringList list;
    list.reserve(values.size());
    for (const std::string &value : values) list.append(str(value));
    return list;
}

ReplyQuote quoteFromPb(const tolvar::ReplyQuote &quote) {
    return ReplyQuote{.name = str(quote.name()), .text = str(quote.text()), .msgId = str(quote.msg_id())};
}

// The server path as delivered, and the address it is played from.
void setMediaAddress(const std::string &wireUrl, std::optional<QString> &url, std::optional<QString> &path) {
    if (wireUrl.empty()) {
        url.reset();
        path.reset();
        return;
    }
    url = str(wireUrl);
    path = facade_rules::absoluteUploadUrl(*url);
}

VoiceData voiceFromPb(const tolvar::VoiceData &wire) {
    VoiceData voice;
    voice.dur = str(wire.dur());
    setMediaAddress(wire.url(), voice.url, voice.path);
    if (wire.wave_size() > 0) voice.wave = QList<double>(wire.wave().begin(), wire.wave().end());
    return voice;
}

CircleVideo circleFromPb(const tolvar::CircleData &wire) {
    CircleVideo circle;
    circle.dur = str(wire.dur());
    setMediaAddress(wire.url(), circle.url, circle.path);
    circle.shape = wire.shape().empty() ? u"circle"_s : str(wire.shape());
    return circle;
}

MediaFile mediaFromPb(const tolvar::MediaItem &item) {
    const std::optional<QString> mime = presentText(item.mime());
    const QString url = str(item.url());
    const QString name = str(item.name());
    const QString kind = facade_rules::inferredAttachmentKind(str(item.kind()), mime, name, url);
    MediaFile file;
    file.name = name;
    file.size = item.size();
    file.isImage = kind == "photo"_L1;
    file.mime = mime;
    file.url = url;
    file.kind = kind;
    file.w = item.w();
    file.h = item.h();
    file.poster = presentText(item.poster());
    file.dur = str(item.dur());
    return file;
}

}  // namespace

Message TolvarServiceImpl::_messageFromProto(const tolvar::Message &wire) {
    Message m;
    m.out = wire.out();
    m.id = presentText(wire.id());
    m.text = presentText(wire.text());
    m.serverTextIsPlain = wire.enc_version() == 0 && !E2eeService::isEncrypted(QString::fromStdString(wire.text()));
    m.time = str(wire.time());
    m.timeUnix = wire.time_unix();
    m.expiresUnix = wire.expires_unix();
    m.commentCount = wire.comment_count();
    if (wire.has_sender_tag()) {
        const tolvar::MemberTag &tag = wire.sender_tag();
        m.senderTag = MemberTag{.role = str(tag.role()), .label = str(tag.label()), .rgb = qint64(tag.rgb())};
    }
    m.paidReactionCount = wire.paid_reaction_count();
    m.threadRootId = str(wire.thread_root_id());
    m.postChatId = str(wire.post_chat_id());
    m.postId = str(wire.post_id());
    m.authorSignature = str(wire.author_signature());
    m.date = str(wire.date());
    m.seq = wire.seq();
    m.edited = wire.edited();
    m.sender = presentText(wire.sender());
    m.senderId = presentText(wire.sender_id());
    m.nameBadges = stringList(wire.sender_badges());
    if (wire.has_reply()) m.reply = quoteFromPb(wire.reply());
    m.photo = wire.photo();
    m.sticker = presentText(wire.sticker());
    m.customSticker = CustomSticker::fromWire(m.sticker);
    if (wire.has_gif()) m.gif = _gifFromProto(wire.gif());
    if (wire.has_attach()) {
        const tolvar::AttachData &a = wire.attach();
        m.attach = AttachData{.kind = str(a.kind()),
                              .icon = str(a.icon()),
                              .title = str(a.title()),
                              .sub = str(a.sub()),
                              .tint = str(a.tint())};
    }
    if (wire.has_voice()) m.voice = voiceFromPb(wire.voice());
    if (wire.has_circle()) m.circle = circleFromPb(wire.circle());
    if (wire.has_forwarded()) {
        const tolvar::ForwardInfo &f = wire.forwarded();
        m.forwarded = ForwardInfo{.fromName = str(f.from_name()), .fromId = presentText(f.from_id())};
    }
    if (wire.has_poll()) m.poll = _pollFromPb(wire.poll());
    if (wire.has_call()) {
        const tolvar::CallData &c = wire.call();
        m.call = CallLog{.result = str(c.result()),
                         .mode = c.mode().empty() ? u"audio"_s : str(c.mode()),
                         .dur = c.dur(),
                         .callerId = str(c.caller_id())};
    }
    if (wire.has_system()) {
        const tolvar::SystemEvent &s = wire.system();
        m.system =
            SystemEvent{.kind = str(s.kind()), .actor = str(s.actor()), .detail = str(s.detail()), .ref = str(s.ref())};
    }
    m.reacts.reserve(wire.reacts_size());
    for (const tolvar::Reaction &r : wire.reacts())
        m.reacts.append(Reaction{.e = str(r.e()), .n = r.n(), .me = r.me()});
    m.media.reserve(wire.media_size());
    for (const tolvar::MediaItem &item : wire.media()) m.media.append(mediaFromPb(item));
    m.mentions = stringList(wire.mentions());
    m.mentionRoles = stringList(wire.mention_roles());
    m.mentionsEveryone = wire.mentions_everyone();
    return m;
}

PollData TolvarServiceImpl::_pollFromPb(const tolvar::PollData &wire) {
    PollData poll;
    poll.question = str(wire.question());
    poll.options.reserve(wire.options_size());
    for (const tolvar::PollOption &o : wire.options()) {
        poll.options.append(PollOption{.id = str(o.id()),
                                       .text = str(o.text()),
                                       .votes = o.votes(),
                                       .me = o.me(),
                                       .voterNames = stringList(o.voter_names())});
    }
    poll.showWhoVoted = wire.show_who_voted();
    poll.multiple = wire.multiple();
    poll.allowAdd = wire.allow_add_options();
    poll.allowRevote = wire.allow_revote();
    poll.quiz = wire.quiz();
    poll.correctId = str(wire.correct_option_id());
    poll.shuffle = wire.shuffle();
    poll.closed = wire.closed();
    poll.closesAt = wire.closes_at();
    poll.totalVoters = wire.total_voters();
    poll.iVoted = wire.i_voted();
    return poll;
}

GifData TolvarServiceImpl::_gifFromProto(const tolvar::GifData &wire) {
    GifData gif;
    gif.e = str(wire.e());
    gif.label = str(wire.label());
    gif.bg = str(wire.bg());
    gif.id = str(wire.id());
    gif.url = str(wire.url());
    gif.previewUrl = str(wire.preview_url());
    gif.width = wire.width();
    gif.height = wire.height();
    gif.title = str(wire.title());
    return gif;
}

tolvar::PollData TolvarServiceImpl::_pollToPb(const PollData &poll) {
    tolvar::PollData wire;
    wire.set_question(poll.question.toStdString());
    for (const PollOption &o : poll.options) {
        tolvar::PollOption *option = wire.add_options();
        option->set_id(o.id.toStdString());
        option->set_text(o.text.toStdString());
    }
    wire.set_show_who_voted(poll.showWhoVoted);
    wire.set_multiple(poll.multiple);
    wire.set_allow_add_options(poll.allowAdd);
    wire.set_allow_revote(poll.allowRevote);
    wire.set_quiz(poll.quiz);
    wire.set_correct_option_id(poll.correctId.toStdString());
    wire.set_shuffle(poll.shuffle);
    wire.set_closes_at(poll.closesAt);
    return wire;
}

QString TolvarServiceImpl::_sanitizePreview(const QString &text) {
    const qsizetype marker = text.indexOf(facade_rules::kEnvelopeMarker);
    if (marker < 0) return text;
    return text.left(marker) + facade_rules::kOldEncryptedText.toString();
}
