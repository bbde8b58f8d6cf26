// Sending stickers and glyphs picked in the panel, the sticker texts ("tlv:" and "cst:"), hosting
// of inline sticker data, the recent stickers and emoji, the keyword index and the panel's state,
// over the fake backend.

#include "outbox_fixture.h"

#include "l10n/l10n.h"
#include "platform/preferences/preferences_store.h"
#include "services/emoji_keywords.h"
#include "state/completion.h"
#include "state/recent_emoji_store.h"
#include "support/chat_ids.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <mutex>

namespace sticker_send_test {

using namespace outbox_testing;
using namespace Qt::StringLiterals;
using startup_testing::run;

namespace {

using testing_support::kGroup;
const QString kChannel = u"c1"_s;

QString hosted(const QString &id) { return u"/media/"_s + id + u".png"_s; }

// The pack comes second here, while CustomSticker declares its format and data before it; the
// designated initialisers keep the two orders apart.
CustomSticker sticker(const QString &id, const QString &pack, const QString &format, const QString &data,
                      const QString &emoji = {}) {
    return CustomSticker{.id = id, .format = format, .data = data, .pack = pack, .emoji = emoji};
}

// Takes the sticker by value so that a copy lives in the coroutine frame until the text is ready.
// Callers pass elements of the collection, and hosting rewrites that collection while the task is
// suspended.
QCoro::Task<QString> wireOf(AppState *state, CustomSticker s) { co_return co_await state->_wireCustomSticker(s); }

// Runs a task to its end by pumping the event loop, with at most 500 rounds of up to 10 ms, about
// 5 seconds in all. If the task has not finished by then, the result is an empty string.
QString waitText(QCoro::Task<QString> task) {
    QString out;
    bool done = false;
    QCoro::connect(std::move(task), qApp, [&](const QString &text) {
        out = text;
        done = true;
    });
    for (int i = 0; i < 500 && !done; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return out;
}

// An upload that stays open until the test completes the gate, then answers with the given
// address. Both parameters are taken by value because they are used after the coroutine has been
// suspended.
QCoro::Task<std::optional<QString>> heldUpload(QPointer<Completion> gate, QString answer) {
    co_await Completion::wait(gate);
    co_return answer;
}

}  // namespace

class StickerSendTest : public OutboxTest {
protected:
    StickerSendTest() {
        Chat group = flow_testing::row(kGroup, "Group", true, u"group"_s);
        state->chats = {group};
        state->active(kGroup);
        uploads->bytes = u"/media/up.bin"_s;
    }
    // Answers every SendMessage with a stored message carrying the request's sticker and GIF,
    // and records the sticker fields in arrival order.
    void serveStickers(bool refuse = false) {
        backend.on(chatPath("SendMessage"), [this, refuse](const fakes::FakeCall &call) {
            const auto request = call.requestAs<tolvar::SendRequest>();
            std::lock_guard lock(sendMutex);
            // Recorded before the refusal check, so a refused request is in the list as well.
            received.push_back(request.sticker());
            if (refuse) return fakes::FakeReply::failure(grpc::StatusCode::PERMISSION_DENIED, "refused");
            // The counter goes into the message id and is passed on as its number, so two replies
            // never describe the same message.
            ++stored;
            tolvar::Message m = storedText("s" + std::to_string(stored), stored, "", nowSecs);
            m.set_sticker(request.sticker());
            if (request.has_gif()) *m.mutable_gif() = request.gif();
            return fakes::FakeReply::of(m);
        });
    }
    // Returns a copy made under the lock, so a test can compare the entries while the handler may
    // still be adding to the original.
    std::vector<std::string> receivedStickers() {
        std::lock_guard lock(sendMutex);
        return received;
    }
    // Replaces both lists whole and without going through the state's own methods, so the
    // collection holds exactly what the test names, and indexes such as customStickers[0] are
    // known.
    void setPack(const QList<CustomSticker> &stickers, const QList<StickerPack> &packs) {
        state->stickerState.customStickers = stickers;
        state->stickerState.stickerPacks = packs;
    }

    std::vector<std::string> received;  // under sendMutex
};

// The expected texts are compared as whole strings, so the order of the JSON keys is part of what
// is checked, not just their values.
TEST_F(StickerSendTest, CustomStickerTextsKeepTheirKeysInOrder) {
    struct Case {
        const char *name;
        QList<CustomSticker> collection;
        QList<StickerPack> packs;
        CustomSticker sent;
        QString expected;
    };
    // This sticker carries the name its pack had earlier, "Old", while the pack list of its case
    // says "New". The current name wins, but it takes the recorded name's place, before the mates.
    CustomSticker recorded = sticker("st_a", "pack_p", "image", hosted("a"), "😀");
    recorded.packName = u"Old"_s;
    // This one belongs to no pack, so there is no current name to look up and the recorded "Kept"
    // has to go out unchanged.
    CustomSticker loose = sticker("st_l", "", "svg", "<svg/>");
    loose.packName = u"Kept"_s;
    const QList<Case> cases = {
        {"no pack",
         {},
         {},
         sticker("st_n", "", "svg", "<svg/>"),
         uR"(cst:{"id":"st_n","format":"svg","data":"<svg/>","pack":""})"_s},
        {"no pack, a recorded name stays",
         {},
         {},
         loose,
         uR"(cst:{"id":"st_l","format":"svg","data":"<svg/>","pack":"","packName":"Kept"})"_s},
        {"a renamed pack: the current name, where the sticker recorded one",
         {recorded, sticker("st_b", "pack_p", "image", hosted("b"))},
         {StickerPack{.id = "pack_p", .name = "New"}},
         recorded,
         uR"(cst:{"id":"st_a","format":"image","data":"/media/a.png","pack":"pack_p","emoji":"😀","packName":"New","mates":[{"id":"st_b","format":"image","data":"/media/b.png","pack":"pack_p"}]})"_s},
        {"a name the pack list supplies goes after the mates",
         {sticker("st_a", "pack_p", "image", hosted("a")), sticker("st_b", "pack_p", "svg", hosted("b"), "⭐")},
         {StickerPack{.id = "pack_p", .name = "Pack"}},
         sticker("st_a", "pack_p", "image", hosted("a")),
         uR"(cst:{"id":"st_a","format":"image","data":"/media/a.png","pack":"pack_p","mates":[{"id":"st_b","format":"svg","data":"/media/b.png","pack":"pack_p","emoji":"⭐"}],"packName":"Pack"})"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case brings its own collection, because the mates are looked up there and not in
        // the sticker that is sent.
        setPack(c.collection, c.packs);
        const QString text = waitText(wireOf(state.get(), c.sent));
        EXPECT_EQ(text, c.expected);
        // Every text reads back as the sticker it was written from.
        const std::optional<CustomSticker> back = CustomSticker::fromWire(text);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->id, c.sent.id);
        // Holds for these cases because their data is either a hosted address or SVG markup, and
        // both travel unchanged.
        EXPECT_EQ(back->data, c.sent.data);
    }
}

TEST_F(StickerSendTest, MatesAreCappedHostedAndNeverTheStickerItself) {
    // A pack of 100 hosted stickers: the first 40 others travel.
    QList<CustomSticker> hundred;
    // The ids run from st_0 to st_99 in list order, which makes it visible which of them were
    // picked as mates.
    for (int i = 0; i < 100; ++i) hundred << sticker(u"st_%1"_s.arg(i), "pack_p", "image", hosted(QString::number(i)));
    setPack(hundred, {StickerPack{.id = "pack_p", .name = "P"}});
    std::optional<CustomSticker> back = CustomSticker::fromWire(waitText(wireOf(state.get(), hundred[5])));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->mates.size(), 40);
    QStringList ids;
    for (const CustomSticker &m : back->mates) ids << m.id;
    EXPECT_FALSE(ids.contains(u"st_5"_s));
    EXPECT_EQ(ids.first(), u"st_0"_s);
    // Sticker 5 is the one being sent and is skipped without using up a place: st_0 to st_40 are
    // 41 ids, and without st_5 exactly 40 remain.
    EXPECT_EQ(ids.last(), u"st_40"_s);
    EXPECT_TRUE(state->standInCalls.filter(u"uploadBytes"_s).isEmpty());

    // An SVG sticker with Lottie mates: it goes inline, the Lottie mates are hosted first (and
    // the collection keeps their addresses), SVG mates are left out.
    state->standInCalls.clear();
    // A small but complete Lottie document, held inline, so it has to be uploaded before it can
    // travel as a mate.
    const QString lottie = uR"({"v":"5.7.0","fr":30,"ip":0,"op":10,"w":8,"h":8,"layers":[]})"_s;
    setPack({sticker("st_svg", "pack_q", "svg", "<svg/>"), sticker("st_lot", "pack_q", "lottie", lottie),
             sticker("st_svg2", "pack_q", "svg", "<svg>2</svg>")},
            {StickerPack{.id = "pack_q", .name = "Q"}});
    uploads->bytes = u"/media/lot.json"_s;
    back = CustomSticker::fromWire(waitText(wireOf(state.get(), state->stickerState.customStickers[0])));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->data, u"<svg/>"_s);
    // Of the two others in the pack just the Lottie one is left. The second SVG is not hosted and
    // is dropped, although the sent sticker itself may go inline as SVG.
    ASSERT_EQ(back->mates.size(), 1);
    EXPECT_EQ(back->mates[0].id, u"st_lot"_s);
    EXPECT_EQ(back->mates[0].data, u"/media/lot.json"_s);
    // The log entry holds the number of bytes and the file extension, so this also shows that the
    // JSON was uploaded as UTF-8 and just once.
    EXPECT_EQ(state->standInCalls.filter(u"uploadBytes"_s),
              QStringList({u"uploadBytes:%1:json"_s.arg(lottie.toUtf8().size())}));
    // The address replaces the inline JSON in the collection, so a later send finds a hosted
    // sticker and does not upload it again.
    EXPECT_EQ(state->stickerState.customStickers[1].data, u"/media/lot.json"_s);

    // A mate whose hosting fails is left out; the send goes on.
    uploads->bytes.reset();
    // The sent sticker is hosted already, so the one upload that can fail here is the mate's.
    setPack({sticker("st_a", "pack_r", "image", hosted("a")), sticker("st_b", "pack_r", "lottie", lottie)}, {});
    back = CustomSticker::fromWire(waitText(wireOf(state.get(), state->stickerState.customStickers[0])));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->mates.isEmpty());
}

TEST_F(StickerSendTest, RasterExtensions) {
    // Signatures stand next to versions cut short, which fall back to "png", as empty input does.
    // The lengths are given explicitly because the RIFF rows contain zero bytes: built from the
    // bare literal, the array would end after its first 4 bytes instead of 12.
    const struct {
        QByteArray bytes;
        const char *ext;
    } cases[] = {
        {QByteArray("\xFF\xD8\xFF", 3), "jpg"},
        {QByteArray("\xFF\xD8", 2), "png"},
        {QByteArray("\x89PNG", 4), "png"},
        {QByteArray("GIF89a", 6), "gif"},
        {QByteArray("GIF8", 4), "png"},
        {QByteArray("RIFF\0\0\0\0WEBP", 12), "webp"},
        {QByteArray("RIFF\0\0\0\0WEB", 11), "png"},
        {QByteArray(), "png"},
    };
    for (const auto &c : cases) EXPECT_EQ(AppState::_rasterExt(c.bytes), QString::fromLatin1(c.ext)) << c.ext;
}

TEST_F(StickerSendTest, HostingAnInlineStickerUploadsItAndTheCollectionKeepsTheAddress) {
    // A data URL of GIF bytes is decoded after its first comma.
    const QString gif = u"data:image/gif;base64,"_s + QString::fromLatin1(QByteArray("GIF89a-body").toBase64());
    // The sticker has no pack, so no mates are hosted and the one upload logged below is its own.
    setPack({sticker("st_g", "", "image", gif)}, {});
    uploads->bytes = u"/media/g.gif"_s;
    const std::optional<CustomSticker> back =
        CustomSticker::fromWire(waitText(wireOf(state.get(), state->stickerState.customStickers[0])));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->data, u"/media/g.gif"_s);
    // 11 is the length of the decoded body, 6 for "GIF89a" and 5 for "-body"; the base64 text
    // would have been 16 characters long.
    EXPECT_EQ(state->standInCalls.filter(u"uploadBytes"_s), QStringList({u"uploadBytes:11:gif"_s}));
    EXPECT_EQ(state->stickerState.customStickers[0].data, u"/media/g.gif"_s);
}

TEST_F(StickerSendTest, PicksReachSendMessageWithTheirStickerField) {
    serveStickers();
    const QString lottie = uR"({"v":"5.7.0","fr":30,"ip":0,"op":10,"w":8,"h":8,"layers":[]})"_s;
    // The collection mixes a built-in sticker with a pack of two, so the picks below cover the
    // short "tlv:" form as well as the full "cst:" form with a mate.
    setPack({sticker("tlv_salute", "tolvar", "lottie", lottie), sticker("st_a", "pack_p", "image", hosted("a")),
             sticker("st_b", "pack_p", "image", hosted("b"), "🌊")},
            {StickerPack{.id = "tolvar", .name = "Hadrel Chat"}, StickerPack{.id = "pack_p", .name = "P"}});
    // Opened by hand, so that the check further down can see the sends close it.
    state->composer.stickerPanelOpen = true;
    run(state->_sendPickedSticker({.glyph = u"🔥"_s}));
    run(state->_sendPickedSticker({.custom = state->stickerState.customStickers[0]}));
    run(state->_sendPickedSticker({.custom = state->stickerState.customStickers[1]}));
    GifData gif;
    gif.id = u"gif1"_s;
    gif.url = u"https://media.example/g.gif"_s;
    run(state->_sendPickedSticker({.gif = gif}));
    // Arrival at the server is awaited separately, because the list is filled by the backend's
    // handler and not by the task that was run.
    ASSERT_TRUE(spinUntil([&] { return receivedStickers().size() == 4; }));
    const auto sent = receivedStickers();
    EXPECT_EQ(sent[0], "🔥");
    // A built-in sticker travels as its id alone. Its Lottie JSON is neither sent nor uploaded, as
    // the receiver is expected to have it.
    EXPECT_EQ(sent[1], "tlv:tlv_salute");
    // The picked sticker has no recorded pack name, so the name comes from the pack list and goes
    // after the mates.
    EXPECT_EQ(sent[2], R"(cst:{"id":"st_a","format":"image","data":"/media/a.png","pack":"pack_p",)"
                       R"("mates":[{"id":"st_b","format":"image","data":"/media/b.png","pack":"pack_p","emoji":"🌊"}],)"
                       R"("packName":"P"})");
    // A GIF goes in a field of its own, which leaves the sticker text empty.
    EXPECT_EQ(sent[3], "");
    // The GIF noted nothing; the panel closed with the first send.
    EXPECT_EQ(state->composer.recentStickers, QStringList({u"c:st_a"_s, u"c:tlv_salute"_s, u"g:🔥"_s}));
    EXPECT_FALSE(state->composer.stickerPanelOpen);
    // The timeline shows them once the server has them.
    ASSERT_TRUE(spinUntil([&] { return state->msgs[kGroup].size() == 4; }));
    // Either form is accepted: a custom sticker that has been parsed, or the plain sticker text.
    ASSERT_TRUE(state->msgs[kGroup][1].customSticker || state->msgs[kGroup][1].sticker);
}

TEST_F(StickerSendTest, ARefusedSendGivesTheReplyBackAndToasts) {
    serveStickers(true);
    // The message id is what identifies the quote after the failure, so it is the field compared
    // below.
    const ReplyQuote quote{.name = "Bob", .text = "q", .msgId = "m5"};
    state->replyTo(quote);
    run(state->_sendPickedSticker({.glyph = u"🔥"_s}));
    ASSERT_TRUE(spinUntil([&] { return toast().has_value(); }));
    EXPECT_EQ(*toast(), l10n::tr("Не удалось отправить"));
    // Sending takes the quote out of the composer. After a refusal it has to be back, so that the
    // user can try again without choosing the message once more.
    ASSERT_TRUE(state->replyTo());
    EXPECT_EQ(state->replyTo()->msgId, u"m5"_s);
    // The refused sticker must not stay behind in the timeline either.
    EXPECT_TRUE(state->msgs[kGroup].isEmpty());
}

TEST_F(StickerSendTest, PicksInOneChatReachTheServerInTheOrderMade) {
    // A's hosting is held; B (a glyph) is picked meanwhile and must not overtake it.
    serveStickers();
    // The data is bare base64 without a data URL prefix, so the sticker has to be hosted before
    // its text can be written.
    setPack({sticker("st_a", "", "image", QString::fromLatin1(QByteArray("\x89PNG-bytes").toBase64()))}, {});
    Completion gate;
    QPointer<Completion> held(&gate);
    // Replaces the upload hook for this test. The lambda keeps its own copy of the guarded
    // pointer, and the upload stays open until the gate is completed.
    state->mediaSend.uploadBytes = [held](QByteArray, QString) { return heldUpload(held, u"/media/a.png"_s); };
    // A QCoro task starts running when it is called, so A is already waiting in its upload when B
    // is picked on the next line. Awaiting A before making B would hide the ordering being tested.
    QCoro::Task<> a = state->_sendPickedSticker({.custom = state->stickerState.customStickers[0]});
    QCoro::Task<> b = state->_sendPickedSticker({.glyph = u"👍"_s});
    // The condition never holds, so this simply pumps events until the limit is reached. It gives
    // B, which needs no upload, the time to overtake if nothing held it back.
    spinUntil([] { return false; }, 200);
    EXPECT_TRUE(receivedStickers().empty());
    gate.complete();
    // Both tasks are run to their end before the arrivals are compared; until then they are owned
    // by this test.
    run(std::move(a));
    run(std::move(b));
    ASSERT_TRUE(spinUntil([&] { return receivedStickers().size() == 2; }));
    const auto sent = receivedStickers();
    // Without a pack the text has neither mates nor a pack name, and the data is the address the
    // held upload returned.
    EXPECT_EQ(sent[0], R"(cst:{"id":"st_a","format":"image","data":"/media/a.png","pack":""})");
    EXPECT_EQ(sent[1], "👍");
}

TEST_F(StickerSendTest, RefusalsBeforeSending) {
    // A channel where the user is a plain member: no post, the panel stays closed.
    Chat channel = flow_testing::row(kChannel, "News", false, u"channel"_s);
    state->chats = {channel};
    state->active(kChannel);
    ChatAdminState member;
    // The role is what blocks posting; the state is stored under the channel's id, the chat made
    // active above.
    member.myRole = u"member"_s;
    state->admin.adminStates.insert(kChannel, member);
    state->toggleStickerPanel();
    EXPECT_FALSE(state->composer.stickerPanelOpen);
    EXPECT_EQ(*toast(), l10n::tr("Только администраторы могут публиковать"));
    // Cleared so that the next check cannot be met by the toast of the refused panel.
    state->composer.toast.reset();
    run(state->_sendPickedSticker({.glyph = u"🔥"_s}));
    EXPECT_EQ(*toast(), l10n::tr("Только администраторы могут публиковать"));
    // The refusal comes before the pick is noted, so a sticker that was never sent does not enter
    // the recent list.
    EXPECT_TRUE(state->composer.recentStickers.isEmpty());
    // Closing is always allowed.
    state->composer.stickerPanelOpen = true;
    // The user still may not post here. The rule applies to opening, otherwise a panel that was
    // already open could not be put away.
    state->toggleStickerPanel();
    EXPECT_FALSE(state->composer.stickerPanelOpen);
}

TEST_F(StickerSendTest, RecentStickersAndSuggestions) {
    // 26 keys go in and 24 fit, so g:0 and g:1 fall out and g:2 to g:25 stay, newest first. Noting
    // g:3 again then moves it to the front instead of adding a second copy.
    for (int i = 0; i < 26; ++i) state->noteRecentSticker(u"g:%1"_s.arg(i));
    state->noteRecentSticker(u"g:3"_s);
    // A null key is ignored; if it were noted, it would take the first place from g:3.
    state->noteRecentSticker(QString());
    ASSERT_EQ(state->composer.recentStickers.size(), 24);
    EXPECT_EQ(state->composer.recentStickers.first(), u"g:3"_s);
    EXPECT_EQ(state->composer.recentStickers.count(u"g:3"_s), 1);
    EXPECT_FALSE(state->composer.recentStickers.contains(u"g:0"_s));
    // They are stored and read back by a new window.
    const QStringList kept = state->composer.recentStickers;
    // Builds a new window over the same preferences, so an equal list must have been read from the
    // store.
    remakeState();
    EXPECT_EQ(state->composer.recentStickers, kept);

    setPack({sticker("st_1", "", "svg", "<svg/>", "🔥"), sticker("st_2", "", "svg", "<svg/>", "😀"),
             sticker("st_3", "", "svg", "<svg/>", "🔥")},
            {});
    // The draft is trimmed and then has to be one sticker's emoji as a whole: two flames in a row
    // match nothing, although each alone would. Matches keep the order of the collection.
    const struct {
        const char *draft;
        QStringList ids;
    } cases[] = {{"  🔥 ", {"st_1", "st_3"}}, {"🔥🔥", {}}, {"   ", {}}, {"", {}}};
    for (const auto &c : cases) {
        state->draft(QString::fromUtf8(c.draft));
        QStringList ids;
        for (const CustomSticker &s : state->suggestedStickers()) ids << s.id;
        EXPECT_EQ(ids, c.ids) << c.draft;
    }
}

TEST_F(StickerSendTest, PanelStateAndRecentEmoji) {
    // The GIF tab loads trending once, and not while results are there.
    const quint64 before = state->chatList._gifToken;
    state->setStickerTab(u"gifs"_s);
    EXPECT_TRUE(state->chatList.gifsLoading);
    EXPECT_EQ(state->chatList._gifToken, before + 1);
    state->gifs = {GifData{}};
    // Cleared by hand, so that the results, and not a load still running, are what keeps the
    // second visit from loading.
    state->chatList.gifsLoading = false;
    state->setStickerTab(u"emoji"_s);
    state->setStickerTab(u"gifs"_s);
    EXPECT_EQ(state->chatList._gifToken, before + 1);
    state->composer.stickerPanelOpen = true;
    state->closeStickerPanel();
    EXPECT_FALSE(state->composer.stickerPanelOpen);

    // Picking appends to the draft and moves the glyph to the front; 24 at most.
    state->draft(u"hi "_s);
    state->pickEmoji(u"😀"_s);
    EXPECT_EQ(state->openChat.draftText, u"hi 😀"_s);
    // 0x41 to 0x59 are the letters A to Y. With 😀 before them that makes 26 glyphs, so the two
    // oldest, 😀 and A, drop out and Y to B remain. Picking C again then reorders the list without
    // changing its size.
    for (int i = 0; i < 25; ++i) state->pickEmoji(QString(QChar(0x41 + i)));
    state->pickEmoji(u"C"_s);
    ASSERT_EQ(state->mediaSend.recentEmoji.size(), 24);
    EXPECT_EQ(state->mediaSend.recentEmoji.first(), u"C"_s);
    EXPECT_EQ(state->mediaSend.recentEmoji.count(u"C"_s), 1);
    EXPECT_FALSE(state->mediaSend.recentEmoji.contains(u"😀"_s));

    // The store: what it wrote reads back; anything but an array reads as nothing.
    const QStringList stored = state->mediaSend.recentEmoji;
    QStringList loaded;
    // Reads the list with a single pass of the event loop; a load that had not finished in that
    // pass would come back as an empty list.
    const auto load = [&]() -> QStringList {
        QStringList out;
        QCoro::connect(RecentEmojiStore::load(*prefs), qApp, [&out](const QStringList &l) { out = l; });
        QCoreApplication::processEvents();
        return out;
    };
    EXPECT_EQ(load(), stored);
    const struct {
        const char *text;
        QStringList glyphs;
    } values[] = {{R"({"a":"😀"})", {}}, {"not json", {}}, {"", {}}, {R"(["😀",3,"👍"])", {"😀", "👍"}}};
    for (const auto &v : values) {
        // Writes the raw text under the store's own key, past its writer, to get values there that
        // the writer would not produce. In the mixed array the number is skipped and the glyphs
        // around it are kept.
        prefs->setString(QString::fromLatin1(recent_keys::kRecentEmoji), QString::fromUtf8(v.text));
        EXPECT_EQ(load(), v.glyphs) << v.text;
    }

    // At start-up the stored list goes behind glyphs picked before it was read, without
    // duplicates, cut to 24.
    QStringList many;
    for (int i = 0; i < 30; ++i) many << QString::number(i);
    // In the first row the stored "a" is dropped because it was picked already. In the last, 2
    // picked glyphs leave room for 22 of the 30 stored ones, which makes 24.
    const struct {
        QStringList picked, stored, merged;
    } merges[] = {
        {{"a"}, {"b", "a", "c"}, {"a", "b", "c"}},
        {{}, {"x"}, {"x"}},
        {{"a", "b"}, many, QStringList({"a", "b"}) + many.mid(0, 22)},
    };
    for (const auto &m : merges) EXPECT_EQ(RecentEmojiStore::merge(m.picked, m.stored), m.merged);
}

TEST(EmojiKeywordsTest, LookupDropsVariationSelectorsAndABrokenIndexIsEmpty) {
    // Replaces the shared index with one entry whose key has no variation selector; the lookups
    // below add U+FE0F or U+FE0E and must still find it.
    EmojiKeywords::resetForTests(QHash<QString, QString>{{u"❤"_s, u"сердце heart"_s}});
    EXPECT_EQ(EmojiKeywords::keywordsFor(u"❤️"_s), u"сердце heart"_s);
    EXPECT_EQ(EmojiKeywords::keywordsFor(u"❤\uFE0E"_s), u"сердце heart"_s);
    EXPECT_EQ(EmojiKeywords::keywordsFor(u"😀"_s), QString());
    // An array, an object with a value that is not a string, JSON cut short and a bare string: the
    // index has to be an object of strings, and anything else throws instead of giving a partial
    // table.
    for (const char *text : {R"(["a"])", R"({"a":1})", "{", R"("text")"}) {
        EXPECT_THROW(EmojiKeywords::_decodeIndex(QByteArray(text)), std::runtime_error) << text;
    }
    EXPECT_EQ(EmojiKeywords::_decodeIndex(R"({"a":"b"})").value(u"a"_s), u"b"_s);
    // Empties the shared index, so that the keywords found after loading come from the asset and
    // not from the table set above.
    EmojiKeywords::resetForTests();
    EXPECT_EQ(EmojiKeywords::keywordsFor(u"❤️"_s), QString());
    // The shipped asset loads once and knows the keywords of a glyph stored with U+FE0F.
    run(EmojiKeywords::ensureLoaded());
    ASSERT_TRUE(EmojiKeywords::isLoaded());
    EXPECT_TRUE(EmojiKeywords::keywordsFor(u"❤️"_s).contains(u"сердце"_s));
}

}  // namespace sticker_send_test
