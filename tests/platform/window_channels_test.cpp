// The multi-window facility's answered channels: a name nobody answers fails, one handler per
// name, calls from different windows keep their order, and a closed window's own channel fails.

#include "platform/engine/method_channel.h"
#include "platform/multi_window/multi_window.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <gtest/gtest.h>

#include <memory>

namespace window_channels_test {

using platform::MultiWindow;

namespace {

QCoro::Task<QVariant> echo(QString method, QVariant arguments, QStringList *log) {
    log->append(method + QLatin1Char(':') + arguments.toString());
    co_return QVariant(method + QStringLiteral("!"));
}

// What a caller gets: the answer as text, or "missing" / "failed: <what>".
QCoro::Task<QString> call(QString name, QString method, QVariant arguments = {}) {
    try {
        const QVariant answer = co_await MultiWindow::invokeChannelMethod(name, method, arguments);
        co_return answer.toString();
    } catch (const platform::MissingPluginError &) {
        co_return QStringLiteral("missing");
    } catch (const std::exception &e) {
        co_return QStringLiteral("failed: ") + QString::fromUtf8(e.what());
    }
}

QCoro::Task<QString> callWindow(qint64 id, QString method) {
    try {
        co_await MultiWindow::callWindow(id, method);
        co_return QStringLiteral("ok");
    } catch (const platform::MissingPluginError &) {
        co_return QStringLiteral("missing");
    }
}

TEST(WindowChannels, AnsweredByOneHandlerPerNameInOrder) {
    EXPECT_EQ(QCoro::waitFor(call("nobody", "ping")), "missing");

    QStringList log;
    auto first = std::make_unique<QObject>();
    QObject second;
    const auto handler = [&log](QString m, QVariant a) { return echo(m, a, &log); };
    ASSERT_TRUE(MultiWindow::setChannelHandler("chan", first.get(), handler));
    EXPECT_FALSE(MultiWindow::setChannelHandler("chan", &second, handler)) << "a second window is refused";
    EXPECT_EQ(QCoro::waitFor(call("chan", "ping", 1)), "ping!");

    // Started one after another (as two windows would), they arrive in that order.
    auto a = call("chan", "a");
    auto b = call("chan", "b");
    auto c = call("chan", "c");
    EXPECT_EQ(QCoro::waitFor(std::move(c)), "c!");
    QCoro::waitFor(std::move(a));
    QCoro::waitFor(std::move(b));
    EXPECT_EQ(log, QStringList({"ping:1", "a:", "b:", "c:"}));

    // The window that answered ends: the name is free and calls fail until someone answers.
    first.reset();
    EXPECT_EQ(QCoro::waitFor(call("chan", "ping")), "missing");
    EXPECT_TRUE(MultiWindow::setChannelHandler("chan", &second, handler));
    MultiWindow::removeChannelHandler("chan", &second);
    EXPECT_FALSE(MultiWindow::hasChannelHandler("chan"));
}

TEST(WindowChannels, AWindowsOwnChannelFailsOnceItIsClosed) {
    QStringList got;
    auto window = std::make_unique<QObject>();
    MultiWindow::setWindowMethodHandler(77, window.get(), [&got](const QString &m) { got.append(m); });
    EXPECT_EQ(QCoro::waitFor(callWindow(77, "window_close")), "ok");
    EXPECT_EQ(got, QStringList({"window_close"}));
    window.reset();
    EXPECT_EQ(QCoro::waitFor(callWindow(77, "window_close")), "missing");
    EXPECT_EQ(QCoro::waitFor(callWindow(78, "window_close")), "missing") << "never opened";
}

}  // namespace

}  // namespace window_channels_test
