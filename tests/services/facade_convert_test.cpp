// The facade's wire-to-model converters: presence against empty values, the defaults they fill
// in, the placeholder of encrypted previews and pins, 64-bit values, and the round trips of the
// poll and activity records.

#include "l10n/l10n.h"
#include "services/facade_convert_rules.h"
#include "services/grpc_channel.h"
#include "services/tolvar_service_impl.h"

#include "chat.pb.h"
#include "stories.pb.h"

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

namespace facade_convert_test {

namespace {

using namespace Qt::StringLiterals;

// Expected text must match, character for character, what the converters put in place of sealed
// text. The pin test also uses it as the key of a translation catalogue, so changing it there or
// here alone would break the lookup.
const QString kPlaceholder = u"Старое зашифрованное сообщение"_s;
// The hex escape ends at the letter T, which is not a hex digit, so the string is one control byte
// followed by the readable part. A first letter from A to F would be swallowed into the escape and
// change the marker.
const std::string kMarker = "\x01TLVE1:";
constexpr qint64 kBig = 5'000'000'000'123LL;  // needs more than 32 bits

// The converters are static, so the tests call them without building a service or a channel. Each
// call converts afresh, which lets a test change the wire message and convert it again.
Message convert(const tolvar::Message &wire) { return TolvarServiceImpl::_messageFromProto(wire); }

// A protobuf string that was not set reads back as "", so the converter has to turn empty texts
// into none. Submessages work differently: there presence alone decides, even if nothing inside
// them is filled. The two halves of the test pin down one rule each.
TEST(MessageConvertTest, EmptyTextsBecomeNoneAndAbsentPartsStayNone) {
    const Message empty = convert(tolvar::Message());
    EXPECT_FALSE(empty.id);
    EXPECT_FALSE(empty.text);
    EXPECT_FALSE(empty.sender);
    EXPECT_FALSE(empty.senderId);
    EXPECT_FALSE(empty.sticker);
    EXPECT_FALSE(empty.customSticker);
    EXPECT_FALSE(empty.senderTag);
    EXPECT_FALSE(empty.reply);
    EXPECT_FALSE(empty.gif);
    EXPECT_FALSE(empty.attach);
    EXPECT_FALSE(empty.voice);
    EXPECT_FALSE(empty.circle);
    EXPECT_FALSE(empty.forwarded);
    EXPECT_FALSE(empty.poll);
    EXPECT_FALSE(empty.call);
    EXPECT_FALSE(empty.system);
    EXPECT_TRUE(empty.threadRootId.isEmpty());
    EXPECT_TRUE(empty.serverTextIsPlain);  // no text, not encrypted

    // Parts that are present but empty still count as present.
    tolvar::Message wire;
    wire.set_id("m1"), wire.set_text("hi"), wire.set_sender("Ann"), wire.set_sender_id("u2");
    // Calling mutable_x() is enough to create the submessage and mark it present; the returned
    // pointer is dropped on purpose. Nothing is filled in, so each converted part must equal a
    // default-constructed model.
    wire.mutable_reply(), wire.mutable_gif(), wire.mutable_attach(), wire.mutable_poll(), wire.mutable_system();
    wire.mutable_sender_tag()->set_label("boss"), wire.mutable_sender_tag()->set_rgb(0xFF8800);
    wire.mutable_sender_tag()->set_role("admin");
    const Message full = convert(wire);
    EXPECT_EQ(full.id, u"m1"_s);
    EXPECT_EQ(full.text, u"hi"_s);
    EXPECT_EQ(full.sender, u"Ann"_s);
    EXPECT_EQ(full.senderId, u"u2"_s);
    // Comparing an optional with a plain value also checks presence, because an empty optional
    // equals no value. A converter that dropped the empty part would fail here.
    EXPECT_EQ(full.reply, ReplyQuote());
    EXPECT_EQ(full.gif, GifData());
    EXPECT_EQ(full.attach, AttachData());
    EXPECT_EQ(full.poll, PollData());
    EXPECT_EQ(full.system, SystemEvent());
    // The extra parentheses are needed: the preprocessor splits macro arguments at commas, and
    // braces do not protect them. The same wrapping appears around the other multi-field values in
    // these tests.
    EXPECT_EQ(full.senderTag, (MemberTag{.role = u"admin"_s, .label = u"boss"_s, .rgb = 0xFF8800}));
}

// Plain means both that the encryption version is 0 and that the text does not begin with the
// marker. Either sign is enough to clear the flag: version 1 with "hello" is not plain, nor is
// version 0 with marked text. An empty text with version 2 is not plain either.
TEST(MessageConvertTest, OnlyAnUnencryptedVersionZeroTextIsPlain) {
    struct Case {
        int encVersion;
        std::string text;
        bool isPlain;
    };
    const Case cases[] = {
        {0, "hello", true},       {1, "hello", false},  // a plain-looking text of an encrypted message
        {2, "", false},           {0, kMarker + "{\"v\":2}", false},
        {0, "x" + kMarker, true},  // the marker counts only at the start
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text + " v" + std::to_string(c.encVersion));
        tolvar::Message wire;
        wire.set_enc_version(c.encVersion);
        wire.set_text(c.text);
        const Message m = convert(wire);
        EXPECT_EQ(m.serverTextIsPlain, c.isPlain);
        // An empty wire text becomes none, so there is no string to compare in that case. For the
        // others the text must come through untouched, marker included; decrypting is not the
        // converter's job.
        if (!c.text.empty()) {
            EXPECT_EQ(m.text, QString::fromStdString(c.text));  // not opened here
        }
    }
}

// The url keeps what the server sent, while path is the address to load from. A server path such
// as /media/v1.ogg gets serverHttpBase() put in front, a full remote address is used as it is, and
// an empty one gives none for both. Voice and circle must follow the same rule.
TEST(MessageConvertTest, VoiceAndRoundVideoAddressesAndDefaults) {
    struct Case {
        const char *name;
        std::string url;
        std::optional<QString> expectUrl;
        std::optional<QString> expectPath;
    };
    const Case cases[] = {
        {"empty", "", std::nullopt, std::nullopt},
        {"server path", "/media/v1.ogg", u"/media/v1.ogg"_s, serverHttpBase() + u"/media/v1.ogg"_s},
        {"remote", "https://cdn.example/v1.ogg", u"https://cdn.example/v1.ogg"_s, u"https://cdn.example/v1.ogg"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tolvar::Message wire;
        wire.mutable_voice()->set_url(c.url);
        wire.mutable_voice()->set_dur("0:07");
        wire.mutable_circle()->set_url(c.url);
        const Message m = convert(wire);
        // A fatal check, since the lines below dereference both optionals. An empty url must not
        // make the part itself disappear: the submessage was present on the wire, so the model
        // part is too.
        ASSERT_TRUE(m.voice && m.circle);
        EXPECT_EQ(m.voice->dur, u"0:07"_s);
        EXPECT_EQ(m.voice->url, c.expectUrl);
        EXPECT_EQ(m.voice->path, c.expectPath);
        EXPECT_EQ(m.circle->url, c.expectUrl);
        EXPECT_EQ(m.circle->path, c.expectPath);
        EXPECT_EQ(m.circle->shape, u"circle"_s);  // no shape given
        EXPECT_FALSE(m.voice->wave);              // no samples
    }
    tolvar::Message wire;
    // Both samples are exact in binary floating point, so the list can be compared with ==
    // whatever width the wire field has. A value such as 0.1 could differ after conversion to
    // double.
    wire.mutable_voice()->add_wave(0.25), wire.mutable_voice()->add_wave(1.0);
    wire.mutable_circle()->set_shape("heart");
    const Message m = convert(wire);
    EXPECT_EQ(m.voice->wave, (QList<double>{0.25, 1.0}));
    EXPECT_EQ(m.circle->shape, u"heart"_s);
}

// A call without a mode counts as "audio", and a forward without a source id keeps its name with
// fromId unset. The later conversions of the same message show that values given on the wire
// replace these defaults.
TEST(MessageConvertTest, CallForwardAndStickerRules) {
    tolvar::Message wire;
    wire.mutable_call()->set_result("missed");
    wire.mutable_call()->set_dur(kBig);
    wire.mutable_forwarded()->set_from_name("News");
    const Message m = convert(wire);
    EXPECT_EQ(m.call, (CallLog{.result = u"missed"_s, .mode = u"audio"_s, .dur = kBig, .callerId = {}}));
    EXPECT_EQ(m.forwarded, (ForwardInfo{.fromName = u"News"_s, .fromId = std::nullopt}));

    wire.mutable_call()->set_mode("video");
    wire.mutable_forwarded()->set_from_id("c9");
    EXPECT_EQ(convert(wire).call->mode, u"video"_s);
    EXPECT_EQ(convert(wire).forwarded->fromId, u"c9"_s);

    // The prefix "cst:" announces a custom sticker whose description follows as JSON. If that JSON
    // cannot be parsed, customSticker stays unset and no error is raised; the raw sticker string
    // is kept in every case, so nothing from the wire is lost.
    struct Case {
        std::string sticker;
        bool isCustom;
    };
    const Case cases[] = {
        {"smile_1", false},
        {"cst:{\"id\":\"s1\",\"format\":\"svg\",\"data\":\"<svg/>\"}", true},
        {"cst:{not json", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sticker);
        tolvar::Message w;
        w.set_sticker(c.sticker);
        const Message s = convert(w);
        EXPECT_EQ(s.sticker, QString::fromStdString(c.sticker));  // kept either way
        EXPECT_EQ(s.customSticker.has_value(), c.isCustom);
        if (c.isCustom) {
            EXPECT_EQ(s.customSticker->id, u"s1"_s);
        }
    }
}

TEST(MessageConvertTest, MediaItemsGetTheirKindInWireOrder) {
    struct Case {
        const char *name;
        std::string kind, mime, fileName, url;
        QString expectKind;
    };
    // Extensions are matched without regard to case, as clip.MOV shows. For addresses the query
    // and fragment must be cut off first: /media/a/Clip.mp4?sig=1#t=5 is recognised by .mp4, not
    // by what trails it.
    const Case cases[] = {
        {"video name", "", "", "clip.MOV", "/media/1", u"video"_s},
        {"video name beats an image type", "", "image/jpeg", "clip.mov", "", u"video"_s},
        {"video address", "", "", "", "/media/a/Clip.mp4?sig=1#t=5", u"video"_s},
        {"image type", "", "image/png", "blob", "", u"photo"_s},
        {"photo name", "", "", "IMG.heic", "", u"photo"_s},
        {"svg type", "", "image/svg+xml", "logo.svg", "", u"file"_s},
        {"tiff type", "", "image/tiff", "scan.tiff", "", u"file"_s},
        {"declared file wins", "file", "image/jpeg", "a.jpg", "", u"file"_s},
        {"declared photo kept", "photo", "", "a.mp4", "", u"photo"_s},
        {"other declared kind", "document", "", "a.pdf", "", u"document"_s},
        {"nothing known", "", "", "", "", u"file"_s},
    };
    // All cases go into a single message, so the test checks order as well as kind: item i of the
    // result must belong to case i. Adding a case needs no other change.
    tolvar::Message wire;
    for (const Case &c : cases) {
        tolvar::MediaItem *item = wire.add_media();
        item->set_kind(c.kind), item->set_mime(c.mime), item->set_name(c.fileName), item->set_url(c.url);
    }
    const Message m = convert(wire);
    // Stops the test if an item was dropped or added, because the loop below indexes the list by
    // case number.
    ASSERT_EQ(m.media.size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const MediaFile &f = m.media[qsizetype(i)];
        EXPECT_EQ(f.name, QString::fromStdString(cases[i].fileName));
        EXPECT_EQ(f.kind, cases[i].expectKind);
        // The image flag follows the final kind, not the mime type. The item declared as "file"
        // with type image/jpeg therefore has isImage false.
        EXPECT_EQ(f.isImage, cases[i].expectKind == "photo"_L1);
        EXPECT_EQ(f.mime.has_value(), !cases[i].mime.empty());
    }

    tolvar::Message one;
    tolvar::MediaItem *item = one.add_media();
    item->set_url("/media/p.jpg"), item->set_size(kBig), item->set_w(1920), item->set_h(1080);
    item->set_poster("/media/p_thumb.jpg"), item->set_dur("1:02");
    // value(0) returns a default MediaFile when the list is empty, so a lost item shows up as
    // failed expectations instead of an out-of-range access.
    const MediaFile f = convert(one).media.value(0);
    EXPECT_EQ(f.url, u"/media/p.jpg"_s);
    EXPECT_EQ(f.size, kBig);
    EXPECT_EQ(f.w, 1920);
    EXPECT_EQ(f.h, 1080);
    EXPECT_EQ(f.poster, u"/media/p_thumb.jpg"_s);
    EXPECT_EQ(f.dur, u"1:02"_s);
    // Unlike voice and circle, a media item gets no path derived from its url. The byte fields
    // stay unset as well, even though a url and a poster address are present.
    EXPECT_FALSE(f.bytes || f.path || f.posterBytes);
    item->clear_poster();
    EXPECT_FALSE(convert(one).media.value(0).poster);
}

// Reactions keep their wire order and counts, and who stays empty for each of them. The 64-bit
// fields would come out changed if any step on the way narrowed them to int.
TEST(MessageConvertTest, ReactionsListsAndLargeNumbersPassThrough) {
    tolvar::Message wire;
    for (const char *emoji : {"🔥", "👍", "❤️"}) {
        // The own-reaction mark is set on the thumb alone, the second entry. The checks on entries
        // 0 and 1 thus show that the flag is read per reaction and not spread over the list.
        tolvar::Reaction *r = wire.add_reacts();
        r->set_e(emoji), r->set_n(3), r->set_me(std::string(emoji) == "👍");
    }
    wire.add_mentions("u1"), wire.add_mentions("u2"), wire.add_mention_roles("r1"), wire.set_mentions_everyone(true);
    wire.add_sender_badges("staff");
    wire.set_seq(kBig), wire.set_time_unix(kBig), wire.set_expires_unix(kBig), wire.set_paid_reaction_count(kBig);
    wire.set_comment_count(12), wire.set_thread_root_id("m0"), wire.set_post_chat_id("ch1"), wire.set_post_id("p1");
    wire.set_author_signature("Ed"), wire.set_date("2026-12-15"), wire.set_time("12:00"), wire.set_edited(true);
    wire.set_out(true), wire.set_photo(true);
    const Message m = convert(wire);
    ASSERT_EQ(m.reacts.size(), 3);
    EXPECT_EQ(m.reacts[0], (Reaction{.e = u"🔥"_s, .n = 3, .me = false, .who = {}}));
    EXPECT_EQ(m.reacts[1].e, u"👍"_s);
    EXPECT_TRUE(m.reacts[1].me);
    EXPECT_EQ(m.reacts[2].e, u"❤️"_s);
    for (const Reaction &r : m.reacts) EXPECT_TRUE(r.who.isEmpty());
    EXPECT_EQ(m.mentions, (QStringList{u"u1"_s, u"u2"_s}));
    EXPECT_EQ(m.mentionRoles, QStringList{u"r1"_s});
    EXPECT_TRUE(m.mentionsEveryone);
    EXPECT_EQ(m.nameBadges, QStringList{u"staff"_s});
    EXPECT_EQ(m.seq, kBig);
    EXPECT_EQ(m.timeUnix, kBig);
    EXPECT_EQ(m.expiresUnix, kBig);
    EXPECT_EQ(m.paidReactionCount, kBig);
    EXPECT_EQ(m.commentCount, 12);
    EXPECT_EQ(m.threadRootId, u"m0"_s);
    EXPECT_EQ(m.postChatId, u"ch1"_s);
    EXPECT_EQ(m.postId, u"p1"_s);
    EXPECT_EQ(m.authorSignature, u"Ed"_s);
    EXPECT_EQ(m.date, u"2026-12-15"_s);
    EXPECT_EQ(m.time, u"12:00"_s);
    EXPECT_TRUE(m.edited && m.out && m.photo);
    // Nothing in the wire message filled above may switch these two on, although it carries a
    // signature, a post id and a channel chat id.
    EXPECT_FALSE(m.clientKey);
    EXPECT_FALSE(m.hideChannelSignature);
}

// The same heart can arrive with or without the variation selector U+FE0F, which makes two
// different strings. The converter merges them: counts are added, the chip stays where the first
// form stood, and the user's mark is set if either entry had it.
TEST(MessageConvertTest, BothFormsOfOneEmojiMakeOneChipMarkedOnce) {
    struct Wire {
        const char *e;
        int n;
        bool me;
    };
    struct Case {
        const char *what;
        std::vector<Wire> wire;
        // Result in short form: emoji, count, then * if the user reacted, with chips separated by
        // spaces. In the third case a plain heart with 2 and the user's selector form with 1 give
        // 2 + 1 = 3, shown in the user's form but in the first place.
        QString after;
    } cases[] = {
        {"plain and VS16", {{"❤", 1, true}, {"❤️", 2, false}}, u"❤3*"_s},
        {"marked in both", {{"❤️", 1, true}, {"👍", 4, false}, {"❤", 1, true}}, u"❤️2* 👍4"_s},
        {"the user's form is kept", {{"❤", 2, false}, {"👍", 1, false}, {"❤️", 1, true}}, u"❤️3* 👍1"_s},
        {"distinct emoji stay apart", {{"👍", 1, false}, {"🔥", 1, true}}, u"👍1 🔥1*"_s},
    };
    for (const Case &c : cases) {
        tolvar::Message wire;
        for (const Wire &w : c.wire) {
            tolvar::Reaction *r = wire.add_reacts();
            r->set_e(w.e), r->set_n(w.n), r->set_me(w.me);
        }
        QStringList shown;
        for (const Reaction &r : convert(wire).reacts)
            shown << r.e + QString::number(r.n) + (r.me ? u"*"_s : QString());
        EXPECT_EQ(shown.join(u' '), c.after) << c.what;
    }
}

// The whole record is compared at once, so a field that is skipped or swapped with a neighbour
// fails the test. No field is left at its default and no two share a value.
TEST(MessageConvertTest, GifCopiesEveryField) {
    tolvar::GifData wire;
    wire.set_e("🎉"), wire.set_label("party"), wire.set_bg("linear-gradient(#000, #fff)"), wire.set_id("g1");
    wire.set_url("https://gif.example/1.gif"), wire.set_preview_url("https://gif.example/1s.gif");
    wire.set_width(320), wire.set_height(240), wire.set_title("Party");
    EXPECT_EQ(TolvarServiceImpl::_gifFromProto(wire), (GifData{.id = u"g1"_s,
                                                               .url = u"https://gif.example/1.gif"_s,
                                                               .previewUrl = u"https://gif.example/1s.gif"_s,
                                                               .width = 320,
                                                               .height = 240,
                                                               .title = u"Party"_s,
                                                               .e = u"🎉"_s,
                                                               .label = u"party"_s,
                                                               .bg = u"linear-gradient(#000, #fff)"_s}));
}

TEST(MessageConvertTest, PollGoesOutWithoutServerFieldsAndComesBackWithThem) {
    // The fields that belong to the server (closed, totalVoters, iVoted, and the votes, me and
    // voterNames of an option) are deliberately filled with non-default values. If _pollToPb
    // copied one of them, the presence checks below would notice.
    PollData sent{
        .question = u"Куда?"_s,
        .options = {PollOption{.id = u"a"_s, .text = u"Туда"_s, .votes = 4, .me = true, .voterNames = {u"Ann"_s}},
                    PollOption{.id = u"b"_s, .text = u"Сюда"_s}},
        .showWhoVoted = true,
        .multiple = true,
        .allowAdd = true,
        .allowRevote = true,
        .quiz = true,
        .correctId = u"b"_s,
        .shuffle = true,
        .closed = true,
        .closesAt = kBig,
        .totalVoters = 9,
        .iVoted = true};
    tolvar::PollData wire = TolvarServiceImpl::_pollToPb(sent);
    // These checks ask for presence, not value: a field sent as false or 0 would still count as
    // sent. The closing time, in contrast, is the sender's choice and has to go out.
    EXPECT_FALSE(wire.has_closed());
    EXPECT_FALSE(wire.has_total_voters());
    EXPECT_FALSE(wire.has_i_voted());
    EXPECT_EQ(wire.closes_at(), kBig);
    for (const tolvar::PollOption &o : wire.options()) {
        EXPECT_FALSE(o.has_votes());
        EXPECT_FALSE(o.has_me());
        EXPECT_EQ(o.voter_names_size(), 0);
    }

    // The server adds its counts; everything the sender chose comes back unchanged.
    wire.set_closed(false), wire.set_total_voters(2), wire.set_i_voted(false);
    wire.mutable_options(0)->set_votes(2), wire.mutable_options(0)->add_voter_names("Bo");
    const PollData back = TolvarServiceImpl::_pollFromPb(wire);
    // Starts from the sent poll and replaces just what the server decides, so every other field
    // must survive both directions. The 4 votes and the name Ann never left the sender; the
    // expected record has the 2 votes and the name Bo set on the wire.
    PollData expected = sent;
    expected.closed = false, expected.totalVoters = 2, expected.iVoted = false;
    expected.options[0] = PollOption{.id = u"a"_s, .text = u"Туда"_s, .votes = 2, .me = false, .voterNames = {u"Bo"_s}};
    // The second option received no count on the wire, and an unset number reads as 0.
    expected.options[1].votes = 0;
    EXPECT_EQ(back, expected);
}

// The cut runs from the marker to the end of the text, and the placeholder takes its place;
// whatever stood before the marker is kept. Here the marker counts anywhere, whereas the
// plain-text flag of a message looks at the start alone. Without the leading control byte the same
// letters are ordinary text.
TEST(MessageConvertTest, PreviewLosesItsEncryptedTail) {
    const QString marker = QString::fromStdString(kMarker);
    struct Case {
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {u"Фото: "_s + marker + u"{\"v\":1}"_s, u"Фото: "_s + kPlaceholder},
        {marker + u"abc"_s, kPlaceholder},
        {u"plain text"_s, u"plain text"_s},
        {u"TLVE1: without the control byte"_s, u"TLVE1: without the control byte"_s},
        {QString(), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TolvarServiceImpl::_sanitizePreview(c.text), c.expected) << c.text.toStdString();
}

TEST(ChatConvertTest, FieldsPassThroughAndSavedAndBotAreAlwaysFalse) {
    // Most 64-bit fields get their own offset from kBig, up to kBig + 5. A mix-up between, say,
    // peer_read_seq and last_seq would therefore give a wrong number instead of passing by chance.
    tolvar::Chat wire;
    wire.set_id("c1"), wire.set_name("Team"), wire.set_av("#ff0000"), wire.set_txt("T"), wire.set_avatar_url("/a.png");
    wire.set_online(true), wire.set_prev("see you"), wire.set_time("12:00"), wire.set_time_unix(kBig);
    wire.set_preview_expires_unix(kBig + 1), wire.set_linked_chat_id("c2"), wire.set_sign_messages(true);
    wire.set_calls_disabled(true), wire.set_topics_enabled(true), wire.set_topics_admins_only(true);
    wire.set_unread(7), wire.set_pin(true), wire.set_mute(true), wire.set_archived(true), wire.set_peer_id("u2");
    wire.set_status("online"), wire.set_status_at(kBig + 2), wire.set_group(true), wire.set_kind("channel");
    wire.set_owner_id("u1"), wire.set_description("about"), wire.set_username("team");
    wire.set_peer_read_seq(kBig + 3), wire.set_last_seq(kBig + 4), wire.set_last_out(true), wire.set_guild_id("g1");
    wire.set_parent_id("cat1"), wire.set_position(3), wire.set_my_perms(kBig + 5), wire.set_mention_count(2);
    wire.set_draft("dr"), wire.set_member_count(40), wire.set_online_count(5), wire.set_verified(true);
    wire.add_name_badges("staff"), wire.add_name_badges("early"), wire.set_emoji_status("🌟");
    const Chat c = TolvarServiceImpl::_chatFromProto(wire);
    EXPECT_EQ(c.id, u"c1"_s);
    EXPECT_EQ(c.name, u"Team"_s);
    EXPECT_EQ(c.av, u"#ff0000"_s);
    EXPECT_EQ(c.txt, u"T"_s);
    EXPECT_EQ(c.avatarUrl, u"/a.png"_s);
    EXPECT_TRUE(c.online);
    EXPECT_EQ(c.prev, u"see you"_s);
    EXPECT_EQ(c.time, u"12:00"_s);
    EXPECT_EQ(c.timeUnix, kBig);
    EXPECT_EQ(c.previewExpiresUnix, kBig + 1);
    EXPECT_EQ(c.linkedChatId, u"c2"_s);
    EXPECT_TRUE(c.signMessages && c.callsDisabled && c.topicsEnabled && c.topicsAdminsOnly);
    EXPECT_EQ(c.unread, 7);
    EXPECT_TRUE(c.pin && c.mute && c.archived && c.group && c.lastOut && c.verified);
    EXPECT_EQ(c.peerId, u"u2"_s);
    EXPECT_EQ(c.status, u"online"_s);
    EXPECT_EQ(c.statusAt, kBig + 2);
    EXPECT_EQ(c.kind, u"channel"_s);
    EXPECT_EQ(c.ownerId, u"u1"_s);
    EXPECT_EQ(c.description, u"about"_s);
    EXPECT_EQ(c.username, u"team"_s);
    EXPECT_EQ(c.peerReadSeq, kBig + 3);
    EXPECT_EQ(c.lastSeq, kBig + 4);
    EXPECT_EQ(c.guildId, u"g1"_s);
    EXPECT_EQ(c.parentId, u"cat1"_s);
    EXPECT_EQ(c.position, 3);
    EXPECT_EQ(c.myPerms, kBig + 5);
    EXPECT_EQ(c.mentionCount, 2);
    EXPECT_EQ(c.draft, u"dr"_s);
    EXPECT_EQ(c.memberCount, 40);
    EXPECT_EQ(c.onlineCount, 5);
    EXPECT_EQ(c.nameBadges, (QStringList{u"staff"_s, u"early"_s}));
    EXPECT_EQ(c.emojiStatus, u"🌟"_s);
    EXPECT_FALSE(c.bot);
    EXPECT_FALSE(c.saved);
    // The pin flag set above concerns the chat in the list. The pinned quote is a separate field,
    // and it stays unset because the wire has neither a quote nor a pinned message id.
    EXPECT_FALSE(c.pinned);

    // The chat preview passes through the same clean-up as _sanitizePreview, so marked text does
    // not reach the chat list.
    wire.set_prev(kMarker + "xyz");
    EXPECT_EQ(TolvarServiceImpl::_chatFromProto(wire).prev, kPlaceholder);
}

// A quote on the wire wins, and its own message id is used if it has one; otherwise the bare id
// fills the gap. With a bare id alone, a quote with empty name and text is built around it. With
// neither, there is no pin at all.
TEST(ChatConvertTest, PinnedQuoteFromTheQuoteOrTheBareId) {
    const std::string marker = kMarker;
    struct Case {
        const char *name;
        // Kept optional so that a quote that is absent and one that is present but empty remain
        // different cases: the first gives no pin, the second an empty ReplyQuote.
        std::optional<tolvar::ReplyQuote> quote;
        std::string pinnedId;
        std::optional<ReplyQuote> expected;
    };
    auto quote = [](std::string name, std::string text, std::string msgId) {
        tolvar::ReplyQuote q;
        q.set_name(std::move(name)), q.set_text(std::move(text)), q.set_msg_id(std::move(msgId));
        return q;
    };
    const Case cases[] = {
        {"neither", std::nullopt, "", std::nullopt},
        {"bare id", std::nullopt, "m7", ReplyQuote{.name = {}, .text = {}, .msgId = u"m7"_s}},
        {"quote", quote("Ann", "hello", "m8"), "m7",
         ReplyQuote{.name = u"Ann"_s, .text = u"hello"_s, .msgId = u"m8"_s}},
        {"quote without id", quote("Ann", "hello", ""), "m7",
         ReplyQuote{.name = u"Ann"_s, .text = u"hello"_s, .msgId = u"m7"_s}},
        {"encrypted quote", quote("Ann", marker + "zz", ""), "m7",
         ReplyQuote{.name = u"Ann"_s, .text = u"Old encrypted message"_s, .msgId = u"m7"_s}},
        {"encrypted tail", quote("Ann", "Фото " + marker + "zz", "m9"), "",
         ReplyQuote{.name = u"Ann"_s, .text = u"Фото "_s + kPlaceholder, .msgId = u"m9"_s}},
        {"empty quote", tolvar::ReplyQuote(), "", ReplyQuote()},
    };
    // The whole-text placeholder of a pin is translated; a sanitised tail is not.
    l10n::L10n english;
    // The catalogue maps the placeholder to a different text so that the two paths can be told
    // apart. A quote that is sealed from its first character comes out as "Old encrypted message",
    // while "Фото " with a sealed tail ends in the untranslated placeholder.
    english.setEnglish(
        std::make_shared<const l10n::Catalogue>(l10n::Catalogue{{kPlaceholder, u"Old encrypted message"_s}}));
    english.setLocale(u"en"_s);
    // The English catalogue applies to the conversions below for as long as this object lives. It
    // is declared after english and so destroyed before it, which keeps the translator alive while
    // it is in use.
    const l10n::L10n::Scope scope(english);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tolvar::Chat wire;
        // mutable_pinned() would mark the quote as present, so it must not be called for the cases
        // without one.
        if (c.quote) *wire.mutable_pinned() = *c.quote;
        wire.set_pinned_message_id(c.pinnedId);
        const Chat chat = TolvarServiceImpl::_chatFromProto(wire);
        EXPECT_EQ(chat.pinned, c.expected);
        // The bare id is passed on unchanged even when the quote names another message: in the
        // "quote" case the pin points to m8 while pinnedMessageId stays m7.
        EXPECT_EQ(chat.pinnedMessageId, QString::fromStdString(c.pinnedId));
    }
}

// The last message of a topic is converted like any other message, so sealed text keeps its marker
// and is flagged as not plain. This differs from the chat preview, where the sealed part is
// replaced. A topic without a last message leaves the optional empty.
TEST(ChatConvertTest, TopicKeepsItsLastMessageUnopened) {
    tolvar::Topic wire;
    wire.set_id("t1"), wire.set_title("Общее"), wire.set_icon("💬"), wire.set_closed(true);
    wire.set_created_at(kBig), wire.set_can_manage(true), wire.set_unread(4), wire.set_peer_read_seq(kBig + 1);
    // Set on the wire to show that they do not disturb the result; the expected record names
    // neither of them.
    wire.set_created_by("u1"), wire.set_message_count(99);
    const TopicInfo bare = TolvarServiceImpl::_topicFromProto(wire);
    EXPECT_EQ(bare, (TopicInfo{.id = u"t1"_s,
                               .title = u"Общее"_s,
                               .icon = u"💬"_s,
                               .closed = true,
                               .createdAt = kBig,
                               .lastMessage = std::nullopt,
                               .canManage = true,
                               .unread = 4,
                               .peerReadSeq = kBig + 1}));

    wire.mutable_last_message()->set_id("m1");
    wire.mutable_last_message()->set_text(kMarker + "sealed");
    const TopicInfo withLast = TolvarServiceImpl::_topicFromProto(wire);
    ASSERT_TRUE(withLast.lastMessage);
    EXPECT_EQ(withLast.lastMessage->text, QString::fromStdString(kMarker + "sealed"));
    EXPECT_FALSE(withLast.lastMessage->serverTextIsPlain);
}

// Zero means no limit for both the expiry time and the number of uses. The link has been used 1000
// times and is asked about at the late time kBig, and it still has to be usable. Reading 0 as a
// real limit would turn such links away.
TEST(ChatConvertTest, InviteLinkWithZeroLimitsStaysUsable) {
    tolvar::InviteLinkPb wire;
    wire.set_token("tok"), wire.set_chat_id("c1"), wire.set_creator_id("u1"), wire.set_created_at(1);
    wire.set_uses(1000);
    const InviteLink open = TolvarServiceImpl::_inviteFromPb(wire);
    EXPECT_EQ(open, (InviteLink{.token = u"tok"_s, .expiresAt = 0, .usageLimit = 0, .uses = 1000, .revoked = false}));
    EXPECT_TRUE(open.usable(kBig));

    wire.set_expires_at(kBig), wire.set_usage_limit(5), wire.set_uses(2), wire.set_revoked(true);
    EXPECT_EQ(TolvarServiceImpl::_inviteFromPb(wire),
              (InviteLink{.token = u"tok"_s, .expiresAt = kBig, .usageLimit = 5, .uses = 2, .revoked = true}));
}

// Missing initials are replaced by "?", and initials given on the wire take over in the second
// conversion. Slides must keep their order.
TEST(StoryConvertTest, AuthorDefaultsAndSlidesInWireOrder) {
    tolvar::StoryAuthor wire;
    wire.set_id("u3"), wire.set_name("Ann"), wire.set_avatar("#123"), wire.set_when("5 мин");
    wire.set_avatar_url("/av.png"), wire.set_has_unseen(true);
    wire.add_slides()->set_id("s1");
    wire.add_slides()->set_id("s2");
    const StoryAuthor a = TolvarServiceImpl::_storyAuthorFromProto(wire);
    EXPECT_EQ(a.initials, u"?"_s);
    EXPECT_EQ(a.id, u"u3"_s);
    EXPECT_EQ(a.name, u"Ann"_s);
    EXPECT_EQ(a.avatar, u"#123"_s);
    EXPECT_EQ(a.when, u"5 мин"_s);
    EXPECT_EQ(a.avatarUrl, u"/av.png"_s);
    EXPECT_TRUE(a.hasUnseen);
    ASSERT_EQ(a.slides.size(), 2);
    EXPECT_EQ(a.slides[0].id, u"s1"_s);
    EXPECT_EQ(a.slides[1].id, u"s2"_s);

    wire.set_initials("AN");
    EXPECT_EQ(TolvarServiceImpl::_storyAuthorFromProto(wire).initials, u"AN"_s);
}

// The number of likes is the larger of the wire's likes and reactions, not their sum: 3 and 5 give
// 5, 8 and 2 give 8. A liked slide without a reaction of its own shows a red heart with the
// variation selector; a given reaction is kept, and an unliked slide has none.
TEST(StoryConvertTest, SlideRules) {
    struct Case {
        const char *name;
        int likes, reactions;
        bool liked;
        std::string reaction;
        tolvar::StoryKind kind;
        qint64 expectLikes;
        QString expectReaction;
        bool expectVideo;
    };
    const Case cases[] = {
        {"more reactions", 3, 5, false, "", tolvar::STORY_KIND_IMAGE, 5, QString(), false},
        {"more likes", 8, 2, false, "", tolvar::STORY_KIND_VIDEO, 8, QString(), true},
        {"liked without reaction", 1, 0, true, "", tolvar::STORY_KIND_IMAGE, 1, u"\u2764\uFE0F"_s, false},
        {"own reaction", 1, 1, true, "🔥", tolvar::STORY_KIND_IMAGE, 1, u"🔥"_s, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tolvar::StorySlide wire;
        wire.set_likes(c.likes), wire.set_reactions(c.reactions), wire.set_liked(c.liked);
        wire.set_my_reaction(c.reaction), wire.set_kind(c.kind);
        const StorySlide s = TolvarServiceImpl::_storySlideFromProto(wire);
        EXPECT_EQ(s.likes, c.expectLikes);
        EXPECT_EQ(s.myReaction, c.expectReaction);
        EXPECT_EQ(s.isVideo, c.expectVideo);
        EXPECT_EQ(s.liked, c.liked);
    }

    tolvar::StorySlide wire;
    wire.set_id("s1"), wire.set_bg("#000"), wire.set_caption("hi"), wire.set_views(12), wire.set_seen(true);
    wire.set_media_url("/m.mp4"), wire.set_thumb_url("/t.jpg"), wire.set_duration_ms(15000);
    wire.set_created_at(kBig), wire.set_expires_at(kBig + 86'400'000),
        wire.set_privacy(tolvar::STORY_PRIVACY_CLOSE_FRIENDS);
    wire.set_pinned(true), wire.set_expired(true);
    // The drawing is a JSON list mixing strokes and text entries. The value of "te" is itself JSON
    // packed into a string, which is why its quotes are escaped, and the converter has to parse
    // twice. The raw string literal keeps those backslashes as written.
    const std::string drawing = R"([{"c":"#ff0000","w":0.01,"p":[0,0,1,1]},{"te":"[{\"text\":\"Hi\",\"x\":0.2}]"}])";
    wire.set_drawing(drawing);
    for (const char *kind : {"mention", "link"}) {
        tolvar::StoryArea *area = wire.add_areas();
        // The fractions are sums of powers of two and so exact in float. Widened to double they
        // still equal the literals in the expected StoryArea, which plain == requires.
        area->set_kind(kind), area->set_x(0.25f), area->set_y(0.5f), area->set_w(0.125f), area->set_h(0.75f);
        area->set_user_id("u7"), area->set_url("https://example.com"), area->set_label("go");
    }
    const StorySlide s = TolvarServiceImpl::_storySlideFromProto(wire);
    EXPECT_EQ(s.id, u"s1"_s);
    EXPECT_EQ(s.bg, u"#000"_s);
    EXPECT_EQ(s.caption, u"hi"_s);
    // The drawing is passed on whole, text entries included; texts is an additional, parsed view
    // of it. The stroke entry adds nothing to that list, hence a single element below.
    EXPECT_EQ(s.drawing, QString::fromStdString(drawing));
    ASSERT_EQ(s.texts.size(), 1);
    EXPECT_EQ(s.texts[0].text, u"Hi"_s);
    EXPECT_DOUBLE_EQ(s.texts[0].x, 0.2);
    // The payload gives x but no y, so the middle, 0.5, is filled in.
    EXPECT_DOUBLE_EQ(s.texts[0].y, 0.5);
    EXPECT_EQ(s.views, 12);
    EXPECT_TRUE(s.seen && s.pinned && s.expired);
    EXPECT_EQ(s.mediaUrl, u"/m.mp4"_s);
    EXPECT_EQ(s.thumbUrl, u"/t.jpg"_s);
    EXPECT_EQ(s.durationMs, 15000);
    EXPECT_EQ(s.createdAt, kBig);
    EXPECT_EQ(s.expiresAt, kBig + 86'400'000);
    // The model stores privacy as a plain number, and the close-friends setting arrives as 3.
    EXPECT_EQ(s.privacy, 3);
    ASSERT_EQ(s.areas.size(), 2);
    EXPECT_EQ(s.areas[0], (StoryArea{.kind = u"mention"_s,
                                     .x = 0.25,
                                     .y = 0.5,
                                     .w = 0.125,
                                     .h = 0.75,
                                     .userId = u"u7"_s,
                                     .url = u"https://example.com"_s,
                                     .label = u"go"_s}));
    EXPECT_EQ(s.areas[1].kind, u"link"_s);
}

// Unreadable input at either JSON level gives an empty list, not an error. Inside a text list it
// is all or nothing: a value of the wrong kind, such as a number for text or 1.5 for bgColor,
// discards the valid elements next to it too.
TEST(StoryConvertTest, DrawingPayloadsWithoutReadableTextGiveNoElements) {
    const char *payloads[] = {
        "",
        "not json",
        R"({"te":"[]"})",                           // not a list
        R"([{"c":"#fff","w":0.1,"p":[0,0,1,1]}])",  // strokes only
        R"([{"te":"not json"}])",
        R"([{"te":"[{\"text\":5}]"}])",  // a text of the wrong kind voids all
        R"([{"te":"[{\"text\":\"a\"},{\"bgColor\":1.5}]"}])",
    };
    for (const char *payload : payloads) {
        tolvar::StorySlide wire;
        wire.set_drawing(payload);
        EXPECT_TRUE(TolvarServiceImpl::_storySlideFromProto(wire).texts.isEmpty()) << payload;
    }
    // The first text entry counts; elements that are not objects are skipped.
    tolvar::StorySlide wire;
    // The entry with the number 5 is passed over because its "te" is not a string. The next one is
    // used: its element 1 is not an object and is skipped, leaving "first". The entry holding
    // "second" is no longer looked at.
    wire.set_drawing(R"([{"te":5},{"te":"[1,{\"text\":\"first\"}]"},{"te":"[{\"text\":\"second\"}]"}])");
    const QList<StoryTextElement> texts = TolvarServiceImpl::_storySlideFromProto(wire).texts;
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0].text, u"first"_s);
}

// The wire field details corresponds to album in the model; the other fields keep their meaning in
// both directions. Checking the model in the middle matters, since two matching mistakes in
// _fromPb and _toPb would cancel out in the round trip alone.
TEST(ActivityConvertTest, WireRecordSurvivesTheRoundTrip) {
    tolvar::Activity wire;
    wire.set_kind("listening"), wire.set_app("Медиа"), wire.set_title("Song"), wire.set_artist("Band");
    wire.set_details("Album"), wire.set_art("https://art.example/1.jpg"), wire.set_started_at(kBig);
    wire.set_ends_at(kBig + 180'000), wire.set_action_uri("https://music.example/search?q=Song");
    const Activity model = TolvarServiceImpl::_fromPb(wire);
    EXPECT_EQ(model, (Activity{.kind = u"listening"_s,
                               .app = u"Медиа"_s,
                               .title = u"Song"_s,
                               .artist = u"Band"_s,
                               .album = u"Album"_s,
                               .art = u"https://art.example/1.jpg"_s,
                               .startedAt = kBig,
                               .endsAt = kBig + 180'000,
                               .actionUri = u"https://music.example/search?q=Song"_s}));
    const tolvar::Activity back = TolvarServiceImpl::_toPb(model);
    // Equals also looks at which fields are set where the message tracks presence, so _toPb may
    // neither drop a field nor add one. On failure the converted message is printed.
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(back, wire)) << back.DebugString();
    EXPECT_EQ(TolvarServiceImpl::_fromPb(back), model);
}

}  // namespace

}  // namespace facade_convert_test
