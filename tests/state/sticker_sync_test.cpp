// The cloud sync of stickers and custom emoji over the fake backend, and the custom emoji and
// emoji status operations: inline pictures are kept at once and hosted after, the settings
// document carries only cloud items, the syncs run one at a time, a hosted result sets only the
// data of the entry present, and the status saves only when it changes.

#include "app_state_startup_fixture.h"

#include "platform/preferences/preferences_store.h"
#include "state/sticker_store.h"
#include "support/ui_test.h"

#include "auth.pb.h"

#include <QBuffer>
#include <QCoro/QCoroTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <memory>

namespace sticker_sync_test {

namespace {

using namespace startup_testing;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using testing_support::pump;
using testing_support::waitUntil;

// Runs an AppState against the fake backend and follows stickers and emoji through three places:
// the list in memory, the list in the preferences and the last settings request the server
// received. The fixture waits for the stored lists, signs in and clears the call log, so a test
// sees just its own traffic. Tests that need control over timing replace the upload function with
// one that waits until they let it finish. The work runs in coroutines, so the tests use waitUntil
// for what must happen and pump a fixed time before checking what must not.
const std::string kStickerSyncUpdate = "/tolvar.AuthService/UpdateSettings";
const std::string kStickerSyncGet = "/tolvar.AuthService/GetSettings";

// Encodes a real picture so that the inline data is valid Base64 of a PNG. Tests compare stored
// data with a second call of this function, so it must give the same text each time.
QString pngBase64() {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

const QString kLottie = uR"({"v":"5.7.0","fr":30,"ip":0,"op":10,"w":8,"h":8,"layers":[]})"_s;

// Uploads that wait for the test: each call is logged, waits until `open` is called, and answers
// the answer set at that moment.
struct HeldUploads {
    QList<QString> started;  // "<size>:<ext>" of each upload, in order
    // Left empty, it makes the hosting fail, which is how a test plays a failed upload.
    std::optional<QString> answer;
    // Compared with a zero-based index: 1 lets just the first upload finish, 2 the first two, and
    // a number above every index releases them all.
    int opened = 0;  // how many uploads may finish
};

// The shared pointer is taken by value, so the coroutine frame keeps the state alive across its
// sleeps even when the test has dropped its own copy. The wait is a poll every 5 ms, so the event
// loop must run for an upload to finish.
QCoro::Task<std::optional<QString>> heldUpload(std::shared_ptr<HeldUploads> held, int index) {
    while (held->opened <= index) co_await QCoro::sleepFor(5ms);
    std::optional<QString> answer = held->answer;  // co_return moves from what it is given
    co_return answer;
}

class StickerSyncTest : public StartupTest {
protected:
    StickerSyncTest() {
        // Scripted before the state exists, because signing in already sends settings and that
        // request needs an answer.
        backend.reply(kStickerSyncUpdate, tolvar::SettingsResponse());
        makeState();
        // The stored lists have to be in place before the sign-in starts its syncs.
        EXPECT_TRUE(waitUntil([this] { return state->settings.stickersReady; }));
        signIn();
        pump(500ms);  // the sign-in's own uploads
        // Comes last, so that lastPush never returns a document sent by the setup.
        backend.clearCalls();
    }

    // Call it before adding an item, since it replaces the function the sync calls. The test and
    // the replacement share one object: the test reads the log and raises the count while uploads
    // are waiting.
    std::shared_ptr<HeldUploads> holdUploads() {
        auto held = std::make_shared<HeldUploads>();
        state->mediaSend.uploadBytes = [held](QByteArray bytes, QString ext) {
            // The index is taken before the log grows, so the first upload gets 0 and matches the
            // comparison in heldUpload.
            const int index = int(held->started.size());
            held->started.append(QString::number(bytes.size()) + u':' + ext);
            return heldUpload(held, index);
        };
        return held;
    }
    // The last settings document the server received.
    QJsonObject lastPush() {
        // With no request logged the result is an empty object, so a check that an id is absent
        // also passes when nothing was sent at all.
        const auto calls = backend.calls(kStickerSyncUpdate);
        if (calls.empty()) return {};
        const auto json = calls.back().requestAs<tolvar::UpdateSettingsRequest>().settings_json();
        return QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
    }
    // A missing stickers block or items list turns into an empty value at each step, so the result
    // is then an empty list and no error.
    static QStringList itemIds(const QJsonObject &doc) {
        QStringList ids;
        for (const QJsonValue &item : doc.value(u"stickers"_s).toObject().value(u"items"_s).toArray())
            ids << item.toObject().value(u"id"_s).toString();
        return ids;
    }
    std::optional<CustomSticker> stored(const QString &id) {
        // value_or returns a list of its own, which lives as long as the loop. Looping over the
        // dereferenced optional instead would leave the loop with a destroyed temporary.
        for (const CustomSticker &s : StickerStore::loadStickers(*prefs).value_or(QList<CustomSticker>()))
            if (s.id == id) return s;
        return std::nullopt;
    }
    // The in-memory twin of stored. Comparing both shows whether a change reached the preferences
    // as well as the window.
    std::optional<CustomSticker> own(const QString &id) {
        for (const CustomSticker &s : state->stickerState.customStickers)
            if (s.id == id) return s;
        return std::nullopt;
    }
    void addInline(const QString &id, const QString &format, const QString &data, const QString &pack = {}) {
        state->addCustomSticker(CustomSticker{.id = id, .format = format, .data = data, .pack = pack});
    }
};

}  // namespace

TEST_F(StickerSyncTest, APngStickerIsKeptInlineAtOnceThenHostedAndPushed) {
    auto held = holdUploads();
    // The answer can be set early, since it has no effect until the upload is allowed to finish.
    held->answer = u"/media/up.png"_s;
    addInline(u"st_png"_s, u"image"_s, pngBase64(), u"pack_p"_s);
    ASSERT_TRUE(waitUntil([&] { return held->started.size() == 1; }));
    EXPECT_TRUE(held->started[0].endsWith(u":png"_s));
    ASSERT_TRUE(stored(u"st_png"_s));
    EXPECT_EQ(stored(u"st_png"_s)->data, pngBase64()) << "saved before the upload ends";
    pump(500ms);
    EXPECT_FALSE(itemIds(lastPush()).contains(u"st_png"_s)) << "inline pictures never travel";

    // Releases index 0. The new address then has to show up in memory, in the preferences and in a
    // request, and each is awaited on its own because they need not change at the same moment.
    held->opened = 1;
    ASSERT_TRUE(waitUntil([&] { return own(u"st_png"_s)->data == u"/media/up.png"_s; }));
    EXPECT_TRUE(waitUntil([&] { return stored(u"st_png"_s)->data == u"/media/up.png"_s; }));
    ASSERT_TRUE(waitUntil([&] { return itemIds(lastPush()).contains(u"st_png"_s); }));
}

TEST_F(StickerSyncTest, OnlyShortSvgTextsTravelInline) {
    // The tags add 11 characters, so this text has 60,011 and is over the limit of 49,152, while
    // the next has 40,011 and is under it.
    addInline(u"st_long"_s, u"svg"_s, u"<svg>"_s + QString(60'000, u'x') + u"</svg>"_s);
    addInline(u"st_short"_s, u"svg"_s, u"<svg>"_s + QString(40'000, u'x') + u"</svg>"_s);
    // The long sticker was added first, so a document that holds the short one was built when both
    // existed. That gives the absence check below its meaning.
    ASSERT_TRUE(waitUntil([&] { return itemIds(lastPush()).contains(u"st_short"_s); }));
    pump(500ms);
    EXPECT_FALSE(itemIds(lastPush()).contains(u"st_long"_s));
    EXPECT_EQ(own(u"st_long"_s)->data.size(), 60'011) << "kept on this device";
    EXPECT_TRUE(state->standInCalls.filter(u"uploadBytes"_s).isEmpty()) << "SVG is never hosted";
}

TEST_F(StickerSyncTest, ChangesDuringASlowUploadCollapseIntoOneMoreRun) {
    // The answer stays unset, so every upload in this test ends as a failure.
    auto held = holdUploads();
    addInline(u"st_a"_s, u"image"_s, pngBase64());  // its hosting fails: every run tries it again
    ASSERT_TRUE(waitUntil([&] { return held->started.size() == 1; }));
    // Three saves arrive while the first run is stuck. If each asked for its own run, four uploads
    // would follow in the end instead of two.
    for (int i = 0; i < 3; ++i) state->_saveStickers();
    pump(100ms);
    EXPECT_EQ(held->started.size(), 1) << "one run at a time";
    held->opened = 1;  // the first run's upload fails
    ASSERT_TRUE(waitUntil([&] { return held->started.size() == 2; }));
    // Ends the second run as well. The count must then stay at 2: a failed hosting does not start
    // another run by itself.
    held->opened = 2;
    pump(300ms);
    EXPECT_EQ(held->started.size(), 2) << "exactly one more run";
    EXPECT_FALSE(state->mediaSend._stickerSyncRunning);
    EXPECT_EQ(own(u"st_a"_s)->data, pngBase64()) << "a failed hosting keeps the inline data";
}

TEST_F(StickerSyncTest, AHostedResultKeepsWhatChangedDuringTheUpload) {
    auto held = holdUploads();
    held->answer = u"/media/a.png"_s;
    state->createStickerPack(u"Второй"_s);
    // The new pack has become the active one, which is where its id is read from.
    const QString second = state->stickerState.activePackId;
    addInline(u"st_a"_s, u"image"_s, pngBase64(), u"pack_p"_s);
    addInline(u"st_b"_s, u"image"_s, pngBase64(), u"pack_p"_s);
    ASSERT_TRUE(waitUntil([&] { return held->started.size() == 1; }));
    // Both edits happen while an upload is in flight. A sync that wrote back the list it started
    // with would undo the move and bring st_b back.
    state->moveStickerToPack(u"st_a"_s, second);
    state->removeCustomSticker(u"st_b"_s);
    // Any number above the highest index works; it lets further uploads pass without another step.
    held->opened = 10;
    ASSERT_TRUE(waitUntil([&] { return own(u"st_a"_s)->data == u"/media/a.png"_s; }));
    EXPECT_EQ(own(u"st_a"_s)->pack, second) << "the move made meanwhile stays";
    EXPECT_EQ(stored(u"st_a"_s)->pack, second);
    // Gives a late result for the removed sticker time to arrive before its absence is checked.
    pump(300ms);
    EXPECT_FALSE(own(u"st_b"_s)) << "a removed sticker does not come back";
    EXPECT_FALSE(stored(u"st_b"_s));
}

TEST_F(StickerSyncTest, EmojiBlockOnlyOnceTheListIsKnownAndServerEmojiComeFirst) {
    // While the list is unknown the key is missing altogether. An empty array would instead say
    // that there are no emoji.
    EXPECT_FALSE(state->_settingsJson().contains(u"\"emojis\""_s));
    // One local Lottie emoji (not synced) from the store, then a server block with two.
    EmojiStore::save(*prefs, {CustomEmoji{.id = u"ce_local"_s, .format = u"lottie"_s, .data = kLottie}});
    // A second state is built so that it reads the emoji just saved to the preferences during its
    // start.
    makeState();
    ASSERT_TRUE(waitUntil([this] { return state->settings.stickersReady; }));
    EXPECT_TRUE(state->stickerState.emojisLoaded);
    signIn();
    uploads->bytes = u"/media/local.json"_s;
    tolvar::SettingsResponse reply;
    reply.set_settings_json(
        R"({"emojis":[{"id":"ce_s1","format":"emoji","data":"🙂"},{"id":"ce_s2","format":"image","data":"/media/s2.png"}]})");
    backend.reply(kStickerSyncGet, reply);
    run(state->_loadServerSettings());
    // Index 2 is the local emoji behind the two from the server. value returns a default item
    // while the list is shorter, so polling it before the merge is harmless.
    ASSERT_TRUE(waitUntil([&] { return state->stickerState.customEmojis.value(2).data == u"/media/local.json"_s; }));
    QStringList ids;
    for (const CustomEmoji &e : state->stickerState.customEmojis) ids << e.id;
    EXPECT_EQ(ids, QStringList({u"ce_s1"_s, u"ce_s2"_s, u"ce_local"_s}));
    // One upload is expected: the glyph needs no hosting and ce_s2 already has an address. The
    // text is plain ASCII, so its character count equals the byte count in the log.
    EXPECT_EQ(state->standInCalls.filter(u"uploadBytes"_s),
              QStringList({u"uploadBytes:%1:json"_s.arg(kLottie.size())}));
    ASSERT_TRUE(waitUntil([&] { return lastPush().value(u"emojis"_s).toArray().size() == 3; }));
    EXPECT_EQ(EmojiStore::load(*prefs)->value(2).data, u"/media/local.json"_s);
}

TEST_F(StickerSyncTest, TwoQuickEmojiUploadOnceEach) {
    auto held = holdUploads();
    held->answer = u"/media/e.png"_s;
    const QString png = pngBase64();
    const CustomEmoji first = state->createCustomEmoji(u"image"_s, png, u"  Один "_s);
    // The second picture gets different data, so the two uploads are not for identical content.
    const CustomEmoji second = state->createCustomEmoji(u"image"_s, png + u"AAAA"_s, QString());
    EXPECT_EQ(first.name, u"Один"_s);
    // Same-microsecond ids are kept apart by the counter.
    static const QRegularExpression shape(u"^ce_\\d+_(\\d+)$"_s);
    const auto a = shape.match(first.id), b = shape.match(second.id);
    ASSERT_TRUE(a.hasMatch() && b.hasMatch());
    EXPECT_NE(first.id, second.id);
    // The last number in the id is the counter, so two creations in a row differ by exactly one
    // whatever the time part says.
    EXPECT_EQ(b.captured(1).toInt(), a.captured(1).toInt() + 1);
    ASSERT_EQ(state->stickerState.customEmojis.first().id, second.id) << "newest first";

    ASSERT_TRUE(waitUntil([&] { return held->started.size() == 1; }));
    held->opened = 10;
    ASSERT_TRUE(waitUntil([&] {
        // all_of is also true for an empty list; here the assertion above has already shown that
        // the list has entries.
        return std::all_of(state->stickerState.customEmojis.begin(), state->stickerState.customEmojis.end(),
                           [](const CustomEmoji &e) { return e.data == u"/media/e.png"_s; });
    }));
    pump(300ms);
    // The second emoji arrived while the first run was busy. Two uploads in total mean that the
    // follow-up run did not host the first one again.
    EXPECT_EQ(held->started.size(), 2) << held->started.join(u' ').toStdString();
    EXPECT_FALSE(state->stickerState._emojiSyncRunning);
}

TEST_F(StickerSyncTest, StatusSavesOnlyWhenItChangesAndGoesWithItsEmoji) {
    const QString blobKey = u"settings.blob"_s;
    state->setEmojiStatus(u"🔥"_s);
    EXPECT_TRUE(prefs->getString(blobKey)->contains(u"\"emojiStatus\":\"🔥\""_s));
    // The marker replaces the real document, so any save, even one with equal content, would be
    // noticed.
    prefs->setString(blobKey, u"untouched"_s);
    const int before = notifications;
    state->setEmojiStatus(u"🔥"_s);
    EXPECT_EQ(*prefs->getString(blobKey), u"untouched"_s) << "the same status is not saved again";
    EXPECT_EQ(notifications, before);

    const CustomEmoji emoji = state->createCustomEmoji(u"emoji"_s, u"🦊"_s, QString());
    // A status that points to an own emoji is stored as this prefix and the id, which is how the
    // removal below can tell that it has to clear the status too.
    state->setEmojiStatus(u"custom:"_s + emoji.id);
    ASSERT_EQ(state->customEmojiById(emoji.id)->data, u"🦊"_s);
    state->removeCustomEmoji(emoji.id);
    EXPECT_FALSE(state->customEmojiById(emoji.id));
    EXPECT_TRUE(state->appearance.emojiStatus.isEmpty());
    EXPECT_TRUE(prefs->getString(blobKey)->contains(u"\"emojiStatus\":\"\""_s));
    // A missing key gives an undefined value, which is not equal to an empty string. The wait
    // therefore ends only on a document that carries the cleared status.
    ASSERT_TRUE(waitUntil([&] { return lastPush().value(u"emojiStatus"_s) == QJsonValue(u""_s); }));

    // On a device that never knew its list, an unknown id changes nothing but marks it known.
    prefs->remove(blobKey);
    prefs->remove(u"tolvar_custom_emoji_v1"_s);
    makeState();
    EXPECT_FALSE(state->stickerState.emojisLoaded);
    state->removeCustomEmoji(u"ce_none"_s);
    EXPECT_TRUE(state->stickerState.emojisLoaded);
}

TEST_F(StickerSyncTest, DialogFlagsNotifyOnlyOnAChange) {
    // Member pointers let one loop check both dialogs: the open call, the close call and the flag
    // they change.
    const struct {
        void (AppState::*open)();
        void (AppState::*close)();
        bool appstate::StickerFields::*flag;
    } pairs[] = {
        {&AppState::openEmojiStatusPicker, &AppState::closeEmojiStatusPicker,
         &appstate::StickerFields::emojiStatusPickerOpen},
        {&AppState::openEmojiCreate, &AppState::closeEmojiCreate, &appstate::StickerFields::emojiCreateOpen},
    };
    for (const auto &pair : pairs) {
        int before = notifications;
        (state.get()->*pair.close)();
        // Closing a dialog that is not open must not notify, so the counter stays where it was.
        EXPECT_EQ(notifications, before);
        (state.get()->*pair.open)();
        EXPECT_TRUE(state->stickerState.*pair.flag);
        EXPECT_EQ(notifications, before + 1);
        (state.get()->*pair.close)();
        EXPECT_FALSE(state->stickerState.*pair.flag);
        EXPECT_EQ(notifications, before + 2);
    }
}

}  // namespace sticker_sync_test
