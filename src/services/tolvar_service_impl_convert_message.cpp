// Wire messages into model messages, and the poll, GIF and preview helpers that go with them.
// Nothing is decrypted here: an encrypted message keeps its envelope text for the caller to open.

#include "services/tolvar_service_impl.h"

#include "services/facade_wire_helpers.h"
#include "crypto/e2ee_service.h"
#include "services/facade_convert_rules.h"
#include "models/media_kind.h"

#include "chat.pb.h"

namespace {

using namespace Qt::StringLiterals;

using facade_wire::qstr;
using facade_wire::qstrings;

// A text decoded from the wire counts as present when it is not empty.
std::optional<QString> presentText(const std::string &value) {
    // Proto3 strings without explicit presence cannot tell "unset" from "set to empty", so both
    // become nullopt and callers need only one test.
    if (value.empty()) return std::nullopt;
    return qstr(value);
}

// The text is copied untouched, so an encrypted quote keeps its envelope, unlike the pinned quote
// of a chat, which has it replaced.
ReplyQuote quoteFromPb(const tolvar::ReplyQuote &quote) {
    return ReplyQuote{.name = qstr(quote.name()), .text = qstr(quote.text()), .msgId = qstr(quote.msg_id())};
}

// The server path as delivered, and the address it is played from.
void setMediaAddress(const std::string &wireUrl, std::optional<QString> &url, std::optional<QString> &path) {
    // Both outputs are cleared together, so url and path are either both set or both empty, even
    // if the caller passes in values already filled.
    if (wireUrl.empty()) {
        url.reset();
        path.reset();
        return;
    }
    url = qstr(wireUrl);
    // Built from url, which was assigned just above, so the dereference is valid and the order
    // matters.
    path = facade_rules::absoluteUploadUrl(*url);
}

VoiceData voiceFromPb(const tolvar::VoiceData &wire) {
    VoiceData voice;
    voice.dur = qstr(wire.dur());
    setMediaAddress(wire.url(), voice.url, voice.path);
    // The samples are copied only when there are some; otherwise wave keeps its constructed state
    // and is not assigned an empty list.
    if (wire.wave_size() > 0) voice.wave = QList<double>(wire.wave().begin(), wire.wave().end());
    return voice;
}

CircleVideo circleFromPb(const tolvar::CircleData &wire) {
    CircleVideo circle;
    circle.dur = qstr(wire.dur());
    setMediaAddress(wire.url(), circle.url, circle.path);
    // A missing shape falls back to "circle", so code reading the model gets a non-empty shape
    // name.
    circle.shape = wire.shape().empty() ? u"circle"_s : qstr(wire.shape());
    return circle;
}

MediaFile mediaFromPb(const tolvar::MediaItem &item) {
    const std::optional<QString> mime = presentText(item.mime());
    const QString url = qstr(item.url());
    const QString name = qstr(item.name());
    // The wire's kind is only one input: mime, name and url are passed along too, so an attachment
    // can be classified from them.
    const QString kind = inferredAttachmentKind(qstr(item.kind()), mime, name, url);
    MediaFile file;
    file.name = name;
    file.size = item.size();
    // Tested against the inferred kind, not the wire's, so isImage and file.kind cannot disagree.
    file.isImage = kind == "photo"_L1;
    file.mime = mime;
    file.url = url;
    file.kind = kind;
    file.w = item.w();
    file.h = item.h();
    file.poster = presentText(item.poster());
    file.dur = qstr(item.dur());
    return file;
}

}  // namespace

// Optional parts are converted only when their has_ check passes. Protobuf returns a default
// instance for an unset submessage, so without the checks a plain text message would gain an empty
// reply, poll, call and so on.
Message TolvarServiceImpl::_messageFromProto(const tolvar::Message &wire) {
    Message m;
    m.out = wire.out();
    m.id = presentText(wire.id());
    m.text = presentText(wire.text());
    // Both tests must pass: version 0 with "hello" gives true, but version 1 with "hello" gives
    // false, and so does version 0 with text recognised as an envelope.
    m.serverTextIsPlain = wire.enc_version() == 0 && !E2eeService::isEncrypted(QString::fromStdString(wire.text()));
    m.time = qstr(wire.time());
    m.timeUnix = wire.time_unix();
    m.expiresUnix = wire.expires_unix();
    m.commentCount = wire.comment_count();
    if (wire.has_sender_tag()) {
        const tolvar::MemberTag &tag = wire.sender_tag();
        m.senderTag = MemberTag{.role = qstr(tag.role()), .label = qstr(tag.label()), .rgb = qint64(tag.rgb())};
    }
    m.paidReactionCount = wire.paid_reaction_count();
    m.threadRootId = qstr(wire.thread_root_id());
    m.postChatId = qstr(wire.post_chat_id());
    m.postId = qstr(wire.post_id());
    m.authorSignature = qstr(wire.author_signature());
    m.date = qstr(wire.date());
    m.seq = wire.seq();
    m.edited = wire.edited();
    m.sender = presentText(wire.sender());
    m.senderId = presentText(wire.sender_id());
    m.nameBadges = qstrings(wire.sender_badges());
    if (wire.has_reply()) m.reply = quoteFromPb(wire.reply());
    m.photo = wire.photo();
    m.sticker = presentText(wire.sticker());
    // Parsed from m.sticker, so the sticker text has to be set first; the raw text stays available
    // beside the result.
    m.customSticker = CustomSticker::fromWire(m.sticker);
    if (wire.has_gif()) m.gif = _gifFromProto(wire.gif());
    if (wire.has_attach()) {
        const tolvar::AttachData &a = wire.attach();
        m.attach = AttachData{.kind = qstr(a.kind()),
                              .icon = qstr(a.icon()),
                              .title = qstr(a.title()),
                              .sub = qstr(a.sub()),
                              .tint = qstr(a.tint())};
    }
    if (wire.has_voice()) m.voice = voiceFromPb(wire.voice());
    if (wire.has_circle()) m.circle = circleFromPb(wire.circle());
    if (wire.has_forwarded()) {
        const tolvar::ForwardInfo &f = wire.forwarded();
        m.forwarded = ForwardInfo{.fromName = qstr(f.from_name()), .fromId = presentText(f.from_id())};
    }
    if (wire.has_poll()) m.poll = _pollFromPb(wire.poll());
    if (wire.has_call()) {
        const tolvar::CallData &c = wire.call();
        // An empty mode is read as "audio", so a call entry has a mode even when the wire gives
        // none.
        m.call = CallLog{.result = qstr(c.result()),
                         .mode = c.mode().empty() ? u"audio"_s : qstr(c.mode()),
                         .dur = c.dur(),
                         .callerId = qstr(c.caller_id())};
    }
    if (wire.has_system()) {
        const tolvar::SystemEvent &s = wire.system();
        m.system = SystemEvent{
            .kind = qstr(s.kind()), .actor = qstr(s.actor()), .detail = qstr(s.detail()), .ref = qstr(s.ref())};
    }
    // Reactions are first collected exactly as listed. Folding runs after the loop because two
    // forms of one emoji can sit anywhere in the list.
    m.reacts.reserve(wire.reacts_size());
    for (const tolvar::Reaction &r : wire.reacts())
        m.reacts.append(Reaction{.e = qstr(r.e()), .n = r.n(), .me = r.me()});
    // A server may list one emoji in both forms: one chip, marked once.
    m.reacts = foldReactionForms(std::move(m.reacts));
    m.media.reserve(wire.media_size());
    for (const tolvar::MediaItem &item : wire.media()) m.media.append(mediaFromPb(item));
    m.mentions = qstrings(wire.mentions());
    m.mentionRoles = qstrings(wire.mention_roles());
    m.mentionsEveryone = wire.mentions_everyone();
    return m;
}

// Reads the settings together with the live results: votes, voter names, closed state and the
// user's own choices. _pollToPb sends back only part of this.
PollData TolvarServiceImpl::_pollFromPb(const tolvar::PollData &wire) {
    PollData poll;
    poll.question = qstr(wire.question());
    poll.options.reserve(wire.options_size());
    for (const tolvar::PollOption &o : wire.options()) {
        poll.options.append(PollOption{.id = qstr(o.id()),
                                       .text = qstr(o.text()),
                                       .votes = o.votes(),
                                       .me = o.me(),
                                       .voterNames = qstrings(o.voter_names())});
    }
    poll.showWhoVoted = wire.show_who_voted();
    poll.multiple = wire.multiple();
    poll.allowAdd = wire.allow_add_options();
    poll.allowRevote = wire.allow_revote();
    poll.quiz = wire.quiz();
    poll.correctId = qstr(wire.correct_option_id());
    poll.shuffle = wire.shuffle();
    poll.closed = wire.closed();
    poll.closesAt = wire.closes_at();
    poll.totalVoters = wire.total_voters();
    poll.iVoted = wire.i_voted();
    return poll;
}

GifData TolvarServiceImpl::_gifFromProto(const tolvar::GifData &wire) {
    GifData gif;
    gif.e = qstr(wire.e());
    gif.label = qstr(wire.label());
    gif.bg = qstr(wire.bg());
    gif.id = qstr(wire.id());
    gif.url = qstr(wire.url());
    gif.previewUrl = qstr(wire.preview_url());
    gif.width = wire.width();
    gif.height = wire.height();
    gif.title = qstr(wire.title());
    return gif;
}

// Not a full inverse of _pollFromPb: votes, own choices, voter names, totals and the closed flag
// are left out. A poll with 4 votes converted out and back would show 0.
tolvar::PollData TolvarServiceImpl::_pollToPb(const PollData &poll) {
    tolvar::PollData wire;
    wire.set_question(poll.question.toStdString());
    for (const PollOption &o : poll.options) {
        // add_options returns a pointer to an element owned by wire, so it is filled in place and
        // must not be deleted.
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

// Called by class name from a free function in the chat converter, so it must stay static and
// accessible from there.
QString TolvarServiceImpl::_sanitizePreview(const QString &text) {
    // Searches the whole string, not just its start, because readable text may come before the
    // envelope.
    const qsizetype marker = text.indexOf(facade_rules::kEnvelopeMarker);
    if (marker < 0) return text;
    // Everything from the marker on is dropped, including any text after the envelope. With the
    // marker at index 3, "Hi " is kept and the notice follows; at index 0 only the notice remains.
    return text.left(marker) + facade_rules::kOldEncryptedText.toString();
}
