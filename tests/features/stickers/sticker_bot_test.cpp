// The sticker bot: which texts ask for help, what each kind of attachment gives, the order and
// wording of its answers, and ".tgs" files in gzip (whole and broken).

#include "features/stickers/sticker_bot.h"
#include "l10n/l10n.h"
#include "platform/preferences/preferences_store.h"
#include "state/app_state.h"
#include "support/gzip.h"
#include "support/ui_test.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace sticker_bot_test {

namespace {

using namespace Qt::StringLiterals;

// The id that send() passes to the bot and then uses to read state->msgs; both have to name the
// same chat.
const QString kBotChat = u"bot_stickers"_s;

// Missing bytes and an empty array both give size 0 but stay distinct in f.bytes, so a test can
// tell a file without content at hand from one that is really empty.
MediaFile attachment(QString name, std::optional<QByteArray> bytes, std::optional<QString> mime = std::nullopt) {
    MediaFile f;
    f.name = std::move(name);
    // Read the size before bytes is moved from on the next line; after the move it would no longer
    // describe the file.
    f.size = bytes ? bytes->size() : 0;
    f.bytes = std::move(bytes);
    f.mime = std::move(mime);
    return f;
}

const QByteArray kSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><circle r="4"/></svg>)";
const QByteArray kLottie = R"({"v":"5.7","fr":30,"ip":0,"op":30,"w":64,"h":64,"layers":[]})";

// One reply as a short line: "text:…" or "sticker:<format>".
QString describe(const Message &m) {
    // The sticker is tested first, so a message with both a sticker and text counts as a sticker.
    if (m.customSticker) return u"sticker:"_s + m.customSticker->format;
    return u"text:"_s + m.text.value_or(QString());
}

// Members are destroyed in reverse order: state goes first, while the preferences and l10n it
// points to still exist, and the temporary directory goes last. Keep anything that state uses
// declared above it.
class StickerBotTest : public ::testing::Test {
protected:
    void SetUp() override {
        state = std::make_unique<AppState>(AppStateEnv{.preferences = &prefs, .l10n = &l10n});
        // Stickers become ready some time after construction. The tests write to stickerState and
        // rely on the built-in pack, so they must not start earlier.
        ASSERT_TRUE(testing_support::waitUntil([&] { return state->settings.stickersReady; }));
    }
    void TearDown() override { state->dispose(); }

    // Hands the message straight to the bot without putting it in the timeline, then returns what
    // was appended from index "before" on. The timeline is read right after the call, so
    // onUserMessage has to append its replies before it returns.
    QStringList send(std::optional<QString> text, QList<MediaFile> media = {}) {
        const qsizetype before = state->msgs.value(kBotChat).size();
        Message m;
        m.out = true;
        m.text = std::move(text);
        m.media = std::move(media);
        StickerBot::onUserMessage(*state, kBotChat, m);
        QStringList out;
        const QList<Message> timeline = state->msgs.value(kBotChat);
        for (qsizetype i = before; i < timeline.size(); ++i) {
            EXPECT_FALSE(timeline[i].out);
            out << describe(timeline[i]);
        }
        return out;
    }
    // Leaves out ids that begin with "tlv_", so an empty result means the bot has made nothing
    // even when the state holds other stickers.
    QList<CustomSticker> own() const {
        QList<CustomSticker> out;
        for (const CustomSticker &s : state->stickerState.customStickers)
            if (!s.id.startsWith("tlv_"_L1)) out << s;
        return out;
    }

    QTemporaryDir dir;
    platform::PreferencesStore prefs{dir.filePath(u"prefs.json"_s)};
    l10n::L10n l10n;
    std::unique_ptr<AppState> state;
};

TEST(StickerBotKeywords, MatchWholeWordsAtTheStartInAnyCase) {
    const struct {
        const char *text;
        bool help;
    } cases[] = {
        {"help", true}, {"  HELP  ", true}, {"help me please", true}, {"Привет", true},   {"ПРИВЕТ всем", true},
        {"?", true},    {"/start", true},   {"старт", true},          {"helpful", false}, {"hi!", false},
        {"", false},    {"say hi", false},  {"как дела", true},       {"??", false},
    };
    for (const auto &c : cases) EXPECT_EQ(StickerBot::_isHelpKeyword(QString::fromUtf8(c.text)), c.help) << c.text;
}

// The name or the MIME type picks the kind, and the content then decides between made and failed.
// Content alone picks nothing: notes.txt holds a good SVG and is still skipped. JSON only has to
// be non-blank, while an SVG needs its closing tag.
TEST(StickerBotAttachments, KindAndContentDecideWhatAFileGives) {
    using Outcome = StickerBot::Attachment::Outcome;
    QByteArray brokenTgs = testing_support::gzipped(kLottie);
    // A gzip file ends in an 8-byte checksum and length. Cutting 6 bytes leaves the compressed
    // data whole but the trailer short, and that must be enough to fail.
    brokenTgs.chop(6);
    const struct {
        const char *label;
        MediaFile file;
        Outcome outcome;
        const char *format;
        QByteArray data;
    } cases[] = {
        {"svg file", attachment(u"a.SVG"_s, kSvg), Outcome::made, "svg", kSvg},
        {"svg by mime", attachment(u"drawing"_s, kSvg, u"image/svg+xml"_s), Outcome::made, "svg", kSvg},
        {"svg trimmed", attachment(u"a.svg"_s, "  \n" + kSvg + "\n"), Outcome::made, "svg", kSvg},
        {"svg without its end", attachment(u"a.svg"_s, "<svg viewBox='0 0 1 1'>"), Outcome::failed, "", {}},
        {"empty svg", attachment(u"a.svg"_s, QByteArray()), Outcome::failed, "", {}},
        {"svg without bytes", attachment(u"a.svg"_s, std::nullopt), Outcome::failed, "", {}},
        {"any json", attachment(u"x.json"_s, "not lottie at all"), Outcome::made, "lottie", "not lottie at all"},
        {"blank json", attachment(u"x.json"_s, "   "), Outcome::failed, "", {}},
        {"gzip tgs", attachment(u"x.tgs"_s, testing_support::gzipped(kLottie)), Outcome::made, "lottie", kLottie},
        {"broken tgs", attachment(u"x.tgs"_s, brokenTgs), Outcome::failed, "", {}},
        {"plain tgs", attachment(u"x.tgs"_s, kLottie), Outcome::made, "lottie", kLottie},
        {"photo", attachment(u"p.png"_s, "\x89PNG...."), Outcome::skipped, "", {}},
        {"document", attachment(u"notes.txt"_s, kSvg), Outcome::skipped, "", {}},
    };
    for (const auto &c : cases) {
        const StickerBot::Attachment got = StickerBot::_readAttachment(c.file);
        EXPECT_EQ(got.outcome, c.outcome) << c.label;
        // Rows that make nothing leave format and data blank, so there is nothing more to compare.
        if (c.outcome != Outcome::made) continue;
        EXPECT_EQ(got.format, QLatin1String(c.format)) << c.label;
        EXPECT_EQ(got.data, QString::fromUtf8(c.data)) << c.label;
    }
}

TEST_F(StickerBotTest, HelpForKeywordsAndForMessagesThatMakeNothing) {
    const QStringList help = {u"text:"_s + StickerBot::_helpText()};
    EXPECT_EQ(send(u"Привет"_s), help);
    EXPECT_EQ(send(u"helpful"_s), help) << "no keyword and no SVG";
    // A keyword with attachments is no help request; only other kinds: nothing made, none failed.
    EXPECT_EQ(send(u"help"_s, {attachment(u"p.png"_s, "\x89PNG")}), help);
    EXPECT_TRUE(own().isEmpty());
    EXPECT_TRUE(StickerBot::_helpText().contains(u"Hadrel Chat. 🎨\n\n"_s));
}

TEST_F(StickerBotTest, ThreeFilesGiveFiveAnswersInOrder) {
    // The stickers carry the pack's id while the closing line shows its name; different strings
    // here keep the two from being mixed up.
    state->stickerState.stickerPacks.append(StickerPack{.id = u"pack_mine"_s, .name = u"Мои"_s});
    state->setActivePack(u"pack_mine"_s);
    const QStringList answers = send(std::nullopt, {attachment(u"a.svg"_s, kSvg), attachment(u"b.json"_s, kLottie),
                                                    attachment(u"c.tgs"_s, testing_support::gzipped(kLottie))});
    EXPECT_EQ(answers, QStringList({u"text:"_s + StickerBot::_successText(3), u"sticker:svg"_s, u"sticker:lottie"_s,
                                    u"sticker:lottie"_s, u"text:"_s + StickerBot::_closingText(u"Мои"_s)}));
    EXPECT_EQ(StickerBot::_successText(3), u"Готово! Добавлено стикеров: 3. Они доступны всем. 🎉"_s);
    const QList<CustomSticker> made = own();
    ASSERT_EQ(made.size(), 3);
    QSet<QString> ids;
    for (const CustomSticker &s : made) {
        EXPECT_EQ(s.pack, u"pack_mine"_s);
        EXPECT_TRUE(s.id.startsWith("st_"_L1));
        ids.insert(s.id);
    }
    EXPECT_EQ(ids.size(), 3) << "every sticker has an id of its own";
    EXPECT_EQ(made[2].data, QString::fromUtf8(kLottie)) << "the .tgs is stored inflated";
}

TEST_F(StickerBotTest, ABadFileWithSvgInTheCaptionGivesOneSticker) {
    const QString caption = u"look: <SVG viewBox='0 0 4 4'><rect width='4' height='4'/></svg> nice"_s;
    // The file has no closing tag and fails, but the caption holds an SVG, opened in upper case.
    // One success is enough: the answers are the count of 1, the sticker and the closing line,
    // with no word about the failed file.
    const QStringList answers = send(caption, {attachment(u"bad.svg"_s, "<svg>")});
    ASSERT_EQ(answers.size(), 3);
    EXPECT_EQ(answers[0], u"text:"_s + StickerBot::_successText(1));
    EXPECT_EQ(answers[1], u"sticker:svg"_s);
    ASSERT_EQ(own().size(), 1);
    EXPECT_EQ(own().first().data, caption) << "the whole trimmed text, markup and words around it";
    // The built-in pack is active at start: the closing line names it.
    EXPECT_EQ(answers[2], u"text:"_s + StickerBot::_closingText(u"Hadrel Chat"_s));
}

TEST_F(StickerBotTest, OnlyFailedFilesGetTheFailureText) {
    QByteArray broken = testing_support::gzipped(kLottie);
    // The XOR changes a byte in the middle and the chop then shortens the trailer. Two failed
    // files still share a single failure text.
    broken[broken.size() / 2] = char(broken[broken.size() / 2] ^ 0x5A);
    broken.chop(4);
    EXPECT_EQ(send(std::nullopt, {attachment(u"x.tgs"_s, broken), attachment(u"y.svg"_s, "<svg>")}),
              QStringList{u"text:"_s + StickerBot::_failureText()});
    EXPECT_TRUE(own().isEmpty());
}

TEST_F(StickerBotTest, AnUnknownActivePackIsNamedAfterTheProduct) {
    // Set directly, because no pack has this id. The bot still has to make the sticker and name
    // some pack in its closing line.
    state->stickerState.activePackId = u"pack_gone"_s;
    const QStringList answers = send(QString::fromUtf8(kSvg));
    ASSERT_EQ(answers.size(), 3);
    EXPECT_EQ(answers.last(), u"text:"_s + StickerBot::_closingText(u"Hadrel Chat"_s));
    EXPECT_TRUE(StickerBot::_closingText(u"X"_s).startsWith(u"Теперь он доступен в наборе «X» — открой"_s));
}

}  // namespace

}  // namespace sticker_bot_test
