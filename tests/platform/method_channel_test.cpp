/*
 * Checks that a call reaches the handler installed under its channel name, and that installing an
 * empty function removes the handler, so that calls throw again.
 */
#include "platform/engine/engine.h"

#include <gtest/gtest.h>

namespace method_channel_test {

using platform::Messenger;
using platform::MissingPluginError;

TEST(Messenger, CallsReachTheInstalledHandlerAndFailWithoutOne) {
    Messenger messenger;
    EXPECT_THROW(messenger.invoke(QStringLiteral("a"), QStringLiteral("m")), MissingPluginError);

    messenger.setMethodCallHandler(QStringLiteral("a"), [](const QString &method, const QVariant &args) {
        return QVariant(method + args.toString());
    });
    // "m" and "x" joined to "mx" show that both the method and the argument arrived.
    EXPECT_EQ(messenger.invoke(QStringLiteral("a"), QStringLiteral("m"), QStringLiteral("x")).toString(),
              QStringLiteral("mx"));

    messenger.setMethodCallHandler(QStringLiteral("a"), {});
    EXPECT_FALSE(messenger.hasHandler(QStringLiteral("a")));
    EXPECT_THROW(messenger.invoke(QStringLiteral("a"), QStringLiteral("m")), MissingPluginError);
}

TEST(Messenger, AHandlerMayRemoveItselfWhileItRuns) {
    Messenger messenger;
    // The handler clears its own entry in the middle of the call, so the messenger must keep the
    // running function alive until it returns; its result still has to reach the caller.
    messenger.setMethodCallHandler(QStringLiteral("a"), [&messenger](const QString &, const QVariant &) {
        messenger.setMethodCallHandler(QStringLiteral("a"), {});
        return QVariant(1);
    });
    EXPECT_EQ(messenger.invoke(QStringLiteral("a"), QStringLiteral("m")).toInt(), 1);
    EXPECT_FALSE(messenger.hasHandler(QStringLiteral("a")));
}

}  // namespace method_channel_test
