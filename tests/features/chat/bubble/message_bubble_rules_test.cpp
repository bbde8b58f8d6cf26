// The pure rules of the message bubble: shape classes, radii, padding, width limit, the outline's
// tail, the follow-width column, the live signature, read checks, call texts, GIF sizes and
// addresses, sticker fallbacks, system labels, and what the layout step leaves out.

#include "features/chat/bubble/bubble_paint.h"
#include "features/chat/bubble/message_bubble.h"
#include "features/chat/bubble/message_bubble_layout.h"
#include "l10n/l10n.h"
#include "theme/theme_tokens.h"

#include "support/contrast.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>

namespace message_bubble_rules_test {

namespace {

// Each rule is checked by building a small message, size or geometry by hand and comparing the
// result of one bubble function with written-out values. These builders supply the base data, and
// table-driven tests then alter a message through a lambda per case, so a failure prints the
// case's name. The BubbleLayout tests run the whole layoutMessage step with a BubbleEnv and look
// at the resulting texts, sizes and paint steps. The last two tests paint the same figure along
// two routes into equal images and compare them channel by channel.
MediaFile photoFile() {
    MediaFile f;
    f.name = "a.jpg";
    f.kind = "photo";
    f.url = "/media/a.jpg";
    return f;
}
// Counterpart of photoFile whose kind is "file"; a single one beside a photo is enough to take a
// message out of the picture classes.
MediaFile docFile() {
    MediaFile f;
    f.name = "report.pdf";
    f.kind = "file";
    f.url = "/media/report.pdf";
    return f;
}
// Id and time are fixed, so two messages built here differ only in their text and everything else
// keeps its default. The signature test relies on that when it changes one field at a time.
Message textMessage(const QString &text) {
    Message m;
    m.id = "m1";
    m.text = text;
    m.time = "12:30";
    return m;
}

// The three flags are checked separately because they are not interchangeable. In this table
// pureMedia comes with frameless, but a sticker, a round video or a gif is frameless without being
// pureMedia, and a captioned photo is neither.
TEST(BubbleRules, ShapeClasses) {
    struct Case {
        const char *what;
        std::function<void(Message &)> make;
        bool pureMedia, caption, frameless;
    };
    const Case cases[] = {
        {"plain text", [](Message &m) { m.text = "hi"; }, false, false, false},
        {"photo file alone", [](Message &m) { m.media = {photoFile()}; }, true, false, true},
        {"photo with caption",
         [](Message &m) {
             m.media = {photoFile()};
             m.text = "look";
         },
         false, true, false},
        {"photo flag alone", [](Message &m) { m.photo = true; }, true, false, true},
        {"photo mixed with a document",
         [](Message &m) {
             // One document among the files clears all three flags, so a mixed album gets an
             // ordinary framed bubble instead of being treated as media with a caption.
             m.media = {photoFile(), docFile()};
         },
         false, false, false},
        {"forwarded photo file",
         [](Message &m) {
             // The same photo alone is frameless; the forward header is the only difference, and
             // it is enough to bring the frame back.
             m.media = {photoFile()};
             m.forwarded = ForwardInfo{"Ann"};
         },
         false, false, false},
        {"photo with a reply",
         [](Message &m) {
             // A reply takes a photo out of the frameless class, whereas the gif in the next case
             // stays frameless with the very same quote. The two kinds must not be folded into one
             // condition.
             m.media = {photoFile()};
             m.reply = ReplyQuote{"A", "q", "m0"};
         },
         false, false, false},
        {"gif with a reply",
         [](Message &m) {
             m.gif = GifData{};
             m.reply = ReplyQuote{"A", "q", "m0"};
         },
         false, false, true},
        {"sticker", [](Message &m) { m.sticker = QString("tlv:tlv_clap"); }, false, false, true},
        {"round video", [](Message &m) { m.circle = CircleVideo{}; }, false, false, true},
        {"photo without any source",
         [](Message &m) {
             MediaFile f = photoFile();
             // The kind is still "photo" here, so only the missing address turns the flags off. A
             // photo file counts as media only when it has something to show.
             f.url.reset();
             m.media = {f};
         },
         false, false, false},
    };
    for (const Case &c : cases) {
        // A fresh message per case keeps fields set by one lambda from leaking into the next.
        Message m;
        c.make(m);
        const BubbleShape s = bubbleShapeOf(m);
        EXPECT_EQ(s.pureMedia, c.pureMedia) << c.what;
        EXPECT_EQ(s.mediaWithCaption, c.caption) << c.what;
        EXPECT_EQ(s.frameless, c.frameless) << c.what;
    }
}

// The radii show two independent rules. One of the last two places is always 6, the fourth for
// outgoing and the third for incoming. The second argument decides only whether one of the first
// two drops from 18 to 6: the second place for outgoing, the first for incoming.
TEST(BubbleRules, RadiiPaddingAndWidth) {
    EXPECT_EQ(bubbleRadii(true, true), (BubbleRadii{18, 18, 18, 6}));
    EXPECT_EQ(bubbleRadii(true, false), (BubbleRadii{18, 6, 18, 6}));
    EXPECT_EQ(bubbleRadii(false, true), (BubbleRadii{18, 18, 6, 18}));
    EXPECT_EQ(bubbleRadii(false, false), (BubbleRadii{6, 18, 6, 18}));

    struct Case {
        const char *what;
        std::function<void(Message &)> make;
        // QMarginsF takes left, top, right, bottom, so {12, 8, 12, 6} means 8 above the content
        // and 6 below it.
        QMarginsF pad;
    };
    const Case cases[] = {
        {"text", [](Message &m) { m.text = "hi"; }, {12, 8, 12, 6}},
        {"caption",
         [](Message &m) {
             m.media = {photoFile()};
             m.text = "x";
         },
         {5, 5, 5, 5}},
        {"forward with photo flag",
         [](Message &m) {
             // The photo flag and a photo file part ways once a message is forwarded: the flag
             // keeps the tight 5 on all sides, while the file in the next case falls back to the
             // text padding of 12, 8, 12, 6. Merging the two conditions would change one of them.
             m.photo = true;
             m.forwarded = ForwardInfo{"A"};
         },
         {5, 5, 5, 5}},
        {"forward with photo file",
         [](Message &m) {
             m.media = {photoFile()};
             m.forwarded = ForwardInfo{"A"};
         },
         {12, 8, 12, 6}},
        {"poll", [](Message &m) { m.poll = PollData{}; }, {12, 10, 12, 8}},
        {"voice", [](Message &m) { m.voice = VoiceData{}; }, {12, 8, 12, 8}},
        {"file card", [](Message &m) { m.attach = AttachData{}; }, {12, 8, 12, 8}},
    };
    for (const Case &c : cases) {
        Message m;
        c.make(m);
        // The padding depends on both the message and its shape, so the shape has to be computed
        // from the same message after the lambda has run.
        EXPECT_EQ(bubblePadding(m, bubbleShapeOf(m)), c.pad) << c.what;
    }
    // 304 is 76% of 400. The same share of 600 would be 456, but 420 is expected, so the limit
    // stops growing in proportion on wider windows.
    EXPECT_DOUBLE_EQ(bubbleMaxWidth(400), 304);
    EXPECT_DOUBLE_EQ(bubbleMaxWidth(600), 420);
}

TEST(BubbleRules, TailReachesSevenOutsideOnTheSenderSide) {
    const QSizeF size(100, 40);
    const BubbleRadii r = bubbleRadii(true, true);
    // Without a tail the bounds equal the box exactly, so whatever sticks out in the checks below
    // comes from the tail alone.
    const QPainterPath plain = buildBubblePath(size, r, true, false);
    EXPECT_EQ(plain.boundingRect(), QRectF(0, 0, 100, 40));

    const QPainterPath out = buildBubblePath(size, r, true, true);
    EXPECT_DOUBLE_EQ(out.boundingRect().right(), 107);
    EXPECT_DOUBLE_EQ(out.boundingRect().left(), 0);
    // The tail figure: starts at (w - 2, h - 16), its tip at (w + 7, h - 1), ends at (w - 9, h).
    QList<QPointF> moves, ends;
    // Each separate figure in a QPainterPath begins with a move-to element, so collecting those
    // gives one starting point per figure: first the box, then the tail. With w = 100 and h = 40
    // the tail starts at (100 - 2, 40 - 16) = (98, 24).
    for (int i = 0; i < out.elementCount(); ++i) {
        const auto e = out.elementAt(i);
        if (e.isMoveTo()) moves << QPointF(e);
    }
    ASSERT_EQ(moves.size(), 2);
    EXPECT_EQ(moves[1], QPointF(98, 24));
    // This point lies 5 outside the right edge and just above the bottom, near the tip at (107,
    // 39). It proves that the tip is really filled, which the bounds alone do not.
    EXPECT_TRUE(out.contains(QPointF(105, 38.9)));

    // The incoming tail mirrors the outgoing one, but its figure starts at the other end: the
    // outgoing end (91, 40) mirrors to (9, 40).
    const QPainterPath in = buildBubblePath(size, bubbleRadii(false, true), false, true);
    EXPECT_DOUBLE_EQ(in.boundingRect().left(), -7);
    EXPECT_DOUBLE_EQ(in.boundingRect().right(), 100);
    // The list is reused; without clearing it, the two starting points of the outgoing path would
    // still be counted.
    moves.clear();
    for (int i = 0; i < in.elementCount(); ++i) {
        if (in.elementAt(i).isMoveTo()) moves << QPointF(in.elementAt(i));
    }
    ASSERT_EQ(moves.size(), 2);
    EXPECT_EQ(moves[1], QPointF(9, 40));
    EXPECT_TRUE(in.contains(QPointF(-5, 38.9)));

    // Where the tail overlaps the box's corner the bubble stays filled (no notch cut out).
    for (const QPointF inside : {QPointF(97, 37), QPointF(95, 30), QPointF(99, 26)})
        EXPECT_TRUE(out.contains(inside)) << inside.x() << "," << inside.y();
    // Mirror images of the outgoing points, x becoming 100 - x: 97 to 3, 95 to 5, 99 to 1. Where
    // two figures overlap, an odd-even fill, or figures turning in opposite directions under a
    // winding fill, would leave a hole, so both sides need the check.
    for (const QPointF inside : {QPointF(3, 37), QPointF(5, 30), QPointF(1, 26)})
        EXPECT_TRUE(in.contains(inside)) << inside.x() << "," << inside.y();
    (void)ends;
}

TEST(BubbleRules, FollowWidthColumn) {
    // Builds a child that takes the width it is offered up to its natural width and keeps one
    // height. The minimum is stored apart from the size function, because the column must know
    // every minimum before it can offer a width.
    const auto fixedChild = [](double minWidth, double natural, double height) {
        return FollowChild{minWidth, [natural, height](double w) { return QSizeF(std::min(w, natural), height); }};
    };
    // Narrow items follow the bubble's width.
    FollowColumn c = followWidthColumn(false, 400, {120, 40}, {fixedChild(60, 200, 20)});
    // The minimum of 60 fits in the bubble's 120, so the column stays at 120 and the child's
    // natural 200 is cut to it. The child's box starts at y = 40, right under the bubble.
    EXPECT_EQ(c.width, 120);
    EXPECT_EQ(c.boxes[1], QRectF(0, 40, 120, 20));
    // A wider minimum widens the column; an outgoing bubble then sits at its end.
    c = followWidthColumn(true, 400, {50, 40}, {fixedChild(150, 150, 20), fixedChild(10, 30, 10)});
    // The minimum of 150 beats the bubble's 50. Box 0 is the bubble and the children follow in
    // order, all aligned to the right for an outgoing message: 150 - 50 = 100 for the bubble, 150
    // - 30 = 120 for the last child, whose top is 40 + 20 = 60.
    EXPECT_EQ(c.width, 150);
    EXPECT_EQ(c.boxes[0], QRectF(100, 0, 50, 40));
    EXPECT_EQ(c.boxes[1], QRectF(0, 40, 150, 20));
    EXPECT_EQ(c.boxes[2], QRectF(120, 60, 30, 10));
    // Never wider than the room.
    c = followWidthColumn(false, 100, {50, 40}, {fixedChild(150, 150, 20)});
    // The room wins over a child's minimum: 150 is asked for, but only 100 is given.
    EXPECT_EQ(c.width, 100);
    // The bubble's own box is present even with no children, so index 0 can be read without a
    // check.
    EXPECT_TRUE(followWidthColumn(false, 100, {0, 0}, {}).boxes.size() == 1);
}

TEST(BubbleRules, LiveSignatureFollowsExactlyTheInPlaceFields) {
    Message base = textMessage("hello");
    // The base carries a reaction and a poll with one option because the lambdas below write to
    // reacts[0] and poll->options[0]; without them those accesses would be invalid.
    base.reacts = {Reaction{"👍", 1, false, {"Ann"}}};
    base.poll = PollData{};
    base.poll->options = {PollOption{"o1", "Yes", 1}};
    const quint64 sig = messageLiveSig(base);
    // Fields whose change must give a new signature. A field that alters the bubble's layout in
    // place but is missing from the signature would leave the old layout on screen.
    const std::pair<const char *, std::function<void(Message &)>> changing[] = {
        {"text", [](Message &m) { m.text = "hello!"; }},
        {"edited", [](Message &m) { m.edited = true; }},
        {"translating", [](Message &m) { m.translating = true; }},
        {"translation failed", [](Message &m) { m.translationFailed = true; }},
        {"translation shown", [](Message &m) { m.translationShown = true; }},
        {"translated text", [](Message &m) { m.translation = QString("привет"); }},
        {"upload state", [](Message &m) { m.status = "uploading"; }},
        {"poll closed", [](Message &m) { m.poll->closed = true; }},
        {"poll votes", [](Message &m) { m.poll->options[0].votes = 2; }},
        {"poll mine", [](Message &m) { m.poll->options[0].me = true; }},
        {"poll voted", [](Message &m) { m.poll->iVoted = true; }},
        {"poll voters", [](Message &m) { m.poll->totalVoters = 4; }},
        {"reaction count", [](Message &m) { m.reacts[0].n = 2; }},
        {"reaction mine", [](Message &m) { m.reacts[0].me = true; }},
        {"reactor names",
         [](Message &m) {
             m.reacts[0].who = {"Ann", "Bob"};
         }},
        {"reaction added",
         [](Message &m) {
             m.reacts.append(Reaction{"🔥", 1});
         }},
        {"transcript state", [](Message &m) { m.transcriptState = TranscriptState::loading; }},
        {"transcript shown", [](Message &m) { m.transcriptOpen = true; }},
        {"transcript", [](Message &m) { m.transcript = QString("words"); }},
        {"paid reactions", [](Message &m) { m.paidReactionCount = 3; }},
    };
    for (const auto &[what, change] : changing) {
        // Each entry changes its own copy of the base, so a difference in signature can come only
        // from that one field.
        Message m = base;
        change(m);
        EXPECT_NE(messageLiveSig(m), sig) << what;
    }
    // The opposite rule: these fields must leave the signature alone.
    const std::pair<const char *, std::function<void(Message &)>> steady[] = {
        {"sequence", [](Message &m) { m.seq = 9; }},
        {"time", [](Message &m) { m.time = "13:00"; }},
        {"sender", [](Message &m) { m.sender = QString("Ann"); }},
        {"comment count", [](Message &m) { m.commentCount = 4; }},
        // Read at paint time: an upload step repaints without a layout.
        {"upload progress", [](Message &m) { m.uploadProgress = 0.5; }},
        {"file progress", [](Message &m) { m.fileProgress = {0.5}; }},
    };
    for (const auto &[what, change] : steady) {
        Message m = base;
        change(m);
        EXPECT_EQ(messageLiveSig(m), sig) << what;
    }
    // The row signature builds on the live one. Each check below varies a single argument against
    // this value: the first flag, the third flag, the list, then the last string.
    const quint64 row = messageRowSelectionSig(sig, false, false, false, std::nullopt, QString());
    EXPECT_NE(messageRowSelectionSig(sig, true, false, false, std::nullopt, QString()), row);
    EXPECT_NE(messageRowSelectionSig(sig, false, false, true, std::nullopt, QString()), row);
    EXPECT_NE(messageRowSelectionSig(sig, false, false, false, QStringList{"#a"}, QString()), row);
    EXPECT_NE(messageRowSelectionSig(sig, false, false, false, std::nullopt, "disc"), row);
}

TEST(BubbleRules, Seen) {
    EXPECT_TRUE(messageSeen(true, 0, std::nullopt, 0)) << "saved messages";
    // A sequence of 0 means none has been assigned, so the message is not seen even though the
    // chat has been read up to 100.
    EXPECT_FALSE(messageSeen(false, 0, std::nullopt, 100)) << "no sequence yet";
    // The comparison includes equality: reading up to 5 covers message 5 but not message 6.
    EXPECT_TRUE(messageSeen(false, 5, std::nullopt, 5)) << "chat read sequence";
    EXPECT_FALSE(messageSeen(false, 6, std::nullopt, 5));
    // Once a topic sequence is given, the chat's is ignored in both directions: topic 4 is below 5
    // despite the chat's 100, and below, topic 7 covers 5 although the chat's is 0.
    EXPECT_FALSE(messageSeen(false, 5, 4, 100)) << "the topic's sequence wins over the chat's";
    EXPECT_TRUE(messageSeen(false, 5, 7, 0));
    Message fromOtherDevice = textMessage("x");
    fromOtherDevice.senderId = QString("me");
    // The out flag is left unset here; the matching sender id alone makes the message the user's
    // own.
    EXPECT_TRUE(isOwnMessage(fromOtherDevice, "me"));
    EXPECT_FALSE(isOwnMessage(fromOtherDevice, ""));
}

// The title depends on the result and the direction together. The warning is narrower than the
// title: an incoming "cancelled" call reads the same as a missed one but does not warn.
TEST(BubbleRules, CallTexts) {
    struct Case {
        const char *result;
        bool called;
        const char *title;
        bool warn;
    };
    const Case cases[] = {
        {"ended", true, "Исходящий звонок", false},
        {"ended", false, "Входящий звонок", false},
        {"declined", true, "Вызов отклонён", false},
        {"declined", false, "Отклонённый звонок", false},
        {"busy", true, "Занято", false},
        {"busy", false, "Пропущенный звонок", true},
        {"missed", true, "Отменённый вызов", false},
        {"missed", false, "Пропущенный звонок", true},
        {"cancelled", false, "Пропущенный звонок", false},
    };
    for (const Case &c : cases) {
        CallLog call;
        call.result = c.result;
        // The expected title goes through l10n::tr as well, so the comparison does not depend on
        // the language in use. The duration and subline texts below are compared literally.
        EXPECT_EQ(callTitle(call, c.called), (CallTitle{l10n::tr(QString(c.title)), c.warn})) << c.result << c.called;
    }
    // Below a minute only seconds are shown; from 60 on both units appear, and the zero seconds
    // are kept.
    EXPECT_EQ(fmtCallDur(59), "59 сек");
    EXPECT_EQ(fmtCallDur(60), "1 мин 0 сек");
    CallLog declined{"declined", "video", 30, "peer"};
    // The direction flag says outgoing, but the caller "peer" is not "me", so the user did not
    // place the call.
    EXPECT_FALSE(userPlacedCall(declined, true, "me")) << "the caller id decides over the direction";
    // A declined call names its type and leaves out the duration, although 30 is stored in it.
    EXPECT_EQ(callSubline(declined, "10:05"), "Видео · 10:05");
    CallLog ended{"ended", "audio", 75, ""};
    EXPECT_TRUE(userPlacedCall(ended, true, "me"));
    // An ended call shows its duration in place of the type: 75 seconds are 1 minute and 15
    // seconds.
    EXPECT_EQ(callSubline(ended, "10:05"), "1 мин 15 сек · 10:05");
}

// The meta line of a frameless bubble lies on the wallpaper itself: it must stay readable there
// in both themes, for the user's stickers as much as for others'.
TEST(BubbleRules, TheMetaLineOfAFramelessBubbleReadsOnTheWallpaper) {
    for (const AppTheme theme : {AppTheme::dark, AppTheme::light}) {
        const ThemeTokens t(QColor(124, 92, 255), theme, 0, QStringLiteral("purple"), 1.0);
        for (const bool out : {false, true}) {
            const QColor meta = bubbleMetaColor(out, true, t);
            // The wallpaper has several base colours and the meta line may lie on any of them, so
            // each one has to reach the contrast, not just their average.
            for (const QColor &wall : t.wallBase.colors)
                EXPECT_GE(test_contrast::ratio(meta, wall), 2.0)
                    << (theme == AppTheme::dark ? "dark" : "light") << (out ? " own" : " incoming");
        }
    }
    // Inside a bubble the colours stay those of the bubble: white on the user's accent.
    const ThemeTokens light(QColor(124, 92, 255), AppTheme::light, 0, QStringLiteral("purple"), 1.0);
    // The second argument is the frameless flag; with it off, the outgoing colour is white at
    // alpha 158, about 62% opaque, and the incoming one is the theme's faint colour.
    EXPECT_EQ(bubbleMetaColor(true, false, light), QColor(255, 255, 255, 158));
    EXPECT_EQ(bubbleMetaColor(false, false, light), light.faint);
}

// A 220 by 200 gif keeps its height of 200. Scaled to that same width of 220, the 1000 by 100 one
// would be 22 high and the 100 by 1000 one 2200, so 120 and 280 act as the lower and upper bounds.
// A width of 0 allows no ratio and gets a fixed 165.
TEST(BubbleRules, GifHeights) {
    const auto gif = [](qint64 w, qint64 h, const QString &url) {
        GifData g;
        g.width = w;
        g.height = h;
        g.url = url;
        return g;
    };
    EXPECT_DOUBLE_EQ(gifTileHeight(gif(0, 100, "https://g.example/a.gif")), 165);
    EXPECT_DOUBLE_EQ(gifTileHeight(gif(1000, 100, "https://g.example/a.gif")), 120);
    EXPECT_DOUBLE_EQ(gifTileHeight(gif(100, 1000, "https://g.example/a.gif")), 280);
    EXPECT_DOUBLE_EQ(gifTileHeight(gif(220, 200, "https://g.example/a.gif")), 200);
    EXPECT_DOUBLE_EQ(gifTileHeight(gif(1000, 100, "")), 150);
}

TEST(BubbleRules, GifAddresses) {
    const std::pair<const char *, bool> cases[] = {
        {"https://gifs.example.net/ii/a.gif", true},
        {"https://media.example.org/x.gif?x=1", true},
        {"https://93.184.216.34/a.gif", true},
        {"https://[2606:4700::1111]/a.gif", true},
        {"http://media.example.org/x.gif", false},
        {"file:///etc/passwd", false},
        {"data:image/gif;base64,R0lGOD", false},
        {"https://127.0.0.1/a.gif", false},
        {"https://10.0.0.5/a.gif", false},
        {"https://172.16.3.4/a.gif", false},
        {"https://192.168.1.1/a.gif", false},
        {"https://[::1]/a.gif", false},
        {"https://169.254.1.1/a.gif", false},
        {"https://[fe80::1]/a.gif", false},
        {"https://[fd00::5]/a.gif", false},
        {"https://[::ffff:127.0.0.1]/a.gif", false},
        {"https://localhost/a.gif", false},
        {"https://2130706433/a.gif", false},
        {"https://0x7f.1/a.gif", false},
        {"https://user:pw@media.example.org/a.gif", false},
        {"", false},
    };
    for (const auto &[url, allowed] : cases) EXPECT_EQ(gifAddressAllowed(url), allowed) << url;
}

TEST(BubbleRules, LabelsAndFallbacks) {
    // An unknown built-in id falls back to the purple heart, while a sticker that is itself an
    // emoji is returned unchanged.
    EXPECT_EQ(stickerFallbackEmoji("tlv:tlv_nonexistent"), "💜");
    EXPECT_EQ(stickerFallbackEmoji("🔥"), "🔥");
    // The id is what follows the "tlv:" prefix.
    EXPECT_EQ(builtinStickerId("tlv:tlv_clap"), QString("tlv_clap"));

    struct Case {
        const char *kind, *actor, *detail, *label;
    };
    // The last row guards against event kinds this code does not know: the label is reduced to the
    // actor's name and the detail is dropped. "trade_done" is the reverse case, a label that
    // leaves the actor out.
    const Case cases[] = {
        {"join", "", "", "Кто-то присоединился к группе"},
        {"avatar_change", "Ann", "", "Ann обновил фото группы"},
        {"topic_created", "Ann", "Идеи", "Ann создал тему «Идеи»"},
        {"gift", "Ann", "Роза", "Ann передал подарок «Роза»"},
        {"trade", "Ann", "", "Ann предлагает обмен"},
        {"trade_done", "Ann", "", "Обмен состоялся: "},
        {"trade_declined", "Ann", "", "Ann отклонил обмен"},
        {"trade_cancelled", "Ann", "", "Ann отменил предложение обмена"},
        {"name_change", "Ann", "Клуб", "Ann изменил название на «Клуб»"},
        {"name_change", "Ann", "", "Ann изменил название группы"},
        {"something_new", "Ann", "x", "Ann"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(systemLabel(SystemEvent{c.kind, c.actor, c.detail, ""}), QString(c.label)) << c.kind;
    }
    const SystemEvent gift{"gift", "Ann", "Роза", "g1"};
    // The wording follows the sender id, not the actor's name: an id equal to the user's gives the
    // second-person form, another id gives the name. Unlike systemLabel, the caption leaves out
    // the gift's name.
    EXPECT_EQ(giftCaption(gift, QString("me"), "me"), "Вы передали подарок");
    EXPECT_EQ(giftCaption(gift, QString("u2"), "me"), "Ann передал подарок");
    EXPECT_EQ(giftCaption(gift, std::nullopt, ""), "Ann передал подарок") << "no sender id is someone else";

    // Zero turns the count into an invitation. The others follow Russian plural forms: 1 takes the
    // singular, 3 and 22 the form for endings 2 to 4, and 11 the plural although it ends in 1.
    EXPECT_EQ(commentsLabel(0), "Оставить комментарий");
    EXPECT_EQ(commentsLabel(1), "1 комментарий");
    EXPECT_EQ(commentsLabel(3), "3 комментария");
    EXPECT_EQ(commentsLabel(11), "11 комментариев");
    EXPECT_EQ(commentsLabel(22), "22 комментария");
    // The two widths fit 24 for the first item and 15 for each further one: 24 + 15 + 15 = 54.
    EXPECT_DOUBLE_EQ(commentsStackWidth(3), 54);
    EXPECT_DOUBLE_EQ(commentsStackWidth(1), 24);
}

// What the layout step leaves out of a bubble.
TEST(BubbleLayout, VoiceAndFileCardsEndTheContent) {
    BubbleEnv env;
    env.tokens = std::make_shared<const ThemeTokens>(QColor(0x7C, 0x5C, 0xFF), AppTheme::dark, 1, QString(), 1.0);
    const MessageRowFlags flags;
    // The text is set on purpose: an empty list of laid-out texts then shows that the voice card
    // suppresses it, not that there was nothing to lay out.
    Message voice = textMessage("a caption that is not shown");
    voice.voice = VoiceData{};
    EXPECT_TRUE(layoutMessage(voice, flags, env, 800)->texts.empty());

    Message file = textMessage("hidden text");
    file.attach = AttachData{"file", "M0 0h24", "report.pdf", "2 МБ", "#5C8CFF"};
    file.out = true;
    const auto L = layoutMessage(file, flags, env, 800);
    EXPECT_TRUE(L->texts.empty());
    // 44 is the card and the two eights are the top and bottom padding that file cards get, 60 in
    // all. A meta line under the card would make the bubble taller.
    EXPECT_DOUBLE_EQ(L->bubble.height(), 44 + 8 + 8) << "the card alone: no meta line under it";

    Message text = textMessage("shown");
    const auto T = layoutMessage(text, flags, env, 800);
    // ASSERT rather than EXPECT, because the next line reads texts[0] and must not run on an empty
    // list.
    ASSERT_EQ(T->texts.size(), 1u);
    EXPECT_TRUE(T->texts[0]->input().trailing.has_value()) << "the meta overlays the end of the text";

    // The bubble keeps within the window's limit even for long text.
    Message longText = textMessage(QString("word ").repeated(200));
    // The row is 800 wide, yet the bubble must stay within 304, the limit that bubbleMaxWidth
    // gives for a 400 window.
    env.windowWidth = 400;
    EXPECT_LE(layoutMessage(longText, flags, env, 800)->bubble.width(), 304);
}

TEST(BubbleLayout, TranslucentBubblesShowTheirOutlinesFill) {
    // Translucent bubbles come from a raster of their look: what shows must be the outline's own
    // antialiased fill, with and without the tail, for short and long texts, at 1x and 2x.
    BubbleEnv env;
    env.tokens = std::make_shared<const ThemeTokens>(QColor(0x7C, 0x5C, 0xFF), AppTheme::dark, 1, QString(), 1.0);
    const struct {
        const char *name;
        QString text;
        bool first, last;
        double dpr;
    } cases[] = {
        {"alone, with its tail", "ok", true, true, 1},
        {"inside a group", "a somewhat longer line of text", false, false, 1},
        {"long, at 2x", QString("word ").repeated(40), true, true, 2},
        {"group end, at 2x", "short", false, true, 2},
    };
    for (const auto &c : cases) {
        MessageRowFlags flags;
        flags.firstInGroup = c.first;
        flags.lastInGroup = c.last;
        const auto L = layoutMessage(textMessage(c.text), flags, env, 800);
        // An opaque fill would not exercise the translucent route, so the case is only meaningful
        // with an alpha below 255.
        ASSERT_LT(L->fill.alpha(), 255) << c.name;
        ASSERT_FALSE(L->bubbleSteps.empty()) << c.name;
        // The image is sized in device pixels while the painter works in logical units through the
        // device pixel ratio. The extra 20 in width and 4 in height leave a margin around the row,
        // and the opaque backdrop gives the translucent fill something to blend with.
        auto canvas = [&] {
            QImage image(QSize(820, int(L->height) + 4) * c.dpr, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.dpr);
            image.fill(QColor(20, 24, 40));
            return image;
        };
        QImage drawn = canvas(), filled = canvas();
        {
            QPainter p(&drawn);
            // Only the tokens are set, and only the first bubble step is run, so what is compared
            // is the bubble's fill without texts or other content.
            MessageRowPaint mp;
            mp.tokens = env.tokens.get();
            L->bubbleSteps.front()(p, mp);
        }
        {
            QPainter p(&filled);
            p.setRenderHint(QPainter::Antialiasing);
            // The outline is in the bubble's own coordinates, starting at (0, 0), so the painter
            // has to be moved to the bubble's place in the row first.
            p.translate(L->bubble.topLeft());
            p.fillPath(L->outline, L->fill);
        }
        int worst = 0;
        // The loops run over device pixels, so a 2x case covers four times as many. Alpha is not
        // compared because both backdrops are opaque.
        for (int y = 0; y < drawn.height(); ++y) {
            const auto *a = reinterpret_cast<const QRgb *>(drawn.constScanLine(y));
            const auto *b = reinterpret_cast<const QRgb *>(filled.constScanLine(y));
            for (int x = 0; x < drawn.width(); ++x) {
                worst = std::max({worst, std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                  std::abs(qBlue(a[x]) - qBlue(b[x]))});
            }
        }
        // Going through a raster rounds the colours once more than filling directly, hence a
        // tolerance of 3 levels out of 255.
        EXPECT_LE(worst, 3) << c.name;
    }
}

TEST(BubblePaint, OutlinedBoxesFromTheirRasterAreTheBoxesDrawnInPlace) {
    // Reaction chips drawn into a row's kept picture come from a raster per look and place
    // within a device pixel: the result must be the very pixels drawing in place gives, wherever
    // the box falls between pixels; over a fill they are drawn in place.
    const QColor pen(124, 92, 255, 90), brush(124, 92, 255, 40), opaque(60, 60, 70);
    const struct {
        const char *name;
        QPointF at;
        QSizeF size;
        double dpr;
        QColor pen, brush;
    } cases[] = {
        {"on whole pixels", {10, 4}, {46, 26}, 1, pen, brush},
        {"between pixels", {10.25, 4.5}, {46.4, 26}, 1, pen, brush},
        {"the same look a quarter further", {10.5, 4.75}, {46.4, 26}, 1, pen, brush},
        {"at 2x", {10.3, 4.6}, {52, 26}, 2, pen, brush},
        {"at 1.5x", {7.1, 3.3}, {52, 26}, 1.5, pen, brush},
        {"opaque, drawn in place", {10.25, 4.5}, {46, 26}, 1, opaque, opaque},
    };
    for (const auto &c : cases) {
        // Each box is painted on a clear picture and on a filled one, which covers both routes of
        // drawOutlinedBox.
        for (const QColor under : {QColor(Qt::transparent), QColor(30, 34, 48)}) {
            SCOPED_TRACE(std::string(c.name) + (under.alpha() ? ", on a fill" : ", on a clear picture"));
            auto canvas = [&] {
                QImage image(QSize(80, 40) * c.dpr, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(c.dpr);
                image.fill(under);
                return image;
            };
            QImage copied = canvas(), drawn = canvas();
            {
                QPainter p(&copied);
                // The last argument tells the function that the target is clear. Blending a
                // premultiplied raster onto transparent pixels reproduces it exactly, but over a
                // fill the extra rounding could shift colours, so the flag must match what really
                // lies under the box.
                bubblepaint::drawOutlinedBox(p, QRectF(c.at, c.size), 13, c.pen, c.brush, under.alpha() == 0);
            }
            {
                QPainter p(&drawn);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(QPen(c.pen, 1));
                p.setBrush(c.brush);
                // A pen 1 wide is centred on its line, so the half-unit inset keeps the stroke
                // inside the box: one at x = 10 and 46 wide is stroked from 10.5 to 55.5. The
                // radius of 13 is half the height of 26, which rounds the ends fully.
                p.drawRoundedRect(QRectF(c.at, c.size).adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
            }
            int worst = 0;
            for (int y = 0; y < drawn.height(); ++y) {
                const auto *a = reinterpret_cast<const QRgb *>(copied.constScanLine(y));
                const auto *b = reinterpret_cast<const QRgb *>(drawn.constScanLine(y));
                for (int x = 0; x < drawn.width(); ++x) {
                    // Alpha is compared here too, since on a clear picture a wrong coverage could
                    // show up in that channel.
                    worst = std::max({worst, std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                      std::abs(qBlue(a[x]) - qBlue(b[x])), std::abs(qAlpha(a[x]) - qAlpha(b[x]))});
                }
            }
            // No tolerance, unlike the bubble fill above: a chip copied from its raster must match
            // the directly drawn one in every channel.
            EXPECT_EQ(worst, 0);
        }
    }
}

}  // namespace

}  // namespace message_bubble_rules_test
