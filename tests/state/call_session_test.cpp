// The small pieces the call code shares: the call sounds over the host's channel, the media room
// in use, and the screen wake lock against a stand-in screen saver on a private session bus.

#include "platform/engine/method_channel.h"
#include "platform/wake_lock/linux/screen_saver_wake_lock.h"
#include "platform/rtc/fake_rtc.h"
#include "state/call_session.h"
#include "state/call_sounds.h"
#include "state/call_wake_lock.h"
#include "state/live_kit_room.h"
#include "support/session_bus.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QLoggingCategory>
#include <QObject>

#include <gtest/gtest.h>

namespace call_session_test {

namespace {

// Defaulted equality lets whole lists of these be compared at once, so the method, its argument
// and the order of the calls are checked together.
struct Invocation {
    QString method;
    QVariant argument;
    bool operator==(const Invocation &) const = default;
};

TEST(CallSounds, EachSoundReachesTheHostChannelAndFailuresStayQuiet) {
    platform::Messenger messenger;
    QList<Invocation> calls;
    // This handler plays the host's side of the channel: it records what arrives and answers with
    // an empty value, which counts as success.
    messenger.setMethodCallHandler(QStringLiteral("tolvar/call_ring"),
                                   [&calls](const QString &method, const QVariant &argument) {
                                       calls.append({method, argument});
                                       return QVariant();
                                   });
    const CallSounds sounds(&messenger);
    sounds.play(CallSound::end);
    sounds.play(CallSound::join);
    // The three ring methods return tasks; waitFor runs an event loop until each one is done, so
    // their records are in place before the list is compared.
    QCoro::waitFor(sounds.startOutgoingRing());
    QCoro::waitFor(sounds.startIncomingRing());
    QCoro::waitFor(sounds.stopRing());
    // One-shot sounds go out as "once" and rings as "loop", which is why a ring needs the "stop"
    // at the end. That last entry expects an invalid QVariant, as stop carries no file name.
    const QList<Invocation> expected{{QStringLiteral("once"), QStringLiteral("end.wav")},
                                     {QStringLiteral("once"), QStringLiteral("join.wav")},
                                     {QStringLiteral("loop"), QStringLiteral("ringback.wav")},
                                     {QStringLiteral("loop"), QStringLiteral("call2.mp3")},
                                     {QStringLiteral("stop"), QVariant()}};
    EXPECT_EQ(calls, expected);
    // The end and join names were proved by the records above, so only the three sounds not played
    // there are looked up directly.
    EXPECT_EQ(CallSounds::fileOf(CallSound::leave), QStringLiteral("leave.wav"));
    EXPECT_EQ(CallSounds::fileOf(CallSound::mute), QStringLiteral("mute.wav"));
    EXPECT_EQ(CallSounds::fileOf(CallSound::unmute), QStringLiteral("unmute.wav"));

    // A handler that refuses, a messenger without the handler, and none at all.
    messenger.setMethodCallHandler(
        QStringLiteral("tolvar/call_ring"), [](const QString &, const QVariant &) -> QVariant {
            // The error is thrown on the host's side of the channel, so the check below holds only
            // if play() swallows it.
            throw platform::PlatformError(QStringLiteral("busy"), QStringLiteral("no device"));
        });
    EXPECT_NO_THROW(sounds.play(CallSound::mute));
    platform::Messenger bare;
    // The braced list keeps both temporaries alive for the whole loop, so the reference stays
    // valid through each pass.
    for (const CallSounds &quiet : {CallSounds(&bare), CallSounds(nullptr)}) {
        EXPECT_NO_THROW(quiet.play(CallSound::leave));
        EXPECT_NO_THROW(QCoro::waitFor(quiet.startIncomingRing()));
        EXPECT_NO_THROW(QCoro::waitFor(quiet.stopRing()));
    }
}

TEST(CallSession, TheNewestRoomIsCurrentAndOnlyTheCurrentOneClearsIt) {
    CallSession session;
    int changes = 0;
    // The count catches needless notifications as well as missing ones, which reading the value
    // alone could not.
    QObject::connect(&session.current, &ValueNotifierBase::changed, [&changes] { ++changes; });
    EXPECT_EQ(session.current.value(), nullptr);
    // Rooms make themselves current when made; the session only keeps and compares pointers.
    platform::FakeRtcClient client;
    platform::FakeWakeLock lock;
    // The rooms are given the addresses of the client and the lock, so those are declared first
    // and outlive both rooms.
    LkRoomEnv env;
    env.client = &client;
    env.wakeLock = &lock;
    LiveKitRoom first(env, QStringLiteral("a"), QStringLiteral("r"), {});
    // Both rooms get identical arguments, so only their addresses tell them apart; a comparison by
    // name would mistake one for the other.
    LiveKitRoom second(env, QStringLiteral("a"), QStringLiteral("r"), {});
    session.roomMade(first);
    session.roomMade(second);
    EXPECT_EQ(session.current.value(), &second);
    // The first room closes after the second has taken over, as a late teardown would. Clearing
    // without comparing pointers would drop the live room here.
    session.roomClosed(first);
    EXPECT_EQ(session.current.value(), &second);
    session.roomClosed(second);
    EXPECT_EQ(session.current.value(), nullptr);
    // The three changes are null to first, first to second and second to null. Closing the
    // replaced room adds none.
    EXPECT_EQ(changes, 3);
}

// Catches the [WakeLock] lines of the calls category.
QStringList &wakeLines() {
    // A Qt message handler is a plain function pointer and can't capture, so the lines live in a
    // static. It is shared by the tests here, and each clears it before capturing.
    static QStringList lines;
    return lines;
}
// While installed, this takes the messages of the whole process and drops those without the
// prefix, so the tests put the previous handler back right after the awaited calls.
void keepWakeLine(QtMsgType, const QMessageLogContext &, const QString &message) {
    if (message.startsWith(QLatin1String("[WakeLock] "))) wakeLines().append(message);
}

}  // namespace

// The freedesktop screen saver's two methods, recording what it was asked.
class ScreenSaverStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList calls;
    // Incremented before it is returned, so the first inhibition gets 42. A release carrying 42
    // must therefore have used the returned cookie.
    quint32 nextCookie = 41;

public Q_SLOTS:
    // Slots are exported under their C++ names and argument types, so renaming one or changing
    // quint32 would alter the D-Bus method that callers look up.
    quint32 Inhibit(const QString &application, const QString &reason) {
        calls << QStringLiteral("Inhibit ") + application + QLatin1Char('|') + reason;
        return ++nextCookie;
    }
    void UnInhibit(quint32 cookie) { calls << QStringLiteral("UnInhibit ") + QString::number(cookie); }
};

namespace {

TEST(CallWakeLock, HoldsTheScreenSaverInhibitionAndHandsTheCookieBack) {
    if (!testing_support::SharedBus::ready()) GTEST_SKIP() << "no session bus: dbus-daemon is missing";
    // Debug output of a disabled category never reaches the message handler, so the rule must be
    // set before the lock calls.
    QLoggingCategory::setFilterRules(QStringLiteral("hadrel.calls.debug=true"));
    QDBusConnection server = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("screensaver"));
    ScreenSaverStandIn standIn;
    // The object is registered before the service name, so nobody can find the name while the path
    // still has nothing behind it.
    ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &standIn,
                                      QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));

    platform::ScreenSaverWakeLock lock(QDBusConnection::sessionBus());
    wakeLines().clear();
    const QtMessageHandler previous = qInstallMessageHandler(&keepWakeLine);
    QCoro::waitFor(holdCallWakeLock(&lock));
    QCoro::waitFor(releaseCallWakeLock(&lock));
    qInstallMessageHandler(previous);
    EXPECT_EQ(standIn.calls, (QStringList{QStringLiteral("Inhibit Hadrel Chat|call"), QStringLiteral("UnInhibit 42")}));
    EXPECT_EQ(wakeLines(), (QStringList{QStringLiteral("[WakeLock] Enabled - screen will stay on during call"),
                                        QStringLiteral("[WakeLock] Disabled - screen can now turn off normally")}));
    // The name is given up explicitly because the server variable still refers to the connection,
    // and disconnectFromBus doesn't close it while such a reference exists.
    server.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
    QDBusConnection::disconnectFromBus(QStringLiteral("screensaver"));

    // No service on the bus, then no bus at all: the switch on fails with its line.
    platform::ScreenSaverWakeLock alone(QDBusConnection::sessionBus(), std::chrono::milliseconds(2000));
    // No socket exists at this path, so the connection comes back unconnected instead of throwing,
    // and the failure shows up only when the lock is used.
    platform::ScreenSaverWakeLock busless(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nobus")));
    // Without this the two lines of the first half would still be there and the size check below
    // would see four.
    wakeLines().clear();
    qInstallMessageHandler(&keepWakeLine);
    QCoro::waitFor(holdCallWakeLock(&alone));
    QCoro::waitFor(holdCallWakeLock(&busless));
    qInstallMessageHandler(previous);
    // This has to be an ASSERT, since the index 1 used below would be out of range with fewer
    // lines.
    ASSERT_EQ(wakeLines().size(), 2);
    for (const QString &line : wakeLines())
        EXPECT_TRUE(line.startsWith(QLatin1String("[WakeLock] Failed to enable: ")));
    // The order of the two holds matters: entry 1 belongs to the lock without a bus, the only one
    // whose full text is fixed here.
    EXPECT_EQ(wakeLines()[1], QStringLiteral("[WakeLock] Failed to enable: no session bus"));
    QDBusConnection::disconnectFromBus(QStringLiteral("nobus"));
}

TEST(CallWakeLock, AFailedReleaseIsPrinted) {
    QLoggingCategory::setFilterRules(QStringLiteral("hadrel.calls.debug=true"));
    platform::FakeWakeLock lock;
    wakeLines().clear();
    const QtMessageHandler previous = qInstallMessageHandler(&keepWakeLine);
    QCoro::waitFor(holdCallWakeLock(&lock));
    // Set between the two calls, so the hold succeeds and only the release meets the error. The
    // text given here must come out after the "Failed to disable" prefix.
    lock.failWith = QStringLiteral("refused");
    QCoro::waitFor(releaseCallWakeLock(&lock));
    qInstallMessageHandler(previous);
    EXPECT_EQ(wakeLines(), (QStringList{QStringLiteral("[WakeLock] Enabled - screen will stay on during call"),
                                        QStringLiteral("[WakeLock] Failed to disable: refused")}));
}

}  // namespace

}  // namespace call_session_test

#include "call_session_test.moc"
