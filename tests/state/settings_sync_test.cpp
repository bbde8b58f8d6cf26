// The settings document against the fake backend over TLS: when it is uploaded, how the server
// copy is read, and that a burst of saves leaves the newest document on the server.

#include "app_state_startup_fixture.h"

#include "support/ui_test.h"

#include "auth.pb.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>

namespace settings_sync_test {

namespace {

using namespace startup_testing;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using testing_support::pump;
using testing_support::waitUntil;

const std::string kUpdate = "/tolvar.AuthService/UpdateSettings";
const std::string kGet = "/tolvar.AuthService/GetSettings";

class SettingsSyncTest : public StartupTest {
protected:
    // The reply is registered before the state is built, so no upload can arrive without an
    // answer. The gate starts incomplete, which holds back the sticker restore in every test until
    // it is completed.
    SettingsSyncTest() {
        backend.reply(kUpdate, tolvar::SettingsResponse());
        makeState(AppStateEnv{.stickerRestoreGate = &gate});
    }

    // The uploaded documents in the order of the recorded calls, so back() is the one the server
    // received last.
    std::vector<QString> uploads() const {
        std::vector<QString> texts;
        for (const auto &call : backend.calls(kUpdate))
            texts.push_back(QString::fromStdString(call.requestAs<tolvar::UpdateSettingsRequest>().settings_json()));
        return texts;
    }

    void serveSettings(const QString &json) {
        tolvar::SettingsResponse reply;
        reply.set_settings_json(json.toStdString());
        backend.reply(kGet, reply);
    }

    Completion gate;
};

// The local save does not wait and simply lacks the stickers key; the upload waits for the
// restore.
TEST_F(SettingsSyncTest, UploadWaitsForTheStickersAndThenCarriesThem) {
    signIn();
    state->setNotifPref(u"groups"_s, false);
    pump(200ms);
    EXPECT_TRUE(uploads().empty());
    EXPECT_FALSE(prefs->getString(u"settings.blob"_s)->contains(u"\"stickers\""_s));

    gate.complete();
    ASSERT_TRUE(waitUntil([this] { return !uploads().empty(); }));
    // Keeps the loop running after the first upload, so that a second one would be counted by the
    // next check.
    pump(600ms);
    ASSERT_EQ(uploads().size(), 1u);
    EXPECT_TRUE(uploads()[0].contains(uR"("groups":false)"_s));
    EXPECT_TRUE(uploads()[0].contains(uR"("stickers":)"_s));
}

TEST_F(SettingsSyncTest, SignedOutSavesStayLocal) {
    // With the stickers restored, the missing sign-in is the only thing left to hold back the
    // upload.
    gate.complete();
    state->setReduceMotion(true);
    pump(300ms);
    EXPECT_TRUE(uploads().empty());
    EXPECT_TRUE(prefs->getString(u"settings.blob"_s)->contains(uR"("reduceMotion":true)"_s));
}

TEST_F(SettingsSyncTest, ServerCopyIsReadOnceTheStickersAreRestoredAndAFailedReadChangesNothing) {
    signIn();
    serveSettings(uR"({"reduceMotion":true,"appearance":{"wall":"ocean"}})"_s);
    // The task is not awaited here: it must stay pending at the gate, and waiting for it would
    // block the test.
    state->_loadServerSettings();
    pump(200ms);
    EXPECT_TRUE(backend.calls(kGet).empty()) << "the read waits for the local stickers";

    gate.complete();
    ASSERT_TRUE(waitUntil([this] { return state->settings.reduceMotion; }));
    EXPECT_EQ(state->appearance.wallpaper, u"ocean"_s);

    // Back in the foreground the server copy is read again.
    serveSettings(uR"({"appearance":{"wall":"forest"}})"_s);
    state->onAppResumed();
    ASSERT_TRUE(waitUntil([this] { return state->appearance.wallpaper == u"forest"_s; }));

    backend.fail(kGet, grpc::StatusCode::UNAVAILABLE, "down");
    const QString before = state->_settingsJson();
    // Lets uploads caused by the steps above finish before the record is cleared, so any upload
    // seen at the end belongs to the failed read.
    pump(600ms);
    backend.clearCalls();
    run(state->_loadServerSettings());
    pump(600ms);
    EXPECT_EQ(state->_settingsJson(), before);
    EXPECT_TRUE(uploads().empty()) << "the local copy is not pushed over a server copy it has not seen";
}

// The burst runs against a server that answers at once and one whose first answer takes 500 ms. In
// the second round the later saves happen while an upload is under way and must not be lost or
// overtaken.
TEST_F(SettingsSyncTest, BurstOfSavesLeavesTheNewestDocumentLastOnTheServer) {
    for (const auto firstDelay : {0ms, 500ms}) {
        SCOPED_TRACE(firstDelay.count());
        makeState(AppStateEnv{.stickerRestoreGate = &gate});
        gate.complete();
        signIn();
        pump(600ms);  // the uploads of the sign-in itself
        backend.clearCalls();
        // exchange(false) returns true just once, so only the first upload is delayed. Shared
        // ownership keeps the flag alive for as long as the backend holds the handler.
        auto first = std::make_shared<std::atomic<bool>>(true);
        backend.on(kUpdate, [first, firstDelay](const fakes::FakeCall &) {
            const auto delay = first->exchange(false) ? firstDelay : 0ms;
            return fakes::FakeReply::of(tolvar::SettingsResponse(), delay);
        });

        // One burst within a single turn of the event loop, as a slider's ticks arrive.
        for (int i = 0; i < 30; ++i) state->setPrivacyPref(u"online"_s, QString::number(i));
        // Long enough for the 500 ms answer and the upload that follows it.
        pump(1500ms);
        const auto texts = uploads();
        ASSERT_FALSE(texts.empty());
        // Thirty saves may cost two uploads at most, and the last must carry the final value, 29.
        EXPECT_LE(texts.size(), 2u);
        EXPECT_TRUE(texts.back().contains(uR"("online":"29")"_s)) << texts.back().toStdString();
        EXPECT_EQ(texts.back(), state->_settingsJson());
    }
}

}  // namespace

}  // namespace settings_sync_test
