// The call-ring channel: which sound file names it accepts, and which request gets to sound when
// requests, stops and the destruction overtake play steps that have not run yet.

#include "host/call_ring.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace call_ring_test {

namespace {

// Drives host::CallRing through a Messenger against a fake sound device, so that each test decides
// when a posted step runs. A request made with call() reaches the ring through the channel; for an
// accepted play request the ring may post a step to the device, and runStep() later executes it.
// The commands that the ring or its steps give the device land in one log, and the tests compare
// that log, the reply codes and the number of posted steps. The fixture shares ownership of the
// device with the ring, so steps can still be run after the ring is destroyed.
const QString kChannel = QString::fromLatin1(host::CallRing::kChannel);

std::string aliasName(host::SoundAlias alias) { return alias == host::SoundAlias::Ring ? "ring" : "blip"; }

// Records every command and keeps the posted steps until the test runs them.
class FakeSoundDevice : public host::SoundDevice {
public:
    // A refused step is dropped without a trace. Accepted ones are appended and never removed, so
    // an index stays valid after its step has run, and steps.size() counts all steps posted so
    // far.
    bool post(std::function<void(SoundDevice &)> step) override {
        if (!acceptsSteps) return false;
        steps.push_back(std::move(step));
        return true;
    }
    void close(host::SoundAlias alias) override { log.push_back("close " + aliasName(alias)); }
    bool open(host::SoundAlias alias, const std::filesystem::path &path) override {
        log.push_back("open " + aliasName(alias) + " " + path.filename().string());
        // Runs after the open is logged and before its result is returned, which places the hook
        // in the middle of a step. The exchange empties the member first, so one assignment fires
        // for one open only.
        if (whileOpening) std::exchange(whileOpening, {})();
        // A missing file is still logged as an open; the false result is what keeps the play
        // command from following.
        return std::filesystem::is_regular_file(path);
    }
    void play(host::SoundAlias alias, bool loop) override {
        log.push_back("play " + aliasName(alias) + (loop ? " repeat" : ""));
    }
    // at() throws for a step that was never posted, so a wrong index fails the test instead of
    // reading past the vector.
    void runStep(std::size_t index) { steps.at(index)(*this); }

    std::vector<std::function<void(SoundDevice &)>> steps;
    std::vector<std::string> log;
    std::function<void()> whileOpening;
    bool acceptsSteps = true;
};

class CallRingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_data.isValid());
        qputenv("HADREL_DATA_DIR", _data.path().toLocal8Bit());
        QDir(_data.path()).mkpath(QStringLiteral("assets/sounds"));
        // Empty files are enough, because the fake device only checks that the path is a regular
        // file.
        for (const char *name : {"join.wav", "leave.wav", "call2.mp3", "ringback.wav"}) {
            QFile file(QDir(_data.path()).filePath(QStringLiteral("assets/sounds/") + QLatin1String(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        device = std::make_shared<FakeSoundDevice>();
        ring = std::make_unique<host::CallRing>(messenger, device);
    }
    // The variable belongs to the whole process, and the directory it names is deleted with the
    // fixture.
    void TearDown() override { qunsetenv("HADREL_DATA_DIR"); }

    // The error code of the call, or "ok".
    QString call(const QString &method, const QVariant &argument = {}) {
        try {
            const QVariant reply = messenger.invoke(kChannel, method, argument);
            // A success must carry no value: a reply with one gives "value" and fails every
            // comparison with "ok".
            return reply.isValid() ? QStringLiteral("value") : QStringLiteral("ok");
        } catch (const platform::PlatformError &e) {
            // Checked here so that each rejected name in any test also verifies the message, not
            // just the code.
            if (e.code == QLatin1String("bad_name")) {
                EXPECT_EQ(e.message, QStringLiteral("sound file name rejected"));
            }
            return e.code;
        }
    }

    QTemporaryDir _data;
    platform::Messenger messenger;
    std::shared_ptr<FakeSoundDevice> device;
    // Declared last and therefore destroyed first, while the messenger that holds its handler
    // still exists.
    std::unique_ptr<host::CallRing> ring;
};

TEST_F(CallRingTest, AcceptsOnlyPlainSoundFileNames) {
    struct Case {
        QVariant argument;
        bool accepted;
    };
    // The length limit counts the extension: 60 characters plus ".mp3" make 64 and pass, 61 make
    // 65 and fail. The byte array spells a valid name but is refused, since the argument must be a
    // string.
    const std::vector<Case> cases = {
        {QStringLiteral("join.wav"), true},
        {QStringLiteral("a.wav"), true},
        {QStringLiteral(".wav"), false},
        {QString(60, QLatin1Char('x')) + QStringLiteral(".mp3"), true},
        {QString(61, QLatin1Char('x')) + QStringLiteral(".mp3"), false},
        {QStringLiteral("a.WAV"), false},
        {QStringLiteral("a.ogg"), false},
        {QStringLiteral("../x.wav"), false},
        {QStringLiteral("a/b.wav"), false},
        {QStringLiteral("a\\b.wav"), false},
        {QStringLiteral("a b.wav"), false},
        {QStringLiteral("zvon-\u0436.mp3"), false},
        {QStringLiteral("Call_2-b.mp3"), true},
        {42, false},
        {QByteArray("join.wav"), false},
        {QVariant(), false},
    };
    for (const Case &c : cases) {
        for (const char *method : {"once", "loop"}) {
            const std::size_t before = device->steps.size();
            EXPECT_EQ(call(QLatin1String(method), c.argument),
                      c.accepted ? QStringLiteral("ok") : QStringLiteral("bad_name"))
                << method << " " << c.argument.toString().toStdString();
            // An accepted name posts exactly one step and a rejected one none.
            EXPECT_EQ(device->steps.size(), before + (c.accepted ? 1 : 0));
            // Runs the step, so that the next accepted request posts one of its own.
            if (device->steps.size() > before) device->runStep(before);
        }
    }
}

TEST_F(CallRingTest, StopIgnoresItsArgumentAndOtherMethodsAreNotImplemented) {
    EXPECT_EQ(call(QStringLiteral("stop")), QStringLiteral("ok"));
    EXPECT_EQ(call(QStringLiteral("stop"), QStringLiteral("join.wav")), QStringLiteral("ok"));
    // Near misses in case, trailing space and prefix, each sent with a valid file name, so the
    // refusal can only come from the method name.
    for (const char *method : {"play", "Once", "loop ", "", "stopAll"}) {
        EXPECT_EQ(call(QLatin1String(method), QStringLiteral("join.wav")), QStringLiteral("not_implemented")) << method;
    }
    EXPECT_TRUE(device->steps.empty());
}

TEST_F(CallRingTest, OnlyTheLatestRequestSounds) {
    // Each action is a channel call ("once x", "loop x", "stop", "bad once"), "run N" (the N-th
    // posted step runs), "steps N" (N steps are posted so far), "stop while opening N" (step N
    // runs and a stop arrives during its open) or "destroy".
    struct Case {
        const char *name;
        std::vector<std::string> actions;
        std::vector<std::string> commands;
    };
    // Waiting steps are counted per alias, but being the latest counts across both. In "a burst on
    // each alias" four requests post two steps; step 0 belongs to the ring alias and logs nothing,
    // because a once came later, and step 1 plays leave.wav, the newest name, not join.wav. A stop
    // closes the ring alias at once without a step, so in "stop overtakes a pending loop" the
    // single close comes from the stop and step 0 adds nothing.
    const std::vector<Case> cases = {
        {"once", {"once join.wav", "run 0"}, {"close blip", "open blip join.wav", "play blip"}},
        {"loop then stop",
         {"loop call2.mp3", "run 0", "stop"},
         {"close ring", "open ring call2.mp3", "play ring repeat", "close ring"}},
        {"loop replaced by loop",
         {"loop ringback.wav", "run 0", "loop call2.mp3", "run 1"},
         {"close ring", "open ring ringback.wav", "play ring repeat", "close ring", "open ring call2.mp3",
          "play ring repeat"}},
        {"loop overtaken by once",
         {"loop ringback.wav", "once join.wav", "run 0", "run 1"},
         {"close blip", "open blip join.wav", "play blip"}},
        {"two once", {"once join.wav", "once leave.wav", "run 0"}, {"close blip", "open blip leave.wav", "play blip"}},
        {"a burst of once while a step waits posts no other step",
         {"once join.wav", "once leave.wav", "once call2.mp3", "once leave.wav", "steps 1", "run 0"},
         {"close blip", "open blip leave.wav", "play blip"}},
        {"a burst on each alias",
         {"loop call2.mp3", "once join.wav", "loop ringback.wav", "once leave.wav", "steps 2", "run 0", "run 1"},
         {"close blip", "open blip leave.wav", "play blip"}},
        {"a step that ran lets the next request post",
         {"once join.wav", "once leave.wav", "run 0", "once join.wav", "steps 2", "run 1"},
         {"close blip", "open blip leave.wav", "play blip", "close blip", "open blip join.wav", "play blip"}},
        {"a burst ending in a stop",
         {"loop call2.mp3", "loop ringback.wav", "stop", "steps 1", "run 0"},
         {"close ring"}},
        {"a rejected name overtakes nothing",
         {"once join.wav", "bad once", "run 0"},
         {"close blip", "open blip join.wav", "play blip"}},
        {"stop leaves a one-shot",
         {"once join.wav", "run 0", "stop"},
         {"close blip", "open blip join.wav", "play blip", "close ring"}},
        {"stop overtakes a pending loop", {"loop call2.mp3", "stop", "run 0"}, {"close ring"}},
        {"stop while the loop opens",
         {"loop call2.mp3", "stop while opening 0"},
         {"close ring", "open ring call2.mp3", "close ring", "close ring"}},
        {"destruction with steps pending",
         {"loop ringback.wav", "once join.wav", "destroy", "run 0", "run 1"},
         {"close ring", "close blip"}},
        {"missing file", {"once nothere.wav", "run 0"}, {"close blip", "open blip nothere.wav"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The old ring must go before the new one is built: its destruction removes the channel's
        // handler, and with a plain assignment that would happen after the new ring had
        // registered. Its closing commands also stay in the old device's log.
        ring.reset();
        device = std::make_shared<FakeSoundDevice>();
        ring = std::make_unique<host::CallRing>(messenger, device);
        for (const std::string &action : c.actions) {
            const QString text = QString::fromStdString(action);
            if (text.startsWith(QLatin1String("run "))) {
                device->runStep(text.mid(4).toUInt());
            } else if (text.startsWith(QLatin1String("stop while opening "))) {
                // The log then reads close, open, close from the stop, and a second close from the
                // step, which finds itself overtaken once the open returns and closes the alias
                // instead of playing.
                device->whileOpening = [this] { EXPECT_EQ(call(QStringLiteral("stop")), QStringLiteral("ok")); };
                device->runStep(text.mid(19).toUInt());
            } else if (text.startsWith(QLatin1String("steps "))) {
                EXPECT_EQ(device->steps.size(), text.mid(6).toUInt());
            } else if (text == QLatin1String("destroy")) {
                // The device outlives the ring here, so the "run" actions after it show that
                // leftover steps do nothing.
                ring.reset();
            } else if (text == QLatin1String("stop")) {
                EXPECT_EQ(call(text), QStringLiteral("ok"));
            } else if (text == QLatin1String("bad once")) {
                EXPECT_EQ(call(QStringLiteral("once"), QStringLiteral("a.WAV")), QStringLiteral("bad_name"));
            } else {
                // Splits "once join.wav" into method and file name, so names in the table must not
                // contain spaces.
                const QStringList parts = text.split(QLatin1Char(' '));
                EXPECT_EQ(call(parts[0], parts[1]), QStringLiteral("ok"));
            }
        }
        // Compares the whole log, so a surplus command fails a case just as a missing one does.
        EXPECT_EQ(device->log, c.commands);
    }
    ring.reset();
    EXPECT_FALSE(messenger.hasHandler(kChannel));
}

TEST_F(CallRingTest, RepliesSuccessWhenNoStepCanStart) {
    device->acceptsSteps = false;
    EXPECT_EQ(call(QStringLiteral("once"), QStringLiteral("join.wav")), QStringLiteral("ok"));
    EXPECT_EQ(call(QStringLiteral("loop"), QStringLiteral("call2.mp3")), QStringLiteral("ok"));
    EXPECT_TRUE(device->log.empty());
    // A step that could not be posted does not hold back the next request's.
    device->acceptsSteps = true;
    EXPECT_EQ(call(QStringLiteral("once"), QStringLiteral("leave.wav")), QStringLiteral("ok"));
    // The two refused requests left nothing behind, so the only step is the one for leave.wav.
    ASSERT_EQ(device->steps.size(), 1u);
    device->runStep(0);
    EXPECT_EQ(device->log, (std::vector<std::string>{"close blip", "open blip leave.wav", "play blip"}));
}

}  // namespace

}  // namespace call_ring_test
